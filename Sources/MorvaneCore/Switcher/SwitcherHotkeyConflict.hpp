#pragma once

#include "MorvaneCore/Configuration/WindowSwitcherConfig.hpp"
#include "Platform/InputEvents.hpp"

#include <optional>
#include <string>
#include <vector>

namespace morvane {

// The switcher's chord (its key with Tab) that another client binds too or instead — on a stock
// desktop the window manager's own window list — and the chord it offers in its place.
struct SwitcherHotkeyConflict {
    WindowSwitcherPrimaryModifier blocked = WindowSwitcherPrimaryModifier::option;
    // The first key of Super, Alt and Ctrl whose chord is not known to be held; Ctrl+Tab comes
    // last since applications use it for their tabs.
    std::optional<WindowSwitcherPrimaryModifier> suggested;

    // From the key bindings the backend could not take: none while the switcher or its Tab
    // chord is off, or its chord was taken.
    static std::optional<SwitcherHotkeyConflict> find(const WindowSwitcherConfig& config,
                                                      const std::vector<platform::DeclaredKeyGrab>& refused);
    // The same over the installed backend's answer.
    static std::optional<SwitcherHotkeyConflict> live(const WindowSwitcherConfig& config);
    // Writes the log line once for each conflict (not again for the same one).
    static void logOnce(const std::optional<SwitcherHotkeyConflict>& conflict);

    // "Alt+Tab".
    static std::string chord(WindowSwitcherPrimaryModifier modifier);
    // The switcher page's banner and the card's warning strip.
    std::string bannerText() const;
    std::string stripText() const;

    bool operator==(const SwitcherHotkeyConflict&) const = default;
};

} // namespace morvane
