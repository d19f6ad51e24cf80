#include "MorvaneCore/Learning/ClickCoachResolver.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/ElementReading/CapturedClickAction.hpp"
#include "MorvaneCoreTests/Recognition/RuleFixtures.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

using testing::strokeRule;
using K = KeyModifier;
using W = WindowActionType;
using Sem = SemanticActionType;
using Scope = CloseTargetScope;

constexpr std::string_view browser = "com.google.chrome";
constexpr std::string_view editor = "com.microsoft.VSCode";
constexpr std::string_view textEdit = "com.example.notes";

ShortcutAction keys(std::vector<KeyModifier> modifiers, std::uint16_t keyCode, std::string label) {
    return ShortcutAction{std::move(modifiers), keyCode, std::move(label)};
}
const ShortcutAction cmdW = keys({K::command}, 13, "w");
const ShortcutAction shiftCmdW = keys({K::shift, K::command}, 13, "W");
const ShortcutAction cmdS = keys({K::command}, 1, "s");

PassiveClickAction click(std::string_view bundle, std::string title = "", std::string role = "AXButton") {
    PassiveClickAction c;
    c.bundleIdentifier = std::string(bundle);
    c.appName = "App";
    c.title = std::move(title);
    c.role = std::move(role);
    return c;
}

PassiveClickAction withScope(PassiveClickAction c, std::optional<Scope> scope, std::optional<W> window = std::nullopt,
                             std::optional<ShortcutAction> shortcut = std::nullopt) {
    c.actionScope = scope;
    c.windowAction = window;
    c.shortcut = std::move(shortcut);
    return c;
}

ActionModel press(std::string bundle, std::string title, std::string role, std::optional<std::string> id = std::nullopt) {
    return ActionModel::uiElementPress(UIElementAction{std::move(bundle), "App", std::move(title), std::move(role), std::move(id)});
}

GestureRule ruleWith(std::string pattern, ActionModel action, std::string name = "") {
    GestureRule rule = strokeRule(std::move(pattern), true, std::move(name));
    rule.action = std::move(action);
    return rule;
}

AppProfile profile(std::string bundle, std::vector<GestureRule> rules, bool enabled = true) {
    AppProfile p;
    p.id = UUID::random();
    p.bundleIdentifier = std::move(bundle);
    p.appName = p.bundleIdentifier;
    p.rules = std::move(rules);
    p.isEnabled = enabled;
    return p;
}

TEST(ClickCoachResolverTest, ElementPressesMatchByIdentifierElseByTitleIgnoringCase) {
    PassiveClickAction save = click(textEdit, "save");
    PassiveClickAction savedWithId = save;
    savedWithId.identifier = "saveButton";
    const std::string app(textEdit);
    struct Case {
        ActionModel action;
        PassiveClickAction click;
        bool expected;
    };
    const std::vector<Case> cases{
        {press(app, "Save", "AXButton"), save, true},
        {press(app, "Save", ""), click(textEdit, "SAVE", "AXMenuItem"), true},
        {press(app, "Save", "AXMenuItem"), save, false},
        {press("com.example.other", "Save", "AXButton"), save, false},
        {press(app, "Other", "AXButton", "saveButton"), savedWithId, true},
        {press(app, "Save", "AXButton", "saveButton"), save, false},
        {press(app, "Save", "AXButton", "otherButton"), savedWithId, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(ClickCoachResolver::matches(cases[i].action, cases[i].click), cases[i].expected) << "case " << i;
}

TEST(ClickCoachResolverTest, CloseCommandsMatchByWhatTheyClose) {
    const auto browserTab = withScope(click(browser, "Close Tab"), Scope::tabOrEditor);
    const auto standardCloseButton = withScope(click(textEdit, "close"), std::nullopt, W::closeWindow);
    const auto browserWindow = withScope(click(browser), Scope::windowOrWorkspace, std::nullopt, shiftCmdW);
    const auto allWindows = withScope(click(textEdit), std::nullopt, W::closeAll);
    const auto editorCloseWindowShortcut = withScope(click(editor, "Close"), std::nullopt, std::nullopt, shiftCmdW);
    struct Case {
        ActionModel action;
        PassiveClickAction click;
        bool expected;
    };
    const std::vector<Case> cases{
        {ActionModel::semantic(Sem::closeTab), browserTab, true},
        {ActionModel::semantic(Sem::closeTabOrWindow), browserTab, true},
        {ActionModel::semantic(Sem::closeWindow), browserTab, false},
        {ActionModel::window(W::closeWindow), browserTab, false},
        {ActionModel::shortcut(cmdW), browserTab, true}, // the browser's close-tab chord
        {ActionModel::shortcut(cmdW), withScope(click(textEdit), Scope::tabOrEditor), false},
        {ActionModel::window(W::closeWindow), standardCloseButton, true},
        {ActionModel::semantic(Sem::closeWindow), standardCloseButton, true},
        {ActionModel::shortcut(cmdW), standardCloseButton, true}, // ⌘W closes the window here
        {ActionModel::semantic(Sem::closeTab), standardCloseButton, false},
        {ActionModel::shortcut(keys({K::command, K::shift}, 13, "w")), browserWindow, true}, // modifier order ignored
        {ActionModel::shortcut(cmdW), browserWindow, false},                                   // a tab, not the window
        {ActionModel::semantic(Sem::closeTabOrWindow), browserWindow, false},
        {ActionModel::semantic(Sem::closeAllAppWindows), allWindows, true},
        {ActionModel::window(W::closeAll), allWindows, true},
        {ActionModel::window(W::closeWindow), allWindows, false},
        {ActionModel::semantic(Sem::closeWindow), editorCloseWindowShortcut, true},
        {ActionModel::shortcut(shiftCmdW), editorCloseWindowShortcut, true},
        {ActionModel::semantic(Sem::closeTab), editorCloseWindowShortcut, false},
        {ActionModel::shortcut(cmdS), withScope(click(textEdit, "Save"), std::nullopt, std::nullopt, cmdS), true},
        {ActionModel::shortcut(cmdS), click(textEdit, "Save"), false},
        {ActionModel::semantic(Sem::closeTab), withScope(click("*"), std::nullopt, std::nullopt, cmdW), false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(ClickCoachResolver::matches(cases[i].action, cases[i].click), cases[i].expected) << "case " << i;
}

TEST(ClickCoachResolverTest, DisplayNamesFollowTheApplicationsCloseTitles) {
    const auto browserTab = withScope(click(browser, "Close Tab"), Scope::tabOrEditor);
    const GestureRule namedClose = ruleWith("D", ActionModel::shortcut(cmdS), "  Close Current TAB / Window \n");
    const GestureRule closeWindow = ruleWith("DR", ActionModel::window(W::closeWindow), "Shut it");
    const GestureRule saveRule = ruleWith("R", ActionModel::shortcut(cmdS), "Save it");
    struct Case {
        PassiveClickAction click;
        const GestureRule* rule;
        std::string expected;
    };
    const std::vector<Case> cases{
        {browserTab, &namedClose, L10n::tr("close_scope.browser.tab.title")},
        {browserTab, nullptr, L10n::tr("close_scope.browser.tab.title")},
        {click(textEdit, "Save"), &namedClose, L10n::tr("close_scope.standard.window.title")},
        {click(editor, "Save"), &namedClose, L10n::tr("close_scope.ide.tab.title")},
        {click(browser, "Save"), &closeWindow, L10n::tr("close_scope.browser.window.title")},
        {withScope(click(textEdit), std::nullopt, W::closeAll), &closeWindow, L10n::tr("close_scope.all_windows.title")},
        {click(textEdit, "Save"), &saveRule, saveRule.localizedName()},
        {click(textEdit, "Inbox (3)"), nullptr, "Inbox"},
        {click(textEdit, "\u00A0Changes - 2 files\t"), nullptr, "Changes"},
        {withScope(click(textEdit), std::nullopt, std::nullopt, cmdS), nullptr, "Ctrl+S"},
        {click(textEdit), nullptr, ""},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(ClickCoachResolver::resolvedDisplayActionName(cases[i].click, cases[i].rule), cases[i].expected) << "case " << i;
}

TEST(ClickCoachResolverTest, SuggestionNamesTheFirstEnabledStrokeRuleThatDoesTheSame) {
    const auto saveClick = withScope(click(textEdit, "Save"), std::nullopt, std::nullopt, cmdS);
    GestureRule disabled = ruleWith("U", ActionModel::shortcut(cmdS));
    disabled.isEnabled = false;
    GestureRule trackpad = ruleWith("L", ActionModel::shortcut(cmdS));
    trackpad.gestureType = GestureType::trackpadSwipe(3, StrokeDirection::up);
    const std::vector<GestureRule> rules{disabled, trackpad, ruleWith("r", ActionModel::shortcut(cmdS), "Save it"),
                                         ruleWith("D", ActionModel::shortcut(cmdS))};
    EXPECT_EQ(ClickCoachResolver::suggestion(saveClick, rules),
              (ClickCoachSuggestion{"R", rules[2].localizedName(), "com.example.notes|shortcut:cmd:1|R"}));
    EXPECT_EQ(ClickCoachResolver::suggestion(saveClick, {disabled, trackpad}), std::nullopt);

    const auto tab = withScope(click(browser, "Close Tab"), Scope::tabOrEditor);
    EXPECT_EQ(ClickCoachResolver::suggestion(tab, {ruleWith("RD", ActionModel::semantic(Sem::closeTab))})->cooldownKey,
              "com.google.chrome|tab-close:com.google.chrome:close tab|RD");
}

TEST(ClickCoachResolverTest, ExistingMatchTellsWhetherTheRuleIsGlobal) {
    const auto saveClick = withScope(click(textEdit, "Save"), std::nullopt, std::nullopt, cmdS);
    const GestureRule globalSave = ruleWith("R", ActionModel::shortcut(cmdS), "Save it");
    const GestureRule appSave = ruleWith("U", ActionModel::shortcut(cmdS), "Save here");
    const auto found = ClickCoachResolver::existingMatch(
        saveClick, textEdit, {profile("*", {globalSave}), profile(std::string(textEdit), {ruleWith("L", ActionModel::none())})});
    EXPECT_EQ(found, (ClickActionMatch{"R", globalSave.localizedName(), true}));
    EXPECT_EQ(ClickCoachResolver::existingMatch(saveClick, textEdit,
                                                {profile("*", {globalSave}), profile(std::string(textEdit), {appSave})})
                  ->pattern,
              "U");
    // A disabled global profile never counts, even when it lists the matched rule.
    EXPECT_FALSE(ClickCoachResolver::existingMatch(saveClick, textEdit,
                                                   {profile("*", {appSave}, false), profile(std::string(textEdit), {appSave})})
                     ->isGlobal);
    EXPECT_EQ(ClickCoachResolver::existingMatch(saveClick, textEdit, {profile("*", {globalSave}, false)}), std::nullopt);
}

TEST(ClickCoachResolverTest, DiscoveryProposesAFreePatternForAnUncoveredShortcut) {
    const auto saveClick = withScope(click(textEdit, "Save"), std::nullopt, std::nullopt, cmdS);
    const std::vector<AppProfile> profiles{profile("*", {ruleWith("U", ActionModel::none()), ruleWith("D", ActionModel::none())})};
    EXPECT_EQ(ClickCoachResolver::discoverySuggestion(saveClick, "*", profiles),
              (ClickDiscoverySuggestion{"Save", cmdS, "com.example.notes", "App", "L", "discovery|com.example.notes|Save|⌘S",
                                        std::nullopt, std::nullopt}));

    // Covered by a rule already: nothing.
    EXPECT_EQ(ClickCoachResolver::discoverySuggestion(saveClick, std::nullopt, {profile("*", {ruleWith("R", ActionModel::shortcut(cmdS))})}),
              std::nullopt);
    // No shortcut: nothing, unless a close button carries its menu command's shortcut.
    EXPECT_EQ(ClickCoachResolver::discoverySuggestion(click(textEdit, "Save"), std::nullopt, profiles), std::nullopt);
    auto closeButton = withScope(click(textEdit, "close"), std::nullopt, W::closeWindow);
    closeButton.equivalentMenuShortcut = cmdW;
    const auto close = ClickCoachResolver::discoverySuggestion(closeButton, std::nullopt, {});
    ASSERT_TRUE(close);
    EXPECT_EQ(close->title, L10n::tr("close_scope.standard.window.title"));
    EXPECT_EQ(close->cooldownKey, "discovery|com.example.notes|windowOrWorkspace|⌘W");
    EXPECT_EQ(close->actionScope, Scope::windowOrWorkspace);
    EXPECT_EQ(close->recommendedPattern, "U");
}

TEST(ClickCoachResolverTest, NoDiscoveryWhenEveryPatternIsTaken) {
    std::vector<GestureRule> rules;
    const std::string letters = "UDLR";
    std::function<void(std::string)> fill = [&](std::string prefix) {
        if (!prefix.empty()) rules.push_back(ruleWith(prefix, ActionModel::none()));
        if (prefix.size() == 4) return;
        for (char c : letters)
            if (prefix.empty() || prefix.back() != c) fill(prefix + c);
    };
    fill("");
    const auto saveClick = withScope(click(textEdit, "Save"), std::nullopt, std::nullopt, cmdS);
    EXPECT_EQ(ClickCoachResolver::discoverySuggestion(saveClick, textEdit, {profile(std::string(textEdit), rules)}), std::nullopt);
}

TEST(ClickCoachResolverTest, ImpliedActionAndCapturedClicks) {
    auto c = click(textEdit, "  ");
    EXPECT_EQ(c.impliedAction(), std::nullopt);
    c.title = " Save ";
    c.identifier = "save";
    EXPECT_EQ(c.impliedAction(), press(std::string(textEdit), " Save ", "AXButton", "save"));
    c.windowAction = W::closeWindow;
    EXPECT_EQ(c.impliedAction(), ActionModel::window(W::closeWindow));
    c.shortcut = cmdS;
    EXPECT_EQ(c.impliedAction(), ActionModel::shortcut(cmdS));

    CapturedClickAction captured{"Save", "AXButton", "com.example.notes", "Notes", cmdS, std::nullopt, "save",
                                 true,   ClickShortcutSource::axMenu, std::nullopt, cmdS, {"File", "Save"}};
    const PassiveClickAction passive = captured.asPassiveClick();
    EXPECT_EQ(passive, (PassiveClickAction{"com.example.notes", "Notes", "Save", "AXButton", cmdS, std::nullopt, "save", true,
                                           ClickShortcutSource::axMenu, std::nullopt, cmdS, {"File", "Save"}}));
}

} // namespace
} // namespace morvane
