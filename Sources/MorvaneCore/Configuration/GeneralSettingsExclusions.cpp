// The exclusion lookups of GeneralSettings: which features stay off for a running application.

#include "MorvaneCore/Foundation/Text/ExclusionText.hpp"
#include "MorvaneCore/Configuration/GeneralSettings.hpp"
#include "MorvaneCore/Foundation/Identity/ProcessRelationship.hpp"
#include "MorvaneCore/Foundation/Support/RecentAnswers.hpp"
#include "Platform/ApplicationIdentifier.hpp"

#include <array>
#include <span>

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

// The names a running application is matched by: its identifier, the one its family is known by,
// its process and executable names. Views into the caller's texts and `canonical`, which it keeps.
struct Candidates {
    std::array<std::string_view, 4> names;
    std::size_t count = 0;
    std::string canonical;

    std::span<const std::string_view> all() const { return {names.data(), count}; }
};

void fillCandidates(Candidates& out, std::optional<std::string_view> bundleId, std::optional<std::string_view> processName,
                    std::optional<std::string_view> executableName) {
    if (bundleId && !bundleId->empty()) {
        out.names[out.count++] = *bundleId;
        out.canonical = ProcessRelationship::canonicalBundleId(*bundleId);
        if (out.canonical != *bundleId) out.names[out.count++] = out.canonical;
    }
    if (processName && !processName->empty()) out.names[out.count++] = *processName;
    if (executableName && !executableName->empty()) out.names[out.count++] = *executableName;
}

// Whether the built-in catalog names an application. The answer depends on its names alone, and
// the same one or two applications (the front one, the one under the pointer) are asked about
// several times at every press and pointer note: each thread keeps its last few answers.
bool isInBuiltInCatalog(std::optional<std::string_view> bundleId, std::optional<std::string_view> processName,
                        std::optional<std::string_view> executableName) {
    // An absent name counts as an empty one: neither is a candidate.
    const std::array<std::string_view, 3> key{bundleId.value_or(std::string_view()), processName.value_or(std::string_view()),
                                              executableName.value_or(std::string_view())};
    struct Names {
        std::array<std::string, 3> names;
        bool operator==(const std::array<std::string_view, 3>& other) const {
            return names[0] == other[0] && names[1] == other[1] && names[2] == other[2];
        }
    };
    thread_local RecentAnswers<Names, bool> kept;
    if (const bool* matches = kept.find(key)) return *matches;
    Candidates candidates;
    fillCandidates(candidates, bundleId, processName, executableName);
    const bool matches = candidates.count > 0 && BuiltInProtectedAppsCatalog::matches(candidates.all());
    kept.remember(Names{{std::string(key[0]), std::string(key[1]), std::string(key[2])}}, matches);
    return matches;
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
    if (ignoredBundleIdentifiers.empty()) {
        if (!enableBuiltInGameAndCADProtection || !isInBuiltInCatalog(bundleId, processName, executableName)) return std::nullopt;
        return AppExclusionPolicy::gameKeepScrollInversion();
    }
    Candidates candidates;
    fillCandidates(candidates, bundleId, processName, executableName);
    if (candidates.count == 0) return std::nullopt;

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
        for (const std::string_view candidate : candidates.all()) {
            if (!entryMatches(entry, candidate)) continue;
            result = result.unionWith(policyForIgnoredIdentifier(entry));
            matched = true;
            break;
        }
        if (result.isBlockAll()) return result;
    }
    if (matched) return result;
    if (enableBuiltInGameAndCADProtection && isInBuiltInCatalog(bundleId, processName, executableName)) {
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
