#include "MorvaneApp/AppState/AIConfigurationSession.hpp"
#include "MorvaneApp/AppState/AISettings/ShortcutSuggestionsCardModel.hpp"
#include "MorvaneApp/AppState/General/GeneralSettingsEffects.hpp"
#include "MorvaneApp/AppState/Settings/VoicePageState.hpp"

namespace morvane::app {

void GeneralSettingsEffects::auditHooks(HookAudit& audit) const {
    audit.required("loginState", loginState);
    audit.required("setLogin", setLogin);
    audit.required("confirmJournalClear", confirmJournalClear);
    audit.required("clearJournal", clearJournal);
    audit.required("stopScrollInterpolation", stopScrollInterpolation);
    audit.required("openLoginItemsSettings", openLoginItemsSettings);
}

void VoicePermissionClient::auditHooks(HookAudit& audit) const {
    audit.required("microphoneGranted", microphoneGranted);
    audit.required("speechGranted", speechGranted);
    audit.required("microphone", microphone);
    audit.required("speech", speech);
    // Absent: every recognition language counts as installed.
    audit.optional("languageInstalled", languageInstalled);
}

void AIConfigurationEnvironment::auditHooks(HookAudit& audit) const {
    audit.required("read", read);
    audit.value("notifications");
    audit.value("privacy");
}

void AIStreamClient::auditHooks(HookAudit& audit) const {
    audit.required("start", start);
    // Absent: the plain start, without the session's authorization.
    audit.optional("startWithAuthorization", startWithAuthorization);
}

void ShortcutSuggestionsCardModel::Environment::auditHooks(HookAudit& audit) const {
    audit.required("read", read);
    // Absent where the store offers no compare-and-save: the plain save is used.
    audit.optional("compareAndSave", compareAndSave);
    audit.required("save", save);
    audit.required("applyStoredConfiguration", applyStoredConfiguration);
    audit.required("aggregates", aggregates);
    audit.required("clickRecords", clickRecords);
    audit.required("feedback", feedback);
    audit.required("recordDismissed", recordDismissed);
    audit.required("clearFeedback", clearFeedback);
    audit.required("now", now);
    audit.value("ai");
    audit.value("streamClient");
    // Absent: no refusal of the service's own before a request.
    audit.optional("servicePreflightError", servicePreflightError);
    // Absent: the main loop's own post.
    audit.optional("post", post);
}

} // namespace morvane::app
