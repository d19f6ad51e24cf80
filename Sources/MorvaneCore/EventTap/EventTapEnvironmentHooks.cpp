/*
 * Hands each hook of the environment to a HookAudit under its field name, so that a look over the
 * composed program can tell which operations are in place. Control runs straight down in the order
 * of the struct's fields, and nothing is called or changed on the way: a hook is passed on, not
 * run. Each is reported either as one the running program must have or as one whose absence the
 * manager copes with, and the two plain settings are reported by name alone.
 */
#include "MorvaneCore/EventTap/EventTapEnvironment.hpp"

namespace morvane {

// The names are written by hand and nothing ties them to the struct, so a hook added there stays
// out of the audit until it gets a line here, and a renamed one keeps its old name.
void EventTapEnvironment::auditHooks(HookAudit& audit) const {
    audit.required("now", now);
    audit.required("eventOrigin", eventOrigin);
    audit.required("captureReady", captureReady);
    audit.required("healthChanged", healthChanged);
    audit.required("config", config);
    // Required here although the manager can do without it: the audit judges the running program,
    // where a missing hook would mean building the rules anew at each press. A test may still
    // leave it out.
    audit.required("strokeRules", strokeRules);
    audit.required("teach", teach);
    audit.required("passive", passive);
    audit.optional("notePassivePress", notePassivePress);
    audit.optional("decorationAtPress", decorationAtPress);
    audit.required("focusedID", focusedID);
    audit.required("cancelFocusRecovery", cancelFocusRecovery);
    audit.required("frontBundle", frontBundle);
    audit.required("frontProcessInfo", frontProcessInfo);
    audit.required("ui", ui);
    audit.required("background", background);
    audit.required("later", later);
    // Optional because its absence costs only a needless wake of the main thread, not a wrong
    // result.
    audit.optional("timersCancelled", timersCancelled);
    audit.required("permitted", permitted);
    audit.required("inputSourceLost", inputSourceLost);
    audit.required("connect", connect);
    audit.required("watchdog", watchdog);
    audit.required("retarget", retarget);
    audit.required("windowFrame", windowFrame);
    audit.required("liveSingleWindowFrame", liveSingleWindowFrame);
    audit.required("liveTopStandardWindowAt", liveTopStandardWindowAt);
    audit.required("initialWindowAt", initialWindowAt);
    audit.required("hoveredProcessAt", hoveredProcessAt);
    audit.required("hoveredWindowTitleAt", hoveredWindowTitleAt);
    audit.required("warmHoveredWindowTitle", warmHoveredWindowTitle);
    audit.required("isButtonPressed", isButtonPressed);
    // Absent: the button state the backend reports (isButtonPressed) is read instead.
    audit.optional("isHardwareButtonPressed", isHardwareButtonPressed);
    // Absent: the snapshot cache's own-window test (the window under the pointer, then the point) decides.
    audit.optional("ownWindow", ownWindow);
    audit.required("switcherHUDWindow", switcherHUDWindow);
    audit.required("screenshotOverlayAt", screenshotOverlayAt);
    audit.required("popUpMenuActive", popUpMenuActive);
    audit.required("popUpMenuAt", popUpMenuAt);
    audit.required("ownPopUpAt", ownPopUpAt);
    audit.required("focusNext", focusNext);
    audit.required("checkFocus", checkFocus);
    audit.required("snapLayout", snapLayout);
    audit.required("snapPreviewScreen", snapPreviewScreen);
    // These two are plain values with defaults in the struct. They have no empty state to look
    // for, so only the name is given.
    audit.value("lazyDragCapture");
    audit.value("snapCommitDelay");
    audit.required("refreshWindowSnapshot", refreshWindowSnapshot);
    audit.required("isSecureInputEnabled", isSecureInputEnabled);
    audit.required("frontPID", frontPID);
    audit.required("frontMenuCommands", frontMenuCommands);
    audit.required("observeShortcut", observeShortcut);
    audit.required("visibleDisplayFrames", visibleDisplayFrames);
    audit.required("probeTitleBarSafePoint", probeTitleBarSafePoint);
    audit.required("probeResizeBorderPoint", probeResizeBorderPoint);
    audit.required("submitAnywhereWindowFrame", submitAnywhereWindowFrame);
    audit.required("finishAnywhereWindowSession", finishAnywhereWindowSession);
    audit.required("postSyntheticMouseUp", postSyntheticMouseUp);
    audit.required("postSyntheticMouseMoved", postSyntheticMouseMoved);
    audit.required("postSyntheticCommandClick", postSyntheticCommandClick);
    audit.required("postSyntheticModifiedClick", postSyntheticModifiedClick);
    audit.required("ownProcessID", ownProcessID);
    audit.required("isOwnPostedEvent", isOwnPostedEvent);
    audit.required("notePointerActivity", notePointerActivity);
    audit.required("notePointerRelease", notePointerRelease);
    audit.required("noteOwnClickLoopback", noteOwnClickLoopback);
    audit.required("declareGrabs", declareGrabs);
    audit.required("awaitDeclaredGrabs", awaitDeclaredGrabs);
    audit.required("holdPassedKeys", holdPassedKeys);
    // Without it the hold of keys still ends, but only when its owner ends it.
    audit.optional("holdDeadline", holdDeadline);
    audit.required("letGoOfHeldButton", letGoOfHeldButton);
    audit.required("contestedKeyGrabs", contestedKeyGrabs);
    audit.required("watchContestedKeyGrabs", watchContestedKeyGrabs);
//SKIP void auditHooks(HookAudit& audit) const
}

} // namespace morvane
