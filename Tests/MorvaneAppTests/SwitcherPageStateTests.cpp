// The window switcher page's decisions as tables: which controls take input, the capture status
// line and the hint naming the global gesture that opens the switcher.
#include "MorvaneApp/AppState/Settings/SwitcherPageState.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Configuration/StrokeDirection.hpp"

#include <gtest/gtest.h>

namespace morvane::app {
namespace {

TEST(SwitcherPageStateTest, EnablementFollowsTheMasterSwitchAndTheLayout) {
    // Each row pairs a master switch and a layout with the expected flags and opacities. The smart
    // split needs both the switch on and the cards layout: compactList with the switch on keeps
    // dependents at 1.0 but dims the split to 0.45.
    struct Case {
        bool enabled;
        WindowSwitcherLayoutStyle layout;
        bool dependents, smartSplit;
        double alpha, smartAlpha, mockupAlpha;
    };
    using L = WindowSwitcherLayoutStyle;
    const Case cases[] = {{true, L::cards, true, true, 1.0, 1.0, 1.0},
                          {true, L::compactList, true, false, 1.0, 0.45, 1.0},
                          {true, L::autoSmart, true, false, 1.0, 0.45, 1.0},
                          {false, L::cards, false, false, 0.45, 0.45, 0.5}};
    for (const auto& c : cases) {
        WindowSwitcherConfig config;
        config.enabled = c.enabled;
        config.layoutStyle = c.layout;
        const auto e = SwitcherPageState::enablement(config);
        EXPECT_EQ(e.dependents, c.dependents);
        EXPECT_EQ(e.smartSplit, c.smartSplit);
        EXPECT_DOUBLE_EQ(e.dependentAlpha, c.alpha);
        EXPECT_DOUBLE_EQ(e.smartSplitAlpha, c.smartAlpha);
        EXPECT_DOUBLE_EQ(e.mockupAlpha, c.mockupAlpha);
    }
}

// With the first argument false there is nothing to grant: the badge text shows and no buttons
// appear. With it true, the second argument decides between the green line without buttons and the
// orange line with them.
TEST(SwitcherPageStateTest, CaptureStatusLine) {
    using T = SwitcherPageState::Tone;
    EXPECT_EQ(SwitcherPageState::captureStatus(false, false).key, "switcher.perm.zero_permission_badge");
    EXPECT_EQ(SwitcherPageState::captureStatus(false, true).tone, T::secondary);
    EXPECT_FALSE(SwitcherPageState::captureStatus(false, false).showsButtons);
    const auto granted = SwitcherPageState::captureStatus(true, true);
    EXPECT_EQ(granted.key, "switcher.perm.granted_x11");
    EXPECT_EQ(granted.tone, T::green);
    EXPECT_FALSE(granted.showsButtons);
    const auto missing = SwitcherPageState::captureStatus(true, false);
    EXPECT_EQ(missing.tone, T::orange);
    EXPECT_TRUE(missing.showsButtons);
}

TEST(SwitcherPageStateTest, WithoutASessionTheStoredValueOrTheDefaultsShow) {
    WindowSwitcherConfig stored;
    // One field is moved off its default so that returning a default config by mistake would fail
    // the comparison.
    stored.showWindowlessApps = true;
    EXPECT_EQ(SwitcherPageState::displayedConfig(stored, nullptr), stored);
    EXPECT_EQ(SwitcherPageState::displayedConfig(std::nullopt, nullptr), WindowSwitcherConfig{});
}

// Builds a rule with a fresh random id, so two rules in one profile never share an identity. Type
// and action are taken by value and moved in, which lets callers pass temporaries.
GestureRule rule(GestureType type, ActionModel action, bool enabled = true) {
    GestureRule r;
    r.id = UUID::random();
    r.gestureType = std::move(type);
    r.action = std::move(action);
    r.isEnabled = enabled;
    return r;
}

TEST(SwitcherPageStateTest, SynergyHintNamesTheFirstEnabledGlobalOpener) {
    // The language is shared by the whole process, so it is fixed before any expected text is
    // looked up and handed back to the system setting at the end.
    LocalizationManager::shared().setLanguage(AppLanguage::en);
    const auto opener = ActionModel::system(SystemActionType::showWindowSwitcher);
    const auto sameApp = ActionModel::system(SystemActionType::showSameAppWindowSwitcher);
    // The app profile is placed before the "*" profile on purpose: the hint has to find the global
    // profile by its identifier, not by taking the first entry.
    auto config = [](std::vector<GestureRule> global, std::vector<GestureRule> app = {}) {
        AppConfig c;
        c.profiles = {AppProfile{UUID::random(), "Editor", "org.example.editor", std::move(app), true},
                      AppProfile{UUID::random(), "Global", "*", std::move(global), true}};
        return c;
    };
    const std::string hint = L10n::tr("switcher.synergy.hint");
    const std::string unbound = L10n::tr("switcher.synergy.hint_unbound");
    // Having no config and having no "*" profile both give the plain hint. The unbound text is
    // kept for a global profile that exists but holds no usable opener.
    EXPECT_EQ(SwitcherPageState::synergyHintText(std::nullopt), hint);
    AppConfig noGlobal;
    noGlobal.profiles = {AppProfile{UUID::random(), "Editor", "org.example.editor", {}, true}};
    EXPECT_EQ(SwitcherPageState::synergyHintText(noGlobal), hint);
    // A global "D" stroke bound to the opener also gives the plain hint, not the formatted one
    // used for other gestures.
    EXPECT_EQ(SwitcherPageState::synergyHintText(config({rule(GestureType::mouseStroke("D"), opener)})), hint);
    // Three ways to have no opener: the rule is disabled, its action is the same-app switcher, or
    // it sits in an app profile while the global one is empty.
    EXPECT_EQ(SwitcherPageState::synergyHintText(config({rule(GestureType::mouseStroke("DR"), opener, false)})), unbound);
    EXPECT_EQ(SwitcherPageState::synergyHintText(config({rule(GestureType::mouseStroke("DR"), sameApp)})), unbound);
    EXPECT_EQ(SwitcherPageState::synergyHintText(config({}, {rule(GestureType::mouseStroke("DR"), opener)})), unbound);
    // Both rules are enabled openers, so list order decides: "DR" comes first and wins over "U".
    const std::string downRight = SwitcherPageState::synergyHintText(
        config({rule(GestureType::mouseStroke("DR"), opener), rule(GestureType::mouseStroke("U"), opener)}));
    // Worked example: "DR" becomes the arrows "↓ →" with a space between them, then the two
    // localized direction names joined without a space inside parentheses.
    EXPECT_EQ(downRight, L10n::tr("switcher.synergy.hint_active_fmt",
                                  "↓ → (" + StrokeDirection::fromRawValue("D")->displayName() + StrokeDirection::fromRawValue("R")->displayName() + ")"));
    // A gesture that is not a run of directions shows its symbol alone, with no names in
    // parentheses.
    EXPECT_EQ(SwitcherPageState::synergyHintText(config({rule(GestureType::mouseStroke("CIRCLE"), opener)})),
              L10n::tr("switcher.synergy.hint_active_fmt", "⭕"));
    LocalizationManager::shared().setLanguage(AppLanguage::system);
}

// The banner names the switcher that runs, never another system's application.
TEST(SwitcherPageStateTest, TheConflictBannerNamesTheRunningSwitcher) {
    // The previous language is remembered and put back at the end, since later tests share the
    // same manager.
    const auto previous = LocalizationManager::shared().currentLanguage();
    LocalizationManager::shared().setLanguage(AppLanguage::en);
    EXPECT_EQ(SwitcherPageState::externalSwitcherBanner("skippy-xd"), "skippy-xd is running too. Pause one switcher if their hotkeys overlap.");
    // Without a name, a general phrase takes its place and the rest of the sentence is unchanged.
    EXPECT_EQ(SwitcherPageState::externalSwitcherBanner(std::nullopt),
              "Another window switcher is running too. Pause one switcher if their hotkeys overlap.");
    LocalizationManager::shared().setLanguage(AppLanguage::zhHans);
    EXPECT_EQ(SwitcherPageState::externalSwitcherBanner("alttab"), "alttab 也在运行。如果两者快捷键重叠，请暂停其中一个切换器。");
    LocalizationManager::shared().setLanguage(previous);
}

} // namespace
} // namespace morvane::app
