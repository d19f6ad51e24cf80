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

void EventTapManager::postGestureUpdated(std::uint64_t revision, std::vector<platform::Point> points, std::string pattern,
                                         std::optional<GestureRule> candidateRule) {
    // Updates are coalesced: each carries the whole stroke so far, so when the main thread runs
    // late only the newest is drawn and the older ones are dropped, never queued up as frames.
    const std::uint64_t sequence = latestGestureUpdate_.fetch_add(1, std::memory_order_acq_rel) + 1;
    performGuardedOnMain([revision, sequence, points = std::move(points), pattern = std::move(pattern),
                          candidateRule = std::move(candidateRule)](EventTapManager& self) mutable {
        if (self.gestureRevision() != revision || !self.isTracking_.load(std::memory_order_acquire)) return;
        if (self.latestGestureUpdate_.load(std::memory_order_acquire) != sequence) return;
        std::weak_ptr<EventTapManager> weak = self.weak_from_this();
        self.notifyDelegate([weak, sequence, points = std::move(points), pattern = std::move(pattern),
                             candidateRule = std::move(candidateRule)](EventTapDelegate& delegate) {
            auto manager = weak.lock();
            if (manager && manager->latestGestureUpdate_.load(std::memory_order_acquire) != sequence) return;
            delegate.gestureDidUpdate(points, pattern, candidateRule);
        });
    });
}

void EventTapManager::postGestureEnded(std::uint64_t revision, bool targetStillCurrent, std::string pattern,
                                       std::optional<GestureRule> matchedRule, std::optional<std::string> targetBundleId) {
    performGuardedOnMain([revision, targetStillCurrent, pattern = std::move(pattern), matchedRule = std::move(matchedRule),
                          targetBundleId = std::move(targetBundleId)](EventTapManager& self) mutable {
        if (self.gestureRevision() != revision) return;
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
