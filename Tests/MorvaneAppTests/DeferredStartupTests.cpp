/*
 * Exercises the work done after the app state is built at launch, and the relaunch bookkeeping
 * that decides where that launch lands. The fixture tests build a state, call runDeferredStartup
 * with a faked environment, then read the outcome from the window log, the alert answers and two
 * counters. The pending destination and the guide flag live in the process-wide standard defaults,
 * so they have to be cleared around each test. The two plain tests at the end drive AppRelauncher
 * directly, with explicit times and with the spawn and the quit replaced by lambdas.
 */
#include "AppStateFixture.hpp"

#include "MorvaneApp/AppState/AppLaunchSequence.hpp"
#include "MorvaneApp/AppState/AppRelauncher.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <gtest/gtest.h>

namespace morvane::app::testing {
namespace {

class DeferredStartupTest : public AppStateTest {
protected:
    // The keys are removed before the test too, so a value left by an earlier test in the same
    // process cannot turn a new-user launch into a returning one.
    void SetUp() override {
        AppStateTest::SetUp();
        defaults().remove(AppState::completedQuickStartGuideKey);
        AppRelauncher::clearPendingDestination(defaults());
    }
    // The listening switch is removed here as well, because a test that resumes or pauses
    // listening may leave it behind. The keys go before the base class tears down.
    void TearDown() override {
        defaults().remove(AppState::completedQuickStartGuideKey);
        defaults().remove(ListeningSupervisor::listeningEnabledKey);
        AppRelauncher::clearPendingDestination(defaults());
        AppStateTest::TearDown();
    }
    static platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }
    // The lambdas capture this, so the returned environment must not outlive the fixture. They
    // read the members when called, which lets a test change loadError or the clock after building
    // it.
    DeferredStartupEnvironment environment() {
        DeferredStartupEnvironment environment;
        environment.defaults = &defaults();
        environment.lastSaveError = [this] { return loadError; };
        // Models a reload whose outcome the test picked beforehand: an empty reloadError clears
        // both the load error and the read-error flag, and a set one keeps both in place.
        environment.reloadConfiguration = [this] {
            ++reloads;
            loadError = reloadError;
            configuration.startupReadError = reloadError.has_value();
        };
        // The same clock stamps the saved destinations below, so an age of 3 or 46 seconds is
        // exact and does not depend on how fast the test runs.
        environment.now = [this] { return clock().wall(); };
        environment.scheduleCrashReportPrompt = [this] { ++crashPrompts; };
        environment.isTestProcess = false;
        return environment;
    }

    std::optional<std::string> loadError;
    // What the next reload will report. Left empty, the retry succeeds.
    std::optional<std::string> reloadError;
    int reloads = 0;
    int crashPrompts = 0;
};

const std::string inlinePack = "fenro://import?data=eyJhIjoxfQ";  // {"a":1}

TEST_F(DeferredStartupTest, RecoveryAlertShowsAsAWindowWithoutAKeyWindowAndRetryResumesListening) {
    loadError = "database is unreadable";
    configuration.startupReadError = true;
    makeState(stateOptions());
    ASSERT_FALSE(state->isEnabled);
    // A reference, not a copy: the checks before and after the retry read the same growing list.
    const auto& handed = previewedPacks;
    std::vector<std::string> pending{inlinePack};
    AppLaunchSequence::runDeferredStartup(*state, environment(), pending);

    // No key window: the alert is a window of its own, never silently dropped.
    ASSERT_EQ(windows.log->calls("alert").size(), 1u);
    EXPECT_EQ(windows.log->calls("alert").front().operation, "window");
    EXPECT_EQ(windows.log->calls("settings", "open").size(), 1u);
    // The queue is emptied although nothing has been previewed yet, so the link must be held
    // elsewhere until the configuration can be read.
    EXPECT_TRUE(pending.empty());
    EXPECT_TRUE(handed.empty());

    // Retry succeeds: listening resumes as the user left it, and the queued link is handed on.
    ASSERT_TRUE(windows.alerts->answer(AlertPresenter::firstButton));
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(state->isEnabled);
    EXPECT_EQ(state->presentedListeningStatus(), ListeningUIStatus::healthy);
    // The handler gets the decoded JSON text, not the link that carried it.
    EXPECT_EQ(handed, std::vector<std::string>{"{\"a\":1}"});
    EXPECT_TRUE(windows.log->calls("toast", "showError").empty());
}

TEST_F(DeferredStartupTest, FailedRetryShowsTheErrorToastAndStaysPaused) {
    // Both are set, so the first read fails and the reload behind the retry button fails again.
    loadError = reloadError = "still unreadable";
    configuration.startupReadError = true;
    makeState(stateOptions());
    std::vector<std::string> pending;
    AppLaunchSequence::runDeferredStartup(*state, environment(), pending);
    windows.alerts->answer(AlertPresenter::firstButton);
    EXPECT_FALSE(state->isEnabled);
    const auto errors = windows.log->calls("toast", "showError");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.front().detail, L10n::tr("config.startup.recovery_detail"));
    // "Stay paused" changes nothing.
    state.reset();
    windows.log->clear();
    // The failed reload left startupReadError set, so this second state also starts paused and
    // shows the alert again.
    makeState(stateOptions());
    AppLaunchSequence::runDeferredStartup(*state, environment(), pending);
    windows.alerts->answer(AlertPresenter::firstButton + 1);
    EXPECT_FALSE(state->isEnabled);
    EXPECT_TRUE(windows.log->calls("toast").empty());
}

TEST_F(DeferredStartupTest, DestinationsAndPlainLaunches) {
    // In expectedWindow, an empty string means no window at all, and a settings entry is
    // "settings:" followed by the detail the log recorded.
    struct Case {
        const char* name;
        std::optional<RelaunchDestination> destination;
        double savedSecondsAgo;
        bool guideCompleted;
        bool healthy;
        std::string expectedWindow;
        bool toast;
    };
    // Three seconds is a fresh destination and 46 is past the age limit. Only the menu restart
    // depends on health: it opens no window when healthy and the home page when not.
    const Case cases[] = {
        {"new user: onboarding, no crash offer", std::nullopt, 0, false, true, "onboarding", false},
        {"returning user: the crash offer", std::nullopt, 0, true, true, "", false},
        {"menu restart, healthy: toast only", RelaunchDestination::statusBar(), 3, true, true, "", true},
        {"menu restart, unhealthy: home page", RelaunchDestination::statusBar(), 3, true, false, "settings:home", false},
        {"about", RelaunchDestination::about(), 3, true, true, "settings:4:2", true},
        {"onboarding step", RelaunchDestination::onboarding(3), 3, true, true, "onboarding", true},
        {"too old: a plain launch", RelaunchDestination::home(), 46, true, true, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        windows.log->clear();
        crashPrompts = 0;
        fake->accessibility = c.healthy;
        if (c.guideCompleted) defaults().setBool(AppState::completedQuickStartGuideKey, true);
        else defaults().remove(AppState::completedQuickStartGuideKey);
        // The save is backdated rather than the clock moved: with a wall time of T, the stamp is T
        // - 3 or T - 46.
        if (c.destination) AppRelauncher::savePendingDestination(*c.destination, defaults(), clock().wall() - c.savedSecondsAgo);
        makeState(stateOptions());
        std::vector<std::string> pending;
        AppLaunchSequence::runDeferredStartup(*state, environment(), pending);
        std::string window;
        if (!windows.log->calls("onboarding", "show").empty()) window = "onboarding";
        // Checked second, so if both windows were opened the settings entry wins and an onboarding
        // case fails.
        if (auto opened = windows.log->calls("settings", "open"); !opened.empty()) window = "settings:" + opened.front().detail;
        EXPECT_EQ(window, c.expectedWindow);
        // The notice of a command carried out, whose title reads "Executed: Restarted — …".
        const auto toasts = windows.log->calls("toast", "showResult");
        EXPECT_EQ(!toasts.empty(), c.toast);
        if (c.toast && !toasts.empty()) {
            EXPECT_EQ(toasts.front().detail, "Restarted — permissions are now active (verified)");
        }
        EXPECT_TRUE(windows.log->calls("toast", "showCompleted").empty());
        // An expired destination counts as no destination: the 46-second case is a plain launch
        // with the guide completed and expects one crash prompt, while the 3-second cases expect
        // none.
        const bool plainLaunch = !c.destination || c.savedSecondsAgo > AppRelauncher::defaultPendingMaxAge;
        EXPECT_EQ(crashPrompts, plainLaunch && c.guideCompleted ? 1 : 0);
        // The key is gone in every case, also where the destination was too old to use, so it
        // cannot steer a later launch.
        EXPECT_FALSE(defaults().contains(AppRelauncher::pendingDestinationKey));
        state.reset();
    }
}

TEST_F(DeferredStartupTest, QueuedAddressesFollowTheDestinationHandling) {
    defaults().setBool(AppState::completedQuickStartGuideKey, true);
    makeState(stateOptions());
    const auto& handed = previewedPacks;
    // The two equal links are both handed on, as duplicates are not merged. The one that points to
    // a plain http address is dropped, which makes two out of three.
    std::vector<std::string> pending{inlinePack, "fenro://import?url=http://fenro.app/not-secure", inlinePack};
    AppLaunchSequence::runDeferredStartup(*state, environment(), pending);
    EXPECT_EQ(handed.size(), 2u);
    EXPECT_TRUE(pending.empty());
}

TEST(AppRelauncher, PendingDestinationAges) {
    auto& defaults = platform::UserDefaults::standard();
    struct Case {
        double age;
        bool kept;
    };
    // The stamp is 1000, so these ages read it at 1044, 1046, 996 and 994. A clock that went back
    // by 4 seconds is tolerated, one that went back by 6 is not.
    for (const auto& c : {Case{44, true}, Case{46, false}, Case{-4, true}, Case{-6, false}}) {
        SCOPED_TRACE(c.age);
        AppRelauncher::savePendingDestination(RelaunchDestination::home(), defaults, 1000);
        EXPECT_EQ(AppRelauncher::consumePendingDestination(defaults, 1000 + c.age).has_value(), c.kept);
        EXPECT_FALSE(defaults.contains(AppRelauncher::pendingDestinationKey));
    }
    // Written by hand to get a step that is out of range: -3 is read back as step 0 and does not
    // discard the destination.
    defaults.setString(AppRelauncher::pendingDestinationKey, "onboarding");
    defaults.setDouble(AppRelauncher::pendingTimestampKey, 1000);
    defaults.setInteger(AppRelauncher::pendingOnboardingStepKey, -3);
    EXPECT_EQ(AppRelauncher::consumePendingDestination(defaults, 1001), RelaunchDestination::onboarding(0));
    defaults.remove(AppRelauncher::onboardingResumeStepKey);
}

TEST(AppRelauncher, SpawnsOurOwnProgramWithoutAShellAndRestoresOnFailure) {
    auto& defaults = platform::UserDefaults::standard();
    // An earlier resume step, there to show that a failed relaunch towards step 4 puts back 1 and
    // does not simply delete the key.
    defaults.setInteger(AppRelauncher::onboardingResumeStepKey, 1);
    std::vector<RelaunchCommandSpec> spawned;
    // An error text stands for a failed spawn and an empty optional for a started one. The lambda
    // captures it by reference, so the reset further down turns the second attempt into a success.
    std::optional<std::string> spawnFailure = "no such file";
    int quits = 0;
    AppRelauncher relauncher({
        .executablePath = "/opt/fenro/bin/../bin/fenro",
        .arguments = {"--backend=x11"},
        .currentPID = 4242,
        .defaults = &defaults,
        .now = [] { return 5000.0; },
        .fileExists = [](const std::string&) { return true; },
        .spawnDetached = [&](const RelaunchCommandSpec& command) {
            spawned.push_back(command);
            return spawnFailure;
        },
        .terminateApp = [&] { ++quits; },
    });
    auto failed = relauncher.relaunch(RelaunchDestination::onboarding(4), "onboarding_permission");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->kind, RelaunchError::Kind::spawnFailed);
    EXPECT_EQ(defaults.value(AppRelauncher::onboardingResumeStepKey), nlohmann::json(1));
    EXPECT_FALSE(defaults.contains(AppRelauncher::pendingDestinationKey));
    // The flag has to drop after a failure, or the second attempt would be refused as already
    // relaunching.
    EXPECT_FALSE(relauncher.isRelaunching());

    spawnFailure.reset();
    EXPECT_FALSE(relauncher.relaunch(RelaunchDestination::statusBar(), "menu restart; rm -rf /"));
    // Two, because the failed attempt reached the spawn call as well.
    ASSERT_EQ(spawned.size(), 2u);
    // The path is normalised: "bin/../bin" collapses to "bin".
    EXPECT_EQ(spawned.back().executablePath, "/opt/fenro/bin/fenro");
    EXPECT_EQ(spawned.back().arguments, std::vector<std::string>{"--backend=x11"});
    const auto& environment = spawned.back().environment;
    // The reason is reduced before it goes into the environment: from "menu restart; rm -rf /" the
    // spaces, the semicolon and the slash are dropped, while letters and the hyphen stay.
    EXPECT_NE(std::find(environment.begin(), environment.end(), std::pair<std::string, std::string>{"FENRO_RELAUNCH_REASON", "menurestartrm-rf"}),
              environment.end());
    // One quit for two attempts: the app ends only once the new process has started.
    EXPECT_EQ(quits, 1);
    // After a success the relauncher stays in the relaunching state, so another request is
    // refused.
    EXPECT_EQ(relauncher.relaunch(RelaunchDestination::home(), "again")->kind, RelaunchError::Kind::alreadyRelaunching);
    AppRelauncher::clearPendingDestination(defaults);
    defaults.remove(AppRelauncher::onboardingResumeStepKey);
}

} // namespace
} // namespace morvane::app::testing
