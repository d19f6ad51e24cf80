#include "MorvaneApp/UI/Settings/AI/AISettingsViewController.hpp"
#include "MorvaneApp/UI/Settings/General/GeneralSettingsPage.hpp"
#include "MorvaneApp/UI/Settings/Snap/WindowSnapSettingsPage.hpp"
#include "MorvaneApp/UI/Settings/Switcher/WindowSwitcherSettingsPage.hpp"

namespace morvane::app {

void GeneralSettingsPage::Options::auditHooks(HookAudit& audit) const {
    // Absent: the live operations (named on their own).
    audit.value("effects");
    // The button that opens the manager shows only when it is given.
    audit.required("openShortcutLearningManager", openShortcutLearningManager);
    // Each absent one falls back to the live form: the backup card over the state, the tracker's
    // recent application, the desktop's chooser, its hot corners and name, a detached start, the
    // application's clipboard, the action editor in a dialog.
    audit.optional("makeBackupCard", makeBackupCard);
    audit.optional("recentApplication", recentApplication);
    audit.value("applicationPicker");
    audit.value("hotCornerDetector");
    audit.value("currentDesktop");
    audit.optional("launchSettingsTool", launchSettingsTool);
    audit.optional("copyText", copyText);
    audit.optional("editSideButtonAction", editSideButtonAction);
    // The background row (the card and Quit) shows only with both commands.
    audit.required("showControlCentre", showControlCentre);
    audit.required("quit", quit);
    audit.required("cardStandsInForTray", cardStandsInForTray);
}

void AISettingsViewController::Probes::auditHooks(HookAudit& audit) const {
    audit.required("connection", connection);
    audit.required("localModel", localModel);
    // Absent: the suggestions card over the application state.
    audit.optional("suggestionsCard", suggestionsCard);
    audit.required("keyringAvailable", keyringAvailable);
    audit.required("savedKey", savedKey);
}

void WindowSwitcherSettingsPage::Services::auditHooks(HookAudit& audit) const {
    audit.required("windowImagesAvailable", windowImagesAvailable);
    // Absent: the installed backend's answer.
    audit.optional("contestedKeyGrabs", contestedKeyGrabs);
}

void WindowSnapSettingsPage::Services::auditHooks(HookAudit& audit) const {
    // Absent: the editor shown modal.
    audit.optional("runEditor", runEditor);
}

} // namespace morvane::app
