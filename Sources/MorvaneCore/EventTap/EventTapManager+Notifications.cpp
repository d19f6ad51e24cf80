#include "MorvaneCore/EventTap/EventTapManager.hpp"

#include "MorvaneCore/Foundation/MainThread/MainActorSafety.hpp"
#include "MorvaneCore/Foundation/Screen/ScreenCoordinateSpace.hpp"
#include "MorvaneCore/Input/InputDeliveryController.hpp"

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

namespace {
// One delivery a frame is as often as the trail can draw.
constexpr double gestureUpdateFrameSeconds = 1.0 / 60.0;
} // namespace

void EventTapManager::postGestureUpdated(std::uint64_t revision, std::vector<platform::Point> points, std::string pattern,
                                         std::optional<GestureRule> candidateRule) {
    auto update = std::make_unique<PendingGestureUpdate>(PendingGestureUpdate{
        .registration = registration_.load(std::memory_order_acquire),
        .revision = revision,
        .points = std::move(points),
        .pattern = std::move(pattern),
        .candidateRule = std::move(candidateRule),
    });
    // The replaced update is older and already superseded by this one.
    (void)gestureUpdateSlot_.exchange(std::move(update));
    // A stroke's first update posts behind its start in the main queue even while an older
    // stroke's frame timer runs: a timer may fire before queued work, and the trail must see the
    // start first.
    const bool firstOfStroke = revision != lastPostedUpdateRevision_;
    lastPostedUpdateRevision_ = revision;
    if (gestureUpdateScheduled_.exchange(true, std::memory_order_seq_cst) && !firstOfStroke) return;
    std::weak_ptr<EventTapManager> weak = weak_from_this();
    io_.ui([weak] {
        if (auto self = weak.lock()) self->deliverPacedGestureUpdate();
    });
}

void EventTapManager::deliverPacedGestureUpdate() {
    for (;;) {
        std::unique_ptr<PendingGestureUpdate> ready;
        while (auto update = gestureUpdateSlot_.exchange(nullptr)) {
            // A rebuilt tap, stopped delivery or a newer stroke: the update is dropped.
            if (update->registration != registration_.load(std::memory_order_acquire) || !deliveryActive() ||
                update->revision != gestureRevision())
                continue;
            // The stroke is over on the tap thread; its closing step is on the way and draws it first.
            if (!isTracking_.load(std::memory_order_acquire)) {
                heldGestureUpdate_ = std::move(update);
                continue;
            }
            ready = std::move(update);
            break;
        }
        if (ready) {
            notifyDelegate([ready = std::shared_ptr<PendingGestureUpdate>(std::move(ready))](EventTapDelegate& delegate) {
                delegate.gestureDidUpdate(ready->points, ready->pattern, ready->candidateRule);
            });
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

void EventTapManager::flushGestureUpdate(std::uint64_t revision) {
    auto update = gestureUpdateSlot_.exchange(nullptr);
    auto held = std::move(heldGestureUpdate_);
    if (!update) update = std::move(held);
    if (!update || update->revision != revision || update->registration != registration_.load(std::memory_order_acquire)) return;
    notifyDelegate([update = std::shared_ptr<PendingGestureUpdate>(std::move(update))](EventTapDelegate& delegate) {
        delegate.gestureDidUpdate(update->points, update->pattern, update->candidateRule);
    });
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

void EventTapManager::postGestureDismissed(std::uint64_t revision) {
    performGuardedOnMain([revision](EventTapManager& self) {
        if (self.gestureRevision() != revision) return;
        self.flushGestureUpdate(revision);
        self.notifyDelegate([](EventTapDelegate& delegate) { delegate.gestureDidDismiss(); });
        self.clearActiveTargetBundleId(revision);
    });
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
