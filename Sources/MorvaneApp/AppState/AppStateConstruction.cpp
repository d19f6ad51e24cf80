#include "MorvaneApp/AppState/AppState.hpp"

#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "MorvaneCore/Storage/RuntimePrivacy.hpp"
#include "MorvaneCore/Storage/RuntimeStorage.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/UserDefaults.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>

namespace morvane::app {
namespace {

bool environmentMarksRelaunch() {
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
    std::shared_ptr<AppState> state(new AppState(options));
    state->construct(options);
    return state;
}

AppState::AppState(Options& options) : configuration_(std::move(options.configuration)) {}

AppState::~AppState() {
    trailPresentationTimer_.cancel();
    if (configurationObserver_ && configuration_.notifications) {
        configuration_.notifications->removeObserver(configurationObserver_);
    }
    for (auto token : notificationTokens_) platform::NotificationCenter::defaultCenter().removeObserver(token);
    if (servicesEnabled_) {
        // Nothing of the engine may call into a state that is gone.
        if (engine_.setEventTapDelegate) engine_.setEventTapDelegate(nullptr);
        if (engine_.setMultitouchDelegate) engine_.setMultitouchDelegate(nullptr);
    }
}

void AppState::construct(Options& options) {
    traceStep_ = std::move(options.traceStep);
    // 1. Initial values; the windows.
    windows_ = options.windows ? std::move(*options.windows) : AppWindows::recording();
    // 2-3. The configuration environment is stored; the consent gate is its own or a new one.
    privacy_ = configuration_.privacy ? configuration_.privacy
                                      : std::make_shared<RuntimePrivacy>(configuration_.read ? configuration_.read() : AppConfig::defaultConfig());
    // 5. Listening: the given environment, else the live one with services, else none.
    if (options.listening) {
        listening_ = std::move(options.listening);
    } else if (options.startServices) {
        listening_ = AppListeningEnvironment::live(options.defaults ? *options.defaults : platform::UserDefaults::standard());
    }
    // 6. Delays, clamped.
    stalePermissionDebounceDelay_ = clampedDelay(options.stalePermissionDebounceDelay);
    statusUnhealthyDebounceDelay_ = clampedDelay(options.statusUnhealthyDebounceDelay);
    activationSettleDelay_ = clampedDelay(options.activationSettleDelay);
    // 7. The clock.
    uptimeProvider_ = options.uptimeProvider ? std::move(options.uptimeProvider) : [] { return platform::clock().uptime(); };
    // 10. Services.
    servicesEnabled_ = options.startServices;
    engine_ = options.engine ? std::move(*options.engine)
                             : (servicesEnabled_ ? AppStateEngineEnvironment::live() : AppStateEngineEnvironment::inert());
    // 11. The defaults of the listening keys.
    defaults_ = listening_ && listening_->defaults ? listening_->defaults
                : options.defaults                 ? options.defaults
                                                   : &platform::UserDefaults::standard();
    // 12. A permission relaunch attempt within 300 s (either side), or a relaunched process.
    if (auto attempt = defaults_->doubleValue(lastRelaunchAttemptKey); attempt && *attempt > 0 &&
                                                                       std::abs(platform::clock().wall() - *attempt) <= 300) {
        didRelaunchForPermissionsRecently = true;
    } else {
        didRelaunchForPermissionsRecently = !options.isTestProcess && options.isRelaunchEnvironment;
    }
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
    // 18. The listening switch: stored Bool, else whether there is a listening environment; off
    // for this run (not written back) when the stored configuration could not be read.
    if (auto stored = defaults_->value(listeningEnabledKey); stored && stored->is_boolean()) {
        isEnabled = stored->get<bool>();
    } else {
        isEnabled = listening_.has_value();
    }
    if (servicesEnabled_ && configuration_.hasStartupReadError && configuration_.hasStartupReadError()) isEnabled = false;
    // 19. Grants.
    isAccessibilityGranted = listening_ && listening_->accessibilityGranted ? listening_->accessibilityGranted() : false;
    isInputMonitoringGranted = listening_ && listening_->inputMonitoringGranted ? listening_->inputMonitoringGranted() : false;
    isPostEventGranted = listening_ && listening_->postEventGranted ? listening_->postEventGranted() : true;
    // 21. Input health.
    std::weak_ptr<AppState> weak = weak_from_this();
    notificationTokens_.push_back(platform::NotificationCenter::defaultCenter().addObserver(
        std::string(inputHealthChangedNotification), std::nullopt, [weak](const platform::Notification&) {
            platform::MainLoop::shared().post([weak] {
                if (auto state = weak.lock()) state->handleInputHealthChange();
            });
        }));
    // 22. A passive state applies what it was given and stops here.
    if (!servicesEnabled_) {
        applyListeningState();
        presentedListeningStatus = computeListeningStatus();
        return;
    }
    // 23. The engine wiring, in this order.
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
    engine_.setTapPracticeAndBypass([] { return false; }, [](platform::Point) { return false; });
    trace("setKeyboardLearningEnabled");
    engine_.setKeyboardLearningEnabled(config.general.enableKeyboardShortcutLearning);
    trace("setMultitouchDelegate");
    engine_.setMultitouchDelegate(this);
    trace("setDispatcherHooks");
    engine_.setDispatcherHooks(this);
    trace("startWindowRecency");
    engine_.startWindowRecency();
    trace("bindClickTeach");
    engine_.bindClickTeach(this);
    trace("setEmergencyShortcutHook");
    engine_.setEmergencyShortcutHook(this);
    trace("installEmergencyKeyMonitors");
    trace("runFirstLaunchConflictCheck");
    trace("bindVoiceStateCallback");
    trace("applyListeningState");
    applyListeningState();
    trace("initialListeningStatus");
    presentedListeningStatus = computeListeningStatus();
    trace("handleFrontmostApplicationChange");
    if (isEnabled && (!isAccessibilityGranted || !isGestureTapRunning || !isPostEventGranted)) {
        trace("startPermissionPolling");
    }
    trace("registerSystemObservers");
    trace("observeActionDiagnostics");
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

AppConfig AppState::readCurrentConfiguration() {
    auto current = configuration_.read ? configuration_.read() : config;
    if (!configuration_.privacy) privacy_->update(current);
    return current;
}

} // namespace morvane::app
