#pragma once

#include "Platform/Identifiers.hpp"

#include <string>
#include <string_view>

namespace morvane {

// Which processes belong to the same application family.
namespace ProcessRelationship {

// The identifier of the application a bundle identifier belongs to: web-app shims, helper
// processes and product variants fold into their parent application's identifier; every other
// identifier comes back unchanged, letter case included.
std::string canonicalBundleId(std::string_view bundleIdentifier);

// Equal ids; equal canonical bundle identifiers; one application's bundle nested in the other's;
// or one process descending from the other. Reads the installed workspace.
bool isRelated(platform::ProcessID a, platform::ProcessID b);

} // namespace ProcessRelationship

} // namespace morvane
