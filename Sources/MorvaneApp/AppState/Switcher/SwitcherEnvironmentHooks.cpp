/*
 * Names the members of three switcher structs to a HookAudit: the controller's environment, the
 * panel's callbacks and the cursor environment. Hooks are handed over with their name and the
 * member itself, plain values by name alone, and no hook is called here. The lists are written by
 * hand, so a member added to a struct reaches the audit only once it gets a line here.
 */
#include "MorvaneApp/AppState/Switcher/WindowSwitcherController.hpp"
#include "MorvaneApp/AppState/Switcher/WindowSwitcherCursorGuard.hpp"

namespace morvane::app {

void WindowSwitcherControllerEnvironment::auditHooks(HookAudit& audit) const {
    audit.value("gate");
    // Absent: the live collector over an environment captured at dispatch.
    audit.optional("collector", collector);
    // From here on hooks are reported as required, unlike the collector, whose absence has a
    // defined meaning.
    audit.required("activationHandler", activationHandler);
    audit.required("inlineHandler", inlineHandler);
    audit.required("prewarmHandler", prewarmHandler);
    audit.required("cancelActivations", cancelActivations);
    audit.required("accessibilityGranted", accessibilityGranted);
    audit.required("screenRecordingGranted", screenRecordingGranted);
    audit.required("runInBackground", runInBackground);
    audit.required("pointerLocation", pointerLocation);
    audit.required("modifierFlags", modifierFlags);
    audit.required("ownPID", ownPID);
    audit.required("openAccessibilitySettings", openAccessibilitySettings);
    audit.required("refreshUISnapshot", refreshUISnapshot);
    audit.required("stopSmoothScrolling", stopSmoothScrolling);
    audit.required("beginThumbnailSession", beginThumbnailSession);
    audit.required("clearThumbnailCache", clearThumbnailCache);
    audit.required("warmApplicationIcons", warmApplicationIcons);
    audit.required("fetchThumbnails", fetchThumbnails);
    // The controller copes without them, but the running program's own settings window is then
    // missing from the rows, and without a panel maker the panel only records what it was shown.
    audit.required("settingsCatalogWindow", settingsCatalogWindow);
    audit.required("settingsWindow", settingsWindow);
    audit.required("makeHUD", makeHUD);
    // watchClosedWindows returns at once without this hook, so rows of windows closed during a
    // session would then stay in the panel.
    audit.required("openWindowIDs", openWindowIDs);
    // Lets dropClosedWindows skip reading the list while the generation is unchanged; without it
    // each look compares the full lists.
    audit.required("windowsGeneration", windowsGeneration);
    // Reported by name only, as is the flag after it: there is no hook to hand over.
    audit.value("cursor");
    audit.value("isSelfCheckHost");
}

// Covers what the panel reports back, from selection and hover to search, retry and dismissal;
// each one is required.
void WindowSwitcherHUDWindow::Callbacks::auditHooks(HookAudit& audit) const {
    audit.required("onSelectIndex", onSelectIndex);
    audit.required("onHoverIndex", onHoverIndex);
    audit.required("onInlineActionForIndex", onInlineActionForIndex);
    audit.required("onSelectAppFilter", onSelectAppFilter);
    audit.required("onClearSearchRequested", onClearSearchRequested);
    audit.required("onClearSearchTextOnlyRequested", onClearSearchTextOnlyRequested);
    audit.required("onActivateSearchRequested", onActivateSearchRequested);
    audit.required("onSearchTextEdited", onSearchTextEdited);
    audit.required("onSearchFocusChanged", onSearchFocusChanged);
    audit.required("onRetryRequested", onRetryRequested);
    audit.required("onOpenAccessibilityRequested", onOpenAccessibilityRequested);
    audit.required("onDismissRequested", onDismissRequested);
}

void WindowSwitcherCursorEnvironment::auditHooks(HookAudit& audit) const {
    audit.required("setBackgroundCursorAuthority", setBackgroundCursorAuthority);
    audit.required("isCursorVisible", isCursorVisible);
    audit.required("currentCursorSeed", currentCursorSeed);
    audit.required("clearObscuredCursorLatch", clearObscuredCursorLatch);
    audit.required("forceShowHiddenCursor", forceShowHiddenCursor);
    audit.required("applyArrowCursor", applyArrowCursor);
    audit.required("now", now);
    // A setting and not a hook, so only its name is reported.
    audit.value("enableLiveTimer");
}

} // namespace morvane::app
