/*
 * Turns one set of StatusBarFacts into the card's header, the menu's status line, its attention
 * line and the tray icon's tint. Each of these four reads the facts and nothing else, and checks
 * them in a fixed order where the first match wins. They rank the same facts differently, so a
 * change to one order needs comparing with the other three. HeldHotkeyConflict, by contrast, keeps
 * a value from one call to the next.
 */
#include "MorvaneApp/UI/StatusBar/StatusBarHeaderState.hpp"

namespace morvane::app {

std::string_view toString(HeaderActionRoute route) {
    switch (route) {
    case HeaderActionRoute::toggleListening: return "toggleListening";
    case HeaderActionRoute::grantAccessibility: return "grantAccessibility";
    case HeaderActionRoute::grantInputMonitoring: return "grantInputMonitoring";
    case HeaderActionRoute::relaunchApp: return "relaunchApp";
    case HeaderActionRoute::resetStalePermissions: return "resetStalePermissions";
    case HeaderActionRoute::openPreferences: return "openPreferences";
    }
    // Reached by a value outside the enumerators; with no default case, a compiler can still warn
    // when a new route has no name here.
    return "";
}

std::string_view toString(HeaderState state) {
    switch (state) {
    case HeaderState::paused: return "paused";
    case HeaderState::ready: return "ready";
    case HeaderState::recovering: return "recovering";
    case HeaderState::needsRelaunch: return "needsRelaunch";
    case HeaderState::stalePermissions: return "stalePermissions";
    case HeaderState::engineNotRunning: return "engineNotRunning";
    case HeaderState::inputMonitoringMissing: return "inputMonitoringMissing";
    case HeaderState::accessibilityMissing: return "accessibilityMissing";
    }
    return "";
}

namespace {

// The one table from state to look. The braces fill HeaderPresentation in member order: state,
// route, isWarning, primaryAction, title key, button key, dot. Paused is the one row with
// primaryAction set but isWarning not.
HeaderPresentation make(HeaderState state) {
    using R = HeaderActionRoute;
    using D = HeaderDotColor;
    switch (state) {
    case HeaderState::paused:
        return {state, R::toggleListening, false, true, "status_bar.header.paused", "status_bar.header.btn_resume", D::secondaryLabel};
    case HeaderState::ready:
        return {state, R::toggleListening, false, false, "status_bar.header.ready", "status_bar.header.btn_pause", D::green};
    case HeaderState::recovering:
        return {state, R::toggleListening, false, false, "status_bar.header.recovering", "status_bar.header.btn_pause", D::cyan};
    case HeaderState::needsRelaunch:
        return {state, R::relaunchApp, true, true, "status_bar.header.needs_relaunch", "status_bar.header.btn_relaunch", D::orange};
    case HeaderState::stalePermissions:
        return {state, R::resetStalePermissions, true, true, "status_bar.header.stale_perm", "status_bar.header.btn_repair", D::orange};
    case HeaderState::engineNotRunning:
        return {state, R::openPreferences, true, true, "status_bar.header.engine_error", "status_bar.header.btn_fix", D::orange};
    case HeaderState::inputMonitoringMissing:
        return {state, R::grantInputMonitoring, true, true, "status_bar.header.missing_input", "status_bar.header.btn_grant", D::orange};
    case HeaderState::accessibilityMissing:
        return {state, R::grantAccessibility, true, true, "status_bar.header.missing_ax", "status_bar.header.btn_grant", D::orange};
    }
    return {};
}

} // namespace

HeaderPresentation headerPresentation(const StatusBarFacts& f) {
    // Paused outranks a missing permission: with listening off and accessibility not granted the
    // header offers to resume, while attentionLine and trayIconTint still report the permission.
    if (!f.listeningOn) return make(HeaderState::paused);
    if (f.accessibilityGranted) {
        // Recovery hides a pending relaunch or stale permissions in the header; attentionLine
        // still names them meanwhile.
        if (f.status == ListeningUIStatus::recovering) return make(HeaderState::recovering);
        if (f.needsRelaunch) return make(HeaderState::needsRelaunch);
        if (f.stale) return make(HeaderState::stalePermissions);
        if (f.status != ListeningUIStatus::healthy) {
            // An input monitoring problem counts here just when the status is neither healthy nor
            // recovering. With a healthy status and nothing else wrong, the header stays ready.
            return make(f.inputMonitoringProblem ? HeaderState::inputMonitoringMissing : HeaderState::engineNotRunning);
        }
        return make(HeaderState::ready);
    }
    return make(f.relaunchSuggested ? HeaderState::needsRelaunch : HeaderState::accessibilityMissing);
}

StatusLine statusLine(const StatusBarFacts& f) {
    // needsRelaunch and stale are not read in this function, so a healthy status with a relaunch
    // pending still gives the active line without a symbol.
    if (f.listeningOn && f.accessibilityGranted) {
        if (f.status == ListeningUIStatus::recovering) return {"settings.status.input_recovering", false};
        if (f.status != ListeningUIStatus::healthy) return {"status_bar.listening_not_running", true};
        return {f.voiceOn ? "status_bar.listening_active" : "status_bar.listening_active_gestures", false};
    }
    if (f.listeningOn) return {"status_bar.listening_permission_missing", true};
    return {f.voiceOn ? "status_bar.listening_paused" : "status_bar.listening_paused_gestures", false};
}

std::optional<AttentionLine> attentionLine(const StatusBarFacts& f) {
    // Comes before the listening check, so the permission line also stands while paused. It turns
    // the warning symbol off, where the lines below keep the default of true.
    if (!f.accessibilityGranted) return AttentionLine{"status_bar.grant_permission", AttentionCommand::requestPermission, false};
    if (!f.listeningOn || f.systemSuspended) return std::nullopt;
    const bool calm = f.status == ListeningUIStatus::healthy || f.status == ListeningUIStatus::recovering;
    // A calm status does not end the matter by itself: healthy with needsRelaunch set goes on to
    // the relaunch line. An input monitoring problem alone does end here.
    if (calm && !f.needsRelaunch && !f.stale) return std::nullopt;
    if (f.needsRelaunch) return AttentionLine{"status_bar.header.needs_relaunch", AttentionCommand::relaunchApp};
    if (f.stale) return AttentionLine{"status_bar.header.stale_perm", AttentionCommand::resetStalePermissions};
    if (f.inputMonitoringProblem) return AttentionLine{"status_bar.input_monitoring_missing", AttentionCommand::fixInputMonitoring};
    return AttentionLine{"status_bar.engine_start_failed", AttentionCommand::openSettings};
}

TrayIconTint trayIconTint(const StatusBarFacts& f) {
    const bool calm = f.status == ListeningUIStatus::healthy || f.status == ListeningUIStatus::recovering;
    if (!f.accessibilityGranted) return TrayIconTint::attention;
    // Suspension mutes these causes but not a missing permission above: listening on, suspended
    // and the engine down gives the normal tint.
    if (f.listeningOn && !f.systemSuspended && (!calm || f.needsRelaunch || f.stale)) return TrayIconTint::attention;
    return f.listeningOn ? TrayIconTint::normal : TrayIconTint::paused;
}

UpdateLine updateLine(bool checking, bool updating) {
    // An install outranks a check, so both flags set show the installing title.
    if (updating) return {"update.updating", true};
    if (checking) return {"update.checking", true};
    return {"status_bar.check_updates", false};
}

// A conflict reported now is taken as it is, without comparing it to the configuration. Without
// one, the held conflict is returned again as long as its modifier is still the configured one and
// both switches are on; a changed modifier clears it in the same call.
std::optional<SwitcherHotkeyConflict> HeldHotkeyConflict::update(const WindowSwitcherConfig& config,
                                                                const std::optional<SwitcherHotkeyConflict>& now) {
    if (now) held_ = now;
    // Another chord, or the chord (or the switcher) turned off: the old conflict is no longer one.
    else if (held_ && (!config.enabled || !config.enableTabShortcut || held_->blocked != config.primaryModifier)) held_.reset();
    return held_;
}

std::optional<std::string> statusWarningText(const std::vector<std::string>& warnings) {
    if (warnings.empty()) return std::nullopt;
    // The first text goes in alone and each later one brings its own line break, so two warnings
    // give two lines and no break at the end.
    std::string text = warnings.front();
    for (std::size_t i = 1; i < warnings.size(); ++i) text += "\n" + warnings[i];
    return text;
}

} // namespace morvane::app
