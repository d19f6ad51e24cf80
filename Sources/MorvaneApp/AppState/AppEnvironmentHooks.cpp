#include "MorvaneApp/AppState/AppListeningEnvironment.hpp"
#include "MorvaneApp/AppState/AppRelauncher.hpp"
#include "MorvaneApp/AppState/AppStateEngineEnvironment.hpp"
#include "MorvaneApp/AppState/ListeningSupervisor.hpp"
#include "MorvaneApp/AppState/Presentation/AppWindows.hpp"

namespace morvane::app {

void AppListeningEnvironment::auditHooks(HookAudit& audit) const {
    audit.required("defaults", defaults);
    audit.required("accessibilityGranted", accessibilityGranted);
    audit.required("startGestures", startGestures);
    audit.required("stopGestures", stopGestures);
    audit.required("startTrackpad", startTrackpad);
    audit.required("stopTrackpad", stopTrackpad);
    audit.required("startAutoFocus", startAutoFocus);
    audit.required("stopAutoFocus", stopAutoFocus);
    audit.required("configureVoice", configureVoice);
    audit.required("refreshVoicePermissions", refreshVoicePermissions);
    audit.required("suspendVoice", suspendVoice);
    audit.required("gesturesRunning", gesturesRunning);
    audit.required("gesturesRecovering", gesturesRecovering);
    audit.required("healthSnapshot", healthSnapshot);
    audit.required("reconnectGestures", reconnectGestures);
    audit.required("setSystemSuspended", setSystemSuspended);
    audit.required("inputMonitoringGranted", inputMonitoringGranted);
    audit.required("postEventGranted", postEventGranted);
    audit.required("trackpadRunning", trackpadRunning);
    audit.required("startWindowSwitcherObservation", startWindowSwitcherObservation);
    audit.required("stopWindowSwitcherObservation", stopWindowSwitcherObservation);
    audit.required("cancelWindowSwitcher", cancelWindowSwitcher);
    audit.required("observeVoiceState", observeVoiceState);
}

void AppStateEngineEnvironment::auditHooks(HookAudit& audit) const {
    audit.required("warmUpKeyboardLayout", warmUpKeyboardLayout);
    audit.required("setEventTapDelegate", setEventTapDelegate);
    audit.required("setPracticeRectProviders", setPracticeRectProviders);
    audit.required("refreshProcessTableNow", refreshProcessTableNow);
    audit.required("refreshGeometryAndFrontmostNow", refreshGeometryAndFrontmostNow);
    audit.required("setTapPracticeAndBypass", setTapPracticeAndBypass);
    audit.required("setKeyboardLearningEnabled", setKeyboardLearningEnabled);
    audit.required("setMultitouchDelegate", setMultitouchDelegate);
    audit.required("setDispatcherHooks", setDispatcherHooks);
    audit.required("startWindowRecency", startWindowRecency);
    audit.required("bindClickTeach", bindClickTeach);
    audit.required("setEmergencyShortcutHook", setEmergencyShortcutHook);
    audit.required("setEmergencyKeyMonitor", setEmergencyKeyMonitor);
    audit.required("activeTargetBundleId", activeTargetBundleId);
    audit.required("frontmostBundleId", frontmostBundleId);
    audit.required("applicationName", applicationName);
    audit.required("screenForPoint", screenForPoint);
    audit.required("usageSummaries", usageSummaries);
    audit.required("recordSuccess", recordSuccess);
    audit.required("recordUnrecognized", recordUnrecognized);
    audit.required("journal", journal);
    audit.required("recordPassiveClick", recordPassiveClick);
    audit.required("markShortcutNotified", markShortcutNotified);
    audit.required("isClickHintDue", isClickHintDue);
    audit.required("markClickHintShown", markClickHintShown);
    audit.required("isGestureTracking", isGestureTracking);
    audit.required("modifierFlags", modifierFlags);
    audit.required("frontmostApplication", frontmostApplication);
    audit.required("dispatchAction", dispatchAction);
    audit.required("executeWindowAction", executeWindowAction);
    audit.required("beginClickTeachCapture", beginClickTeachCapture);
    audit.required("cancelClickTeachCapture", cancelClickTeachCapture);
    audit.required("isClickTeachArmed", isClickTeachArmed);
    audit.required("isApplicationRunning", isApplicationRunning);
    audit.required("deactivateSwitcherSession", deactivateSwitcherSession);
}

void ListeningSupervisorHooks::auditHooks(HookAudit& audit) const {
    audit.required("restoreSystemPointerSpeedAsync", restoreSystemPointerSpeedAsync);
    audit.required("restoreSystemPointerSpeedSynchronously", restoreSystemPointerSpeedSynchronously);
    audit.required("syncRuntimePointerSpeed", syncRuntimePointerSpeed);
    audit.required("invalidatePointerDeviceIdentity", invalidatePointerDeviceIdentity);
    audit.required("stopScrollInterpolation", stopScrollInterpolation);
    audit.required("rebindTrackpadDevicesIfRunning", rebindTrackpadDevicesIfRunning);
    audit.required("refreshInterfaceSnapshots", refreshInterfaceSnapshots);
    audit.required("dismissGestureTrail", dismissGestureTrail);
    audit.required("dismissClickTeach", dismissClickTeach);
    audit.required("updateStatusMenu", updateStatusMenu);
    audit.required("screenTopologySignature", screenTopologySignature);
    // Absent: the tap asks from its own thread, where the snapshot cache answers both.
    audit.optional("activePracticeCount", activePracticeCount);
    audit.optional("practiceSurfaceContains", practiceSurfaceContains);
    audit.required("presentAIAction", presentAIAction);
    audit.required("presentWindowSwitcherFromGesture", presentWindowSwitcherFromGesture);
    audit.required("prepareMenuCatalog", prepareMenuCatalog);
}

void AppRelauncher::Environment::auditHooks(HookAudit& audit) const {
    audit.value("executablePath");
    audit.value("arguments");
    audit.value("currentPID");
    audit.value("defaults");
    audit.required("now", now);
    audit.required("fileExists", fileExists);
    audit.required("spawnDetached", spawnDetached);
    audit.required("flushState", flushState);
    audit.required("teardownServices", teardownServices);
    audit.required("terminateApp", terminateApp);
}

void AppWindows::auditHooks(HookAudit& audit) const {
    audit.value("log");
    audit.implemented("trail", trail);
    audit.implemented("snapPreview", snapPreview);
    audit.implemented("resizePreview", resizePreview);
    audit.implemented("clickCoach", clickCoach);
    audit.implemented("clickTeach", clickTeach);
    audit.implemented("toast", toast);
    audit.implemented("alerts", alerts);
    audit.implemented("settings", settings);
    audit.implemented("onboarding", onboarding);
    audit.implemented("sounds", sounds);
    audit.implemented("aiPanel", aiPanel);
    audit.implemented("switcher", switcher);
    audit.required("makePracticePanel", makePracticePanel);
}

} // namespace morvane::app
