#include "MorvaneCore/Switcher/SwitcherHotkeyConflict.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "Platform/Platform.hpp"

#include <algorithm>
#include <mutex>

#include <fmt/format.h>

namespace morvane {
namespace {

constexpr std::uint16_t tabKey = 48;

bool held(const std::vector<platform::DeclaredKeyGrab>& refused, WindowSwitcherPrimaryModifier modifier) {
    const auto flag = static_cast<platform::EventFlags>(cgEventFlag(modifier));
    return std::ranges::any_of(refused, [flag](const platform::DeclaredKeyGrab& key) {
        return key.keyCode == tabKey && !key.anyModifiers && key.modifiers == flag;
    });
}

} // namespace

std::optional<SwitcherHotkeyConflict> SwitcherHotkeyConflict::find(const WindowSwitcherConfig& config,
                                                                   const std::vector<platform::DeclaredKeyGrab>& refused) {
    if (!config.enabled || !config.enableTabShortcut || !held(refused, config.primaryModifier)) return std::nullopt;
    SwitcherHotkeyConflict conflict;
    conflict.blocked = config.primaryModifier;
    for (auto candidate : {WindowSwitcherPrimaryModifier::control, WindowSwitcherPrimaryModifier::option, WindowSwitcherPrimaryModifier::command}) {
        if (candidate == config.primaryModifier || held(refused, candidate)) continue;
        conflict.suggested = candidate;
        break;
    }
    return conflict;
}

std::optional<SwitcherHotkeyConflict> SwitcherHotkeyConflict::live(const WindowSwitcherConfig& config) {
    const auto services = platform::services();
    if (!services || !services->inputEvents) return std::nullopt;
    return find(config, services->inputEvents->contestedKeyGrabs());
}

void SwitcherHotkeyConflict::logOnce(const std::optional<SwitcherHotkeyConflict>& conflict) {
    static std::mutex mutex;
    static std::optional<SwitcherHotkeyConflict> logged;
    // A chord that is free for a while (a switcher session grabs every key) and taken again is
    // the same conflict: not logged twice.
    if (!conflict) return;
    {
        std::lock_guard lock(mutex);
        if (conflict == logged) return;
        logged = conflict;
    }
    FenroLog::warning("WindowSwitcher", fmt::format("switcher hotkey {} is also grabbed by another client (the window manager); {} is free instead",
                                                    chord(conflict->blocked), conflict->suggested ? chord(*conflict->suggested) : "(no free combination)"));
}

std::string SwitcherHotkeyConflict::chord(WindowSwitcherPrimaryModifier modifier) { return std::string(desktopName(modifier)) + "+Tab"; }

std::string SwitcherHotkeyConflict::bannerText() const {
    if (!suggested) return L10n::tr("switcher.conflict.hotkey_held_no_free", chord(blocked));
    return L10n::tr("switcher.conflict.hotkey_held", chord(blocked), chord(*suggested));
}

std::string SwitcherHotkeyConflict::stripText() const {
    if (!suggested) return L10n::tr("status_bar.switcher_hotkey_held_no_free", chord(blocked));
    return L10n::tr("status_bar.switcher_hotkey_held", chord(blocked), chord(*suggested));
}

} // namespace morvane
