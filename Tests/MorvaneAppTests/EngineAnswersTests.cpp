/*
 * Replaces single hooks of a listening supervisor and checks what its switcher, AI action,
 * practice and menu preparation entry points do on the main loop, from another thread and after
 * the supervisor is gone. A test builds the supervisor through one helper, calls it or a hook it
 * hands out, and turns the main loop by hand to let queued work run. The last two tests also
 * install a virtual desktop for the whole process, and put an empty platform back before they end.
 */
#include "ListeningFixture.hpp"

#include "Platform/Virtual/VirtualDesktop.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace morvane::app::testing {
namespace {

class EngineAnswersTest : public ListeningTest {
protected:
    // Starts from the fixture's usual options and lets the test change the hooks before the
    // supervisor is built. The change has to happen here, because the options are moved into
    // `make` and altering them later would reach nothing.
    ListeningSupervisor& makeWith(std::function<void(ListeningSupervisorHooks&)> change) {
        auto opts = options();
        change(opts.hooks);
        return make(std::move(opts));
    }
};

TEST_F(EngineAnswersTest, ASwitcherRequestDuringAPresentationIsCancelled) {
    // The hook below needs the supervisor, which does not exist yet. It captures this pointer by
    // reference, so the pointer must be set before the hook first runs.
    ListeningSupervisor* self = nullptr;
    std::vector<ActionExecutionResult> nested;
    auto& s = makeWith([&](ListeningSupervisorHooks& hooks) {
        hooks.presentWindowSwitcherFromGesture = [&](WindowSwitcherScope scope, const WindowSwitcherConfig&,
                                                     std::optional<platform::ProcessID>) {
            // Runs while the outer presentation is still on the stack. The nested answer is only
            // recorded here and compared after the outer call has returned its own result.
            nested.push_back(self->presentWindowSwitcherFromAction(scope, std::nullopt));
            return ActionExecutionResult::completed();
        };
    });
    self = &s;
    const auto hook = s.makeWindowSwitcherHook();
    EXPECT_EQ(hook(WindowSwitcherScope::allWindows, 42), ActionExecutionResult::completed());
    EXPECT_EQ(nested, std::vector<ActionExecutionResult>{ActionExecutionResult::cancelled()});
    // The marker for a running presentation must not outlast the call, whichever of the two
    // requests ended first.
    EXPECT_FALSE(s.isPresentingWindowSwitcherFromAction());
}

TEST_F(EngineAnswersTest, FromAnotherThreadTheSwitcherIsSubmittedAndPresentedOnTheMainLoop) {
    int presented = 0;
    auto& s = makeWith([&](ListeningSupervisorHooks& hooks) {
        hooks.presentWindowSwitcherFromGesture = [&](WindowSwitcherScope, const WindowSwitcherConfig&,
                                                     std::optional<platform::ProcessID>) {
            ++presented;
            return ActionExecutionResult::completed();
        };
    });
    const auto hook = s.makeWindowSwitcherHook();
    // Starts with a result that is not expected, so a hook that never ran could not pass the
    // check.
    ActionExecutionResult answer = ActionExecutionResult::failed("not run");
    // Joining before `answer` is read makes the write visible and rules out a race. The loop has
    // not turned yet, so the request is queued and nothing has been presented.
    std::thread([&] { answer = hook(WindowSwitcherScope::activeAppWindows, std::nullopt); }).join();
    EXPECT_EQ(answer, ActionExecutionResult::submitted());
    EXPECT_EQ(presented, 0);
    loop().runUntilIdle();
    EXPECT_EQ(presented, 1);
    // The hook outlives the supervisor. Calling it afterwards must give a cancelled result instead
    // of reaching into the destroyed object.
    supervisor.reset();
    EXPECT_EQ(hook(WindowSwitcherScope::allWindows, std::nullopt), ActionExecutionResult::cancelled());
}

TEST_F(EngineAnswersTest, TheAIHookPresentsOnALaterTurnAndNotAfterTheStateIsGone) {
    int presented = 0;
    auto& s = makeWith([&](ListeningSupervisorHooks& hooks) {
        hooks.presentAIAction = [&](AIActionType, const std::optional<std::string>&, const platform::Rect&) { ++presented; };
    });
    const auto hook = s.makeAIActionHook();
    // Even when called from the main thread the hook only queues the presentation, so the count
    // stays 0 until the loop runs.
    hook(AIActionType{}, std::nullopt, {}, {});
    EXPECT_EQ(presented, 0);
    loop().runUntilIdle();
    EXPECT_EQ(presented, 1);
    // Queues a second presentation and destroys the supervisor before the loop turns. The queued
    // work must notice this, so the count stays at 1.
    hook(AIActionType{}, std::nullopt, {}, {});
    supervisor.reset();
    loop().runUntilIdle();
    EXPECT_EQ(presented, 1);
}

TEST_F(EngineAnswersTest, PracticeAnswersComeFromTheWindowsOnTheMainLoopAndTheMirrorElsewhere) {
    auto& s = makeWith([](ListeningSupervisorHooks& hooks) {
        hooks.activePracticeCount = [] { return 1; };
        hooks.practiceSurfaceContains = [](platform::Point p) { return p.x < 10; };
    });
    // The test's own thread counts as the main loop, so these answers come from the two hooks: one
    // window is active, x = 5 lies on its surface and x = 50 does not.
    EXPECT_TRUE(s.isPracticePanelActive());
    EXPECT_TRUE(s.shouldBypassGestureAtPoint({5, 5}));
    EXPECT_FALSE(s.shouldBypassGestureAtPoint({50, 5}));
    // Starts as true, so the false checked below must have been written by the thread.
    bool fromTap = true;
    std::thread([&] { fromTap = s.isPracticePanelActive(); }).join();
    EXPECT_FALSE(fromTap); // the mirror holds no practice window
}

TEST_F(EngineAnswersTest, TheFrontmostApplicationPreparesItsMenusUnlessItIsOursOrExcluded) {
    auto desktop = platform::VirtualDesktop::create();
    desktop->install();
    std::vector<std::string> prepared;
    auto& s = makeWith([&](ListeningSupervisorHooks& hooks) {
        hooks.prepareMenuCatalog = [&](platform::ProcessID, const std::string& bundle, const std::string&) { prepared.push_back(bundle); };
    });
    const auto editor = desktop->addApplication({.bundleIdentifier = "org.example.editor", .name = "Editor"});
    const auto game = desktop->addApplication({.bundleIdentifier = "com.example.game", .name = "Game"});
    AppConfig config;
    config.general.enablePassiveClickCoach = true;
    config.general.ignoredBundleIdentifiers = {"com.example.game"};
    // Of the three applications brought to the front, only the editor may be recorded: the game is
    // on the ignored list and the third is this program itself. The handler is called directly, so
    // the loop need not turn.
    desktop->activateApplication(editor);
    s.handleFrontmostApplicationChange(config, false);
    desktop->activateApplication(game);
    s.handleFrontmostApplicationChange(config, false);
    desktop->activateApplication(desktop->ownPid());
    s.handleFrontmostApplicationChange(config, false);
    desktop->activateApplication(editor);
    // With the click coach off, only shortcut learning could still ask for menus. A second editor
    // entry in `prepared` would show that it did.
    config.general.enablePassiveClickCoach = false;
    config.general.enableKeyboardShortcutLearning = true;
    s.handleFrontmostApplicationChange(config, true); // learning denied by the consent gate
    EXPECT_EQ(prepared, std::vector<std::string>{"org.example.editor"});
    platform::install({});
}

TEST_F(EngineAnswersTest, EveryActivationPreparesTheMenusOfTheApplicationNowInFront) {
    auto desktop = platform::VirtualDesktop::create();
    desktop->install();
    std::vector<std::string> prepared;
    auto& s = makeWith([&](ListeningSupervisorHooks& hooks) {
        hooks.prepareMenuCatalog = [&](platform::ProcessID, const std::string& bundle, const std::string&) { prepared.push_back(bundle); };
    });
    s.lastAppliedConfiguration.general.enablePassiveClickCoach = true;
    s.observeSystemChanges();
    const auto editor = desktop->addApplication({.bundleIdentifier = "org.example.editor", .name = "Editor"});
    const auto viewer = desktop->addApplication({.bundleIdentifier = "org.example.viewer", .name = "Viewer"});
    // Lets the work caused by adding the applications finish and drops what it recorded, so the
    // list below holds the two activations alone.
    loop().runUntilIdle();
    prepared.clear();
    // The loop turns after each activation, so each is handled while its own application is in
    // front.
    desktop->activateApplication(viewer);
    loop().runUntilIdle();
    desktop->activateApplication(editor);
    loop().runUntilIdle();
    EXPECT_EQ(prepared, (std::vector<std::string>{"org.example.viewer", "org.example.editor"}));
    // The supervisor goes first, while the desktop it observes is still installed.
    supervisor.reset();
    platform::install({});
}

} // namespace
} // namespace morvane::app::testing
