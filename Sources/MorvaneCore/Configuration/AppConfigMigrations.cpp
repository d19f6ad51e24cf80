// Catalog migrations: bring rules stored under older factory catalogs up to date, touching a rule
// only while it is still exactly the old factory default.

#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Foundation/Text/ExclusionText.hpp"
#include "MorvaneCore/Configuration/GestureRuleResolver.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace morvane {

namespace {

// A stored name must equal one of these texts byte for byte. A rule the user has renamed no longer
// counts as a factory default, and the migrations leave it alone.
constexpr std::array<std::string_view, 6> windowSwitchNames{"切换窗口", "Switch Window", "Switch Windows", "切換視窗",
                                                             "ウィンドウを切り替え", "ウィンドウ切り替え"};
constexpr std::array<std::string_view, 4> minimizeNames{"最小化窗口", "Minimize Window", "最小化視窗", "ウィンドウを最小化"};
constexpr std::array<std::string_view, 4> finderQuickLookNames{"快速查看/预览", "Quick Look Preview", "快速查看/預覽",
                                                               "クイックルックプレビュー"};

// Compared with normalized patterns, so it must be spelt the way GesturePattern::normalized
// returns it. It is text, not a char, because the arrow takes several bytes in UTF-8.
constexpr std::string_view upLeft = "↖";

template <std::size_t N>
bool isOneOf(std::string_view name, const std::array<std::string_view, N>& names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The stroke is `pattern` in the rule's own field and in its mouse-stroke trigger.
bool strokeIs(const GestureRule& rule, std::string_view pattern) {
    const auto* stroke = rule.gestureType.as<GestureType::MouseStroke>();
    // Both copies have to agree: a rule whose field says "DU" while its trigger says "D" matches
    // neither stroke.
    return stroke && GesturePattern::normalized(rule.pattern) == pattern && GesturePattern::normalized(stroke->pattern) == pattern;
}

bool isWindowSwitcher(const ActionModel& action) { return action == ActionModel::system(SystemActionType::showWindowSwitcher); }

// Writes both copies of the stroke. With only one changed, strokeIs would fail for the old and the
// new stroke alike, and a later migration could not recognize the rule.
void moveStroke(GestureRule& rule, std::string_view pattern) {
    rule.pattern = std::string(pattern);
    rule.gestureType = GestureType::mouseStroke(std::string(pattern));
}

// Look up normalized patterns only; different spellings of one stroke fall together into a single
// entry.
std::unordered_set<std::string> normalizedSet(const std::vector<std::string>& patterns) {
    std::unordered_set<std::string> set;
    for (const std::string& pattern : patterns) set.insert(GesturePattern::normalized(pattern));
    return set;
}

// The pointer leads into profile.rules and stays valid only until that vector grows or is
// reordered, so callers change the rule in place. Null when no rule fits.
template <typename Predicate>
GestureRule* firstRule(AppProfile& profile, Predicate predicate) {
    const auto found = std::find_if(profile.rules.begin(), profile.rules.end(), predicate);
    return found == profile.rules.end() ? nullptr : &*found;
}

} // namespace

bool AppConfig::isLegacyFinderQuickLookDefault(const GestureRule& rule) {
    return strokeIs(rule, "D") && rule.action == ActionModel::shortcut({{}, 49, "Space"}) && isOneOf(rule.name, finderQuickLookNames);
}

// Stroke, action and name must all match. A user's own rule on "DU" with another action fails the
// second test and keeps its action.
bool AppConfig::isLegacyWindowSwitchShortcutDefault(const GestureRule& rule) {
    return strokeIs(rule, "DU") && rule.action == ActionModel::shortcut({{KeyModifier::option}, 48, "⇥"}) &&
           isOneOf(rule.name, windowSwitchNames);
}

bool AppConfig::isLegacyWindowSwitchDUDefault(const GestureRule& rule) {
    return strokeIs(rule, "DU") && isWindowSwitcher(rule.action) && isOneOf(rule.name, windowSwitchNames);
}

// Takes both strokes because the switcher may still be on "DU":
// migrateDefaultWindowSwitchStrokeToUpLeft leaves it there when "↖" is occupied or suppressed.
bool AppConfig::isLegacyWindowSwitchForV10Default(const GestureRule& rule) {
    return (strokeIs(rule, upLeft) || strokeIs(rule, "DU")) && isWindowSwitcher(rule.action) && isOneOf(rule.name, windowSwitchNames);
}

bool AppConfig::isLegacyMinimizeDownDefault(const GestureRule& rule) {
    return strokeIs(rule, "D") && rule.action == ActionModel::window(WindowActionType::minimize) && isOneOf(rule.name, minimizeNames);
}

bool AppConfig::migrateLegacyWindowSwitchShortcut(std::vector<AppProfile>& profiles) {
    bool changed = false;
    for (AppProfile& profile : profiles) {
        if (!profile.isGlobal()) continue;
        for (GestureRule& rule : profile.rules) {
            if (!isLegacyWindowSwitchShortcutDefault(rule)) continue;
            // Only the action changes. The rule stays on "DU" and now satisfies
            // isLegacyWindowSwitchDUDefault, so the stroke migrations can pick it up, provided
            // they run after this one.
            rule.action = ActionModel::system(SystemActionType::showWindowSwitcher);
            changed = true;
        }
    }
    return changed;
}

bool AppConfig::migrateAntigravityIDEProfileIfNeeded(std::vector<AppProfile>& profiles) {
    const auto hasIdentifier = [&](std::string_view id) {
        return std::find_if(profiles.begin(), profiles.end(), [&](const AppProfile& p) {
                   return ExclusionText::equalsIgnoringCase(p.bundleIdentifier, id);
               });
    };
    // A list that is empty or holds only the global profile gets no application profile added.
    if (std::none_of(profiles.begin(), profiles.end(), [](const AppProfile& p) { return !p.isGlobal(); })) return false;
    // An existing profile, in whatever letter case, ends the migration here, which also makes a
    // second run change nothing.
    if (hasIdentifier("com.google.antigravity-ide") != profiles.end()) return false;
    const auto browser = hasIdentifier("com.google.antigravity");
    // The new profile goes directly in front of the "com.google.antigravity" one, or to the end of
    // the list when there is none, as the search then gives end(). The insertion invalidates
    // earlier iterators and references into the list.
    profiles.insert(browser, antigravityIDEFactoryProfile());
    return true;
}

bool AppConfig::migrateDefaultWindowSwitchStrokeToUpLeft(std::vector<AppProfile>& profiles,
                                                         const std::vector<std::string>& suppressedDefaultPatterns) {
    // A suppressed "↖" stops the move for the whole list, before a profile is looked at.
    if (normalizedSet(suppressedDefaultPatterns).contains(std::string(upLeft))) return false;
    bool changed = false;
    for (AppProfile& profile : profiles) {
        if (!profile.isGlobal()) continue;
        // Moving the switcher onto an occupied stroke would leave two rules competing for it, so
        // such a profile keeps "DU".
        if (GestureRuleResolver::occupiedPatterns(profile.rules).contains(std::string(upLeft))) continue;
        // Only the first match moves; a second one would land on the stroke just taken.
        if (GestureRule* rule = firstRule(profile, isLegacyWindowSwitchDUDefault)) {
            moveStroke(*rule, upLeft);
            changed = true;
        }
    }
    return changed;
}

bool AppConfig::migrateDefaultWindowSwitchDownAndMinimizeUpLeft(std::vector<AppProfile>& profiles,
                                                                const std::vector<std::string>& suppressedDefaultPatterns) {
    const std::unordered_set<std::string> suppressed = normalizedSet(suppressedDefaultPatterns);
    bool changed = false;
    for (AppProfile& profile : profiles) {
        if (!profile.isGlobal()) continue;
        // Either may be null. After a completed move the switcher is on "D" and the minimize rule
        // on "↖", where neither predicate matches, so a repeated run leaves them alone.
        GestureRule* switcher = firstRule(profile, isLegacyWindowSwitchForV10Default);
        GestureRule* minimize = firstRule(profile, isLegacyMinimizeDownDefault);
        if (!switcher && !minimize) continue;

        // Strokes held by the remaining rules, disabled ones included. The two candidates are left
        // out because they give up their strokes: a switcher on "↖" and a minimize rule on "D"
        // would otherwise block each other's move.
        std::unordered_set<std::string> others;
        for (const GestureRule& rule : profile.rules) {
            if (&rule == switcher || &rule == minimize) continue;
            if (const auto* stroke = rule.gestureType.as<GestureType::MouseStroke>()) others.insert(GesturePattern::normalized(stroke->pattern));
        }
        const bool downFree = !others.contains("D");
        const bool upLeftFree = !others.contains(std::string(upLeft));
        if (switcher && minimize) {
            // Both rules move or neither does. With the switcher on "↖" and minimize on "D",
            // moving just one would put both on the same stroke. The suppressed patterns are
            // consulted only in the branches for a single rule.
            if (!downFree || !upLeftFree) continue;
            moveStroke(*switcher, "D");
            moveStroke(*minimize, upLeft);
        } else if (minimize) {
            // Without a default switcher, the minimize rule leaves "D" only if "↖" is neither used
            // by another rule nor suppressed.
            if (!upLeftFree || suppressed.contains(std::string(upLeft))) continue;
            moveStroke(*minimize, upLeft);
        } else {
            // Without a default minimize rule, the switcher goes from "↖" or "DU" to "D", unless
            // another rule, such as a user's own, holds "D" or it is suppressed.
            if (!downFree || suppressed.contains("D")) continue;
            moveStroke(*switcher, "D");
        }
        changed = true;
    }
    return changed;
}

} // namespace morvane
