// The checked edits of rules, profiles, ignored applications and side buttons: each refuses what
// was changed elsewhere and leaves the configuration as it was on a refusal.
#include "MorvaneApp/SettingsSessions/ConfigurationRuleEdits.hpp"
#include "MorvaneCore/Foundation/Identity/ApplicationIdentity.hpp"

#include <gtest/gtest.h>

namespace morvane::app {
namespace {

namespace Edits = ConfigurationRuleEdits;
using Error = ConfigurationEditError;

// Each call draws a new random id, so two calls with the same pattern give two different rules
// that share a stroke. The tests rely on this to tell a clash of strokes from a clash of ids. The
// pattern goes both into the rule's text and into its gesture type, so the two start out in
// agreement.
GestureRule stroke(std::string pattern, ActionModel action = ActionModel::window(WindowActionType::maximize)) {
    return GestureRule::make(UUID::random(), "rule", pattern, GestureType::mouseStroke(pattern), std::move(action), true);
}

// The bundle is copied into the name before it is moved into the identifier; swapping the two
// lines would leave the name with a moved-from string.
AppProfile profile(std::string bundle, std::vector<GestureRule> rules = {}) {
    AppProfile p;
    p.id = UUID::random();
    p.appName = bundle;
    p.bundleIdentifier = std::move(bundle);
    p.rules = std::move(rules);
    return p;
}

// Replaces whatever profiles a default configuration brings, so the tests can address profiles[0]
// and profiles[1] by the order they passed in.
AppConfig configWith(std::vector<AppProfile> profiles) {
    AppConfig config;
    config.profiles = std::move(profiles);
    return config;
}

TEST(ConfigurationRuleEdits, ARuleEditRefusesInTheOrderOfItsChecks) {
    const auto stored = stroke("UR");
    // This rule holds L, yet its stroke does not count as taken: a new L is accepted in the same
    // profile, both in the table and after it.
    auto unavailable = stroke("L", ActionModel::ai(AIActionType::circleToSearch));
    const auto global = profile("*", {stored, unavailable});
    // The second profile also holds UR. Replacing the stored UR in the global profile with itself
    // still succeeds, so strokes are compared within one profile only.
    const auto config = configWith({global, profile("com.example.other", {stroke("UR")})});
    // Same id as the stored rule but another name. Passed as the expected rule, it shows that
    // finding the id is not enough: the content must match too.
    auto edited = stored;
    edited.name = "elsewhere";
    // Same content under a new id. A replacement has to keep the id of the rule it replaces,
    // otherwise it is a conflict.
    auto otherID = stored;
    otherID.id = UUID::random();
    auto invalidTargetRemoved = stroke("UU");
    struct Case {
        const char* name;
        GestureRule rule;
        UUID profile;
        // None asks for an insertion; a value asks to replace that rule, provided it is still
        // stored exactly so.
        std::optional<GestureRule> expected;
        std::optional<Error> result;
    };
    // Several cases could fail in more than one way, and the result fixes which check answers
    // first. The two D strokes have different ids, which alone would be a conflict, but the
    // expected one is not in the profile, so the answer is targetRemoved. The arrows are read as
    // UR before the comparison with stored strokes. A prompt or script of blanks alone counts as
    // empty, while empty text to type is allowed.
    for (const auto& c : {
             Case{"no such profile (before the pattern)", invalidTargetRemoved, UUID::random(), std::nullopt, Error::targetRemoved},
             Case{"the expected rule changed elsewhere", stored, global.id, edited, Error::conflict},
             Case{"a replacement with another id", otherID, global.id, stored, Error::conflict},
             Case{"an inserted id that exists", stored, global.id, std::nullopt, Error::conflict},
             Case{"the expected rule is gone", stroke("D"), global.id, stroke("D"), Error::targetRemoved},
             Case{"a repeated direction", stroke("UU"), global.id, std::nullopt, Error::invalidPattern},
             Case{"the same stroke as arrows", stroke("\u2191\u2192"), global.id, std::nullopt, Error::duplicatePattern("UR")},
             Case{"an empty custom prompt", stroke("DL", ActionModel::ai(AIActionType::customPrompt, " \n ")), global.id, std::nullopt,
                  Error::promptRequired},
             Case{"an empty shell command", stroke("DL", ActionModel::shellScript("  ")), global.id, std::nullopt, Error::scriptRequired},
             Case{"a rule replacing itself", stored, global.id, stored, std::nullopt},
             Case{"an unavailable AI rule's stroke", stroke("L"), global.id, std::nullopt, std::nullopt},
             Case{"empty text to type", stroke("DL", ActionModel::typeText("")), global.id, std::nullopt, std::nullopt},
         }) {
        SCOPED_TRACE(c.name);
        // Each case starts from an untouched copy, as an accepted edit would change the rules the
        // next case meets.
        auto copy = config;
        EXPECT_EQ(Edits::applyRuleEdit(c.rule, c.profile, c.expected, copy), c.result);
    }
    auto copy = config;
    // The profile holds UR and the AI rule's L. Adding another L leaves two rules, not three, so
    // the old L was removed rather than kept beside the new one.
    ASSERT_EQ(Edits::applyRuleEdit(stroke("L"), global.id, std::nullopt, copy), std::nullopt);
    EXPECT_EQ(copy.profiles[0].rules.size(), 2u); // the unavailable AI rule made way
    // Arrows are stored as letters, and in both places: the rule's pattern and its gesture type
    // become DL.
    ASSERT_EQ(Edits::applyRuleEdit(stroke("\u2193\u2190"), global.id, std::nullopt, copy), std::nullopt);
    EXPECT_EQ(copy.profiles[0].rules.back().pattern, "DL");
    EXPECT_EQ(copy.profiles[0].rules.back().gestureType, GestureType::mouseStroke("DL"));
    auto empty = configWith({});
    EXPECT_EQ(Edits::applyRuleEdit(stroke("U"), UUID::random(), std::nullopt, empty), Error::targetRemoved);
}

TEST(ConfigurationRuleEdits, IgnoredApplicationsAndTheirPolicies) {
    AppConfig config;
    // The exact list comparisons below need a start without default entries.
    config.general.ignoredBundleIdentifiers.clear();
    config.general.ignoredAppPolicies.clear();
    EXPECT_EQ(Edits::setApplicationIgnored(ApplicationIdentity::bundleIdentifier, true, config), Error::invalidApplication);
    EXPECT_EQ(Edits::setApplicationIgnored("Fenro", true, config), Error::invalidApplication) << "its windows' WM_CLASS";
    EXPECT_EQ(Edits::setApplicationIgnored("has space", true, config), Error::invalidApplication);
    // Blanks around the identifier are trimmed, while the blank inside "has space" made it
    // invalid. Repeating the call, in the same or another spelling, succeeds without adding an
    // entry, so the first spelling stays the only one.
    EXPECT_EQ(Edits::setApplicationIgnored(" com.example.app ", true, config), std::nullopt);
    EXPECT_EQ(Edits::setApplicationIgnored("com.example.app", true, config), std::nullopt);
    EXPECT_EQ(Edits::setApplicationIgnored("COM.example.app", true, config), std::nullopt) << "another spelling is already listed";
    EXPECT_EQ(config.general.ignoredBundleIdentifiers, std::vector<std::string>{"com.example.app"});
    // The lookup ignores case and answers with the spelling in the list, which is the key to use
    // for the policies.
    EXPECT_EQ(Edits::ignoredEntry(config.general, "Com.Example.APP"), "com.example.app");
    // A policy can only be set for an application that is already listed.
    EXPECT_EQ(Edits::setIgnoredAppPolicy("com.example.missing", AppExclusionPolicy::allowAll(), config), Error::targetRemoved);
    EXPECT_EQ(Edits::setIgnoredAppPolicy("COM.example.app", AppExclusionPolicy::allowAll(), config), std::nullopt);
    EXPECT_EQ(config.general.ignoredAppPolicies.size(), 1u);
    EXPECT_TRUE(config.general.ignoredAppPolicies.contains("com.example.app")) << "kept under the stored spelling";
    // Blocking everything is kept as the absence of a policy, so setting it erases the earlier
    // entry instead of storing a second kind.
    EXPECT_EQ(Edits::setIgnoredAppPolicy("com.example.app", AppExclusionPolicy::blockAll(), config), std::nullopt);
    EXPECT_TRUE(config.general.ignoredAppPolicies.empty());
    // An import left a second spelling and a policy under a third: removing the application takes
    // every one of them, so nothing keeps it excluded.
    config.general.ignoredBundleIdentifiers.push_back("COM.example.app");
    // An unrelated entry, to show that the removal below takes spellings of one application and
    // nothing else.
    config.general.ignoredBundleIdentifiers.push_back("org.example.other");
    config.general.ignoredAppPolicies["Com.Example.App"] = AppExclusionPolicy::allowAll();
    EXPECT_EQ(Edits::setApplicationIgnored("com.example.app", false, config), std::nullopt);
    EXPECT_EQ(config.general.ignoredBundleIdentifiers, std::vector<std::string>{"org.example.other"});
    EXPECT_TRUE(config.general.ignoredAppPolicies.empty());
    EXPECT_FALSE(config.general.exclusionPolicy("com.example.app", std::nullopt, std::nullopt));
}

TEST(ConfigurationRuleEdits, SideButtonActionsAndApplicationProfiles) {
    AppConfig config;
    config.sideButtons.button3Action = ActionModel::typeText("a");
    // The arguments are the new action, the button number and the action the caller last saw.
    // Numbers 1 and 6 have no mapping to edit.
    EXPECT_EQ(Edits::setSideButtonAction(std::nullopt, 1, std::nullopt, config), Error::targetRemoved);
    EXPECT_EQ(Edits::setSideButtonAction(std::nullopt, 6, std::nullopt, config), Error::targetRemoved);
    // The caller saw "b" but the button holds "a". The refusal must leave "a" in place, since the
    // next two calls expect it.
    EXPECT_EQ(Edits::setSideButtonAction(std::nullopt, 3, ActionModel::typeText("b"), config), Error::conflict);
    // The expected action is right here, so it is the empty script that is refused.
    EXPECT_EQ(Edits::setSideButtonAction(ActionModel::appleScript(""), 3, ActionModel::typeText("a"), config), Error::scriptRequired);
    // None as the new action clears the button.
    EXPECT_EQ(Edits::setSideButtonAction(std::nullopt, 3, ActionModel::typeText("a"), config), std::nullopt);
    EXPECT_FALSE(config.sideButtons.button3Action);

    // Counted first because a default configuration may already have profiles. The first call adds
    // one and the second finds it, so the total grows by one, not two.
    const auto profiles = config.profiles.size();
    EXPECT_EQ(Edits::ensureAppProfile(ApplicationIdentity::bundleIdentifier, "Fenro", config), Error::invalidApplication);
    EXPECT_EQ(Edits::ensureAppProfile("com.example.editor", "Editor", config), std::nullopt);
    EXPECT_EQ(Edits::ensureAppProfile("com.example.editor", "Editor", config), std::nullopt);
    EXPECT_EQ(config.profiles.size(), profiles + 1);
}

TEST(RuleAndProfileEdits, DeletingEnablingAndDeletingProfilesCheckWhatTheUserSaw) {
    const auto a = stroke("U"), b = stroke("D");
    // RR repeats a direction. Such a rule may sit in a profile while disabled, and may be disabled
    // again, but it cannot be enabled.
    auto invalid = stroke("RR");
    invalid.isEnabled = false;
    const auto app = profile("com.example.app", {a, b, invalid});
    const auto global = profile("*", {stroke("L")});
    const auto config = configWith({global, app});
    auto changed = a;
    changed.name = "renamed";
    struct Case {
        const char* name;
        std::function<std::optional<Error>(AppConfig&)> edit;
        std::optional<Error> result;
    };
    // Rules are found by id and then compared whole: the renamed copy of a is a conflict, while a
    // fresh L with an unknown id is targetRemoved. Listing a twice is a conflict, and deleting
    // nothing succeeds. For enabling, the last list is what the caller saw: none skips that
    // comparison, and a list of a and b does not fit a request for a alone.
    for (const auto& c : std::vector<Case>{
             {"delete nothing", [&](AppConfig& x) { return Edits::deleteRules(app.id, {}, x); }, std::nullopt},
             {"delete from a missing profile", [&](AppConfig& x) { return Edits::deleteRules(UUID::random(), {a}, x); }, Error::targetRemoved},
             {"delete a repeated rule", [&](AppConfig& x) { return Edits::deleteRules(app.id, {a, a}, x); }, Error::conflict},
             {"delete a rule changed elsewhere", [&](AppConfig& x) { return Edits::deleteRules(app.id, {changed}, x); }, Error::conflict},
             {"delete a rule that is gone", [&](AppConfig& x) { return Edits::deleteRules(app.id, {stroke("L")}, x); }, Error::targetRemoved},
             {"enable an invalid stroke", [&](AppConfig& x) { return Edits::setRulesEnabled(true, app.id, {invalid.id}, std::nullopt, x); },
              Error::invalidPattern},
             {"disable it", [&](AppConfig& x) { return Edits::setRulesEnabled(false, app.id, {invalid.id}, std::nullopt, x); }, std::nullopt},
             {"enable a missing rule", [&](AppConfig& x) { return Edits::setRulesEnabled(true, app.id, {UUID::random()}, std::nullopt, x); },
              Error::targetRemoved},
             {"enable what was seen otherwise",
              [&](AppConfig& x) { return Edits::setRulesEnabled(true, app.id, {a.id}, std::vector<GestureRule>{changed}, x); }, Error::conflict},
             {"enable other rules than seen",
              [&](AppConfig& x) { return Edits::setRulesEnabled(true, app.id, {a.id}, std::vector<GestureRule>{a, b}, x); }, Error::conflict},
             {"delete the global profile", [&](AppConfig& x) { return Edits::deleteProfile(global, x); }, Error::conflict},
             {"delete a profile changed elsewhere",
              [&](AppConfig& x) {
                  // Only the name differs, so the whole profile is compared, not just its id.
                  auto seen = app;
                  seen.appName = "old";
                  return Edits::deleteProfile(seen, x);
              },
              Error::conflict},
             {"delete a profile", [&](AppConfig& x) { return Edits::deleteProfile(app, x); }, std::nullopt},
         }) {
        SCOPED_TRACE(c.name);
        auto copy = config;
        EXPECT_EQ(c.edit(copy), c.result);
        // A refused edit must change nothing at all, even when part of the request was valid.
        if (c.result) { EXPECT_EQ(copy, config); }
    }
}

TEST(RuleAndProfileEdits, ImportingReplacesStrokesAndCopyingToGlobalSkipsTakenOnes) {
    const auto up = stroke("U");
    const auto global = profile("*", {up});
    const auto config = configWith({global});
    auto copy = config;
    // The third argument is the list of rules the caller last saw in the profile. It holds U, not
    // D, so the import is refused.
    EXPECT_EQ(Edits::importRules({stroke("U")}, global.id, {stroke("D")}, copy), Error::conflict);
    GestureRule pinch = stroke("L");
    pinch.gestureType = GestureType::trackpadPinch(GestureType::PinchDirection::pinchIn);
    // R alone would be valid, but the pinch beside it refuses the whole batch. The comparison that
    // follows covers both refusals, as the same copy went through them.
    EXPECT_EQ(Edits::importRules({stroke("R"), pinch}, global.id, {up}, copy), Error::invalidPattern);
    EXPECT_EQ(copy, config);
    // The arrow stands for U, so the imported rule takes the place of the stored one: still one
    // rule, now with the new id and action.
    const auto replacement = stroke("\u2191", ActionModel::typeText("new"));
    ASSERT_EQ(Edits::importRules({replacement}, global.id, {up}, copy), std::nullopt);
    ASSERT_EQ(copy.profiles[0].rules.size(), 1u);
    EXPECT_EQ(copy.profiles[0].rules[0].id, replacement.id);

    auto menu = stroke("D", ActionModel::menuBarItem(MenuBarCommandAction::make("com.example.app", "App", {"File", "Save"}, std::nullopt)));
    copy = config;
    // One of the five rules is added, so the profile grows from one rule to two. Four stay out but
    // the second number is 2, so it does not count every rule left out. With false, the stored U
    // keeps its place.
    const auto result = Edits::copyRuleToProfile({stroke("U"), menu, pinch, stroke("RR"), stroke("L")}, false, copy);
    EXPECT_EQ(result, (Edits::CopyResult{1, 2, std::nullopt}));
    ASSERT_EQ(copy.profiles[0].rules.size(), 2u);
    EXPECT_EQ(copy.profiles[0].rules[1].pattern, "L");
    copy = config;
    // With true, a taken stroke is overwritten and counts as copied.
    EXPECT_EQ(Edits::copyRuleToProfile({stroke("U", ActionModel::typeText("again"))}, true, copy), (Edits::CopyResult{1, 0, std::nullopt}));
    EXPECT_EQ(copy.profiles[0].rules[0].action, ActionModel::typeText("again"));
    // No profile id is passed, so the target is looked up as "*"; without that profile there is
    // nowhere to copy to.
    auto none = configWith({profile("com.example.app")});
    EXPECT_EQ(Edits::copyRuleToProfile({stroke("U")}, false, none).error, Error::targetRemoved);
}

TEST(RuleAndProfileEdits, AddingForAnApplicationAndResettingKeepTheirPromises) {
    const auto global = profile("*");
    auto config = configWith({global});
    auto none = stroke("U", ActionModel::none());
    EXPECT_EQ(Edits::addRuleToApplicationProfile(none, std::nullopt, std::nullopt, config), Error::actionRequired);
    EXPECT_EQ(Edits::addRuleToApplicationProfile(stroke("U"), ApplicationIdentity::bundleIdentifier, "Fenro", config), Error::invalidApplication);
    // A missing profile is created along with its first rule. The "*" identifier further down uses
    // the global profile instead, without adding a third.
    ASSERT_EQ(Edits::addRuleToApplicationProfile(stroke("U"), "com.example.new", "New", config), std::nullopt);
    ASSERT_EQ(config.profiles.size(), 2u);
    EXPECT_EQ(config.profiles[1].bundleIdentifier, "com.example.new");
    ASSERT_EQ(Edits::addRuleToApplicationProfile(stroke("U"), "*", std::nullopt, config), std::nullopt);
    EXPECT_EQ(config.profiles[0].rules.size(), 1u);

    struct Case {
        std::optional<std::string> reference;
        std::string key;
        std::optional<std::string> supplied;
        std::string expectedKey;
    };
    // Where the key comes from after a reset, in order: with a credential reference the key
    // returns to its default and the supplied one is ignored; without one, a key already in the
    // configuration wins, so "kept" beats "other"; only when that is empty does "supplied" get in.
    for (const auto& c : {Case{std::string("REF"), "", std::string("other"), AppConfig::defaultConfig().ai.apiKey},
                          Case{std::nullopt, "kept", std::string("other"), "kept"}, Case{std::nullopt, "", std::string("supplied"), "supplied"}}) {
        AppConfig old;
        old.general.trailWidth = 42;
        old.ai.credentialReference = c.reference;
        old.ai.apiKey = c.key;
        Edits::resetToDefaults(old, c.supplied);
        EXPECT_EQ(old.general.trailWidth, AppConfig::defaultConfig().general.trailWidth);
        // The reference outlives the reset, so a key stored under it can still be found.
        EXPECT_EQ(old.ai.credentialReference, c.reference);
        EXPECT_EQ(old.ai.apiKey, c.expectedKey);
    }
}

} // namespace
} // namespace morvane::app
