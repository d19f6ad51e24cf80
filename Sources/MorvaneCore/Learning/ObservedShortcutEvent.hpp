#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace morvane {

// One shortcut press as the event tap saw it, handed to shortcut learning.
struct ObservedShortcutEvent {
    std::uint16_t keyCode = 0;
    std::uint32_t modifierMask = 0;
    bool isAutorepeat = false;
    bool isSynthetic = false;
    bool isSecureInput = false;
    bool isBypassedContext = false;
    std::optional<std::string> appBundleId;
    std::optional<std::string> appName;
    std::optional<std::string> processName;
    std::optional<std::string> executableName;
    std::int32_t pid = 0;
    double timestamp = 0;
    bool operator==(const ObservedShortcutEvent&) const = default;
};

} // namespace morvane
