/*
 * Checks how a click or an action travels from a captured target through submit to the operation
 * that delivers it, and where on the way it is refused or cancelled. Operations are replaced, so a
 * test sets the clock, prepares the target and runs the main queue by hand; an entry in the
 * recorded submissions means the payload got through. The usual order is start, capture, submit,
 * drain, then a look at the request and the records. Other tests cover epochs read by several
 * threads, the choice of deadline, window and process, desktop targets, and work that follows a
 * click.
 */
#include "MorvaneCore/Input/InputDeliveryController.hpp"

#include "MorvaneCore/Actions/EngineFailureTexts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace morvane {
namespace {

using platform::Point;
using platform::Rect;

// A controller over replaced operations: a settable clock, a capture that returns the prepared
// target, a main queue the test drains, and a submit that records what it was handed.
struct Harness {
    // In seconds. It moves only when a test adds to it, so time limits can be checked to the
    // hundredth without waiting.
    double now = 100.0;
    std::optional<InputDeliveryTarget> prepared;
    std::vector<std::function<void()>> mainQueue;
    // Holds the completion as well as the arguments: the request stays registered with the
    // controller until a test calls it, which lets a test leave a delivery open for as long as it
    // needs.
    struct Submitted {
        InputDeliveryPayload payload;
        std::optional<platform::ProcessID> pid;
        ActionRequestPtr request;
        InputDeliveryEnvironment::Completion completion;
    };
    std::vector<Submitted> submitted;
    std::shared_ptr<InputDeliveryController> controller;

    // The operations capture this harness by pointer, so it must stay where it was built: a copy
    // would share the controller, which would go on using the first one's clock and queue.
    Harness() {
        // No hand-back operation is given here, so a click waits in mainQueue like an action, and
        // a test has to drain before it finds the click among the submissions.
        controller = InputDeliveryController::make({
            .now = [this] { return now; },
            .capture = [this](std::optional<Point>) { return prepared; },
            .main = [this](std::function<void()> block) { mainQueue.push_back(std::move(block)); },
            .submit =
                [this](const InputDeliveryPayload& payload, std::optional<platform::ProcessID> pid, const ActionRequestPtr& request,
                       InputDeliveryEnvironment::Completion completion) {
                    submitted.push_back({payload, pid, request, std::move(completion)});
                },
        });
        prepared = target();
    }
    // Takes the whole queue out before running it. A block that queues another one then does not
    // disturb the loop, and the new block waits for the next drain.
    void drainMain() {
        auto queue = std::move(mainQueue);
        mainQueue.clear();
        for (auto& block : queue) block();
    }
    // A target that passes the checks of capture and submit. The front process (40), the owner
    // (41), the window (42) and the hovered process (43) all differ, so a result shows which of
    // them was chosen.
    static InputDeliveryTarget target() {
        InputDeliveryTarget t;
        t.front = {40, 1.7e9};
        t.point = Point{200, 200};
        t.window = 42;
        t.owner = FocusRecoveryProcess{41, 1.7e9};
        t.current = [] { return true; };
        t.hoveredPID = 43;
        t.ownerCanActivate = true;
        return t;
    }
};

InputDeliveryPayload click() { return InputDeliveryPayload::click(1, {200, 200}); }
// The area is fixed and valid, so only the model and the stroke points vary. Tests of a bad area
// build their payload themselves.
InputDeliveryPayload action(ActionModel model, std::vector<Point> points = {}) {
    return InputDeliveryPayload::action(std::move(model), Rect{{0, 0}, {10, 10}}, std::move(points));
}
ActionModel windowAction(WindowActionType type) { return {ActionModel::Window{type}}; }
ActionModel systemAction(SystemActionType type) { return {ActionModel::System{type}}; }
ActionModel commandW() {
    ShortcutAction s;
    s.keyCode = 13;
    s.modifiers = {KeyModifier::command};
    return {ActionModel::Shortcut{s}};
}

// A refused submission still returns a request, but one that is already over. Asked right after
// submit, this gives the answer of the checks made on the caller's thread, before anything on the
// main queue has run.
bool accepted(const ActionRequestPtr& request) { return !request->isOver(); }

TEST(InputDeliveryControllerTest, CaptureIsStampedWithTheRunningEpochOnly) {
    Harness h;
    EXPECT_FALSE(h.controller->capture(Point{1, 1})) << "stopped: nothing captured";
    h.controller->start();
    const auto epoch = h.controller->activeEpoch();
    h.controller->start();
    EXPECT_EQ(h.controller->activeEpoch(), epoch) << "a second start keeps the epoch";
    const auto target = h.controller->capture(Point{1, 1});
    ASSERT_TRUE(target);
    // The stamp is what ties a target to one run of the controller: after a stop and a start the
    // epochs differ, and a submit with the old target is refused.
    EXPECT_EQ(target->listener, epoch);
    EXPECT_FALSE(h.controller->capture(Point{NAN, 1}));
    EXPECT_FALSE(h.controller->capture(Point{1, std::numeric_limits<double>::infinity()}));
    EXPECT_TRUE(h.controller->capture(std::nullopt)) << "without a point the point test is skipped";
    // A process id can be used again by a later process, so the id alone does not identify the
    // front application.
    h.prepared->front.launched = 0;
    EXPECT_FALSE(h.controller->capture(Point{1, 1})) << "front identity without a launch time";
    // Back to a good target, so that the next refusal can come only from the staleness check.
    h.prepared = Harness::target();
    h.prepared->current = [] { return false; };
    EXPECT_FALSE(h.controller->capture(Point{1, 1})) << "a target that is already stale";
    h.controller->stop();
    h.controller->start();
    EXPECT_NE(h.controller->activeEpoch(), epoch) << "stop then start draws new epochs";
}

// The checks read the running state and the epoch without the lock: each answer is one the
// controller really had, never a stale one after a change nor one torn between two epochs.
TEST(InputDeliveryControllerTest, TheEpochIsReadWholeAndInStepWithEveryChange) {
    Harness h;
    EXPECT_FALSE(h.controller->isActive());
    EXPECT_EQ(h.controller->activeEpoch(), std::nullopt);
    for (int round = 0; round < 3; ++round) {
        h.controller->start();
        const auto epoch = h.controller->activeEpoch();
        ASSERT_TRUE(epoch);
        EXPECT_TRUE(h.controller->isActive());
        EXPECT_TRUE(h.controller->isCurrentEpoch(*epoch));
        h.controller->stop();
        EXPECT_FALSE(h.controller->isActive());
        EXPECT_FALSE(h.controller->isCurrentEpoch(*epoch)) << "a stop ends the epoch at once";
        EXPECT_EQ(h.controller->activeEpoch(), std::nullopt);
    }
    std::mutex issuedLock;
    // The epochs that were really running, noted by the one thread that starts and stops the
    // controller. A value seen by a reader but absent here would be torn or made up.
    std::vector<UUID> issued;
    std::atomic<bool> done{false};
    std::atomic<int> foreign{0};
    std::vector<std::thread> readers;
    // One list per reader, so the readers share no container. It has its full size before the
    // first thread starts, because each thread keeps a reference to its own element and a growing
    // vector would move them.
    std::vector<std::vector<UUID>> seen(3);
    for (auto& mine : seen) {
        readers.emplace_back([&] {
            while (!done.load(std::memory_order_acquire)) {
                if (const auto epoch = h.controller->activeEpoch()) mine.push_back(*epoch);
            }
        });
    }
    for (int i = 0; i < 2000; ++i) {
        h.controller->start();
        {
            std::lock_guard guard(issuedLock);
            // Read between this thread's own start and stop, so an epoch is sure to be there to
            // dereference.
            issued.push_back(*h.controller->activeEpoch());
        }
        h.controller->stop();
    }
    done.store(true, std::memory_order_release);
    // The lists in seen are written without a lock, so they may be read only after their threads
    // have ended.
    for (auto& reader : readers) reader.join();
    std::ranges::sort(issued);
    for (const auto& mine : seen) {
        for (const auto& epoch : mine) {
            if (!std::ranges::binary_search(issued, epoch)) ++foreign;
        }
    }
    EXPECT_EQ(foreign.load(), 0) << "every epoch read is one that was running";
}

// The epoch and deadline table: what happens to a request by when it was captured and submitted.
TEST(InputDeliveryControllerTest, EpochAndDeadlineTable) {
    struct Row {
        const char* name;
        InputDeliveryPayload payload;
        // Steps between capture and submit: 's' stop, 'S' start.
        std::string between;
        // Virtual seconds between submit and the main-thread evaluation.
        double wait;
        bool reachesSubmit;
    };
    // A script has 5 s from its submit, and the limit itself is too late: 4.9 passes and 5.0 does
    // not. Closing a window has 1.5 s, so 1.6 misses it. A click's wait before its hand-back does
    // not count, so even 3 s passes. In the row with "sS" the controller is running again at
    // submit, but under a new epoch, so the old target is refused all the same.
    const std::vector<Row> rows{
        {"click in time", click(), "", 1.49, true},
        {"click that waited 3 s for its hand-back to begin: late, never lost", click(), "", 3.0, true},
        {"script still valid after 4.9 s", action({ActionModel::ShellScript{"true"}}), "", 4.9, true},
        {"script at 5 s", action({ActionModel::ShellScript{"true"}}), "", 5.0, false},
        {"close window short deadline", action(windowAction(WindowActionType::closeWindow)), "", 1.6, false},
        {"capture, stop, start, submit", click(), "sS", 0, false},
        {"capture, stop, submit", click(), "s", 0, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Harness h;
        h.controller->start();
        const auto target = h.controller->capture(Point{200, 200});
        ASSERT_TRUE(target);
        // The target was captured before these steps and keeps the epoch of that moment, whatever
        // state they leave the controller in.
        for (char step : row.between) step == 's' ? h.controller->stop() : h.controller->start();
        const auto request = h.controller->submit(row.payload, *target);
        // Moving the clock before the drain stands for a main thread that was busy for that long.
        h.now += row.wait;
        h.drainMain();
        EXPECT_EQ(h.submitted.size(), row.reachesSubmit ? 1u : 0u);
        // A request that does not get through must also end as cancelled, so that whoever holds it
        // is not left waiting.
        EXPECT_EQ(request->isCancelled(), !row.reachesSubmit);
    }
}

// A click's 1.5 s runs from when its hand-back takes it up (the session's first click can wait for
// the main loop to start the hand-back's thread); an action's from its submit.
TEST(InputDeliveryControllerTest, AClicksTimeLimitRunsFromItsHandBack) {
    Harness h;
    h.controller->start();
    const auto request = h.controller->submit(click(), *h.controller->capture(Point{200, 200}));
    h.now += 3.0;
    h.drainMain();
    ASSERT_EQ(h.submitted.size(), 1u);
    // Submitted at 100 and taken up at 103, the click has until 104.5: this step reaches 104.49,
    // the next one 104.51. Counted from the submit, it would have ended at 101.5, before it was
    // even taken up.
    h.now += 1.49;
    EXPECT_FALSE(request->cancellationResult().has_value()) << "within 1.5 s of its hand-back";
    h.now += 0.02;
    EXPECT_TRUE(request->cancellationResult().has_value()) << "past 1.5 s of its hand-back";
}

TEST(InputDeliveryControllerTest, StopCancelsWaitingRequestsButNotABegunOne) {
    Harness h;
    h.controller->start();
    const auto target = h.controller->capture(Point{200, 200});
    const auto waiting = h.controller->submit(click(), *target);
    const auto running = h.controller->submit(action({ActionModel::ShellScript{"sleep 1"}}), *target);
    h.drainMain();
    ASSERT_EQ(h.submitted.size(), 2u);
    // Both requests have been handed over by now, but that does not make them begun. Only this one
    // goes through bind, claim and begin, so the stop can still cancel the other.
    ASSERT_TRUE(running->bind());
    auto permit = running->claim();
    ASSERT_TRUE(permit && permit->begin());
    h.controller->stop();
    EXPECT_TRUE(waiting->isCancelled());
    EXPECT_TRUE(running->hasBegun());
    EXPECT_FALSE(running->isOver()) << "a running action is not interrupted";
    // A stop reaches a begun action only as a wish: the request is not over, and the code that
    // runs it has to ask and end by itself.
    EXPECT_TRUE(running->shouldStop()) << "it sees the stop intent";
}

TEST(InputDeliveryControllerTest, RefusedSubmissionsComeBackCancelled) {
    Harness h;
    h.controller->start();
    const auto target = *h.controller->capture(Point{200, 200});
    // These refusals are decided inside submit, so nothing is drained. The first argument of a
    // click may be at most 31: 32 is refused and 31, with the same point, is accepted.
    EXPECT_FALSE(accepted(h.controller->submit(InputDeliveryPayload::click(32, {1, 1}), target)));
    EXPECT_TRUE(accepted(h.controller->submit(InputDeliveryPayload::click(31, {1, 1}), target)));
    // An area with a negative width is refused even though the action itself would do nothing.
    EXPECT_FALSE(accepted(h.controller->submit(
        InputDeliveryPayload::action({ActionModel::None{}}, Rect{{0, 0}, {-1, 5}}, {}), target)));
    EXPECT_FALSE(accepted(h.controller->submit(action({ActionModel::None{}}, {{NAN, 0}}), target)));
    // The same action with valid geometry is accepted, which shows that the two refusals above
    // come from the area and from the point that is not a number.
    EXPECT_TRUE(accepted(h.controller->submit(action({ActionModel::None{}}, {}), target)));
    EXPECT_FALSE(accepted(h.controller->submit(click(), target, [] { return false; }))) << "binding changed";
    // Changes are made to copies, so each refusal has one cause and the captured target stays
    // good.
    auto stale = target;
    stale.current = [] { return false; };
    EXPECT_FALSE(accepted(h.controller->submit(click(), stale)));
    auto noFront = target;
    noFront.front.pid = 0;
    EXPECT_FALSE(accepted(h.controller->submit(click(), noFront)));
}

TEST(InputDeliveryControllerTest, TheBindingCheckRunsAgainOnTheMainThread) {
    Harness h;
    h.controller->start();
    std::atomic<bool> bound{true};
    const auto request = h.controller->submit(click(), *h.controller->capture(Point{200, 200}), [&] { return bound.load(); });
    // The check held at submit, so the request was accepted and queued. Changing the answer before
    // the drain leaves the second check, on the main thread, as the one that can stop it.
    bound = false;
    h.drainMain();
    EXPECT_TRUE(h.submitted.empty());
    EXPECT_TRUE(request->isCancelled());
    // A request cancelled on the main thread gets no completion from the submit operation, so the
    // controller has to forget it by itself or the registry would grow.
    EXPECT_EQ(h.controller->registeredRequestCount(), 0u);
}

TEST(InputDeliveryControllerTest, TheRegistryForgetsARequestOnceItsCompletionRan) {
    Harness h;
    h.controller->start();
    const auto target = *h.controller->capture(Point{200, 200});
    auto request = h.controller->submit(click(), target);
    // Registered at submit, before the main queue has run, so that a stop in between can find the
    // request and cancel it.
    EXPECT_EQ(h.controller->registeredRequestCount(), 1u);
    h.drainMain();
    ASSERT_EQ(h.submitted.size(), 1u);
    // A failed delivery ends the registration just as a completed one does.
    h.submitted[0].completion(ActionExecutionResult::failed("x"));
    EXPECT_EQ(h.controller->registeredRequestCount(), 0u);

    // Several in flight: each completion forgets its own request and no other, and a stop still
    // cancels the ones left.
    std::vector<ActionRequestPtr> requests;
    for (int i = 0; i < 3; ++i) requests.push_back(h.controller->submit(click(), target));
    h.drainMain();
    ASSERT_EQ(h.submitted.size(), 4u);
    // submitted still holds the first click at index 0, so requests[i] is found at submitted[i +
    // 1]. This completes requests[1], and the call on submitted[1] below completes requests[0],
    // which leaves requests[2] for the stop.
    h.submitted[2].completion(ActionExecutionResult::completed());
    EXPECT_EQ(h.controller->registeredRequestCount(), 2u);
    h.submitted[2].completion(ActionExecutionResult::completed());
    EXPECT_EQ(h.controller->registeredRequestCount(), 2u) << "a second completion forgets nothing more";
    h.submitted[1].completion(ActionExecutionResult::completed());
    EXPECT_EQ(h.controller->registeredRequestCount(), 1u);
    h.controller->stop();
    EXPECT_TRUE(requests[2]->isCancelled()) << "the one still registered is cancelled by the stop";
    // A finished request is no longer registered, so the stop does not reach it and it is not
    // marked as cancelled afterwards.
    EXPECT_FALSE(requests[0]->isCancelled());
    EXPECT_FALSE(requests[1]->isCancelled());
}

// What the payload table chooses: the deadline, the expected window and the expected process.
TEST(InputDeliveryControllerTest, PayloadTable) {
    const auto t = Harness::target();
    // No point was captured. Together with the stroke points in a payload, this shows when a
    // window is still expected.
    auto pointless = t;
    pointless.point.reset();
    struct Row {
        const char* name;
        InputDeliveryPayload payload;
        InputDeliveryTarget target;
        double deadline;
        std::optional<platform::WindowID> window;
        std::optional<platform::ProcessID> pid;
    };
    // A click, a script and a maximize expect the front process (40); a shortcut, hiding the
    // application and closing a tab expect the window's owner (41). Closing windows and the
    // general switcher expect no process. A shortcut expects window 42 only if there is a captured
    // point or a stroke point, while a maximize expects it even without one. Closing one window or
    // all of them has the short limit of 1.5 s, whether asked for as a window action or, for one
    // window, as a semantic one.
    const std::vector<Row> rows{
        {"click", click(), t, 1.5, 42, 40},
        {"cmd-W with a point", action(commandW()), t, 5, 42, 41},
        {"cmd-W without point or stroke", action(commandW()), pointless, 5, std::nullopt, 41},
        {"cmd-W with stroke points", action(commandW(), {{1, 1}}), pointless, 5, 42, 41},
        {"hide app", action(systemAction(SystemActionType::hideActiveApp)), t, 5, std::nullopt, 41},
        {"switcher", action(systemAction(SystemActionType::showWindowSwitcher)), t, 5, std::nullopt, std::nullopt},
        {"same-app switcher prefers hovered", action(systemAction(SystemActionType::showSameAppWindowSwitcher)), t, 5,
         std::nullopt, 43},
        {"close window", action(windowAction(WindowActionType::closeWindow)), t, 1.5, 42, std::nullopt},
        {"close all", action(windowAction(WindowActionType::closeAll)), t, 1.5, std::nullopt, std::nullopt},
        {"window action without point", action(windowAction(WindowActionType::maximize)), pointless, 5, 42, 40},
        {"semantic close tab", action({ActionModel::Semantic{SemanticActionType::closeTab}}), t, 5, 42, 41},
        {"semantic close window", action({ActionModel::Semantic{SemanticActionType::closeWindow}}), t, 1.5, 42,
         std::nullopt},
        {"script", action({ActionModel::ShellScript{"x"}}), t, 5, std::nullopt, 40},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto choice = InputDeliveryController::choose(row.payload, row.target);
        // An exact comparison is fine here, since 1.5 and 5 have exact values as doubles.
        EXPECT_EQ(choice.deadline, row.deadline);
        EXPECT_EQ(choice.expectedWindow, row.window);
        EXPECT_EQ(InputDeliveryController::expectedProcess(row.payload, row.target), row.pid);
    }
    // The target still names 41 as the owner. The flag alone turns the choice from 41 to 40.
    auto cannotActivate = t;
    cannotActivate.ownerCanActivate = false;
    EXPECT_EQ(InputDeliveryController::expectedProcess(action(commandW()), cannotActivate), 40) << "owner rule falls back to front";
}

TEST(InputDeliveryControllerTest, ShortcutsUseTheStricterCheck) {
    Harness h;
    h.controller->start();
    auto target = *h.controller->capture(Point{200, 200});
    // The general check of this target still says yes, so the shortcut is refused by this one
    // alone. The script, submitted with the same target, passes because it is not held to the
    // shortcut check.
    target.shortcutCurrent = [] { return false; };
    EXPECT_FALSE(accepted(h.controller->submit(action(commandW()), target)));
    EXPECT_TRUE(accepted(h.controller->submit(action({ActionModel::ShellScript{"x"}}), target)));
}

// Over the bare desktop no application is in front: what needs none runs with no process to
// check against, a click goes back (to the window manager), and what needs an application is
// posted nowhere but said, with the failure that stands for it, on the main thread.
TEST(InputDeliveryControllerTest, OverTheDesktopOnlyWhatNeedsNoApplicationRuns) {
    Harness h;
    std::vector<std::pair<ActionModel, ActionExecutionResult>> refusals;
    // Replaces the harness's controller but goes on using its clock, queue and records, so
    // drainMain still works. The new one can capture the desktop and has an operation that is told
    // of refusals.
    h.controller = InputDeliveryController::make({
        .now = [&h] { return h.now; },
        .captureDesktop =
            [](Point point) {
                // This operation reports window 9 and an owner that can be activated, and leaves
                // the desktop mark unset. The checks after the capture find all three the other
                // way round, so it is the controller that sets them.
                InputDeliveryTarget t;
                t.front = {7, 1.7e9};
                t.point = point;
                t.window = 9;
                t.current = [] { return true; };
                t.ownerCanActivate = true;
                return std::optional(t);
            },
        .main = [&h](std::function<void()> block) { h.mainQueue.push_back(std::move(block)); },
        .submit =
            [&h](const InputDeliveryPayload& payload, std::optional<platform::ProcessID> pid, const ActionRequestPtr& request,
                 InputDeliveryEnvironment::Completion completion) { h.submitted.push_back({payload, pid, request, std::move(completion)}); },
        .refused = [&refusals](const ActionModel& action, const ActionExecutionResult& result) { refusals.emplace_back(action, result); },
    });
    EXPECT_FALSE(h.controller->captureDesktop({5, 5})) << "stopped: nothing captured";
    h.controller->start();
    const auto desktop = h.controller->captureDesktop({5, 5});
    ASSERT_TRUE(desktop);
    EXPECT_TRUE(desktop->desktop);
    EXPECT_EQ(desktop->listener, h.controller->activeEpoch());
    EXPECT_FALSE(desktop->window) << "a desktop target has no window, whatever the capture said";
    EXPECT_FALSE(desktop->ownerCanActivate);
    EXPECT_FALSE(h.controller->captureDesktop({NAN, 5}));

    ShortcutAction back;
    back.keyCode = 33;
    back.modifiers = {KeyModifier::command};
    // The second value tells whether the action runs. What acts on the system as a whole, or opens
    // something itself, runs. What needs a receiver for keys or text, or acts on the front
    // application or its windows, is refused, and that includes closing all windows and quitting
    // or hiding the application.
    const std::vector<std::pair<ActionModel, bool>> rows{
        {systemAction(SystemActionType::missionControl), true},
        {systemAction(SystemActionType::launchpad), true},
        {systemAction(SystemActionType::screenshot), true},
        {systemAction(SystemActionType::showWindowSwitcher), true},
        {ActionModel{ActionModel::ShellScript{"true"}}, true},
        {ActionModel{ActionModel::OpenURL{"https://example.org"}}, true},
        {ActionModel{ActionModel::LaunchApp{"org.example.Editor", "Editor"}}, true},
        {ActionModel{ActionModel::Shortcut{back}}, false},
        {windowAction(WindowActionType::maximize), false},
        {windowAction(WindowActionType::closeAll), false},
        {ActionModel{ActionModel::Semantic{SemanticActionType::navigateBack}}, false},
        {ActionModel{ActionModel::TypeText{"hello"}}, false},
        {systemAction(SystemActionType::quitActiveApp), false},
        {systemAction(SystemActionType::hideActiveApp), false},
        {systemAction(SystemActionType::showSameAppWindowSwitcher), false},
    };
    for (const auto& [model, runs] : rows) {
        SCOPED_TRACE(model.displayName());
        // Both records are emptied for each row, so the counts below belong to this action alone.
        h.submitted.clear();
        refusals.clear();
        const auto request = h.controller->submit(action(model), *desktop);
        // The caller learns at once whether the action was accepted, from the request. The message
        // about a refusal takes the main queue and is seen only after the drain.
        EXPECT_EQ(accepted(request), runs);
        EXPECT_TRUE(refusals.empty()) << "said on the main thread, never on the caller's";
        h.drainMain();
        if (runs) {
            ASSERT_EQ(h.submitted.size(), 1u);
            // A script captured over an application would expect the front process. Here the
            // target does have a front process, 7, and it must not be passed on.
            EXPECT_EQ(h.submitted[0].pid, std::nullopt) << "no process is there to be checked or brought to the front";
            EXPECT_TRUE(refusals.empty());
        } else {
            EXPECT_TRUE(h.submitted.empty()) << "nothing is posted into the desktop";
            ASSERT_EQ(refusals.size(), 1u);
            // The refusal carries the action as well as the result, so the one who shows it can
            // tell which action did not run.
            EXPECT_EQ(refusals[0].first, model);
            EXPECT_EQ(refusals[0].second.errorMessage(), std::string(EngineFailureTexts::noFrontWindow));
        }
    }
    h.submitted.clear();
    // A click is accepted although the target has no window and its owner cannot be activated,
    // unlike the window actions above.
    EXPECT_TRUE(accepted(h.controller->submit(click(), *desktop)));
    h.drainMain();
    ASSERT_EQ(h.submitted.size(), 1u);
    EXPECT_TRUE(h.submitted[0].payload.isClick()) << "a plain click goes back to the window manager";
}

// What a release has run after its click, where the click is handed back on the releasing
// thread, runs after the click's submission, on that thread's queue; elsewhere it is left to the
// caller (nothing is queued).
TEST(InputDeliveryControllerTest, WorkAfterAClickHandedBackHereRunsAfterItsSubmissionAndOnlyThere) {
    for (const bool here : {true, false}) {
        SCOPED_TRACE(here ? "handed back on this thread" : "handed back elsewhere");
        // Stands for the queue of the thread that hands clicks back. Blocks run only in the loop
        // at the end, so their order there is the order in which the controller queued them.
        std::vector<std::function<void()>> handBackQueue;
        std::vector<std::string> order;
        auto controller = InputDeliveryController::make({
            .now = [] { return 100.0; },
            .capture = [](std::optional<Point>) { return std::optional<InputDeliveryTarget>(Harness::target()); },
            .main = [](std::function<void()>) { FAIL() << "a click never goes by the main thread"; },
            .handBack = [&](std::function<void()> block) { handBackQueue.push_back(std::move(block)); },
            .handBackHere = [here] { return here; },
            .submit = [&](const InputDeliveryPayload&, std::optional<platform::ProcessID>, const ActionRequestPtr&,
                          InputDeliveryEnvironment::Completion) { order.push_back("click"); },
        });
        controller->start();
        const auto target = controller->capture(Point{200, 200});
        ASSERT_TRUE(target);
        controller->submit(click(), *target);
        // The answer tells the caller who has the work: true means it was queued behind the click,
        // false means that nothing was kept and the caller must run it.
        const bool queued = controller->afterHandBackHere([&] { order.push_back("after"); });
        EXPECT_EQ(queued, here);
        // The size is read again on each turn, so a block queued by an earlier block is run too.
        for (std::size_t i = 0; i < handBackQueue.size(); ++i) handBackQueue[i]();
        // With the hand-back elsewhere, "after" is missing altogether: the refused work was
        // dropped by the controller and not run late.
        EXPECT_EQ(order, here ? (std::vector<std::string>{"click", "after"}) : (std::vector<std::string>{"click"}));
    }
}

} // namespace
} // namespace morvane
