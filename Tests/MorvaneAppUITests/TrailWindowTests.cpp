// The stroke trail's timing and state on the virtual clock: the reveal timers, the 25-point
// rule, the result texts and the delayed, generation-guarded hides; the colour texts; and the
// canvas's dirty region and render.
#include "KitTestSupport.hpp"
#include "Support/TestSupport.hpp"

#include "MorvaneApp/UI/Overlays/TrailWindow.hpp"

#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>

namespace morvane::app {
namespace {

using testing::near;
using testing::pixelAt;
using testing::renderWidget;

// The pattern goes in twice, as the rule's own text and inside its mouse-stroke type, so the two
// agree. Each rule made here has the same maximize action, so the tests tell rules apart by name
// and pattern alone.
GestureRule rule(const std::string& name, const std::string& pattern) {
    return GestureRule::make(UUID::random(), name, pattern, GestureType::mouseStroke(pattern), ActionModel::window(WindowActionType::maximize), true, true);
}

// The direction doubles as the pattern, so a suggestion made here is one stroke long, and its
// action is left unset. The label then has only actionName to go by.
GestureCoachSuggestion suggestion(const std::string& direction, const std::string& action) {
    GestureCoachSuggestion s;
    s.direction = direction;
    s.pattern = direction;
    s.actionName = action;
    return s;
}

class TrailWindowTest : public morvane::testing::VirtualTimeTest {
protected:
    void SetUp() override {
        // The base fixture is set up before the window is made and torn down after the window is
        // gone, so the window exists only while the virtual clock's fixture does.
        VirtualTimeTest::SetUp();
        trail = std::make_unique<QtGestureTrailWindow>(nullptr);
    }
    void TearDown() override {
        trail.reset();
        VirtualTimeTest::TearDown();
    }
    // A presentation over a 1440 × 900 screen at (100, 0) whose stroke starts at (600, 400).
    void show(bool coachEnabled = true, bool withSuggestions = true, bool withRules = true) {
        GestureTrailWindow::Presentation p;
        p.screen = {{100, 0}, {1440, 900}};
        p.startPoint = {600, 400};
        // Rules and suggestions are switched separately because they feed different overlays: the
        // coach needs suggestions, the cheat sheet rules as well. "D" is the first stroke of the
        // "DR" rule, as a coach offers it before anything is drawn.
        if (withRules) p.activeRules = {rule("Back", "L"), rule("Close tab", "DR")};
        if (withSuggestions) p.suggestions = {suggestion("L", "Back"), suggestion("D", "Close tab")};
        p.coachEnabled = coachEnabled;
        trail->show(p);
    }
    // The stroke's last point `distance` points right of the start.
    void moveTo(double distance, const std::optional<GestureRule>& candidate = std::nullopt) {
        // Points are given in screen coordinates, like the start in show(). The pattern is "R"
        // whatever the distance, so the tests of the 25-point rule change nothing but the
        // distance.
        trail->update({{600, 400}, {600 + distance, 400}}, "R", candidate, {});
    }
    // Runs the virtual loop forward, so timers due within the span fire without a real wait. Calls
    // add up: advance(0.19) and then advance(0.02) stands at 0.21 s after the start.
    void advance(double seconds) { loop().runFor(seconds); }

    std::unique_ptr<QtGestureTrailWindow> trail;
};

TEST_F(TrailWindowTest, ShowCoversTheScreenAndConvertsTheStartIntoItsOwnCoordinates) {
    show();
    EXPECT_TRUE(trail->isOrderedIn());
    EXPECT_EQ(trail->canvas().geometry(), QRect(100, 0, 1440, 900));
    ASSERT_TRUE(trail->canvasData().coachOrigin);
    // The screen's origin is taken off: (600, 400) less (100, 0) is (500, 400). A screen at (0, 0)
    // would not show a missing conversion.
    EXPECT_EQ(*trail->canvasData().coachOrigin, QPointF(500, 400));
    moveTo(10);
    ASSERT_EQ(trail->canvasData().points.size(), 2u);
    EXPECT_EQ(trail->canvasData().points[1], QPointF(510, 400));
}

TEST_F(TrailWindowTest, TheCoachAppearsAfterAFifthOfASecondAndTheCheatSheetReplacesItAtSixTenths) {
    show();
    // The checks straddle each timer closely: 0.19 and 0.21 s around the coach's 0.2, then 0.58
    // and 0.61 s around the cheat sheet's 0.6. A change of either delay by more than a few
    // hundredths fails here.
    advance(0.19);
    EXPECT_FALSE(trail->canvasData().coachVisible);
    advance(0.02);
    EXPECT_TRUE(trail->canvasData().coachVisible);
    EXPECT_TRUE(trail->coachWasShown());
    advance(0.37);
    EXPECT_FALSE(trail->canvasData().cheatSheetVisible);
    advance(0.03);
    EXPECT_TRUE(trail->canvasData().cheatSheetVisible);
    EXPECT_FALSE(trail->canvasData().coachVisible) << "the cheat sheet hides the coach";
    // Both timers have fired by now, at 0.61 s, so coming near the start brings back both
    // overlays. The rule that the cheat sheet hides the coach holds for the moment the timer
    // fires, not for later updates.
    moveTo(5);
    EXPECT_TRUE(trail->canvasData().coachVisible) << "an update within 25 points shows both again";
    EXPECT_TRUE(trail->canvasData().cheatSheetVisible);
}

TEST_F(TrailWindowTest, MovingBeyondTwentyFivePointsHidesTheOverlaysAndClearsTheTimersNotYetFired) {
    show();
    // 0.25 s lies between the two timers: the coach's has fired and the cheat sheet's still waits.
    // The moves below therefore treat the two differently.
    advance(0.25);
    ASSERT_TRUE(trail->canvasData().coachVisible);
    moveTo(25);
    EXPECT_TRUE(trail->canvasData().coachVisible) << "25 points is still near the start";
    // No time passes between this move and the one before, yet canvasData() is expected to reflect
    // it. Tests of the pacing read canvas().data() instead, which still shows the older record
    // while a newer one is kept.
    moveTo(25.5);
    EXPECT_FALSE(trail->canvasData().coachVisible);
    // The coach returns because its timer had fired before the stroke left. The cheat sheet's
    // timer was still waiting then; it is dropped for the rest of the stroke and coming back does
    // not start it again.
    moveTo(3);
    EXPECT_TRUE(trail->canvasData().coachVisible) << "shown again when the stroke comes back";
    advance(1.0);
    EXPECT_FALSE(trail->cheatSheetWasShown()) << "the cheat-sheet timer was cleared when the stroke went away";

    // A new presentation starts with its flags and timers afresh. Leaving at 0.1 s, before either
    // timer, means that neither overlay appears in this stroke.
    show();
    advance(0.1);
    moveTo(40);
    advance(1.0);
    EXPECT_FALSE(trail->coachWasShown());
    EXPECT_FALSE(trail->canvasData().coachVisible);
    EXPECT_FALSE(trail->canvasData().cheatSheetVisible);

    // Leaving the start with a record kept for the next frame, just before the coach's time.
    show();
    advance(0.19);
    moveTo(10);
    // The move to 40 comes at 0.195 s, 5 ms after the last drawn record, so it is kept for the
    // next frame, while the coach is due at 0.2 s, before that frame. The distance must count from
    // the record's arrival; if it waited for the drawing, the coach would flash up for a stroke
    // that has already left.
    advance(0.005);
    moveTo(40);
    ASSERT_TRUE(trail->hasPendingUpdate());
    advance(1.0);
    EXPECT_FALSE(trail->coachWasShown()) << "the stroke was away from the start before the coach's time";
    EXPECT_FALSE(trail->cheatSheetWasShown());
}

TEST_F(TrailWindowTest, WhichTimersAreArmed) {
    struct Case {
        bool coachEnabled, suggestions, rules, coachExpected, cheatSheetExpected;
    };
    // Switching the coach off, or giving no suggestions, stops both timers. Giving no rules stops
    // only the cheat sheet, since it has nothing to list. The cheat sheet thus depends on all
    // three inputs and the coach on two.
    for (const Case& c : {Case{true, true, true, true, true}, Case{false, true, true, false, false}, Case{true, false, true, false, false},
                          Case{true, true, false, true, false}}) {
        // No hide is needed between the cases: show() clears both flags, so what one case showed
        // cannot pass for the next one's result.
        show(c.coachEnabled, c.suggestions, c.rules);
        advance(1.0);
        EXPECT_EQ(trail->coachWasShown(), c.coachExpected) << c.coachEnabled << c.suggestions << c.rules;
        EXPECT_EQ(trail->cheatSheetWasShown(), c.cheatSheetExpected) << c.coachEnabled << c.suggestions << c.rules;
    }
}

TEST_F(TrailWindowTest, ResultTextsAndHowLongTheyStay) {
    // One row is one call of complete(). A text of nullopt means that no result is shown, and the
    // window then either fades or goes at once, depending on the other fields.
    struct Case {
        std::string pattern;
        bool matched, suggested, badge, instant;
        std::optional<std::string> text;
        double stays; // seconds until the fade starts; then 0.15 s of fade
    };
    // The instant flag spares the user only the text of a success: "L" matched and instant hides
    // at once, while "UR" unmatched and instant still shows its text for 0.6 s. A suggestion
    // doubles the stay to 1.2 s, as its text is longer to read. An empty pattern or a badge
    // switched off gives no text, and the window fades straight away.
    const std::vector<Case> cases = {
        {"L", true, false, true, false, "Recognized Back · ←", 0.6},
        {"UR", false, false, true, false, "Unrecognized · ↑ →", 0.6},
        {"LD", false, true, true, false, "Unrecognized · ← ↓ (Did you mean: [↓ →] Close tab?)", 1.2},
        {"L", true, false, true, true, std::nullopt, 0.0},
        {"UR", false, false, true, true, "Unrecognized · ↑ →", 0.6},
        {"", false, false, true, false, std::nullopt, 0.0},
        {"L", true, false, false, false, std::nullopt, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern + (c.matched ? " matched" : "") + (c.suggested ? " suggested" : "") + (c.instant ? " instant" : ""));
        show();
        moveTo(5);
        // The suggested rule's pattern is "DR", which is why the expected text holds [↓ →]
        // although the stroke itself was "LD".
        trail->complete(c.pattern, c.matched ? std::optional(rule("Back", "L")) : std::nullopt,
                        c.suggested ? std::optional(rule("Close tab", "DR")) : std::nullopt, c.badge, c.instant);
        EXPECT_EQ(trail->canvasData().completionMessage, c.text);
        if (c.text) {
            EXPECT_EQ(trail->canvasData().completionSucceeded, c.matched);
            // The coach's suggestions are emptied once a result is shown, so the coach and the
            // result are never drawn together.
            EXPECT_TRUE(trail->canvasData().coachSuggestions.empty());
            // For a stay of 0.6 s the window is checked at 0.59 s, then at 0.76 s, just past the
            // 0.75 s at which stay and fade end. For 1.2 s the checks fall at 1.19 and 1.36 s.
            advance(c.stays - 0.01);
            EXPECT_TRUE(trail->isOrderedIn());
            advance(0.02 + 0.15);
        } else if (c.badge && !c.pattern.empty() && c.instant) {
            EXPECT_FALSE(trail->isOrderedIn()) << "hidden at once";
        } else {
            EXPECT_TRUE(trail->isOrderedIn()) << "fading";
            advance(0.16);
        }
        EXPECT_FALSE(trail->isOrderedIn());
        // Hiding must also drop the stroke's record; otherwise the next show would start with the
        // old line on the canvas.
        EXPECT_TRUE(trail->canvasData().points.empty()) << "the empty record after every hide";
    }
}

TEST_F(TrailWindowTest, CancelTurnsTheStrokeRedAndHidesAfterItsDelay) {
    show();
    // A candidate is set first so that the cancel has a name to remove. At 30 points the stroke is
    // already beyond the coach's reach.
    moveTo(30, rule("Back", "L"));
    EXPECT_EQ(trail->canvasData().candidateActionName, "Back");
    trail->cancel(true);
    EXPECT_EQ(trail->canvasData().strokeColor, GestureCanvasData::systemRed());
    EXPECT_EQ(trail->canvasData().completionMessage, "🚫 Gesture Cancelled");
    EXPECT_FALSE(trail->canvasData().candidateActionName);
    EXPECT_EQ(trail->canvasData().points.size(), 2u) << "the stroke stays";
    // The window must still be up at 0.44 s and gone at 0.61 s, so the delay and the fade together
    // fit between the two.
    advance(0.44);
    EXPECT_TRUE(trail->isOrderedIn());
    advance(0.17);
    EXPECT_FALSE(trail->isOrderedIn());

    show();
    trail->cancel(false);
    EXPECT_FALSE(trail->isOrderedIn()) << "without the badge a cancel hides at once";
}

// The candidate's name follows the candidate within a stroke, and the language from the next
// stroke on.
TEST_F(TrailWindowTest, TheCandidatesNameFollowsTheRuleAndTheLanguageOfTheNextStroke) {
    // The language belongs to a manager shared by the whole process, so the one found here is kept
    // and put back for the tests that follow.
    auto& languages = LocalizationManager::shared();
    const auto before = languages.currentLanguage();
    languages.setLanguage(AppLanguage::en);
    // These rules have an empty name, unlike those of rule(). The text on the canvas must then be
    // derived from the action, in the current language, which a given name such as "Back" would
    // hide.
    const auto named = [](const std::string& pattern, ActionModel action) {
        return GestureRule::make(UUID::random(), "", pattern, GestureType::mouseStroke(pattern), std::move(action), true, false);
    };
    const GestureRule maximize = named("U", ActionModel::window(WindowActionType::maximize));
    const GestureRule minimize = named("D", ActionModel::window(WindowActionType::minimize));
    show();
    moveTo(30, maximize);
    const auto english = trail->canvasData().candidateActionName;
    ASSERT_TRUE(english && !english->empty());
    // The second rule comes within the same stroke. A name remembered for the stroke without
    // regard to its rule would still read as the first one, and returning to the first rule must
    // give its name again.
    moveTo(40, minimize);
    EXPECT_NE(trail->canvasData().candidateActionName, english) << "another rule, another name";
    moveTo(50, maximize);
    EXPECT_EQ(trail->canvasData().candidateActionName, english);
    trail->hideInstantly();

    // The language changes between two strokes and before show(), because a presentation is where
    // a new language takes effect.
    languages.setLanguage(AppLanguage::zhHans);
    show();
    moveTo(30, maximize);
    const auto chinese = trail->canvasData().candidateActionName;
    // Put back before the assertion below, because a failing ASSERT returns from the test at once
    // and would skip anything after it.
    languages.setLanguage(before);
    ASSERT_TRUE(chinese);
    EXPECT_NE(*chinese, *english) << "named in the language of the stroke";
}

TEST_F(TrailWindowTest, ANewPresentationOutlivesTheHidesOfTheOldOne) {
    show();
    trail->complete("UR", std::nullopt, std::nullopt, true, false);
    // Stops at 0.3 s, halfway through the result's 0.6 s stay, so the first hide is still waiting
    // when the new presentation begins. The 1.0 s that follow pass the time it would have fired.
    advance(0.3);
    show(); // during the delay before the hide
    advance(1.0);
    EXPECT_TRUE(trail->isOrderedIn());
    EXPECT_EQ(trail->canvas().windowOpacity(), 1.0);

    trail->complete("UR", std::nullopt, std::nullopt, true, false);
    // At 0.65 s the fade, which runs from 0.6 to 0.75 s, has already lowered the opacity. The new
    // show() must set it back to 1, and the end of the old fade must not hide the new stroke.
    advance(0.65); // the fade has begun
    show();
    advance(0.5);
    EXPECT_TRUE(trail->isOrderedIn()) << "the old fade's end does nothing";
    EXPECT_EQ(trail->canvas().windowOpacity(), 1.0);
}

TEST_F(TrailWindowTest, HideInstantlyKeepsTheCoachFlagButClearsTheCheatSheetOne) {
    show();
    advance(0.7);
    ASSERT_TRUE(trail->coachWasShown());
    ASSERT_TRUE(trail->cheatSheetWasShown());
    // The generation marks a presentation, and delayed hides compare against it. An instant hide
    // belongs to the presentation it ends, so it leaves the number as it is.
    const auto generation = trail->presentationGeneration();
    trail->hideInstantly();
    EXPECT_FALSE(trail->isOrderedIn());
    // The coach flag outlives the window, so it can still be asked after the stroke has ended. The
    // next show() is what clears it.
    EXPECT_TRUE(trail->coachWasShown());
    EXPECT_FALSE(trail->cheatSheetWasShown());
    EXPECT_EQ(trail->presentationGeneration(), generation);
    show();
    EXPECT_FALSE(trail->coachWasShown());
}

TEST(TrailColourText, ReadsAsAHexadecimalScannerDoes) {
    struct Case {
        std::string text;
        std::optional<QColor> colour;
    };
    // Digits are read up to the first character that is not hexadecimal: "12345G" gives 0x12345,
    // which as six digits is 01, 23, 45. Eight digits end with the alpha, so 80 is 128. Spaces
    // around the text and any number of leading # signs are passed over, while three digits or no
    // digit at all give no colour.
    const std::vector<Case> cases = {
        {"#1E90FF", QColor(30, 144, 255, 255)},
        {" 1e90ff80 ", QColor(30, 144, 255, 128)},
        {"#FFF", std::nullopt},
        {"12345G", QColor(0x01, 0x23, 0x45, 255)},
        {"", std::nullopt},
        {"GGGGGG", std::nullopt},
        {"##0A84FF", QColor(10, 132, 255, 255)},
    };
    for (const auto& c : cases) EXPECT_EQ(colorFromHexString(c.text), c.colour) << c.text;
}

TEST(GestureCanvasTest, AGrowingStrokeRepaintsOnlyItsNewStretch) {
    GestureCanvasView canvas;
    canvas.resize(1440, 900);
    GestureCanvasData data;
    // Forty-one points from x = 100 to x = 500, long enough for a repaint of the whole line, 400
    // wide, to be told from one of its end.
    for (int i = 0; i <= 40; ++i) data.points.emplace_back(100 + i * 10, 300);
    canvas.setData(data);
    // A new point changes more than its own 10 points of line. The curve from 490 to 500 is also
    // bent by the point after it, so it is redrawn too: about 20 points, plus the stroke's width
    // and glow on both sides. Hence the limit of 60 and not 10.
    data.points.emplace_back(510, 300);
    canvas.setData(data);
    const QRect dirty = canvas.lastDirtyRegion().boundingRect();
    EXPECT_LT(dirty.width(), 60) << "only the end of the line, not the whole stroke";
    EXPECT_TRUE(dirty.contains(QPoint(505, 300)));
    EXPECT_FALSE(dirty.contains(QPoint(200, 300)));

    // An empty record has no points from which to work out a region, so the canvas must still know
    // what it drew last.
    canvas.setData(GestureCanvasData{});
    EXPECT_TRUE(canvas.lastDirtyRegion().boundingRect().contains(QPoint(200, 300))) << "clearing repaints what was drawn";
}

TEST(GestureCanvasTest, AStrokeGrownPointByPointCoversWhatTheWholeStrokeCovers) {
    // A curling stroke whose last point also moves between appends (as a preview of a move
    // does), drawn glowing and then opaque: the region worked out piece by piece is the one
    // the whole stroke has, and so is what it draws.
    std::vector<QPointF> points;
    // A spiral whose radius grows from 40 to 280 over 9 radians. Its turns run in all directions
    // and past one another, which a straight line would not test.
    for (int i = 0; i <= 60; ++i) {
        const double a = i * 0.15;
        points.emplace_back(700 + std::cos(a) * (40 + i * 4), 450 + std::sin(a) * (40 + i * 4));
    }
    for (const bool opaque : {false, true}) {
        GestureCanvasView grown;
        grown.resize(1440, 900);
        grown.setOpaque(opaque);
        GestureCanvasData data;
        for (const auto& point : points) {
            if (!data.points.empty()) {
                // Each new point is first placed halfway to its goal and drawn, then moved to the
                // goal and drawn again. The canvas thus has to take back what the previewed end
                // covered, not only add to it. The very first point has nothing to start from and
                // is simply appended.
                data.points.push_back(data.points.back() + (point - data.points.back()) / 2);
                grown.setData(data);
                data.points.back() = point;
            } else {
                data.points.push_back(point);
            }
            grown.setData(data);
        }
        // The reference receives the finished stroke in a single record, so nothing worked out
        // step by step can enter into it.
        GestureCanvasView whole;
        whole.resize(1440, 900);
        whole.setOpaque(opaque);
        whole.setData(data);
        EXPECT_EQ(grown.paintedRegion(), whole.paintedRegion()) << "opaque " << opaque;
        // The regions alone could agree while the pictures differ, for instance at the joints
        // between stretches, so the rendered images are compared pixel by pixel as well.
        EXPECT_EQ(renderWidget(&grown, 1.0, Qt::white), renderWidget(&whole, 1.0, Qt::white)) << "opaque " << opaque;
    }
    // Switching the glow off after the stroke is drawn narrows its region to the opaque one.
    GestureCanvasView switched;
    switched.resize(1440, 900);
    GestureCanvasData data;
    data.points = points;
    switched.setData(data);
    // The mode changes with the stroke already there and without a new setData(), so the canvas
    // must work out its region again from the record it holds.
    switched.setOpaque(true);
    GestureCanvasView opaque;
    opaque.resize(1440, 900);
    opaque.setOpaque(true);
    opaque.setData(data);
    EXPECT_EQ(switched.paintedRegion(), opaque.paintedRegion());
}

TEST(GestureCanvasTest, AnOpaqueStrokesShapeHoldsEveryPixelItDrawsAndHugsTheLine) {
    // Without a compositor the window shows its own dark background wherever its shape reaches:
    // a diagonal shaped to each segment's box drew a staircase of dark blocks along the trail.
    struct Case {
        const char* name;
        std::vector<QPointF> points;
        double width;
    };
    // Forty-one points on a spiral of radius 30 to 230. Used at widths 3 and 12, it shows that the
    // shape follows the stroke's width at every angle.
    std::vector<QPointF> curl;
    for (int i = 0; i <= 40; ++i) curl.emplace_back(700 + std::cos(i * 0.2) * (30 + i * 5), 450 + std::sin(i * 0.2) * (30 + i * 5));
    // The two diagonals differ in the distance between their points, 60 against 7 a step. Long
    // segments give the largest boxes around a line, while short ones test a shape joined from
    // many small pieces.
    const std::vector<Case> cases{
        {"diagonal, far apart", {{200, 200}, {260, 260}, {320, 320}, {380, 260}, {440, 200}}, 3},
        {"diagonal, close", [] {
             std::vector<QPointF> p;
             for (int i = 0; i <= 30; ++i) p.emplace_back(200 + i * 7, 200 + i * 7);
             return p;
         }(), 3},
        {"curl", curl, 3},
        {"wide curl", curl, 12},
    };
    for (const auto& c : cases) {
        GestureCanvasView canvas;
        canvas.resize(1440, 900);
        canvas.setOpaque(true);
        GestureCanvasData data;
        data.points = c.points;
        data.strokeWidth = c.width;
        canvas.setData(data);
        const QRegion shape = canvas.paintedRegion();
        const QImage image = renderWidget(&canvas, 1.0, Qt::white);
        // The pixel at (5, 5) lies far from every stroke in the table, so it gives the
        // background's colour without the test having to know it.
        const QRgb background = image.pixel(5, 5);
        int outside = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // A pixel counts as drawn when it differs at all from the background. Soft edge
                // pixels are therefore included, and the shape has to hold those too.
                if (image.pixel(x, y) != background && !shape.contains(QPoint(x, y))) ++outside;
            }
        }
        EXPECT_EQ(outside, 0) << c.name << ": pixels drawn outside the shape are cut off";
        // Nothing of the shape lies farther from the line than half its width and two pixels.
        const QPainterPath path = GestureCanvasLayout::strokePath(c.points);
        std::vector<QPointF> line;
        // The path is sampled at 2001 places because the curve bends between its points; measuring
        // to the given points alone would call parts of the shape too far away.
        for (int k = 0; k <= 2000; ++k) line.push_back(path.pointAtPercent(k / 2000.0));
        // A square's corner is a diagonal of half its side from the point it was placed on.
        const double bound = std::numbers::sqrt2 * (c.width / 2 + 1) + 1.5;
        int far = 0;
        for (const QRect& r : shape) {
            // Two opposite corners stand for each rectangle of the region. QRect's bottomRight()
            // is the last pixel inside, so both corners belong to the shape.
            for (const QPoint corner : {r.topLeft(), r.bottomRight()}) {
                double nearest = 1e9;
                for (const QPointF& on : line) nearest = std::min(nearest, std::hypot(on.x() - corner.x(), on.y() - corner.y()));
                if (nearest > bound) ++far;
            }
        }
        EXPECT_EQ(far, 0) << c.name << ": the shape reaches past the line";
    }
}

// The canvas is a separate one, not the window's. The fixture is used for its virtual clock, which
// decides when a frame is over.
TEST_F(TrailWindowTest, RepaintsAreGatheredIntoOnePerFrame) {
    GestureCanvasView canvas;
    canvas.resize(1440, 900);
    int issued = 0;
    // The listener counts repaints as they are issued, which tells a record that was drawn from
    // one that was merely stored.
    canvas.setRepaintListener([&] { ++issued; });
    GestureCanvasData data;
    data.points = {{100, 300}, {110, 300}};
    canvas.setData(data);
    EXPECT_EQ(issued, 1) << "the first record is drawn at once";
    for (int x = 120; x <= 160; x += 10) {
        data.points.emplace_back(x, 300);
        canvas.setData(data);
    }
    EXPECT_EQ(issued, 1) << "records within the frame wait for it";
    EXPECT_TRUE(canvas.isRepaintPending());
    // Reaching the frame's time issues nothing by itself. Records normally keep coming, and the
    // next one carries the drawing; a timer is only the fallback, due a frame later still.
    advance(GestureCanvasView::frameInterval);
    EXPECT_EQ(issued, 1) << "no timer wakes the main thread at the frame's time: the next record is awaited";
    data.points.emplace_back(170, 300);
    canvas.setData(data);
    EXPECT_EQ(issued, 2) << "the first record a frame later draws everything gathered";
    EXPECT_FALSE(canvas.isRepaintPending());
    // Half a frame after the last repaint this record is too early and waits. With no other record
    // to follow, only the fallback can draw it, and two more frames are enough time for that.
    advance(GestureCanvasView::frameInterval / 2);
    data.points.emplace_back(180, 300);
    canvas.setData(data);
    EXPECT_EQ(issued, 2);
    advance(2 * GestureCanvasView::frameInterval);
    EXPECT_EQ(issued, 3) << "when none comes (the pointer rests), a frame later still";
    EXPECT_FALSE(canvas.isRepaintPending());
    advance(1);
    data.points.emplace_back(190, 300);
    canvas.setData(data);
    EXPECT_EQ(issued, 4) << "after a pause the next record is drawn at once again";
    // At the engine's steady 16 ms, a little short of a frame, each record is drawn as it comes:
    // no timer is left to wake the main thread for the rest.
    for (int n = 1; n <= 3; ++n) {
        // A frame is slightly longer than 16 ms. If the limit were strict, each of these records
        // would be held back and left to a timer, so one that comes this little early must count
        // as due.
        advance(0.016);
        data.points.emplace_back(190 + 10 * n, 300);
        canvas.setData(data);
        EXPECT_EQ(issued, 4 + n) << "record " << n << " 16 ms after the last frame";
        EXPECT_FALSE(canvas.isRepaintPending());
    }
}

// The engine sends several records a frame, each with the whole stroke so far: the window hands the
// canvas one a frame, the newest, and never loses the last points of a stroke.
TEST_F(TrailWindowTest, RecordsWithinAFrameReachTheCanvasAsOneWithAllTheirPoints) {
    show();
    // Gives the whole stroke so far, as each update does: stroke(3) is x = 600, 610 and 620. The
    // number of points on the canvas therefore tells which record it holds.
    const auto stroke = [](int count) {
        std::vector<platform::Point> points;
        for (int i = 0; i < count; ++i) points.push_back({600.0 + 10 * i, 400});
        return points;
    };
    const auto lastX = [&] { return trail->canvas().data().points.empty() ? -1.0 : trail->canvas().data().points.back().x(); };
    // show() itself draws a frame. Waiting a second puts the next update well past it, so that it
    // is handled as one in the middle of a stroke.
    advance(1);
    trail->update(stroke(2), "R", std::nullopt, {});
    const auto first = trail->appliedUpdateCount();
    ASSERT_EQ(trail->canvas().data().points.size(), 2u) << "a record a frame after the last drawing is handled at once";
    // Four records with no time between them, and the pattern turns from "R" to "RD" at the third.
    // Only the newest may survive, which the pattern and the point count later confirm.
    for (int n = 3; n <= 6; ++n) trail->update(stroke(n), n < 5 ? "R" : "RD", std::nullopt, {});
    EXPECT_EQ(trail->appliedUpdateCount(), first) << "records before the frame is due are only kept";
    EXPECT_TRUE(trail->hasPendingUpdate());
    EXPECT_EQ(trail->canvas().data().points.size(), 2u);
    advance(GestureCanvasView::frameInterval);
    trail->update(stroke(7), "RD", std::nullopt, {});
    // The count rises by one, not two: the kept six-point record is replaced, not handled first.
    // Nothing is lost, because the seven-point record contains all its points.
    EXPECT_EQ(trail->appliedUpdateCount(), first + 1) << "the frame's first record is handled in place of the kept ones";
    EXPECT_FALSE(trail->hasPendingUpdate());
    EXPECT_EQ(trail->canvas().data().points.size(), 7u);
    EXPECT_EQ(trail->canvas().data().pattern, "RD");

    // The pointer rests after a kept record: it is handled a frame later still.
    advance(GestureCanvasView::frameInterval / 2);
    trail->update(stroke(8), "RD", std::nullopt, {});
    EXPECT_EQ(trail->canvas().data().points.size(), 7u);
    advance(2 * GestureCanvasView::frameInterval);
    EXPECT_EQ(trail->appliedUpdateCount(), first + 2);
    EXPECT_EQ(trail->canvas().data().points.size(), 8u);
    // The eighth point is at 600 + 70 = 670 on the screen, and less the screen's 100 that is 570.
    // A record handled late by the timer goes through the same conversion as one handled at once.
    EXPECT_DOUBLE_EQ(lastX(), 570.0) << "in the canvas's own coordinates";

    // A release right after a kept record: the result is shown on the whole stroke.
    advance(GestureCanvasView::frameInterval / 2);
    trail->update(stroke(9), "RD", std::nullopt, {});
    // complete() must take in the kept record before it shows the result. Otherwise the ninth
    // point would be missing from the final picture, or would arrive later and overwrite the
    // result.
    trail->complete("RD", rule("Close tab", "RD"), std::nullopt, true, false);
    EXPECT_EQ(trail->canvas().data().points.size(), 9u);
    EXPECT_TRUE(trail->canvas().data().completionMessage);
    EXPECT_FALSE(trail->hasPendingUpdate());

    // A stroke's first record comes right after its show() drew a frame: it is drawn at once all
    // the same (its badge with the line's start), and the pacing goes on from it.
    show();
    // No time has passed since show(), so by the pacing alone this record would be kept. The first
    // of a stroke is the exception, and the one after it, at line start plus two points, already
    // waits again.
    trail->update(stroke(2), "R", rule("Forward", "R"), {});
    EXPECT_FALSE(trail->hasPendingUpdate());
    EXPECT_EQ(trail->canvas().data().points.size(), 2u);
    EXPECT_EQ(trail->canvas().data().candidateActionName, std::optional<std::string>("Forward"));
    trail->update(stroke(3), "R", rule("Forward", "R"), {});
    EXPECT_TRUE(trail->hasPendingUpdate()) << "the next record within that frame is kept";
    EXPECT_EQ(trail->canvas().data().points.size(), 2u);

    // A kept record never reaches the next stroke, nor the cleared window.
    show();
    advance(1);
    trail->update(stroke(2), "R", std::nullopt, {});
    advance(GestureCanvasView::frameInterval / 2);
    trail->update(stroke(3), "R", std::nullopt, {});
    // A record is waiting at this moment. The hide has to drop it and not merely clear the canvas,
    // as its fallback would otherwise draw the old stroke within the second that follows.
    trail->hideInstantly();
    advance(1);
    EXPECT_TRUE(trail->canvas().data().points.empty());
    EXPECT_FALSE(trail->hasPendingUpdate());
}

TEST_F(TrailWindowTest, TheRulesAndTheCheatSheetAreMadeOncePerStrokeAndSharedByItsUpdates) {
    show();
    ASSERT_TRUE(trail->canvasData().activeRules);
    ASSERT_TRUE(trail->canvasData().cheatSheetSnapshot);
    EXPECT_EQ(trail->canvasData().rules().size(), 2u);
    // Addresses are compared, not contents: equal contents could still mean a copy made for every
    // update, which is the cost this test rules out.
    const auto* rules = trail->canvasData().activeRules.get();
    const auto* sheet = trail->canvasData().cheatSheetSnapshot.get();
    for (double distance : {5.0, 10.0, 40.0}) {
        // A full frame before each move makes it one that is handled, not kept, so every
        // comparison is about a record that has really been applied. At 40 points the overlays are
        // hidden, and the snapshot must still be the same one.
        advance(GestureCanvasView::frameInterval);
        moveTo(distance);
        EXPECT_EQ(trail->canvasData().activeRules.get(), rules) << distance;
        EXPECT_EQ(trail->canvasData().cheatSheetSnapshot.get(), sheet) << distance;
    }
    show();
    // The new address is not compared with the old one: once the old snapshot is released, its
    // memory may be used again, and equal addresses would prove nothing.
    EXPECT_NE(trail->canvasData().cheatSheetSnapshot.get(), nullptr);
    EXPECT_EQ(trail->canvasData().rules().size(), 2u) << "each presentation makes its own";
}

TEST_F(TrailWindowTest, WithTheTrailSettingOffTheStrokeIsNeitherDrawnNorRepaintedButTheBadgeIs) {
    show();
    trail->setStrokeVisible(false);
    moveTo(10);
    moveTo(20, rule("Close tab", "R"));
    // The point (505, 400) tested below is on the stroke, which starts at (500, 400) and runs
    // right. The badge begins 18 points beyond the stroke's last point, so its repaint cannot
    // reach there.
    const QRegion dirty = trail->canvas().lastDirtyRegion();
    EXPECT_FALSE(dirty.contains(QPoint(505, 400))) << "no repaint along the hidden stroke";
    EXPECT_FALSE(dirty.isEmpty()) << "the badge of the candidate still shows";
    EXPECT_FALSE(trail->canvas().paintedRegion().contains(QPoint(505, 400)));
    const QImage image = renderWidget(&trail->canvas(), 1.0, Qt::white);
    EXPECT_TRUE(near(pixelAt(image, {505, 400}), Qt::white)) << "the stroke is not drawn";

    // The setting holds for every later stroke: each builds its canvas state afresh, after the
    // window went or while its result still shows.
    for (bool hiddenFirst : {true, false}) {
        // The second round calls show() while the previous stroke is still up. The setting must
        // survive both ways into a new presentation, although the canvas state is built anew each
        // time.
        SCOPED_TRACE(hiddenFirst);
        if (hiddenFirst) trail->hide(false);
        show();
        moveTo(20, rule("Close tab", "R"));
        EXPECT_FALSE(trail->canvasData().showsStroke);
        EXPECT_FALSE(trail->canvas().paintedRegion().contains(QPoint(505, 400))) << "the next stroke is not drawn either";
    }

    // The record itself does not change here. The stroke's place has to be marked for repainting
    // by the change of setting alone, or the line would stay missing until the next move.
    trail->setStrokeVisible(true);
    EXPECT_TRUE(trail->canvas().lastDirtyRegion().contains(QPoint(505, 400))) << "showing it again repaints the stroke";
}

// What the frames left in `image` (and, laid over, the badge's last picture at its place) is what
// the whole record draws in one frame, and a shaped window's shape followed frame by frame is the
// whole one.
void expectFramesDrewTheWholeRecord(GestureCanvasView& canvas, QImage& image, const GestureCanvasData& data, const std::vector<QPointF>& points,
                                    const QRegion& shape, const std::optional<QImage>& badgePicture, QPoint badgeAt, bool opaque,
                                    bool zeroed, bool laidOver, double ratio) {
    const QSize pixels = image.size();
    const auto format = image.format();
    // The same record drawn whole, in one frame.
    GestureCanvasView whole;
    // The reference canvas gets its record before it gets an image, so it has no earlier frames
    // and draws everything in one.
    whole.resize(1440, 900);
    whole.setOpaque(opaque);
    whole.setData(data);
    QImage reference(pixels, format);
    reference.setDevicePixelRatio(ratio);
    whole.drawInto(&reference, {});
    // Forces out any drawing still waiting for a frame, so the reference is complete before it is
    // compared.
    whole.drawPending();
    // The canvases let go of the images they draw into.
    canvas.drawInto(nullptr, {});
    whole.drawInto(nullptr, {});
    if (laidOver) {
        // What the server shows: the badge's picture blended over the kept pixels at its place.
        ASSERT_TRUE(badgePicture);
        QImage shown = image;
        // With a ratio of 1 on both images the painter counts in real pixels, which is how the
        // badge's place is used here. At one and a half pixels a point, leaving the ratio on would
        // scale the place and the picture a second time.
        shown.setDevicePixelRatio(1);
        QImage picture = *badgePicture;
        picture.setDevicePixelRatio(1);
        QPainter over(&shown);
        over.drawImage(badgeAt, picture);
        over.end();
        image = shown;
        // The ratio is set again because the colour check further down asks for a place in points.
        image.setDevicePixelRatio(ratio);
    }
    // A zeroed image of an opaque canvas is left black outside the window's shape, which
    // shows nothing of it.
    if (zeroed && opaque) {
        for (QImage* picture : {&image, &reference}) {
            QPainter hidden(picture);
            // The clip is everything outside the shape, and both pictures are blackened there.
            // Only what the window would really show is left to differ, whatever each image held
            // outside it.
            hidden.setClipRegion(QRegion(whole.rect()) - whole.paintedRegion());
            hidden.fillRect(whole.rect(), Qt::black);
        }
    }
    int differing = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The comparison is exact. A soft edge drawn twice over itself comes out darker, so
            // even a slight overlap between two frames shows up here.
            if (image.pixel(x, y) != reference.pixel(x, y)) ++differing;
        }
    }
    EXPECT_EQ(differing, 0) << "the frames drew the picture the whole record draws";
    EXPECT_TRUE(near(pixelAt(image, points[40]), QColor(30, 144, 255), 20)) << "the line is drawn";
    if (opaque) {
        EXPECT_EQ(shape, whole.paintedRegion()) << "the shape followed frame by frame is the whole one";
    }
}

// Drawn into a kept image (the window's own pixels on X11), a stroke costs what it draws: each
// frame clears and draws only what changed, on top of what is drawn, presents once, and a frame
// that changes nothing presents nothing; what the frames leave in the image is what the whole
// record draws, at one, one and a half and two pixels a point, and for a window shaped to the
// stroke, its shape followed frame by frame is the whole record's shape. An image known to be zero
// (the window's fresh pixels) is not cleared whole first: what shows of it is the same.
TEST_F(TrailWindowTest, DrawnIntoAKeptImageEachFrameDrawsOnlyWhatChangedAndEndsWithTheWholePicture) {
    // Eighty-one points on a spiral of radius 40 to 280, about one and a half turns, so later
    // parts of the line and the badge pass near earlier ones.
    std::vector<QPointF> points;
    for (int i = 0; i <= 80; ++i) {
        const double a = i * 0.12;
        points.emplace_back(700 + std::cos(a) * (40 + i * 3), 450 + std::sin(a) * (40 + i * 3));
    }
    using Content = GestureCanvasView::ImageContent;
    using Layer = GestureCanvasView::BadgeLayer;
    struct Case {
        const char* name;
        bool opaque;
        Content content;
        // The image's pixels per point.
        double ratio = 1;
        Layer badge = Layer::inImage;
    };
    // The pixels all the frames of a stroke drew, by case.
    std::map<std::string, long long> drawnPixels;
    // The cases pair a translucent and a shaped window with an image of unknown or zeroed content,
    // with one, one and a half and two pixels a point, and with the badge drawn in or laid over.
    // The names are also the keys of the pixel counts compared at the end.
    for (const Case& c : {Case{"translucent", false, Content::unknown}, Case{"opaque, shaped", true, Content::unknown},
                          Case{"translucent, zeroed image", false, Content::zeroed}, Case{"opaque, shaped, zeroed image", true, Content::zeroed},
                          Case{"translucent, two pixels a point", false, Content::unknown, 2},
                          Case{"opaque, shaped, two pixels a point", true, Content::unknown, 2},
                          Case{"opaque, shaped, one and a half pixels a point", true, Content::unknown, 1.5},
                          Case{"translucent, badge laid over", false, Content::zeroed, 1, Layer::byPresenter},
                          Case{"opaque, shaped, badge laid over, one and a half pixels a point", true, Content::zeroed, 1.5, Layer::byPresenter}}) {
        SCOPED_TRACE(c.name);
        const bool laidOver = c.badge == Layer::byPresenter;
        const bool opaque = c.opaque;
        const bool zeroed = c.content == Content::zeroed;
        const auto format = opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
        const QSize pixels(int(1440 * c.ratio), int(900 * c.ratio));
        GestureCanvasView canvas;
        canvas.resize(1440, 900);
        canvas.setOpaque(opaque);
        QImage image(pixels, format);
        image.setDevicePixelRatio(c.ratio);
        if (zeroed) {
            image.fill(0u);
        } else {
            // Green stands for leftover content. Wherever the canvas fails to clear an image it
            // was told nothing about, green remains and the final comparison finds it.
            image.fill(Qt::green);
        }
        std::vector<GestureCanvasView::Frame> frames;
        // The badge as the presenter lays it: its latest picture and place.
        std::optional<QImage> badgePicture;
        QPoint badgeAt;
        canvas.drawInto(
            &image,
            [&](const GestureCanvasView::Frame& frame) {
                frames.push_back(frame);
                // A region's rectangles do not overlap, so their areas add up to what the frame
                // drew. They are in the canvas's points, not in image pixels.
                for (const QRect& r : frame.drawn) drawnPixels[c.name] += (long long)r.width() * r.height();
                // The old picture goes first and a new one is taken afterwards. A frame that
                // changes the badge without giving one therefore removes it, and a frame that
                // leaves it alone keeps the last picture.
                if (frame.badgeChanged) badgePicture.reset();
                if (frame.badge) {
                    // copy() makes pixels of the test's own, so later drawing by the canvas cannot
                    // alter what was presented in this frame.
                    badgePicture = frame.badge->image->copy();
                    badgeAt = frame.badge->at;
                }
            },
            c.content, c.badge);
        ASSERT_EQ(frames.size(), 1u) << "a new image is drawn at once";
        EXPECT_EQ(frames[0].drawn, zeroed ? QRegion() : QRegion(canvas.rect())) << "whole, or of a zeroed one what the record paints (nothing)";
        EXPECT_TRUE(frames[0].shapeReset);
        QRegion shape = canvas.paintedRegion();

        GestureCanvasData data;
        data.pattern = "R";
        data.candidateActionName = "Close tab";
        data.strokeColor = QColor(30, 144, 255);
        for (std::size_t n = 1; n <= points.size(); ++n) {
            advance(GestureCanvasView::frameInterval);
            // The record always holds the first n points, so each frame adds exactly one to the
            // stroke already drawn.
            data.points.assign(points.begin(), points.begin() + std::ptrdiff_t(n));
            const auto before = frames.size();
            canvas.setData(data);
            ASSERT_EQ(frames.size(), before + 1) << "one present for the frame of point " << n;
            const auto& frame = frames.back();
            if (frame.shapeReset) {
                shape = canvas.paintedRegion();
            } else {
                // Removal comes before addition: a pixel named in both, given up by the old end of
                // the line and taken by the new one, must stay in the shape.
                shape = (shape - frame.shapeRemoved) + frame.shapeAdded;
            }
            // The first ten frames are left out, while the line is short and its end still lies
            // near its start at (740, 450).
            if (n > 10) {
                EXPECT_FALSE(frame.shapeReset) << "a growing stroke only changes the shape, point " << n;
                // The new stretch and the badge's old and new place, never the whole line.
                EXPECT_FALSE(frame.drawn.intersects(QRect(points[0].toPoint(), QSize(1, 1)))) << "point " << n;
                const QRect tail = frame.drawn.boundingRect();
                // The limit is 80,000 square points out of the canvas's 1,296,000, measured on the
                // box around everything drawn. It leaves room for the badge's old and new places
                // but not for the whole spiral.
                EXPECT_LT(tail.width() * tail.height(), 400 * 200) << "point " << n;
                EXPECT_TRUE(frame.drawn.contains(points[n - 1].toPoint())) << "point " << n;
            }
            if (laidOver) {
                ASSERT_TRUE(frame.badge) << "the frame says where the badge is, point " << n;
                EXPECT_TRUE(frame.badgeChanged) << "it moves with each new point, point " << n;
                if (opaque) {
                    // A shape wider than what was drawn would uncover stale pixels in a window
                    // without transparency. The badge's plate is excepted because the presenter
                    // paints that part itself.
                    EXPECT_TRUE((frame.shapeAdded - frame.drawn - frame.badge->plate).isEmpty())
                        << "what the shape gains is drawn in the same frame or is the badge's, point " << n;
                }
            } else {
                EXPECT_FALSE(frame.badge);
            }
            if (opaque) {
                if (!laidOver) {
                    EXPECT_TRUE(frame.shapeAdded.subtracted(frame.drawn).isEmpty()) << "what the shape gains is drawn in the same frame, point " << n;
                }
            } else {
                EXPECT_TRUE(frame.shapeAdded.isEmpty() && frame.shapeRemoved.isEmpty()) << "a translucent window is not shaped";
            }
        }
        advance(GestureCanvasView::frameInterval);
        const auto before = frames.size();
        // The same record is given again, a full frame later, so it is the lack of change and not
        // the pacing that keeps the frame from being presented.
        canvas.setData(data);
        EXPECT_EQ(frames.size(), before) << "a frame with nothing new presents nothing";

        expectFramesDrewTheWholeRecord(canvas, image, data, points, shape, badgePicture, badgeAt, opaque, zeroed, laidOver, c.ratio);
    }
    // Laid over by the presenter, the badge's moves draw nothing: the frames draw a fraction of
    // what they draw with the badge in the image.
    EXPECT_LT(drawnPixels["translucent, badge laid over"] * 2, drawnPixels["translucent, zeroed image"]);
}

// Strokes show the same few badges again and again: one shown before is neither measured nor
// drawn again (the presenter gets the same picture back), until the language changes its text.
TEST_F(TrailWindowTest, ABadgeShownInAnEarlierStrokeIsTheSamePictureUntilTheLanguageChanges) {
    auto& languages = LocalizationManager::shared();
    const auto before = languages.currentLanguage();
    languages.setLanguage(AppLanguage::en);
    GestureCanvasView canvas;
    canvas.resize(800, 600);
    canvas.setOpaque(true);
    QImage image(QSize(800, 600), QImage::Format_RGB32);
    image.fill(0u);
    std::optional<GestureCanvasView::Badge> shown;
    std::optional<QImage> shownPixels;
    canvas.drawInto(
        &image,
        [&](const GestureCanvasView::Frame& frame) {
            shown = frame.badge;
            if (frame.badge) shownPixels = frame.badge->image->copy();
        },
        GestureCanvasView::ImageContent::zeroed, GestureCanvasView::BadgeLayer::byPresenter);
    // One stroke's badge: its picture's id and pixels.
    struct Seen {
        std::uint64_t picture;
        QImage pixels;
    };
    // Draws one stroke of thirteen points at height y, a frame apart, notes the badge last
    // presented, then clears the canvas. The height varies between calls, so a picture found again
    // cannot depend on where the badge stood.
    const auto stroke = [&](const std::string& pattern, std::optional<std::string> candidate, double y) {
        GestureCanvasData data;
        data.pattern = pattern;
        data.candidateActionName = std::move(candidate);
        for (int i = 0; i <= 12; ++i) {
            advance(GestureCanvasView::frameInterval);
            data.points.emplace_back(100 + i * 20, y);
            canvas.setData(data);
        }
        EXPECT_TRUE(shown && shownPixels) << pattern;
        // EXPECT does not stop the test, so a missing badge must not be read here; it gives id 0
        // and an empty image instead.
        Seen seen{shown ? shown->picture : 0, shownPixels ? *shownPixels : QImage()};
        advance(GestureCanvasView::frameInterval);
        // The frame before this lets the clearing be drawn at once, so each stroke starts from an
        // empty canvas.
        canvas.setData(GestureCanvasData{});
        return seen;
    };
    const Seen named = stroke("R", "Close tab", 200);
    const Seen unnamed = stroke("L", std::nullopt, 300);
    EXPECT_NE(named.picture, unnamed.picture);
    // Other strokes between them, more than the pictures kept do not push out the newest ones.
    for (const char* other : {"U", "D"}) stroke(other, std::nullopt, 400);
    const Seen namedAgain = stroke("R", "Close tab", 250);
    EXPECT_EQ(namedAgain.picture, named.picture) << "the same text is the same picture";
    // The id alone could stay the same while the picture under it was redrawn, so the pixels are
    // compared too.
    EXPECT_EQ(namedAgain.pixels, named.pixels);
    const Seen unnamedAgain = stroke("L", std::nullopt, 350);
    EXPECT_EQ(unnamedAgain.picture, unnamed.picture);

    languages.setLanguage(AppLanguage::zhHans);
    // With no candidate the badge still has words beside its arrow, and those are translated. The
    // kept picture must therefore not be found by pattern alone.
    const Seen translated = stroke("L", std::nullopt, 300);
    languages.setLanguage(before);
    EXPECT_NE(translated.picture, unnamed.picture) << "another language, another text";
    EXPECT_NE(translated.pixels, unnamed.pixels);
    // The image is declared after the canvas and so is destroyed before it. The canvas has to let
    // go of it first.
    canvas.drawInto(nullptr, {});
}

TEST(GestureCanvasTest, DrawsTheStrokeItsBadgeAndTheResultOnDarkPlates) {
    GestureCanvasView canvas;
    canvas.resize(800, 600);
    GestureCanvasData data;
    for (int i = 0; i <= 20; ++i) data.points.emplace_back(100 + i * 10, 300);
    data.strokeColor = QColor(30, 144, 255);
    data.pattern = "R";
    data.candidateActionName = "Close tab";
    canvas.setData(data);
    for (double scale : {1.0, 2.0}) {
        const QImage image = renderWidget(&canvas, scale, Qt::white);
        EXPECT_TRUE(near(pixelAt(image, {200, 300}), QColor(30, 144, 255), 20)) << "the stroke along its path, scale " << scale;
        EXPECT_TRUE(near(pixelAt(image, {200, 340}), Qt::white)) << "nothing away from it";
        // The text size is given, 80 by 16. The plate adds 24 to the width and 16 to the height,
        // 104 by 32, and stands at x = 300 + 18 = 318 and y = 300 − 16 = 284.
        const QRectF badge = *GestureCanvasLayout::badgeRect(data, {80, 16}, canvas.size());
        EXPECT_EQ(badge, QRectF(318, 284, 104, 32)) << "18 right of the point, centred on it";
        // Four points in from the left edge is inside the plate but before the text, so the
        // letters do not affect the colour.
        EXPECT_LT(pixelAt(image, badge.topLeft() + QPointF(4, badge.height() / 2.0)).lightness(), 60) << "a dark plate";
    }
    data.completionMessage = "Recognized Close tab · →";
    data.completionSucceeded = true;
    canvas.setData(data);
    EXPECT_FALSE(GestureCanvasLayout::badgeRect(data, {80, 16}, canvas.size())) << "the result replaces the badge";
    // The result's plate is roomier than the badge's: 28 is added to the width and 18 to the
    // height, so 160 by 18 becomes 188 by 36, centred on the point's height at y = 282.
    EXPECT_EQ(*GestureCanvasLayout::completionRect(data, {160, 18}, canvas.size()), QRectF(318, 282, 188, 36));
    const QImage image = renderWidget(&canvas, 1.0, Qt::white);
    const QColor plate = pixelAt(image, {322, 300});
    EXPECT_GT(plate.green(), plate.red()) << "a green plate for a success";
}

TEST(GestureCanvasTest, TrailIsASplineThroughEveryPointWithAHalo) {
    const std::vector<QPointF> two{{10, 10}, {110, 10}};
    const auto line = GestureCanvasLayout::strokePath(two);
    ASSERT_EQ(line.elementCount(), 2) << "two points: a straight line";
    const std::vector<QPointF> three{{100, 100}, {200, 150}, {300, 100}};
    const auto curve = GestureCanvasLayout::strokePath(three);
    // Each cubic segment takes three elements, two controls and an end, after the single move to
    // the start. The ends are therefore elements 3 and 6.
    ASSERT_EQ(curve.elementCount(), 1 + 2 * 3) << "three points: two cubic segments";
    EXPECT_EQ(QPointF(curve.elementAt(3)), three[1]) << "through the middle point";
    EXPECT_EQ(QPointF(curve.elementAt(6)), three[2]);
    const auto [c1, c2] = GestureCanvasLayout::segmentControls(three, 0);
    // The first control is (100, 100) + (100, 50) / 6, about (116.7, 108.3). The second is (200,
    // 150) − (200, 0) / 6, about (166.7, 150), and it depends on the point after the segment,
    // which is why a new point also reshapes the last stretch.
    EXPECT_EQ(c1, three[0] + (three[1] - three[0]) / 6.0) << "the first point stands in for the one before it";
    EXPECT_EQ(c2, three[1] - (three[2] - three[0]) / 6.0);

    // A 4.5-wide core over a 10.5-wide halo at alpha 0.3.
    GestureCanvasView canvas;
    canvas.resize(400, 200);
    GestureCanvasData data;
    data.points = {{50, 100}, {350, 100}};
    data.strokeColor = QColor(0, 0, 255);
    canvas.setData(data);
    const QImage image = renderWidget(&canvas, 1.0, Qt::white);
    EXPECT_TRUE(near(pixelAt(image, {200, 100}), QColor(0, 0, 255), 20)) << "the core";
    // The core reaches 2.25 points from the line and the halo 5.25, so 4 points off is halo alone
    // and 8 points off is clear. An alpha of 77 out of 255 is about 0.3.
    EXPECT_TRUE(near(pixelAt(image, {200, 104}), testing::over(QColor(0, 0, 255, 77), Qt::white), 25)) << "the halo beyond the core";
    EXPECT_TRUE(near(pixelAt(image, {200, 108}), Qt::white)) << "nothing beyond the halo";
}

TEST(GestureCanvasTest, CoachGeometryAndTexts) {
    LocalizationManager::shared().setLanguage(AppLanguage::en);
    namespace L = GestureCanvasLayout;
    const QSizeF screen(1440, 900);
    // The centre is kept at least 190 from the sides and 150 from the top and bottom. On the 300 ×
    // 200 canvas below, the upper limits, 110 and 50, fall under the lower ones, so the order in
    // which the limits are applied decides.
    EXPECT_EQ(L::coachCenter({20, 20}, screen), QPointF(190, 150)) << "the ring fits on the screen";
    EXPECT_EQ(L::coachCenter({700, 400}, screen), QPointF(700, 400));
    EXPECT_EQ(L::coachCenter({700, 400}, QSizeF(300, 200)), QPointF(190, 150)) << "on a small canvas the lower limits win";
    const QRectF chip = L::chipRect(L::coachCenter({1430, 450}, screen), L::coachAngle("R"), screen);
    EXPECT_EQ(chip.right(), 1440 - 12) << "a chip stays 12 points inside";
    struct Direction {
        const char* token;
        double angle;
        const char* arrow;
    };
    const double pi = std::numbers::pi;
    // Angles follow the screen, where y grows downwards, so up is −π/2 and down-left is 3π/4.
    // Arrow characters are accepted as tokens too, and a token without a direction gets the angle
    // 0.
    for (const auto& d : {Direction{"U", -pi / 2, "↑"}, Direction{"LD", 3 * pi / 4, "↙"}, Direction{"↗", -pi / 4, "↗"},
                          Direction{"CIRCLE", 0, "⭕"}, Direction{"X", 0, "•"}}) {
        EXPECT_DOUBLE_EQ(L::coachAngle(d.token), d.angle) << d.token;
        EXPECT_EQ(L::chipArrow(d.token), QString::fromUtf8(d.arrow)) << d.token;
    }
    GestureCoachSuggestion rd;
    rd.direction = "R";
    rd.pattern = "RD";
    // The chip stays lit while the stroke so far agrees with its direction, even when it has gone
    // past the whole pattern, as with "RDL". An empty stroke lights none.
    for (const auto& [pattern, lit] : std::vector<std::pair<std::string, bool>>{{"", false}, {"R", true}, {"RD", true}, {"RDL", true}, {"L", false}})
        EXPECT_EQ(L::chipHighlighted(pattern, rd), lit) << pattern;

    GestureCoachSuggestion half;
    half.actionName = "Snap Left Half";
    // This suggestion has no action and no rule to look up, so the symbol can come only from the
    // name.
    EXPECT_EQ(L::suggestionLabel(half, {}), "◧ Snap Left Half");
    auto back = GestureRule::make(UUID::random(), "Back", "L", GestureType::mouseStroke("L"), ActionModel::shortcut({{KeyModifier::command}, 33, "["}), true, true);
    GestureCoachSuggestion named;
    named.actionName = "Back";
    EXPECT_EQ(L::suggestionLabel(named, {back}), "Back") << "a rule of that name without a symbol: the name alone";
    // The suggestion's own action now supplies the symbol, and it counts before the rule of the
    // same name, whose shortcut has none.
    named.action = ActionModel::window(WindowActionType::maximize);
    EXPECT_EQ(L::suggestionLabel(named, {back}), "⬛ Back");

    GestureCanvasData data;
    EXPECT_EQ(L::coachLines(data), std::make_pair(QStringLiteral("🧭 Choose a direction"), QStringLiteral("Hold for Cheat Sheet 📖")));
    // The lines go by how far the stroke has come: nothing drawn, then a pattern without a
    // candidate, then a pattern with one, where releasing the button runs it.
    data.pattern = "L";
    EXPECT_EQ(L::coachLines(data).second, QStringLiteral("Choose the next stroke"));
    data.candidateActionName = "Back";
    EXPECT_EQ(L::coachLines(data), std::make_pair(QStringLiteral("[←]"), QStringLiteral("Release: Back")));
    EXPECT_EQ(L::badgeText(data), QStringLiteral("[←]  Back"));
}

TEST(GestureCanvasTest, BadgeAndCompletionPlacement) {
    namespace L = GestureCanvasLayout;
    const QSizeF screen(1440, 900);
    GestureCanvasData data;
    data.pattern = "R";
    data.points = {{1400, 8}};
    const auto badge = L::badgeRect(data, {100, 18}, screen);
    ASSERT_TRUE(badge);
    // The plate is 100 + 24 = 124 wide. To the right it would end at 1400 + 18 + 124 = 1542,
    // beyond 1440, so it flips and starts at 1258. Its height of 34 centred on y = 8 would start
    // at −9, and the upper limit makes that 16.
    EXPECT_EQ(badge->x(), 1400 - 18 - 124) << "near the right edge it flips to the left of the point";
    EXPECT_EQ(badge->y(), 16) << "and stays 16 below the top";
    // Each condition is set alone and put back before the next, so every refusal has one cause.
    data.coachVisible = true;
    EXPECT_FALSE(L::badgeRect(data, {100, 18}, screen)) << "no badge while the coach shows";
    data.coachVisible = false;
    data.cheatSheetVisible = true;
    EXPECT_FALSE(L::badgeRect(data, {100, 18}, screen)) << "nor under the cheat sheet";
    data.cheatSheetVisible = false;
    data.pattern.clear();
    EXPECT_FALSE(L::badgeRect(data, {100, 18}, screen)) << "nor before a direction";

    GestureCanvasData result;
    result.completionMessage = "Done";
    // With a text of 60 by 18 the plate is 88 by 36, set 18 right of the centre. No pattern is
    // needed here, unlike for the badge.
    EXPECT_EQ(*L::completionRect(result, {60, 18}, screen), QRectF(720 + 18, 450 - 18, 88, 36)) << "no point, no origin: at the centre";
    result.points = {{1430, 450}};
    // Flipped to the left, and (unlike the badge) pulled back from the right edge as well.
    EXPECT_EQ(L::completionRect(result, {2000, 18}, screen)->x(), 16);
}

} // namespace
} // namespace morvane::app
