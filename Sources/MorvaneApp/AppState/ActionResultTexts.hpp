#pragma once

#include <string>
#include <string_view>

namespace morvane::app {

// The engine's result of an action (the dispatcher's, the script runner's, the system commands')
// as the person reads it: the fixed texts and their patterns in the interface language; any other
// text (an application's or the system's own words) as it came.
std::string presentedActionError(std::string_view message);

} // namespace morvane::app
