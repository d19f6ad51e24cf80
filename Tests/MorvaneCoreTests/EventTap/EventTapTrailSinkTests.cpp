// The trail sink on the tap thread: while it draws the stroke (the line and the badge), the main
// thread is woken for it only when what the badge says changes, and then at once.
#include "EventTapTestSupport.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

class CountingDelegate final : public EventTapDelegate {
public:
    std::vector<std::string> updates;
    void gestureDidStart(platform::Point) override {}
    void gestureDidUpdate(const std::vector<platform::Point>& points, const std::string& pattern, const std::optional<GestureRule>&) override {
        updates.push_back(std::to_string(points.size()) + " " + pattern);
    }
    void gestureDidEnd(const std::string&, const std::optional<GestureRule>&) override {}
    void gestureDidCancel() override {}
    void gestureDidDismiss() override {}
    void windowSnapPreviewRequested(SnapZone, const platform::Screen&) override {}
    void windowSnapPreviewDismissed() override {}
    void clickTeachDidCapture(platform::Point, const std::optional<CapturedClickAction>&) override {}
    void clickTeachDidCancel() override {}
    void passiveClickDidOccur(platform::Point, const std::optional<PassiveClickAction>&) override {}
};

class AnsweringSink final : public GestureTrailSink {
public:
    bool draws = true;
    // Whether the stroke's window handed it over at its first delivery.
    bool takes = false;
    bool drawsFrom(platform::Point) const override { return takes; }
    int calls = 0;
    std::size_t lastPoints = 0;
    bool strokeMoved(std::uint64_t, std::span<const platform::Point> points) override {
        ++calls;
        lastPoints = points.size();
        return draws;
    }
};

class EventTapTrailSinkTest : public testing::EventTapFixture {
protected:
    static constexpr double frame = 1.0 / 60.0;
    void SetUp() override {
        EventTapFixture::SetUp();
        ASSERT_TRUE(manager->start());
        loop().runUntilIdle();
        delegate = std::make_shared<CountingDelegate>();
        manager->setDelegate(delegate);
        sink = std::make_shared<AnsweringSink>();
        manager->setGestureTrailSink(sink);
        std::lock_guard guard(manager->tapStateLockForTesting());
        revision = manager->beginTrackedGesture("com.example.editor");
        manager->postGestureStarted(revision, "com.example.editor", {1, 2});
    }
    void newStroke() {
        loop().runFor(frame * 8);
        std::lock_guard guard(manager->tapStateLockForTesting());
        revision = manager->beginTrackedGesture("com.example.editor");
        manager->postGestureStarted(revision, "com.example.editor", {1, 2});
        points.clear();
    }
    void move(const std::string& pattern) {
        points.push_back({double(points.size()), 0});
        manager->postGestureUpdated(revision, points, pattern, nullptr);
    }
    // Three moves every half frame over `frames` frames; how many deliveries came.
    std::size_t strokeFor(int frames, const std::string& pattern) {
        const std::size_t before = delegate->updates.size();
        for (int half = 0; half < frames * 2; ++half) {
            for (int i = 0; i < 3; ++i) move(pattern);
            loop().runFor(frame / 2);
        }
        return delegate->updates.size() - before;
    }

    // Two frames of moves the sink draws, then a change of what the badge says: delivered at once.
    void expectAPatternChangeAtOnce() {
        strokeFor(2, "R");
        const std::size_t before = delegate->updates.size();
        move("RD");
        loop().runUntilIdle();
        ASSERT_EQ(delegate->updates.size(), before + 1);
        EXPECT_EQ(delegate->updates.back(), std::to_string(points.size()) + " RD");
    }

    std::shared_ptr<CountingDelegate> delegate;
    std::shared_ptr<AnsweringSink> sink;
    std::uint64_t revision = 0;
    std::vector<platform::Point> points;
};

TEST_F(EventTapTrailSinkTest, TheMainThreadIsNotWokenForMovesTheSinkDraws) {
    struct Case {
        const char* name;
        bool sinkDraws;
        // Deliveries over 24 frames of moves that change nothing the badge says.
        std::size_t atLeast, atMost;
    };
    for (const Case& c : {Case{"the sink draws", true, 0, 0}, Case{"the sink declines", false, 23, 25}}) {
        SCOPED_TRACE(c.name);
        sink->draws = c.sinkDraws;
        move("R");
        loop().runUntilIdle();
        loop().runFor(frame * 2);
        const std::size_t deliveries = strokeFor(24, "R");
        EXPECT_GE(deliveries, c.atLeast);
        EXPECT_LE(deliveries, c.atMost);
        EXPECT_EQ(sink->lastPoints, points.size()) << "the sink sees every move, whole";
        loop().runFor(frame * 8);
    }
    // The stroke's closing step still hands over the newest points.
    sink->draws = true;
    strokeFor(2, "R");
    const std::size_t before = delegate->updates.size();
    manager->postGestureEnded(revision, true, "R", std::nullopt, "com.example.editor");
    loop().runUntilIdle();
    ASSERT_EQ(delegate->updates.size(), before + 1);
    EXPECT_EQ(delegate->updates.back(), std::to_string(points.size()) + " R");
}

// The stroke's first delivery shows its window, which hands the stroke to the sink: the frame
// timer would only wake the main thread a frame later to deliver the moves the sink draws.
TEST_F(EventTapTrailSinkTest, AStrokeTheSinkTakesAtItsFirstDeliveryGetsNoFrameAfterIt) {
    struct Case {
        const char* name;
        bool takes, draws;
        // Deliveries after the first, over 24 frames of moves that change nothing the badge says.
        std::size_t atLeast, atMost;
    };
    for (const Case& c : {Case{"taken and drawn", true, true, 0, 0}, Case{"drawn, not taken at the first delivery", false, true, 1, 1},
                          Case{"taken, then declined: paced again", true, false, 23, 26}}) {
        SCOPED_TRACE(c.name);
        newStroke();
        // The window hands the stroke over during its first delivery: the sink draws from the
        // move after it.
        sink->takes = c.takes;
        sink->draws = false;
        const std::size_t before = delegate->updates.size();
        move("R");
        loop().runUntilIdle();
        ASSERT_EQ(delegate->updates.size(), before + 1);
        sink->draws = c.draws;
        const std::size_t deliveries = strokeFor(24, "R");
        EXPECT_GE(deliveries, c.atLeast);
        EXPECT_LE(deliveries, c.atMost);
    }
    // A change of what the badge says still comes at once.
    newStroke();
    sink->takes = true;
    sink->draws = false;
    move("R");
    loop().runUntilIdle();
    sink->draws = true;
    expectAPatternChangeAtOnce();
}

TEST_F(EventTapTrailSinkTest, APatternChangeWhileTheSinkDrawsIsDeliveredAtOnce) {
    move("R");
    loop().runUntilIdle();
    expectAPatternChangeAtOnce();
    // The same pattern again wakes nobody.
    const std::size_t before = delegate->updates.size();
    move("RD");
    loop().runUntilIdle();
    loop().runFor(frame * 8);
    EXPECT_EQ(delegate->updates.size(), before);
}

} // namespace
} // namespace morvane
