#pragma once

#include "Platform/Identifiers.hpp"

#include <string_view>

namespace morvane {

// Replaces the selection of the focused element of application `pid` through accessibility:
// true only when that element's selected text is settable and the write succeeded.
bool writeSelectedTextDirectly(std::string_view text, platform::ProcessID pid);

} // namespace morvane
