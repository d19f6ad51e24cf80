#pragma once

#include <string>
#include <string_view>

namespace morvane::ProcessRelationship {

// The bundle identifier of the application a process belongs to: web-app shims, helper processes
// and product variants fold into their parent application's identifier; any other identifier is
// returned unchanged.
std::string canonicalBundleId(std::string_view bundleId);

} // namespace morvane::ProcessRelationship
