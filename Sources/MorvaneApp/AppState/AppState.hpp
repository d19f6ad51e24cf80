#pragma once

#include "MorvaneApp/AppState/AppImportEnvironment.hpp"
#include "MorvaneApp/AppState/AppListeningEnvironment.hpp"
#include "MorvaneApp/AppState/AppRelauncher.hpp"
#include "MorvaneApp/AppState/AppStateEngineEnvironment.hpp"
#include "MorvaneApp/AppState/ListeningStatus.hpp"
#include "MorvaneApp/AppState/ListeningSupervisor.hpp"
#include "MorvaneApp/AppState/Presentation/AppWindows.hpp"
#include "MorvaneApp/SettingsSessions/AppConfigurationEnvironment.hpp"
#include "MorvaneApp/SettingsSessions/ConfigurationEditError.hpp"
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Exchange/ConfigurationTransfer.hpp"
#include "MorvaneCore/EventTap/EventTapDelegate.hpp"
#include "MorvaneCore/Foundation/Identity/UUID.hpp"
#include "MorvaneCore/Input/MultitouchBridge.hpp"
#include "MorvaneCore/Learning/DesktopSuggestionThrottle.hpp"
#include "MorvaneCore/Recognition/ClickCoachResults.hpp"
#include "MorvaneCore/Recognition/GestureLearningStage.hpp"
#include "MorvaneCore/Configuration/GestureType.hpp"
#include "MorvaneCore/Configuration/StrokeDirection.hpp"
#include "Platform/Geometry.hpp"
#include "Platform/Host/NotificationCenter.hpp"
#include "Platform/Host/TimerHandle.hpp"

#include <cmath>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {
class RuntimePrivacy;
namespace platform {
class UserDefaults;
}
} // namespace morvane

namespace morvane::app {

class AISettingsEditSession;
class SettingsEditSession;

// The central state of the application: one per process, created at launch and confined to the
// main thread. It holds the applied configuration, the listening switch and the health flags,
// receives the engine's callbacks and drives the windows. Everything that refers back to it
// (hooks, observers, timers) holds it weakly and does nothing once it is gone.
class AppState : public ListeningSupervisor,
                 public EventTapDelegate,
                 public MultitouchDelegate,
                 public std::enable_shared_from_this<AppState> {
public:
    static constexpr std::string_view frontmostApplicationDidChangeNotification = "FenroFrontmostApplicationDidChange";
    static constexpr double trailPresentationDelay = 0.15;

    // The designated initializer's parameters, in its order.
    struct Options {
        bool startServices = false;
        AppConfigurationEnvironment configuration;
        bool observeConfigurationChanges = false;
        std::optional<AppListeningEnvironment> listening;
        double statusUnhealthyDebounceDelay = statusUnhealthyDebounceInterval;
        double stalePermissionDebounceDelay = stalePermissionDebounceInterval;
        double activationSettleDelay = appActivationSettleDelay;
        std::function<double()> uptimeProvider;
        std::function<SessionLockState()> sessionLockStateProvider;
        StatusDebounceScheduler statusDebounceScheduler;
        // Beyond the listening environment; none: ListeningSupervisorHooks::live() with services.
        std::optional<ListeningSupervisorHooks> supervisorHooks;
        // Where the listening notifications go; none: the default centre.
        platform::NotificationCenter* notifications = nullptr;
        // The engine services; none means live() with services, inert() without.
        std::optional<AppStateEngineEnvironment> engine;
        // The windows; none means their least forms.
        std::optional<AppWindows> windows;
        // The exchange formats and the download; none means AppImportEnvironment::live().
        std::optional<AppImportEnvironment> imports;
        // Whether the process was started by a relaunch (FENRO_RELAUNCHING / ..._FROM_DMG is "1").
        bool isRelaunchEnvironment = false;
        bool isTestProcess = false;
        // The running tools the first-launch check looks for; none: the live conflict detector.
        std::function<bool()> scrollConflictRunning;
        std::function<bool()> windowManagerConflictRunning;
        std::function<bool()> externalSwitcherRunning;
        std::function<std::optional<std::string>()> externalSwitcherName;
        // Called with the name of each construction step as it begins (tests watch the order).
        std::function<void(std::string_view step)> traceStep;
    };

    // What the application delegate builds: services on, the live environments, the standard
    // delays.
    static std::shared_ptr<AppState> createWithServices(std::optional<AppWindows> windows = std::nullopt);
    static std::shared_ptr<AppState> create(Options options);
    ~AppState();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // ---- Fields -------------------------------------------------------------------------------
    // (The listening switch, grants, health and status are the supervisor's fields.)
    AppConfig config;
    bool isStatusItemOccludedByMenuBar = false;
    std::optional<double> gestureStartedAt;
    std::optional<std::string> activeGestureBundleID;
    std::optional<std::string> lastResolvedGestureBundleID;
    std::optional<GestureLearningStage> cachedLearningStage;
    bool isTrailWindowPresented = false;
    UUID aiPresentationID = UUID::random();
    std::uint64_t clickCoachHintRevision = 0;

    const AppConfigurationEnvironment& configuration() const { return configuration_; }
    RuntimePrivacy& privacy() const { return *privacy_; }
    std::shared_ptr<RuntimePrivacy> sharedPrivacy() const { return privacy_; }
    const AppWindows& windows() const { return windows_; }
    const AppStateEngineEnvironment& engine() const { return engine_; }
    bool hasConfigurationObserver() const { return static_cast<bool>(configurationObserver_); }
    bool hasPendingTrailPresentation() const { return static_cast<bool>(pendingTrailPresentation_); }

    // The configuration as stored now (the consent gate updated with it when the environment
    // has none of its own).
    AppConfig readCurrentConfiguration();
    // The frontmost application's menus are prepared under the stored configuration and the
    // consent gate's answer for shortcut learning.
    void frontmostApplicationDidChange() override;

    // ---- Listening switch ------------------------------------------------------------------------
    // Flips listening on or off (the user's pause and resume), stores and applies it.
    void toggleEnabled();
    void setListeningEnabled(bool enabled) {
        if (enabled != isEnabled) toggleEnabled();
    }

    // ---- Engine callbacks (the event tap delegate) ----------------------------------------------
    void gestureDidStart(platform::Point point) override;
    void gestureDidStart(platform::Point point, const std::optional<std::string>& targetBundleId) override;
    void gestureDidStartLate(platform::Point point, const std::optional<std::string>& targetBundleId, double secondsAgo) override;
    void gestureDidUpdate(const std::vector<platform::Point>& points, const std::string& pattern,
                          const std::optional<GestureRule>& candidateRule) override;
    void gestureDidEnd(const std::string& pattern, const std::optional<GestureRule>& matchedRule) override;
    void gestureDidEnd(const std::string& pattern, const std::optional<GestureRule>& matchedRule,
                       const std::optional<std::string>& targetBundleId) override;
    void gestureDidCancel() override;
    void gestureDidDismiss() override;
    void windowSnapPreviewRequested(SnapZone zone, const platform::Screen& screen) override;
    void windowSnapPreviewDismissed() override;
    void windowResizePreviewRequested(platform::Rect quartzFrame, WindowResizeAnchor anchor) override;
    void windowResizePreviewDismissed() override;
    void clickTeachDidCapture(platform::Point point, const std::optional<CapturedClickAction>& captured) override;
    void clickTeachDidCancel() override;
    void passiveClickDidOccur(platform::Point point, const std::optional<PassiveClickAction>& click) override;
    void sideButtonUnconfiguredDidPress(int buttonNumber, platform::Point at) override;
    void windowSwitcherDidTriggerKeyboard(WindowSwitcherScope scope, bool reverse, WindowSwitcherPrimaryModifier modifier) override;
    void windowSwitcherDidTriggerKeyboard(WindowSwitcherScope scope, bool reverse, WindowSwitcherPrimaryModifier modifier,
                                          const UUID& sessionID) override;
    void windowSwitcherDidReceiveCommand(WindowSwitcherEventCommand command) override;
    void windowSwitcherDidReceiveCommand(const WindowSwitcherSessionCommand& command) override;
    void windowSwitcherDidScroll(double deltaY, platform::Point at) override;
    void windowSwitcherDidScroll(double deltaY, platform::Point at, const UUID& sessionID) override;
    void windowSwitcherDidScroll(const WindowSwitcherScrollEvent& event, platform::Point at, const UUID& sessionID) override;
    void windowSwitcherDidMovePointer(platform::Point to, const UUID& sessionID) override;
    void windowSwitcherDidClickOutside(platform::Point at) override;
    void windowSwitcherDidClickOutside(platform::Point at, const UUID& sessionID) override;
    void windowSwitcherShouldCancel() override;

    // ---- Click coaching -----------------------------------------------------------------------------
    // The clicks a shortcut discovery waits for: the configured count (below 2: 1), and on the
    // first day after the onboarding was completed at least 6 unless 7 or more was configured.
    static constexpr double firstDayAfterOnboarding = 86'400;
    static int shortcutDiscoveryThreshold(double configured, double onboardingCompletedAt, double now);
    // The element a discovery's Adopt hands to the teach card: the discovery's command, the
    // click's facts where it has them ("AXButton" when it had no role).
    static CapturedClickAction adoptedDiscoveryElement(const PassiveClickAction& click, const ClickDiscoverySuggestion& discovery);
    // Whether the application of a click (or one related to it) is still in front or running.
    bool isApplicationRunning(const std::string& bundleId) const;

    // ---- Click teaching ---------------------------------------------------------------------------
    // Arms the engine's capture of the next click and shows the waiting banner (listening must be
    // on); called while a teaching waits or its card is up, it stops the teaching instead.
    void startClickTeach();
    // The panel's save: the request applied to the stored configuration and written while the store
    // still holds what was read; then applied, the menu rebuilt and the teach journalled.
    ConfigurationCommitResult commitTeaching(const TeachingRequest& request);
    // Rebuilds the status menu (the teach item shows whether a capture is armed).
    std::function<void()> rebuildStatusMenu;
    // The control-centre card brought forward: the tray's pop-up, or the small window that stands
    // in for the tray where the desktop has none.
    std::function<void()> showStatusCard;
    // Whether the card lives in a small window of its own (no tray on this desktop).
    std::function<bool()> statusCardStandsInForTray;
    // Whether that small window was closed or minimised by the person: a reopen then brings the
    // card back, as a click on a tray icon would. With the card in view (or a tray), a reopen opens
    // the settings.
    std::function<bool()> statusCardOutOfView;

    // An AI action handed over by the dispatcher: what, if anything, the answer panel shows.
    void presentAIAction(AIActionType kind, const std::optional<std::string>& customPrompt, const platform::Rect& nearRect);
    // The selected text of the focused application (none without one).
    std::function<std::optional<std::string>()> selectedTextReader;

    // The multitouch bridge's delegate (main thread).
    void onTrackpadSwipe(std::int64_t fingers, StrokeDirection direction) override;
    void onTrackpadTwoFingerSwipe(StrokeDirection direction) override;
    void onTrackpadPinch(GestureType::PinchDirection direction) override;
    // The emergency chords: pause or resume listening, open the settings.
    void handleEmergencyShortcut(EmergencyShortcutAction action);
    // Keeps the chords working while the tap is stopped (a pause stops it): the backend holds
    // them for the state while the setting is on, and nothing while it is off.
    void installEmergencyKeyMonitors();
    // The chords another program holds, as the backend finds them (it asks for them again every
    // few seconds): each newly held one is said once, in the log and a toast, and the paused
    // toast names the tray while the pause chord is held elsewhere. Empty once all are Fenro's.
    void emergencyChordsHeldElsewhere(std::vector<EmergencyShortcutAction> held);
    const std::vector<EmergencyShortcutAction>& emergencyChordsHeldElsewhere() const { return emergencyChordsHeldElsewhere_; }
    // The chords whose modifier key (its flag) another program takes when it is pressed after
    // the chord's other modifiers, as the backend finds them: each newly taken key is said once,
    // in the log and a toast, with the order in which the chord is Fenro's alone.
    using TakenChordModifier = std::pair<EmergencyShortcutAction, std::uint64_t>;
    void emergencyChordModifiersTaken(std::vector<TakenChordModifier> taken);
    void presentPendingTrailIfNeeded();
    GestureLearningStage computeLearningStage();
    // A gesture's start, told `elapsed` seconds after its press: the trail's presentation stays
    // due at the delay after the press (at once when that has passed).
    void beginGesture(platform::Point point, const std::optional<std::string>& targetBundleId, double elapsed);

    // ---- Configuration --------------------------------------------------------------------------
    void applyStoredConfiguration();
    // Shows voice control's states in the toast; bound the first time voice is found enabled.
    void bindVoiceStateCallback();
    bool hasBoundVoiceStateCallback = false;

    // ---- Commits --------------------------------------------------------------------------------
    // Each is computed against the configuration read just before and written only while the
    // store still holds that one; every success ends with applyStoredConfiguration().
    using ConfigurationTransform = std::function<std::optional<ConfigurationEditError>(AppConfig&)>;
    struct DeferredConfigurationCommit {
        ConfigurationCommitResult result;
        std::optional<AppConfig> written;
    };
    using DeferredCommitCompletion = std::function<void(DeferredConfigurationCommit)>;
    bool saveConfig();
    void commitConfigurationUpdate(ConfigurationTransform transform, DeferredCommitCompletion completion, int retriesLeft = 2);
    static void finishConfigurationCommit(const ConfigurationStoreCommit& commit, const std::shared_ptr<bool>& delivered,
                                          const std::weak_ptr<AppState>& weak, const DeferredCommitCompletion& completion,
                                          int retriesLeft, const ConfigurationTransform& transform);
    AIConfigurationSaveResult saveAIConnection(const AIConfig& expected, const AIConfig& updated, const AICredentialUpdate& credential);
    std::optional<ConfigurationEditError> commitWholeConfiguration(const AppConfig& candidate, const AppConfig& expected);
    // The factory configuration, keeping the AI credential reference and key.
    std::optional<ConfigurationEditError> resetConfigurationToDefaults();

    // ---- Settings edit sessions --------------------------------------------------------------------
    // The session of a settings page key, made on first request and kept (the journal watched for
    // "general", voice AI for "voice").
    std::shared_ptr<SettingsEditSession> settingsSession(std::string_view pageKey);
    std::map<std::string, std::shared_ptr<SettingsEditSession>, std::less<>> settingsSessions;
    // The AI settings page's session, made by the first such page.
    std::shared_ptr<AISettingsEditSession> aiSettingsSession;
    // Completion of a deferred AI settings save: at most once; applies a saved result first; the
    // state gone reports persistenceFailed.
    static void finishAIConfigurationCommit(const AIConfigurationCommit& commit, const std::shared_ptr<bool>& delivered,
                                            const std::weak_ptr<AppState>& weak, const std::function<void(AIConfigurationCommit)>& completion);
    // Completion of a deferred reload: at most once; the AI settings read after a successful
    // reload (applied first), none after a failed one or when the state is gone.
    static void finishDeferredReload(bool reloaded, const std::shared_ptr<bool>& delivered, const std::weak_ptr<AppState>& weak,
                                     const std::function<void(std::optional<AIConfig>)>& completion);

    // ---- Windows and incoming addresses ------------------------------------------------------------
    static constexpr std::string_view completedQuickStartGuideKey = "hasCompletedQuickStartGuide";
    void handleApplicationReopen(platform::UserDefaults& defaults);
    void openSettings();
    void openHomeSettings();
    void openAboutSettings();
    // Spaces: 0 home, 1 gestures, 2 mouse and scroll, 3 windows, 4 more.
    void openSettingsPage(int space, int subIndex);
    void openGestureSettings() { openSettingsPage(1, 0); }
    void openMouseScrollSettings(int subIndex) { openSettingsPage(2, subIndex); }
    void openAISettings() { openSettingsPage(4, 3); }

    // ---- Practice ------------------------------------------------------------------------------------
    // The AI answer panel as the shortcut assistant for a profile, with a first question.
    void presentShortcutAssistant(const AppProfile& profile, std::optional<std::string> initialQuery, platform::Rect nearRect);
    // What the practice window's empty state asks of its opener, after it closed (none: the
    // gestures page of the settings).
    struct PracticeRequests {
        std::function<void()> addGesture;
        std::function<void()> globalGestures;
    };
    // Replays in the open practice window when it is active, else opens a new one.
    // The practice window for the rule, as a sheet of `parent` when that window can take one.
    void presentGesturePractice(std::optional<GestureRule> rule, std::vector<GestureRule> activeRules,
                                std::optional<std::string> scopeTitle, PracticeRequests requests = {},
                                std::shared_ptr<SheetWindow> parent = nullptr);
    const std::shared_ptr<GesturePracticePanel>& practicePanelController() const { return practicePanel_; }
    GestureLearningStage currentLearningStage() { return cachedLearningStage ? *cachedLearningStage : computeLearningStage(); }
    void showOnboarding(bool force, platform::UserDefaults& defaults);
    bool isOnboardingVisible() const { return windows_.onboarding && windows_.onboarding->isVisible(); }
    // Addresses and files opened with the application, in the order received.
    void handleIncomingURLs(const std::vector<std::string>& urls);

    // ---- Imports of rule packs and backups -------------------------------------------------------
    static constexpr std::size_t maxPackBytes = FenroPackTransfer::maximumBytes;
    static constexpr std::size_t maxBackupBytes = ConfigurationTransfer::maxPayloadBytes;
    // Packs (.fenropack) and backups (.fenroconfig, .json); any other file is left unread. The file
    // is read away from the main thread; the preview follows on the main loop.
    void importConfigurationFile(const std::filesystem::path& path);
    // A regular file only, opened without waiting (a FIFO or a device named like a pack is
    // refused, never waited on) and its size checked on the open file before anything is read.
    // Callable from any thread.
    static std::expected<std::string, ConfigTransferError> readFileData(const std::filesystem::path& path, std::size_t maxBytes);
    // Asks before anything is downloaded, then previews the pack.
    void importRemotePack(const std::string& url);
    void presentFenroPackImport(const std::string& data);
    // The confirmation of a previewed pack: what it brings, every action that can act on the
    // computer (its script commands under their own header), and Cancel the default when there are
    // such actions.
    static AlertPresenter::Alert packImportAlert(const FenroPackMergePreview& preview);
    void presentBackupImport(const std::string& data);
    // Import questions are asked one at a time: each import (its file read or download, its
    // preview and its question) runs to its end before the next begins, so questions left open
    // hold one preview, not one each. Later imports wait in order, holding only their file's
    // path, their link or their inline pack; past this many links and inline packs waiting, one is
    // refused with a message. Files a person opened (a file manager's selection) hold a path
    // each and have a limit of their own, far above any selection.
    static constexpr std::size_t maxWaitingImports = 32;
    static constexpr std::size_t maxWaitingFiles = 4096;
    std::size_t waitingImportCount() const { return waitingImports_.size(); }
    bool isImportInProgress() const { return importInProgress_; }
    // What an import was taking in: the failure's title names it.
    enum class ImportDocument { rulePack, backup };
    // Import failures that come in a burst (a launch or a page naming many links) are shown as one
    // alert that says how many failed; while it is open, later failures wait for the next one.
    void showPackImportError(const std::string& message, ImportDocument document = ImportDocument::rulePack);
    static constexpr double importErrorBurstSeconds = 0.3;

    // ---- Restarting for new permissions -----------------------------------------------------------
    // Restarts the program so that newly given access takes effect: the attempt's time is stored
    // first (the next start knows it was asked for); a restart that cannot begin forgets it again
    // and tells the person how to restart by hand (`onRelaunchError` instead, when set). A restart
    // already under way answers alreadyRelaunching and changes nothing.
    std::optional<RelaunchError> relaunchForPermissions(const RelaunchDestination& destination, const std::string& reason);
    // The restart itself; none: the shared relauncher.
    std::function<std::optional<RelaunchError>(const RelaunchDestination&, const std::string&)> relauncher;
    std::function<void(const RelaunchError&)> onRelaunchError;

    // ---- One-click permission repair --------------------------------------------------------------
    // Resets the platform's grants of this program and asks for them again, after the user agreed
    // (`confirm` answers instead of the alert). `executor` runs the reset instead of the permission
    // manager and answers whether it succeeded; `completion` gets whether the repair ran and
    // succeeded. Never relaunches.
    using RepairExecutor = std::function<void(std::function<void(bool)> done)>;
    void performOneClickPermissionRepair(std::function<bool()> confirm, RepairExecutor executor, std::function<void(bool)> completion);
    bool isRepairingPermissions() const { return isRepairingPermissions_; }
    std::function<void()> onPermissionRepairError;

    // ---- Toasts -----------------------------------------------------------------------------------
    static constexpr std::string_view displayBrightnessChangedNotification = "FenroDisplayBrightnessChanged";
    void showCompletedToast(const std::string& text);
    void showActionResultToast(const std::string& action, const std::string& error, bool indeterminate);
    // The brightness and action-failure observers (once).
    void observeActionDiagnostics();
    // Whether one of the application's own windows is active (a window check timing out then is
    // our own doing and not worth a toast).
    std::function<bool()> isApplicationActive;

    // ---- Emergency shortcuts and the first-launch conflict check ----------------------------------
    static constexpr std::string_view firstLaunchConflictCheckKey = "fenro.conflict.first_launch_auto_avoid_v1";
    double lastEmergencyShortcutUptime = -std::numeric_limits<double>::infinity();
    // Switches off, once, the options that would fight tools already running.
    void runFirstLaunchConflictCheck(platform::UserDefaults& defaults);
    // Whether another window switcher of this desktop runs now (asked afresh each time).
    bool isExternalSwitcherRunning() const { return externalSwitcherRunning_ && externalSwitcherRunning_(); }
    // Which one it is, by its program's name; none when none runs or it is not known.
    std::optional<std::string> externalSwitcherName() const { return externalSwitcherName_ ? externalSwitcherName_() : std::nullopt; }

private:
    AppState(Options& options, ListeningSupervisorOptions supervisorOptions);
    bool pauseChordHeldElsewhere() const;
    void construct(Options& options);
    void deactivateSwitcherSession(std::optional<UUID> sessionID);
    void trace(std::string_view step) const {
        if (traceStep_) traceStep_(step);
    }
    void observeConfigurationChanges();
    void dispatchTrackpadGesture(const GestureType& gesture, std::optional<ActionModel> builtIn);
    bool isTrackpadGestureExcluded(const AppStateEngineEnvironment::FrontmostApplication& app) const;
    std::optional<ConfigurationEditError> commitSynchronously(const AppConfig& current, const AppConfig& candidate);
    void dropTrailPresentation();
    std::vector<GestureRule> activeRulesFor(const std::optional<std::string>& bundleId) const;
    void bindClickTeachPanel();
    void callRebuildStatusMenu() const {
        if (rebuildStatusMenu) rebuildStatusMenu();
    }

    AppConfigurationEnvironment configuration_;
    std::shared_ptr<RuntimePrivacy> privacy_;
    AppStateEngineEnvironment engine_;
    AppWindows windows_;
    AppImportEnvironment imports_;
    void showPendingImportErrors();
    void enqueueImport(std::function<void()> start, ImportDocument document = ImportDocument::rulePack, bool openedFile = false);
    void finishImport();
    void failImport(const std::string& message, ImportDocument document = ImportDocument::rulePack);
    void readFileForImport(const std::filesystem::path& path, const std::string& extension);
    void askRemotePackDownload(const std::string& url);
    void askPackImport(std::string data);
    void askBackupImport(const std::string& data);
    struct WaitingImport {
        std::function<void()> start;
        bool openedFile = false;
    };
    std::deque<WaitingImport> waitingImports_;
    bool importInProgress_ = false;
    std::vector<std::pair<std::string, ImportDocument>> pendingImportErrors_;
    bool importErrorsScheduled_ = false;
    bool importErrorAlertOpen_ = false;
    std::function<void(std::string_view)> traceStep_;
    platform::NotificationCenter::Token configurationObserver_;
    platform::NotificationCenter::Token brightnessObserver_;
    platform::NotificationCenter::Token actionDiagnosticObserver_;
    bool isTestProcess_ = false;
    std::vector<EmergencyShortcutAction> emergencyChordsHeldElsewhere_;
    std::vector<TakenChordModifier> emergencyChordModifiersTaken_;
    bool isRepairingPermissions_ = false;
    void runPermissionRepair(RepairExecutor executor, std::function<void(bool)> completion);
    std::function<bool()> scrollConflictRunning_;
    std::function<bool()> windowManagerConflictRunning_;
    std::function<bool()> externalSwitcherRunning_;
    std::function<std::optional<std::string>()> externalSwitcherName_;
    std::function<void()> pendingTrailPresentation_;
    // The rules the trail shows for the gesture in progress (the coach proposes among them).
    std::vector<GestureRule> trailRules_;
    // The coach's proposals for the stroke's pattern so far, worked out again only when the
    // pattern changes (most updates of a stroke keep it); forgotten with each presentation.
    struct TrailSuggestions {
        std::string pattern;
        std::vector<GestureCoachSuggestion> suggestions;
    };
    std::optional<TrailSuggestions> trailSuggestions_;
    std::shared_ptr<GesturePracticePanel> practicePanel_;
    // The shortcut discovery prompt: at most once a local day, never during a gesture.
    DesktopSuggestionThrottle desktopSuggestionThrottle_;
    void presentShortcutDiscovery(platform::Point point, const PassiveClickAction& click, const ClickDiscoverySuggestion& discovery,
                                  const ClickMiningRecordResult& result);
    void presentStrokeReminder(platform::Point point, const PassiveClickAction& click, const ClickCoachSuggestion& suggestion,
                               std::uint64_t hintRevision);
    // Switches one click coach setting off through a commit of its own.
    void muteClickCoachSetting(std::function<void(GeneralSettings&)> edit);
    platform::TimerHandle trailPresentationTimer_;
};

} // namespace morvane::app
