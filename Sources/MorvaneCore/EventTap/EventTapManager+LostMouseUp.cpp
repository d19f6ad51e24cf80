// A release that never came: when the system reports the button up, end what the release should
// have ended (a window-anywhere session, a gesture, a title-bar window drag), quietly.
#include "MorvaneCore/EventTap/EventTapManager.hpp"

#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "Platform/Host/Clock.hpp"

#include <fmt/format.h>

namespace morvane {

namespace {
// A gesture or session younger than this is left alone: the system may not report its button yet.
constexpr double pressGrace = 0.08;
} // namespace

void EventTapManager::recoverLostMouseUp(std::optional<std::uint32_t> button) {
    auto& g = gesture_;
    const auto& isPressed = io_.isButtonPressed;
    const auto oldEnough = [&](double startedAt, double startedUptime) {
        const double now = io_.now();
        if (startedAt > 0) return now - startedAt >= pressGrace;
        return platform::clock().uptime() - startedUptime >= pressGrace;
    };

    // 1. The window-anywhere session.
    if (g.anywhereSession && (!button || *button != g.anywhereSession->button) && isPressed &&
        oldEnough(g.anywhereSession->startedAt, g.anywhereSession->startedUptime) && !isPressed(g.anywhereSession->button)) {
        const AnywhereWindowSession s = std::move(*g.anywhereSession);
        FenroLog::info("EventTap",
                       fmt::format("检测到物理按键已松开但 mouseUp 丢失 (anywhere button={})，自动收尾会话", s.button));
        setAnywhereSession(std::nullopt);
        if (io_.finishAnywhereWindowSession) io_.finishAnywhereWindowSession(s.sessionID);
        if (pendingSnapZone()) {
            clearPendingSnap();
            dismissSnapPreview();
        }
        if (s.didPresentResizeIndicator) {
            performGuardedOnMain([](EventTapManager& self) {
                self.notifyDelegate([](EventTapDelegate& d) { d.windowResizePreviewDismissed(); });
            });
        }
        if (io_.refreshWindowSnapshot) io_.refreshWindowSnapshot(s.lastCursor);
        mouseOwnership_.forget(s.button);
    }

    // 2. The gesture.
    if (isTracking_.load(std::memory_order_acquire) && g.trackingButton) {
        const std::uint32_t tracked = *g.trackingButton;
        if (button && *button == tracked) {
            if (tracked == 0) return;
        } else if (isPressed && oldEnough(g.gestureStartTime, g.gestureStartUptime) && !isPressed(tracked)) {
            FenroLog::info("EventTap", fmt::format("检测到物理按键已松开但 mouseUp 丢失 (button={})，自动清理悬挂手势", tracked));
            cancelGesture();
            mouseOwnership_.forget(tracked);
        }
    }

    // 3. A title-bar window drag (a left-button event knows the left button's state itself).
    if (button && *button == 0) return;
    if (!(g.isWindowDragActive || pendingSnapZone() || g.dragTarget)) return;
    if (!isPressed || isPressed(0)) return;
    if (pendingSnapZone()) {
        clearPendingSnap();
        dismissSnapPreview();
    }
    resetWindowDragTracking();
    clearPassiveClickState();
    cancelPassiveInspections();
    mouseOwnership_.forget(0);
}

} // namespace morvane
