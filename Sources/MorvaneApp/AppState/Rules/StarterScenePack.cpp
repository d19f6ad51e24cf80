/*
 * Holds the built-in starter packs, each a named set of strokes, and works out what a pack means
 * for a given profile. Counting and practice lookup only read the profile, while apply edits a
 * configuration in place, drawing names and actions from default rule lists that its caller
 * supplies. The two factory functions extract such lists from a factory configuration. Rules are
 * matched to strokes by normalized pattern, not by rule id.
 */
#include "MorvaneApp/AppState/Rules/StarterScenePack.hpp"

#include "MorvaneApp/SettingsSessions/ConfigurationRuleEdits.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"

#include <algorithm>
#include <cctype>

namespace morvane::app {
namespace {

// The size check must come first, because std::equal reads as many characters from b as a has. The
// casts keep negative char values out of std::tolower, where they would be undefined behaviour.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Only the rule's pattern is normalized here; the second argument is compared verbatim.
bool isStroke(const GestureRule& rule, std::string_view normalizedPattern) {
    return rule.gestureType.isMouseStroke() && GesturePattern::normalized(rule.pattern) == normalizedPattern;
}

} // namespace

const std::vector<StarterScenePack>& StarterScenePack::all() {
    // Allocated once and never deleted, so pointers handed out by find stay valid until the
    // process ends.
    static const auto* packs = new std::vector<StarterScenePack>{
        {"browsing", "safari", "gestures.packs.browsing.title", "gestures.packs.browsing.desc", {"L", "R", "RD", "UD"}},
        {"window", "rectangle.split.2x1", "gestures.packs.window.title", "gestures.packs.window.desc", {"U", "↖", "UL", "UR"}},
        {"multitask", "bolt.horizontal.circle", "gestures.packs.multitask.title", "gestures.packs.multitask.desc", {"D", "LR", "DR"}},
    };
    return *packs;
}

const StarterScenePack* StarterScenePack::find(std::string_view id) {
    for (const auto& pack : all()) {
        if (pack.id == id) return &pack;
    }
    return nullptr;
}

// Counts strokes, not rules: two enabled rules for one stroke add one, and browsing has a total of
// 4 whatever the profile contains.
StarterScenePack::Counts StarterScenePack::activeCounts(const AppProfile& profile) const {
    Counts counts{0, patterns.size()};
    for (const auto& pattern : patterns) {
        const bool active = std::any_of(profile.rules.begin(), profile.rules.end(), [&](const GestureRule& rule) {
            // The pack's strokes are compared as they stand.
            return rule.isEnabled && rule.action.isAvailable() && isStroke(rule, pattern);
        });
        if (active) ++counts.enabled;
    }
    return counts;
}

std::vector<GestureRule> StarterScenePack::factoryAppRules(const AppConfig& factory, std::string_view bundleIdentifier) {
    for (const auto& profile : factory.profiles) {
        if (!profile.isGlobal() && equalIgnoringCase(profile.bundleIdentifier, bundleIdentifier)) return profile.rules;
    }
    return {};
}

std::vector<GestureRule> StarterScenePack::factoryGlobalRules(const AppConfig& factory) {
    for (const auto& profile : factory.profiles) {
        if (profile.isGlobal()) return profile.rules;
    }
    return {};
}

// Edits made before an error is returned remain in config.
std::optional<ConfigurationEditError> StarterScenePack::apply(const UUID& profileID, const std::vector<GestureRule>& appDefaults,
                                                              const std::vector<GestureRule>& globalDefaults, AppConfig& config) const {
    const auto findProfile = [&]() -> AppProfile* {
        for (auto& profile : config.profiles) {
            if (profile.id == profileID) return &profile;
        }
        return nullptr;
    };
    AppProfile* target = findProfile();
    if (!target) return ConfigurationEditError::targetRemoved;
    target->isEnabled = true;
    for (const auto& stroke : patterns) {
        const std::string n = GesturePattern::normalized(stroke);
        auto& suppressed = config.general.suppressedDefaultPatterns;
        // Runs before the check for an existing rule, so the suppression is lifted even where no
        // rule has to be added.
        std::erase_if(suppressed, [&](const std::string& entry) { return GesturePattern::normalized(entry) == n; });
        // Looked up again on each pass because applyRuleEdit receives the whole config by mutable
        // reference, so an earlier pointer into its profiles is not relied on.
        target = findProfile();
        if (!target) return ConfigurationEditError::targetRemoved;
        if (auto existing = std::find_if(target->rules.begin(), target->rules.end(), [&](const GestureRule& r) { return isStroke(r, n); });
            existing != target->rules.end()) {
            // The existing rule keeps its own name and action; only the first match is switched
            // on.
            existing->isEnabled = true;
            continue;
        }
        const auto templateOf = [&](const std::vector<GestureRule>& rules) -> const GestureRule* {
            for (const auto& rule : rules) {
                if (GesturePattern::normalized(rule.pattern) == n) return &rule;
            }
            return nullptr;
        };
        const GestureRule* source = templateOf(appDefaults);
        if (!source) source = templateOf(globalDefaults);
        // A stroke without a template in either list is skipped without an error, so success does
        // not mean that every stroke has a rule.
        if (!source) continue;
        GestureRule rule;
        rule.id = UUID::random();
        rule.name = source->name;
        rule.pattern = n;
        rule.gestureType = GestureType::mouseStroke(n);
        rule.action = source->action;
        rule.isEnabled = true;
        if (auto error = ConfigurationRuleEdits::applyRuleEdit(rule, profileID, std::nullopt, config)) return error;
    }
    return std::nullopt;
}

// Pack order decides, not rule order: for browsing, an enabled L rule is returned even if an R
// rule precedes it in the profile. Unlike activeCounts, this ignores whether the action is
// available.
std::optional<GestureRule> StarterScenePack::practiceRule(const AppProfile& profile) const {
    for (const auto& stroke : patterns) {
        const std::string n = GesturePattern::normalized(stroke);
        for (const auto& rule : profile.rules) {
            if (rule.isEnabled && isStroke(rule, n)) return rule;
        }
    }
    return std::nullopt;
}

} // namespace morvane::app
