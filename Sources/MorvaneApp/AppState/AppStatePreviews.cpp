#include "MorvaneApp/AppState/AppState.hpp"

#include "MorvaneApp/AppState/OnboardingFlow.hpp"
#include "MorvaneApp/AppState/SideButtonDiscovery.hpp"
#include "MorvaneCore/AppMenus/CloseScopeUI.hpp"
#include "MorvaneCore/Configuration/GestureRuleResolver.hpp"
#include "MorvaneCore/Windows/SystemShellChrome.hpp"
#include "MorvaneCore/Learning/ClickCoachResolver.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"
#include "Platform/Host/Clock.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "Platform/Host/UserDefaults.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/SystemCommands/EmergencyShortcutMatcher.hpp"

#include "MorvaneCore/Windows/SnapZone.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cmath>

namespace morvane::app {

void AppState::windowSnapPreviewRequested(SnapZone zone, const platform::Screen& screen) {
    if (!isEnabled || !config.general.enableWindowSnapping) return;
    // A gap that is no number or not positive is none; more than 32 points is 32.
    double gap = config.general.windowSnapGap;
    if (!std::isfinite(gap) || gap <= 0) gap = 0;
    gap = std::min(gap, 32.0);
    windows_.snapPreview->show(targetRect(zone, screen, gap));
}

void AppState::windowSnapPreviewDismissed() { windows_.snapPreview->hide(); }

void AppState::windowResizePreviewRequested(platform::Rect frame, WindowResizeAnchor anchor) {
    if (isEnabled && config.general.enableAnywhereWindowResize && config.general.showAnywhereResizeIndicator) {
        windows_.resizePreview->show(frame, anchor);
    } else {
        windows_.resizePreview->hide();
    }
}

void AppState::windowResizePreviewDismissed() { windows_.resizePreview->hide(); }

int AppState::shortcutDiscoveryThreshold(double configured, double onboardingCompletedAt, double now) {
    const int threshold = configured < 2 ? 1 : static_cast<int>(configured);
    // A person still finding their way on the first day is told later: six clicks at least.
    const bool firstDay = onboardingCompletedAt > 0 && now - onboardingCompletedAt < firstDayAfterOnboarding;
    return firstDay && configured < 7 ? 6 : threshold;
}

CapturedClickAction AppState::adoptedDiscoveryElement(const PassiveClickAction& click, const ClickDiscoverySuggestion& discovery) {
    CapturedClickAction element;
    element.title = discovery.title;
    element.bundleIdentifier = discovery.bundleId;
    element.appName = discovery.appName;
    element.role = click.role.empty() ? std::string("AXButton") : click.role;
    if (click.shortcut) element.shortcut = click.shortcut;
    else if (!click.windowAction) element.shortcut = discovery.shortcut;
    element.windowAction = discovery.windowAction ? discovery.windowAction : click.windowAction;
    element.identifier = click.identifier;
    element.isInteractive = true;
    element.shortcutSource = click.shortcutSource;
    element.actionScope = discovery.actionScope ? discovery.actionScope : click.actionScope;
    element.equivalentMenuShortcut = click.equivalentMenuShortcut ? click.equivalentMenuShortcut : std::optional(discovery.shortcut);
    element.menuPath = click.menuPath;
    return element;
}

bool AppState::isApplicationRunning(const std::string& bundleId) const {
    return !bundleId.empty() && engine_.isApplicationRunning && engine_.isApplicationRunning(bundleId);
}

void AppState::passiveClickDidOccur(platform::Point point, const std::optional<PassiveClickAction>& click) {
    if (!click) return;
    windows_.log->record("clickCoach", "observed", fmt::format("{},{}", point.x, point.y));
    if (!isEnabled || !config.general.enablePassiveClickCoach || !engine_.recordPassiveClick) return;
    // The click that a teaching waits for is the teaching's, not a coach's.
    if (engine_.isClickTeachArmed && engine_.isClickTeachArmed()) return;
    const auto& general = config.general;
    const auto& bundle = click->bundleIdentifier;
    if (!click->isInteractive || click->opensMenu || bundle.empty() ||
        SystemShellChrome::isSystemShellChrome(std::optional<std::string_view>(bundle)))
        return;
    if (MainThreadUISnapshotCache::shared().containsOwnWindow(point)) return; // Fenro's own windows teach nothing
    if (general.isFeatureIgnored(AppExclusionFeature::mouseGestures, bundle, click->appName) ||
        general.isFeatureIgnored(AppExclusionFeature::windowAndTrackpad, bundle, click->appName))
        return;
    int threshold = shortcutDiscoveryThreshold(general.shortcutDiscoveryThreshold, 0, 0);
    const auto rules = GestureRuleResolver::activeRules(bundle, config.profiles, &config.ai);
    // A click a rule already does: a reminder of that stroke, at most once a week for it.
    if (const auto suggestion = ClickCoachResolver::suggestion(*click, rules)) {
        engine_.recordPassiveClick(*click, threshold, false, {});
        if (!general.showClickCoachHints || !engine_.isClickHintDue) return;
        std::weak_ptr<AppState> weak = weak_from_this();
        engine_.isClickHintDue(suggestion->cooldownKey, [weak, point, click = *click, suggestion = *suggestion,
                                                        revision = clickCoachHintRevision](bool due) {
            const auto state = weak.lock();
            if (state && due) state->presentStrokeReminder(point, click, suggestion, revision);
        });
        return;
    }
    std::optional<ClickDiscoverySuggestion> discovery;
    if (general.enableShortcutDiscoveryCoach) discovery = ClickCoachResolver::discoverySuggestion(*click, bundle, config.profiles);
    if (!isTestProcess_) {
        const auto completedAt = platform::UserDefaults::standard().doubleValue(OnboardingFlow::completedAtDefaultsKey);
        threshold = shortcutDiscoveryThreshold(general.shortcutDiscoveryThreshold, completedAt.value_or(0), platform::clock().wall());
    }
    if (!discovery) {
        engine_.recordPassiveClick(*click, threshold, false, {});
        return;
    }
    std::weak_ptr<AppState> weak = weak_from_this();
    engine_.recordPassiveClick(*click, threshold, true, [weak, point, click = *click, discovery = *discovery](const ClickMiningRecordResult& result) {
        const auto state = weak.lock();
        if (!state || !result.recorded || !result.shouldNotify) return;
        state->presentShortcutDiscovery(point, click, discovery, result);
    });
}

void AppState::presentShortcutDiscovery(platform::Point point, const PassiveClickAction& click, const ClickDiscoverySuggestion& discovery,
                                        const ClickMiningRecordResult& result) {
    if (!isApplicationRunning(click.bundleIdentifier)) return; // quit since the click
    const auto& general = config.general;
    const bool ignored = general.isFeatureIgnored(AppExclusionFeature::mouseGestures, click.bundleIdentifier, click.appName) ||
                         general.isFeatureIgnored(AppExclusionFeature::windowAndTrackpad, click.bundleIdentifier, click.appName);
    const double now = platform::clock().wall();
    const bool tracking = engine_.isGestureTracking && engine_.isGestureTracking();
    if (!desktopSuggestionThrottle_.shouldShowPrompt(tracking, ignored, now)) return;
    auto scope = discovery.actionScope;
    if (!scope) scope = ClickCoachResolver::effectiveScope(click);
    if (!scope) scope = CloseScopeUI::inferScope(discovery.shortcut, discovery.bundleId, click.menuPath, discovery.title);
    std::weak_ptr<AppState> weak = weak_from_this();
    windows_.clickCoach->presentDiscovery(
        discovery, point, scope,
        [weak, point, element = adoptedDiscoveryElement(click, discovery)] {
            // Adopting opens the teach card on the element, where the stroke is drawn and saved.
            const auto state = weak.lock();
            if (!state || !state->windows_.clickTeach) return;
            state->windows_.clickTeach->presentBind(element, point);
            state->callRebuildStatusMenu();
        },
        [weak] {
            if (const auto state = weak.lock()) state->muteClickCoachSetting([](GeneralSettings& g) { g.enableShortcutDiscoveryCoach = false; });
        });
    desktopSuggestionThrottle_.markShown(now);
    if (engine_.markShortcutNotified) engine_.markShortcutNotified(result.identityKey);
}

void AppState::presentStrokeReminder(platform::Point point, const PassiveClickAction& click, const ClickCoachSuggestion& suggestion,
                                     std::uint64_t hintRevision) {
    if (!isEnabled) return;
    const auto current = readCurrentConfiguration();
    if (!current.general.enablePassiveClickCoach || !current.general.showClickCoachHints) return;
    if (clickCoachHintRevision != hintRevision) return; // switched off and on again since the click
    if (!isApplicationRunning(click.bundleIdentifier)) return; // quit since the click
    auto scope = ClickCoachResolver::effectiveScope(click);
    if (!scope) {
        const auto& shortcut = click.shortcut ? click.shortcut : click.equivalentMenuShortcut;
        if (shortcut) scope = CloseScopeUI::inferScope(*shortcut, click.bundleIdentifier, click.menuPath, click.title);
    }
    std::weak_ptr<AppState> weak = weak_from_this();
    windows_.clickCoach->present(
        suggestion.pattern, suggestion.actionName, point, scope,
        [weak, click, pattern = suggestion.pattern] {
            const auto state = weak.lock();
            if (!state) return;
            const auto latest = state->readCurrentConfiguration();
            auto rules = GestureRuleResolver::activeRules(click.bundleIdentifier, latest.profiles, &latest.ai);
            std::optional<GestureRule> rule;
            const auto wanted = GesturePattern::normalized(pattern);
            for (const auto& r : rules) {
                if (GesturePattern::normalized(r.pattern) == wanted) {
                    rule = r;
                    break;
                }
            }
            state->presentGesturePractice(std::move(rule), std::move(rules), click.appName);
        },
        [weak] {
            if (const auto state = weak.lock()) state->muteClickCoachSetting([](GeneralSettings& g) { g.showClickCoachHints = false; });
        });
    if (engine_.markClickHintShown) engine_.markClickHintShown(suggestion.cooldownKey);
}

void AppState::muteClickCoachSetting(std::function<void(GeneralSettings&)> edit) {
    std::weak_ptr<AppState> weak = weak_from_this();
    commitConfigurationUpdate(
        [edit = std::move(edit)](AppConfig& c) -> std::optional<ConfigurationEditError> {
            edit(c.general);
            return std::nullopt;
        },
        [weak](const DeferredConfigurationCommit& commit) {
            // Said once it holds (already off counts): a mute that could not be written leaves
            // the hints on and says nothing.
            const auto state = weak.lock();
            if (!state || !commit.result.isSaved()) return;
            state->windows_.toast->showIgnored(L10n::tr("click_coach.muted_toast"));
        });
}

void AppState::sideButtonUnconfiguredDidPress(int buttonNumber, platform::Point at) {
    windows_.log->record("sideButtonDiscovery", "press", std::to_string(buttonNumber));
    const auto front = engine_.frontmostApplication ? engine_.frontmostApplication() : std::nullopt;
    // A press over the program's own windows (a practice window included) is not an offer's place.
    const auto& ui = MainThreadUISnapshotCache::shared();
    const bool overOwnInterface = ui.isPracticePanelActive() || ui.containsOwnWindow(at);
    auto& defaults = platform::UserDefaults::standard();
    if (!SideButtonDiscoveryGuide::consumeIfEligible(buttonNumber, config, isEnabled, overOwnInterface,
                                                     front ? front->bundleIdentifier : std::nullopt, front ? front->name : std::nullopt,
                                                     front ? front->executableName : std::nullopt, defaults)) {
        return;
    }
    if (isTestProcess_ || !windows_.clickCoach) return;
    std::weak_ptr<AppState> weak = weak_from_this();
    windows_.clickCoach->presentActionPrompt(
        L10n::tr("side_button.discovery.hud_message"), L10n::tr("side_button.discovery.btn_setup"), L10n::tr("side_button.discovery.btn_dismiss"),
        at, 6.0,
        [weak] {
            if (auto state = weak.lock()) state->openMouseScrollSettings(0);
        },
        [] {});
}

void AppState::installEmergencyKeyMonitors() {
    if (isTestProcess_) return;
    engine_.setEmergencyKeyMonitor(this, config.general.enableGlobalEmergencyShortcuts);
}

void AppState::handleEmergencyShortcut(EmergencyShortcutAction action) {
    // The same chord may arrive by two roads at once: it counts once.
    const double now = uptime();
    if (now - lastEmergencyShortcutUptime < 0.25) return;
    lastEmergencyShortcutUptime = now;
    switch (action) {
    case EmergencyShortcutAction::togglePauseListening:
        FenroLog::info("Lifecycle", "emergency shortcut: listening toggled");
        toggleEnabled();
        showCompletedToast(L10n::tr(isEnabled                 ? "hud.emergency.resumed"
                                    : pauseChordHeldElsewhere() ? "hud.emergency.paused_tray"
                                                              : "hud.emergency.paused"));
        break;
    case EmergencyShortcutAction::openSettings:
        openSettings();
        break;
    }
}

void AppState::emergencyChordsHeldElsewhere(std::vector<EmergencyShortcutAction> held) {
    const auto before = std::exchange(emergencyChordsHeldElsewhere_, held);
    if (held.empty()) {
        if (!before.empty()) FenroLog::info("Lifecycle", "emergency shortcuts: every chord is Fenro's again");
        return;
    }
    std::vector<std::string> newly;
    for (const auto action : held) {
        if (std::ranges::find(before, action) == before.end()) newly.emplace_back(EmergencyShortcutMatcher::chordText(action));
    }
    if (newly.empty()) return;
    const std::string chords = fmt::format("{}", fmt::join(newly, " / "));
    FenroLog::warning("Lifecycle", fmt::format("emergency shortcuts: another program holds {}; Fenro asks for it again every few seconds", chords));
    windows_.toast->showError(L10n::tr("hud.emergency.chord_held", chords));
}

void AppState::emergencyChordModifiersTaken(std::vector<TakenChordModifier> taken) {
    const auto before = std::exchange(emergencyChordModifiersTaken_, taken);
    // By key, each with the chords it is taken in, in the order the backend found them.
    std::vector<std::pair<std::uint64_t, std::vector<std::string>>> newly;
    for (const auto& entry : taken) {
        if (std::ranges::find(before, entry) != before.end()) continue;
        auto key = std::ranges::find(newly, entry.second, &std::pair<std::uint64_t, std::vector<std::string>>::first);
        if (key == newly.end()) key = newly.insert(newly.end(), {entry.second, {}});
        key->second.emplace_back(EmergencyShortcutMatcher::chordText(entry.first));
    }
    for (const auto& [flag, chordList] : newly) {
        const std::string key(EmergencyShortcutMatcher::modifierKeyText(flag));
        const std::string chords = fmt::format("{}", fmt::join(chordList, " / "));
        FenroLog::warning("Lifecycle", fmt::format("emergency shortcuts: another program takes the {} key when it is pressed after the other "
                                                   "keys of {}; the chord is Fenro's alone with {} pressed first",
                                                   key, chords, key));
        windows_.toast->showError(L10n::tr("hud.emergency.modifier_taken", key, chords));
    }
}

bool AppState::pauseChordHeldElsewhere() const {
    return std::ranges::find(emergencyChordsHeldElsewhere_, EmergencyShortcutAction::togglePauseListening) != emergencyChordsHeldElsewhere_.end();
}

} // namespace morvane::app
