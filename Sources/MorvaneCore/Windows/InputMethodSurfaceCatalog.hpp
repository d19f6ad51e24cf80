#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::InputMethodSurfaceCatalog {

// Bundle identifier prefixes of input methods and of the system's text-input agents, lower-case,
// tried in this order.
const std::vector<std::string>& bundlePrefixes();
// Window-server owner names of input methods and text-input agents, lower-case.
const std::set<std::string, std::less<>>& ownerNames();

// Whether a process is an input method (its candidate windows and taps belong to text input, not
// to a competing tool): by its bundle identifier first, then by its owner name. Both are trimmed
// and lower-cased first; an empty one leaves the decision to the other.
bool isInputMethod(std::optional<std::string_view> bundleIdentifier, std::optional<std::string_view> ownerName);

} // namespace morvane::InputMethodSurfaceCatalog
