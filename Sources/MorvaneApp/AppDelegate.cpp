#include "MorvaneApp/AppDelegate.hpp"

#include "MorvaneApp/UI/Update/UpdateServices.hpp"
#include "MorvaneApp/AppState/Presentation/ThemeSoundPlayer.hpp"
#include "MorvaneApp/AppState/SettingsServices/SettingsPanelGuidance.hpp"
#include "Platform/Audio/EventSounds.hpp"
#include "MorvaneApp/AppState/Update/AppUpdateInstaller.hpp"
#include "MorvaneApp/AppState/Update/WhatsNewTracker.hpp"
#include "MorvaneCore/Input/MousePointerManager.hpp"
#include "MorvaneApp/AppState/Switcher/WindowSwitcherController.hpp"
#include "MorvaneApp/UI/Switcher/QtWindowSwitcherHUDWindow.hpp"
#include "MorvaneCore/AppMenus/ContextExtractor.hpp"
#include "MorvaneCore/Windows/AppSwitchHistory.hpp"
#include "MorvaneCore/Windows/CooperativeAppActivation.hpp"
#include "MorvaneCore/Windows/WindowMRUTracker.hpp"

#include "MorvaneApp/AppLaunchGuard.hpp"
#include "MorvaneApp/AppState/AppLaunchSequence.hpp"
#include "MorvaneApp/AppState/AppRelauncher.hpp"
#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneApp/AppState/CrashReportPromptCoordinator.hpp"
#include "MorvaneApp/EmergencyKeyMonitor.hpp"
#include "MorvaneApp/FenroSafeApplication.hpp"
#include "MorvaneApp/MainMenuModel.hpp"
#include "MorvaneApp/MainMenuShortcuts.hpp"
#include "MorvaneApp/CaretBlinkRest.hpp"
#include "MorvaneApp/OwnWindowChangeRelay.hpp"
#include "MorvaneApp/QtDrawingHelpers.hpp"
#include "MorvaneApp/QtAlertPresenter.hpp"
#include "MorvaneApp/UI/Common/PlainText.hpp"
#include "MorvaneApp/UI/Overlays/AIResponseHUDWindow.hpp"
#include "MorvaneApp/UI/Overlays/ClickCoachToast.hpp"
#include "MorvaneApp/UI/Overlays/ClickTeachPanel.hpp"
#include "MorvaneApp/UI/Overlays/OverlaysOnDemand.hpp"
#include "MorvaneApp/UI/Overlays/TrailWindow.hpp"
#include "MorvaneApp/UI/Overlays/VoiceToast.hpp"
#include "MorvaneApp/UI/Overlays/WindowPreviews.hpp"
#include "MorvaneApp/QtOwnWindows.hpp"
#include "MorvaneApp/UI/Settings/SettingsWindow.hpp"
#include "MorvaneApp/UI/Settings/Home/HomePage.hpp"
#include "MorvaneApp/AppState/AISettings/ShortcutSuggestionsCardModel.hpp"
#include "MorvaneApp/AppState/Settings/VoicePageState.hpp"
#include "MorvaneApp/UI/Settings/AI/AISettingsViewController.hpp"
#include "MorvaneApp/UI/Settings/General/GeneralSettingsPage.hpp"
#include "MorvaneApp/UI/Settings/Snap/WindowSnapSettingsPage.hpp"
#include "MorvaneApp/UI/Settings/Switcher/WindowSwitcherSettingsPage.hpp"
#include "MorvaneApp/UI/StatusBar/AboutPage.hpp"
#include "MorvaneApp/UI/StatusBar/StatusBarController.hpp"
#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/PracticeCanvasChrome.hpp"
#include "MorvaneApp/UI/Teaching/GesturePracticePanelController.hpp"
#include "MorvaneApp/UI/Onboarding/OnboardingWindowController.hpp"
#include "MorvaneCore/EventTap/CompatibilityDiagnosticRadar.hpp"
#include "MorvaneCore/EventTap/EventTapManager.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationEnvironment.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/EventTap/PermissionManager.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "Platform/Host/ApplicationPresentation.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/NotificationCenter.hpp"
#include "Platform/Host/UserDefaults.hpp"

#include "MorvaneApp/UI/Settings/Services/FeedbackSheetController.hpp"
#include "MorvaneApp/UI/Common/QtOwnTranslations.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>

#include <cstdio>

namespace morvane::app {
namespace {

// The interface language the person chose, when it is one of its own; names then follow it.
void followInterfaceLanguageInApplicationNames() {
    const AppLanguage language = LocalizationManager::shared().currentLanguage();
    platform::ApplicationPresentation::shared().setInterfaceLanguage(language == AppLanguage::system ? std::string()
                                                                                                    : std::string(app_language::toString(language)));
}

// The window switcher: its panel, over the event tap's gate; recency is followed from now on.
// Our own settings window is one of its rows, brought forward through Qt.
WindowSwitcherControllerEnvironment switcherEnvironment(const std::shared_ptr<QtSettingsWindowPresenter>& settingsWindow) {
    auto switcher = WindowSwitcherControllerEnvironment::live();
    switcher.makeHUD = [] { return std::make_unique<QtWindowSwitcherHUDWindow>(); };
    switcher.settingsCatalogWindow = [] { return SettingsWindow::catalogWindowSnapshot(); };
    switcher.settingsWindow = [presenter = std::weak_ptr<QtSettingsWindowPresenter>(settingsWindow)]() -> std::optional<SwitcherSettingsWindow> {
        auto shown = presenter.lock();
        QPointer<QWidget> window = shown ? shown->window() : nullptr;
        if (!window) return std::nullopt;
        SwitcherSettingsWindow row;
        row.windowID = static_cast<platform::WindowID>(window->winId());
        row.exists = [window] { return !window.isNull(); };
        row.isVisible = [window] { return window && window->isVisible(); };
        row.isMiniaturized = [window] { return window && window->isMinimized(); };
        row.isKey = [window] { return window && window->isActiveWindow(); };
        row.deminiaturize = [window] {
            if (window) window->showNormal();
        };
        row.makeKeyAndOrderFront = [window] {
            if (!window) return;
            window->show();
            window->raise();
            window->activateWindow();
        };
        return row;
    };
    return switcher;
}

} // namespace

AppDelegate::AppDelegate(LaunchOptions options) : options_(std::move(options)), pendingOpenURLs_(options_.openURLs) {}

AppDelegate::~AppDelegate() {
    if (menuLanguageToken_) platform::NotificationCenter::defaultCenter().removeObserver({menuLanguageToken_});
    // The status controller goes before the state: the state no longer reaches it.
    if (appState_) {
        appState_->rebuildStatusMenu = nullptr;
        appState_->showStatusCard = nullptr;
        appState_->statusCardStandsInForTray = nullptr;
        appState_->statusCardOutOfView = nullptr;
    }
}

AppDelegate::LaunchOutcome AppDelegate::applicationDidFinishLaunching() {
    if (const auto ended = claimInstanceAndLoadConfiguration()) return *ended;
    listenForLaterLaunches();
    // 7. The applications activated from now on are remembered, so that the first switch to the
    // previous application has one to go back to whatever else runs.
    AppSwitchHistory::shared().startObserving();
    installMainMenu();
    composeApplicationState();
    startStatusItemAndUpdates();
    // A hook the running program needs and left unset says so once, at the start.
    for (const auto& finding : heldHookFindings()) {
        if (finding.unset()) FenroLog::error("Lifecycle", "a hook the running program needs is unset: " + finding.name);
    }
    QPointer<AppDelegate> self(this);
    // 13. The deferred start-up, after launch returns.
    platform::MainLoop::shared().post([self] {
        if (self) self->runDeferredStartup();
    });
    return LaunchOutcome::running;
}

std::optional<AppDelegate::LaunchOutcome> AppDelegate::claimInstanceAndLoadConfiguration() {
    // 1. The log session, and soon after it the one line on the tools and taps beside us.
    FenroLog::beginSession([] { return CompatibilityDiagnosticRadar::compactSessionSummary(); });
    // 2. Single instance: a running instance takes over this launch's request.
    const auto environment = AppLaunchGuard::processEnvironment();
    auto claim = AppLaunchGuard::claimInstance(
        environment, AppLaunchGuard::shouldSkipInteractiveLaunchGuards(RuntimeStorage::isTestProcess(), options_.arguments, environment),
        options_.instanceSocketPath, options_.openURLs);
    switch (claim.decision) {
        case AppLaunchGuard::Decision::handedOver: return LaunchOutcome::handedOver;
        case AppLaunchGuard::Decision::notAnswering: return LaunchOutcome::handOverFailed;
        case AppLaunchGuard::Decision::lockIsALink: return LaunchOutcome::instanceLockIsALink;
        case AppLaunchGuard::Decision::runHere:
        case AppLaunchGuard::Decision::runUnguarded: break;
    }
    instanceLock_ = std::move(claim.instanceLock);
    // The configuration, loaded on the main thread before any other thread asks for it, and only
    // by the start that runs: loading may bring the stored configuration up to date and write it,
    // which must never happen behind the back of a running instance a start hands over to.
    ConfigManager::prepareAtStartup();
    if (const auto why = ConfigManager::shared().readOnlyReason()) {
        // Where the person who started the program sees it too: the log folder may be read-only as well.
        std::fprintf(stderr, "fenro: the settings folder cannot be written (%s): running with the settings that could be read; changes cannot be saved\n",
                     why->c_str());
    }
    // 3-5. Linux has no application bundle to relocate and no Dock activation policy; the
    // updater's recovery folders are removed when its services start (step 14).
    return std::nullopt;
}

void AppDelegate::listenForLaterLaunches() {
    // 6. Reopen requests (and addresses) of later launches.
    QPointer<AppDelegate> self(this);
    // Only the holder of the instance lock listens: a socket another instance serves stays its own.
    if (instanceLock_) instanceChannel_ = std::make_unique<InstanceChannel>(
        options_.instanceSocketPath,
        [self] {
            platform::MainLoop::shared().post([self] {
                if (self) self->applicationShouldHandleReopen();
            });
        },
        [self](std::string url) {
            platform::MainLoop::shared().post([self, url = std::move(url)] {
                if (self) self->openURLs({url});
            });
        });
    if (instanceChannel_) instanceChannel_->listen();
}

void AppDelegate::installMainMenu() {
    QPointer<AppDelegate> self(this);
    // 8-9. The main menu, rebuilt when the interface language changes.
    // Applications' names are shown in the same language (their desktop entries' Name[...]).
    buildMainMenu();
    followInterfaceLanguageInApplicationNames();
    // Qt's own dialogs and buttons (the file dialogs of export and import) speak it too.
    QtOwnTranslations::followInterfaceLanguage();
    menuLanguageToken_ = platform::NotificationCenter::defaultCenter()
                             .addObserver(std::string(morvaneLanguageDidChange), std::nullopt,
                                          [self](const platform::Notification&) {
                                              platform::MainLoop::shared().post([self] {
                                                  followInterfaceLanguageInApplicationNames();
                                                  if (self) self->buildMainMenu();
                                              });
                                          })
                             .id;
}

void AppDelegate::composeApplicationState() {
    // 10. The application state with its services; window actions reach the program's own
    // windows through the widgets.
    // Stock widgets (message boxes, the tray menu, dialogs, fields) take the dark look with the
    // kit's own views, before any window exists.
    AppearanceProvider::shared().driveApplicationPalette();
    // Qt's own drawing helpers: one, let go soon after the last frame.
    limitQtDrawingHelpers();
    installQtOwnWindows();
    // A relaunch ends this process through the application's own quit, after the new one started.
    AppRelauncher::shared().setTerminateApp([quit = options_.quit] {
        FenroSafeApplication::noteQuitCause("the restart, its new instance started");
        if (quit) quit();
    });
    installOwnWindowChangeRelay();
    // A field left focused in an open window stops its caret's blink after a while.
    installCaretBlinkRest();
    // Tool tips name windows, applications and files of others: shown as plain text.
    PlainText::installPlainToolTips(QCoreApplication::instance());
    auto windows = AppWindows::recording();
    // Nothing in the running program reads the calls back: a few of the newest are kept for a
    // diagnosis, not every stroke, toast and switcher command since the start.
    windows.log->setCapacity(256);
    windows.alerts = std::make_shared<QtAlertPresenter>(windows.log);
    // A settings button whose panel this desktop lacks says what to do in a box of its own.
    SettingsPanelGuidance::install(windows.alerts);
    // The "Sound feedback" switch plays the desktop's theme sounds.
    windows.sounds = std::make_shared<ThemeSoundPlayer>(windows.log, platform::EventSounds::shared());
    auto trail = std::make_shared<QtGestureTrailWindow>(windows.log);
    // On X11 the line is drawn between the window's own frames from the thread reading the moves.
    if (auto sink = trail->trailSink()) EventTapManager::shared().setGestureTrailSink(std::move(sink));
    windows.trail = std::move(trail);
    // Built the first time they are shown: each is a window of its own on the X server.
    windows.snapPreview =
        std::make_shared<SnapPreviewOnDemand>(windows.log, [log = windows.log] { return std::make_shared<QtSnapPreviewWindow>(log); });
    windows.toast = std::make_shared<ToastOnDemand>(windows.log, [log = windows.log] { return std::make_shared<QtVoiceFeedbackToast>(log); });
    windows.resizePreview =
        std::make_shared<ResizePreviewOnDemand>(windows.log, [log = windows.log] { return std::make_shared<QtResizePreviewWindow>(log); });
    auto settingsWindow = std::make_shared<QtSettingsWindowPresenter>(windows.log);
    windows.settings = settingsWindow;
    windows.switcher = std::make_shared<WindowSwitcherController>(windows.log, switcherEnvironment(settingsWindow));
    WindowMRUTracker::shared().startObserving();
    windows.clickCoach = std::make_shared<ClickCoachHUDOnDemand>(windows.log, [log = windows.log] { return std::make_shared<QtClickCoachToast>(log); });
    // The AI actions' answers stream into the floating answer panel.
    windows.aiPanel = std::make_shared<AIResponsePanelOnDemand>(
        windows.log, [log = windows.log] { return QtAIResponseHUDWindow::make(log, AIAnswerEnvironment::live()); });
    windows.clickTeach = std::make_shared<ClickTeachPanelOnDemand>(windows.log, [log = windows.log] { return std::make_shared<QtClickTeachHUDWindow>(log); });
    // The practice window reads the configuration through the state, made just below.
    auto stateSlot = std::make_shared<std::weak_ptr<AppState>>();
    addWalkthroughAndPractice(windows, stateSlot);
    appState_ = AppState::createWithServices(std::move(windows));
    *stateSlot = appState_;
    // An AI action works on what the person selected in the focused application, read at the
    // moment the action runs (bounded in time, so a hung application cannot stall it).
    appState_->selectedTextReader = [] { return ContextExtractor::extractCurrentContext().selectedText; };
    // A window check that timed out while one of our own windows is in front is about that window
    // of ours, which needs no toast.
    appState_->isApplicationActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    // Strokes started on a practice surface of our own windows stay with that window: the tap
    // reads the surfaces' rectangles from the snapshot cache, which asks the widgets for them.
    MainThreadUISnapshotCache::shared().setPracticeRectsProvider([] { return LocalPracticeHitTester::collectVisibleQuartzRects(nullptr); });
    MainThreadUISnapshotCache::shared().setPracticeRectsExcludingWindowProvider(
        [](std::optional<std::uint32_t> excluding) { return LocalPracticeHitTester::collectVisibleQuartzRects(excluding); });
    settingsWindow->setAppState(appState_);
    if (appState_->isGestureTapRunning) listeningSince_ = platform::clock().uptime();
    emergencyKeyMonitor_ = std::make_unique<EmergencyKeyMonitor>(appState_);
    if (auto* application = QCoreApplication::instance()) application->installEventFilter(emergencyKeyMonitor_.get());
}

void AppDelegate::addWalkthroughAndPractice(AppWindows& windows, const std::shared_ptr<std::weak_ptr<AppState>>& stateSlot) {
    QPointer<AppDelegate> self(this);
    // The first-run walkthrough; it reaches the state once that exists, and the tray's pointer
    // once the status item is made.
    auto onboardingEnvironment = OnboardingWindowController::Environment::live([stateSlot] { return stateSlot->lock(); });
    onboardingEnvironment.refreshPracticeRects = [] { MainThreadUISnapshotCache::shared().refreshLocalPracticeRectsNow(std::nullopt); };
    onboardingEnvironment.showSpotlight = [self] {
        if (self && self->statusBarController_) self->statusBarController_->showOnboardingSpotlight();
    };
    HookAudit audit;
    audit.enter("Walkthrough");
    onboardingEnvironment.auditHooks(audit);
    walkthroughHookFindings_ = audit.findings();
    windows.onboarding = std::make_shared<OnboardingWindowOnDemand>(
        windows.log, [log = windows.log, environment = std::move(onboardingEnvironment)] {
            return std::make_unique<OnboardingWindowController>(log, environment);
        });
    windows.makePracticePanel = [log = windows.log, stateSlot](std::optional<GestureRule> rule, std::vector<GestureRule> activeRules,
                                                                 std::optional<std::string> scopeTitle) -> std::shared_ptr<GesturePracticePanel> {
        auto state = stateSlot->lock();
        auto read = [stateSlot]() -> AppConfig {
            if (auto s = stateSlot->lock()) return s->readCurrentConfiguration();
            return AppConfig::makeFactoryDefault();
        };
        return std::make_shared<GesturePracticePanelController>(
            log, GesturePracticePanelController::Environment::live(std::move(read), state ? state->configuration().notifications : nullptr),
            std::move(rule), std::move(activeRules), std::move(scopeTitle));
    };
}

void AppDelegate::startStatusItemAndUpdates() {
    QPointer<AppDelegate> self(this);
    // 12. The status item.
    statusBarController_ = std::make_unique<StatusBarController>(
        appState_, StatusBarController::Actions{[self] {
                                                    if (self) self->relaunchFor("status_bar_permission");
                                                },
                                                [this] {
                                                    if (options_.quit) options_.quit();
                                                }});
    appState_->rebuildStatusMenu = [controller = statusBarController_.get()] { controller->updateMenu(); };
    appState_->showStatusCard = [controller = statusBarController_.get()] { controller->popUpStatusMenu(); };
    appState_->statusCardStandsInForTray = [controller = statusBarController_.get()] { return !controller->hasTrayIcon(); };
    appState_->statusCardOutOfView = [controller = statusBarController_.get()] { return controller->cardWindowOutOfView(); };
    // 14. The self-updater: checks at launch and every 21,600 s, the alerts and the installer.
    UpdateServices::start({instanceLock_ ? AppLaunchGuard::instanceLockPath(options_.instanceSocketPath) : std::string(),
                           [self] {
                               if (!self) return;
                               std::function<void()> stopTap;
                               if (self->appState_ && self->appState_->listening()) stopTap = self->appState_->listening()->stopGestures;
                               FenroSafeApplication::noteQuitCause("the update, whose helper replaces the program");
                               AppUpdateInstaller::quitForUpdate(
                                   stopTap,
                                   [] { MousePointerManager::shared().restoreSystemPointerSpeedSynchronously(); }, self->options_.quit);
                           },
                           [self] {
                               if (self && self->statusBarController_) self->statusBarController_->updateMenu();
                           }});
}

std::vector<HookFinding> AppDelegate::heldHookFindings() const {
    HookAudit audit;
    audit.enter("EventTap");
    EventTapManager::shared().io().auditHooks(audit);
    audit.enter("Relaunch");
    AppRelauncher::shared().environment().auditHooks(audit);
    if (appState_) {
        if (const auto& listening = appState_->listening()) {
            audit.enter("Listening");
            listening->auditHooks(audit);
        }
        audit.enter("Engine");
        appState_->engine().auditHooks(audit);
        audit.enter("Supervisor");
        appState_->supervisorHooks().auditHooks(audit);
        audit.enter("Configuration");
        appState_->configuration().auditHooks(audit);
        audit.enter("Windows");
        appState_->windows().auditHooks(audit);
        if (const auto* switcher = dynamic_cast<const WindowSwitcherController*>(appState_->windows().switcher.get())) {
            audit.enter("Switcher");
            switcher->environment().auditHooks(audit);
            audit.enter("SwitcherCursor");
            switcher->environment().cursor.auditHooks(audit);
        }
        // What the state asks of the toolkit and the tray, which only the delegate can answer.
        audit.enter("State");
        audit.required("isApplicationActive", appState_->isApplicationActive);
        audit.required("selectedTextReader", appState_->selectedTextReader);
        audit.required("rebuildStatusMenu", appState_->rebuildStatusMenu);
        audit.required("showStatusCard", appState_->showStatusCard);
        audit.required("statusCardStandsInForTray", appState_->statusCardStandsInForTray);
        audit.required("statusCardOutOfView", appState_->statusCardOutOfView);
    }
    if (statusBarController_) {
        audit.enter("StatusBar");
        statusBarController_->environment().auditHooks(audit);
    }
    auto findings = audit.findings();
    findings.insert(findings.end(), walkthroughHookFindings_.begin(), walkthroughHookFindings_.end());
    return findings;
}

std::vector<HookFinding> AppDelegate::composedHookFindings() const {
    auto findings = heldHookFindings();
    HookAudit audit;
    audit.enter("HomePage");
    HomePage::Environment::live(appState_).auditHooks(audit);
    audit.enter("AboutPage");
    AboutPage::Environment::live().auditHooks(audit);
    // Made afresh each time the program brings itself forward.
    audit.enter("SelfActivation");
    SelfActivationEnvironment::live().auditHooks(audit);
    audit.enter("GeneralPage");
    GeneralSettingsPage::Options::live(appState_).auditHooks(audit);
    audit.enter("GeneralEffects");
    GeneralSettingsPage::liveEffects(appState_, nullptr).auditHooks(audit);
    audit.enter("AIPage");
    AISettingsViewController::Probes::live().auditHooks(audit);
    const auto suggestions = ShortcutSuggestionsCardModel::Environment::live(appState_);
    audit.enter("AISuggestions");
    suggestions.auditHooks(audit);
    audit.enter("AISuggestions.ai");
    suggestions.ai.auditHooks(audit);
    audit.enter("AISuggestions.streamClient");
    suggestions.streamClient.auditHooks(audit);
    audit.enter("VoicePage");
    VoicePermissionClient::live().auditHooks(audit);
    audit.enter("SwitcherPage");
    WindowSwitcherSettingsPage::Services::live().auditHooks(audit);
    audit.enter("SnapPage");
    WindowSnapSettingsPage::Services::live().auditHooks(audit);
    findings.insert(findings.end(), audit.findings().begin(), audit.findings().end());
    return findings;
}

void AppDelegate::buildMainMenu() {
    // Titles follow the current language; the tray menu reads the same texts.
    const auto menu = buildMainMenuModel();
    if (!mainMenuShortcuts_) {
        mainMenuShortcuts_ = std::make_unique<MainMenuShortcuts>(MainMenuShortcuts::Actions{
            .quit = options_.quit,
            .isRecordingShortcut = [] { return MainThreadUISnapshotCache::shared().isShortcutRecorderActive(); },
        });
        if (auto* application = QCoreApplication::instance()) application->installEventFilter(mainMenuShortcuts_.get());
    }
    mainMenuShortcuts_->setMenu(menu);
    FenroLog::debug("Lifecycle", "main menu rebuilt menus=" + std::to_string(menu.size()));
    if (statusBarController_) statusBarController_->updateMenu();
}

void AppDelegate::runDeferredStartup() {
    if (!appState_) return;
    DeferredStartupEnvironment environment;
    environment.defaults = &platform::UserDefaults::standard();
    environment.lastSaveError = [] { return ConfigManager::shared().lastSaveError(); };
    environment.recoveredDamagedStore = []() -> std::optional<std::string> {
        if (const auto recovery = ConfigManager::shared().lastRecovery(); recovery && !recovery->emptyWithoutBackup) {
            return recovery->keptAs.filename().string();
        }
        return std::nullopt;
    };
    environment.emptyStoreKeptAs = []() -> std::optional<std::string> {
        if (const auto recovery = ConfigManager::shared().lastRecovery(); recovery && recovery->emptyWithoutBackup) {
            return recovery->keptAs.string();
        }
        return std::nullopt;
    };
    environment.readOnlyStore = [] { return ConfigManager::shared().readOnlyReason(); };
    environment.reloadConfiguration = [] { ConfigManager::shared().load(); };
    environment.now = [] { return platform::clock().wall(); };
    environment.requestAccessibility = [] { PermissionManager::shared().requestAccessibility(); };
    environment.isTestProcess = RuntimeStorage::isTestProcess();
    environment.currentVersion = WhatsNewTracker::currentAppVersion();
    std::weak_ptr<AppState> weak = appState_;
    environment.scheduleCrashReportPrompt = [weak] {
        platform::MainLoop::shared().after(1.2, [weak] {
            auto state = weak.lock();
            if (!state) return;
            auto prompt = CrashReportPromptCoordinator::Environment::live();
            // The report goes through the feedback sheet, on the window in front (the settings
            // window, which the prompt opens first).
            prompt.presentFeedback = [weak](const std::string& category, const std::string& prefill, const std::string& diagnostics) {
                FeedbackSheetController::shared().present(QApplication::activeWindow(), weak, category, prefill, diagnostics);
            };
            CrashReportPromptCoordinator::promptIfNeeded(*state, prompt);
        });
    };
    AppLaunchSequence::runDeferredStartup(*appState_, environment, pendingOpenURLs_);
}

void AppDelegate::openURLs(const std::vector<std::string>& urls) {
    if (urls.empty()) return;
    if (appState_) {
        appState_->handleIncomingURLs(urls);
    } else {
        pendingOpenURLs_.insert(pendingOpenURLs_.end(), urls.begin(), urls.end());
    }
}

bool AppDelegate::applicationShouldHandleReopen() {
    FenroLog::info("Lifecycle", "reopen request received from another instance");
    if (appState_) appState_->handleApplicationReopen(platform::UserDefaults::standard());
    return true;
}

void AppDelegate::relaunchFromMainMenu() { relaunchFor("menu_restart"); }

// The relauncher ends this process itself once the new one has started (the quit it was given at
// launch): quitting here as well would end it twice.
void AppDelegate::relaunchFor(const std::string& reason) {
    if (!appState_) return;
    if (auto error = appState_->relaunchForPermissions(RelaunchDestination::statusBar(), reason)) {
        FenroLog::error("Lifecycle", "restart from the menu (" + reason + ") failed: " + error->description());
    }
}

void AppDelegate::applicationWillTerminate() {
    if (terminated_) return;
    terminated_ = true;
    UpdateServices::stop();
    if (appState_ && appState_->listening() && appState_->listening()->stopGestures) appState_->listening()->stopGestures();
    // Stopping the gestures only queues the mice's own speeds on the device queue, which the
    // process may leave unrun as it ends: the quit waits until they are back, so no mouse keeps
    // the speed chosen here after the program has gone.
    if (options_.restorePointerSpeed) {
        options_.restorePointerSpeed();
    } else {
        MousePointerManager::shared().restoreSystemPointerSpeedSynchronously();
    }
    const std::string cause = FenroSafeApplication::quitCause();
    FenroLog::info("Lifecycle", "application is about to quit: " + (cause.empty() ? std::string("no cause was told") : cause));
    FenroLog::endSession();
}

} // namespace morvane::app
