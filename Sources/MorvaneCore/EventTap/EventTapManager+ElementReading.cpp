// Passive click inspection (the element under an ordinary left click, read in the background and
// reported to the delegate) and click teaching (the element of one chosen click). Nothing here
// runs the element: the click itself always reaches the application. Nothing read is logged.
#include "MorvaneCore/EventTap/EventTapManager.hpp"

#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/EventTap/TapPressRules.hpp"
#include "MorvaneCore/Foundation/MainThread/MainActorSafety.hpp"
#include "MorvaneCore/Input/InputDeliveryController.hpp"
#include "MorvaneCore/Windows/InputWindowCache.hpp"
#include "MorvaneCore/Windows/MainThreadHandoff.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "MorvaneCore/Windows/SystemShellChrome.hpp"

namespace morvane {

namespace {

// The window-list snapshot a press may classify its point with.
constexpr double inputSnapshotMaxAge = 0.5;
// A release whose read has not ended is reported anyway after this long.
constexpr double fallbackDelay = 0.8;
// Released clicks whose read has not ended: at most this many wait behind the latest click's,
// deliberately many more than one or two. Reads run one after another, and on a loaded machine
// each can take a second, while a person clicks at a pace of several a second (a menu pick, a
// button clicked again and again): a few seconds of such clicks must all keep their reads and be
// counted rather than dropped while the reads are slow. Past this many the oldest waiting read is
// given up, so that a stuck application cannot make the list grow without end.
constexpr std::size_t completingLimit = 32;


} // namespace

EventTapManager::PassiveInspectionTarget EventTapManager::passiveInspectionTarget(platform::Point point) {
    const auto& g = gesture_;
    if (io_.hoveredProcessAt) {
        if (const auto hovered = io_.hoveredProcessAt(point)) {
            if (SystemShellChrome::isSystemShellChrome(hovered->bundleId) ||
                TapPressRules::isInputMethod(hovered->bundleId, hovered->processName)) {
                return {true, std::nullopt};
            }
        }
    }
    if (g.passiveTarget) {
        const auto& target = *g.passiveTarget;
        if (SystemShellChrome::isSystemShellChrome(target.hoveredBundle) ||
            TapPressRules::isInputMethod(target.hoveredBundle, std::nullopt)) {
            return {true, std::nullopt};
        }
        if (target.owner && target.frame) {
            const bool popUp = io_.popUpMenuAt && io_.popUpMenuAt(point);
            return {false, WindowClickHint{target.owner->pid, *target.frame, !popUp}, target.window};
        }
    }
    if (!RuntimeStorage::isTestProcess()) {
        if (const auto snapshot = InputWindowCache::shared().cachedSnapshot(true, inputSnapshotMaxAge)) {
            for (const auto& surface : snapshot->surfacesExcludingPassThrough(point)) {
                if (!surface.window.frame.contains(point)) continue;
                const auto process = processSnapshot(surface.window.pid);
                if (process && SystemShellChrome::isSystemShellChrome(process->bundleIdentifier)) return {true, std::nullopt};
                return {false, WindowClickHint{surface.window.pid, surface.window.frame, surface.layer.value_or(0) == 0}, surface.window.id};
            }
        }
    }
    if (io_.initialWindowAt) {
        if (const auto window = io_.initialWindowAt(point)) {
            return {false, WindowClickHint{io_.frontPID ? io_.frontPID() : 0, window->frame, true}, window->id};
        }
    }
    return {false, std::nullopt};
}

std::optional<PassiveClickAction> EventTapManager::activePassiveResult() const {
    const auto& op = gesture_.activePassiveOp;
    if (!op) return std::nullopt;
    std::lock_guard guard(op->lock);
    return op->ready ? op->result : std::nullopt;
}

bool EventTapManager::isActivePassiveReadPending() const {
    const auto& op = gesture_.activePassiveOp;
    if (!op) return false;
    std::lock_guard guard(op->lock);
    return !op->ready && !op->cancelled;
}

void EventTapManager::setAsideActivePassiveInspection() {
    auto& g = gesture_;
    // A later press ends what an earlier click's read would still do for the focus.
    ++g.passiveInspectToken;
    auto previous = std::move(g.activePassiveOp);
    if (!previous) return;
    bool survives = false;
    {
        std::lock_guard guard(previous->lock);
        // A released click keeps its read, begun or still queued: the read takes what the
        // press met, however late it runs, so a quick run of clicks is counted click by click.
        survives = (previous->deliverWhenReady || previous->fallbackDelivered) && !previous->finished && !previous->cancelled;
    }
    if (!survives) {
        previous->cancel();
        return;
    }
    while (g.completingPassiveOps.size() >= completingLimit) {
        g.completingPassiveOps.front()->cancel();
        g.completingPassiveOps.erase(g.completingPassiveOps.begin());
    }
    g.completingPassiveOps.push_back(std::move(previous));
}

void EventTapManager::startPassiveInspection(platform::Point point, bool deliverWhenReady, double pressedAt) {
    auto& g = gesture_;
    const auto classified = passiveInspectionTarget(point);
    if (classified.refused) {
        cancelPassiveInspections();
        return;
    }
    setAsideActivePassiveInspection();
    // The frame the window manager drew at the press, for the window the press was classified
    // in: a window button acts on the release, before a read begun after a quick click can look.
    // A press handled late (a loaded machine, a tap whose release came with it) may have been
    // classified from windows read after the button acted, or read while the window manager was
    // laying the window out again and placed in no window: the press's window and its frame are
    // then the ones drawn at the press.
    auto hint = classified.hint;
    if (!deliverWhenReady && io_.decorationAtPress) {
        if (auto drawn = io_.decorationAtPress(point, pressedAt)) {
            const bool known = drawn->window != 0 && drawn->pid > 0;
            if (!hint && known) {
                hint = WindowClickHint{drawn->pid, drawn->frame, true, drawn};
            } else if (hint) {
                const bool sameWindow = known && classified.window == drawn->window;
                if (sameWindow) hint->frame = drawn->frame;
                if (sameWindow || drawn->drawnAround(hint->frame)) hint->decoration = drawn;
            }
        }
    }
    const bool overPopUpMenu = io_.popUpMenuAt && io_.popUpMenuAt(point);
    auto op = std::make_shared<PassiveInspectOperation>(++g.passiveInspectToken, point, deliverWhenReady, pressedAt, overPopUpMenu);
    // A read begun at a release is of that release: the button is already up.
    if (deliverWhenReady) op->noteRelease(pressedAt);
    g.activePassiveOp = op;
    if (io_.notePassivePress) io_.notePassivePress(pressedAt);

    const auto epoch = delivery_->activeEpoch();
    const std::uint64_t registration = registration_.load(std::memory_order_acquire);
    std::weak_ptr<EventTapManager> weak = weak_from_this();
    io_.background([weak, op, epoch, hint = std::move(hint), registration] {
        auto self = weak.lock();
        if (!self || !epoch || !self->delivery_->isCurrentEpoch(*epoch)) return;
        if (!op->readLease->isActive()) return;
        if (op->isCancelled()) return;
        const PassivePress press{op->pressedAt, [op] { return op->releaseTime(); }, op->overPopUpMenu};
        auto result = self->io_.passive ? self->io_.passive(op->point, hint, press) : std::nullopt;
        self->performGuardedOnMain([op, result = std::move(result)](EventTapManager& self) { self.completePassiveInspection(op, result); },
                                   registration);
    });
}

void EventTapManager::reportPassiveClick(platform::Point point, std::optional<PassiveClickAction> click) {
    notifyDelegate([point, click = std::move(click)](EventTapDelegate& d) { d.passiveClickDidOccur(point, click); });
}

void EventTapManager::completePassiveInspection(const std::shared_ptr<PassiveInspectOperation>& op,
                                                std::optional<PassiveClickAction> result) {
    {
        std::lock_guard guard(op->lock);
        if (op->cancelled) return;
        op->result = result;
        op->ready = true;
        if (!op->deliverWhenReady && !op->fallbackDelivered) return;
        op->deliverWhenReady = false;
        op->fallbackDelivered = false;
        op->finished = true;
    }
    {
        std::lock_guard guard(tapStateLock_);
        auto& list = gesture_.completingPassiveOps;
        std::erase(list, op);
        assistFocusAfterWindowClose(result, op->token, op->point);
    }
    reportPassiveClick(op->point, std::move(result));
}

void EventTapManager::finishPassiveClick(platform::Point point, double releasedAt) {
    auto op = gesture_.activePassiveOp;
    if (!op || op->isCancelled()) return;
    op->noteRelease(releasedAt);
    bool ready = false;
    std::optional<PassiveClickAction> result;
    {
        std::lock_guard guard(op->lock);
        ready = op->ready;
        result = op->result;
        if (ready) {
            op->finished = true;
        } else {
            op->deliverWhenReady = true;
        }
    }
    assistFocusAfterWindowClose(ready ? result : std::nullopt, op->token, point);
    if (ready) {
        std::weak_ptr<EventTapManager> weak = weak_from_this();
        io_.ui([weak, op, point, result = std::move(result)] {
            auto self = weak.lock();
            if (!self || op->isCancelled()) return;
            self->reportPassiveClick(point, result);
        });
        return;
    }
    const std::uint64_t registration = registration_.load(std::memory_order_acquire);
    std::weak_ptr<EventTapManager> weak = weak_from_this();
    io_.later(fallbackDelay, [weak, op, point, registration] {
        auto self = weak.lock();
        if (!self || !self->deliveryActive() || self->registration_.load(std::memory_order_acquire) != registration) return;
        std::optional<PassiveClickAction> result;
        {
            std::lock_guard guard(op->lock);
            if (op->cancelled || !op->deliverWhenReady) return;
            op->deliverWhenReady = false;
            op->fallbackDelivered = true;
            result = op->result;
        }
        {
            std::lock_guard guard(self->tapStateLock_);
            self->assistFocusAfterWindowClose(result, op->token, point);
        }
        self->reportPassiveClick(point, std::move(result));
    });
}

void EventTapManager::assistFocusAfterWindowClose(const std::optional<PassiveClickAction>& click, std::uint64_t token,
                                                  platform::Point point) {
    if (!io_.config()->general.enableAutoFocusOnWindowClose || !click) return;
    if (click->windowAction != WindowActionType::minimize && click->windowAction != WindowActionType::closeWindow) return;
    std::optional<std::uint32_t> window;
    if (gesture_.passiveTarget && gesture_.passiveTarget->window) window = *gesture_.passiveTarget->window;
    // A plain click captures no target (the capture waits for a drag): the window whose control was
    // clicked is the top one under the click, still in the cached window list.
    if (!window && io_.liveTopStandardWindowAt) {
        if (const auto under = io_.liveTopStandardWindowAt(point)) window = under->id;
    }
    if (window) {
        io_.ui([focusNext = io_.focusNext, window] {
            if (focusNext) focusNext(*window, std::nullopt);
        });
        return;
    }
    const auto epoch = delivery_->activeEpoch();
    const double deadline = io_.now() + fallbackDelay;
    std::weak_ptr<EventTapManager> weak = weak_from_this();
    io_.background([weak, epoch, deadline, token] {
        auto self = weak.lock();
        if (!self || !epoch || !self->delivery_->isCurrentEpoch(*epoch) || self->io_.now() >= deadline) return;
        const auto focused = self->io_.focusedID ? self->io_.focusedID(std::nullopt) : std::nullopt;
        self->io_.ui([weak, focused, deadline, token] {
            auto self = weak.lock();
            if (!self || !focused || self->io_.now() >= deadline) return;
            {
                std::lock_guard guard(self->tapStateLock_);
                const auto& active = self->gesture_.activePassiveOp;
                if (!(active && active->token == token) && self->gesture_.passiveInspectToken != token) return;
            }
            if (self->io_.focusNext) self->io_.focusNext(focused, std::nullopt);
        });
    });
}

// ---- Click teaching --------------------------------------------------------------------------------

void EventTapManager::startClickTeachInspection(platform::Point point) {
    auto& g = gesture_;
    if (g.teachReadLease) g.teachReadLease->release();
    g.teachReadLease = std::make_shared<InputCaptureLease>();
    const std::uint64_t token = ++g.teachInspectToken;

    std::optional<CapturedClickAction> provisional;
    std::optional<std::string> app;
    if (g.teachTarget) app = g.teachTarget->hoveredBundle ? g.teachTarget->hoveredBundle : g.teachTarget->bundle;
    std::optional<platform::ProcessID> process;
    if (g.teachTarget && g.teachTarget->owner && g.teachTarget->owner->pid > 0) process = g.teachTarget->owner->pid;
    if (app) {
        CapturedClickAction element;
        element.bundleIdentifier = *app;
        element.appName = *app;
        element.isInteractive = true;
        element.processID = process;
        provisional = std::move(element);
    }
    g.teachInspectResult = provisional;
    g.teachInspectReady = false;
    g.deliverTeachWhenReady = false;
    g.teachFallbackDelivered = false;

    std::optional<WindowClickHint> hint;
    if (g.teachTarget && g.teachTarget->owner && g.teachTarget->frame) {
        hint = WindowClickHint{g.teachTarget->owner->pid, *g.teachTarget->frame, true};
    }
    const auto epoch = g.teachTarget ? g.teachTarget->listener : std::nullopt;
    const std::uint64_t registration = registration_.load(std::memory_order_acquire);
    std::weak_ptr<EventTapManager> weak = weak_from_this();
    io_.background([weak, lease = g.teachReadLease, token, point, hint, provisional, process, epoch, registration] {
        auto self = weak.lock();
        if (!self || !epoch || !self->delivery_->isCurrentEpoch(*epoch) || !lease->isActive()) return;
        auto element = self->io_.teach ? self->io_.teach(point, hint) : std::nullopt;
        if (!element) element = provisional;
        else if (!element->processID) element->processID = process;
        self->performGuardedOnMain(
            [token, element = std::move(element), point](EventTapManager& self) { self.completeClickTeachInspection(token, element, point); },
            registration);
    });
}

void EventTapManager::completeClickTeachInspection(std::uint64_t token, std::optional<CapturedClickAction> element, platform::Point point) {
    bool report = false;
    {
        std::lock_guard guard(tapStateLock_);
        auto& g = gesture_;
        if (token != g.teachInspectToken) return;
        g.teachInspectResult = element;
        g.teachInspectReady = true;
        if (g.deliverTeachWhenReady || g.teachFallbackDelivered) {
            g.deliverTeachWhenReady = false;
            g.teachFallbackDelivered = false;
            report = true;
        }
    }
    if (report) {
        notifyDelegate([point, element = std::move(element)](EventTapDelegate& d) { d.clickTeachDidCapture(point, element); });
    }
}

void EventTapManager::finishClickTeach() {
    auto& g = gesture_;
    const std::uint64_t token = g.teachInspectToken;
    const platform::Point start = g.clickTeachStartPoint;
    std::weak_ptr<EventTapManager> weak = weak_from_this();
    if (g.teachInspectReady) {
        io_.ui([weak, token, start] {
            auto self = weak.lock();
            if (!self) return;
            std::optional<CapturedClickAction> element;
            {
                std::lock_guard guard(self->tapStateLock_);
                if (self->gesture_.teachInspectToken != token) return;
                element = self->gesture_.teachInspectResult;
            }
            self->notifyDelegate([start, element = std::move(element)](EventTapDelegate& d) { d.clickTeachDidCapture(start, element); });
        });
        return;
    }
    g.deliverTeachWhenReady = true;
    const std::uint64_t registration = registration_.load(std::memory_order_acquire);
    io_.later(fallbackDelay, [weak, token, start, registration] {
        auto self = weak.lock();
        if (!self || !self->deliveryActive() || self->registration_.load(std::memory_order_acquire) != registration) return;
        std::optional<CapturedClickAction> element;
        {
            std::lock_guard guard(self->tapStateLock_);
            auto& g = self->gesture_;
            if (g.teachInspectToken != token || !g.deliverTeachWhenReady) return;
            g.deliverTeachWhenReady = false;
            g.teachFallbackDelivered = true;
            element = g.teachInspectResult;
        }
        self->notifyDelegate([start, element = std::move(element)](EventTapDelegate& d) { d.clickTeachDidCapture(start, element); });
    });
}

} // namespace morvane
