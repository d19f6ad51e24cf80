// The click records, the window commands of controls and the slow-inspection counter: plain logic.
#include "MorvaneCore/ElementReading/CapturedClickAction.hpp"
#include "MorvaneCore/ElementReading/SlowClickReadAggregator.hpp"
#include "MorvaneCore/ElementReading/UIElementReader.hpp"
#include "MorvaneCore/Windows/WindowButtonLayout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace morvane {
namespace {

using W = WindowActionType;
using platform::Point;
using platform::Rect;

// Each case gives an offset from the frame's top left corner at (100, 200), so dx 10 and dy 10
// stand for the screen point (110, 210).
TEST(WindowCommandsTest, TitleBarButtonGeometry) {
    const Rect frame{{100, 200}, {400, 300}};
    // The window server's own buttons at the top left of the window.
    const std::optional<WindowButtonLayout> leftButtons = WindowButtonLayout::fixedTopLeft();
    struct Case {
        double dx, dy;
        std::optional<W> expected;
    };
    // The cases sit on both sides of each limit: from 6 up to 28 closes, from 28 up to 52
    // minimizes and from 52 up to 76 maximizes, the lower limit included and the upper one not.
    // Down the window, 0 and 44 still count while -1 and 45 do not. The point 390 across, near the
    // right edge, gets no answer because this layout has its buttons at the left.
    for (const Case& c : std::vector<Case>{{10, 10, W::closeWindow}, {6, 0, W::closeWindow}, {27.9, 44, W::closeWindow},
                                           {28, 10, W::minimize}, {40, 10, W::minimize}, {52, 10, W::maximize},
                                           {75.9, 10, W::maximize}, {76, 10, std::nullopt}, {5.9, 10, std::nullopt},
                                           {10, 45, std::nullopt}, {10, -1, std::nullopt}, {390, 10, std::nullopt}}) {
        EXPECT_EQ(UIElementInspector::inferredTrafficLightAction(frame, {100 + c.dx, 200 + c.dy}, "com.example.notes", leftButtons), c.expected)
            << "dx " << c.dx << " dy " << c.dy;
    }
    // Too small a window, a point outside it, the system shell, or a desktop that says nothing
    // of its buttons: no guess at all.
    EXPECT_EQ(UIElementInspector::inferredTrafficLightAction({{0, 0}, {79, 300}}, {10, 10}, "com.example.notes", leftButtons), std::nullopt);
    // The point (10, 10) would be on the close button in these size checks, so the size alone
    // decides: 79 wide or 23 high is refused, and 80 by 24 is the smallest size shown to pass.
    EXPECT_EQ(UIElementInspector::inferredTrafficLightAction({{0, 0}, {80, 23}}, {10, 10}, "com.example.notes", leftButtons), std::nullopt);
    EXPECT_EQ(UIElementInspector::inferredTrafficLightAction({{0, 0}, {80, 24}}, {10, 10}, "com.example.notes", leftButtons), W::closeWindow);
    // x 90 is left of the frame, which starts at x 100.
    EXPECT_EQ(UIElementInspector::inferredTrafficLightAction(frame, {90, 210}, "com.example.notes", leftButtons), std::nullopt);
    // (110, 210) is the close button in the first case of the table, so here the bundle name alone
    // turns the answer off, and in the next check the absent layout does.
    EXPECT_EQ(UIElementInspector::inferredTrafficLightAction(frame, {110, 210}, "gnome-shell", leftButtons), std::nullopt);
    EXPECT_EQ(UIElementInspector::inferredTrafficLightAction(frame, {110, 210}, "com.example.notes", std::nullopt), std::nullopt);
}

// openbox's stock layout (NLIMC) in its stock theme (border 1, padding 3 × 2): the window menu at
// the top left; iconify, maximize and close at the right, close rightmost, 12-pixel buttons 16
// apart in the 20-pixel title bar (the frame's top extent), close in the 6th to 17th pixel columns
// from the right edge and the 5th to 16th rows from the top.
TEST(WindowCommandsTest, OpenboxsLayoutPutsTheButtonsAtTheRight) {
    // The frame runs from x 100 to 500 and starts at y 200; the pixel columns and rows in the
    // cases below count from the edges at 500 and 200.
    const Rect frame{{100, 200}, {400, 300}};
    const platform::WindowServer::WindowDecoration decoration{frame, 1, 1, 20, 5};
    // The layout inside the XML comment would put close at the left, so it must not be read. The
    // spaces around NLIMC must be trimmed, and a theme that cannot be found must leave the stock
    // measures in place.
    const std::string rc = "<openbox_config><theme><name>NoSuchTheme</name><!-- <titleLayout>CMIL</titleLayout> -->"
                           "<titleLayout> NLIMC </titleLayout></theme></openbox_config>";
    // The empty configuration goes through the same checks as the full one, which pins the stock
    // layout as the answer when no title layout is given.
    for (const auto& layout : {WindowButtonLayout::fromOpenboxConfiguration(rc), WindowButtonLayout::fromOpenboxConfiguration("<openbox_config/>")}) {
        // In order: button size, distance from one button to the next, gap at the side and gap at
        // the top. The side gap 5 is border 1, padding 3 and 1 more; the top gap 4 is 1 + 2 + 1;
        // the size is what the title bar leaves between two such gaps, 20 - 2 × 4 = 12.
        EXPECT_EQ(layout.placesIn(decoration), (WindowButtonLayout::Places{12, 16, 5, 4}));
        struct Case {
            double x, y;
            std::optional<W> expected;
            const char* what;
        };
        // Close starts at 500 - 5 - 12 = 483 and covers x 483 to 494 and y 204 to 215. Each step
        // of 16 to the left gives the next button: maximize covers 467 to 478 and iconify 451 to
        // 462, so 482 falls in the four-pixel gap between two buttons.
        for (const Case& c : std::vector<Case>{{494, 209, W::closeWindow, "close, its rightmost column"},
                                               {483, 204, W::closeWindow, "close, its top left pixel"},
                                               {488, 215, W::closeWindow, "close, its bottom row"},
                                               {495, 209, std::nullopt, "the padding right of close"},
                                               {482, 209, std::nullopt, "between close and maximize"},
                                               {472, 209, W::maximize, "maximize's centre"},
                                               {456, 209, W::minimize, "iconify's centre"},
                                               {440, 209, std::nullopt, "the title left of the buttons"},
                                               {110, 209, std::nullopt, "the window menu at the top left"},
                                               {488, 202, std::nullopt, "the title bar above the buttons"},
                                               {488, 217, std::nullopt, "the title bar below the buttons"},
                                               {488, 222, std::nullopt, "the window's own content just below"},
                                               {488, 240, std::nullopt, "content 40 pixels down"}}) {
            EXPECT_EQ(UIElementInspector::inferredTrafficLightAction(frame, {c.x, c.y}, "com.example.notes", layout, decoration), c.expected)
                << c.what;
        }
        // The point is the centre of maximize from the table, so the missing decoration is what
        // stops the guess. The fixed top-left layout of the first test answers without being
        // handed one.
        EXPECT_EQ(UIElementInspector::inferredTrafficLightAction(frame, {472, 209}, "com.example.notes", layout, std::nullopt), std::nullopt)
            << "no title bar reported, no guess";
        // With a top extent of 0 there is no title bar to hold buttons, even though the
        // decoration's frame matches the window's.
        const platform::WindowServer::WindowDecoration undecorated{frame, 0, 0, 0, 0};
        EXPECT_EQ(UIElementInspector::inferredTrafficLightAction(frame, {472, 209}, "trayer", layout, undecorated), std::nullopt)
            << "a panel has no title bar";
        // The point (472, 10) falls in this other frame, which ends at y 24, and not in the
        // inspected window, which starts at y 200.
        const platform::WindowServer::WindowDecoration other{{{0, 0}, {1280, 24}}, 0, 0, 0, 0};
        EXPECT_EQ(UIElementInspector::inferredTrafficLightAction(frame, {472, 10}, "com.example.notes", layout, other), std::nullopt)
            << "the frame at the point is another window's";
        // Maximized across, openbox drops the side borders: the buttons move one pixel out.
        const platform::WindowServer::WindowDecoration maximized{frame, 0, 0, 20, 1};
        // The same point was padding in the table. Without the side border the gap drops from 5 to
        // 4, so close now covers x 484 to 495.
        EXPECT_EQ(UIElementInspector::inferredTrafficLightAction(frame, {495, 209}, "com.example.notes", layout, maximized), W::closeWindow);
    }
    // A theme with a larger padding and a taller title bar.
    auto layout = WindowButtonLayout::fromOpenboxTitleLayout("NLIMC");
    // The parser must take a value with or without a space after the colon and skip the line that
    // starts with a hash. With no height given, the height follows the width: 5, neither the stock
    // 2 nor the commented 9.
    layout.openboxTheme = WindowButtonLayout::OpenboxTheme::fromThemerc("border.width: 2\npadding.width:5\n# padding.height: 9\n");
    EXPECT_EQ(layout.openboxTheme, (WindowButtonLayout::OpenboxTheme{2, 5, 5}));
    // The same sums with the larger theme: both gaps are 2 + 5 + 1 = 8, the size is 30 - 2 × 8 =
    // 14 and the step is 14 + 5 + 1 = 20.
    EXPECT_EQ(layout.placesIn({frame, 2, 2, 30, 6}), (WindowButtonLayout::Places{14, 20, 8, 8}));
    // A bar of 8 less two gaps of 8 leaves nothing for a button, so there are no places at all
    // instead of a negative size.
    EXPECT_EQ(layout.placesIn({frame, 2, 2, 8, 6}), std::nullopt) << "a title bar too thin for buttons";

    // The colon parts the left side from the right one. Here appmenu answers to the N of the
    // openbox layout, and the three names after the colon to I, M and C in the same order.
    const auto gnome = WindowButtonLayout::fromGnomeButtonLayout("appmenu:minimize,maximize,close");
    // The parser may return nothing, so the result is checked before it is dereferenced.
    ASSERT_TRUE(gnome);
    EXPECT_EQ(gnome->left, WindowButtonLayout::fromOpenboxTitleLayout("NLIMC").left) << "GNOME's stock layout is the same";
    EXPECT_EQ(gnome->right, WindowButtonLayout::fromOpenboxTitleLayout("NLIMC").right);
    EXPECT_EQ(gnome->commandAt(frame, {480, 210}, std::nullopt), std::nullopt) << "GNOME's buttons too are in the title bar only";
    EXPECT_EQ(WindowButtonLayout::fromGnomeButtonLayout("close,minimize"), std::nullopt) << "no colon";
    // C stands before the title L and the other two letters after it, which moves close to the
    // left side and puts D rightmost.
    const auto shaded = WindowButtonLayout::fromOpenboxTitleLayout("CLSD");
    EXPECT_EQ(shaded.commandAt(frame, {110, 209}, decoration), W::closeWindow);
    // (488, 209) is the place that held close in the stock layout. The button now there has no
    // window command, so hitting a button is not enough to get an answer.
    EXPECT_EQ(shaded.commandAt(frame, {488, 209}, decoration), std::nullopt) << "the all-desktops button";
}

TEST(WindowCommandsTest, StandardWindowActionBySubroleAndTitle) {
    using UIElementInspector::standardWindowAction;
    // The arguments are the subrole, the role, the title and a flag. With a known subrole the
    // title may be empty and the role may be missing.
    EXPECT_EQ(standardWindowAction("AXZoomButton", "AXButton", "", false), W::maximize);
    EXPECT_EQ(standardWindowAction("AXMinimizeButton", std::nullopt, "", false), W::minimize);
    EXPECT_EQ(standardWindowAction("AXCloseButton", std::nullopt, "", false), W::closeWindow);
    EXPECT_EQ(standardWindowAction("AXFullScreenButton", std::nullopt, "", false), W::toggleFullScreen);
    // A title that says full screen gives maximize, while the full-screen subrole just above gives
    // the toggle; the two must not be merged.
    EXPECT_EQ(standardWindowAction(std::nullopt, std::nullopt, "フルスクリーン", false), W::maximize);
    // Leading spaces and the closing ellipsis are dropped before the title is compared, and the
    // British spelling is known too. The "Close Window" case below does the same for capitals and
    // a trailing colon.
    EXPECT_EQ(standardWindowAction(std::nullopt, std::nullopt, "  Minimise…", false), W::minimize);
    EXPECT_EQ(standardWindowAction(std::nullopt, std::nullopt, "縮小ボタン", false), W::minimize);
    EXPECT_EQ(standardWindowAction(std::nullopt, "AXButton", " Close Window: ", false), W::closeWindow);
    EXPECT_EQ(standardWindowAction(std::nullopt, "AXMenuItem", "关闭窗口", false), W::closeWindow);
    // An empty role counts like a missing one and does not block the match by title.
    EXPECT_EQ(standardWindowAction(std::nullopt, "", "ウィンドウを閉じる", false), W::closeWindow);
    // The title matches, but static text is no control that could be pressed, so the role
    // overrules it.
    EXPECT_EQ(standardWindowAction(std::nullopt, "AXStaticText", "close window", false), std::nullopt);
    // Subrole, role and title each point to close here; the flag alone turns the result off.
    EXPECT_EQ(standardWindowAction("AXCloseButton", "AXButton", "close window", true), std::nullopt);
    // A bare "close" does not say what is closed, so it must not be taken for the window's close.
    EXPECT_EQ(standardWindowAction(std::nullopt, "AXButton", "close", false), std::nullopt);
}

// Builds a record with its title unchanged, spaces included, and with no shortcut, window command
// or close scope, so that each test sets just the fields it is about.
CapturedClickAction captured(std::string title, std::string bundle = "com.example.notes") {
    CapturedClickAction c;
    c.title = std::move(title);
    c.role = "AXButton";
    c.bundleIdentifier = std::move(bundle);
    c.appName = "Notes";
    c.isInteractive = true;
    return c;
}

TEST(ClickRecordsTest, ResolvedActionAndDefaultName) {
    const ShortcutAction cmdS{{KeyModifier::command}, 1, "S"};
    auto both = captured("Save");
    both.shortcut = cmdS;
    // Both are set to show the order: the shortcut wins, and the window command takes over once
    // the shortcut is reset. The "x" is the rule's name, which plays no part while the record has
    // something of its own.
    both.windowAction = W::minimize;
    EXPECT_EQ(both.resolvedAction("x"), ActionModel::shortcut(cmdS));
    both.shortcut.reset();
    EXPECT_EQ(both.resolvedAction("x"), ActionModel::window(W::minimize));

    // A close-window title: a tab's close never becomes the window's close.
    auto closing = captured(" close window ");
    // With the tab scope the same title falls through to a press on the element, its title trimmed
    // to "close window". With the window scope or no scope it becomes the window command.
    closing.actionScope = CloseTargetScope::tabOrEditor;
    EXPECT_EQ(closing.resolvedAction("x"),
              ActionModel::uiElementPress(UIElementAction{"com.example.notes", "Notes", "close window", "AXButton", std::nullopt}));
    closing.actionScope = CloseTargetScope::windowOrWorkspace;
    EXPECT_EQ(closing.resolvedAction("x"), ActionModel::window(W::closeWindow));
    closing.actionScope.reset();
    EXPECT_EQ(closing.resolvedAction("x"), ActionModel::window(W::closeWindow));

    // Nothing to press: the rule's name decides, else nothing.
    auto anonymous = captured("", "");
    // The rule's name is trimmed and compared without regard to case, so " Minimize " gives the
    // command, while "Send" names no window command and yields nothing.
    EXPECT_EQ(anonymous.resolvedAction(" Minimize "), ActionModel::window(W::minimize));
    EXPECT_EQ(anonymous.resolvedAction("Send"), ActionModel::none());

    // The fields are added one at a time to show the order for names: the application's name for a
    // blank title, then the shortcut's text, then the window command. Here the window command
    // beats the shortcut, the reverse of the order in which the action is resolved.
    auto blank = captured("   ");
    EXPECT_EQ(blank.defaultName(), "Notes");
    blank.shortcut = cmdS;
    EXPECT_EQ(blank.defaultName(), cmdS.desktopText());
    blank.windowAction = W::closeWindow;
    EXPECT_EQ(blank.defaultName(), displayName(W::closeWindow));
    EXPECT_EQ(captured(" Save ").defaultName(), "Save");

    auto aliased = captured("Save");
    aliased.identifier = "old";
    // The setter must replace the older value in identifier, since both names read the same value,
    // and the passive copy must carry it into the element action.
    aliased.setAxIdentifier("save-button");
    EXPECT_EQ(aliased.identifier, "save-button");
    EXPECT_EQ(aliased.axIdentifier(), "save-button");
    EXPECT_EQ(aliased.asPassiveClick().elementAction(),
              (UIElementAction{"com.example.notes", "Notes", "Save", "AXButton", std::string("save-button")}));
}

TEST(ClickRecordsTest, IdentityOfAWindowScopeWithoutCommand) {
    PassiveClickAction click;
    // A window scope without a window command gets the identity of the close command, so both
    // forms of the same click compare equal.
    click.actionScope = CloseTargetScope::windowOrWorkspace;
    EXPECT_EQ(click.identity(), "window:closeWindow");
    click.actionScope.reset();
    click.shortcut = ShortcutAction{{KeyModifier::command, KeyModifier::shift}, 1, "S"};
    // The identity is made of the modifiers and the key code 1; the label "S" is not in it.
    EXPECT_EQ(click.identity(), "shortcut:cmd+shift:1");
}

TEST(ClickRecordsTest, ShortcutFromMenuItemCommandCharacter) {
    using UIElementInspector::shortcut;
    // Missing, empty and several spaces all mean no shortcut, whatever the modifiers. A single
    // space is different: it is the space key, as the next check shows.
    for (const auto& empty : {std::optional<std::string>{}, std::optional<std::string>(""), std::optional<std::string>("   ")}) {
        EXPECT_EQ(shortcut(empty, 0), std::nullopt);
        EXPECT_EQ(shortcut(empty, 9), std::nullopt);
    }
    const auto space = shortcut(std::string(" "), 0);
    ASSERT_TRUE(space);
    EXPECT_EQ(space->modifiers, std::vector{KeyModifier::command});
    // In these modifier numbers Command is implied, and 8 takes it away. So 0 gives Command alone,
    // 8 gives none, 9 = 8 + 1 gives Shift alone, and 7 = 1 + 2 + 4 gives Shift, Option and Control
    // on top of Command.
    const auto returnKey = shortcut(std::string("\r"), 8);
    ASSERT_TRUE(returnKey);
    EXPECT_TRUE(returnKey->modifiers.empty());
    EXPECT_TRUE(shortcut(std::string("\t"), 0));
    const auto shiftOnly = shortcut(std::string("S"), 9);
    ASSERT_TRUE(shiftOnly);
    EXPECT_EQ(shiftOnly->modifiers, std::vector{KeyModifier::shift});
    const auto all = shortcut(std::string("S"), 7);
    ASSERT_TRUE(all);
    // The vectors are compared in order, so the modifiers must come out in this fixed sequence.
    EXPECT_EQ(all->modifiers, (std::vector{KeyModifier::command, KeyModifier::shift, KeyModifier::option, KeyModifier::control}));
    const auto plain = shortcut(std::string("a"), 8);
    ASSERT_TRUE(plain);
    // 0 is the real key code of A, so it must not be read as "no key".
    EXPECT_EQ(plain->keyCode, 0);
}

TEST(SlowInspectClickAggregatorTest, WindowsAndCooldown) {
    // The arguments are the slow threshold in milliseconds, the length of a counting window in
    // seconds and the cooldown in seconds.
    SlowInspectClickAggregator aggregator(35, 60, 60);
    EXPECT_EQ(aggregator.flushPending(), std::nullopt);
    EXPECT_EQ(aggregator.record(34.9, false, 0), std::nullopt);
    EXPECT_EQ(aggregator.flushPending(), std::nullopt); // below the threshold opens nothing
    // Infinity is above the threshold and would spoil the average and the maximum, so values that
    // are not finite or are negative are dropped before they can open a window.
    for (double bad : {-1.0, std::numeric_limits<double>::infinity(), std::nan("")}) aggregator.record(bad, true, 0);
    EXPECT_EQ(aggregator.flushPending(), std::nullopt);

    // This slow read opens the window at second 0. 35 is exactly the threshold and counts, and
    // 59.9 is still inside the window.
    EXPECT_EQ(aggregator.record(40, true, 0), std::nullopt);
    EXPECT_EQ(aggregator.record(60, false, 10), std::nullopt);
    EXPECT_EQ(aggregator.record(35, true, 59.9), std::nullopt);
    // At second 60 the window is over, so this call returns its summary although its own 1 ms is
    // fast and is not counted. The average is (40 + 60 + 35) / 3 = 45, and the passive reads are
    // the 40 and the 35.
    const auto summary = aggregator.record(1, false, 60);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->count, 3);
    EXPECT_EQ(summary->passiveCount, 2);
    EXPECT_DOUBLE_EQ(summary->avgMs, 45);
    EXPECT_DOUBLE_EQ(summary->maxMs, 60);
    EXPECT_EQ(aggregator.flushPending(), std::nullopt); // the fast closing call opened no window

    aggregator.record(40, false, 100);
    aggregator.record(60, false, 101);
    // The window opened at 100, so a time of 50 lies before its start. The summary comes out at
    // once, with (40 + 60) / 2 = 50, instead of waiting for the clock to catch up.
    const auto back = aggregator.record(1, false, 50); // the clock went back
    ASSERT_TRUE(back);
    EXPECT_DOUBLE_EQ(back->avgMs, 50);

    EXPECT_TRUE(aggregator.shouldFlushFlightRecorder(1000));
    // 30 seconds after the granted flush is too early. The refusal must not restart the cooldown,
    // or the call at 1060 would fail as well.
    EXPECT_FALSE(aggregator.shouldFlushFlightRecorder(1030));
    EXPECT_TRUE(aggregator.shouldFlushFlightRecorder(1060));
    aggregator.reset();
    // This is one second after the last granted flush, so it passes because the reset forgot that
    // time.
    EXPECT_TRUE(aggregator.shouldFlushFlightRecorder(1061));

    // Unusable settings are raised to a floor: the threshold to 0, the window and the cooldown to
    // 1 second, also when the value is not a number.
    const SlowInspectClickAggregator clamped(-5, 0.2, std::nan(""));
    EXPECT_EQ(clamped.thresholdMs, 0);
    EXPECT_EQ(clamped.windowSeconds, 1);
    EXPECT_EQ(clamped.flightFlushCooldown, 1);
}

} // namespace
} // namespace morvane
