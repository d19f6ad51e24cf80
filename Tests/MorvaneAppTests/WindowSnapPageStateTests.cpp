// The window snapping page's decisions as tables: the hold key against the trigger button, the
// key caps each hotkey preset gives a row, the rows built from the global profile's rules, and the
// small texts and widths of the table.
#include "MorvaneApp/AppState/Settings/WindowSnapPageState.hpp"
#include "MorvaneCore/Configuration/AppProfile.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"

#include <gtest/gtest.h>

namespace morvane::app {
namespace {

namespace S = WindowSnapPageState;
using M = WindowDragModifier;
using T = TriggerButtonType;
using A = WindowActionType;

// Keeps the interface in English while a test runs, because the tables compare literal titles such
// as "Maximize Window" and the badge "Disabled". The localization manager is shared by the whole
// process, so the language found at the start is put back afterwards.
class WindowSnapPageStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Read before the switch to English; the other way round TearDown would restore English
        // instead of the language found.
        previous_ = LocalizationManager::shared().currentLanguage();
        LocalizationManager::shared().setLanguage(AppLanguage::en);
    }
    void TearDown() override { LocalizationManager::shared().setLanguage(previous_); }
    AppLanguage previous_ = AppLanguage::system;
};

TEST_F(WindowSnapPageStateTest, TheHoldKeyCollidesWithTheTriggerButtonOnlyWhileMovingOrResizingIsOn) {
    // One row is the two switches, the hold key, the trigger button and the message key expected;
    // an empty optional means no warning at all.
    struct Case {
        bool move, resize;
        M modifier;
        T trigger;
        std::optional<std::string_view> key;
    };
    // Two keys because the message depends on the colliding key: the one without a suffix belongs
    // to Option, the one ending in _command to Command.
    constexpr std::string_view option = "snap.anywhere.conflict.message", command = "snap.anywhere.conflict.message_command";
    const Case cases[] = {
        {true, false, M::option, T::leftMouseWithOption, option},
        {false, true, M::option, T::leftMouseWithOption, option},
        {true, true, M::command, T::leftMouseWithCommand, command},
        {false, true, M::command, T::leftMouseWithCommand, command},
        // Both off: the keys collide but nothing is dragged with them.
        {false, false, M::option, T::leftMouseWithOption, std::nullopt},
        {false, false, M::command, T::leftMouseWithCommand, std::nullopt},
        // Crossed pairs and other triggers never collide.
        {true, true, M::option, T::leftMouseWithCommand, std::nullopt},
        {true, true, M::command, T::leftMouseWithOption, std::nullopt},
        {true, true, M::option, T::rightMouse, std::nullopt},
        {true, true, M::option, T::leftMouseWithControl, std::nullopt},
        {true, true, M::command, T::middleMouse, std::nullopt},
    };
    for (const auto& c : cases) {
        // The enum has no printable form here, so a failure shows the switches as 0 or 1, the
        // modifier's raw value and the trigger's number.
        EXPECT_EQ(S::conflictMessageKey(c.move, c.resize, c.modifier, c.trigger), c.key)
            << c.move << c.resize << " " << c.modifier.rawValue() << " " << int(c.trigger);
    }
    // The four combined keys never collide, whatever the trigger.
    for (const M modifier : {M::controlCommand, M::controlOption, M::optionCommand, M::fnGlobe}) {
        // Four combined keys against seven triggers, 28 pairs, with both switches on, so a missing
        // message can come only from the pair itself. Even optionCommand with leftMouseWithOption,
        // which share a key, gives none: sharing one key is not enough.
        for (const T trigger : {T::rightMouse, T::middleMouse, T::sideButtonBack, T::sideButtonForward, T::leftMouseWithOption,
                                T::leftMouseWithCommand, T::leftMouseWithControl})
            EXPECT_EQ(S::conflictMessageKey(true, true, modifier, trigger), std::nullopt) << modifier.rawValue() << " " << int(trigger);
    }
}

TEST_F(WindowSnapPageStateTest, EachPresetGivesEveryRowItsKeyCaps) {
    using K = std::vector<std::string>;
    // The chord most rows share: co("F") gives Alt, Super, F. The caps are compared as vectors, so
    // their order counts as well as their content.
    const auto co = [](const char* key) { return K{"Alt", "Super", key}; };
    // One row of the table with its caps under both named presets; an empty list means that preset
    // has no hotkey for the action.
    struct Case {
        A action;
        K magnet, rectangle;
    };
    // The order is part of what is checked, since entry i is compared with row i of the page. The
    // presets differ in two rows: Rectangle maximizes with F, where Magnet uses Return, and so the
    // centre third, which has F under Magnet, is left without keys.
    const Case cases[] = {
        {A::maximize, co("↩"), co("F")},
        {A::leftHalf, co("←"), co("←")},
        {A::rightHalf, co("→"), co("→")},
        {A::topHalf, co("↑"), co("↑")},
        {A::bottomHalf, co("↓"), co("↓")},
        {A::center, co("C"), co("C")},
        {A::topLeftQuarter, co("U"), co("U")},
        {A::topRightQuarter, co("I"), co("I")},
        {A::bottomLeftQuarter, co("J"), co("J")},
        {A::bottomRightQuarter, co("K"), co("K")},
        {A::leftThird, co("D"), co("D")},
        {A::centerThird, co("F"), {}},
        {A::rightThird, co("G"), co("G")},
        {A::leftTwoThirds, co("E"), co("E")},
        {A::rightTwoThirds, co("T"), co("T")},
        {A::restore, co("R"), co("R")},
        {A::nextDisplay, K{"Ctrl", "Alt", "Super", "→"}, K{"Ctrl", "Alt", "Super", "→"}},
        {A::prevDisplay, K{"Ctrl", "Alt", "Super", "←"}, K{"Ctrl", "Alt", "Super", "←"}},
        {A::minimize, co("⌫"), co("⌫")},
    };
    // An assertion that stops the test, because the loop below indexes the page's rows by the
    // length of this table and would read past the end of a shorter one.
    ASSERT_EQ(std::size(cases), S::snapRows().size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(S::snapRows()[i].action, c.action) << "row " << i;
        EXPECT_EQ(S::presetShortcutKeys(c.action, "Magnet"), c.magnet) << toString(c.action);
        EXPECT_EQ(S::presetShortcutKeys(c.action, "Rectangle"), c.rectangle) << toString(c.action);
    }
    // Another name (letter case differs too) is not "Rectangle": Return maximizes, and neither
    // third bound to D or F under the named presets has keys.
    for (const char* other : {"Custom", "rectangle", ""}) {
        // An unnamed preset is not simply Magnet again: maximize has the same Return key there,
        // but the left third loses the D it has under both named presets.
        EXPECT_EQ(S::presetShortcutKeys(A::maximize, other), co("↩")) << other;
        EXPECT_EQ(S::presetShortcutKeys(A::leftThird, other), K{}) << other;
        EXPECT_EQ(S::presetShortcutKeys(A::centerThird, other), K{}) << other;
        EXPECT_EQ(S::presetShortcutKeys(A::leftHalf, other), co("←")) << other;
    }
    // Actions the table does not show have no keys.
    EXPECT_EQ(S::presetShortcutKeys(A::closeWindow, "Magnet"), K{});
    EXPECT_EQ(S::presetShortcutKeys(A::topLeftSixth, "Rectangle"), K{});
}

// Builds a window rule whose stroke stands both in its pattern and in its gesture type, so the two
// agree. The random id lets a test tell apart two rules for the same action.
GestureRule rule(const std::string& pattern, A action, bool enabled) {
    return GestureRule{UUID::random(), "r", pattern, GestureType::mouseStroke(pattern), ActionModel::window(action), enabled, false};
}

// Builds the page's rows as they would be for a configuration. The rows get their bindings through
// the callback, which turns a configuration without a usable profile into the unbound state.
std::vector<WindowSnapItem> itemsFor(const AppConfig& config, std::string_view preset = "Magnet") {
    return S::makeItems(
        [&](const ActionModel& action) {
            // No application is named in the lookup, so a profile with the identifier "*" is
            // chosen even when an application's own profile stands before it in the list.
            const auto profile = GestureBindingCoordinator::resolveProfile(config, std::nullopt);
            return profile ? GestureBindingCoordinator::bindingState(*profile, action) : ActionGestureBindingState::unbound();
        },
        preset);
}

TEST_F(WindowSnapPageStateTest, RowsShowTheGlobalProfilesBindingOfEachAction) {
    AppConfig config;
    AppProfile app;
    app.bundleIdentifier = "org.example.Editor";
    // Listed first and enabled for the left half: if the lookup took the first profile, or merged
    // the two, row 1 below would be active instead of disabled.
    app.rules = {rule("D", A::leftHalf, true)};
    AppProfile global;
    global.bundleIdentifier = "*";
    const auto onlyOff = rule("L", A::leftHalf, false);
    const auto on = rule("UR", A::maximize, true), off = rule("UL", A::maximize, false);
    // The disabled rule for maximize stands before the enabled one, so taking the first match
    // would give the wrong rule.
    global.rules = {off, on, onlyOff};
    config.profiles = {app, global};
    const auto items = itemsFor(config);
    // Stops here on a wrong count, because the cases below index rows up to 18.
    ASSERT_EQ(items.size(), 19u);
    struct Case {
        std::size_t row;
        A action;
        std::string title;
        std::string gesture;
        std::optional<UUID> matched;
        bool active, disabled;
        SnapZone zone;
    };
    // Rows without a screen area of their own borrow a zone: restore uses the centre, while the
    // display moves and minimize use the full one.
    const Case cases[] = {
        // The enabled rule wins over a disabled one for the same action.
        {0, A::maximize, "Maximize Window", on.gestureType.compactTrigger(), on.id, true, false, SnapZone::maximize},
        // Only a disabled rule: no gesture shown, the rule kept to re-enable; the application
        // profile's rule for the same action does not count.
        {1, A::leftHalf, "Left Half Snap", "--", onlyOff.id, false, true, SnapZone::leftHalf},
        {2, A::rightHalf, "Right Half Snap", "--", std::nullopt, false, false, SnapZone::rightHalf},
        {15, A::restore, "Restore Original Size", "--", std::nullopt, false, false, SnapZone::center},
        {16, A::nextDisplay, "Move to Next Display", "--", std::nullopt, false, false, SnapZone::maximize},
        {17, A::prevDisplay, "Move to Previous Display", "--", std::nullopt, false, false, SnapZone::maximize},
        {18, A::minimize, "Minimize Focused Window", "--", std::nullopt, false, false, SnapZone::maximize},
    };
    for (const auto& c : cases) {
        const auto& item = items[c.row];
        EXPECT_EQ(item.action, c.action) << c.row;
        EXPECT_EQ(item.title, c.title) << c.row;
        EXPECT_EQ(item.gesture, c.gesture) << c.row;
        // The rule is reduced to its id, so "no rule" and "this very rule" can be checked in one
        // comparison.
        EXPECT_EQ(item.matchedRule ? std::optional(item.matchedRule->id) : std::nullopt, c.matched) << c.row;
        EXPECT_EQ(item.bindingState.isActive(), c.active) << c.row;
        EXPECT_EQ(item.isMatchedRuleDisabled(), c.disabled) << c.row;
        EXPECT_EQ(item.zone, c.zone) << c.row;
    }
    // Without a global profile the first profile stands in; without profiles all are unbound.
    config.profiles = {app};
    // The same row that was disabled under the global profile is now active, through the
    // application's enabled D rule.
    EXPECT_TRUE(itemsFor(config)[1].bindingState.isActive());
    config.profiles.clear();
    for (const auto& item : itemsFor(config)) {
        EXPECT_FALSE(item.matchedRule);
        EXPECT_EQ(item.gesture, "--");
        EXPECT_EQ(item.bindingState, ActionGestureBindingState::unbound());
    }
    // The keys follow the preset asked for.
    EXPECT_EQ(itemsFor(config, "Rectangle")[11].keys, std::vector<std::string>{});
    // Row 0 is maximize, which takes the F that row 11, the centre third, lacks under Rectangle.
    // The configuration has no profiles by now, so the caps do not depend on any binding.
    EXPECT_EQ(itemsFor(config, "Rectangle")[0].keys, (std::vector<std::string>{"Alt", "Super", "F"}));
}

TEST_F(WindowSnapPageStateTest, AnItemWithoutABindingStateTakesItFromItsRule) {
    const auto on = rule("U", A::center, true), off = rule("D", A::center, false);
    // Leaves out the last constructor argument, so the item has to derive its binding state from
    // the rule, or from the lack of one.
    const auto make = [](std::optional<GestureRule> r) {
        return WindowSnapItem("t", {}, "--", SnapZone::center, "i", A::center, std::move(r));
    };
    EXPECT_EQ(make(std::nullopt).bindingState, ActionGestureBindingState::unbound());
    EXPECT_EQ(make(on).bindingState, ActionGestureBindingState::active(on));
    EXPECT_EQ(make(off).bindingState, ActionGestureBindingState::disabled(off));
    EXPECT_TRUE(make(off).isMatchedRuleDisabled());
    // A state given wins over the rule.
    EXPECT_EQ(WindowSnapItem("t", {}, "--", SnapZone::center, "i", A::center, on, ActionGestureBindingState::disabled(on)).bindingState,
              ActionGestureBindingState::disabled(on));
}

TEST_F(WindowSnapPageStateTest, EnablementAndSwitchValuesFollowTheDisplayedSettings) {
    // The first three fields are the displayed switches, the last three the controls they should
    // enable.
    struct Case {
        bool shortcuts, move, resize;
        bool ide, doubleClick, indicator;
    };
    // IDE yielding follows the shortcuts switch, the double click follows moving and the resize
    // indicator follows resizing. In the second row moving is on alone, so only the double click
    // stays enabled.
    const Case cases[] = {{true, true, true, true, true, true}, {false, true, false, false, true, false}, {true, false, true, true, false, true}};
    for (const auto& c : cases) {
        S::Displayed d;
        d.enableWindowShortcuts = c.shortcuts;
        d.enableAnywhereWindowDrag = c.move;
        d.enableAnywhereWindowResize = c.resize;
        const auto e = S::enablement(d);
        EXPECT_EQ(e.ideYield, c.ide);
        EXPECT_EQ(e.doubleClick, c.doubleClick);
        EXPECT_EQ(e.resizeIndicator, c.indicator);
        EXPECT_EQ(S::switchValue(d, "enableAnywhereWindowDrag"), c.move);
        EXPECT_EQ(S::switchValue(d, "enableWindowShortcuts"), c.shortcuts);
    }
    // The gap is a number and not a switch, so asking for its switch value gives nothing rather
    // than false.
    EXPECT_EQ(S::switchValue({}, "windowSnapGap"), std::nullopt);
    // Without drafts the stored values show.
    GeneralSettings g;
    g.windowSnapGap = 9;
    g.anywhereWindowDragModifier = M::fnGlobe;
    g.triggerButton = T::leftMouseWithOption;
    g.windowSnapPreset = "Rectangle";
    // The two null pointers stand for absent drafts, so the four values just stored have to come
    // through unchanged.
    const auto d = S::displayed(g, nullptr, nullptr);
    EXPECT_EQ(d.windowSnapGap, 9);
    EXPECT_EQ(d.modifier, M::fnGlobe);
    EXPECT_EQ(d.trigger, T::leftMouseWithOption);
    EXPECT_EQ(d.preset, "Rectangle");
}

TEST_F(WindowSnapPageStateTest, GapRoundingBadgesAndTheTitleColumn) {
    // Halves go up, not to the nearest even number: 12.5 becomes 13, where rounding to even would
    // give 12.
    const std::pair<double, double> gaps[] = {{11.5, 12}, {12.4, 12}, {12.5, 13}, {0.49, 0}, {31.6, 32}, {6.4, 6}};
    for (const auto& [raw, rounded] : gaps) EXPECT_EQ(S::roundedGap(raw), rounded) << raw;
    EXPECT_EQ(S::gapText(12), "12 px");
    EXPECT_EQ(S::gapText(6.4), "6 px");
    EXPECT_EQ(S::gapText(0), "0 px");

    const auto stroke = rule("UR", A::maximize, false);
    EXPECT_EQ(S::disabledBadgeText(stroke), L10n::tr("snap.item.disabled_badge_fmt", stroke.gestureType.compactTrigger()));
    auto blank = stroke;
    // Only the gesture type is blanked while the pattern still says UR, which shows that the badge
    // takes its stroke from the gesture type. With nothing but whitespace there it falls back to
    // the bare word.
    blank.gestureType = GestureType::mouseStroke(" \n");
    EXPECT_EQ(S::disabledBadgeText(blank), "Disabled");

    struct Column {
        std::vector<double> widths;
        double rowWidth, expected;
    };
    // The widest title is rounded up, then 10 and 60 are added; the result is held between 204 and
    // 304 and also to the row width less 300. A title of 250 would need 320, so it gets 304 in a
    // row of 1000. In a row of 400 the cap would be 100, and the floor of 204 wins.
    const Column columns[] = {
        {{}, 1000, 210},          // no items
        {{100}, 1000, 204},       // 110 + 60 stays under the floor
        {{150.2, 120}, 1000, 221}, // ceil(150.2) + 10 + 60
        {{250}, 1000, 304},       // a long title takes the wide column
        {{250}, 560, 260},        // capped by the row: 560 − 300
        {{250}, 400, 204},        // never below the floor
    };
    for (const auto& c : columns) EXPECT_DOUBLE_EQ(S::titleColumnWidth(c.widths, c.rowWidth), c.expected) << c.rowWidth;
}

} // namespace
} // namespace morvane::app
