// The rule editor's logic without widgets: the layout sizes, the stroke pictures, the stroke entry,
// the checks in their order, the names it proposes and the script-risk step.
#include "MorvaneApp/AppState/Editor/AdaptiveLayoutMetrics.hpp"
#include "MorvaneApp/AppState/Editor/RuleEditorModel.hpp"
#include "MorvaneApp/AppState/Editor/StrokeEntry.hpp"
#include "MorvaneApp/AppState/Editor/StrokePreview.hpp"
#include "MorvaneApp/AppState/Editor/StrokeStudioEvaluation.hpp"

#include "MorvaneCore/Actions/AIActionType.hpp"
#include "MorvaneCore/Actions/VirtualKeyCode.hpp"
#include "MorvaneCore/Actions/WindowActionType.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace morvane::app {
namespace {

using platform::Point;

// The language is a setting of the shared manager, and many checks compare English texts
// literally. The fixture therefore switches to English for the test and puts back the language it
// found, so other tests keep theirs.
class EnglishTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = LocalizationManager::shared().currentLanguage();
        LocalizationManager::shared().setLanguage(AppLanguage::en);
    }
    void TearDown() override { LocalizationManager::shared().setLanguage(previous_); }

private:
    AppLanguage previous_ = AppLanguage::system;
};

// The pattern goes into the rule twice, as its text and inside its gesture type. A test that wants
// a trackpad rule has to replace the gesture type itself, since the type decides whether the rule
// holds a stroke.
GestureRule strokeRule(std::string pattern, std::string name = "Rule", bool enabled = true) {
    return GestureRule{UUID::random(), std::move(name), pattern, GestureType::mouseStroke(pattern),
                       ActionModel::window(WindowActionType::maximize), enabled, true};
}

ShortcutAction cmd(VirtualKeyCode::Code code, std::string display) { return ShortcutAction{{KeyModifier::command}, code, std::move(display)}; }

// ---- Layout sizes ---------------------------------------------------------------------------------

TEST(AdaptiveLayoutMetricsTest, TheWorkedScreenHeights) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Here height is the screen height handed in, canvas the drawing area, content the full height
    // of the form, and visible the part the scroll container shows.
    struct Row {
        bool actionOnly, locked, hint;
        double height;
        double canvas, content;
        bool compact, scrolls;
        double visible;
    };
    // The rows follow from a visible limit of height - 228. At 811 that is 583; the regular form
    // needs 454 besides the canvas, which leaves 129. At 900 the canvas stops at 165. At 800 only
    // 118 would be left, so the form turns compact, needs 392 and gets a canvas of 130. At 700 the
    // canvas is held at 90, the content is 482 and the limit 472, so it scrolls. At 400 the
    // visible part is held at 200. A height of 250 or NaN gives the same result as 811.
    const Row rows[] = {
        {false, false, false, 811, 129, 583, false, false, 583},
        {false, false, false, 900, 165, 619, false, false, 619},
        {false, false, false, 808, 126, 580, false, false, 580},
        {false, false, false, 800, 130, 522, true, false, 522},
        {false, false, false, 700, 90, 482, true, true, 472},
        {false, false, false, 400, 90, 482, true, true, 200},
        {false, false, false, 250, 129, 583, false, false, 583},
        {false, false, false, nan, 129, 583, false, false, 583},
        {true, false, false, 811, 130, 280, false, false, 280},
        {true, false, false, 500, 130, 280, false, true, 272},
        {false, true, true, 811, 180, 474, false, false, 474},
        {false, true, false, 811, 180, 452, false, false, 452},
        {false, true, true, 600, 90, 384, true, true, 372},
    };
    for (const auto& r : rows) {
        // Names the row in a failure, since all rows share the checks below.
        SCOPED_TRACE(::testing::Message() << "height " << r.height << " actionOnly " << r.actionOnly << " locked " << r.locked);
        // The hint matters only through the content height in these rows: at 811 the locked layout
        // is 474 with it and 452 without, a difference of 22, while the canvas stays at 180.
        const auto m = AdaptiveLayoutMetrics::make(r.actionOnly, r.locked, r.hint, r.height);
        EXPECT_EQ(m.canvasHeight, r.canvas);
        EXPECT_EQ(m.contentHeight, r.content);
        EXPECT_EQ(m.isCompact, r.compact);
        EXPECT_EQ(m.usesScrollContainer, r.scrolls);
        EXPECT_EQ(m.scrollContainerHeight, r.visible);
    }
    // Compact normal layouts use the compact sizes; the locked layout keeps the regular ones.
    EXPECT_EQ(AdaptiveLayoutMetrics::make(false, false, false, 700).fieldHeight, 26);
    EXPECT_EQ(AdaptiveLayoutMetrics::make(false, true, true, 600).fieldHeight, 28);
}

// The result stays between 340 and 460: a screen of 500 gives 360, 900 is held at the top and 400
// at the bottom. A screen of 300 does not get the lower bound but 460, the same as a height that
// is not finite.
TEST(AdaptiveLayoutMetricsTest, ExpandedPadHeight) {
    EXPECT_EQ(expandedCanvasPanelHeight(300), 460);
    EXPECT_EQ(expandedCanvasPanelHeight(std::numeric_limits<double>::infinity()), 460);
    EXPECT_EQ(expandedCanvasPanelHeight(500), 360);
    EXPECT_EQ(expandedCanvasPanelHeight(900), 460);
    EXPECT_EQ(expandedCanvasPanelHeight(400), 340);
}

// ---- Stroke pictures --------------------------------------------------------------------------------

TEST(StrokePreviewTest, PreviewPathsOfEveryShape) {
    // One step is 130 wide on this canvas and is centred on x = 200, so it runs from 135 to 265.
    const auto right = StrokePreview::strokePreviewPoints("R", 400, 200);
    ASSERT_EQ(right.size(), 2u);
    EXPECT_EQ(right[0], (Point{135, 100}));
    EXPECT_EQ(right[1], (Point{265, 100}));

    const auto circle = StrokePreview::strokePreviewPoints("CIRCLE", 400, 200);
    // A full turn in 24 steps has 25 points, because the start is repeated to close the ring.
    ASSERT_EQ(circle.size(), 25u);
    EXPECT_NEAR(circle.front().x, 200, 1e-9);
    // The circle starts at the top: centre 100 minus radius 68 is 32, as y grows downwards.
    EXPECT_NEAR(circle.front().y, 32, 1e-9);
    EXPECT_NEAR(circle[6].x, 268, 1e-9); // a quarter turn later: clockwise on screen, to the right
    for (const auto& p : circle) EXPECT_NEAR(std::hypot(p.x - 200, p.y - 100), 68, 1e-9);

    // Vertical: capped at 96 per step; up goes up the screen.
    const auto up = StrokePreview::strokePreviewPoints("U", 400, 200);
    ASSERT_EQ(up.size(), 2u);
    // The area left for drawing is 166 high, so the cap of 96 decides.
    EXPECT_NEAR(up[0].y - up[1].y, std::min(166.0, 96.0), 1e-9);

    // A return path is horizontal: range y is 0.
    const auto back = StrokePreview::strokePreviewPoints("LR", 400, 200);
    // Two steps give three points, and the last falls on the first, at x = 265.
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back.front(), back.back());
    EXPECT_EQ(back[1].x, 200 - 0.5 * 130); // the box centre is half a step left

    // A diagonal and a turn: fitted into both spans, centred.
    const auto turn = StrokePreview::strokePreviewPoints("↘U", 400, 200);
    ASSERT_EQ(turn.size(), 3u);
    // The height decides: 260 / 0.78 is about 333 and 166 / 1.0 is 166, so the scale is 166 and
    // the diagonal runs about 129.5 to the right.
    const double scale = std::min(260 / 0.78, 166 / 1.0); // spans 0.78 wide, 1 tall
    EXPECT_NEAR(turn[1].x - turn[0].x, 0.78 * scale, 1e-9);

    // A small canvas is treated as 180 by 54.
    const auto small = StrokePreview::strokePreviewPoints("R", 50, 20);
    // Half of the minimum height of 54, not half of the 20 passed in.
    EXPECT_EQ(small[0].y, 27);

    // A repeated direction is not a valid stroke, so it gives no points, just like an empty
    // pattern. Callers must be ready for an empty list.
    EXPECT_TRUE(StrokePreview::strokePreviewPoints("DD", 400, 200).empty());
    EXPECT_TRUE(StrokePreview::strokePreviewPoints("", 400, 200).empty());
}

TEST(StrokePreviewTest, FittedDisplayPoints) {
    const platform::Rect pad{{0, 0}, {300, 200}};
    // Inside the 10-point margin: unchanged.
    const std::vector<Point> inside{{20, 20}, {280, 180}};
    // The points come back exactly as they were, neither scaled nor centred.
    EXPECT_EQ(StrokePreview::fittedDisplayPoints(inside, pad), inside);
    // Wider than the pad's fit area: scaled into the 16-inset rectangle and centred.
    const std::vector<Point> wide{{-50, 100}, {350, 100}, {350, 140}};
    const auto fitted = StrokePreview::fittedDisplayPoints(wide, pad);
    // The stroke spans 400, from -50 to 350, and the pad offers 300 - 2 * 16 = 268. The height of
    // 40 fits easily, so the width sets the one scale used for both axes.
    const double scale = 268.0 / 400.0;
    EXPECT_NEAR(fitted[0].x, 16, 1e-9);
    EXPECT_NEAR(fitted[1].x, 284, 1e-9);
    EXPECT_NEAR(fitted[2].y - fitted[1].y, 40 * scale, 1e-9);
    // The short axis is centred: the middle of the stroke's height falls on the middle of the pad.
    EXPECT_NEAR((fitted[0].y + fitted[2].y) / 2, 100, 1e-9);
    // Fits at full size but touches the edge: only pushed inward.
    const std::vector<Point> edge{{2, 50}, {100, 60}};
    const auto pushed = StrokePreview::fittedDisplayPoints(edge, pad);
    // The leftmost point moves from 2 to 16. The second point moves by the same 14, from 100 to
    // 114, so the shape is kept, and y is left alone because nothing is too close to the top or
    // bottom.
    EXPECT_EQ(pushed[0], (Point{16, 50}));
    EXPECT_EQ(pushed[1], (Point{114, 60}));
    const std::vector<Point> bottomRight{{250, 150}, {299, 199}};
    // The same at the far corner: 299 goes to 300 - 16 = 284 and 199 to 200 - 16 = 184, both moved
    // by 15.
    EXPECT_EQ(StrokePreview::fittedDisplayPoints(bottomRight, pad)[1], (Point{284, 184}));
    // A pad of 36 or less, and a single point, draw the raw points.
    EXPECT_EQ(StrokePreview::fittedDisplayPoints(edge, {{0, 0}, {36, 200}}), edge);
    // A single point has no extent to fit, so it is returned even though it lies outside the pad.
    EXPECT_EQ(StrokePreview::fittedDisplayPoints({{-5, -5}}, pad), (std::vector<Point>{{-5, -5}}));
}

// ---- Stroke entry -----------------------------------------------------------------------------------

TEST_F(EnglishTest, StrokeTokensWithUndoAndClear) {
    struct Tap {
        const char* field;
        const char* token;
        const char* result;
    };
    // A token equal to the last one is ignored, as a stroke cannot repeat a direction, but the
    // same direction may return later, as in "URU". The circle cannot be combined, so a direction
    // replaces it. The field is normalised on the way: "ur" becomes "UR" and "↑→" becomes "UR",
    // while diagonals stay as arrows.
    for (const auto& t : {Tap{"", "U", "U"}, Tap{"U", "U", "U"}, Tap{"UR", "U", "URU"}, Tap{"CIRCLE", "L", "L"}, Tap{"ur", "D", "URD"},
                          Tap{"↑→", "↗", "UR↗"}, Tap{"U↗", "↗", "U↗"}}) {
        EXPECT_EQ(StrokeEntry::appendToken(t.field, t.token), t.result) << t.field << " + " << t.token;
    }
    struct Undo {
        const char* field;
        const char* result;
    };
    // Undo takes away one token, not one byte: "CIRCLE" goes as a whole, and so does a diagonal
    // arrow, which takes several bytes in UTF-8. An empty field stays empty.
    for (const auto& u : {Undo{"CIRCLE", ""}, Undo{"U", ""}, Undo{"", ""}, Undo{"URD", "UR"}, Undo{"U↗", "U"}, Undo{"↘L", "↘"}}) {
        EXPECT_EQ(StrokeEntry::undoToken(u.field), u.result) << u.field;
    }
    EXPECT_EQ(StrokeEntry::cardinalToken(2), "U");
    // There are four tokens in each set, so the valid indexes are 0 to 3. An index outside them
    // gives no token.
    EXPECT_EQ(StrokeEntry::cardinalToken(4), std::nullopt);
    EXPECT_EQ(StrokeEntry::diagonalToken(3), "↘");
    EXPECT_EQ(StrokeEntry::diagonalToken(-1), std::nullopt);
}

TEST_F(EnglishTest, ConflictHintAgainstTheProfilesRules) {
    // Each of the four rules holds a stroke in a different way, and the checks below tell which of
    // them block it.
    auto edited = strokeRule("UR", "Edited");
    auto disabled = strokeRule("L", "Off rule", false);
    auto ai = strokeRule("D", "Old AI");
    ai.action = ActionModel::ai(AIActionType::translateSelection);
    // A copy with a new id, so it is not skipped as the edited rule. Its pattern text says "RD",
    // but its gesture type is a pinch, so it must not block that stroke.
    auto pinch = edited;
    pinch.id = UUID::random();
    pinch.pattern = "RD";
    pinch.gestureType = GestureType::trackpadPinch(GestureType::PinchDirection::pinchIn);
    // The check on "D" rests on this: the stroke is free only because the action of its rule is
    // not available.
    ASSERT_FALSE(ai.action.isAvailable());
    const std::vector<GestureRule> rules{edited, disabled, ai, pinch};

    // An empty field is a state of its own and not an error, so the hint waits and does not
    // complain.
    EXPECT_EQ(StrokeEntry::hint("", rules, edited.id).kind, StrokeEntry::Hint::Kind::waiting);
    EXPECT_EQ(StrokeEntry::hint("", rules, edited.id).text, "Draw or tap a direction…");
    EXPECT_EQ(StrokeEntry::hint("UU", rules, edited.id).text, "No consecutive duplicate directions");
    // The edited rule's own stroke is available; so are an unavailable AI rule's and a trackpad rule's.
    EXPECT_EQ(StrokeEntry::hint("ur", rules, edited.id).kind, StrokeEntry::Hint::Kind::available);
    EXPECT_EQ(StrokeEntry::hint("D", rules, edited.id).kind, StrokeEntry::Hint::Kind::available);
    EXPECT_EQ(StrokeEntry::hint("RD", rules, edited.id).kind, StrokeEntry::Hint::Kind::available);
    // A disabled rule still holds its stroke; without an edited rule, "UR" is taken too.
    const auto taken = StrokeEntry::hint("←", rules, edited.id);
    // The arrow is normalised to "L" before the comparison, which is how it meets the disabled
    // rule.
    EXPECT_EQ(taken.kind, StrokeEntry::Hint::Kind::conflict);
    EXPECT_EQ(taken.conflict->id, disabled.id);
    EXPECT_NE(taken.text.find("Off rule"), std::string::npos);
    // The edited rule is skipped by its id alone. Without that id its own stroke is reported as
    // taken.
    EXPECT_EQ(StrokeEntry::hint("UR", rules, std::nullopt).conflict->id, edited.id);
}

TEST(StrokeEntryTest, RecognisesDrawnStrokes) {
    std::vector<Point> right;
    // A straight line of 31 points, 4 apart, as a steady drag would give.
    for (int x = 0; x <= 120; x += 4) right.push_back({double(x), 50});
    EXPECT_EQ(StrokeEntry::recognizeRecordingStroke(right, {}), "R");
    // The path goes right along the first line and then down from its end, so "RD" is expected.
    std::vector<Point> downLeft = right;
    for (int y = 54; y <= 170; y += 4) downLeft.push_back({120, double(y)});
    EXPECT_EQ(StrokeEntry::recognizeRecordingStroke(downLeft, {}), "RD");
    std::vector<Point> loop;
    // Forty steps over a full turn, so the last point falls on the first and the loop is closed.
    for (int k = 0; k <= 40; ++k) {
        const double a = k / 40.0 * 2 * std::numbers::pi;
        loop.push_back({150 + 80 * std::cos(a), 150 + 80 * std::sin(a)});
    }
    EXPECT_EQ(StrokeEntry::recognizeRecordingStroke(loop, {}), "CIRCLE");
    EXPECT_EQ(StrokeEntry::recognizeRecordingStroke({{5, 5}}, {}), "");
    // A movement of about 3.2 is too short to be a direction. An empty result means that nothing
    // was recognised.
    EXPECT_EQ(StrokeEntry::recognizeRecordingStroke({{5, 5}, {8, 6}}, {}), "");
}

// ---- Checks, names, risk ------------------------------------------------------------------------------

RuleEditorModel::Input input(std::string name, std::string pattern, ActionControls controls, int trigger = 0) {
    return {std::move(name), std::move(pattern), trigger, std::move(controls)};
}

// An empty optional stands for a recorder in which nothing has been recorded yet.
ActionControls shortcutControls(std::optional<ShortcutAction> s) {
    ActionControls c;
    c.categoryID = ActionCategory::shortcut;
    c.recordedShortcut = std::move(s);
    return c;
}

ActionControls scriptControls(std::string text) {
    ActionControls c;
    c.categoryID = ActionCategory::script;
    c.scriptText = std::move(text);
    return c;
}

TEST_F(EnglishTest, ValidationOrderAndTexts) {
    const auto taken = strokeRule("UR", "Taken");
    // Keeps the pattern text "UR" but holds a pinch trigger. It is there for the taken-trigger
    // row, and it must not count as a second owner of the stroke.
    auto pinchRule = taken;
    pinchRule.id = UUID::random();
    pinchRule.gestureType = GestureType::trackpadPinch(GestureType::PinchDirection::pinchOut);
    const std::vector<GestureRule> rules{taken, pinchRule};
    // The index is looked up through a throwaway model, so the test does not depend on the order
    // of the trigger choices.
    const int pinchOut = int(*RuleEditorModel({}).triggerIndex(pinchRule.gestureType));
    struct Row {
        const char* what;
        RuleEditorModel::Input in;
        std::string message;
        EditorControl focus;
    };
    // Several rows are wrong in two ways, so the message shows which check ran first: the form of
    // the pattern, then whether the stroke or trigger is taken, then the action. "↑→" is compared
    // as "UR", and the message shows the normalised form. The focus names the control the person
    // has to correct.
    const Row rows[] = {
        // The pattern comes first even when the action is missing too.
        {"invalid pattern", input("", "UU", shortcutControls(std::nullopt)),
         "Use ↑↓←→, diagonals (↖↗↙↘), or circle (⭕) with no repeated consecutive directions.", EditorControl::patternField},
        {"empty pattern", input("", "", shortcutControls(cmd(VirtualKeyCode::w, "W"))),
         "Use ↑↓←→, diagonals (↖↗↙↘), or circle (⭕) with no repeated consecutive directions.", EditorControl::patternField},
        {"taken stroke", input("", "↑→", shortcutControls(std::nullopt)),
         "A gesture rule with pattern [UR] already exists in this profile. Please use another combination.", EditorControl::patternField},
        {"taken trigger", input("", "", shortcutControls(std::nullopt), pinchOut),
         L10n::tr("gestures.editor.duplicate_trigger", pinchRule.gestureType.displayName()), EditorControl::triggerPopup},
        {"no shortcut", input("", "L", shortcutControls(std::nullopt)), L10n::tr("gestures.modal.invalid_shortcut"),
         EditorControl::shortcutRecorder},
        {"blank script", input("", "L", scriptControls(" \n\t")), "Enter a script.", EditorControl::commandField},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // A fresh model for each row, since a model remembers the name state between calls.
        RuleEditorModel model({});
        const auto built = model.buildRule(r.in, rules);
        ASSERT_FALSE(built.has_value());
        // A placeholder that was not filled in would show as a percent sign in the message.
        EXPECT_EQ(built.error().message.find("%"), std::string::npos);
        EXPECT_EQ(built.error().message, r.message);
        EXPECT_EQ(built.error().focus, r.focus);
    }
    // A popup without a selection refuses without a message.
    RuleEditorModel model({});
    ActionControls none;
    none.categoryID = ActionCategory::window;
    // An index of -1 is a popup with nothing selected.
    none.windowIndex = -1;
    // The failure is still an error, so nothing is saved, but it carries no message and no focus
    // beyond the defaults.
    EXPECT_EQ(model.buildRule(input("", "L", none), rules).error(), ValidationFailure{});

    // Saving an edited rule unchanged is not a duplicate of itself.
    RuleEditorModel editing({.rule = taken});
    ActionControls window;
    window.categoryID = ActionCategory::window;
    window.windowIndex = 0;
    // The rule list contains the edited rule itself, and it is left out by its id. The pinch rule
    // with the same pattern text does not count either, as its trigger is another one.
    const auto saved = editing.buildRule(input(taken.name, taken.pattern, window), rules);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->id, taken.id);
    // The unchanged trigger index of 0 keeps the rule a mouse stroke.
    EXPECT_EQ(saved->gestureType, GestureType::mouseStroke("UR"));
}

TEST_F(EnglishTest, NewRulesAndTheirNames) {
    // A script rule under pinch in, no name: the trigger's compact form and display name.
    RuleEditorModel pinch({});
    const auto pinchIn = GestureType::trackpadPinch(GestureType::PinchDirection::pinchIn);
    // The empty pattern is accepted here, because the chosen trigger is not a stroke.
    auto rule = pinch.buildRule(input("", "", scriptControls("echo hi"), int(*pinch.triggerIndex(pinchIn))), {});
    ASSERT_TRUE(rule.has_value());
    // The pattern is filled from the trigger, so the rule is not saved with an empty one.
    EXPECT_EQ(rule->pattern, pinchIn.compactTrigger());
    EXPECT_EQ(rule->gestureType, pinchIn);
    EXPECT_EQ(rule->name, "Touchpad Pinch In");
    EXPECT_FALSE(rule->nameIsCustom);
    // The id exists before the save, so a caller can refer to the new rule while it is still a
    // draft.
    EXPECT_EQ(rule->id, pinch.draftID());
    EXPECT_EQ(rule->action, ActionModel::shellScript("echo hi"));

    RuleEditorModel circle({});
    EXPECT_EQ(circle.buildRule(input("", "⭕", scriptControls("x")), {})->name, "Gesture ⭕");
    RuleEditorModel upRight({});
    // A name of blanks counts as no name, and the proposed one uses the normalised pattern.
    EXPECT_EQ(upRight.buildRule(input("  ", "ur", scriptControls("x")), {})->name, "Gesture UR");

    // Presets rename while the name is the editor's own; a typed name stays.
    RuleEditorModel presets({});
    // Stands for the text field. A proposal returns the new text, or nothing when the field is to
    // stay as it is, and value_or covers both.
    std::string name;
    const auto& table = quickActionPresets();
    // The indexes used in this and later tests go up to 7, so a shorter table would be read past
    // its end.
    ASSERT_EQ(table.size(), 8u);
    auto controls = *presets.applyingPreset(0, shortcutControls(std::nullopt));
    name = presets.applyProposal(table[0].title(), name).value_or(name);
    EXPECT_EQ(name, "Back");
    controls = *presets.applyingPreset(4, controls);
    // "Back" was put there by the editor and not typed, so the second preset may replace it.
    name = presets.applyProposal(table[4].title(), name).value_or(name);
    EXPECT_EQ(name, "Left Half");
    EXPECT_EQ(controls.categoryID, ActionCategory::window);
    auto saved = presets.buildRule(input(name, "L", controls), {});
    EXPECT_EQ(saved->name, "Left Half");
    EXPECT_FALSE(saved->nameIsCustom);

    RuleEditorModel typed({});
    typed.nameEdited("My move");
    // Refused because nameEdited has marked the name as the person's own.
    EXPECT_EQ(typed.applyProposal(table[5].title(), "My move"), std::nullopt);
    saved = typed.buildRule(input("My move", "L", *typed.applyingPreset(5, {})), {});
    EXPECT_EQ(saved->name, "My move");
    EXPECT_TRUE(saved->nameIsCustom);

    // A stale proposal (a preset title over another action) gives way to the chosen action's name.
    RuleEditorModel stale({});
    // The field now holds the title of preset 6, but the rule is saved with a script.
    name = stale.applyProposal(table[6].title(), "").value_or("");
    saved = stale.buildRule(input(name, "L", scriptControls("ls")), {});
    EXPECT_EQ(saved->name, "Gesture L");
    EXPECT_FALSE(saved->nameIsCustom);

    // Back is this desktop's Alt+Left; a shortcut recorded by hand that equals a preset matches it
    // whatever its key label says.
    EXPECT_EQ(table[0].action, ActionModel::shortcut(ShortcutAction{{KeyModifier::option}, VirtualKeyCode::leftArrow, "←"}));
    EXPECT_TRUE(actionsMatch(ActionModel::shortcut(ShortcutAction{{KeyModifier::option}, VirtualKeyCode::leftArrow, "x"}), table[0].action));
    // Command with the left bracket is a different key and modifier, so it does not pass for Back.
    EXPECT_FALSE(actionsMatch(ActionModel::shortcut(cmd(VirtualKeyCode::leftBracket, "[")), table[0].action));
    EXPECT_EQ(table[2].action, ActionModel::shortcut(cmd(VirtualKeyCode::w, "W")));
    // The label was recorded as "w" but comes out as "W", the label that preset 2 carries for the
    // same keys.
    EXPECT_EQ(RuleEditorModel::describedAction(shortcutControls(cmd(VirtualKeyCode::w, "w")))->as<ActionModel::Shortcut>()->shortcut.keyDisplay, "W");
}

// A recorded shortcut fills the name with its keys; what the person then types before or after
// that suggestion is their name, not the suggestion with their words added. A suggestion edited
// inside, or a name of their own, stays as typed.
TEST_F(EnglishTest, ANameTypedOverASuggestionReplacesIt) {
    // The field value is the text the editor should write back, and nullopt means that it leaves
    // the typed text alone.
    struct Row {
        const char* typed;
        std::optional<std::string> field;
        bool custom;
    };
    // With "F5" suggested, "F5Reload fixture" loses the suggestion in front and "ReloadF5" loses
    // it at the end. "F5 " leaves just a blank, which is no name, so the editor goes on managing
    // it. "F" is an edit inside the suggestion and becomes a name as typed. An emptied field goes
    // back to the editor.
    const Row rows[] = {
        {"F5Reload fixture", "Reload fixture", true},
        {"ReloadF5", "Reload", true},
        {"F5 ", " ", false},
        {"F", std::nullopt, true},
        {"", std::nullopt, false},
    };
    for (const auto& row : rows) {
        RuleEditorModel model({});
        // The suggestion must come first: nameEdited compares the typed text with the last
        // proposal.
        const auto suggested = model.applyProposal("F5", "");
        ASSERT_EQ(suggested, "F5");
        EXPECT_EQ(model.nameEdited(row.typed), row.field) << row.typed;
        EXPECT_EQ(model.isNameAutoManaged(), !row.custom) << row.typed;
        // What the field holds afterwards: the text written back, or what was typed if nothing is
        // written back.
        const std::string shown = row.field.value_or(row.typed);
        const auto saved = model.buildRule(input(shown, "L", shortcutControls(std::nullopt)), {});
        if (row.custom && saved) {
            EXPECT_EQ(saved->name, shown) << row.typed;
        }
    }
    // Once the name is the person's own, more typing is taken as it is.
    RuleEditorModel own({});
    (void)own.applyProposal("F5", "");
    ASSERT_EQ(own.nameEdited("F5Reload"), "Reload");
    // The same text is cut to "Reload" in the table above. Here it stays, because the name already
    // belongs to the person and there is no suggestion left to remove.
    EXPECT_EQ(own.nameEdited("ReloadF5"), std::nullopt);
    EXPECT_EQ(own.applyProposal("F6", "ReloadF5"), std::nullopt) << "a later recording keeps the typed name";
}

TEST_F(EnglishTest, EditingKeepsWhatTheUserDidNotChange) {
    // An empty name that is not marked as custom, so the editor is free to name the rule.
    auto rule = strokeRule("RD", "", true);
    rule.nameIsCustom = false;
    rule.action = ActionModel::shortcut(cmd(VirtualKeyCode::w, "W"));
    // Switched off, so the checks after saving can tell a kept switch from one set to its usual
    // value.
    rule.isEnabled = false;
    RuleEditorModel model({.rule = rule});
    EXPECT_TRUE(model.isNameAutoManaged());
    EXPECT_EQ(model.initialPatternText(), "RD");
    EXPECT_EQ(model.initialControls().recordedShortcut, rule.action.as<ActionModel::Shortcut>()->shortcut);
    // Only the action changes: the stroke, the id and the switch stay.
    auto saved = model.buildRule(input(model.initialNameText(), model.initialPatternText(), *model.applyingPreset(6, {})), {rule});
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->id, rule.id);
    EXPECT_EQ(saved->pattern, "RD");
    // A save does not switch a rule on unless the model was opened with autoEnableOnSave.
    EXPECT_FALSE(saved->isEnabled);
    EXPECT_EQ(saved->action, ActionModel::window(WindowActionType::maximize));
    EXPECT_EQ(saved->name, displayName(WindowActionType::maximize)); // the old automatic name followed the action
    // Clearing a custom name gives the automatic one.
    auto custom = rule;
    custom.name = "Mine";
    custom.nameIsCustom = true;
    // The copy is still switched off, so the enabled result below comes from autoEnableOnSave.
    RuleEditorModel clearing({.rule = custom, .autoEnableOnSave = true});
    saved = clearing.buildRule(input("", "RD", clearing.initialControls()), {custom});
    EXPECT_FALSE(saved->nameIsCustom);
    // The mark for a custom name is dropped together with the text, so later action changes can
    // rename the rule again.
    EXPECT_EQ(saved->name, GestureRule::autoDisplayName(custom.action, "", std::nullopt));
    EXPECT_TRUE(saved->isEnabled);
    // An action no category shows is kept as "current action".
    auto url = rule;
    url.action = ActionModel::openURL("https://example.org");
    RuleEditorModel keeping({.rule = url});
    // The extra category is placed last, after the normal ones. A rule whose action has a category
    // gets just the usual four, as the last check shows.
    EXPECT_EQ(keeping.categoryIDs().back(), ActionCategory::current);
    // The initial controls have the "current" category selected, and building from them returns
    // the stored action unchanged.
    EXPECT_EQ(keeping.buildRule(input("x", "RD", keeping.initialControls()), {url})->action, url.action);
    EXPECT_EQ(RuleEditorModel({.rule = rule}).categoryIDs().size(), 4u);
}

TEST_F(EnglishTest, LockedAndActionOnlyModes) {
    const auto locked = ActionModel::window(WindowActionType::leftHalf);
    // The pattern comes from outside the editor, so it is trimmed and normalised: " ↑ " becomes
    // "U".
    RuleEditorModel model({.lockAction = true, .lockedAction = locked, .initialPattern = " ↑ "});
    EXPECT_TRUE(model.isActionLocked());
    EXPECT_EQ(model.initialPatternText(), "U");
    EXPECT_EQ(model.initialNameText(), displayName(WindowActionType::leftHalf));
    // A preset would replace the action, so a locked model gives no controls for it.
    EXPECT_EQ(model.applyingPreset(0, {}), std::nullopt);
    // The blank script would be refused in the normal mode. Here the controls are not looked at,
    // and the locked action is saved.
    EXPECT_EQ(model.buildRule(input(model.initialNameText(), "U", scriptControls("")), {})->action, locked);
    // Locked without an action to lock is the normal mode.
    EXPECT_FALSE(RuleEditorModel({.lockAction = true}).isActionLocked());

    auto side = strokeRule("R", "Button 4");
    side.gestureType = GestureType::trackpadTap(3); // not offered: kept as an extra choice
    RuleEditorModel actionOnly({.rule = side, .actionOnly = true});
    EXPECT_EQ(actionOnly.applyProposal("Back", ""), std::nullopt); // never renamed
    // Name and pattern are empty, yet the save succeeds: in this mode both, and the trigger, are
    // taken from the rule being edited.
    auto saved = actionOnly.buildRule(input("", "", *actionOnly.applyingPreset(7, {})), {side});
    EXPECT_EQ(saved->gestureType, side.gestureType);
    EXPECT_EQ(saved->name, "Button 4");
    // The trigger the editor does not offer is added after the normal choices, so opening the rule
    // does not change it.
    EXPECT_EQ(RuleEditorModel({.rule = side}).triggerChoices().back(), side.gestureType);
}

// The second argument tells whether the risk was acknowledged before. Without that, the model
// warns at the first script save and remembers it, so the same call made again asks the caller to
// record the acknowledgement and go on. A window action needs no warning and does not use it up,
// which is why the script after it still gets one.
TEST_F(EnglishTest, ScriptRiskIsShownOnceBeforeTheFirstScriptSave) {
    RuleEditorModel model({});
    const auto script = ActionModel::shellScript("rm -i x");
    EXPECT_EQ(model.scriptRiskStep(ActionModel::window(WindowActionType::maximize), false), RuleEditorModel::ScriptRiskStep::proceed);
    EXPECT_EQ(model.scriptRiskStep(script, false), RuleEditorModel::ScriptRiskStep::warn);
    EXPECT_EQ(model.scriptRiskStep(script, false), RuleEditorModel::ScriptRiskStep::acknowledgeAndProceed);
    EXPECT_EQ(RuleEditorModel({}).scriptRiskStep(ActionModel::appleScript("x"), true), RuleEditorModel::ScriptRiskStep::proceed);
}

// ---- Stroke studio ------------------------------------------------------------------------------

TEST_F(EnglishTest, StudioEvaluatesForNoParticularApplication) {
    AppConfig config;
    // The profile for "*" is the only one that the studio should use. The editor profile is there
    // to be ignored.
    AppProfile global{UUID::random(), "Global", "*", {strokeRule("R", "Go right")}, true};
    AppProfile app{UUID::random(), "Editor", "org.example.editor", {strokeRule("L", "App left")}, true};
    config.profiles = {global, app};
    std::vector<Point> right, left;
    // Both strokes are filled in one loop through the comma operator: right runs from 0 to 120 and
    // left from 120 back to 0.
    for (int x = 0; x <= 120; x += 4) right.push_back({double(x), 50}), left.push_back({double(120 - x), 50});

    const auto matched = StrokeStudioEvaluation::evaluate(right, config);
    EXPECT_EQ(matched.displayedPattern, "R");
    // Thirty steps of 4 add up to 120. The length is measured along the drawn path.
    EXPECT_EQ(matched.length, 120);
    EXPECT_EQ(matched.matchText, "✓ Go right");
    EXPECT_EQ(matched.profileID, global.id);
    EXPECT_TRUE(matched.showsEdit && matched.showsLocate && !matched.showsCreate);

    const auto appOnly = StrokeStudioEvaluation::evaluate(left, config);
    // "L" has a rule, but just in the profile of one application, so the studio finds nothing and
    // offers to create one.
    EXPECT_EQ(appOnly.match, StrokeStudioEvaluation::Match::noMatch);
    EXPECT_EQ(appOnly.matchText, "No action assigned");
    EXPECT_TRUE(appOnly.showsCreate);

    const auto click = StrokeStudioEvaluation::evaluate({{3, 3}}, config);
    // One point gives no direction, so a placeholder is shown in place of a pattern, and there is
    // nothing to create, edit or locate.
    EXPECT_EQ(click.displayedPattern, "--");
    EXPECT_EQ(click.matchText, "Draw on canvas…");
    EXPECT_FALSE(click.showsCreate || click.showsEdit || click.showsLocate);

    config.general.minStrokeDistance = 4;
    // A configured distance of 4 gives a segment length of 10 and not 4.
    EXPECT_EQ(StrokeStudioEvaluation::minSegmentLength(config), 10);
    // The placeholder matches no rule, so the demonstration falls back to the rule of the global
    // profile.
    EXPECT_EQ(StrokeStudioEvaluation::demonstrationRule("--", config)->name, "Go right");
}

} // namespace
} // namespace morvane::app
