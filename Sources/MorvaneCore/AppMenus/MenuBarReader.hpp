#pragma once

#include "MorvaneCore/ElementReading/AppMenuCommandCatalog.hpp"
#include "Platform/AccessibilityElement.hpp"
#include "Platform/AccessibilityValue.hpp"
#include "Platform/Identifiers.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace morvane {

// One menu item as read; absent attributes take the defaults.
struct MenuItemAttributes {
    std::string title; // trimmed
    std::optional<std::string> commandCharacter; // as delivered
    std::int64_t modifiers = 0;
    std::optional<std::int64_t> virtualKey;
    std::optional<std::int64_t> glyph;
    bool isEnabled = true;
    bool operator==(const MenuItemAttributes&) const = default;
};

// Reading another application's menu bar. Nothing here reports an error: every failure gives
// fewer commands or none. Every call blocks its thread for at most the messaging time-outs.
namespace MenuBarReader {

inline constexpr int maxDepth = 7;
inline constexpr std::size_t maxCommands = 600;
inline constexpr std::size_t maxInspected = 1200;
inline constexpr double readBudget = 0.3;
inline constexpr double messagingTimeout = 0.15;
inline constexpr std::size_t libraryChildLimit = 40;

// The regular application process that shows the menu bar of `pid`: itself when it is regular,
// else the first regular application with the same canonical identifier, else a regular parent
// within four levels, else `pid` itself.
platform::ProcessID resolveMenuHostPID(platform::ProcessID pid, const std::optional<std::string>& bundleIdHint);

// The shortcut-bearing commands of the host's menu bar in walk order, within the fixed limits.
std::vector<AppMenuCommand> readMenuBarCommands(platform::ProcessID pid, const std::string& bundleId, const std::string& appName,
                                                const std::string& appVersion, const std::string& keyboardLayoutID);

// The six attributes of one item: one batch read, else one by one until a stopping error or the
// deadline (monotonic seconds).
MenuItemAttributes readMenuItemAttributes(const platform::AccessibilityElement& element, std::optional<double> deadline);

// One attribute under a deadline: whether reading may go on, and the value.
std::pair<bool, std::optional<platform::AccessibilityValue>> copyAttributeValue(std::string_view attribute,
                                                                                const platform::AccessibilityElement& element,
                                                                                std::optional<double> deadline);

} // namespace MenuBarReader

} // namespace morvane
