#include "MorvaneCore/EventTap/EventTapManager.hpp"

#include "MorvaneCore/Foundation/MainThread/MainActorSafety.hpp"
#include "MorvaneCore/Foundation/Screen/ScreenCoordinateSpace.hpp"
#include "MorvaneCore/Input/InputDeliveryController.hpp"

#include <algorithm>
#include <utility>

namespace morvane {

void EventTapManager::performGuardedOnMain(std::function<void(EventTapManager&)> work, std::optional<std::uint64_t> registration) {
    const std::uint64_t bound = registration.value_or(registration_.load(std::memory_order_acquire));
    std::weak_ptr<EventTapManager> weak = weak_from_this();
    io_.ui([weak, bound, work = std::move(work)] {
        auto self = weak.lock();
        if (!self || self->registration_.load(std::memory_order_acquire) != bound || !self->deliveryActive()) return;
        work(*self);
    });
}

void EventTapManager::notifyDelegate(std::function<void(EventTapDelegate&)> body) {
    std::weak_ptr<EventTapManager> weak = weak_from_this();
    MainActorSafety::perform([weak, body = std::move(body)] {
        auto self = weak.lock();
        if (!self) return;
        if (auto delegate = self->delegate()) body(*delegate);
    });
}

void EventTapManager::postGestureStarted(std::uint64_t revision, std::optional<std::string> targetBundleId, platform::Point at) {
    performGuardedOnMain([revision, targetBundleId = std::move(targetBundleId), at](EventTapManager& self) {
        if (self.gestureRevision() != revision || !self.isTracking_.load(std::memory_order_acquire)) return;
        self.notifyDelegate([targetBundleId, at](EventTapDelegate& delegate) { delegate.gestureDidStart(at, targetBundleId); });
    });
}

void EventTapManager::postLateGestureStart(std::uint64_t revision, std::optional<std::string> targetBundleId, platform::Point at,
                                           double startTime) {
    performGuardedOnMain([revision, targetBundleId = std::move(targetBundleId), at, startTime](EventTapManager& self) {
        self.tellLateGestureStart(revision, targetBundleId, at, startTime);
    });
}

void EventTapManager::tellLateGestureStart(std::uint64_t revision, const std::optional<std::string>& targetBundleId, platform::Point at,
                                           double startTime) {
    if (gestureRevision() != revision) return;
    const double secondsAgo = std::max(0.0, io_.now() - startTime);
    notifyDelegate([targetBundleId, at, secondsAgo](EventTapDelegate& delegate) {
        delegate.gestureDidStartLate(at, targetBundleId, secondsAgo);
    });
}

void EventTapManager::closeGestureOnMain(std::uint64_t revision, bool startPosted) {
    if (startPosted) {
        postGestureDismissed(revision);
    } else {
        clearActiveTargetBundleId(revision);
    }
}

namespace {
// One delivery a frame is as often as the trail can draw.
constexpr double gestureUpdateFrameSeconds = 1.0 / 60.0;
} // namespace

void EventTapManager::PendingGestureUpdate::clear() {
    restartsPoints = false;
    firstIndex = 0;
    points.clear();
    patternChanged = false;
    pattern.clear();
    candidateRuleChanged = false;
    candidateRule.reset();
}

void EventTapManager::postGestureUpdated(std::uint64_t revision, std::span<const platform::Point> points, std::string_view pattern,
                                         const GestureRule* candidateRule, std::uint64_t pointListGeneration) {
    auto& sent = sentGestureUpdate_;
    // The record not yet taken is extended; otherwise one handed back is filled again.
    auto update = gestureUpdateSlot_.exchange(nullptr);
    if (!update) update = spareGestureUpdate_.exchange(nullptr);
    if (!update) update = std::make_unique<PendingGestureUpdate>();

    // A stroke's first update posts behind its start in the main queue even while an older
    // stroke's frame timer runs: a timer may fire before queued work, and the trail must see the
    // start first.
    const bool firstOfStroke = revision != sent.revision;
    bool changed = firstOfStroke;
    const bool restart = firstOfStroke || pointListGeneration != sent.pointListGeneration || points.size() < sent.pointCount ||
                         (gestureUpdateRestartWanted_.load(std::memory_order_acquire) &&
                          gestureUpdateRestartWanted_.exchange(false, std::memory_order_acq_rel));
    if (restart) {
        // Whatever the record held is superseded by the whole stroke.
        update->clear();
        update->restartsPoints = true;
        update->patternChanged = true;
        update->candidateRuleChanged = true;
        sent.revision = revision;
        sent.pointListGeneration = pointListGeneration;
        sent.pointCount = 0;
        sent.pattern.assign(pattern);
        sent.candidateRule = candidateRule;
        update->pattern.assign(pattern);
        if (candidateRule) update->candidateRule = *candidateRule;
    } else {
        if (update->points.empty()) update->firstIndex = sent.pointCount;
        if (pattern != sent.pattern) {
            sent.pattern.assign(pattern);
            update->pattern.assign(pattern);
            update->patternChanged = true;
            changed = true;
        }
        if (candidateRule != sent.candidateRule) {
            changed = true;
            sent.candidateRule = candidateRule;
            if (candidateRule) {
                update->candidateRule = *candidateRule;
            } else {
                update->candidateRule.reset();
            }
            update->candidateRuleChanged = true;
        }
    }
    update->registration = registration_.load(std::memory_order_acquire);
    update->revision = revision;
    update->points.insert(update->points.end(), points.begin() + static_cast<std::ptrdiff_t>(sent.pointCount), points.end());
    sent.pointCount = points.size();
    // Only this thread stores into the slot, and it was emptied above.
    (void)gestureUpdateSlot_.exchange(std::move(update));
    // Drawn by the sink (the line and the badge beside the pointer), the stroke's moves do not wake
    // the main thread unless what the badge says changed: that is delivered at once. The record
    // waits in the slot for the next change or the stroke's closing step.
    bool drawnBySink = false;
    if (auto* sink = trailSink_.load(std::memory_order_acquire)) {
        drawnBySink = sink->strokeMoved(revision, points);
        if (drawnBySink) {
            trailSinkRevision_.store(revision, std::memory_order_release);
        } else if (trailSinkRevision_.load(std::memory_order_relaxed) == revision) {
            trailSinkRevision_.store(0, std::memory_order_release);
        }
    }
    if (drawnBySink && !changed) return;
    const bool promptly = firstOfStroke || drawnBySink;
    if (gestureUpdateScheduled_.exchange(true, std::memory_order_seq_cst) && !promptly) return;
    std::weak_ptr<EventTapManager> weak = weak_from_this();
    io_.ui([weak] {
        if (auto self = weak.lock()) self->deliverPacedGestureUpdate();
    });
}

bool EventTapManager::absorbGestureUpdate() {
    auto update = gestureUpdateSlot_.exchange(nullptr);
    if (!update) return false;
    auto& presented = presentedGestureUpdate_;
    if (update->restartsPoints) {
        presented.points.assign(update->points.begin(), update->points.end());
    } else if (update->revision == presented.revision && update->firstIndex == presented.points.size()) {
        presented.points.insert(presented.points.end(), update->points.begin(), update->points.end());
    } else {
        // Not the continuation of the list held here: what is held is dropped until the next record
        // brings the whole list again.
        presented.points.clear();
        gestureUpdateRestartWanted_.store(true, std::memory_order_release);
        presented.undelivered = false;
        presented.revision = 0;
        update->clear();
        (void)spareGestureUpdate_.exchange(std::move(update));
        return true;
    }
    presented.registration = update->registration;
    presented.revision = update->revision;
    if (update->patternChanged) presented.pattern.swap(update->pattern);
    if (update->candidateRuleChanged) presented.candidateRule = std::move(update->candidateRule);
    presented.undelivered = true;
    update->clear();
    // A record already waiting there was made while this one was out; one to reuse is enough.
    (void)spareGestureUpdate_.exchange(std::move(update));
    return true;
}

bool EventTapManager::presentedGestureUpdateIsCurrent() const {
    const auto& presented = presentedGestureUpdate_;
    return presented.revision != 0 && presented.registration == registration_.load(std::memory_order_acquire) && deliveryActive() &&
           presented.revision == gestureRevision();
}

void EventTapManager::deliverPresentedGestureUpdate() {
    auto& presented = presentedGestureUpdate_;
    presented.undelivered = false;
    const std::uint64_t revision = presented.revision;
    // The delegate is called at once on the main thread; should it run later, it gets the stroke
    // as it is then, and nothing once another stroke is presented.
    notifyDelegate([this, revision](EventTapDelegate& delegate) {
        const auto& current = presentedGestureUpdate_;
        if (current.revision != revision) return;
        delegate.gestureDidUpdate(current.points, current.pattern, current.candidateRule);
    });
}

void EventTapManager::deliverPacedGestureUpdate() {
    for (;;) {
        while (absorbGestureUpdate()) {
        }
        auto& presented = presentedGestureUpdate_;
        // A rebuilt tap, stopped delivery or a newer stroke: the update is dropped.
        if (presented.undelivered && !presentedGestureUpdateIsCurrent()) presented.undelivered = false;
        // While the stroke is over on the tap thread, its closing step is on the way and draws it
        // first: the update stays undelivered for it.
        const bool ready = presented.undelivered && isTracking_.load(std::memory_order_acquire);
        // While the sink draws the stroke, a delivery is not followed by frames of its own: only a
        // change of what the badge says wakes the main thread again, and it is posted whatever
        // this flag says.
        if (trailSinkRevision_.load(std::memory_order_acquire) == presented.revision && presented.revision != 0) {
            if (ready) deliverPresentedGestureUpdate();
            gestureUpdateFrameTimer_.invalidate();
            gestureUpdateFrameTimer_ = {};
            gestureUpdateScheduled_.store(false, std::memory_order_seq_cst);
            return;
        }
        if (ready) {
            const bool firstOfStroke = std::exchange(deliveredGestureRevision_, presented.revision) != presented.revision;
            deliverPresentedGestureUpdate();
            // The stroke's first delivery handed it to the sink (its window shows it): the moves
            // after it are drawn there, and no frame timer wakes this thread for them. Should the
            // sink decline them after all, their records come paced as before.
            auto* sink = trailSink_.load(std::memory_order_acquire);
            if (firstOfStroke && sink && !presented.points.empty() && sink->drawsFrom(presented.points.back())) {
                gestureUpdateFrameTimer_.invalidate();
                gestureUpdateFrameTimer_ = {};
                // A record stored meanwhile, before the sink took the moves, saw the flag set and
                // was not posted: it is delivered now.
                gestureUpdateScheduled_.store(false, std::memory_order_seq_cst);
                if (gestureUpdateSlot_.empty()) return;
                if (gestureUpdateScheduled_.exchange(true, std::memory_order_seq_cst)) return;
                continue;
            }
            // The flag stays set: the tap thread keeps storing without waking the main thread, and
            // the frame timer picks up the newest then.
            std::weak_ptr<EventTapManager> weak = weak_from_this();
            gestureUpdateFrameTimer_.invalidate();
            gestureUpdateFrameTimer_ = io_.later(gestureUpdateFrameSeconds, [weak] {
                auto self = weak.lock();
                if (!self) return;
                self->gestureUpdateFrameTimer_ = {};
                self->deliverPacedGestureUpdate();
            });
            return;
        }
        // Nothing newer: the next update wakes the main thread again. One stored after the slot
        // was emptied but before the flag was cleared saw the flag set and did not post, so look
        // once more.
        gestureUpdateScheduled_.store(false, std::memory_order_seq_cst);
        if (gestureUpdateSlot_.empty()) return;
        if (gestureUpdateScheduled_.exchange(true, std::memory_order_seq_cst)) return;
    }
}

void EventTapManager::setGestureTrailSink(std::shared_ptr<GestureTrailSink> sink) {
    std::lock_guard guard(hookLock_);
    trailSink_.store(sink.get(), std::memory_order_release);
    if (sink) trailSinks_.push_back(std::move(sink));
}

void EventTapManager::flushGestureUpdate(std::uint64_t revision) {
    while (absorbGestureUpdate()) {
    }
    auto& presented = presentedGestureUpdate_;
    if (!presented.undelivered || presented.revision != revision ||
        presented.registration != registration_.load(std::memory_order_acquire)) {
        return;
    }
    deliverPresentedGestureUpdate();
}

void EventTapManager::postGestureEnded(std::uint64_t revision, bool targetStillCurrent, std::string pattern,
                                       std::optional<GestureRule> matchedRule, std::optional<std::string> targetBundleId) {
    performGuardedOnMain([revision, targetStillCurrent, pattern = std::move(pattern), matchedRule = std::move(matchedRule),
                          targetBundleId = std::move(targetBundleId)](EventTapManager& self) mutable {
        if (self.gestureRevision() != revision) return;
        self.flushGestureUpdate(revision);
        if (targetStillCurrent) {
            self.notifyDelegate([pattern = std::move(pattern), matchedRule = std::move(matchedRule),
                                 targetBundleId = std::move(targetBundleId)](EventTapDelegate& delegate) {
                delegate.gestureDidEnd(pattern, matchedRule, targetBundleId);
            });
        } else {
            self.notifyDelegate([](EventTapDelegate& delegate) { delegate.gestureDidCancel(); });
        }
        self.clearActiveTargetBundleId(revision);
    });
}

void EventTapManager::postGestureCancelled(std::uint64_t revision, bool hadMoved) {
    performGuardedOnMain([revision, hadMoved](EventTapManager& self) {
        if (self.gestureRevision() != revision) return;
        self.flushGestureUpdate(revision);
        self.notifyDelegate([hadMoved](EventTapDelegate& delegate) {
            if (hadMoved) {
                delegate.gestureDidCancel();
            } else {
                delegate.gestureDidDismiss();
            }
        });
        self.clearActiveTargetBundleId(revision);
    });
}

void EventTapManager::postGestureDismissed(std::uint64_t revision, std::optional<std::uint64_t> registration) {
    performGuardedOnMain(
        [revision](EventTapManager& self) {
            if (self.gestureRevision() != revision) return;
            self.flushGestureUpdate(revision);
            self.notifyDelegate([](EventTapDelegate& delegate) { delegate.gestureDidDismiss(); });
            self.clearActiveTargetBundleId(revision);
        },
        registration);
}

void EventTapManager::postSwitcherPointerMove(platform::Point quartzPoint, const UUID& sessionID) {
    {
        std::lock_guard guard(windowSwitcherPointerLock_);
        latestWindowSwitcherPointerQuartz_ = quartzPoint;
        latestWindowSwitcherPointerSessionID_ = sessionID;
        if (windowSwitcherPointerMovePending_) return;
        windowSwitcherPointerMovePending_ = true;
    }
    performGuardedOnMain([](EventTapManager& self) {
        platform::Point point;
        std::optional<UUID> session;
        {
            std::lock_guard guard(self.windowSwitcherPointerLock_);
            point = self.latestWindowSwitcherPointerQuartz_;
            session = self.latestWindowSwitcherPointerSessionID_;
            self.windowSwitcherPointerMovePending_ = false;
        }
        if (!session) return;
        const double top = ScreenCoordinateSpace::mainDisplayTopInAppKit();
        const platform::Point appKit{point.x, top - point.y};
        self.notifyDelegate([appKit, session = *session](EventTapDelegate& delegate) {
            delegate.windowSwitcherDidMovePointer(appKit, session);
        });
    });
}

void EventTapManager::postDismissEverything() {
    performGuardedOnMain([](EventTapManager& self) {
        self.notifyDelegate([](EventTapDelegate& delegate) {
            delegate.gestureDidDismiss();
            delegate.windowSnapPreviewDismissed();
            delegate.windowResizePreviewDismissed();
            delegate.clickTeachDidCancel();
            delegate.windowSwitcherShouldCancel();
        });
    });
}

void EventTapManager::notifyStopSequence(bool hadMovedPastThreshold, bool wasClickTeachArmed) {
    notifyDelegate([hadMovedPastThreshold, wasClickTeachArmed](EventTapDelegate& delegate) {
        if (hadMovedPastThreshold) {
            delegate.gestureDidCancel();
        } else {
            delegate.gestureDidDismiss();
        }
        delegate.windowSnapPreviewDismissed();
        delegate.windowResizePreviewDismissed();
        if (wasClickTeachArmed) delegate.clickTeachDidCancel();
        delegate.windowSwitcherShouldCancel();
    });
}

} // namespace morvane
