#pragma once

#include <optional>
#include <string>

namespace morvane {

// What the frontmost application shows: its name, bundle identifier, window title and selected text.
struct ActiveContext {
    std::string appName;
    std::string bundleIdentifier;
    std::string windowTitle;
    std::optional<std::string> selectedText;
    bool operator==(const ActiveContext&) const = default;
};

} // namespace morvane
