/*
 * Drives the practice canvas through strokes, demonstrations and mouse events, and checks the text
 * it shows. The fixture gives the canvas a configuration with two global rules, U and CIRCLE, and
 * one rule L that belongs to a single application, and it counts the canvas's callbacks. Strokes
 * go in as beginStroke, extendStroke and endStroke, in that order, while demonstrations advance
 * one demoTick() at a time. Both end in the same feedback text with a clear pending, so the tests
 * read successFeedback() before they call clearCanvas().
 */
#include "KitTestSupport.hpp"
#include "Support/StrokeRule.hpp"

#include "MorvaneApp/UI/Onboarding/InteractiveGesturePracticeCanvas.hpp"
#include "MorvaneCore/Configuration/AppProfile.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"

#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

namespace morvane::app {
namespace {

class InteractivePracticeCanvasTest : public ::testing::Test {
protected:
    void SetUp() override {
        LocalizationManager::shared().setLanguage(AppLanguage::en);
        AppProfile global;
        global.bundleIdentifier = std::string(AppProfile::globalBundleIdentifier);
        auto up = morvane::testing::strokeRule("U", ActionModel::window(WindowActionType::maximize));
        up.name = "Grow";
        up.nameIsCustom = true;
        auto circle = morvane::testing::strokeRule("CIRCLE", ActionModel::window(WindowActionType::center));
        circle.name = "Centre";
        circle.nameIsCustom = true;
        global.rules = {up, circle};
        AppProfile editor;
        editor.bundleIdentifier = "org.example.Editor";
        // Line drawn to the left matches this rule's pattern, so a lookup that went beyond the
        // global profile would show "Editor only" in the feedback.
        auto left = morvane::testing::strokeRule("L", ActionModel::window(WindowActionType::leftHalf));
        left.name = "Editor only";
        editor.rules = {left};
        config_.profiles = {global, editor};
        // The lambda returns a copy of config_ at each call, so a test that changed config_ would
        // be seen by the canvas at its next read.
        canvas_.readConfiguration = [this] { return config_; };
        canvas_.animates = false;
        // The centre is (250, 160), the point around which the loop and the demonstration paths
        // below are laid out.
        canvas_.resize(500, 320);
        canvas_.onCanvasCleared = [this] { ++cleared_; };
        canvas_.onUserStrokeStarted = [this] { ++started_; };
    }
    // The localization manager is shared by the whole process, so the language set for these tests
    // must not stay on for others.
    void TearDown() override { LocalizationManager::shared().setLanguage(AppLanguage::system); }
    // Needs at least one point, since front() on an empty vector is undefined. A single point
    // makes a press and a release with no movement, which is the click case.
    void draw(std::vector<QPointF> points) {
        canvas_.beginStroke(points.front());
        for (std::size_t i = 1; i < points.size(); ++i) canvas_.extendStroke(points[i]);
        canvas_.endStroke();
    }
    // Gives steps + 1 points with both ends included: 13 for the default 12.
    static std::vector<QPointF> line(QPointF a, QPointF b, int steps = 12) {
        std::vector<QPointF> out;
        for (int i = 0; i <= steps; ++i) out.push_back(a + (b - a) * (double(i) / steps));
        return out;
    }
    // Declared before canvas_ and so destroyed after it, which keeps it valid for
    // readConfiguration as long as the canvas lives.
    AppConfig config_;
    InteractiveGesturePracticeCanvas canvas_;
    int cleared_ = 0, started_ = 0;
};

TEST_F(InteractivePracticeCanvasTest, AStrokeNamesTheGlobalRuleItRunsAndTheCanvasClearsItselfAfterwards) {
    struct Row {
        const char* name;
        std::vector<QPointF> points;
        std::optional<QString> feedback;
    };
    std::vector<QPointF> loop;
    // 41 points on a circle of radius 80 around the canvas centre. k = 0 and k = 40 both fall on
    // (330, 160), which closes the loop.
    for (int k = 0; k <= 40; ++k) loop.emplace_back(250 + 80 * std::cos(k / 40.0 * 2 * M_PI), 160 + 80 * std::sin(k / 40.0 * 2 * M_PI));
    const Row rows[] = {
        {"up names its rule", line({250, 250}, {250, 80}), QStringLiteral("🎯 Recognized: Grow (Gesture [U])")},
        {"an application's rule never counts", line({350, 160}, {120, 160}),
         QStringLiteral("\u2713 [L] ") + QString::fromStdString(L10n::tr("hud.unrecognized"))},
        {"a closed loop is the circle's rule", loop, QStringLiteral("🎯 Recognized: Centre (Gesture [\u2B55\uFE0F])")},
        {"a click gives no feedback", {QPointF(200, 200)}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Taken anew for each row, so that the check below asks for exactly one more clear per
        // stroke.
        const int before = cleared_;
        draw(row.points);
        EXPECT_EQ(canvas_.successFeedback(), row.feedback);
        EXPECT_TRUE(canvas_.isClearPending()) << "the clear follows every stroke, a click too";
        canvas_.clearCanvas();
        EXPECT_EQ(cleared_, before + 1);
        EXPECT_TRUE(canvas_.points().empty());
        EXPECT_FALSE(canvas_.successFeedback());
    }
    // One start for each of the four rows: the click counts as a started stroke although it gives
    // no feedback.
    EXPECT_EQ(started_, 4);
}

TEST_F(InteractivePracticeCanvasTest, WhileDrawingTheLiveLabelNamesThePatternAndItsRule) {
    canvas_.beginStroke({250, 250});
    // The line's first point repeats the point of beginStroke, so a repeated point must not
    // disturb the pattern.
    for (const auto& p : line({250, 250}, {250, 100})) canvas_.extendStroke(p);
    EXPECT_EQ(canvas_.currentPattern(), QStringLiteral("U"));
    EXPECT_EQ(canvas_.detectedAction(), QStringLiteral("Grow"));
    for (const auto& p : line({250, 100}, {60, 100})) canvas_.extendStroke(p);
    EXPECT_EQ(canvas_.currentPattern(), QStringLiteral("UL"));
    // U alone has a rule but UL has none, so the name shown a moment ago must go as soon as the
    // pattern grows.
    EXPECT_FALSE(canvas_.detectedAction());
    // The label stays 10 inside the canvas near its right and lower edges, and flips left when it
    // cannot fit.
    EXPECT_EQ(InteractiveGesturePracticeCanvas::liveLabelRect({490, 315}, {120, 30}, {500, 320}), QRectF(370, 280, 120, 30));
    // The label normally stands 14 to the right of the point and is centred on it in height: 100 +
    // 14 = 114, and 5 - 15 = -10 is raised to 10.
    EXPECT_EQ(InteractiveGesturePracticeCanvas::liveLabelRect({100, 5}, {120, 30}, {500, 320}), QRectF(114, 10, 120, 30));
    // 200 is wider than the canvas of 150, so the label goes left of the point, 100 - 14 - 200 =
    // -114, and is allowed to start outside.
    EXPECT_EQ(InteractiveGesturePracticeCanvas::liveLabelRect({100, 50}, {200, 30}, {150, 320}), QRectF(-114, 35, 200, 30));
}

TEST_F(InteractivePracticeCanvasTest, DemonstrationsDrawTheirShapePointByPointAndAStrokeStopsThem) {
    const QPointF c(250, 160);
    struct Row {
        std::string pattern;
        std::size_t points;
        QPointF first, last;
    };
    // The ends lie around c: L runs from 90 right of it to 90 left, and the diagonal from (+65,
    // +65) to (-65, -65). DU comes back to where it began, so its first and last points are equal.
    const Row rows[] = {{"L", 21, {340, 160}, {160, 160}}, {"R", 21, {160, 160}, {340, 160}}, {"\u2196", 21, {315, 225}, {185, 95}},
                        {"DU", 21, {250, 110}, {250, 110}}, {"RD", 21, {170, 120}, {290, 200}}, {"U", 21, {250, 220}, {250, 100}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pattern);
        const auto path = InteractiveGesturePracticeCanvas::demoPath(row.pattern, c);
        // Must stop the test on a mismatch, because front() and back() below need a path that is
        // not empty.
        ASSERT_EQ(path.size(), row.points);
        EXPECT_EQ(path.front(), row.first);
        EXPECT_EQ(path.back(), row.last);
    }
    EXPECT_TRUE(InteractiveGesturePracticeCanvas::demoPath("X", c).empty());
    const auto circle = InteractiveGesturePracticeCanvas::circlePath(c);
    // 33 points make 32 steps, so index 8 is a quarter of the way round. The radius is 55: the top
    // is at 160 - 55 = 105 and the right at 250 + 55 = 305.
    ASSERT_EQ(circle.size(), 33u);
    EXPECT_NEAR(circle.front().y(), 105, 1e-9);
    EXPECT_NEAR(circle[8].x(), 305, 1e-9) << "clockwise on the screen: a quarter turn reaches the right";

    canvas_.playDemoAnimation("U", QStringLiteral("Grow"));
    EXPECT_TRUE(canvas_.isGhostDemo());
    // Each tick adds one point, so 21 ticks complete the shape without feedback, and it takes the
    // 22nd to show it.
    for (int i = 0; i < 21; ++i) canvas_.demoTick();
    EXPECT_EQ(canvas_.points().size(), 21u);
    EXPECT_EQ(canvas_.detectedAction(), QStringLiteral("Grow"));
    EXPECT_FALSE(canvas_.successFeedback());
    canvas_.demoTick();
    EXPECT_EQ(canvas_.successFeedback(), QStringLiteral("🎯 Recognized: Grow (Gesture [U])"));
    EXPECT_TRUE(canvas_.isClearPending());
    // A pattern without a shape shows its feedback at the first tick.
    canvas_.playDemoAnimation("X", QStringLiteral("Other"));
    canvas_.demoTick();
    EXPECT_EQ(canvas_.successFeedback(), QStringLiteral("🎯 Recognized: Other (Gesture [X])"));
    // Pressing during a demonstration stops it and starts the person's stroke; only strokes call back.
    canvas_.playDemoCircleAnimation(QStringLiteral("Centre"));
    canvas_.demoTick();
    const int started = started_;
    canvas_.beginStroke({10, 10});
    EXPECT_FALSE(canvas_.isGhostDemo());
    EXPECT_EQ(canvas_.points().size(), 1u);
    EXPECT_EQ(started_, started + 1);
    // A clear still pending here would wipe the new stroke while it is being drawn.
    EXPECT_FALSE(canvas_.isClearPending());
}

TEST_F(InteractivePracticeCanvasTest, RightButtonStrokesFromTheMouseReachTheCanvas) {
    canvas_.show();
    QTest::mousePress(&canvas_, Qt::RightButton, {}, QPoint(250, 260));
    for (int k = 1; k <= 10; ++k) {
        // Built by hand to carry the right button as held while naming no button as the cause, as
        // a move during a drag does. The ten moves go up 15 each, from 260 to 110.
        QMouseEvent move(QEvent::MouseMove, QPointF(250, 260 - 15 * k), canvas_.mapToGlobal(QPointF(250, 260 - 15 * k)), Qt::NoButton, Qt::RightButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&canvas_, &move);
    }
    QTest::mouseRelease(&canvas_, Qt::RightButton, {}, QPoint(250, 110));
    EXPECT_EQ(canvas_.successFeedback(), QStringLiteral("🎯 Recognized: Grow (Gesture [U])"));
}

} // namespace
} // namespace morvane::app
