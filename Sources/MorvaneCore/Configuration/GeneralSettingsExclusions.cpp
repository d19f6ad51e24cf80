// The exclusion lookups of GeneralSettings: which features stay off for a running application.

#include "MorvaneCore/Foundation/Text/ExclusionText.hpp"
#include "MorvaneCore/Configuration/GeneralSettings.hpp"
#include "MorvaneCore/Foundation/Identity/ProcessRelationship.hpp"
#include "Platform/ApplicationIdentifier.hpp"

namespace morvane {

namespace {

std::string_view withoutAppSuffix(std::string_view text) {
    static constexpr std::string_view suffix = ".app";
    if (text.size() >= suffix.size() && ExclusionText::equalsIgnoringCase(text.substr(text.size() - suffix.size()), suffix)) {
        return text.substr(0, text.size() - suffix.size());
    }
    return text;
}

std::string_view lastPathComponent(std::string_view text) {
    // A trailing slash of a folder path does not make the last component empty.
    while (text.size() > 1 && text.back() == '/') text.remove_suffix(1);
    const std::size_t slash = text.rfind('/');
    return slash == std::string_view::npos ? text : text.substr(slash + 1);
}

bool entryMatches(std::string_view entry, std::string_view candidate) {
    using ExclusionText::equalsIgnoringCase;
    const std::string_view entryBare = withoutAppSuffix(entry);
    const std::string_view candidateBare = withoutAppSuffix(candidate);
    if (equalsIgnoringCase(candidate, entry) || equalsIgnoringCase(candidateBare, entry) || equalsIgnoringCase(candidate, entryBare) ||
        equalsIgnoringCase(candidateBare, entryBare)) {
        return true;
    }
    const std::string_view entryLast = lastPathComponent(entry);
    const std::string_view candidateLast = lastPathComponent(candidate);
    if (entryLast.empty() || candidateLast.empty()) return false;
    return equalsIgnoringCase(candidateLast, entryLast) ||
           equalsIgnoringCase(withoutAppSuffix(candidateLast), withoutAppSuffix(entryLast));
}

std::vector<std::string> candidatesOf(std::optional<std::string_view> bundleId, std::optional<std::string_view> processName,
                                      std::optional<std::string_view> executableName) {
    std::vector<std::string> candidates;
    if (bundleId && !bundleId->empty()) {
        candidates.emplace_back(*bundleId);
        std::string canonical = ProcessRelationship::canonicalBundleId(*bundleId);
        if (canonical != *bundleId) candidates.push_back(std::move(canonical));
    }
    if (processName && !processName->empty()) candidates.emplace_back(*processName);
    if (executableName && !executableName->empty()) candidates.emplace_back(*executableName);
    return candidates;
}

} // namespace

AppExclusionPolicy GeneralSettings::policyForIgnoredIdentifier(std::string_view entry) const {
    if (const auto exact = ignoredAppPolicies.find(std::string(entry)); exact != ignoredAppPolicies.end()) return exact->second;
    for (const auto& [key, policy] : ignoredAppPolicies) {
        if (ExclusionText::equalsIgnoringCase(key, entry)) return policy;
    }
    return AppExclusionPolicy::blockAll();
}

std::optional<AppExclusionPolicy> GeneralSettings::exclusionPolicy(std::optional<std::string_view> bundleId,
                                                                   std::optional<std::string_view> processName,
                                                                   std::optional<std::string_view> executableName) const {
    if (ignoredBundleIdentifiers.empty() && !enableBuiltInGameAndCADProtection) return std::nullopt;
    const std::vector<std::string> candidates = candidatesOf(bundleId, processName, executableName);
    if (candidates.empty()) return std::nullopt;

    // Any identifier the application's window is known by (desktop entry id, WM_CLASS, GTK id)
    // names it, as well as its process and executable names.
    const platform::KnownApplication running(bundleId.value_or(std::string_view()));
    AppExclusionPolicy result;
    bool matched = false;
    for (const std::string& entry : ignoredBundleIdentifiers) {
        if (bundleId && !bundleId->empty() && running.isNamedBy(entry)) {
            result = result.unionWith(policyForIgnoredIdentifier(entry));
            matched = true;
            if (result.isBlockAll()) return result;
            continue;
        }
        for (const std::string& candidate : candidates) {
            if (!entryMatches(entry, candidate)) continue;
            result = result.unionWith(policyForIgnoredIdentifier(entry));
            matched = true;
            break;
        }
        if (result.isBlockAll()) return result;
    }
    if (matched) return result;
    if (enableBuiltInGameAndCADProtection && BuiltInProtectedAppsCatalog::matches(candidates)) {
        return AppExclusionPolicy::gameKeepScrollInversion();
    }
    return std::nullopt;
}

bool GeneralSettings::isBundleIgnored(std::optional<std::string_view> bundleId, std::optional<std::string_view> processName,
                                      std::optional<std::string_view> executableName) const {
    const auto policy = exclusionPolicy(bundleId, processName, executableName);
    return policy && !policy->isEmpty();
}

bool GeneralSettings::isFeatureIgnored(AppExclusionFeature feature, std::optional<std::string_view> bundleId,
                                       std::optional<std::string_view> processName,
                                       std::optional<std::string_view> executableName) const {
    const auto policy = exclusionPolicy(bundleId, processName, executableName);
    return policy && policy->disables(feature);
}

bool GeneralSettings::isBundleIgnoredForShortcutLearning(std::optional<std::string_view> bundleId,
                                                         std::optional<std::string_view> processName,
                                                         std::optional<std::string_view> executableName) const {
    if (const auto policy = exclusionPolicy(bundleId, processName, executableName)) {
        if (policy->disables(AppExclusionFeature::mouseGestures) || policy->disables(AppExclusionFeature::windowAndTrackpad)) {
            return true;
        }
    }
    if (keyboardLearningExcludedBundleIdentifiers.empty()) return false;
    GeneralSettings learningExclusions;
    learningExclusions.ignoredBundleIdentifiers = keyboardLearningExcludedBundleIdentifiers;
    return learningExclusions.isBundleIgnored(bundleId, processName, executableName);
}

} // namespace morvane
