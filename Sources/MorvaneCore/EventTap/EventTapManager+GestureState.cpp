// The feature-state parts of the gesture-state reset, and the inspections it cancels.
#include "MorvaneCore/EventTap/EventTapManager.hpp"

#include "MorvaneCore/Input/MousePointerManager.hpp"

namespace morvane {

void EventTapManager::resetTrackingState() {
    auto& pointer = MousePointerManager::shared();
    pointer.invalidateDeviceIdentity();
    pointer.restoreSystemPointerSpeedAsync();
    auto& g = gesture_;
    g.activeSideGestureButton.reset();
    g.hasMovedPastThreshold = false;
    g.gestureStartClickState = 1;
    g.activeScrollWindowID.reset();
    g.gestureTimeoutTimer.invalidate();
    g.rightClickHoldMenuTimer.invalidate();
    g.presentationTimer.invalidate();
    g.escapeTimer.invalidate();
    g.escapeTaken = false;
    g.preThresholdPoints.clear();
    g.gestureConfiguration.reset();
    g.gestureSideAction.reset();
    g.gestureRules.reset();
    g.trackingButton.reset();
    g.gestureTarget.reset();
    g.passiveTarget.reset();
    g.teachTarget.reset();
    g.recognizer.reset();
    g.diagonalRecognizer.reset();
}

void EventTapManager::resetWindowAndClickState() {
    auto& g = gesture_;
    if (g.anywhereSession) {
        if (io_.finishAnywhereWindowSession) io_.finishAnywhereWindowSession(g.anywhereSession->sessionID);
        setAnywhereSession(std::nullopt);
    }
    g.lastAnywhereStationaryClickTime = -100;
    g.lastAnywhereStationaryClickPoint = {};
    g.lastAnywhereStationaryClickWindowID.reset();

    const std::uint64_t snapRevision = newRevision();
    setSnapRevision(snapRevision);
    g.snapCommitTimer.invalidate();
    {
        std::lock_guard snap(snapStateLock_);
        pendingSnapZone_.reset();
        pendingSnapFrame_.reset();
    }
    g.pendingSnapScreen.reset();

    ++g.draggedWindowLookupToken;
    ++g.windowCloseLookupToken;
    g.dragResized = false;
    g.initialDraggedWindowID.reset();
    g.initialDraggedWindowFrame.reset();
    g.dragTarget.reset();
    g.isWindowDragActive = false;
    g.lastDragInspectionTime = 0;
    g.cachedDraggedWindowFrame.reset();

    g.clickTeachHasMoved = false;
    g.passiveClickStartPoint.reset();
    g.passiveClickHasMoved = false;
    g.passiveClickStartedInMenuBar = false;
    g.passiveClickAllowedForCoach = false;
    g.menuBarDropdownSessionActive = false;
    g.passiveClickLandedOnSystemShellChrome = false;
    g.passiveClickWindowFrame.reset();
}

void EventTapManager::cancelTeachInspection() {
    auto& g = gesture_;
    if (g.teachReadLease) g.teachReadLease->release();
    g.teachReadLease.reset();
    ++g.teachInspectToken;
    g.teachInspectResult.reset();
    g.teachInspectReady = false;
    g.deliverTeachWhenReady = false;
    g.teachFallbackDelivered = false;
}

void EventTapManager::cancelPassiveInspections() {
    auto& g = gesture_;
    if (g.activePassiveOp) g.activePassiveOp->cancel();
    g.activePassiveOp.reset();
    for (const auto& op : g.completingPassiveOps) op->cancel();
    g.completingPassiveOps.clear();
    // Wraps rather than traps: the token only has to differ from the ones in flight.
    ++g.passiveInspectToken;
}

bool EventTapManager::isSwitcherOrGestureSessionActive() const {
    // Click teaching counts as well: Escape cancels it while its banner waits for the click (and
    // the banner leaves the keyboard where it was). A tracked gesture counts once it is no longer
    // a click (`escapeTaken`); before, an Escape still cancels it, seen as the key goes by.
    return (isTracking_.load(std::memory_order_acquire) && gesture_.escapeTaken) || gesture_.anywhereSession.has_value() ||
           windowSwitcherGate_.isActive() || isClickTeachArmed_;
}

} // namespace morvane
