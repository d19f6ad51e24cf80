#include "MorvaneApp/AppState/General/GeneralSettingsEffects.hpp"

#include "MorvaneCore/Input/MouseScrollEnhancer.hpp"
#include "MorvaneCore/Learning/BehaviorJournal.hpp"
#include "Platform/Host/AutostartEntry.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/SystemInfo.hpp"

namespace morvane::app {

LoginItemState currentLoginItemState() {
    // On only for an entry that starts this very program: another copy's (a build folder's) is
    // replaced when the switch is turned on.
    switch (platform::AutostartEntry::stateFor(platform::SystemInfo::executablePath().value_or(std::filesystem::path()))) {
        case platform::AutostartEntry::State::enabled: return LoginItemState::enabled;
        case platform::AutostartEntry::State::disabled: return LoginItemState::disabled;
        case platform::AutostartEntry::State::unavailable: return LoginItemState::unavailable;
    }
    return LoginItemState::unavailable;
}

GeneralSettingsEffects GeneralSettingsEffects::live(std::shared_ptr<RuntimePrivacy> privacy) {
    GeneralSettingsEffects effects;
    effects.loginState = [] { return currentLoginItemState(); };
    effects.setLogin = [](bool enable) -> std::expected<void, std::string> {
        const auto state = currentLoginItemState();
        if (enable) {
            if (state == LoginItemState::enabled) return {};
            const auto executable = platform::SystemInfo::executablePath();
            return platform::AutostartEntry::enable(executable.value_or(std::filesystem::path()));
        }
        if (state == LoginItemState::disabled) return {};
        return platform::AutostartEntry::disable();
    };
    effects.confirmJournalClear = inertHook<bool()>("without a window to ask in, nothing is erased");
    effects.clearJournal = [privacy](std::function<void(bool)> completion) {
        // The journal answers on a pool thread; the page hears it on the main loop (which keeps
        // running under a modal dialog, so the answer is not held back by one).
        BehaviorJournal::shared().clearAsync(privacy, [completion = std::move(completion)](bool ok) {
            platform::MainLoop::shared().post([completion, ok] {
                if (completion) completion(ok);
            });
        });
    };
    effects.stopScrollInterpolation = [] { MouseScrollEnhancer::shared().stopInterpolation(); };
    effects.openLoginItemsSettings = inertHook<void()>("an autostart entry needs no approval here, so no banner asks for the list");
    return effects;
}

} // namespace morvane::app
