// Queries and edits of the configuration manager. Queries work on one copy taken under the
// snapshot lock; every edit is one commit.
#include "MorvaneCore/Storage/ConfigManager.hpp"

#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Foundation/Text/ExclusionText.hpp"
#include "MorvaneCore/Configuration/GestureRuleResolver.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <algorithm>

namespace morvane {

std::optional<GestureRule> ConfigManager::findRule(std::string_view pattern, std::optional<std::string_view> activeBundleId) const {
    // Keeps this configuration alive during the call, since the resolver is given a pointer into
    // it; a commit landing meanwhile does not alter it.
    const auto snapshot = configSnapshot();
    return GestureRuleResolver::findRule(pattern, activeBundleId, snapshot->profiles, &snapshot->ai);
}

std::vector<GestureRule> ConfigManager::activeRules(std::optional<std::string_view> activeBundleId) const {
    const auto snapshot = configSnapshot();
    return GestureRuleResolver::activeRules(activeBundleId, snapshot->profiles, &snapshot->ai);
}

std::vector<GestureRule> ConfigManager::activeTrackpadRules(std::optional<std::string_view> activeBundleId) const {
    const auto snapshot = configSnapshot();
    return GestureRuleResolver::activeTrackpadRules(activeBundleId, snapshot->profiles, &snapshot->ai);
}

std::shared_ptr<const StrokeRuleVocabulary> ConfigManager::activeStrokeRules(std::optional<std::string_view> activeBundleId) const {
    return activeStrokeRules(configSnapshot(), activeBundleId);
}

// Looks in the cache, builds on a miss without holding the lock, then looks again before storing.
// The cache serves one configuration at a time.
std::shared_ptr<const StrokeRuleVocabulary> ConfigManager::activeStrokeRules(const std::shared_ptr<const AppConfig>& snapshot,
                                                                             std::optional<std::string_view> activeBundleId) const {
    // Without a snapshot the caller gets an empty vocabulary, not a null pointer.
    if (!snapshot) return std::make_shared<const StrokeRuleVocabulary>();
    // Call with strokeRulesMutex_ held. Null means not built yet, for a bundle as well as for the
    // case without one.
    const auto cached = [&]() -> std::shared_ptr<const StrokeRuleVocabulary> {
        // Compares pointers, not contents. The cache owns its configuration, so that address
        // cannot be reused by a newer one and mistaken for it.
        if (strokeRules_.config != snapshot) return nullptr;
        if (!activeBundleId) return strokeRules_.withoutBundle;
        const auto found = strokeRules_.byBundle.find(*activeBundleId);
        return found == strokeRules_.byBundle.end() ? nullptr : found->second;
    };
    {
        std::scoped_lock lock(strokeRulesMutex_);
        if (auto hit = cached()) return hit;
    }
    // Built outside the lock; a reader that built the same one meanwhile wins.
    auto built = std::make_shared<const StrokeRuleVocabulary>(
        GestureRuleResolver::activeRules(activeBundleId, snapshot->profiles, &snapshot->ai));
    std::scoped_lock lock(strokeRulesMutex_);
    // Two threads may have built the same vocabulary; the second returns the first one's, so both
    // share one object.
    if (auto hit = cached()) return hit;
    // Another configuration empties the whole cache. A caller still holding an older snapshot does
    // this too, which costs the next caller a rebuild but never gives it rules from the wrong
    // configuration.
    if (strokeRules_.config != snapshot) strokeRules_ = StrokeRulesCache{snapshot, {}, nullptr};
    if (activeBundleId) {
        strokeRules_.byBundle.emplace(std::string(*activeBundleId), built);
    } else {
        strokeRules_.withoutBundle = built;
    }
    return built;
}

bool ConfigManager::isBundleIgnored(std::optional<std::string_view> bundleId, std::optional<std::string_view> processName,
                                    std::optional<std::string_view> executableName) const {
    const auto policy = config().general.exclusionPolicy(bundleId, processName, executableName);
    // A policy that is not empty is enough here, whichever feature it concerns; isFeatureIgnored
    // asks about one feature.
    return policy && !policy->isEmpty();
}

bool ConfigManager::isFeatureIgnored(AppExclusionFeature feature, std::optional<std::string_view> bundleId,
                                     std::optional<std::string_view> processName,
                                     std::optional<std::string_view> executableName) const {
    const auto policy = config().general.exclusionPolicy(bundleId, processName, executableName);
    return policy && policy->disables(feature);
}

// `change` can run several times, each time on a fresh copy, so it must give a sensible result
// when repeated and must not rely on what it saw before. `conflict` is set only when the edit is
// given up; a race that was lost and then won leaves it alone.
ConfigurationAttempt ConfigManager::applyChangeAttempt(const AppConfig& snapshot, const std::function<void(AppConfig&)>& change,
                                                       bool& conflict) {
    // Another process's commit met on the way is read in, and the edit is made again on it: a
    // writer that commits often can win a few races in a row, so the edit tries a few times before
    // it is given up with its reason (what was read in stays live).
    constexpr int attempts = 6;
    AppConfig changed = snapshot;
    change(changed);
    // An edit that alters nothing ends here, before anything is written.
    if (changed == snapshot) return ConfigurationAttempt::unchanged();
    // Empty for the first try; after a lost race it holds the AI settings of the configuration
    // just read in.
    std::optional<AIConfig> previousAI;
    for (int attempt = 1;; ++attempt) {
        bool lost = false;
        // `changed` is moved from here and must be assigned again before its next use, as happens
        // below once the other configuration is adopted.
        ConfigurationAttempt result = attemptFrom(persist(std::move(changed), previousAI, std::nullopt), lost);
        if (!lost) return result;
        const auto* adopted = result.as<ConfigurationAttempt::Committed>();
        // Gives up at once when the other configuration could not be read, since there is nothing
        // to apply the edit to. Otherwise losses 1 to 5 lead to another try and the sixth ends the
        // loop.
        if (!adopted || attempt == attempts) {
            conflict = true;
            return conflictFailure(std::move(result));
        }
        // A copy, because `result` must stay whole: it is returned as it is when the edit turns
        // out to be present already.
        const AppConfig current = adopted->config;
        changed = current;
        change(changed);
        // What the other process stored holds the edit already.
        if (changed == current) return result;
        previousAI = current.ai;
    }
}

ConfigurationAttempt ConfigManager::conflictFailure(ConfigurationAttempt adopted) {
    // Stays empty when nothing was adopted; the failure then carries its text alone.
    std::optional<AppConfig> recovered;
    if (const auto* committed = adopted.as<ConfigurationAttempt::Committed>()) recovered = committed->config;
    return ConfigurationAttempt::failed(L10n::tr("config.save.contended"), std::move(recovered));
}

ConfigurationAttempt ConfigManager::attemptOrConflictFailure(std::expected<AppConfig, PersistFailure> persisted, bool& conflict) {
    ConfigurationAttempt attempt = attemptFrom(std::move(persisted), conflict);
    // Tests the flag after the call, and attemptFrom never clears it, so `conflict` has to be
    // false on entry. runCommit starts it that way.
    return conflict ? conflictFailure(std::move(attempt)) : attempt;
}

ConfigurationAttempt ConfigManager::attemptFrom(std::expected<AppConfig, PersistFailure> persisted) {
    if (!persisted) return ConfigurationAttempt::failed(std::move(persisted.error().message));
    return ConfigurationAttempt::committed(std::move(*persisted));
}

ConfigurationAttempt ConfigManager::attemptFrom(std::expected<AppConfig, PersistFailure> persisted, bool& conflict) {
    // The order of the two tests matters: error() may be read only when no value is held.
    if (!persisted && persisted.error().conflict) {
        conflict = true;
        return adoptStoredConfiguration();
    }
    return attemptFrom(std::move(persisted));
}

bool ConfigManager::updateConfig(const AppConfig& newConfig) {
    return runCommit(
        [&](const AppConfig&, bool& conflict) {
            // The new configuration replaces everything and is not derived from the snapshot, so
            // there is no separate change to repeat. Storing it again after a conflict would wipe
            // out what the other process wrote.
            return attemptOrConflictFailure(persist(newConfig, std::nullopt, std::nullopt), conflict);
        },
        true);
}

// Stores the configuration only if the live one still equals `ifUnchanged`. A conflict can arise
// in two ways: the live configuration differs, or persist finds that another process changed the
// stored one.
ConfigurationStoreCommit ConfigManager::commitConfiguration(const AppConfig& newConfig, const AppConfig& ifUnchanged) {
    bool conflict = false;
    ConfigurationStoreRefusal cause = ConfigurationStoreRefusal::other;
    const auto outcome = coordinator_->commit([&](const AppConfig& snapshot) {
        // Compared inside the commit body, where the writer lock is held, so no other commit of
        // this manager can slip in between the comparison and the write.
        if (snapshot != ifUnchanged) {
            conflict = true;
            return ConfigurationAttempt::unchanged();
        }
        auto persisted = persist(newConfig, std::nullopt, std::nullopt);
        // Must be read before `persisted` is moved into the attempt on the next line.
        cause = persisted ? ConfigurationStoreRefusal::other : persisted.error().cause;
        return attemptFrom(std::move(persisted), conflict);
    });
    // Tested before success, because adopting the other process's configuration can itself be a
    // successful outcome.
    if (conflict) {
        // A configuration read again after another process's commit is announced like any other.
        finishCommit(outcome, true);
        return ConfigurationStoreCommit::conflict();
    }
    if (finishCommit(outcome, true)) return ConfigurationStoreCommit::saved(outcome.config);
    return ConfigurationStoreCommit::persistenceFailed(cause);
}

ConfigurationUpdateResult ConfigManager::updateConfig(const AppConfig& newConfig, const AppConfig& ifUnchanged) {
    return commitConfiguration(newConfig, ifUnchanged).result();
}

AIConfigurationCommit ConfigManager::commitAIConfiguration(const AIConfig& ai, const AIConfig& ifUnchanged,
                                                          const AICredentialUpdate& credential) {
    bool conflict = false;
    bool credentialFailed = false;
    const auto outcome = coordinator_->commit([&](const AppConfig& snapshot) {
        // Only the connection is compared, so an edit elsewhere, such as to a profile, is no
        // conflict. It is kept, because the candidate starts from the snapshot.
        if (!snapshot.ai.hasSameConnection(ifUnchanged)) {
            conflict = true;
            return ConfigurationAttempt::unchanged();
        }
        AppConfig candidate = snapshot;
        // Just these connection fields are taken from `ai`; whatever else the caller's copy holds,
        // such as its key or its enabled switch, is ignored.
        candidate.ai.endpoint = ai.endpoint;
        candidate.ai.wireProtocol = ai.wireProtocol;
        candidate.ai.modelName = ai.modelName;
        candidate.ai.proxyURL = ai.proxyURL;
        candidate.ai.isProxyEnabled = ai.isProxyEnabled;
        const auto replacementKey = credential.replacementKey();
        // With a new key and unchanged settings the candidate equals the snapshot, yet it must
        // still be persisted, so the key is tested too.
        if (!replacementKey && candidate == snapshot) return ConfigurationAttempt::unchanged();
        auto persisted = persist(std::move(candidate), snapshot.ai, replacementKey);
        // Noted here because the attempt keeps the message but not this flag, which decides
        // between the two failure results at the end.
        if (!persisted) credentialFailed = persisted.error().credentialUnavailable;
        return attemptFrom(std::move(persisted), conflict);
    });
    if (conflict) {
        finishCommit(outcome, true);
        return AIConfigurationCommit::conflict();
    }
    if (finishCommit(outcome, true)) return AIConfigurationCommit::saved(outcome.config.ai);
    return credentialFailed ? AIConfigurationCommit::credentialUnavailable() : AIConfigurationCommit::persistenceFailed();
}

AIConfigurationSaveResult ConfigManager::updateAIConfiguration(const AIConfig& ai, const AIConfig& ifUnchanged,
                                                               const AICredentialUpdate& credential) {
    return commitAIConfiguration(ai, ifUnchanged, credential).result();
}

bool ConfigManager::restoreDefaults() {
    return runCommit(
        [&](const AppConfig& snapshot, bool& conflict) {
            AppConfig defaults = AppConfig::makeFactoryDefault();
            // The key and the reference that names it are carried over together, so a reset does
            // not lose the saved key.
            defaults.ai.apiKey = snapshot.ai.apiKey;
            defaults.ai.credentialReference = snapshot.ai.credentialReference;
            // Runs on the finished defaults, as the master switch follows from their feature
            // switches. The returned flag is not needed, since the defaults are persisted either
            // way.
            alignAIMasterSwitch(defaults);
            return attemptOrConflictFailure(persist(std::move(defaults), std::nullopt, std::nullopt), conflict);
        },
        true);
}

// Stores the live configuration as it stands. Its content is not being edited, so no change is
// announced.
bool ConfigManager::save() {
    return runCommit(
        [&](const AppConfig& snapshot, bool& conflict) {
            return attemptOrConflictFailure(persist(snapshot, std::nullopt, std::nullopt), conflict);
        },
        false);
}

bool ConfigManager::applyEphemeralConfigForTooling(const AppConfig& newConfig) {
    // Goes through neither persist nor finishCommit: nothing is stored by this call, logged or
    // posted, and a secret read that is due waits for the next finished commit.
    return coordinator_->commit([&](const AppConfig&) { return ConfigurationAttempt::ephemeral(newConfig); }).succeeded;
}

bool ConfigManager::addIgnoredBundle(std::string_view bundleIdentifier) {
    const std::string trimmed = UnicodeText::trimmed(bundleIdentifier);
    if (trimmed.empty()) return false;
    return runCommit(
        [&](const AppConfig& snapshot, bool& conflict) {
            return applyChangeAttempt(snapshot, [&](AppConfig& config) {
                auto& list = config.general.ignoredBundleIdentifiers;
                // Checked inside the change, so a repeat after a conflict looks at the list just
                // read in. With "com.example.app" listed, " Com.Example.App " is trimmed, matches
                // without regard to case and adds nothing.
                const bool present = std::any_of(list.begin(), list.end(), [&](const std::string& entry) {
                    return ExclusionText::equalsIgnoringCase(entry, trimmed);
                });
                if (!present) list.push_back(trimmed);
            }, conflict);
        },
        true);
}

bool ConfigManager::removeIgnoredBundle(std::string_view bundleIdentifier) {
    const std::string trimmed = UnicodeText::trimmed(bundleIdentifier);
    if (trimmed.empty()) return false;
    return runCommit(
        [&](const AppConfig& snapshot, bool& conflict) {
            return applyChangeAttempt(snapshot, [&](AppConfig& config) {
                const auto matches = [&](const std::string& entry) { return ExclusionText::equalsIgnoringCase(entry, trimmed); };
                // Every matching entry goes, including duplicates that differ in case, and the
                // bundle's policy goes with it; otherwise a policy left behind could still exclude
                // the application.
                std::erase_if(config.general.ignoredBundleIdentifiers, matches);
                std::erase_if(config.general.ignoredAppPolicies, [&](const auto& entry) { return matches(entry.first); });
            }, conflict);
        },
        true);
}

std::ptrdiff_t ConfigManager::upsertAppProfile(std::string_view bundleIdentifier, std::string_view appName) {
    if (UnicodeText::trimmed(bundleIdentifier).empty()) return -1;
    std::ptrdiff_t index = -1;
    const bool succeeded = runCommit(
        [&](const AppConfig& snapshot, bool& conflict) {
            return applyChangeAttempt(snapshot, [&](AppConfig& config) {
                // Overwritten on each run of the change, so the position returned belongs to the
                // configuration that was kept. A profile placed at 3 at first may land at 4 once
                // another process has added one.
                index = static_cast<std::ptrdiff_t>(config.upsertAppProfile(bundleIdentifier, appName));
            }, conflict);
        },
        true);
    return succeeded ? index : -1;
}

// Turns the position into an id before committing. In a list of global, A and B, index 2 gives B's
// id, so B is removed even if a commit shifts the positions meanwhile.
bool ConfigManager::removeAppProfile(std::ptrdiff_t index) {
    const auto profiles = config().profiles;
    // The sign is tested first, as a negative index cast to size_t would become a huge one.
    if (index < 0 || index >= static_cast<std::ptrdiff_t>(profiles.size())) return false;
    const AppProfile& profile = profiles[static_cast<std::size_t>(index)];
    if (profile.isGlobal()) return false;
    return removeAppProfile(profile.id);
}

bool ConfigManager::removeAppProfile(const UUID& id) {
    bool removed = false;
    const bool succeeded = runCommit(
        [&](const AppConfig& snapshot, bool& conflict) {
            return applyChangeAttempt(snapshot, [&](AppConfig& config) {
                auto found = std::find_if(config.profiles.begin(), config.profiles.end(),
                                          [&](const AppProfile& profile) { return profile.id == id; });
                // Checked again here because callers can pass an id directly; the global profile
                // is never removed. Returning without a change means nothing is written.
                if (found == config.profiles.end() || found->isGlobal()) return;
                config.profiles.erase(found);
                // Stays true across repeats. If this try loses the race and the other process has
                // removed the same profile, the repeat finds nothing, and the method still returns
                // true because the profile is gone.
                removed = true;
            }, conflict);
        },
        true);
    // Success alone is not enough: a commit that found no such profile may succeed without
    // removing anything.
    return succeeded && removed;
}

} // namespace morvane
