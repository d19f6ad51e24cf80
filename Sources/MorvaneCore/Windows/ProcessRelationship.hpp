#pragma once

#include "Platform/Identifiers.hpp"

#include <string>
#include <string_view>

namespace morvane::ProcessRelationship {

// The bundle identifier of the application a process belongs to: web-app shims, helper processes
// and product variants fold into their parent application's identifier; any other identifier is
// returned unchanged.
std::string canonicalBundleId(std::string_view bundleId);

// Whether two processes belong to the same application family: equal ids, equal canonical bundle
// identifiers, one application's bundle nested in the other's, or one process descending from the
// other. Reads the installed workspace.
bool isRelated(platform::ProcessID a, platform::ProcessID b);

} // namespace morvane::ProcessRelationship
