// The click-replay tracker as the running program makes it: the clock, the hand-back thread's timers, the
// listening state of the delivery controller and the tap, the post-event permission.
#include "MorvaneCore/Input/ClickReplayLoopbackTracker.hpp"

#include "MorvaneCore/EventTap/EventTapManager.hpp"
#include "MorvaneCore/Windows/GestureConflictDetector.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Input/ClickHandBackThread.hpp"
#include "MorvaneCore/Input/InputDeliveryController.hpp"
#include "MorvaneCore/Input/PostEventAccessGate.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Permissions.hpp"
#include "Platform/Platform.hpp"

#include <memory>

namespace morvane {

ClickReplayLoopbackTracker::Operations ClickReplayLoopbackTracker::liveOperations() {
    return Operations{
        .now = [] { return platform::clock().uptime(); },
        // On the thread that posts the clicks: a click's checks wake no other thread.
        .schedule = [](double seconds, std::function<void()> work) { return ClickHandBackThread::shared().after(seconds, std::move(work)); },
        .isListening =
            [] { return InputDeliveryController::shared().isActive() && !EventTapManager::shared().recoveryState().isRecovering; },
        .postEventAccessProvider =
            [] {
                const auto services = platform::services();
                const bool allowed =
                    services->permissions && services->permissions->isGranted(platform::PermissionKind::postEvent);
                PostEventAccessGate::shared().store(allowed, platform::clock().uptime());
                return allowed;
            },
        .externalFilterOwnersProvider = [] { return GestureConflictDetector::activeExternalMouseFilterOwnerNames(); },
        .onMissed = [](const MissedReport& report) { FenroLog::warning("ClickReplay", missedLine(report)); },
    };
}

ClickReplayLoopbackTracker& ClickReplayLoopbackTracker::shared() {
    static auto* instance = new std::shared_ptr<ClickReplayLoopbackTracker>(make(liveOperations()));
    return **instance;
}

} // namespace morvane
