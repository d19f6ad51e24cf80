#pragma once

#include <optional>
#include <string_view>

namespace morvane::InputMethodSurfaceCatalog {

// Whether a process is an input method (its candidate windows and taps belong to text input, not
// to a competing tool): by its bundle identifier first, then by its owner name.
bool isInputMethod(std::optional<std::string_view> bundleIdentifier, std::optional<std::string_view> ownerName);

} // namespace morvane::InputMethodSurfaceCatalog
