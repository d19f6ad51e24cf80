/*
 * Checks how work and questions reach the main run loop, with the test thread playing the main
 * thread: queued blocks run only while the test runs loop(). It also checks which process stands
 * for an activated one, and how display frames are laid out. Queries come from std::async threads,
 * since a query made on the main thread is answered inline.
 */
#include "DeliveryFixture.hpp"

#include <future>

namespace morvane {
namespace {

class MainThreadHandoffTest : public testing::DeliveryFixture {};

TEST_F(MainThreadHandoffTest, HandOffNeverRunsInline) {
    bool ran = false;
    performOnMainRunLoop([&] { ran = true; });
    EXPECT_FALSE(ran);
    loop().runUntilIdle();
    EXPECT_TRUE(ran);
}

TEST_F(MainThreadHandoffTest, TheBoundedQueryAnswersNothingWhenTheMainThreadIsLate) {
    const auto editorApp = platform::services()->workspace->application(editor);
    ASSERT_TRUE(editorApp);
    // The main thread (this one) is busy: the query gives up after 0.5 s and its block does nothing later.
    auto late = std::async(std::launch::async, [&] { return resolveActivationOwnerOnMain(*editorApp); });
    EXPECT_EQ(late.wait_for(std::chrono::seconds(3)), std::future_status::ready);
    EXPECT_FALSE(late.get());
    // Runs the block the timed-out query left queued, after its caller has returned; it must cope
    // with nobody waiting.
    loop().runUntilIdle();
    // With the main thread running, the answer comes.
    auto answered = std::async(std::launch::async, [&] { return resolveActivationOwnerOnMain(*editorApp); });
    // Polls with a zero wait while running the loop. Blocking on the future here would keep the
    // loop from answering, and the query would time out again.
    ASSERT_TRUE(loop().runUntil([&] { return answered.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    const auto owner = answered.get();
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->pid, editor);
    EXPECT_EQ(resolveActivationOwnerOnMain(*editorApp)->pid, editor) << "inline on the main thread";
}

TEST_F(MainThreadHandoffTest, ActivationOwnersFromSnapshots) {
    EXPECT_FALSE(processSnapshot(0));
    EXPECT_FALSE(processSnapshot(-1));
    const auto helper = launch({.bundleIdentifier = "com.example.editor", .name = "Editor Helper",
                                .activationPolicy = platform::ActivationPolicy::accessory});
    const auto daemon = launch({.bundleIdentifier = "com.example.daemon", .name = "Daemon",
                                .activationPolicy = platform::ActivationPolicy::prohibited});
    EXPECT_EQ(activationOwnerSnapshot(processSnapshot(helper), std::nullopt)->pid, editor)
        << "an accessory process is represented by the regular application of its family";
    // A prohibited process with no regular application of its family yields no owner, unless the
    // second argument names it as the front process.
    EXPECT_FALSE(activationOwnerSnapshot(processSnapshot(daemon), std::nullopt));
    EXPECT_EQ(activationOwnerSnapshot(processSnapshot(daemon), daemon)->pid, daemon) << "when it is the front process";
}

TEST_F(MainThreadHandoffTest, DisplayFramesInWindowServerCoordinates) {
    // Y grows downwards from the main display's top, so a 1080-point display at -1080 ends exactly
    // where the main one begins.
    desktop->addDisplay({.bounds = {{0, -1080}, {1920, 1080}}});
    loop().runUntilIdle();
    const auto frames = quartzDisplayFrames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].frame, (platform::Rect{{0, 0}, {1440, 900}}));
    // The visible part starts 25 points down and ends at 830, leaving 70 points at the bottom.
    EXPECT_EQ(frames[0].visibleFrame, (platform::Rect{{0, 25}, {1440, 805}}));
    EXPECT_LT(frames[1].frame.minY(), 0) << "a screen above the main one";
}

} // namespace
} // namespace morvane
