#pragma once

#include "MorvaneCore/Foundation/Support/RequiredHooks.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace morvane {
class RuntimePrivacy;
}

namespace morvane::app {

// Where launch at login stands. On this desktop it is the XDG autostart entry: there is no
// approval step, so `approvalRequired` is never reported by the live reading.
enum class LoginItemState : std::uint8_t { enabled, disabled, approvalRequired, unavailable };

// The one reading of launch at login, from the autostart entry itself (never from a copy in the
// configuration): every page and helper that shows the state asks here.
LoginItemState currentLoginItemState();

// The operations of the general settings pages that reach outside the page, as replaceable
// closures (tests put fakes in). Main thread.
struct GeneralSettingsEffects {
    std::function<LoginItemState()> loginState;
    // Registers (true) or removes (false) the autostart entry; the message says why it failed.
    std::function<std::expected<void, std::string>(bool)> setLogin;
    // Asks whether the learning data may be erased (true only on the confirming button).
    std::function<bool()> confirmJournalClear;
    // Erases the behaviour journal; the completion runs on the main thread with the outcome.
    std::function<void(std::function<void(bool)>)> clearJournal;
    std::function<void()> stopScrollInterpolation;
    // Opens the desktop's list of startup applications (the banner that asks for it never shows here).
    std::function<void()> openLoginItemsSettings;

    // Everything live but the confirmation, which needs a window (the page's own kit supplies it).
    static GeneralSettingsEffects live(std::shared_ptr<RuntimePrivacy> privacy);
    // Names each hook for a look over the running program's composition (HookAudit).
    void auditHooks(HookAudit& audit) const;
};

} // namespace morvane::app
