/*
 * Looks up profiles and rules by id, compares them with the snapshot the caller acted on, and then
 * changes the configuration or returns a refusal. Adding, importing and copying rules go through
 * applyRuleEdit, which settles stroke spelling and trigger clashes in one place. Those three work
 * on a copy of the configuration and move it back at the end, so a refusal halfway leaves the
 * caller's value as it was; the other edits write into the value directly. Pointers from
 * findProfile and globalProfile point into the profiles vector, so they hold only until that
 * vector grows, shrinks or is replaced.
 */
#include "MorvaneApp/SettingsSessions/ConfigurationRuleEdits.hpp"

#include "MorvaneApp/AppState/ApplicationSelection.hpp"
#include "MorvaneCore/Foundation/Text/ExclusionText.hpp"
#include "MorvaneCore/Configuration/GestureConfigMutation.hpp"
#include "MorvaneCore/Foundation/Identity/FenroBundleIdentity.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"

#include <algorithm>

namespace morvane::app::ConfigurationRuleEdits {
namespace {

// Gives the first profile with this id, or null when there is none; callers turn null into
// targetRemoved.
AppProfile* findProfile(AppConfig& config, const UUID& id) {
    const auto found = std::find_if(config.profiles.begin(), config.profiles.end(), [&](const AppProfile& p) { return p.id == id; });
    return found == config.profiles.end() ? nullptr : &*found;
}

AppProfile* globalProfile(AppConfig& config) {
    const auto found = std::find_if(config.profiles.begin(), config.profiles.end(), [](const AppProfile& p) { return p.isGlobal(); });
    return found == config.profiles.end() ? nullptr : &*found;
}

// A rule whose action is not an AI action gives false here, so it counts as a real competitor for
// its trigger.
bool isUnavailableAIRule(const GestureRule& rule) {
    const auto* ai = rule.action.as<ActionModel::AI>();
    return ai && !isAvailable(ai->kind);
}

// Points at the rule's own pattern text, as stored and not normalized, or is null when the trigger
// is not a mouse stroke. importRules uses it as a yes/no test.
const std::string* strokePattern(const GestureRule& rule) {
    const auto* stroke = rule.gestureType.as<GestureType::MouseStroke>();
    return stroke ? &rule.pattern : nullptr;
}

// The program's own windows, under whichever identifier they are reported, take no rules of their own.
bool isOwnApplication(std::string_view bundleIdentifier) { return FenroBundleIdentity::isSelfBundleIdentifier(bundleIdentifier, std::nullopt); }

} // namespace

// Runs in a fixed order: find the profile, check `expected`, clear and check the trigger, check
// the action, then store. The rule is written last, so a refusal never leaves it half stored.
std::optional<ConfigurationEditError> applyRuleEdit(const GestureRule& newRule, const UUID& profileID,
                                                    const std::optional<GestureRule>& expected, AppConfig& config) {
    AppProfile* profile = findProfile(config, profileID);
    if (!profile) return ConfigurationEditError::targetRemoved;
    auto& rules = profile->rules;
    if (expected) {
        const auto stored = std::find_if(rules.begin(), rules.end(), [&](const GestureRule& r) { return r.id == expected->id; });
        if (stored == rules.end()) return ConfigurationEditError::targetRemoved;
        // The id must stay the same, because the later steps use it to tell the edited rule from
        // its neighbours and to find its place again.
        if (*stored != *expected || newRule.id != expected->id) return ConfigurationEditError::conflict;
    } else if (std::any_of(rules.begin(), rules.end(), [&](const GestureRule& r) { return r.id == newRule.id; })) {
        // Inserting under an id already in the profile would make later lookups by id ambiguous.
        return ConfigurationEditError::conflict;
    }

    GestureRule rule = newRule;
    // Leaves the edited rule out of the clash tests, so saving it with an unchanged trigger does
    // not collide with its own stored version.
    const auto isOther = [&](const GestureRule& r) { return r.id != rule.id; };
    if (!rule.gestureType.isMouseStroke()) {
        // Unavailable AI rules give up the trigger instead of blocking it, so they are removed
        // before the clash test.
        std::erase_if(rules, [&](const GestureRule& r) { return isOther(r) && isUnavailableAIRule(r) && r.gestureType == rule.gestureType; });
        if (std::any_of(rules.begin(), rules.end(),
                        [&](const GestureRule& r) { return isOther(r) && !isUnavailableAIRule(r) && r.gestureType == rule.gestureType; })) {
            return ConfigurationEditError::duplicateTrigger(rule.gestureType.displayName());
        }
    } else {
        const std::string pattern = GesturePattern::normalized(rule.pattern);
        if (!GesturePattern::isValid(pattern)) return ConfigurationEditError::invalidPattern;
        // Both sides are compared in normalized form, since a stored pattern may have been written
        // in another spelling of the same stroke.
        const auto sameStroke = [&](const GestureRule& r) {
            return r.gestureType.isMouseStroke() && GesturePattern::normalized(r.pattern) == pattern;
        };
        std::erase_if(rules, [&](const GestureRule& r) { return isOther(r) && isUnavailableAIRule(r) && sameStroke(r); });
        if (std::any_of(rules.begin(), rules.end(), [&](const GestureRule& r) { return isOther(r) && !isUnavailableAIRule(r) && sameStroke(r); })) {
            return ConfigurationEditError::duplicatePattern(pattern);
        }
        // The pattern text and the trigger both receive the normalized form, so the two cannot
        // disagree about the stroke.
        rule.pattern = pattern;
        rule.gestureType = GestureType::mouseStroke(pattern);
    }
    if (auto error = ConfigurationEditError::forActionContent(rule.action)) return error;

    // Searched again because the erasures above may have shifted the rules and invalidated earlier
    // iterators. The expected rule itself is still there: it shares the edited rule's id, so
    // isOther kept it out of the erasures.
    const auto stored = expected ? std::find_if(rules.begin(), rules.end(), [&](const GestureRule& r) { return r.id == expected->id; })
                                 : rules.end();
    // A replacement keeps its position in the list, while a new rule goes to the end.
    if (stored != rules.end()) {
        *stored = std::move(rule);
    } else {
        rules.push_back(std::move(rule));
    }
    return std::nullopt;
}

// Returns a copy in the spelling the list holds, not the caller's, so setIgnoredAppPolicy can use
// it as the policy key.
std::optional<std::string> ignoredEntry(const GeneralSettings& general, std::string_view bundleIdentifier) {
    const auto& list = general.ignoredBundleIdentifiers;
    const auto found = std::find_if(list.begin(), list.end(), [&](const std::string& entry) {
        return ExclusionText::equalsIgnoringCase(entry, bundleIdentifier);
    });
    if (found == list.end()) return std::nullopt;
    return *found;
}

std::optional<ConfigurationEditError> setApplicationIgnored(std::string_view bundleIdentifier, bool ignored, AppConfig& config) {
    auto& list = config.general.ignoredBundleIdentifiers;
    // Only adding validates the identifier. Removal skips this, so an entry that would not
    // validate can still be taken off the list, and removing an absent one succeeds without a
    // change.
    if (ignored) {
        const auto selection = ApplicationSelection::validated(bundleIdentifier, std::nullopt);
        if (!selection || isOwnApplication(selection->bundleIdentifier)) return ConfigurationEditError::invalidApplication;
        // The validated identifier is what gets looked up and stored, not the raw argument.
        if (!ignoredEntry(config.general, selection->bundleIdentifier)) list.push_back(selection->bundleIdentifier);
        return std::nullopt;
    }
    const auto matches = [&](const std::string& entry) { return ExclusionText::equalsIgnoringCase(entry, bundleIdentifier); };
    std::erase_if(list, matches);
    std::erase_if(config.general.ignoredAppPolicies, [&](const auto& entry) { return matches(entry.first); });
    return std::nullopt;
}

// A policy needs a listed application, so an identifier missing from the ignored list is refused
// with targetRemoved.
std::optional<ConfigurationEditError> setIgnoredAppPolicy(std::string_view bundleIdentifier, const AppExclusionPolicy& policy,
                                                          AppConfig& config) {
    const auto stored = ignoredEntry(config.general, bundleIdentifier);
    if (!stored) return ConfigurationEditError::targetRemoved;
    // Clears keys in other spellings first, so one application ends with at most one policy. With
    // "com.Example.App" in the list and a policy under "com.example.app", the old key goes and the
    // new policy is stored under "com.Example.App".
    std::erase_if(config.general.ignoredAppPolicies, [&](const auto& entry) { return ExclusionText::equalsIgnoringCase(entry.first, *stored); });
    if (!policy.isBlockAll()) config.general.ignoredAppPolicies[*stored] = policy;
    return std::nullopt;
}

// Profiles are matched by exact identifier here, unlike the ignored list, which disregards case.
// An existing profile is left as it is, including its name, even when `appName` differs.
std::optional<ConfigurationEditError> ensureAppProfile(std::string_view bundleIdentifier, std::string_view appName, AppConfig& config) {
    if (isOwnApplication(bundleIdentifier)) return ConfigurationEditError::invalidApplication;
    if (std::any_of(config.profiles.begin(), config.profiles.end(), [&](const AppProfile& p) { return p.bundleIdentifier == bundleIdentifier; })) {
        return std::nullopt;
    }
    config.upsertAppProfile(bundleIdentifier, appName);
    return std::nullopt;
}

std::optional<ConfigurationEditError> setSideButtonAction(const std::optional<ActionModel>& action, int buttonNumber,
                                                          const std::optional<ActionModel>& expected, AppConfig& config) {
    // Points at the chosen button's slot so that the comparison, the check and the write below
    // serve the four buttons alike. Another number returns before anything is touched.
    std::optional<ActionModel>* slot = nullptr;
    switch (buttonNumber) {
    case 2: slot = &config.sideButtons.button2Action; break;
    case 3: slot = &config.sideButtons.button3Action; break;
    case 4: slot = &config.sideButtons.button4Action; break;
    case 5: slot = &config.sideButtons.button5Action; break;
    default: return ConfigurationEditError::targetRemoved;
    }
    // Two empty values compare equal, so setting a button that had no action needs an empty
    // `expected`.
    if (*slot != expected) return ConfigurationEditError::conflict;
    if (action) {
        if (auto error = ConfigurationEditError::forActionContent(*action)) return error;
    }
    *slot = action;
    return std::nullopt;
}

void resetToDefaults(AppConfig& config, const std::optional<std::string>& apiKey) {
    // Copied before the assignment below, which overwrites the AI settings still needed
    // afterwards.
    const AIConfig old = config.ai;
    config = AppConfig::defaultConfig();
    config.ai.credentialReference = old.credentialReference;
    // A stored reference alone is enough to ignore the argument. With a reference, an empty old
    // key and `apiKey` "k", the result is the empty old key, and the next line then leaves the
    // default key in place; with neither reference nor old key, "k" is used.
    const std::optional<std::string> key = old.credentialReference || !old.apiKey.empty() ? std::optional(old.apiKey) : apiKey;
    if (key && !key->empty()) config.ai.apiKey = *key;
}

std::optional<ConfigurationEditError> addRuleToApplicationProfile(const GestureRule& rule, std::optional<std::string_view> bundleIdentifier,
                                                                  std::optional<std::string_view> appName, AppConfig& config) {
    if (rule.action == ActionModel::none()) return ConfigurationEditError::actionRequired;
    // Creating a profile and adding the rule must succeed together. On the copy, a profile made
    // for a rule that is then refused disappears with it.
    auto working = config;
    UUID target;
    if (bundleIdentifier && !bundleIdentifier->empty() && *bundleIdentifier != AppProfile::globalBundleIdentifier) {
        const auto selection = ApplicationSelection::validated(bundleIdentifier, appName);
        if (!selection || isOwnApplication(selection->bundleIdentifier)) return ConfigurationEditError::invalidApplication;
        const auto existing = std::find_if(working.profiles.begin(), working.profiles.end(),
                                           [&](const AppProfile& p) { return p.bundleIdentifier == selection->bundleIdentifier; });
        // upsertAppProfile gives the index of the profile. Just its id is kept, since
        // applyRuleEdit looks the profile up again.
        target = existing != working.profiles.end() ? existing->id
                                                    : working.profiles[working.upsertAppProfile(selection->bundleIdentifier, selection->name)].id;
    } else {
        const AppProfile* global = globalProfile(working);
        if (!global) return ConfigurationEditError::targetRemoved;
        target = global->id;
    }
    if (auto error = applyRuleEdit(rule, target, std::nullopt, working)) return error;
    config = std::move(working);
    return std::nullopt;
}

// Checks the whole batch before deleting, so one missing or changed rule leaves the profile
// untouched.
std::optional<ConfigurationEditError> deleteRules(const UUID& profileID, const std::vector<GestureRule>& seen, AppConfig& config) {
    AppProfile* profile = findProfile(config, profileID);
    if (!profile) return ConfigurationEditError::targetRemoved;
    std::unordered_set<UUID> ids;
    for (const auto& rule : seen) {
        // Insertion fails on a repeated id: `seen` with ids A, B, A is refused at the third rule.
        if (!ids.insert(rule.id).second) return ConfigurationEditError::conflict;
    }
    for (const auto& rule : seen) {
        const auto stored = std::find_if(profile->rules.begin(), profile->rules.end(), [&](const GestureRule& r) { return r.id == rule.id; });
        if (stored == profile->rules.end()) return ConfigurationEditError::targetRemoved;
        if (*stored != rule) return ConfigurationEditError::conflict;
    }
    GestureConfigMutation::deleteRules(profileID, ids, config);
    return std::nullopt;
}

std::optional<ConfigurationEditError> setRulesEnabled(bool enabled, const UUID& profileID, const std::unordered_set<UUID>& ruleIDs,
                                                      const std::optional<std::vector<GestureRule>>& seen, AppConfig& config) {
    AppProfile* profile = findProfile(config, profileID);
    if (!profile) return ConfigurationEditError::targetRemoved;
    const auto storedRule = [&](const UUID& id) {
        return std::find_if(profile->rules.begin(), profile->rules.end(), [&](const GestureRule& r) { return r.id == id; });
    };
    // Runs before anything else because the pattern check below dereferences storedRule without
    // testing for the end.
    for (const auto& id : ruleIDs) {
        if (storedRule(id) == profile->rules.end()) return ConfigurationEditError::targetRemoved;
    }
    if (seen) {
        std::unordered_set<UUID> seenIDs;
        for (const auto& rule : *seen) seenIDs.insert(rule.id);
        // The set comparison alone would miss repeats. For requested ids A and B, `seen` with A,
        // A, B gives the same set but has size 3 against 2, so it is a conflict.
        if (seenIDs != ruleIDs || seen->size() != ruleIDs.size()) return ConfigurationEditError::conflict;
        for (const auto& rule : *seen) {
            if (std::find(profile->rules.begin(), profile->rules.end(), rule) == profile->rules.end()) return ConfigurationEditError::conflict;
        }
    }
    // Patterns matter just when switching on; a rule with an invalid stroke can still be switched
    // off.
    if (enabled) {
        for (const auto& id : ruleIDs) {
            const auto& rule = *storedRule(id);
            if (rule.gestureType.isMouseStroke() && !GesturePattern::isValid(GesturePattern::normalized(rule.pattern))) {
                return ConfigurationEditError::invalidPattern;
            }
        }
    }
    GestureConfigMutation::setEnabled(enabled, profileID, ruleIDs, config);
    return std::nullopt;
}

std::optional<ConfigurationEditError> deleteProfile(const AppProfile& seen, AppConfig& config) {
    const AppProfile* stored = findProfile(config, seen.id);
    if (!stored) return ConfigurationEditError::targetRemoved;
    // The global test reads the stored profile, not the caller's snapshot. The comparison covers
    // the profile as a whole, so a difference its equality sees, such as an edited rule, stops the
    // deletion.
    if (stored->isGlobal() || *stored != seen) return ConfigurationEditError::conflict;
    GestureConfigMutation::deleteProfile(seen.id, config);
    return std::nullopt;
}

std::optional<ConfigurationEditError> importRules(const std::vector<GestureRule>& rules, const UUID& profileID,
                                                  const std::vector<GestureRule>& seenRules, AppConfig& config) {
    const AppProfile* profile = findProfile(config, profileID);
    if (!profile) return ConfigurationEditError::targetRemoved;
    // Compares the lists in order, so a mere reordering since the user looked also counts as a
    // conflict.
    if (profile->rules != seenRules) return ConfigurationEditError::conflict;
    auto working = config;
    for (const auto& rule : rules) {
        if (!rule.gestureType.isMouseStroke()) return ConfigurationEditError::invalidPattern;
        const std::string pattern = GesturePattern::normalized(rule.pattern);
        // Looked up in the copy for each rule; `profile` above points into the caller's
        // configuration and would change the wrong value.
        auto& target = findProfile(working, profileID)->rules;
        // Makes room first, since applyRuleEdit would refuse a taken stroke. It also removes a
        // rule imported earlier in this run, so of two imported rules with one stroke the later
        // stays.
        std::erase_if(target, [&](const GestureRule& r) { return strokePattern(r) && GesturePattern::normalized(r.pattern) == pattern; });
        if (auto error = applyRuleEdit(rule, profileID, std::nullopt, working)) return error;
    }
    config = std::move(working);
    return std::nullopt;
}

CopyResult copyRuleToProfile(const std::vector<GestureRule>& rules, bool replace, AppConfig& config) {
    CopyResult result;
    if (!globalProfile(config)) {
        result.error = ConfigurationEditError::targetRemoved;
        return result;
    }
    auto working = config;
    for (const auto& rule : rules) {
        // Rules with other triggers and those with invalid strokes are passed over without being
        // counted, so copied plus skipped can be less than the input size.
        if (!rule.gestureType.isMouseStroke()) continue;
        // A menu command tied to a particular application is not copied to the global profile and
        // counts as skipped.
        if (const auto* menu = rule.action.as<ActionModel::MenuBarItem>();
            menu && !menu->command.bundleIdentifier.empty() && menu->command.bundleIdentifier != AppProfile::globalBundleIdentifier) {
            ++result.skipped;
            continue;
        }
        const std::string pattern = GesturePattern::normalized(rule.pattern);
        if (!GesturePattern::isValid(pattern)) continue;
        // Not null here: the check at the top found a global profile, and the loop removes no
        // profile from the copy.
        AppProfile* global = globalProfile(working);
        auto& target = global->rules;
        const auto taken = std::find_if(target.begin(), target.end(), [&](const GestureRule& r) {
            return r.gestureType.isMouseStroke() && GesturePattern::normalized(r.pattern) == pattern;
        });
        if (taken != target.end()) {
            // The search also sees rules copied earlier in this run. Given two input rules with
            // one stroke, without `replace` the first is copied and the second skipped; with it
            // the second takes over and both count as copied.
            if (!replace) {
                ++result.skipped;
                continue;
            }
            target.erase(taken);
        }
        // The fresh id keeps the copy from clashing with its source when that already lives in the
        // global profile.
        const auto copy = GestureRule::make(UUID::random(), rule.name, pattern, GestureType::mouseStroke(pattern), rule.action, rule.isEnabled);
        if (auto error = applyRuleEdit(copy, global->id, std::nullopt, working)) {
            result.error = std::move(error);
            return result;
        }
        ++result.copied;
    }
    config = std::move(working);
    return result;
}

} // namespace morvane::app::ConfigurationRuleEdits
