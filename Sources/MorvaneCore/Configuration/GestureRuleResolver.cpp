/*
 * Decides which gesture rules apply, given the profiles and the active application's identifier.
 * Each query first selects at most two profiles, the application's and the global one, and then
 * walks their rules in that order, so an application rule hides a global one with the same
 * trigger. Rules that are disabled or not eligible are passed over without claiming their trigger.
 * Stroke patterns are compared in normal form, whatever spelling was stored. The last two
 * functions serve the choice of a pattern for a new rule and look at a given list, not at
 * profiles.
 */
#include "MorvaneCore/Configuration/GestureRuleResolver.hpp"

#include "MorvaneCore/Configuration/GesturePattern.hpp"

#include <algorithm>
#include <unordered_set>

namespace morvane::GestureRuleResolver {

namespace {

// Both pointers refer into the caller's vector, so they hold only while that vector is unchanged;
// null means there is no such profile.
struct ProfilesInForce {
    const AppProfile* application = nullptr;
    const AppProfile* global = nullptr;
};

// The global profile is the first one that is both enabled and global; later ones are ignored,
// even if the first has no rules.
ProfilesInForce profilesInForce(std::optional<std::string_view> activeBundleId, const std::vector<AppProfile>& profiles) {
    ProfilesInForce selected;
    if (const auto index = AppProfile::indexMatching(activeBundleId, profiles, true)) selected.application = &profiles[*index];
    for (const AppProfile& profile : profiles) {
        if (profile.isEnabled && profile.isGlobal()) {
            selected.global = &profile;
            break;
        }
    }
    return selected;
}

// Most stored patterns are plain direction letters, which are their own normal form; only the
// others take the full Unicode normalisation. This keeps the stroke-end lookup on the event-tap
// thread cheap.
std::string normalizedPattern(std::string_view pattern) {
    // "LR" is returned as it is, while "→", "CIRCLE", lower-case letters and the empty string go
    // through the full normalisation. Validity is not tested here: "LL" also passes as plain
    // letters and is turned away later by isEligibleForStroke.
    const bool plainLetters = !pattern.empty() && std::all_of(pattern.begin(), pattern.end(), [](char c) {
        return c == 'U' || c == 'D' || c == 'L' || c == 'R';
    });
    return plainLetters ? std::string(pattern) : GesturePattern::normalized(pattern);
}

bool isUnavailableAI(const ActionModel& action) {
    const auto* ai = action.as<ActionModel::AI>();
    return ai && !isAvailable(ai->kind);
}

// Conditions shared by stroke and trackpad resolution: enabled, not an AI kind this build does
// not offer, and AI allowed by the configuration when one is given.
bool passesCommonConditions(const GestureRule& rule, const AIConfig* aiConfig) {
    if (!rule.isEnabled || isUnavailableAI(rule.action)) return false;
    // A null configuration sets no limit on AI rules; a given one must have both switches on.
    // Other actions never depend on it.
    if (aiConfig && rule.action.as<ActionModel::AI>()) return aiConfig->isEnabled && aiConfig->enableAIAssistants;
    return true;
}

bool isEligibleForStroke(const GestureRule& rule, const AIConfig* aiConfig) {
    return passesCommonConditions(rule, aiConfig) && rule.gestureType.isMouseStroke() && GesturePattern::isValid(rule.pattern);
}

// A trackpad trigger missing from this list is never offered by activeTrackpadRules.
bool isTrackpadTrigger(const GestureType& type) {
    return type.as<GestureType::TrackpadSwipe>() || type.as<GestureType::TrackpadTap>() || type.as<GestureType::TrackpadTipTap>() ||
           type.as<GestureType::TrackpadPinch>();
}

bool isEligibleForTrackpad(const GestureRule& rule, const AIConfig* aiConfig) {
    return passesCommonConditions(rule, aiConfig) && isTrackpadTrigger(rule.gestureType);
}

// Returns a pointer into the profile's rules, which the caller copies. A rule that matches the
// pattern but fails the eligibility test does not end the search, so a later rule with the same
// pattern can still run.
const GestureRule* firstStrokeRule(const AppProfile* profile, const std::string& pattern, const AIConfig* aiConfig) {
    if (!profile) return nullptr;
    for (const GestureRule& rule : profile->rules) {
        // The cheap pattern comparison first; the eligibility test only for a rule that matches.
        if (rule.isEnabled && rule.gestureType.isMouseStroke() && normalizedPattern(rule.pattern) == pattern &&
            isEligibleForStroke(rule, aiConfig)) {
            return &rule;
        }
    }
    return nullptr;
}

} // namespace

// The order is the order of suggestion: 4 single strokes, 12 pairs, then 10 triples, so the
// shortest free pattern is offered first. Entries must be unique and valid patterns.
const std::array<std::string_view, 26>& stockPatterns() {
    static constexpr std::array<std::string_view, 26> patterns{"L",   "R",   "U",   "D",   "LU",  "LD",  "RU",  "RD",  "UL",
                                                               "UR",  "DL",  "DR",  "LR",  "RL",  "UD",  "DU",  "LRL", "RLR",
                                                               "UDU", "DUD", "LDR", "RDL", "RUR", "LUL", "URU", "DLD"};
    return patterns;
}

std::optional<GestureRule> findRule(std::string_view pattern, std::optional<std::string_view> activeBundleId,
                                    const std::vector<AppProfile>& profiles, const AIConfig* aiConfig) {
    const std::string p = normalizedPattern(pattern);
    // An empty pattern can't name a rule, so the profiles are not searched at all.
    if (p.empty()) return std::nullopt;
    const ProfilesInForce selected = profilesInForce(activeBundleId, profiles);
    if (const GestureRule* rule = firstStrokeRule(selected.application, p, aiConfig)) return *rule;
    // Reached when the application has no profile or no eligible rule for this pattern, which is
    // how a disabled application rule lets the global one through.
    if (const GestureRule* rule = firstStrokeRule(selected.global, p, aiConfig)) return *rule;
    return std::nullopt;
}

std::vector<GestureRule> activeRules(std::optional<std::string_view> activeBundleId, const std::vector<AppProfile>& profiles,
                                     const AIConfig* aiConfig) {
    const ProfilesInForce selected = profilesInForce(activeBundleId, profiles);
    std::vector<GestureRule> active;
    std::unordered_set<std::string> taken;
    for (const AppProfile* profile : {selected.application, selected.global}) {
        if (!profile) continue;
        for (const GestureRule& rule : profile->rules) {
            // The insert runs only for an eligible rule, so a disabled one does not reserve its
            // pattern. With "LR" in the application profile and "LR" and "UD" in the global one,
            // the result is the application's "LR" and the global "UD".
            if (isEligibleForStroke(rule, aiConfig) && taken.insert(normalizedPattern(rule.pattern)).second) {
                active.push_back(rule);
            }
        }
    }
    return active;
}

std::vector<GestureRule> activeTrackpadRules(std::optional<std::string_view> activeBundleId, const std::vector<AppProfile>& profiles,
                                             const AIConfig* aiConfig) {
    const ProfilesInForce selected = profilesInForce(activeBundleId, profiles);
    std::vector<GestureRule> active;
    // The key is the gesture type itself, not the rule's pattern, which plays no part in trackpad
    // rules.
    std::unordered_set<GestureType> taken;
    for (const AppProfile* profile : {selected.application, selected.global}) {
        if (!profile) continue;
        for (const GestureRule& rule : profile->rules) {
            if (isEligibleForTrackpad(rule, aiConfig) && taken.insert(rule.gestureType).second) active.push_back(rule);
        }
    }
    return active;
}

std::unordered_set<std::string> occupiedPatterns(const std::vector<GestureRule>& rules) {
    std::unordered_set<std::string> occupied;
    for (const GestureRule& rule : rules) {
        // isEnabled is left out on purpose of the test: a disabled rule still holds its pattern,
        // so switching it on later causes no clash with a newly suggested one.
        if (rule.gestureType.isMouseStroke() && GesturePattern::isValid(rule.pattern) && !isUnavailableAI(rule.action)) {
            occupied.insert(GesturePattern::normalized(rule.pattern));
        }
    }
    return occupied;
}

// The given patterns are normalised again, so raw spellings work as well: {"←"} becomes {"L"}, and
// the first suggestion is "R". The result is empty once all stock patterns are taken.
std::optional<std::string> suggestedFreePattern(const std::unordered_set<std::string>& occupied) {
    std::unordered_set<std::string> normalized;
    for (const std::string& pattern : occupied) normalized.insert(GesturePattern::normalized(pattern));
    for (const std::string_view stock : stockPatterns()) {
        if (!normalized.contains(GesturePattern::normalized(stock))) return std::string(stock);
    }
    return std::nullopt;
}

} // namespace morvane::GestureRuleResolver
