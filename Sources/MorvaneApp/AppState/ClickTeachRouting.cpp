/*
 * Checks whether a taught rule can be stored at its destination, then stores it. Resolving
 * compares the destination as it was chosen with the configuration passed in, and answers
 * unavailable, requires activation or ready. Applying runs that same check first, so a destination
 * that went stale before the save is refused instead of written. Neither function keeps state
 * between calls.
 */
#include "MorvaneApp/AppState/ClickTeachRouting.hpp"

#include "MorvaneApp/AppState/ApplicationSelection.hpp"
#include "MorvaneApp/SettingsSessions/ConfigurationRuleEdits.hpp"
#include "MorvaneCore/Foundation/Identity/FenroBundleIdentity.hpp"

#include <algorithm>

namespace morvane::app {

TeachingDestinationState TeachingDestinationState::resolve(const TeachingDestination& destination, const AppConfig& config) {
    const bool isGlobal = destination.bundleIdentifier == AppProfile::globalBundleIdentifier;
    if (!isGlobal) {
        // The identifier is tested both as given and as validated, so neither form can name the
        // program itself.
        const auto selection = ApplicationSelection::validated(destination.bundleIdentifier, destination.appName);
        if (!selection || FenroBundleIdentity::isSelfBundleIdentifier(destination.bundleIdentifier, std::nullopt) ||
            FenroBundleIdentity::isSelfBundleIdentifier(selection->bundleIdentifier, std::nullopt)) {
            return unavailable(ConfigurationEditError::invalidApplication);
        }
    }
    const AppProfile* candidate = nullptr;
    int matches = 0;
    for (const auto& profile : config.profiles) {
        if (profile.bundleIdentifier != destination.bundleIdentifier) continue;
        ++matches;
        candidate = &profile;
    }
    if (matches > 1) return unavailable(ConfigurationEditError::conflict);
    if (candidate) {
        // The count includes the candidate, so 1 means its id is unique; with 2, the lookup by id
        // in apply could enable the wrong profile.
        const auto sameID = std::count_if(config.profiles.begin(), config.profiles.end(),
                                          [&](const AppProfile& p) { return p.id == candidate->id; });
        if (sameID != 1) return unavailable(ConfigurationEditError::conflict);
    }
    // A profile deleted and recreated under the same identifier has a different id, so it counts
    // as removed.
    if (destination.profileID) {
        if (!candidate || candidate->id != *destination.profileID) return unavailable(ConfigurationEditError::targetRemoved);
    } else if (isGlobal) {
        // A global destination always names the global profile by id.
        return unavailable(ConfigurationEditError::targetRemoved);
    }
    if (candidate && !candidate->isEnabled) return requiresActivation(*candidate);
    return ready();
}

std::expected<void, ConfigurationEditError> TeachingRequest::apply(const TeachingRequest& request, AppConfig& config) {
    const auto state = TeachingDestinationState::resolve(request.destination, config);
    std::optional<UUID> enable;
    if (const auto* unavailable = std::get_if<TeachingDestinationState::Unavailable>(&state.value)) {
        return std::unexpected(unavailable->error);
    }
    if (const auto* activation = std::get_if<TeachingDestinationState::RequiresActivation>(&state.value)) {
        if (!request.activationSnapshot) return std::unexpected(ConfigurationEditError::profileDisabled);
        // Compares the profile's value, not just its id, so agreement given for an earlier state
        // does not carry over.
        if (*request.activationSnapshot != activation->profile) return std::unexpected(ConfigurationEditError::activationChanged);
        enable = activation->profile.id;
    }
    // Both edits go to a copy, so when adding the rule is refused, the enabling is discarded with
    // it.
    auto working = config;
    if (enable) {
        const auto profile = std::find_if(working.profiles.begin(), working.profiles.end(),
                                          [&](const AppProfile& p) { return p.id == *enable; });
        if (profile != working.profiles.end()) profile->isEnabled = true;
    }
    // A value here is the error; an empty result means the rule was added.
    if (auto refused = ConfigurationRuleEdits::addRuleToApplicationProfile(request.rule, request.destination.bundleIdentifier,
                                                                           request.destination.appName, working)) {
        return std::unexpected(std::move(*refused));
    }
    config = std::move(working);
    return {};
}

} // namespace morvane::app
