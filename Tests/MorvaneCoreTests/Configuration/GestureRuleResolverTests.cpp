/*
 * Checks how a drawn pattern and the front application are turned into one rule. The resolver
 * takes the application's profile first and then the first global profile, leaves out rules that
 * can't run, and lets the first rule of a pattern hide later ones. findRule and activeRules are
 * checked against each other on the same table of cases, because they must agree on precedence.
 * The other tests cover trackpad rules, patterns that are taken or free, and the profile matching
 * that the lookup rests on.
 */
#include "MorvaneCore/Configuration/GestureRuleResolver.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"

#include <gtest/gtest.h>

using namespace morvane;

namespace {

ActionModel key(std::uint16_t code) { return ActionModel::shortcut({{KeyModifier::command}, code, "k"}); }

// Rules are told apart by name in these tests, so the names say which profile and pattern a rule
// came from. The pattern is stored as given, which lets the tests pass lower-case or invalid
// spellings.
GestureRule stroke(std::string name, std::string pattern, ActionModel action = key(1), bool enabled = true) {
    GestureType type = GestureType::mouseStroke(pattern);
    return GestureRule::make(UUID::random(), std::move(name), std::move(pattern), std::move(type), std::move(action), enabled, true);
}

// The pattern stays empty, so the trigger lives in the type alone. A lookup with an empty pattern
// must not find such a rule.
GestureRule withType(std::string name, GestureType type) {
    return GestureRule::make(UUID::random(), std::move(name), "", std::move(type), key(2), true, true);
}

AppProfile profile(std::string bundleId, std::vector<GestureRule> rules, bool enabled = true) {
    return AppProfile{UUID::random(), bundleId, bundleId, std::move(rules), enabled};
}

std::vector<std::string> names(const std::vector<GestureRule>& rules) {
    std::vector<std::string> out;
    for (const GestureRule& rule : rules) out.push_back(rule.name);
    return out;
}

} // namespace

TEST(GestureRuleResolver, ResolvesApplicationProfileBeforeGlobalSkippingTakenPatternsAndIneligibleRules) {
    // The profiles hold deliberate traps: a second global profile, a disabled profile followed by
    // an enabled one with the same identifier, and application rules that are disabled, invalid or
    // unavailable. Their order matters, since the first match wins.
    const std::vector<AppProfile> profiles{
        profile("*", {stroke("g-L", "L"), stroke("g-U", "U"), stroke("g-R", "R"), stroke("g-D", "D"), stroke("g-circle", "⭕"),
                      stroke("g-LR", "LR"), stroke("g-RL", "RL")}),
        profile("*", {stroke("second-global-UD", "UD")}),
        profile("com.apple.Safari",
                {stroke("safari-u", "u"), stroke("safari-U", "U"),                      // first of a pattern wins
                 stroke("safari-L-disabled", "L", key(3), false),                      // disabled: does not hide g-L
                 stroke("safari-R-translate", "R", ActionModel::ai(AIActionType::translateSelection)), // unavailable AI kind
                 stroke("safari-D-prompt", "D", ActionModel::ai(AIActionType::customPrompt, "hi")),   // AI, gated by AIConfig
                 stroke("safari-invalid", "UU"),                                       // invalid pattern
                 withType("safari-swipe", GestureType::trackpadSwipe(3, StrokeDirection::left)),
                 stroke("safari-LR", "lr")}),
        profile("com.disabled.App", {stroke("disabled-L", "L")}, false),
        profile("com.disabled.App", {stroke("second-profile-L", "L")}),
        profile("com.google.Chrome", {stroke("chrome-L", "L")}),
    };
    // AI as a whole stays on in both configurations, so the assistants switch is the one
    // difference between their results.
    AIConfig assistantsOff;
    assistantsOff.isEnabled = true;
    assistantsOff.enableAIAssistants = false;
    AIConfig assistantsOn = assistantsOff;
    assistantsOn.enableAIAssistants = true;

    // An empty bundleId means that no application is known, and a null ai means that no AI
    // settings restrict the rules. An empty expected value means that no rule may be found.
    struct Case {
        std::string what;
        std::optional<std::string> bundleId;
        std::string pattern;
        const AIConfig* ai;
        std::optional<std::string> expected;
    };
    // For "R" in Safari the application rule is of an unavailable kind, so the search goes on and
    // gives g-R. For "L" in com.disabled.App the first profile is disabled and ends the search
    // among application profiles, so the result is g-L and not second-profile-L.
    const std::vector<Case> cases{
        {"no application: global", std::nullopt, "L", nullptr, "g-L"},
        {"blank application: global", " ", "U", nullptr, "g-U"},
        {"star is not an application", "*", "U", nullptr, "g-U"},
        {"later global profiles are never consulted", std::nullopt, "UD", nullptr, std::nullopt},
        {"application rule first, normalised", "com.apple.Safari", "U", nullptr, "safari-u"},
        {"application identifier ignores case", "COM.APPLE.SAFARI", "U", nullptr, "safari-u"},
        {"disabled application rule does not hide global", "com.apple.Safari", "L", nullptr, "g-L"},
        {"unavailable AI kind never resolves", "com.apple.Safari", "R", nullptr, "g-R"},
        {"AI rule without an AIConfig is in force", "com.apple.Safari", "D", nullptr, "safari-D-prompt"},
        {"AI rule with assistants off is out of force", "com.apple.Safari", "D", &assistantsOff, "g-D"},
        {"AI rule with assistants on is in force", "com.apple.Safari", "D", &assistantsOn, "safari-D-prompt"},
        {"invalid pattern never resolves", "com.apple.Safari", "UU", nullptr, std::nullopt},
        {"trackpad rule never resolves a stroke", "com.apple.Safari", "", nullptr, std::nullopt},
        {"lower-case stored pattern", "com.apple.Safari", "LR", nullptr, "safari-LR"},
        {"circle spelling", std::nullopt, "CIRCLE", nullptr, "g-circle"},
        {"disabled profile ends the search", "com.disabled.App", "L", nullptr, "g-L"},
        {"web-app shim through its parent", "com.google.Chrome.app.abcdef", "L", nullptr, "chrome-L"},
        {"unknown application: global", "org.example.Other", "RL", nullptr, "g-RL"},
        {"blank pattern", std::nullopt, "  ", nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        // The view points into the case's own string, which outlives the calls. The explicit type
        // is needed because nullopt and a string have no common type.
        const std::optional<std::string_view> bundle = c.bundleId ? std::optional<std::string_view>(*c.bundleId) : std::nullopt;
        const auto rule = GestureRuleResolver::findRule(c.pattern, bundle, profiles, c.ai);
        EXPECT_EQ(rule ? std::optional<std::string>(rule->name) : std::nullopt, c.expected) << c.what;

        // findRule always agrees with the first active rule of the same pattern.
        std::optional<std::string> fromActive;
        for (const GestureRule& active : GestureRuleResolver::activeRules(bundle, profiles, c.ai)) {
            // A pattern that normalises to nothing is ruled out before the comparison, or it could
            // pair with a rule whose pattern is empty as well.
            if (!GesturePattern::normalized(c.pattern).empty() &&
                GesturePattern::normalized(active.pattern) == GesturePattern::normalized(c.pattern)) {
                fromActive = active.name;
                break;
            }
        }
        EXPECT_EQ(fromActive, c.expected) << c.what << " (activeRules)";
    }

    // Application rules come first, then the global ones they leave free. g-U and g-LR are hidden
    // by safari-u and safari-LR, the latter stored as "lr". g-D is present because the Safari
    // prompt rule is out of force while assistants are off.
    EXPECT_EQ(names(GestureRuleResolver::activeRules("com.apple.Safari", profiles, &assistantsOff)),
              (std::vector<std::string>{"safari-u", "safari-LR", "g-L", "g-R", "g-D", "g-circle", "g-RL"}));
}

TEST(GestureRuleResolver, TrackpadRulesKeepTheFirstOfEachTrigger) {
    const std::vector<AppProfile> profiles{
        profile("*", {withType("g-swipe", GestureType::trackpadSwipe(3, StrokeDirection::left)),
                      withType("g-pinch", GestureType::trackpadPinch(GestureType::PinchDirection::pinchIn)),
                      withType("g-corner", GestureType::cornerTrigger(GestureType::ScreenCorner::topLeft)),
                      withType("g-shortcut", GestureType::shortcut("⌘K")), stroke("g-L", "L")}),
        profile("com.a", {withType("a-swipe", GestureType::trackpadSwipe(3, StrokeDirection::left)),
                          withType("a-swipe-again", GestureType::trackpadSwipe(3, StrokeDirection::left)),
                          withType("a-tap", GestureType::trackpadTap(2))}),
    };
    // g-swipe and a-swipe-again repeat the trigger of a-swipe and drop out. The corner, shortcut
    // and stroke rules are not trackpad gestures, so g-pinch is the one global rule left.
    EXPECT_EQ(names(GestureRuleResolver::activeTrackpadRules("com.a", profiles)),
              (std::vector<std::string>{"a-swipe", "a-tap", "g-pinch"}));
}

TEST(GestureRuleResolver, OccupiedAndFreePatterns) {
    // A disabled rule still occupies its pattern, since it could be switched on again, whereas in
    // a lookup it hides nothing. The swipe, the unavailable AI kind and the invalid "LL" occupy
    // nothing.
    const auto occupied = GestureRuleResolver::occupiedPatterns(
        {stroke("disabled", "lr", key(1), false), withType("swipe", GestureType::trackpadSwipe(2, StrokeDirection::up)),
         stroke("translate", "U", ActionModel::ai(AIActionType::translateSelection)), stroke("invalid", "LL")});
    EXPECT_EQ(occupied, (std::unordered_set<std::string>{"LR"}));

    EXPECT_EQ(GestureRuleResolver::suggestedFreePattern({}), "L");
    // The taken patterns are normalised first, so "l", "r" and " u " rule out L, R and U, and D is
    // the next stock pattern.
    EXPECT_EQ(GestureRuleResolver::suggestedFreePattern({"l", "r", " u "}), "D");
    // With the whole stock taken there is no suggestion; a new pattern is not made up, so callers
    // must handle nullopt.
    std::unordered_set<std::string> all;
    for (const std::string_view stock : GestureRuleResolver::stockPatterns()) all.emplace(stock);
    EXPECT_EQ(GestureRuleResolver::suggestedFreePattern(all), std::nullopt);
}

TEST(AppProfileMatching, DirectPassThenAliasPass) {
    const std::vector<AppProfile> profiles{profile("*", {}), profile("com.google.Chrome", {}), profile(" com.apple.Safari", {}),
                                           profile("com.example.Off", {}, false), profile("com.example.Off", {})};
    EXPECT_EQ(AppProfile::indexMatching("com.google.chrome", profiles, true), 1u);
    // No profile has this identifier, so the web app is matched through its parent,
    // com.google.Chrome.
    EXPECT_EQ(AppProfile::indexMatching("com.google.Chrome.app.xyz", profiles, true), 1u);
    EXPECT_EQ(AppProfile::indexMatching("com.apple.Safari", profiles, true), std::nullopt) << "stored identifiers are not trimmed";
    // With true, a disabled profile does not match, and the enabled one of the same identifier at
    // index 4 is not tried either. With false the first of the two, index 3, is returned.
    EXPECT_EQ(AppProfile::indexMatching("com.example.Off", profiles, true), std::nullopt);
    EXPECT_EQ(AppProfile::indexMatching("com.example.Off", profiles, false), 3u);
    // The star marks the global profile and is not an application, so it does not match index 0.
    EXPECT_EQ(AppProfile::indexMatching("*", profiles, false), std::nullopt);
    EXPECT_EQ(AppProfile::indexMatching(std::nullopt, profiles, false), std::nullopt);
    // The identifier asked for is trimmed, unlike the stored one in the Safari case above.
    EXPECT_EQ(AppProfile::matching(" com.google.Chrome\n", profiles, true)->bundleIdentifier, "com.google.Chrome");
}
