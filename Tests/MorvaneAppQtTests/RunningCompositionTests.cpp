// The running program's composition, made as main makes it, on the virtual desktop: every hook it
// must set is set, and the hooks it sets inert on purpose are the reviewed ones below.
#include "MorvaneApp/AppDelegate.hpp"
#include "MorvaneApp/AppLaunchGuard.hpp"
#include "MorvaneApp/AppState/AppListeningEnvironment.hpp"
#include "MorvaneApp/AppState/AppRelauncher.hpp"
#include "MorvaneApp/AppState/AISettings/ShortcutSuggestionsCardModel.hpp"
#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneApp/AppState/AppStateEngineEnvironment.hpp"
#include "MorvaneApp/AppState/General/GeneralSettingsEffects.hpp"
#include "MorvaneApp/AppState/Settings/VoicePageState.hpp"
#include "MorvaneApp/AppState/Switcher/WindowSwitcherController.hpp"
#include "MorvaneApp/AppState/ListeningSupervisor.hpp"
#include "MorvaneApp/DesktopBackendChoice.hpp"
#include "MorvaneApp/QtMainLoopDriver.hpp"
#include "MorvaneApp/SettingsSessions/AppConfigurationEnvironment.hpp"
#include "MorvaneApp/UI/Onboarding/OnboardingWindowController.hpp"
#include "MorvaneApp/UI/Settings/AI/AISettingsViewController.hpp"
#include "MorvaneApp/UI/Settings/General/GeneralSettingsPage.hpp"
#include "MorvaneApp/UI/Settings/Home/HomePage.hpp"
#include "MorvaneApp/UI/Settings/Snap/WindowSnapSettingsPage.hpp"
#include "MorvaneApp/UI/Settings/Switcher/WindowSwitcherSettingsPage.hpp"
#include "MorvaneApp/UI/StatusBar/AboutPage.hpp"
#include "MorvaneApp/UI/StatusBar/StatusBarController.hpp"
#include "MorvaneCore/EventTap/EventTapEnvironment.hpp"
#include "MorvaneCore/Windows/CooperativeAppActivation.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "Platform/Host/UserDefaults.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "QtTestApplication.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <typeinfo>
#include <string>
#include <utility>
#include <vector>

namespace morvane::app {
namespace {

// The hooks the running program sets inert on purpose, each with the reason it gives. A hook that
// becomes real leaves this list; a new inert one is added only with its reason reviewed.
const std::map<std::string, std::string>& reviewedInertHooks() {
    static const std::map<std::string, std::string> hooks = {
        {"Engine.startWindowRecency", "window recency is followed for the whole run from the launch"},
        {"Engine.bindClickTeach", "a taught click reaches the state as the tap's delegate"},
        {"GeneralEffects.openLoginItemsSettings", "an autostart entry needs no approval here, so no banner asks for the list"},
        {"HomePage.isSecureInputOn", "no desktop here tells when a password field holds the keyboard"},
        {"Listening.startWindowSwitcherObservation", "window recency is followed for the whole run from the launch, switcher on or off"},
        {"Listening.stopWindowSwitcherObservation", "window recency is followed for the whole run from the launch, switcher on or off"},
        {"Relaunch.teardownServices", "the application's own quit stops the services on its way out"},
        {"SelfActivation.ensureRegularPolicy", "this desktop has no activation policy to switch: the program's windows can always come forward"},
        {"SelfActivation.openSelfViaWorkspace", "opening our own executable would start a second instance rather than bring this one forward"},
        {"SelfActivation.syncAppKitActivation", "the toolkit learns of the activation from the window manager's focus change"},
        {"Supervisor.updateStatusMenu", "the tray menu follows the listening state's notice itself"},
        {"SwitcherCursor.applyArrowCursor", "the panel sets its own arrow pointer through the toolkit"},
        {"SwitcherCursor.clearObscuredCursorLatch", "X11 keeps no per-client hidden-until-moved pointer to clear"},
        {"SwitcherCursor.currentCursorSeed", "the panel's arrow is set once through the toolkit; no change of it is followed"},
        {"SwitcherCursor.forceShowHiddenCursor", "X11 keeps no per-client hidden pointer to show again"},
        {"SwitcherCursor.isCursorVisible", "X11 keeps no per-client hidden-until-moved pointer: it counts as visible"},
        {"SwitcherCursor.setBackgroundCursorAuthority", "an X11 client sets the pointer over its own windows without claiming it"},
    };
    return hooks;
}

// Hooks the walkthrough leaves unset in a test process only: a test never lists the person's
// processes nor opens boxes of its own. The running program's log says when one is unset there.
const std::set<std::string> unsetInATestProcessOnly = {
    "Walkthrough.scrollConflicts",
    "Walkthrough.showLoginFailure",
    "Walkthrough.presentWaitHint",
};

// The program as main starts it, on the virtual desktop.
class RunningCompositionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(installDesktopBackend(DesktopBackendKind::virtualDesktop, DesktopBackendEnvironment::live()));
        application();
        platform::MainLoop::shared().reset();
        driver = std::make_unique<QtMainLoopDriver>();
        delegate = std::make_unique<AppDelegate>(AppDelegate::LaunchOptions{
            .arguments = {},
            .openURLs = {},
            .instanceSocketPath = AppLaunchGuard::instanceSocketPath(RuntimeStorage::dataDirectory().string()),
            .quit = [this] { ++quits; },
            .restorePointerSpeed = [this] { ++pointerRestores; },
        });
        ASSERT_EQ(delegate->applicationDidFinishLaunching(), AppDelegate::LaunchOutcome::running);
    }
    void TearDown() override {
        if (delegate) delegate->applicationWillTerminate();
    }

    int quits = 0;
    int pointerRestores = 0;
    std::unique_ptr<QtMainLoopDriver> driver;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(RunningCompositionTest, EveryHookTheProgramNeedsIsSetAndEveryInertOneIsReviewed) {

    std::set<std::string> inertSeen;
    for (const auto& finding : delegate->composedHookFindings()) {
        if (finding.unset()) {
            if (unsetInATestProcessOnly.contains(finding.name)) continue;
            ADD_FAILURE() << finding.name << " is unset in the running program, or the recording stand-in";
            continue;
        }
        inertSeen.insert(finding.name);
        const auto reviewed = reviewedInertHooks().find(finding.name);
        if (reviewed == reviewedInertHooks().end()) {
            ADD_FAILURE() << finding.name << " is set inert (\"" << finding.inertReason << "\") and is not a reviewed one";
        } else {
            EXPECT_EQ(finding.inertReason, reviewed->second) << finding.name;
        }
    }
    for (const auto& [name, reason] : reviewedInertHooks()) {
        EXPECT_TRUE(inertSeen.contains(name)) << name << " is reviewed as inert but the program no longer sets it so";
    }
}

// The switcher's panel, made the first time it opens: the toolkit's window, every callback wired to
// the controller.
TEST_F(RunningCompositionTest, TheSwitcherPanelIsTheToolkitWindowWithEveryCallbackWired) {
    auto* controller = dynamic_cast<WindowSwitcherController*>(delegate->appState()->windows().switcher.get());
    ASSERT_NE(controller, nullptr);
    const auto& panel = controller->hudWindow();
    EXPECT_NE(typeid(panel), typeid(WindowSwitcherHUDWindow)) << "the recording panel";
    HookAudit audit;
    audit.enter("SwitcherPanel");
    panel.callbacks.auditHooks(audit);
    for (const auto& finding : audit.findings()) ADD_FAILURE() << finding.name << " is not wired";
}

// The main menu's key equivalents are bound in every window of the running program.
TEST_F(RunningCompositionTest, CtrlWClosesTheWindowInFrontAndCtrlQQuits) {
    // The window the launch put in front (the walkthrough, for a person who has not finished it),
    // else one of the test's own.
    QWidget own;
    spinUntil([] { return QApplication::activeWindow() != nullptr; }, 1000);
    if (!QApplication::activeWindow()) {
        own.show();
        own.activateWindow();
        spinUntil([&] { return QApplication::activeWindow() == &own; });
    }
    QPointer<QWidget> front = QApplication::activeWindow();
    ASSERT_TRUE(front);
    ASSERT_TRUE(front->isVisible());
    const auto press = [&](QWidget* target, int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::ControlModifier);
        QCoreApplication::sendEvent(target, &event);
    };
    press(front, Qt::Key_W);
    EXPECT_TRUE(!front || !front->isVisible()) << front->objectName().toStdString();
    own.show();
    own.activateWindow();
    spinUntil([&] { return QApplication::activeWindow() == &own; });
    press(&own, Qt::Key_Q);
    EXPECT_EQ(quits, 1);
}

// The quit waits for every mouse's own speed to be back, once, however often it is told: stopping
// the gestures only queues that work, which a process that ends may leave unrun.
TEST_F(RunningCompositionTest, QuittingWaitsForTheMiceToHaveTheirOwnSpeedAgain) {
    EXPECT_EQ(pointerRestores, 0);
    delegate->applicationWillTerminate();
    EXPECT_EQ(pointerRestores, 1);
    delegate->applicationWillTerminate();
    EXPECT_EQ(pointerRestores, 1);
}

// Each Restart the program offers reaches the relauncher with the word of where it was chosen,
// and the program quits once, through the quit the relauncher was given, after the new instance
// has started.
TEST_F(RunningCompositionTest, EachRestartTellsTheRelauncherWhereItWasChosen) {
    morvane::testing::TemporaryDirectory folder;
    platform::UserDefaults defaults("fenro", folder.path());
    std::vector<std::pair<RelaunchDestination, std::string>> asked;
    delegate->appState()->relauncher = [&](const RelaunchDestination& destination, const std::string& reason) -> std::optional<RelaunchError> {
        asked.emplace_back(destination, reason);
        // The relauncher of the running program, with the new instance started in words only.
        AppRelauncher relauncher({
            .executablePath = "/opt/fenro/bin/fenro",
            .currentPID = 4242,
            .defaults = &defaults,
            .now = [] { return 5000.0; },
            .fileExists = [](const std::string&) { return true; },
            .spawnDetached = [](const RelaunchCommandSpec&) -> std::optional<std::string> { return std::nullopt; },
            .terminateApp = AppRelauncher::shared().environment().terminateApp,
        });
        return relauncher.relaunch(destination, reason);
    };
    QAction* trayRestart = nullptr;
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* menu = qobject_cast<QMenu*>(widget)) {
            if (auto* action = menu->findChild<QAction*>(QStringLiteral("status_bar.menu.relaunch"))) trayRestart = action;
        }
    }
    ASSERT_TRUE(trayRestart) << "the tray menu's Restart";
    struct Row {
        const char* where;
        std::function<void()> choose;
        std::string reason;
    };
    const std::vector<Row> rows = {
        {"the tray menu's Restart", [&] { trayRestart->trigger(); }, "status_bar_permission"},
        {"the main menu's Restart", [&] { delegate->relaunchFromMainMenu(); }, "menu_restart"},
    };
    for (const auto& row : rows) {
        asked.clear();
        const int quitsBefore = quits;
        row.choose();
        QApplication::processEvents();
        ASSERT_EQ(asked.size(), 1u) << row.where;
        EXPECT_EQ(asked[0].first, RelaunchDestination::statusBar()) << row.where;
        EXPECT_EQ(asked[0].second, row.reason) << row.where;
        EXPECT_EQ(quits, quitsBefore + 1) << row.where;
    }
}

// The members an aggregate has, counted by how many initialisers its braces take.
struct AnyMember {
    template <class T>
    operator T() const;
};

template <class T, std::size_t... I>
constexpr bool takesInitialisers(std::index_sequence<I...>) {
    return requires { T{(void(I), AnyMember{})...}; };
}

template <class T, std::size_t N = 0>
constexpr std::size_t memberCount() {
    if constexpr (!takesInitialisers<T>(std::make_index_sequence<N + 1>{})) {
        return N;
    } else {
        return memberCount<T, N + 1>();
    }
}

template <class Environment>
std::size_t membersNamed() {
    HookAudit audit;
    audit.enter("counted");
    Environment{}.auditHooks(audit);
    return audit.visited();
}

// A member added to an environment and not named in its auditHooks would escape the look above.
TEST(RunningComposition, EachEnvironmentNamesEveryMemberItHas) {
    struct Row {
        const char* environment;
        std::size_t members;
        std::size_t named;
    };
    const Row rows[] = {
        {"EventTap", memberCount<EventTapEnvironment>(), membersNamed<EventTapEnvironment>()},
        {"Listening", memberCount<AppListeningEnvironment>(), membersNamed<AppListeningEnvironment>()},
        {"Engine", memberCount<AppStateEngineEnvironment>(), membersNamed<AppStateEngineEnvironment>()},
        {"Supervisor", memberCount<ListeningSupervisorHooks>(), membersNamed<ListeningSupervisorHooks>()},
        {"Relaunch", memberCount<AppRelauncher::Environment>(), membersNamed<AppRelauncher::Environment>()},
        {"Configuration", memberCount<AppConfigurationEnvironment>(), membersNamed<AppConfigurationEnvironment>()},
        {"SelfActivation", memberCount<SelfActivationEnvironment>(), membersNamed<SelfActivationEnvironment>()},
        {"Windows", memberCount<AppWindows>(), membersNamed<AppWindows>()},
        {"Walkthrough", memberCount<OnboardingWindowController::Environment>(), membersNamed<OnboardingWindowController::Environment>()},
        {"StatusBar", memberCount<StatusBarController::Environment>(), membersNamed<StatusBarController::Environment>()},
        {"HomePage", memberCount<HomePage::Environment>(), membersNamed<HomePage::Environment>()},
        {"AboutPage", memberCount<AboutPage::Environment>(), membersNamed<AboutPage::Environment>()},
        {"Switcher", memberCount<WindowSwitcherControllerEnvironment>(), membersNamed<WindowSwitcherControllerEnvironment>()},
        {"SwitcherCursor", memberCount<WindowSwitcherCursorEnvironment>(), membersNamed<WindowSwitcherCursorEnvironment>()},
        {"SwitcherPanel", memberCount<WindowSwitcherHUDWindow::Callbacks>(), membersNamed<WindowSwitcherHUDWindow::Callbacks>()},
        {"GeneralPage", memberCount<GeneralSettingsPage::Options>(), membersNamed<GeneralSettingsPage::Options>()},
        {"GeneralEffects", memberCount<GeneralSettingsEffects>(), membersNamed<GeneralSettingsEffects>()},
        {"AIPage", memberCount<AISettingsViewController::Probes>(), membersNamed<AISettingsViewController::Probes>()},
        {"AISuggestions", memberCount<ShortcutSuggestionsCardModel::Environment>(), membersNamed<ShortcutSuggestionsCardModel::Environment>()},
        {"AISuggestions.ai", memberCount<AIConfigurationEnvironment>(), membersNamed<AIConfigurationEnvironment>()},
        {"AISuggestions.streamClient", memberCount<AIStreamClient>(), membersNamed<AIStreamClient>()},
        {"VoicePage", memberCount<VoicePermissionClient>(), membersNamed<VoicePermissionClient>()},
        {"SwitcherPage", memberCount<WindowSwitcherSettingsPage::Services>(), membersNamed<WindowSwitcherSettingsPage::Services>()},
        {"SnapPage", memberCount<WindowSnapSettingsPage::Services>(), membersNamed<WindowSnapSettingsPage::Services>()},
    };
    for (const auto& row : rows) EXPECT_EQ(row.named, row.members) << row.environment;
}

} // namespace
} // namespace morvane::app
