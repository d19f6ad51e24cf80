#pragma once

#include <set>
#include <string>

namespace morvane::app {

// A set of host names compared as written; the rules normalise both sides before matching.
using UpdateHostSet = std::set<std::string, std::less<>>;

} // namespace morvane::app
