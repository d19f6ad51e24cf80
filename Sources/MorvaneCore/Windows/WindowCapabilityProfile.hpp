#pragma once

#include "MorvaneCore/Actions/KeyModifier.hpp"
#include "Platform/Geometry.hpp"
#include "Platform/Identifiers.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morvane {

// The key press that dismisses a window (a stored virtual key code, mapped by the keyboard layout
// when it is posted).
struct WindowKeyboardShortcut {
    std::uint16_t keyCode = 0;
    std::vector<KeyModifier> modifiers;
    bool operator==(const WindowKeyboardShortcut&) const = default;
};

// Per-application and per-window rules of closing, dismissing and collapsing, as pure decisions
// over facts the accessibility window layer reads.
namespace WindowCapabilityProfile {

inline constexpr std::uint16_t keyW = 13;
inline constexpr std::uint16_t keyM = 46;
inline constexpr std::uint16_t keyEscape = 53;

// Command-W closes a tab or an editor here (tabbed browsers, multi-window editors), so closing the
// window takes Command-Shift-W.
bool isDualScopeCloseApp(const std::optional<std::string>& bundleIdentifier);
// A dialog, sheet, popover, modal or preview panel, dismissed with Escape.
bool prefersEscapeDismiss(const std::optional<std::string>& role, const std::optional<std::string>& subrole,
                          const std::optional<std::string>& identifier, const std::optional<std::string>& title,
                          std::optional<bool> isModal);
// A small floating bar whose size cannot be changed.
bool isCompactLockedFloatingBar(const std::optional<platform::Rect>& frame, std::optional<bool> isSizeSettable,
                                bool isRegularActivationPolicy);
bool isTopInteractiveWindow(std::optional<platform::WindowID> targetID, std::optional<platform::WindowID> focusedID,
                            bool focusedElementMatches, bool isModalOrTransient,
                            std::optional<platform::WindowID> pidTopWindowID, bool targetPrecedesFocusedInZOrder);
std::optional<WindowKeyboardShortcut> safeDismissalShortcut(
    bool canDeliverKey, bool isCompactFloatingBar, bool isRegularActivationPolicy, const std::optional<std::string>& role,
    const std::optional<std::string>& subrole, const std::optional<std::string>& identifier,
    const std::optional<std::string>& title, std::optional<bool> isModal,
    const std::optional<std::string>& bundleIdentifier, std::optional<bool> isDualScopeCloseApp);
bool shouldRaiseSamePIDHoveredWindow(std::optional<platform::ProcessID> hoveredPID,
                                     std::optional<platform::ProcessID> frontmostPID,
                                     std::optional<platform::WindowID> hoveredWindowID,
                                     std::optional<platform::WindowID> focusedWindowID, bool isRelatedProcess);
// A button that collapses a window to a small floating form, recognised by its texts; never one
// whose texts speak of closing, calls, the microphone, the camera or sharing.
bool matchesSemanticCollapseButton(const std::optional<std::string>& role, const std::optional<std::string>& subrole,
                                   const std::optional<std::string>& identifier, const std::optional<std::string>& title,
                                   const std::optional<std::string>& description, const std::optional<std::string>& help);

} // namespace WindowCapabilityProfile

} // namespace morvane
