#include "MorvaneCore/Actions/MonotonicClock.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Foundation/Logging/LogFormatted.hpp"
#include "MorvaneCore/Input/BusyMainThreadHook.hpp"
#include "MorvaneCore/Input/ClickHandBackThread.hpp"
#include "MorvaneCore/Input/ClickReplayLoopbackTracker.hpp"
#include "MorvaneCore/Input/CoResidentMouseFilterCache.hpp"
#include "MorvaneCore/Input/InputClickSequencer.hpp"
#include "MorvaneCore/Input/InputDeliveryController.hpp"
#include "MorvaneCore/Input/InputDeliveryNative.hpp"
#include "MorvaneCore/Windows/InputWindowCache.hpp"
#include "MorvaneCore/Windows/InputWindowTracking.hpp"
#include "MorvaneCore/Windows/MainThreadHandoff.hpp"
#include "MorvaneCore/Input/PostEventAccessGate.hpp"
#include "MorvaneCore/Input/SyntheticMouseEventFactory.hpp"
#include "MorvaneCore/Windows/SystemShellChrome.hpp"
#include "MorvaneCore/Windows/WindowHit.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/InputEvents.hpp"
#include "Platform/Platform.hpp"
#include "Platform/WindowServer.hpp"

#include <fmt/format.h>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string_view>

namespace morvane::InputDeliveryNative {
namespace {

using platform::Point;

// Posts each replayed pair, the down at once and the up after the release delay, on the hand-back
// thread (the thread that reads the input, when the backend hosts the hand-back there): a main
// thread busy with a script or a modal panel neither delays nor drops a click, nor holds a
// synthetic button down. Nothing here waits for another thread of ours.
ClickHandBackThread& poster() { return ClickHandBackThread::shared(); }

// Delivers one result, once, on the thread that gives it (an ActionCompletion would go by way of
// the main loop): the request is marked finished, the result goes to its sink, and the replay
// queue moves on where the click's release was posted. What it holds goes with the delivery.
class ReplayCompletion {
public:
    using Sink = std::function<void(const ActionExecutionResult&)>;
    ReplayCompletion(ActionRequestPtr request, Sink sink, InputClickSequencer::Done done)
        : request_(std::move(request)), sink_(std::move(sink)), done_(std::move(done)) {}
    void complete(const ActionExecutionResult& result) {
        ActionRequestPtr request;
        Sink sink;
        InputClickSequencer::Done done;
        {
            std::lock_guard lock(mutex_);
            if (std::exchange(completed_, true)) return;
            request = std::move(request_);
            sink = std::move(sink_);
            done = std::move(done_);
        }
        request->finishThenForward(result, sink);
        if (done) done();
    }

private:
    std::mutex mutex_;
    bool completed_ = false;
    ActionRequestPtr request_;
    Sink sink_;
    InputClickSequencer::Done done_;
};

// What a swallowed click's release delay is worked out from once its down is out, beside its
// button and point (see `PostingPair::releaseDelay`).
struct ReleaseDelayInputs {
    TriggerButtonType trigger = TriggerButtonType::rightMouse;
    std::optional<platform::ProcessID> pid;
};
double releaseDelayFor(std::uint32_t button, Point point, const ReleaseDelayInputs& inputs, bool coResident);

// The down and up of one replayed click, posted by the poster thread.
struct PostingPair {
    platform::InputEvent down;
    platform::InputEvent up;
    std::int64_t eventNumber = 0;
    std::uint32_t button = 0;
    Point point;
    double delay = 0;
    // When set, the release delay is worked out on the poster thread once the down is posted,
    // given whether a co-resident filter is active: what it depends on (the application under
    // the point, the filter cache, whose refresh starts a thread of the pool) takes a moment,
    // and the down must not wait for it.
    std::optional<ReleaseDelayInputs> releaseDelay;
    bool coResident = false;
    // The replay of a swallowed click logs and refreshes twice; a synthesised modified click does neither.
    bool quiet = false;
    // It waited in the queue behind another replay, or follows one closer than a person clicks
    // (see `userMovedAway`).
    bool queued = false;
    // How long it has waited for the person to let go of its button (see `postPair`).
    double heldBack = 0;
    // Its release went out (see `releasePair`).
    bool released = false;
};

void postAt(platform::InputEvent event) {
    const auto services = platform::services();
    if (services->inputEvents) services->inputEvents->post(platform::EventTapLocation::session, std::move(event));
}

// Where the last replay was posted, and when its release went out. Touched by one replay at a
// time (see `postPair`).
std::optional<Point>& lastPostedPoint() {
    static std::optional<Point> point;
    return point;
}
double& lastReleasedUptime() {
    static double uptime = -1e9;
    return uptime;
}

// A replay this soon after the last one's release belongs to clicks faster than a person makes
// them (a backlog being read, a machine's clicks): it is checked as a queued one is.
constexpr double closeBehindWindow = 0.1;
// A replay waits for the person's release of its button in steps this long, at most as long as a
// press that is still a click.
constexpr double heldBackStep = 0.002;
constexpr double heldBackLimit = 1.2;

bool isNear(Point a, Point b) { return std::abs(a.x - b.x) <= 1.0 && std::abs(a.y - b.y) <= 1.0; }

std::optional<Point> pointerNow() {
    const auto services = platform::services();
    if (!services->inputEvents) return std::nullopt;
    return services->inputEvents->pointerLocation();
}

// A backlog of clicks (a replay that waited in the queue behind another, or came right behind
// one, as when the tap reads a stall's worth of presses at once) must not hold the pointer: each
// replay moves the pointer to its click's place, so the person's moves made meanwhile would be
// undone again for each one still to come, as if the pointer were frozen. Such a replay is given
// up once the person has moved the pointer away from its place and from the replay before it,
// and the log says so. The pointer is asked once per such replay — the backend does not follow
// every move for this (the round trip also lets a press of the person's made just before ours be
// read first). A click at a person's pace is posted as it is, with no question to the server.
bool userMovedAway(const PostingPair& pair) {
    if (!pair.queued || pair.quiet || !lastPostedPoint()) return false;
    const auto at = pointerNow();
    return at && !isNear(*at, pair.point) && !isNear(*at, *lastPostedPoint());
}

// A right click's second report of pointer activity, 25 ms after its release, is for a menu or a
// window the click opens meanwhile. Where the window server tells of its changes, that report is
// armed only once one comes within those 25 ms: with none, it would find the snapshot the first
// report left and only wake the hand-back thread, at every right click.
constexpr double secondReportDelay = 0.025;
struct SecondReport {
    std::mutex mutex;
    // The window server whose changes are followed, and whether it tells of them.
    std::weak_ptr<platform::WindowServer> followed;
    bool told = false;
    // The right click waiting for a change, by its number.
    std::uint64_t click = 0;
    std::optional<Point> point;
    double due = 0;
    bool armed = false;
};
SecondReport& secondReport() {
    // Never destroyed: the desktop connection's reader may tell of a change while the process exits.
    static auto* const report = new SecondReport;
    return *report;
}

// Whichever thread learns of the change: the desktop connection's reader, an own window's owner.
void windowsChangedAfterRightClick() {
    auto& r = secondReport();
    std::uint64_t click = 0;
    Point point;
    double wait = 0;
    {
        std::lock_guard lock(r.mutex);
        if (!r.point || r.armed) return;
        wait = r.due - platform::clock().uptime();
        if (wait <= 0) {
            r.point.reset();
            return;
        }
        r.armed = true;
        click = r.click;
        point = *r.point;
    }
    poster().after(wait, [click, point] {
        {
            auto& r = secondReport();
            std::lock_guard lock(r.mutex);
            if (r.click == click) r.point.reset();
        }
        noteInputPointer(true, true, false, point);
    });
}

// Hand-back thread, right after the first report of a right click's release.
void reportAgainAfterRightClick(Point point) {
    const auto services = platform::services();
    auto& r = secondReport();
    bool told = false;
    {
        std::lock_guard lock(r.mutex);
        if (r.followed.lock() != services->windowServer) {
            r.followed = services->windowServer;
            r.told = services->windowServer && services->windowServer->observeWindowChanges(windowsChangedAfterRightClick);
        }
        told = r.told;
        if (told) {
            ++r.click;
            r.point = point;
            r.due = platform::clock().uptime() + secondReportDelay;
            r.armed = false;
        }
    }
    if (!told) poster().after(secondReportDelay, [point] { noteInputPointer(true, true, false, point); });
}

void scheduleRelease(const std::shared_ptr<PostingPair>& pair, const std::shared_ptr<ReplayCompletion>& completion, std::uint64_t downStamp);
void releasePair(const std::shared_ptr<PostingPair>& pair, const std::shared_ptr<ReplayCompletion>& completion, std::uint64_t downStamp);

// A stop of the process (see `settleHandBacksForStop`). Hand-back thread only.
struct StopHold {
    bool holding = false;
    // Why: "stopping" or "quitting", for the log.
    const char* why = "stopping";
    // The replay whose down is out and whose release is not.
    std::shared_ptr<PostingPair> pair;
    std::shared_ptr<ReplayCompletion> completion;
    std::uint64_t downStamp = 0;
};
StopHold& stopHold() {
    // Never destroyed: the hand-back thread may still touch it while the process exits.
    static auto* const hold = new StopHold;
    return *hold;
}

// Down now, up after the delay (never earlier than the down), then the completion. Runs where the
// sequencer starts the job, on the hand-back thread, as does all that follows. The sequencer runs
// one job at a time and the next only after this one's completion, which comes after its release,
// so two of these never overlap, and the state of the last replay is touched by one of them at a
// time.
void postPair(std::shared_ptr<PostingPair> pair, std::shared_ptr<ReplayCompletion> completion) {
    // The process is about to stop: a press of ours now would stay down for the whole stop.
    if (stopHold().holding) {
        if (!pair->quiet) {
            FenroLog::info("ClickReplay", fmt::format("click replay given up: the program is {} button={} point={}", stopHold().why,
                                                      pair->button, describePoint(pair->point)));
        }
        completion->complete(ActionExecutionResult::cancelled());
        return;
    }
    // Clicks faster than the hold: the person pressed the button again before this replay went
    // out. A press of ours now would meet theirs (the server drops a press of a button already
    // down, ours or theirs), so it waits for their release, which brings a replay of its own.
    const auto holdBack = [&] {
        const auto services = platform::services();
        if (pair->quiet || pair->heldBack >= heldBackLimit || !services->inputEvents || !services->inputEvents->buttonState(pair->button)) {
            return false;
        }
        pair->heldBack += heldBackStep;
        poster().after(heldBackStep, [pair = std::move(pair), completion = std::move(completion)] { postPair(pair, completion); });
        return true;
    };
    if (holdBack()) return;
    if (const double since = platform::clock().uptime() - lastReleasedUptime(); !pair->quiet && since >= 0 && since < closeBehindWindow) {
        pair->queued = true;
    }
    if (userMovedAway(*pair)) {
        FenroLog::info("ClickReplay", fmt::format("queued click replay given up: it waited behind another and the pointer has "
                                                  "moved away since, so posting it would pull the pointer back button={} point={}",
                                                  pair->button, describePoint(pair->point)));
        completion->complete(ActionExecutionResult::cancelled());
        return;
    }
    // The server's answer about the pointer also says which buttons are down there: a press of
    // the person's it took a moment ago, whose events are still to be read, holds this one back
    // as well (on a busy machine the reading thread may not have got to it yet).
    if (pair->queued && holdBack()) return;
    lastPostedPoint() = pair->point;
    const std::uint64_t downStamp = platform::clock().rawUptimeNanoseconds();
    pair->down.timestamp = downStamp;
    ClickReplayLoopbackTracker::shared().registerProbe(pair->eventNumber, pair->button, false);
    postAt(pair->down);
    stopHold().pair = pair;
    stopHold().completion = completion;
    stopHold().downStamp = downStamp;
    // The release delay reads the application under the point: only once the down is out.
    scheduleRelease(pair, completion, downStamp);
}

// Hand-back thread: the release, the delay after the down.
void scheduleRelease(const std::shared_ptr<PostingPair>& pair, const std::shared_ptr<ReplayCompletion>& completion, std::uint64_t downStamp) {
    auto& clock = platform::clock();
    if (pair->releaseDelay) {
        pair->coResident = CoResidentMouseFilterCache::shared().isActive();
        pair->delay = releaseDelayFor(pair->button, pair->point, *pair->releaseDelay, pair->coResident);
    }
    if (!pair->quiet) {
        logFormatted(FenroLog::Level::debug, "ClickReplay",
                     FMT_COMPILE("posted synthetic down button={} eventNumber={} point={} delay={} coResidentFilter={}"),
                     pair->button, pair->eventNumber, describePoint(pair->point), pair->delay,
                     pair->coResident ? "true" : "false");
    }
    // The delay runs from the down. The hold is what replay safety needs, no more: the press and
    // the release must reach the application as two events apart in time, or a toolkit that opens
    // a context menu on the press takes a release right behind it for a pick of the item under the
    // pointer (or closes the menu it just opened), and a window manager that raises and focuses a
    // window on the press must have done so before the release comes, or the release goes to the
    // window that was in front. 12 ms for a plain click is above one frame of the client's event
    // loop on a busy desktop; applications known to open their menus slowly, the menu bar and a
    // filter of another program's get 60 ms.
    const double sinceDown = static_cast<double>(clock.rawUptimeNanoseconds() - downStamp) / 1e9;
    poster().after(std::max(0.0, pair->delay - sinceDown), [pair, completion, downStamp] { releasePair(pair, completion, downStamp); });
}

// Hand-back thread: the up of a pair whose down is out, once, at its time or sooner for a stop.
void releasePair(const std::shared_ptr<PostingPair>& pair, const std::shared_ptr<ReplayCompletion>& completion, std::uint64_t downStamp) {
    if (std::exchange(pair->released, true)) return;
    if (auto& hold = stopHold(); hold.pair == pair) {
        hold.pair.reset();
        hold.completion.reset();
    }
    const std::uint64_t now = platform::clock().rawUptimeNanoseconds();
    pair->up.timestamp = std::max(now, downStamp == UINT64_MAX ? downStamp : downStamp + 1);
    // Moved away while a queued replay was held down: released where the pointer now is, not
    // pulled back; the replays still queued then see the move and are dropped.
    if (pair->queued && !pair->quiet) {
        if (const auto at = pointerNow(); at && !isNear(*at, pair->point)) pair->up.location = *at;
    }
    ClickReplayLoopbackTracker::shared().registerProbe(pair->eventNumber, pair->button, true);
    postAt(pair->up);
    if (!pair->quiet) lastReleasedUptime() = platform::clock().uptime();
    if (!pair->quiet) {
        logFormatted(FenroLog::Level::debug, "ClickReplay", FMT_COMPILE("posted synthetic up button={} eventNumber={} point={}"),
                     pair->button, pair->eventNumber, describePoint(pair->point));
    }
    if (pair->button == 1) {
        noteInputPointer(true, true, false, pair->point);
        if (!pair->quiet) reportAgainAfterRightClick(pair->point);
    }
    completion->complete(ActionExecutionResult::submitted());
}

// The window now under the point is the expected one.
bool expectedWindowUnderPoint(platform::WindowID expected, Point point) {
    const auto front = FocusRecoveryProcess::frontmost();
    if (!front) return false;
    const auto snapshot = InputWindowCache::shared().cachedSnapshot(true, 0.5);
    if (!snapshot) return false;
    const auto hit = snapshot->rankedHit(point, *front);
    return hit && hit->window() != nullptr && hit->window()->id == expected;
}

TriggerButtonType configuredTrigger() {
    const auto config = ConfigManager::shared().configSnapshot();
    return config ? config->general.triggerButton : TriggerButtonType::rightMouse;
}

struct ReplayJob {
    std::uint32_t button = 0;
    Point point;
    ActionRequestPtr request;
    double delay = 0;
    std::optional<ReleaseDelayInputs> releaseDelay; // as PostingPair's
    platform::EventFlags flags = 0;
    std::int64_t clickState = 1;
    bool coResident = false;
    bool quiet = false;
    // Receives the result after the request is marked finished.
    std::function<void(const ActionExecutionResult&)> result;
    // Set when it is queued: another replay was running then.
    bool queued = false;
};

std::shared_ptr<PostingPair> buildPair(const ReplayJob& job) {
    if (!job.quiet) {
        if (!PostEventAccessGate::shared().isAllowed()) {
            FenroLog::error("ClickReplay", fmt::format("isGranted(postEvent) 返回 false，系统未授予合成事件权限，无法补发按键 button={} point={}",
                                                       job.button, describePoint(job.point)));
            return nullptr;
        }
        if (job.request->expectedWindowID && !expectedWindowUnderPoint(*job.request->expectedWindowID, job.point)) return nullptr;
    }
    auto events = SyntheticMouseEventFactory::createClickEvents(job.button, job.point, platform::clock().uptime(), job.delay,
                                                               job.flags, job.clickState);
    if (!events) return nullptr;
    auto pair = std::make_shared<PostingPair>();
    pair->eventNumber = events->first.integerField(platform::EventField::mouseEventNumber);
    pair->down = std::move(events->first);
    pair->up = std::move(events->second);
    pair->button = job.button;
    pair->point = job.point;
    pair->delay = job.delay;
    pair->releaseDelay = job.releaseDelay;
    pair->coResident = job.coResident;
    pair->quiet = job.quiet;
    pair->queued = job.queued;
    return pair;
}

// The job and what it carries (the release delay, the result's sink) move along, never copied:
// each copy of a callback is an allocation on the thread that hands the click back.
void runJob(ReplayJob job, InputClickSequencer::Done done) {
    auto request = job.request;
    auto completion = std::make_shared<ReplayCompletion>(request, std::move(job.result), std::move(done));
    auto cancelled = [&](const std::string& why) {
        if (!job.quiet) FenroLog::warning("ClickReplay", fmt::format("click replay dropped before posting ({}) button={} point={}", why,
                                                                     job.button, describePoint(job.point)));
        completion->complete(ActionExecutionResult::cancelled());
    };
    if (!std::isfinite(job.point.x) || !std::isfinite(job.point.y) || job.button >= 32 || !request->bind()) {
        cancelled("not bindable");
        return;
    }
    auto permit = request->claim();
    if (!permit) {
        cancelled("request no longer valid");
        return;
    }
    std::shared_ptr<PostingPair> pair;
    if (!request->cancellationResult()) pair = buildPair(job);
    if (pair && !request->cancellationResult()) {
        if (!permit->begin()) {
            cancelled("request no longer valid");
            return;
        }
        postPair(std::move(pair), completion);
        return;
    }
    if (auto result = request->cancellationResult()) {
        cancelled("request no longer valid");
        return;
    }
    completion->complete(ActionExecutionResult::failed(L10n::tr("action.state_refused")));
}

// Takes the job only when the queue has room: a refused one keeps what it carries (its result's
// sink) for the caller to answer through.
bool enqueueJob(ReplayJob& job) {
    auto& sequencer = InputClickSequencer::shared();
    if (sequencer.isFull()) return false;
    job.queued = sequencer.isBusy();
    return sequencer.enqueue(
        InputClickSequencer::Job{[job = std::move(job)](InputClickSequencer::Done done) mutable { runJob(std::move(job), std::move(done)); }});
}

bool isMenuBar(Point point) { return isPointInMenuBarStrip(point, *heldQuartzDisplayFrames()); }

// Read on the poster thread after the down: the down goes out as soon as the release decided.
// The application under the point comes from the input windows' snapshot; while the main thread
// is busy that may be too old to answer, and the application the press was captured for stands
// in, so that a plain click keeps its plain hold.
double releaseDelayFor(std::uint32_t button, Point point, const ReleaseDelayInputs& inputs, bool coResident) {
    const auto process = hoveredProcess(point);
    auto bundle = process ? process->bundleId : std::nullopt;
    if (!process && inputs.pid && *inputs.pid > 0) {
        if (const auto captured = processSnapshot(*inputs.pid)) bundle = captured->bundleIdentifier;
    }
    return SyntheticMouseEventFactory::recommendedReleaseDelay(bundle, button, coResident, isMenuBar(point), inputs.trigger);
}

} // namespace

InputDeliveryEnvironment environment() {
    installBusyMainThreadHookForTests();
    return InputDeliveryEnvironment{
        .now = monotonicNowSeconds,
        .capture =
            [](std::optional<Point> point) {
                // A trigger's press: the click it may become is handed back on a thread of its own.
                poster().prepare();
                return capture(point);
            },
        .captureDesktop = [](Point point) { return captureDesktop(point); },
        .main = performOnMainRunLoop,
        .handBack = [](std::function<void()> work) { poster().async(std::move(work)); },
        .handBackHere = [] { return poster().isHostedHere(); },
        .started = [] { poster().prepare(); },
        .submit =
            [](const InputDeliveryPayload& payload, std::optional<platform::ProcessID> pid, const ActionRequestPtr& request,
               InputDeliveryEnvironment::Completion completion) {
                if (const auto* click = std::get_if<InputDeliveryPayload::Click>(&payload.value)) {
                    submitClick(*click, pid, request, std::move(completion));
                } else {
                    submitAction(std::get<InputDeliveryPayload::Action>(payload.value), pid, request, std::move(completion));
                }
            },
        .refused = reportRefusal,
    };
}

void submitClick(const InputDeliveryPayload::Click& click, std::optional<platform::ProcessID> pid, const ActionRequestPtr& request,
                 InputDeliveryEnvironment::Completion completion) {
    logFormatted(FenroLog::Level::debug, "InputDelivery", FMT_COMPILE("replaying click button={} point={}"), click.button,
                 describePoint(click.point));
    const auto trigger = configuredTrigger();
    const auto services = platform::services();
    const platform::EventFlags liveFlags = services->inputEvents ? services->inputEvents->flagsState() : 0;
    const double delay = SyntheticMouseEventFactory::releaseDelaySec;
    const auto flags = SyntheticMouseEventFactory::intentionalModifierFlags(click.button, trigger, liveFlags);
    // The backends keep the interval where any thread may read it.
    const double interval = services->inputEvents ? services->inputEvents->doubleClickInterval() : 0.5;
    const auto clickState =
        SyntheticMouseEventFactory::resolveReplayClickState(click.button, click.point, std::nullopt, platform::clock().uptime(), interval);
    ReplayJob job{click.button, click.point, request, delay, ReleaseDelayInputs{trigger, pid}, flags, clickState, false, false,
                  std::move(completion)};
    if (!enqueueJob(job)) {
        FenroLog::warning("ClickReplay", fmt::format("click replay queue full (16 waiting); the swallowed click is dropped button={} point={}",
                                                     click.button, describePoint(click.point)));
        request->cancel();
        if (job.result) job.result(ActionExecutionResult::cancelled());
    }
}

bool replayModifiedClick(std::uint32_t button, Point point, platform::EventFlags flags, std::int64_t clickState,
                         std::optional<UUID> epoch) {
    if (!PostEventAccessGate::shared().isAllowed()) {
        FenroLog::error("ClickReplay", fmt::format("isGranted(postEvent) 返回 false，无法补发修饰点击 button={} point={}", button,
                                                   describePoint(point)));
        return false;
    }
    // The synthesised click belongs to one run of delivery, like every other delivery.
    auto& controller = InputDeliveryController::shared();
    const auto token = epoch ? epoch : controller.activeEpoch();
    if (!token || !controller.isCurrentEpoch(*token)) {
        FenroLog::warning("ClickReplay", fmt::format("modified click not replayed: delivery stopped or restarted button={} point={}",
                                                     button, describePoint(point)));
        return false;
    }
    const auto process = hoveredProcess(point);
    const auto bundle = process ? process->bundleId : std::nullopt;
    const bool inMenuBar = isMenuBar(point);
    const bool coResident = CoResidentMouseFilterCache::shared().isActive();
    double delay = SyntheticMouseEventFactory::fastReleaseDelaySec;
    const bool contextClick = (button == 0 && (flags & platform::EventFlag::control) != 0) || button == 1;
    if (coResident) {
        delay = SyntheticMouseEventFactory::releaseDelaySec;
    } else if (contextClick) {
        delay = SyntheticMouseEventFactory::recommendedReleaseDelay(bundle, 1, false, inMenuBar, TriggerButtonType::rightMouse);
    }
    const auto state =
        SyntheticMouseEventFactory::resolveReplayClickState(button, point, clickState, platform::clock().uptime(), 0.5);
    auto request = ActionExecutionRequest::make(std::nullopt, std::nullopt,
                                                [token] { return InputDeliveryController::shared().isCurrentEpoch(*token); });
    ReplayJob job{button, point, request, delay, {}, flags, state, coResident, true, {}};
    // Queued behind the swallowed clicks handed back before it, on their thread.
    poster().async([job = std::move(job)]() mutable {
        auto request = job.request;
        const auto button = job.button;
        const auto point = job.point;
        if (enqueueJob(job)) return;
        FenroLog::warning("ClickReplay", fmt::format("click replay queue full (16 waiting); the modified click is dropped button={} point={}",
                                                     button, describePoint(point)));
        request->cancel();
    });
    return true;
}

namespace {

void settleHandBacks(const char* why, std::function<void()> settled) {
    poster().async([why, settled = std::move(settled)] {
        auto& hold = stopHold();
        hold.holding = true;
        hold.why = why;
        if (const auto pair = hold.pair) {
            const auto completion = hold.completion;
            if (!pair->quiet) {
                FenroLog::info("ClickReplay", fmt::format("click replay released early: the program is {} button={} point={}", why,
                                                          pair->button, describePoint(pair->point)));
            }
            releasePair(pair, completion, hold.downStamp);
        }
        if (settled) settled();
    });
}

} // namespace

void settleHandBacksForStop(std::function<void()> settled) { settleHandBacks("stopping", std::move(settled)); }

void resumeHandBacks() {
    poster().async([] {
        // An exit is for good.
        if (std::string_view(stopHold().why) == "quitting") return;
        stopHold().holding = false;
    });
}

bool settleHandBacksForExit(std::chrono::milliseconds bound) {
    // Shared: the wait may give up before the hand-back thread gets to it.
    struct Settled {
        std::mutex lock;
        std::condition_variable done;
        bool settled = false;
    };
    const auto state = std::make_shared<Settled>();
    settleHandBacks("quitting", [state] {
        {
            std::lock_guard guard(state->lock);
            state->settled = true;
        }
        state->done.notify_all();
    });
    std::unique_lock guard(state->lock);
    return state->done.wait_for(guard, bound, [&] { return state->settled; });
}

void drainClickPosterForTesting() { poster().drain(); }

} // namespace morvane::InputDeliveryNative
