#pragma once

#include "Platform/AccessibilityElement.hpp"
#include "Platform/Identifiers.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace morvane {

// How much of the target an action depends on.
enum class ActionTargetScope { application, window, focus };

// The outcome of reading one accessibility attribute of the target.
enum class ActionTargetAttribute { value, missing, unsupported, unavailable };

// What was in front when it was read: the process, its focused window and input element, and the
// texts that describe them.
struct ActionTargetState {
    platform::ProcessID pid = 0;
    // The process's launch date: a new process reusing the id differs.
    double process = 0;
    std::optional<platform::AccessibilityElement> window;
    std::optional<platform::AccessibilityElement> focus;
    // The window's document and title, then the focused element's document, as far as read.
    std::vector<std::optional<std::string>> document;
    // "location:length" of the focused element's selected range.
    std::optional<std::string> selection;
    bool windowReadable = true;
    bool focusReadable = true;
    bool documentReadable = true;
    std::function<bool()> alive = [] { return true; };
    std::function<bool()> windowAlive = [] { return true; };
    std::function<bool()> focusAlive = [] { return true; };
};

} // namespace morvane
