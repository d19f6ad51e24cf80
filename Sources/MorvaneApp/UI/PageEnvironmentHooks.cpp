/*
 * Lists the hooks of four page environments for a HookAudit, one call for each entry, with the
 * entry's name as text. The call chosen says how an entry counts: required and optional pass the
 * hook along with its name, while value passes the name alone. The functions are const, keep no
 * state and hand over everything through the audit they are given, so they can run in any order.
 * What is done about an empty hook is up to the audit, not to these lists.
 */
#include "MorvaneApp/UI/Onboarding/OnboardingWindowController.hpp"
#include "MorvaneApp/UI/Settings/Home/HomePage.hpp"
#include "MorvaneApp/UI/StatusBar/AboutPage.hpp"
#include "MorvaneApp/UI/StatusBar/StatusBarController.hpp"

namespace morvane::app {

// The name is plain text beside the member. Renaming a member makes the compiler stop at the
// second argument but not at the text, so both have to be changed together.
void OnboardingWindowController::Environment::auditHooks(HookAudit& audit) const {
    // A value entry gives the audit nothing to look into: the name is recorded without the member
    // itself. The same goes for aiChecks and startsTimers below.
    audit.value("defaults");
    audit.required("now", now);
    audit.required("inputSide", inputSide);
    audit.required("relaunchNeeded", relaunchNeeded);
    audit.required("relaunchSuggested", relaunchSuggested);
    audit.required("openedInputSettingsBefore", openedInputSettingsBefore);
    audit.required("returnedFromSettings", returnedFromSettings);
    audit.required("checkPermissions", checkPermissions);
    audit.required("windowBecameKey", windowBecameKey);
    audit.required("openAccessibilitySettings", openAccessibilitySettings);
    audit.required("openInputMonitoringSettings", openInputMonitoringSettings);
    audit.required("markOpenedAccessibilitySettings", markOpenedAccessibilitySettings);
    audit.required("openSettings", openSettings);
    audit.required("openGestureSettings", openGestureSettings);
    audit.required("relaunch", relaunch);
    audit.required("storeLanguage", storeLanguage);
    audit.required("showSpotlight", showSpotlight);
    audit.required("postCompletionNotice", postCompletionNotice);
    audit.required("refreshPracticeRects", refreshPracticeRects);
    // A look at the closing window, for whoever needs one; nothing in the program does.
    audit.optional("windowClosed", windowClosed);
    audit.required("touchpadNodesUnreadable", touchpadNodesUnreadable);
    audit.required("readConfiguration", readConfiguration);
    audit.required("writeSetting", writeSetting);
    audit.required("scrollConflicts", scrollConflicts);
    audit.required("readinessSnapshot", readinessSnapshot);
    audit.value("aiChecks");
    audit.required("loginState", loginState);
    audit.required("setLogin", setLogin);
    audit.required("showLoginFailure", showLoginFailure);
    audit.required("presentWaitHint", presentWaitHint);
    audit.required("startPermissionPolling", startPermissionPolling);
    audit.required("observeStatusChanges", observeStatusChanges);
    audit.required("resumeListening", resumeListening);
    audit.required("retryListening", retryListening);
    audit.required("isRelaunching", isRelaunching);
    audit.required("hasTray", hasTray);
    audit.required("edgeSnappingWorks", edgeSnappingWorks);
    // Absent: the screen's own available area.
    audit.optional("availableArea", availableArea);
    audit.value("startsTimers");
}

// All eight entries are required here, so this page has no hook that may stay empty without the
// audit being told it was needed.
void HomePage::Environment::auditHooks(HookAudit& audit) const {
    audit.required("openAccessibilitySettings", openAccessibilitySettings);
    audit.required("openInputMonitoringSettings", openInputMonitoringSettings);
    audit.required("openExternalURL", openExternalURL);
    audit.required("copyText", copyText);
    audit.required("usageSummaries", usageSummaries);
    audit.required("isSecureInputOn", isSecureInputOn);
    audit.required("isTestProcess", isTestProcess);
    audit.required("lprojName", lprojName);
}

// The screen area is the one optional entry in this list. A new hook that callers may leave empty
// belongs with it under optional; entered as required, its absence would be reported to the audit
// as that of a needed hook.
void StatusBarController::Environment::auditHooks(HookAudit& audit) const {
    audit.required("accessibilityGranted", accessibilityGranted);
    audit.required("weeklySuccessTotal", weeklySuccessTotal);
    audit.required("warnings", warnings);
    audit.required("isClickTeachArmed", isClickTeachArmed);
    audit.required("beginClickTeach", beginClickTeach);
    audit.required("exportLogs", exportLogs);
    audit.required("logDirectory", logDirectory);
    audit.required("revealFile", revealFile);
    audit.required("openFolder", openFolder);
    audit.required("openURL", openURL);
    audit.required("copyText", copyText);
    audit.required("copyEfficiencyReport", copyEfficiencyReport);
    audit.required("diagnosticSnapshot", diagnosticSnapshot);
    audit.required("checkForUpdates", checkForUpdates);
    audit.required("isUpdateBusy", isUpdateBusy);
    audit.required("isUpdating", isUpdating);
    audit.required("lprojName", lprojName);
    audit.required("trayAvailable", trayAvailable);
    // Absent: the screen's own available area.
    audit.optional("availableArea", availableArea);
    audit.required("relaunch", relaunch);
    audit.required("quit", quit);
}

// No entry is optional. The last one, updateNotifications, is listed by name alone, so the audit
// cannot tell from this call whether it is set.
void AboutPage::Environment::auditHooks(HookAudit& audit) const {
    audit.required("openURL", openURL);
    audit.required("openLinkOrCopy", openLinkOrCopy);
    audit.required("copyText", copyText);
    audit.required("exportDiagnostics", exportDiagnostics);
    audit.required("logDirectory", logDirectory);
    audit.required("revealFile", revealFile);
    audit.required("openFolder", openFolder);
    audit.required("installedUserGuide", installedUserGuide);
    audit.required("isOffline", isOffline);
    audit.required("openLinkIfHandled", openLinkIfHandled);
    audit.required("showUserGuide", showUserGuide);
    audit.required("relaunch", relaunch);
    audit.required("lprojName", lprojName);
    audit.required("version", version);
    audit.required("architecture", architecture);
    audit.required("checkForUpdates", checkForUpdates);
    audit.required("isCheckingForUpdates", isCheckingForUpdates);
    audit.required("isUpdating", isUpdating);
    // A member entered this way and left unset goes unnoticed here, so code that uses it has to
    // deal with that case itself.
    audit.value("updateNotifications");
}

} // namespace morvane::app
