// Window snapping while a window is dragged by its title bar (or moved anywhere with the
// modifier): drag detection, the pending zone and its preview, and the commit on release.
#include "MorvaneCore/EventTap/EventTapManager.hpp"

#include "MorvaneCore/EventTap/GestureStrokeTracking.hpp"
#include "MorvaneCore/Input/InputDeliveryController.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <cmath>

namespace morvane {

namespace {

// The dragged window's frame is read at most this often; in between the cached one serves.
constexpr double frameReadInterval = 0.016;
// A size change beyond this is a resize, not a move.
constexpr double resizeTolerance = 2;
// The window must have moved this far before snapping is live.
constexpr double dragActivationDistance = 8;

} // namespace

std::optional<SnapZone> EventTapManager::pendingSnapZone() const {
    std::lock_guard guard(snapStateLock_);
    return pendingSnapZone_;
}

void EventTapManager::clearPendingSnap() {
    {
        std::lock_guard guard(snapStateLock_);
        pendingSnapZone_.reset();
        pendingSnapFrame_.reset();
    }
    gesture_.pendingSnapScreen.reset();
}

void EventTapManager::resetWindowDragTracking() {
    auto& g = gesture_;
    ++g.draggedWindowLookupToken;
    g.dragTarget.reset();
    g.dragResized = false;
    g.initialDraggedWindowID.reset();
    g.initialDraggedWindowFrame.reset();
    g.isWindowDragActive = false;
    g.lastDragInspectionTime = 0;
    g.cachedDraggedWindowFrame.reset();
}

void EventTapManager::trackWindowDrag(const platform::InputEvent& event) {
    auto& g = gesture_;
    if (g.dragTarget && g.dragTarget->window && g.initialDraggedWindowFrame) {
        const double now = platform::clock().uptime();
        std::optional<platform::Rect> frame = g.cachedDraggedWindowFrame;
        if (!frame || now - g.lastDragInspectionTime >= frameReadInterval) {
            frame = io_.windowFrame ? io_.windowFrame(*g.dragTarget->window) : std::nullopt;
            g.lastDragInspectionTime = now;
            g.cachedDraggedWindowFrame = frame;
            // The frame comes from the window-list snapshot, which nothing else renews while a
            // window manager moves the window by its title bar (the pointer is its grab's): ask
            // for the next one in the background, so that a later read sees the window move.

        }
        if (frame) {
            const auto& initial = *g.initialDraggedWindowFrame;
            if (std::abs(frame->size.width - initial.size.width) > resizeTolerance ||
                std::abs(frame->size.height - initial.size.height) > resizeTolerance) {
                g.dragResized = true;
                g.isWindowDragActive = false;
                if (pendingSnapZone()) {
                    clearPendingSnap();
                    dismissSnapPreview();
                }
            } else if (!g.dragResized && platform::distance(initial.origin, frame->origin) >= dragActivationDistance) {
                g.isWindowDragActive = true;
            }
        }
    }
    if (g.isWindowDragActive) updateSnapPreview(event.location, event.flags);
}

void EventTapManager::updateSnapPreview(platform::Point point, platform::EventFlags flags) {
    const auto layout = io_.snapLayout ? io_.snapLayout() : WindowSnapLayout{};
    const auto hit = layout.zone(point, flags);
    std::uint64_t revision = 0;
    {
        std::lock_guard guard(snapStateLock_);
        if (!hit) {
            if (!pendingSnapZone_) return;
            pendingSnapZone_.reset();
            pendingSnapFrame_.reset();
        } else if (pendingSnapZone_ == hit->zone && pendingSnapFrame_ == hit->frame) {
            return;
        } else {
            pendingSnapZone_ = hit->zone;
            pendingSnapFrame_ = hit->frame;
        }
        revision = snapRevision_;
    }
    if (!hit) {
        gesture_.pendingSnapScreen.reset();
        dismissSnapPreview();
        return;
    }
    const SnapZone zone = hit->zone;
    const platform::Rect frame = hit->frame;
    const auto stillPending = [revision, zone, frame](EventTapManager& self) {
        std::lock_guard guard(self.snapStateLock_);
        return self.snapRevision_ == revision && self.pendingSnapZone_ == zone && self.pendingSnapFrame_ == frame;
    };
    if (platform::MainLoop::isMainThread()) {
        const auto screen = io_.snapPreviewScreen ? io_.snapPreviewScreen(point) : std::nullopt;
        gesture_.pendingSnapScreen = screen;
        if (!screen) return;
        performGuardedOnMain([stillPending, zone, screen = *screen](EventTapManager& self) {
            if (!stillPending(self)) return;
            self.notifyDelegate([zone, screen](EventTapDelegate& d) { d.windowSnapPreviewRequested(zone, screen); });
        });
    } else {
        performGuardedOnMain([stillPending, zone, point](EventTapManager& self) {
            const auto screen = self.io_.snapPreviewScreen ? self.io_.snapPreviewScreen(point) : std::nullopt;
            if (!screen || !stillPending(self)) return;
            self.notifyDelegate([zone, screen = *screen](EventTapDelegate& d) { d.windowSnapPreviewRequested(zone, screen); });
        });
    }
}

void EventTapManager::dismissSnapPreview() {
    std::uint64_t revision = 0;
    {
        std::lock_guard guard(snapStateLock_);
        revision = snapRevision_;
    }
    performGuardedOnMain([revision](EventTapManager& self) {
        {
            std::lock_guard guard(self.snapStateLock_);
            if (self.snapRevision_ != revision || self.pendingSnapZone_) return;
        }
        self.notifyDelegate([](EventTapDelegate& d) { d.windowSnapPreviewDismissed(); });
    });
}

void EventTapManager::commitSnap(platform::Point point) {
    auto& g = gesture_;
    const auto zone = pendingSnapZone();
    if (!zone) return;
    setSnapRevision(newRevision());
    clearPendingSnap();
    g.isWindowDragActive = false;
    g.snapCommitTimer.invalidate();

    const auto action = snapWindowAction(*zone);
    if (!g.dragResized && g.dragTarget && action) {
        auto target = *g.dragTarget;
        // The window moved with the drag, away from the point it was taken at: take it again
        // where it is at the release, or its check finds another window at the old point and
        // the snap is dropped as aimed at a target that changed.
        if (auto here = delivery_->capture(point); here && here->window == target.window) target = std::move(*here);
        if (io_.snapCommitDelay > 0) {
            std::weak_ptr<EventTapManager> weak = weak_from_this();
            const std::uint64_t registration = registration_.load(std::memory_order_acquire);
            g.snapCommitTimer = io_.later(io_.snapCommitDelay, [weak, registration, target, action = *action, point] {
                auto self = weak.lock();
                if (!self) return;
                std::lock_guard guard(self->tapStateLock_);
                if (self->registration_.load(std::memory_order_acquire) != registration) return;
                self->gesture_.snapCommitTimer = {};
                self->commitSnapNow(target, action, point);
            });
        } else {
            commitSnapNow(std::move(target), *action, point);
        }
    }
    dismissSnapPreview();
}

void EventTapManager::commitSnapNow(InputDeliveryTarget target, WindowActionType action, platform::Point point) {
    if (!deliveryActive() || gesture_.isWindowDragActive) return;
    if (io_.refreshWindowSnapshot) io_.refreshWindowSnapshot(point);
    const platform::Point at = target.point.value_or(point);
    delivery_->submit(InputDeliveryPayload::action(ActionModel::window(action), {}, {at}), target,
                      [config = io_.config] { return config()->general.enableWindowSnapping; });
}

} // namespace morvane
