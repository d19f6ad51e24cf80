#include "MorvaneApp/AppState/AppState.hpp"

#include "MorvaneCore/Windows/GestureConflictDetector.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "MorvaneCore/Storage/RuntimePrivacy.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/UserDefaults.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>

namespace morvane::app {
namespace {

[[maybe_unused]] bool environmentMarksRelaunch() {
    for (const char* name : {"FENRO_RELAUNCHING", "FENRO_RELAUNCHED_FROM_DMG"}) {
        const char* value = std::getenv(name);
        if (value && std::string_view(value) == "1") return true;
    }
    return false;
}

} // namespace

std::shared_ptr<AppState> AppState::createWithServices(std::optional<AppWindows> windows) {
    Options options;
    options.windows = std::move(windows);
    options.startServices = true;
    options.configuration = AppConfigurationEnvironment::live();
    options.observeConfigurationChanges = true;
    options.isRelaunchEnvironment = environmentMarksRelaunch();
    options.isTestProcess = RuntimeStorage::isTestProcess();
    return create(std::move(options));
}

std::shared_ptr<AppState> AppState::create(Options options) {
    ListeningSupervisorOptions supervisor;
    supervisor.servicesEnabled = options.startServices;
    // The given environment, else the live one with services, else none.
    if (options.listening) {
        supervisor.listening = std::move(options.listening);
    } else if (options.startServices) {
        supervisor.listening = AppListeningEnvironment::live();
    }
    supervisor.statusUnhealthyDebounceDelay = options.statusUnhealthyDebounceDelay;
    supervisor.stalePermissionDebounceDelay = options.stalePermissionDebounceDelay;
    supervisor.activationSettleDelay = options.activationSettleDelay;
    supervisor.uptimeProvider = std::move(options.uptimeProvider);
    supervisor.sessionLockStateProvider = std::move(options.sessionLockStateProvider);
    supervisor.statusDebounceScheduler = std::move(options.statusDebounceScheduler);
    supervisor.notifications = options.notifications;
    supervisor.hooks = options.supervisorHooks ? std::move(*options.supervisorHooks)
                       : options.startServices ? ListeningSupervisorHooks::live()
                                               : ListeningSupervisorHooks{};
    // Suspension takes the trail down as a dismissed gesture does; the state exists only after
    // the supervisor, so the hook finds it through a cell filled below.
    auto cell = std::make_shared<std::weak_ptr<AppState>>();
    auto dismiss = std::move(supervisor.hooks.dismissGestureTrail);
    supervisor.hooks.dismissGestureTrail = [cell, dismiss] {
        if (auto state = cell->lock()) state->gestureDidDismiss();
        if (dismiss) dismiss();
    };
    // Turning the switcher off (or pausing) closes a panel that is open: the listening
    // environment's cancel reaches the program's own panel too.
    if (supervisor.listening) {
        auto cancel = std::move(supervisor.listening->cancelWindowSwitcher);
        supervisor.listening->cancelWindowSwitcher = [cell, cancel] {
            if (auto state = cell->lock()) {
                const auto& panel = state->windows().switcher;
                if (panel && panel->currentSessionID()) panel->cancelSession();
            }
            if (cancel) cancel();
        };
    }
    auto dismissTeach = std::move(supervisor.hooks.dismissClickTeach);
    supervisor.hooks.dismissClickTeach = [cell, dismissTeach] {
        if (auto state = cell->lock()) {
            const auto& panel = state->windows().clickTeach;
            if (panel && panel->isPresenting()) panel->dismiss(false);
        }
        if (dismissTeach) dismissTeach();
    };
    supervisor.hooks.presentAIAction = [cell](AIActionType kind, const std::optional<std::string>& prompt, const platform::Rect& rect) {
        if (auto state = cell->lock()) state->presentAIAction(kind, prompt, rect);
    };
    if (!supervisor.hooks.presentWindowSwitcherFromGesture) {
        supervisor.hooks.presentWindowSwitcherFromGesture = [cell](WindowSwitcherScope scope, const WindowSwitcherConfig& config,
                                                                   std::optional<platform::ProcessID> target) {
            auto state = cell->lock();
            return state ? state->windows().switcher->presentFromGesture(scope, config, target) : ActionExecutionResult::cancelled();
        };
    }
    std::shared_ptr<AppState> state(new AppState(options, std::move(supervisor)));
    *cell = state;
    state->construct(options);
    return state;
}

AppState::AppState(Options& options, ListeningSupervisorOptions supervisorOptions)
    : ListeningSupervisor(std::move(supervisorOptions)), configuration_(std::move(options.configuration)) {
    setNotificationObject(static_cast<const void*>(this));
}

AppState::~AppState() {
    trailPresentationTimer_.cancel();
    for (auto token : {brightnessObserver_, actionDiagnosticObserver_}) {
        if (token) platform::NotificationCenter::defaultCenter().removeObserver(token);
    }
    if (configurationObserver_ && configuration_.notifications) {
        configuration_.notifications->removeObserver(configurationObserver_);
    }
    if (servicesEnabled()) {
        // Nothing of the engine may call into a state that is gone.
        if (engine_.setEventTapDelegate) engine_.setEventTapDelegate(nullptr);
        if (engine_.setMultitouchDelegate) engine_.setMultitouchDelegate(nullptr);
    }
}

void AppState::construct(Options& options) {
    traceStep_ = std::move(options.traceStep);
    isTestProcess_ = options.isTestProcess;
    scrollConflictRunning_ = options.scrollConflictRunning ? std::move(options.scrollConflictRunning) : [] {
        return !GestureConflictDetector::shared().detectScrollConflicts().empty();
    };
    windowManagerConflictRunning_ = options.windowManagerConflictRunning ? std::move(options.windowManagerConflictRunning) : [] {
        return !GestureConflictDetector::shared().detectWindowManagerConflicts().empty();
    };
    externalSwitcherRunning_ = options.externalSwitcherRunning ? std::move(options.externalSwitcherRunning)
                                                               : [] { return GestureConflictDetector::shared().isExternalAltTabRunning(); };
    externalSwitcherName_ = options.externalSwitcherName ? std::move(options.externalSwitcherName)
                                                         : [] { return GestureConflictDetector::shared().runningExternalSwitcher(); };
    // 1. Initial values; the windows.
    windows_ = options.windows ? std::move(*options.windows) : AppWindows::recording();
    imports_ = options.imports ? std::move(*options.imports) : AppImportEnvironment::live();
    // 2-3. The configuration environment is stored; the consent gate is its own or a new one.
    privacy_ = configuration_.privacy ? configuration_.privacy
                                      : std::make_shared<RuntimePrivacy>(configuration_.read ? configuration_.read()
                                                                                             : AppConfig::defaultConfig());
    engine_ = options.engine ? std::move(*options.engine)
                             : (servicesEnabled() ? AppStateEngineEnvironment::live() : AppStateEngineEnvironment::inert());
    // 12. A permission relaunch attempt within 300 s, or a relaunch made to repair permissions.
    didRelaunchForPermissionsRecently = relaunchedForPermissionsRecently(
        listeningDefaults(), platform::clock().wall(), options.isTestProcess, [](const char* name) -> std::optional<std::string> {
            const char* value = std::getenv(name);
            return value ? std::optional<std::string>(value) : std::nullopt;
        });
    // 14. The configuration, with the key from the secret store when the stored one is empty.
    config = configuration_.read ? configuration_.read() : AppConfig::defaultConfig();
    if (!config.ai.credentialReference && config.ai.apiKey.empty() && configuration_.loadAPIKey) {
        if (auto key = configuration_.loadAPIKey(); key && !key->empty()) config.ai.apiKey = *key;
    }
    lastAppliedConfiguration = config;
    // 15. The trail's stroke display.
    windows_.trail->setStrokeVisible(config.general.showGestureTrail);
    // 16. The interface language.
    if (configuration_.setLanguage) configuration_.setLanguage(config.general.appLanguage);
    // 17. The configuration observer.
    if (options.observeConfigurationChanges) observeConfigurationChanges();
    // 18. The listening switch: off for this run when the configuration could not be read.
    restoreListeningSwitch(configuration_.hasStartupReadError && configuration_.hasStartupReadError());
    // 19. Grants.
    readInitialGrants();
    // 21. Input health.
    observeInputHealth();
    // 22. A passive state applies what it was given and stops here.
    if (!servicesEnabled()) {
        applyListeningState();
        establishInitialStatus();
        return;
    }
    // 23. The engine wiring, in this order.
    std::weak_ptr<AppState> weak = weak_from_this();
    trace("warmUpKeyboardLayout");
    engine_.warmUpKeyboardLayout();
    trace("setEventTapDelegate");
    engine_.setEventTapDelegate(this);
    trace("setPracticeRectProviders");
    engine_.setPracticeRectProviders([] { return AppStateEngineEnvironment::Rects{}; },
                                     [](std::optional<std::uint32_t>) { return AppStateEngineEnvironment::Rects{}; });
    trace("refreshProcessTableNow");
    engine_.refreshProcessTableNow();
    trace("refreshGeometryAndFrontmostNow");
    engine_.refreshGeometryAndFrontmostNow();
    trace("setTapPracticeAndBypass");
    engine_.setTapPracticeAndBypass(
        [weak] {
            auto state = weak.lock();
            return state && state->isPracticePanelActive();
        },
        [weak](platform::Point point) {
            auto state = weak.lock();
            return state && state->shouldBypassGestureAtPoint(point);
        });
    trace("setMultitouchDelegate");
    engine_.setMultitouchDelegate(this);
    trace("setDispatcherHooks");
    engine_.setDispatcherHooks(this);
    trace("startWindowRecency");
    engine_.startWindowRecency();
    trace("bindClickTeach");
    engine_.bindClickTeach(this);
    bindClickTeachPanel();
    trace("setEmergencyShortcutHook");
    engine_.setEmergencyShortcutHook(this);
    trace("installEmergencyKeyMonitors");
    installEmergencyKeyMonitors();
    trace("bindVoiceStateCallback");
    bindVoiceStateCallback();
    trace("applyListeningState");
    applyListeningState();
    // The trigger's grab is asked for: what listening does not need comes after it. The learning
    // store opens its database and the usage store starts reading its counts.
    trace("setKeyboardLearningEnabled");
    engine_.setKeyboardLearningEnabled(config.general.enableKeyboardShortcutLearning);
    trace("establishInitialStatus");
    establishInitialStatus();
    if (isEnabled && (!isAccessibilityGranted || !isGestureTapRunning || !isPostEventGranted)) {
        trace("startPermissionPolling");
        startPermissionPolling();
    }
    trace("observeSystemChanges");
    observeSystemChanges();
    trace("observeActionDiagnostics");
    observeActionDiagnostics();
    // The front application's menus are read for the shortcuts they list once the launch has
    // returned, as when another application comes to the front.
    trace("handleFrontmostApplicationChange");
    platform::MainLoop::shared().post([weak] {
        if (auto state = weak.lock()) state->frontmostApplicationDidChange();
    });
    // The first start's look for tools that would fight ours reads every running process and the
    // window manager's settings: it waits until listening is up and the launch has returned, so
    // the trigger's grab and the first stroke never wait for it. What it switches off is applied
    // to the running program as any change of the settings is.
    trace("runFirstLaunchConflictCheck");
    if (!isTestProcess_) {
        platform::MainLoop::shared().post([weak] {
            if (auto state = weak.lock()) state->runFirstLaunchConflictCheck(platform::UserDefaults::standard());
        });
    }
}

void AppState::observeConfigurationChanges() {
    if (!configuration_.notifications) return;
    std::weak_ptr<AppState> weak = weak_from_this();
    configurationObserver_ = configuration_.notifications->addObserver(
        std::string(ConfigManager::configChangedNotification), std::nullopt, [weak](const platform::Notification&) {
            platform::MainLoop::shared().post([weak] {
                if (auto state = weak.lock()) state->applyStoredConfiguration();
            });
        });
}

void AppState::frontmostApplicationDidChange() {
    const AppConfig current = readCurrentConfiguration();
    handleFrontmostApplicationChange(current, privacy_->isDenied(RuntimePrivacy::Field::shortcutLearning));
}

AppConfig AppState::readCurrentConfiguration() {
    auto current = configuration_.read ? configuration_.read() : config;
    if (!configuration_.privacy) privacy_->update(current);
    return current;
}

} // namespace morvane::app
