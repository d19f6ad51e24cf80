#include "DeliveryFixture.hpp"

#include "MorvaneCore/Actions/MonotonicClock.hpp"
#include "MorvaneCore/Input/ClickHandBackThread.hpp"
#include "MorvaneCore/Input/InputClickSequencer.hpp"
#include "MorvaneCoreTests/Foundation/FenroLogTestSupport.hpp"

#include <atomic>
#include <deque>
#include <future>

namespace morvane {
namespace {

namespace EventField = platform::EventField;
using T = platform::InputEventType;
namespace EventFlag = platform::EventFlag;

// Keeps the hand-back thread busy until opened: what is handed over meanwhile waits behind it.
class HandBackGate {
public:
    HandBackGate() {
        auto opened = gate_.get_future().share();
        ClickHandBackThread::shared().async([opened] { opened.wait(); });
    }
    ~HandBackGate() { open(); }
    void open() {
        if (!opened_) gate_.set_value();
        opened_ = true;
    }

private:
    std::promise<void> gate_;
    bool opened_ = false;
};

// A job of the shared replay queue that holds it until released (on any thread) and notes when
// it starts; a released one completes as soon as it starts.
class HeldJob {
public:
    InputClickSequencer::Job job() {
        return {[state = state_](InputClickSequencer::Done done) {
            std::lock_guard lock(state->mutex);
            ++state->started;
            if (state->released) done();
            else state->held.push_back(std::move(done));
        }};
    }
    int started() const {
        std::lock_guard lock(state_->mutex);
        return state_->started;
    }
    void release() {
        std::vector<InputClickSequencer::Done> held;
        {
            std::lock_guard lock(state_->mutex);
            state_->released = true;
            held.swap(state_->held);
        }
        for (auto& done : held) done();
    }

private:
    struct State {
        mutable std::mutex mutex;
        int started = 0;
        bool released = false;
        std::vector<InputClickSequencer::Done> held;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

class ClickReplayEndToEndTest : public testing::DeliveryFixture {
protected:
    void TearDown() override {
        for (auto& job : heldJobs_) job.release();
        DeliveryFixture::TearDown();
    }
    // Queues `count` held jobs on the shared replay queue, on its thread; says how many it took.
    int enqueueHeld(HeldJob& held, int count) {
        auto taken = std::make_shared<std::atomic<int>>(0);
        ClickHandBackThread::shared().async([&held, count, taken] {
            for (int i = 0; i < count; ++i) {
                if (InputClickSequencer::shared().enqueue(held.job())) ++*taken;
            }
        });
        ClickHandBackThread::shared().drain();
        return taken->load();
    }
    HeldJob& heldJob() { return heldJobs_.emplace_back(); }
    std::vector<std::string> infoLines(const std::string& containing) const {
        std::vector<std::string> out;
        for (const auto& line : FenroLog::snapshotFlightRecorder(300)) {
            if (line.find("[INFO ]") != std::string::npos && line.find(containing) != std::string::npos) out.push_back(line);
        }
        return out;
    }
    std::deque<HeldJob> heldJobs_;

    // Runs the submission to the poster and lets virtual time pass until the pair arrived.
    void deliver() {
        loop().runUntilIdle();
        step(0.3, true, [this] { return editorMouseEvents().size() >= 2; });
        settle(0.2); // the loopback time-outs run out
    }
};

TEST_F(ClickReplayEndToEndTest, ClickTable) {
    struct Row {
        const char* name;
        TriggerButtonType trigger;
        std::uint32_t button;
        platform::EventFlags heldFlags;
        std::string bundle;
        int physicalClicks; // 2: a double click, the second press is replayed
        T down, up;
        platform::EventFlags flags;
        std::int64_t clickState;
        double gap;
    };
    const std::vector<Row> rows{
        {"right click", TriggerButtonType::rightMouse, 1, EventFlag::shift, "com.example.editor", 1, T::rightMouseDown,
         T::rightMouseUp, 0, 1, 0.012},
        {"right click on a slow context menu", TriggerButtonType::rightMouse, 1, 0, "com.apple.finder", 1, T::rightMouseDown,
         T::rightMouseUp, 0, 1, 0.06},
        {"double right click keeps its count", TriggerButtonType::rightMouse, 1, 0, "com.example.editor", 2,
         T::rightMouseDown, T::rightMouseUp, 0, 2, 0.012},
        {"middle click never carries modifiers", TriggerButtonType::middleMouse, 2, EventFlag::command,
         "com.example.editor", 1, T::otherMouseDown, T::otherMouseUp, 0, 1, 0.012},
        {"option-left click carries only option", TriggerButtonType::leftMouseWithOption, 0,
         EventFlag::alternate | EventFlag::shift, "com.example.editor", 1, T::leftMouseDown, T::leftMouseUp,
         EventFlag::alternate, 1, 0.012},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        clock().advance(1.0); // the rows are not one another's double clicks
        desktop->updateApplication(editor, [&](platform::VirtualApplication& app) { app.bundleIdentifier = row.bundle; });
        MainThreadUISnapshotCache::shared().refresh();
        refreshSnapshot();
        setTrigger(row.trigger);
        SyntheticMouseEventFactory::resetClickStateForTesting();
        const auto before = ClickReplayLoopbackTracker::shared().stats();
        const platform::Point at{400, 300};
        if (row.physicalClicks == 2) {
            press(row.button, at, row.heldFlags);
            deliver();
            clock().advance(0.1);
        }
        desktop->clearReceivedEvents();
        FenroLog::clearFlightRecorder();
        press(row.button, at, row.heldFlags);
        deliver();

        const auto events = editorMouseEvents();
        ASSERT_EQ(events.size(), 2u) << "exactly one down and one up";
        const auto& down = events[0];
        const auto& up = events[1];
        EXPECT_EQ(down.type, row.down);
        EXPECT_EQ(up.type, row.up);
        for (const auto* e : {&down, &up}) {
            EXPECT_EQ(e->location, at);
            EXPECT_EQ(e->integerField(EventField::mouseEventButtonNumber), row.button);
            EXPECT_EQ(e->integerField(EventField::mouseEventClickState), row.clickState);
            EXPECT_EQ(e->flags & SyntheticMouseEventFactory::intentionalModifierMask, row.flags);
        }
        const double gap = static_cast<double>(up.timestamp - down.timestamp) / 1e9;
        EXPECT_GE(gap, row.gap - 1e-9);
        EXPECT_LE(gap, row.gap + schedulingSlack);
        const auto after = ClickReplayLoopbackTracker::shared().stats();
        EXPECT_EQ(after.returned - before.returned, 2u * row.physicalClicks) << "the loopback note of down and up";
        EXPECT_EQ(after.missed, before.missed);
        EXPECT_EQ(ClickReplayLoopbackTracker::shared().pendingCount(), 0u);
        EXPECT_EQ(warnings(), std::vector<std::string>{});
    }
}

// The up never waits for the main thread: with the main loop blocked right after the down, the
// up still follows the down by the release delay.
TEST_F(ClickReplayEndToEndTest, TheUpArrivesOnTimeWhileTheMainLoopIsBlocked) {
    press(1, {400, 300});
    loop().runUntilIdle(); // the submission reaches the sequencer, which hands the pair to the poster
    // From here on the main loop does not run for 1.6 s.
    step(1.6, false, [this] { return editorMouseEvents().size() >= 2; });
    const auto events = editorMouseEvents();
    ASSERT_EQ(events.size(), 2u) << "the up arrived while the main loop was blocked";
    const double gap = static_cast<double>(events[1].timestamp - events[0].timestamp) / 1e9;
    EXPECT_LE(gap, 0.012 + schedulingSlack);
    settle(0.3);
    EXPECT_EQ(ClickReplayLoopbackTracker::shared().stats().missed, 0u);
    EXPECT_EQ(editorMouseEvents().size(), 2u);
}

// A swallowed click is handed back whatever the main thread does: with the main loop never run
// from the first press on, for longer than a click's deadline, three clicks reach the
// application, each down and up at its place, in the order made.
TEST_F(ClickReplayEndToEndTest, ClicksMadeWhileTheMainLoopIsBlockedArriveInOrder) {
    const std::vector<platform::Point> places{{400, 300}, {420, 300}, {440, 310}};
    for (const auto& at : places) {
        press(1, at);
        step(0.05, false);
    }
    step(1.6, false, [&] { return editorMouseEvents().size() >= 2 * places.size(); });
    const auto events = editorMouseEvents();
    ASSERT_EQ(events.size(), 2 * places.size()) << "every click arrived while the main loop was blocked";
    for (std::size_t i = 0; i < places.size(); ++i) {
        EXPECT_EQ(events[2 * i].type, T::rightMouseDown);
        EXPECT_EQ(events[2 * i + 1].type, T::rightMouseUp);
        EXPECT_EQ(events[2 * i].location, places[i]);
    }
    loop().runUntilIdle();
    settle(0.3);
    EXPECT_EQ(editorMouseEvents().size(), 2 * places.size());
    EXPECT_EQ(ClickReplayLoopbackTracker::shared().stats().missed, 0u);
    EXPECT_EQ(warnings(), std::vector<std::string>{});
}

TEST_F(ClickReplayEndToEndTest, NothingIsPostedAfterDeliveryStopped) {
    // The hand-back thread is kept busy, so that the click still waits when delivery stops.
    std::promise<void> gate;
    auto opened = gate.get_future().share();
    ClickHandBackThread::shared().async([opened] { opened.wait(); });
    press(1, {400, 300});
    InputDeliveryController::shared().stop();
    gate.set_value();
    loop().runUntilIdle();
    settle(0.1);
    EXPECT_TRUE(editorMouseEvents().empty());
    InputDeliveryController::shared().start();
}

TEST_F(ClickReplayEndToEndTest, AModifiedClickRunsOnlyUnderTheDeliveryEpoch) {
    const auto epoch = InputDeliveryController::shared().activeEpoch();
    ASSERT_TRUE(InputDeliveryNative::replayModifiedClick(0, {400, 300}, EventFlag::command, 1, epoch));
    step(0.3, true, [this] { return editorMouseEvents().size() >= 2; });
    auto events = editorMouseEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].flags & SyntheticMouseEventFactory::intentionalModifierMask, EventFlag::command);
    desktop->clearReceivedEvents();
    InputDeliveryController::shared().stop();
    InputDeliveryController::shared().start();
    EXPECT_FALSE(InputDeliveryNative::replayModifiedClick(0, {400, 300}, EventFlag::command, 1, epoch))
        << "a click of an earlier run of delivery is not posted";
    settle(0.1);
    EXPECT_TRUE(editorMouseEvents().empty());
}

// The replay queue of the running program holds the running click and sixteen behind it: a
// seventeenth click made while they wait is dropped with a warning, the sixteen are handed back.
TEST_F(ClickReplayEndToEndTest, TheLiveQueueKeepsSixteenClicksBehindTheRunningOneAndNoMore) {
    auto& stuck = heldJob();
    ASSERT_EQ(enqueueHeld(stuck, 1), 1);
    const platform::Point at{400, 300};
    for (int i = 0; i < 17; ++i) press(1, at);
    loop().runUntilIdle();
    ClickHandBackThread::shared().drain();
    const auto full = warnings();
    ASSERT_EQ(full.size(), 1u) << "one click found the queue full";
    EXPECT_NE(full[0].find("queue full (16 waiting)"), std::string::npos) << full[0];
    stuck.release();
    step(1.2, true, [this] { return editorMouseEvents().size() >= 34; });
    settle(0.1);
    EXPECT_EQ(editorMouseEvents().size(), 32u) << "the sixteen that waited, each down and up";
}

// A replay that never completes holds the live queue for two and a half seconds, then the next
// starts and the log says why.
TEST_F(ClickReplayEndToEndTest, TheLiveQueueReleasesAStuckReplayAfterTwoAndAHalfSeconds) {
    auto& stuck = heldJob();
    auto& next = heldJob();
    ASSERT_EQ(enqueueHeld(stuck, 1), 1);
    ASSERT_EQ(enqueueHeld(next, 1), 1);
    step(2.45, true);
    EXPECT_EQ(next.started(), 0) << "still behind the stuck one";
    EXPECT_EQ(warnings(), std::vector<std::string>{});
    step(0.05 + schedulingSlack + 0.01, true, [&] { return next.started() > 0; });
    EXPECT_EQ(next.started(), 1) << "released at 2.5 s";
    const auto said = warnings();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("点击序列化队列单个补发任务超时，强制释放以防后续右键死锁"), std::string::npos) << said[0];
    stuck.release(); // its late completion lets nothing else go
    ClickHandBackThread::shared().drain();
    EXPECT_EQ(next.started(), 1);
}

// A click handed back while the person holds its button again (a press that came before the
// hand-back went out) waits for their release, or the server would drop its press; at most as
// long as a press that is still a click.
TEST_F(ClickReplayEndToEndTest, AHandBackWaitsForThePersonsReleaseOfItsButtonUpToOnePointTwoSeconds) {
    struct Row {
        const char* name;
        std::optional<double> releasedAfter;
        double arrivesAfter;
    };
    for (const Row& row : {Row{"released after 1.0 s", 1.0, 1.0}, Row{"held on", std::nullopt, 1.2}}) {
        SCOPED_TRACE(row.name);
        clock().advance(1.0);
        desktop->clearReceivedEvents();
        const platform::Point at{400, 300};
        {
            HandBackGate gate;
            press(1, at);
            buttonDown(1, at); // pressed again before the hand-back ran
            gate.open();
        }
        const std::uint64_t start = clock().rawUptimeNanoseconds();
        step(row.arrivesAfter - 0.05, true);
        EXPECT_TRUE(editorMouseEvents().empty()) << "nothing is posted while the person holds the button";
        if (row.releasedAfter) buttonUp(1, at);
        step(0.05 + schedulingSlack + 0.03, true, [this] { return !editorMouseEvents().empty(); });
        const auto events = editorMouseEvents();
        ASSERT_FALSE(events.empty()) << "handed back after " << row.arrivesAfter << " s";
        const double after = static_cast<double>(events[0].timestamp - start) / 1e9;
        EXPECT_GE(after, row.arrivesAfter - 0.05 - 1e-9);
        EXPECT_LE(after, row.arrivesAfter + schedulingSlack + 0.03);
        if (!row.releasedAfter) buttonUp(1, at);
        settle(0.3);
        const auto all = editorMouseEvents();
        ASSERT_GE(all.size(), 2u);
        EXPECT_EQ(all[0].type, T::rightMouseDown);
        EXPECT_EQ(all[1].type, T::rightMouseUp);
    }
}

// A backlog of clicks (three queued at once) whose first replay the person moves away from: the
// two behind it are given up, so the pointer is not pulled back to each of their places, and the
// log says so at info.
TEST_F(ClickReplayEndToEndTest, AQueuedBacklogIsGivenUpOnceThePersonMovedAwayAndTheLogSaysSo) {
    const std::vector<platform::Point> places{{400, 300}, {440, 300}, {480, 300}};
    const platform::Point movedTo{900, 500};
    clock().advance(1.0); // well after any click of an earlier row
    ownEventSeen = [&](const platform::InputEvent& event) {
        if (event.type == T::rightMouseUp) desktop->setPointer(movedTo);
    };
    {
        HandBackGate gate;
        for (const auto& at : places) press(1, at);
        gate.open();
    }
    loop().runUntilIdle();
    step(0.3, true, [this] { return editorMouseEvents().size() >= 2; });
    settle(0.2);
    const auto events = editorMouseEvents();
    ASSERT_EQ(events.size(), 2u) << "the first click alone";
    EXPECT_EQ(events[0].location, places[0]);
    EXPECT_EQ(desktop->pointer(), movedTo) << "the pointer stays where the person took it";
    EXPECT_EQ(infoLines("queued click replay given up").size(), 2u);
}

// A click at a new place, at a person's pace after the one before it, is handed back there
// though the person has already moved on.
TEST_F(ClickReplayEndToEndTest, AClickAtAPersonsPaceIsHandedBackThoughThePointerMovedOn) {
    clock().advance(1.0);
    press(1, {400, 300});
    loop().runUntilIdle();
    step(0.3, true, [this] { return editorMouseEvents().size() >= 2; });
    ASSERT_EQ(editorMouseEvents().size(), 2u);
    step(0.2, true);
    desktop->clearReceivedEvents();
    const platform::Point at{600, 400};
    {
        HandBackGate gate;
        press(1, at);
        desktop->setPointer({700, 450}); // on the way to the next place
        gate.open();
    }
    deliver();
    const auto events = editorMouseEvents();
    ASSERT_EQ(events.size(), 2u) << "the click came back";
    EXPECT_EQ(events[0].location, at);
    EXPECT_EQ(infoLines("given up"), std::vector<std::string>{});
}

// The hold of a handed-back click follows the application under its point, read once its press
// is out. Where the input windows' snapshot cannot answer for the point (gone, or too old while
// the main thread is busy), the application the press was captured for stands in: a right click
// in an application whose context menu opens at once keeps its plain hold, rather than the long
// one of a point nothing is known of.
TEST_F(ClickReplayEndToEndTest, WithNoSnapshotUnderThePointTheCapturedApplicationGivesTheHold) {
    clock().advance(1.0);
    desktop->updateApplication(editor, [&](platform::VirtualApplication& app) { app.bundleIdentifier = "com.example.editor"; });
    MainThreadUISnapshotCache::shared().refresh();
    refreshSnapshot();
    desktop->clearReceivedEvents();
    // The snapshot goes as the press is handed back, before the hold is worked out.
    ownEventSeen = [&](const platform::InputEvent& event) {
        if (event.type == T::rightMouseDown) InputWindowCache::shared().invalidate();
    };
    const platform::Point at{400, 300};
    press(1, at);
    deliver();
    ownEventSeen = nullptr;
    const auto events = editorMouseEvents();
    ASSERT_EQ(events.size(), 2u);
    const double gap = static_cast<double>(events[1].timestamp - events[0].timestamp) / 1e9;
    EXPECT_GE(gap, 0.012 - 1e-9);
    EXPECT_LE(gap, 0.012 + schedulingSlack) << "the hold of a point nothing is known of, not the captured application's";
}

// A replay that comes right at the release of the one before it (no time between, as when the
// tap reads a stall's clicks at once) is closer behind it than a person clicks: it is checked as
// a queued one is, and given up once the person has moved the pointer away.
TEST_F(ClickReplayEndToEndTest, AReplayRightAtTheReleaseOfTheOneBeforeIsGivenUpOnceThePersonMovedAway) {
    clock().advance(1.0);
    press(1, {400, 300});
    loop().runUntilIdle();
    // Virtual time stops where the release went out.
    step(0.3, true, [this] { return editorMouseEvents().size() >= 2; });
    ASSERT_EQ(editorMouseEvents().size(), 2u);
    // Its completion, with the clock where the release left it.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ClickHandBackThread::shared().drain();
    loop().runPending();
    desktop->clearReceivedEvents();
    FenroLog::clearFlightRecorder();
    {
        HandBackGate gate;
        press(1, {600, 400});
        desktop->setPointer({900, 500});
        gate.open();
    }
    loop().runUntilIdle();
    ClickHandBackThread::shared().drain();
    settle(0.3);
    EXPECT_TRUE(editorMouseEvents().empty()) << "the replay pulled the pointer back";
    EXPECT_EQ(infoLines("queued click replay given up").size(), 1u);
}


// The lines a replayed click leaves in the flight recorder, word for word after the time: a reader
// of a dump or a report takes them apart by these words.
// A completion that counts its copies: each is an allocation on the hand-back's way.
struct CopyCountingCompletion {
    std::shared_ptr<int> copies = std::make_shared<int>(0);
    std::shared_ptr<std::vector<ActionExecutionResult>> results = std::make_shared<std::vector<ActionExecutionResult>>();
    CopyCountingCompletion() = default;
    CopyCountingCompletion(const CopyCountingCompletion& other) : copies(other.copies), results(other.results) { ++*copies; }
    CopyCountingCompletion(CopyCountingCompletion&&) = default;
    void operator()(const ActionExecutionResult& result) const { results->push_back(result); }
};

// Submits a right click at (400, 300) from the hand-back thread, as the tap's release does, and
// waits for that thread to be done with it.
void submitOnHandBack(const ActionRequestPtr& request, CopyCountingCompletion completion) {
    ClickHandBackThread::shared().async([request, completion = InputDeliveryEnvironment::Completion(std::move(completion))]() mutable {
        InputDeliveryNative::submitClick(InputDeliveryPayload::Click{1, {400, 300}}, std::nullopt, request, std::move(completion));
    });
    ClickHandBackThread::shared().drain();
}

// The click's completion is carried to the end of its replay and answered once, never copied
// however many hands the job passes through.
TEST_F(ClickReplayEndToEndTest, AHandedBackClickCarriesItsCompletionWithoutCopies) {
    clock().advance(1.0);
    CopyCountingCompletion counting;
    const auto copies = counting.copies;
    const auto results = counting.results;
    auto request = ActionExecutionRequest::make(monotonicNowSeconds(), std::nullopt, [] { return true; });
    submitOnHandBack(request, std::move(counting));
    deliver();
    ASSERT_EQ(editorMouseEvents().size(), 2u);
    ClickHandBackThread::shared().drain();
    EXPECT_EQ(*results, std::vector<ActionExecutionResult>{ActionExecutionResult::submitted()});
    EXPECT_EQ(*copies, 0);

    // A click that finds the queue full still answers through its completion: cancelled.
    auto& stuck = heldJob();
    ASSERT_EQ(enqueueHeld(stuck, 17), 17) << "one running, sixteen waiting";
    CopyCountingCompletion refused;
    const auto refusedResults = refused.results;
    const auto refusedCopies = refused.copies;
    auto late = ActionExecutionRequest::make(monotonicNowSeconds(), std::nullopt, [] { return true; });
    submitOnHandBack(late, std::move(refused));
    EXPECT_EQ(*refusedResults, std::vector<ActionExecutionResult>{ActionExecutionResult::cancelled()});
    EXPECT_TRUE(late->isCancelled());
    EXPECT_EQ(*refusedCopies, 0);
}

TEST_F(ClickReplayEndToEndTest, AReplayedClickWritesItsLinesWordForWord) {
    clock().advance(1.0);
    FenroLog::clearFlightRecorder();
    press(1, {400, 300});
    deliver();
    EXPECT_EQ(testing::unmatchedRingMessages({
                  R"(\[DEBUG\] \[InputDelivery\] · replaying click button=1 point=\(400\.0, 300\.0\))",
                  R"(\[DEBUG\] \[ClickReplay\] · posted synthetic down button=1 eventNumber=\d+ point=\(400\.0, 300\.0\) delay=0\.012 coResidentFilter=false)",
                  R"(\[DEBUG\] \[ClickReplay\] · posted synthetic up button=1 eventNumber=\d+ point=\(400\.0, 300\.0\))",
              }),
              "");
}

} // namespace
} // namespace morvane

namespace morvane {
namespace {

// A window server that tells of its changes when the test says so.
class ChangeTellingWindowServer final : public platform::WindowServer {
public:
    explicit ChangeTellingWindowServer(std::shared_ptr<platform::WindowServer> inner) : inner_(std::move(inner)) {}
    std::vector<platform::WindowRow> windowList(std::uint32_t options, platform::WindowID relativeTo) const override {
        return inner_->windowList(options, relativeTo);
    }
    int windowLevel(platform::WindowLevelKey key) const override { return inner_->windowLevel(key); }
    std::optional<platform::WindowID> windowAt(platform::Point p) const override { return inner_->windowAt(p); }
    platform::WindowID registerOwnWindow(const platform::OwnWindow& w) override { return inner_->registerOwnWindow(w); }
    bool updateOwnWindow(platform::WindowID id, const platform::OwnWindow& w) override { return inner_->updateOwnWindow(id, w); }
    bool unregisterOwnWindow(platform::WindowID id) override { return inner_->unregisterOwnWindow(id); }
    std::optional<platform::OwnWindow> ownWindow(platform::WindowID id) const override { return inner_->ownWindow(id); }
    platform::SpaceID activeSpace() const override { return inner_->activeSpace(); }
    std::vector<platform::SpaceID> spacesOfWindow(platform::WindowID id) const override { return inner_->spacesOfWindow(id); }
    bool observeWindowChanges(std::function<void()> changed) override {
        std::lock_guard lock(mutex_);
        changed_ = std::move(changed);
        return true;
    }
    // From a thread of the test's own, as the desktop connection's reader would.
    void tellOfAChange() {
        std::function<void()> changed;
        {
            std::lock_guard lock(mutex_);
            changed = changed_;
        }
        ASSERT_TRUE(changed) << "nobody follows the changes";
        std::thread(changed).join();
    }

private:
    std::shared_ptr<platform::WindowServer> inner_;
    std::mutex mutex_;
    std::function<void()> changed_;
};

// A right click's second report of pointer activity, 25 ms after its release, looks for a menu
// the click opened. Where the window server tells of its changes, the report (and its wake of the
// hand-back thread) comes only after a change within those 25 ms.
TEST_F(ClickReplayEndToEndTest, ARightClicksSecondReportComesOnlyAfterAWindowChangeWithinItsTime) {
    auto services = desktop->services();
    auto telling = std::make_shared<ChangeTellingWindowServer>(services.windowServer);
    services.windowServer = telling;
    platform::install(services);
    auto& cache = InputWindowCache::shared();
    // Until the replay's reports have run and their reads are over (a report while one is in
    // flight is folded into it).
    const auto settled = [&] {
        ClickHandBackThread::shared().drain();
        for (int i = 0; i < 2000 && cache.isReadInFlight(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    struct Row {
        const char* what;
        // When the window server tells of a change after the release, if it does.
        std::optional<double> changeAfter;
        std::uint64_t secondReports;
    };
    clock().advance(1.0);
    for (const Row& row : {Row{"no change", std::nullopt, 0}, Row{"a change 5 ms after the release", 0.005, 1},
                           Row{"a change 30 ms after the release", 0.03, 0}}) {
        desktop->clearReceivedEvents();
        press(1, {400, 300});
        loop().runUntilIdle();
        step(0.3, true, [this] { return editorMouseEvents().size() >= 2; });
        ASSERT_EQ(editorMouseEvents().size(), 2u) << row.what;
        settled();
        const std::uint64_t before = cache.readsStarted();
        if (row.changeAfter) {
            step(*row.changeAfter);
            telling->tellOfAChange();
        }
        step(0.05);
        settled();
        EXPECT_EQ(cache.readsStarted() - before, row.secondReports) << row.what;
        step(0.5);
    }
}

} // namespace
} // namespace morvane
