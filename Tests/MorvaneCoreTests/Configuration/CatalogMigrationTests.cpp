/*
 * Checks the steps that carry the default rules of a stored configuration from older catalog
 * versions to the current one. A test either runs the whole chain on a configuration or calls one
 * step on a list of profiles, which the step edits in place, returning whether it changed
 * anything. The recurring rule is that only untouched defaults move: renamed rules, occupied
 * strokes and suppressed patterns stay as the user left them.
 */
#include "MorvaneCore/Configuration/AppConfig.hpp"

#include <gtest/gtest.h>

using namespace morvane;

namespace {

// Without an explicit type the gesture is built from the pattern, so the two agree; passing one
// makes a rule whose pattern looks like a default but whose gesture differs. Each call gets a
// random id, so tests for "unchanged" compare against a copy, not a rebuilt rule.
GestureRule rule(std::string name, std::string pattern, ActionModel action, std::optional<GestureType> type = std::nullopt) {
    // Must come before the next statement, which moves the pattern away.
    GestureType gesture = type ? *type : GestureType::mouseStroke(pattern);
    return GestureRule::make(UUID::random(), std::move(name), std::move(pattern), std::move(gesture), std::move(action), true, false);
}

ActionModel oldSwitchShortcut() { return ActionModel::shortcut({{KeyModifier::option}, 48, "⇥"}); }
ActionModel switcher() { return ActionModel::system(SystemActionType::showWindowSwitcher); }
ActionModel minimize() { return ActionModel::window(WindowActionType::minimize); }
ActionModel quickLook() { return ActionModel::shortcut({{}, 49, "Space"}); }

// The identifier "*" marks the global profile, the one whose window-switch rules the steps
// migrate.
AppProfile global(std::vector<GestureRule> rules) { return AppProfile{UUID::random(), "全局", "*", std::move(rules), true}; }
AppProfile app(std::string bundleId, std::vector<GestureRule> rules = {}) {
    return AppProfile{UUID::random(), bundleId, bundleId, std::move(rules), true};
}

// The chain a loader runs for a stored version (the factory merge of versions below 3 aside).
void runCatalogSteps(AppConfig& config) {
    // Read once, so a single pass runs each step from the stored version onward: version 5 goes
    // through all five, version 9 only through the last.
    const std::int64_t v = config.defaultCatalogVersion;
    // A version above the current one also returns here and is not lowered.
    if (v >= AppConfig::currentDefaultCatalogVersion) return;
    const auto& suppressed = config.general.suppressedDefaultPatterns;
    if (v <= 5) {
        for (AppProfile& profile : config.profiles) {
            if (profile.bundleIdentifier == "com.apple.finder") std::erase_if(profile.rules, AppConfig::isLegacyFinderQuickLookDefault);
        }
    }
    // The order matters for the strokes. A version 5 switch rule on DU first gets the switcher
    // action, then moves to ↖ while minimize still holds D, and finally takes D as minimize goes
    // to ↖.
    if (v <= 6) AppConfig::migrateLegacyWindowSwitchShortcut(config.profiles);
    if (v <= 7) AppConfig::migrateAntigravityIDEProfileIfNeeded(config.profiles);
    if (v <= 8) AppConfig::migrateDefaultWindowSwitchStrokeToUpLeft(config.profiles, suppressed);
    if (v <= 9) AppConfig::migrateDefaultWindowSwitchDownAndMinimizeUpLeft(config.profiles, suppressed);
    config.defaultCatalogVersion = AppConfig::currentDefaultCatalogVersion;
}

} // namespace

TEST(CatalogMigrations, AVersion5ConfigurationEndsWithTheSwitcherOnDownAndMinimizeUpLeft) {
    AppConfig config;
    config.defaultCatalogVersion = 5;
    config.profiles = {global({rule("切换窗口", "DU", oldSwitchShortcut()), rule("最小化窗口", "D", minimize())}),
                       app("com.apple.finder", {rule("快速查看/预览", "D", quickLook())})};
    runCatalogSteps(config);
    const auto& rules = config.profiles[0].rules;
    EXPECT_EQ(rules[0].action, switcher());
    EXPECT_EQ(rules[0].pattern, "D");
    // The stroke is held in both the pattern and the gesture type, so a step has to rewrite the
    // two together.
    EXPECT_EQ(rules[0].gestureType, GestureType::mouseStroke("D"));
    EXPECT_EQ(rules[1].pattern, "↖");
    EXPECT_EQ(rules[1].gestureType, GestureType::mouseStroke("↖"));
    EXPECT_TRUE(config.profiles[1].rules.empty()) << "the Finder quick-look default is withdrawn";
    ASSERT_EQ(config.profiles.size(), 3u) << "the code-editor profile is added";
    EXPECT_EQ(config.profiles[2].bundleIdentifier, "com.google.antigravity-ide");
    // A literal on purpose of the check: raising the current catalog version means updating this
    // number and the chain above.
    EXPECT_EQ(config.defaultCatalogVersion, 10);
}

TEST(CatalogMigrations, RulesTheUserChangedAreLeftAlone) {
    // Three near misses: a trailing space in the name, a name of the user's own, and the default
    // name and pattern on a trackpad swipe.
    for (const GestureRule& changed : {rule("切换窗口 ", "DU", oldSwitchShortcut()), rule("My switcher", "DU", oldSwitchShortcut()),
                                       rule("切换窗口", "DU", oldSwitchShortcut(), GestureType::trackpadSwipe(3, StrokeDirection::down))}) {
        AppConfig config;
        config.defaultCatalogVersion = 6;
        config.profiles = {global({changed})};
        const AppConfig before = config;
        runCatalogSteps(config);
        // Only the profiles are compared, since the version number still advances. With no
        // application profile present, no code-editor profile is added either, so the lists can be
        // equal.
        EXPECT_EQ(config.profiles, before.profiles) << changed.name;
    }
}

TEST(CatalogMigrations, FinderQuickLookIsRemovedOnlyFromFinderUpToVersion5) {
    for (const std::int64_t version : {5, 6}) {
        AppConfig config;
        config.defaultCatalogVersion = version;
        config.profiles = {app("com.apple.finder", {rule("Quick Look Preview", "D", quickLook())}),
                           app("com.apple.Finder", {rule("Quick Look Preview", "D", quickLook())})};
        runCatalogSteps(config);
        EXPECT_EQ(config.profiles[0].rules.size(), version <= 5 ? 0u : 1u);
        EXPECT_EQ(config.profiles[1].rules.size(), 1u) << "the identifier must match exactly";
    }
}

// The default is recognized under its names in several languages, and its pattern in lower case
// too.
TEST(CatalogMigrations, WindowSwitchShortcutBecomesTheSwitcherInEveryGlobalProfile) {
    std::vector<AppProfile> profiles{global({rule("Switch Window", "DU", oldSwitchShortcut()), rule("ウィンドウ切り替え", "du", oldSwitchShortcut())}),
                                     app("com.a", {rule("Switch Window", "DU", oldSwitchShortcut())})};
    EXPECT_TRUE(AppConfig::migrateLegacyWindowSwitchShortcut(profiles));
    EXPECT_EQ(profiles[0].rules[0].action, switcher());
    EXPECT_EQ(profiles[0].rules[1].action, switcher());
    EXPECT_EQ(profiles[1].rules[0].action, oldSwitchShortcut()) << "application profiles are never migrated";
    // The second run finds no old shortcut left in the global profile and reports no change.
    EXPECT_FALSE(AppConfig::migrateLegacyWindowSwitchShortcut(profiles));
}

TEST(CatalogMigrations, CodeEditorProfileIsAddedBeforeTheAgentBrowser) {
    // With only a global profile there is nothing to add to; an existing code-editor profile,
    // matched ignoring case, also stops the step.
    std::vector<AppProfile> onlyGlobal{global({})};
    EXPECT_FALSE(AppConfig::migrateAntigravityIDEProfileIfNeeded(onlyGlobal));
    EXPECT_EQ(onlyGlobal.size(), 1u);

    std::vector<AppProfile> present{global({}), app("COM.GOOGLE.ANTIGRAVITY-IDE")};
    EXPECT_FALSE(AppConfig::migrateAntigravityIDEProfileIfNeeded(present));

    std::vector<AppProfile> profiles{global({}), app("com.a"), app("com.b"), app("com.google.antigravity"), app("com.c")};
    EXPECT_TRUE(AppConfig::migrateAntigravityIDEProfileIfNeeded(profiles));
    ASSERT_EQ(profiles.size(), 6u);
    // The new profile takes index 3, where the agent browser stood, and pushes that one to 4 and
    // "com.a"'s later sibling "com.c" to 5. Without an agent browser it goes to the end.
    EXPECT_EQ(profiles[3].bundleIdentifier, "com.google.antigravity-ide");
    EXPECT_EQ(profiles[3].rules.size(), 7u);

    std::vector<AppProfile> appended{global({}), app("com.a")};
    EXPECT_TRUE(AppConfig::migrateAntigravityIDEProfileIfNeeded(appended));
    EXPECT_EQ(appended.back().bundleIdentifier, "com.google.antigravity-ide");
}

TEST(CatalogMigrations, SwitcherMovesToUpLeftOnlyWhileItIsFree) {
    const auto profilesWith = [](std::vector<GestureRule> extra) {
        std::vector<GestureRule> rules{rule("切换窗口", "DU", switcher()), rule("Switch Windows", "DU", switcher())};
        rules.insert(rules.end(), extra.begin(), extra.end());
        return std::vector<AppProfile>{global(rules)};
    };
    auto profiles = profilesWith({});
    // The suppressed pattern is matched despite the spaces around it. A refused call changes
    // nothing, so the same profiles serve for the next one.
    EXPECT_FALSE(AppConfig::migrateDefaultWindowSwitchStrokeToUpLeft(profiles, {" ↖ "}));
    EXPECT_TRUE(AppConfig::migrateDefaultWindowSwitchStrokeToUpLeft(profiles, {}));
    EXPECT_EQ(profiles[0].rules[0].pattern, "↖");
    EXPECT_EQ(profiles[0].rules[1].pattern, "DU") << "only the first matching rule moves";

    // A disabled rule still occupies its stroke, so the switcher must not move onto it.
    GestureRule disabledUpLeft = rule("mine", "↖", ActionModel::none());
    disabledUpLeft.isEnabled = false;
    auto occupied = profilesWith({disabledUpLeft});
    EXPECT_FALSE(AppConfig::migrateDefaultWindowSwitchStrokeToUpLeft(occupied, {}));
}

TEST(CatalogMigrations, DownAndUpLeftDecisionTable) {
    const GestureRule w = rule("切换窗口", "↖", switcher());
    const GestureRule m = rule("最小化窗口", "D", minimize());
    GestureRule otherOnDown = rule("mine", "D", ActionModel::none());
    otherOnDown.isEnabled = false;
    // An empty expected pattern stands for a rule the case doesn't contain; it is never compared.
    struct Case {
        std::string what;
        std::vector<GestureRule> rules;
        std::vector<std::string> suppressed;
        bool changes;
        std::string switcherPattern;  // expected pattern of the switcher rule, when present
        std::string minimizePattern;  // expected pattern of the minimize rule, when present
    };
    // With one of the two defaults present, suppressing its target stroke stops the move, and "d"
    // counts as "D". With both present they trade strokes even if both are suppressed. A third
    // rule on D, though disabled, holds back both moves, so minimize stays on D as well.
    const std::vector<Case> cases{
        {"neither", {rule("x", "L", ActionModel::none())}, {}, false, "", ""},
        {"minimize only", {m}, {}, true, "", "↖"},
        {"minimize only, up-left suppressed", {m}, {"↖"}, false, "", "D"},
        {"switcher only", {w}, {}, true, "D", ""},
        {"switcher only, down suppressed", {w}, {"d"}, false, "↖", ""},
        {"both", {w, m}, {"D", "↖"}, true, "D", "↖"},
        {"both, a third rule on down", {w, m, otherOnDown}, {}, false, "↖", "D"},
        {"both, switcher still on DU", {rule("切换窗口", "DU", switcher()), m}, {}, true, "D", "↖"},
    };
    for (const Case& c : cases) {
        std::vector<AppProfile> profiles{global(c.rules)};
        EXPECT_EQ(AppConfig::migrateDefaultWindowSwitchDownAndMinimizeUpLeft(profiles, c.suppressed), c.changes) << c.what;
        // The rules are picked by action because the pattern is what the step may rewrite.
        for (const GestureRule& r : profiles[0].rules) {
            if (r.action == switcher()) {
                EXPECT_EQ(r.pattern, c.switcherPattern) << c.what;
            }
            if (r.action == minimize()) {
                EXPECT_EQ(r.pattern, c.minimizePattern) << c.what;
            }
        }
    }
}

TEST(CatalogMigrations, ConfigurationsAtTheCurrentVersionAreNotTouched) {
    AppConfig config;
    // Version 12 is above the current 10, yet these profiles hold work for the steps: an old
    // shortcut and a missing code-editor profile. Comparing the whole configuration also shows
    // that the 12 is kept.
    config.defaultCatalogVersion = 12;
    config.profiles = {global({rule("切换窗口", "DU", oldSwitchShortcut())}), app("com.a")};
    const AppConfig before = config;
    runCatalogSteps(config);
    EXPECT_EQ(config, before);
}
