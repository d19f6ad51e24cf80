/*
 * Exercises the worker that applies the frame requests of a window drag, first its queue and then
 * its effect on a window. The queue tests hold the worker inside its `applied` hook, look at what
 * is pending, then let it go. The desktop tests send requests through the accessibility service of
 * a virtual desktop and read the window's frame back. Requests are handled apart from the
 * submitting code, so each of those tests calls `flush` before it reads a result.
 */
#include "MorvaneCore/Windows/WindowDragWorker.hpp"

#include "EditorDesktop.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace morvane {
namespace {

using Kind = WindowDragWorker::OperationKind;
using Request = WindowDragWorker::FrameRequest;
using platform::Rect;

// The helper takes the process before the window, while the request's own fields have the window
// first. The default initial frame is the one the desktop window starts with.
Request request(const UUID& session, Rect target, Kind kind = Kind::move, bool final = false, std::int32_t pid = 0,
                std::uint32_t window = 0, Rect initial = {{100, 100}, {600, 400}}) {
    return {session, window, pid, initial, target, kind, final};
}

// The first request blocks the worker until released, so the test can queue behind it.
struct Gate {
    // Guards the fields below while the worker is running. The environment's hook captures `this`,
    // so the gate must be declared before the worker and outlive it.
    std::mutex mutex;
    std::condition_variable cv;
    bool entered = false;
    bool released = false;
    std::vector<Request> applied;

    WindowDragWorker::Environment environment() {
        WindowDragWorker::Environment env;
        env.ownPID = [] { return 500; };
        env.isTestProcess = [] { return true; };
        env.applied = [this](const Request& r) {
            // This has to be a `unique_lock`: the wait below gives the mutex up, which lets
            // `waitEntered` and `release` take it while the worker is parked here.
            std::unique_lock lock(mutex);
            applied.push_back(r);
            entered = true;
            cv.notify_all();
            // `released` stays true once set, so only requests applied before the release are
            // held; later ones are recorded and pass straight through.
            cv.wait(lock, [this] { return released; });
        };
        return env;
    }
    void waitEntered() {
        std::unique_lock lock(mutex);
        cv.wait(lock, [this] { return entered; });
    }
    void release() {
        std::lock_guard lock(mutex);
        released = true;
        cv.notify_all();
    }
};

TEST(WindowDragWorker, CoalescingKeepsTheNewestPlainRequestAndEveryFinalOne) {
    Gate gate;
    WindowDragWorker worker({}, gate.environment());
    const UUID a = UUID::random(), b = UUID::random();
    worker.submit(request(a, {{1, 1}, {600, 400}}));
    // Without this wait the first request could still be queued when the next ones arrive and be
    // merged with them, and the counts below would change.
    gate.waitEntered();
    // While the first is applied: more steps of A, A's commit, then the next drag B.
    for (int i = 2; i <= 5; ++i) worker.submit(request(a, {{double(i), 1}, {600, 400}}));
    const auto commit = request(a, {{5, 1}, {600, 400}}, Kind::move, true);
    worker.submit(commit);
    // Ten steps of B shrink to the last one, x = 100 + 10 = 110. A's commit is final, so it stays
    // ahead of them although B is newer, and A's own steps 2 to 5 give way to it.
    for (int i = 1; i <= 10; ++i) worker.submit(request(b, {{double(100 + i), 1}, {600, 400}}));
    const auto pending = worker.pendingRequests();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0], commit);
    EXPECT_EQ(pending[1].targetFrame.minX(), 110);
    gate.release();
    worker.flush();
    // Three were applied: the request that held the gate, A's commit and the last step of B.
    ASSERT_EQ(gate.applied.size(), 3u);
    EXPECT_EQ(gate.applied[1], commit);
    EXPECT_EQ(gate.applied[2].sessionID, b);
    EXPECT_EQ(gate.applied[2].targetFrame.minX(), 110);
}

TEST(WindowDragWorker, CustomApplierRunsOnTheCallersThreadAlone) {
    std::vector<Request> seen;
    // `seen` has no lock, which is sound only because the applier runs on the thread that submits.
    WindowDragWorker worker([&](const Request& r) { seen.push_back(r); });
    const auto r = request(UUID::random(), {{5, 5}, {10, 10}});
    worker.submit(r);
    worker.endSession(r.sessionID);
    worker.flush();
    EXPECT_EQ(seen, std::vector{r});
    EXPECT_EQ(worker.cachedSessionID(), std::nullopt);
}

class WindowDragWorkerDesktop : public testing::EditorDesktop {
protected:
    WindowDragWorker::Environment environment() {
        auto env = WindowDragWorker::Environment::live();
        env.ownPID = [this] { return desktop_->ownPid(); };
        env.frontPID = [this] { return std::optional(app_); };
        return env;
    }
};

TEST_F(WindowDragWorkerDesktop, MovesAndResizesThroughAccessibilityAndDropsTheSessionAtItsEnd) {
    auto& ax = *desktop_->virtualAccessibility();
    const auto app = platform::AccessibilityElement::application(app_);
    ASSERT_EQ(ax.setAttributeValue(app, "AXEnhancedUserInterface", platform::AccessibilityValue::boolean(true)),
              platform::AccessibilityError::success);

    WindowDragWorker worker({}, environment());
    const UUID session = UUID::random();
    worker.submit(request(session, {{160, 130}, {600, 400}}, Kind::move, false, app_, window_));
    worker.flush();
    EXPECT_EQ(frame(), (Rect{{160, 130}, {600, 400}}));
    EXPECT_EQ(worker.cachedSessionID(), session);
    // The worker switches the enhanced interface off for as long as the session is cached.
    EXPECT_EQ(ax.attributeValue(app, "AXEnhancedUserInterface")->asBoolean(), false);

    // A resize by the right edge changes the size only.
    worker.submit(request(session, {{100, 100}, {700, 450}}, Kind::resize, false, app_, window_));
    worker.flush();
    EXPECT_EQ(frame(), (Rect{{160, 130}, {700, 450}}));

    // Another session's end leaves the cache; this session's end drops it and gives the
    // enhanced interface back.
    worker.endSession(UUID::random());
    worker.flush();
    EXPECT_EQ(worker.cachedSessionID(), session);
    worker.endSession(session);
    worker.flush();
    EXPECT_EQ(worker.cachedSessionID(), std::nullopt);
    EXPECT_EQ(ax.attributeValue(app, "AXEnhancedUserInterface")->asBoolean(), true);

    // The exact restore of an abandoned drag puts the initial frame back.
    const UUID next = UUID::random();
    // `frame()` supplies the initial frame as the window is now, 700 × 450 at (160, 130); both
    // position and size must change to reach the target.
    worker.submit(request(next, {{100, 100}, {600, 400}}, Kind::restoreExact, true, app_, window_, frame()));
    worker.flush();
    EXPECT_EQ(frame(), (Rect{{100, 100}, {600, 400}}));
}

TEST_F(WindowDragWorkerDesktop, InvalidTargetsAndUnknownProcessesAreDropped) {
    WindowDragWorker worker({}, environment());
    const UUID session = UUID::random();
    // A zero width makes the target invalid. The request after it has a usable target but process
    // 0, and being final does not save it.
    worker.submit(request(session, {{10, 10}, {0, 400}}, Kind::move, false, app_, window_));
    worker.submit(request(session, {{10, 10}, {600, 400}}, Kind::move, true, 0, window_));
    worker.flush();
    EXPECT_EQ(frame(), (Rect{{100, 100}, {600, 400}}));
}

} // namespace
} // namespace morvane
