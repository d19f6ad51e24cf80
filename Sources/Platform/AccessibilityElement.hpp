#pragma once

#include "Platform/Identifiers.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace morvane::platform {

// One accessibility element: the system-wide element, an application's element, or an element
// inside an application (a window, a button, a menu item...). Two values naming the same element
// are equal and hash alike, whichever call produced them.
struct AccessibilityElement {
    ProcessID pid = 0;
    // 0 names the application element of `pid` (the system-wide element when `pid` is 0 too).
    std::uint64_t token = 0;

    static AccessibilityElement systemWide() { return {}; }
    static AccessibilityElement application(ProcessID pid) { return {pid, 0}; }
    bool isSystemWide() const { return pid == 0 && token == 0; }
    bool isApplication() const { return pid != 0 && token == 0; }

    bool operator==(const AccessibilityElement&) const = default;
};

} // namespace morvane::platform

template <>
struct std::hash<morvane::platform::AccessibilityElement> {
    std::size_t operator()(const morvane::platform::AccessibilityElement& e) const noexcept {
        return std::hash<std::uint64_t>{}(e.token * 0x9e3779b97f4a7c15ULL ^ static_cast<std::uint32_t>(e.pid));
    }
};
