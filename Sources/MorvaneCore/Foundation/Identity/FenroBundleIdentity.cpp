#include "MorvaneCore/Foundation/Identity/FenroBundleIdentity.hpp"

#include "MorvaneCore/Foundation/Text/ExclusionText.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"

namespace morvane::FenroBundleIdentity {

bool isSelfBundleIdentifier(std::optional<std::string_view> candidate, std::optional<std::string_view> runtimeMainBundleID) {
    if (!candidate) return false;
    const std::string trimmed = UnicodeText::trimmed(*candidate);
    if (trimmed.empty()) return false;
    const std::string lowered = ExclusionText::lowercased(trimmed);
    if (lowered == canonicalBundleID || lowered == legacyBundleID || lowered == desktopID) return true;
    if (!runtimeMainBundleID) return false;
    const std::string runtime = UnicodeText::trimmed(*runtimeMainBundleID);
    if (runtime.empty()) return false;
    return ExclusionText::lowercased(runtime) == lowered;
}

} // namespace morvane::FenroBundleIdentity
