/*
 * Checks that an action runs only against the target it was meant for. A snapshot captures the
 * target's state through an environment of callbacks, and validate later reads again and compares
 * as much as the action's scope asks for: application, window or focus. The first refusal is kept
 * as a key in rejected(). Most tests drive this with a scripted target, one holds back the main
 * thread's answer, and the last uses a virtual desktop with the live environment.
 */
#include "MorvaneCore/Actions/ActionTargetSnapshot.hpp"
#include "Platform/Accessibility.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace morvane {
namespace {

using Scope = ActionTargetScope;
const ActionModel kLaunch = ActionModel::launchApp("com.a", "A");                          // application
const ActionModel kMinimize = ActionModel::window(WindowActionType::minimize);             // window
const ActionModel kTyping = ActionModel::typeText("hello");                                // focus

ActionTargetState focusedState() {
    ActionTargetState s;
    s.pid = 42;
    // Compared along with the process id: a row that sets it to 2000 and leaves the id at 42
    // counts as another process.
    s.process = 1000.5;
    // Window and focus carry the same process id and differ in the second number, so changing 7 to
    // 8 means another window of the same application.
    s.window = platform::AccessibilityElement{42, 7};
    s.focus = platform::AccessibilityElement{42, 9};
    s.document = {"file:///notes.txt", "Notes", std::nullopt};
    s.selection = "3:0";
    return s;
}

// A target that answers `current` on every read after the first.
struct FakeTarget {
    // The state at capture and the state found later start out equal, so a row edits only what its
    // case is about. An empty current stands for a target that cannot be read any more.
    ActionTargetState initial = focusedState();
    std::optional<ActionTargetState> current = focusedState();
    int reads = 0;

    ActionTargetEnvironment environment() {
        ActionTargetEnvironment env;
        // The counter makes the first read, the one capture does, answer with initial. The scope
        // is ignored and the whole state handed over, so leaving out what an action does not care
        // about is up to validate. The lambda holds this, so the target must outlive the
        // environment and snapshots made from it.
        env.read = [this](Scope) { return reads++ == 0 ? std::optional(initial) : current; };
        // Reads count as made on the main thread, and queued work runs on the spot, so by either
        // way an answer is there before the call returns.
        env.isMain = [] { return true; };
        env.enqueue = [](std::function<void()> work) { work(); };
        return env;
    }
};

TEST(ActionTargetSnapshot, ValidationByScope) {
    const char* changed = ActionTargetSnapshot::contextChangedKey;
    const char* unavailable = ActionTargetSnapshot::contextUnavailableKey;
    // Each row makes one change and names the action that judges it. The same change can pass or
    // fail by scope: a moved cursor stops typing but not minimizing, and another window stops
    // minimizing but not launching. A difference gives the changed key, and something that cannot
    // be read or was missing at capture gives the unavailable key.
    const struct Row {
        const char* name;
        std::function<void(FakeTarget&)> change;
        const ActionModel& action;
        const char* rejection; // nullptr: accepted
    } table[] = {
        {"unchanged focus", [](FakeTarget&) {}, kTyping, nullptr},
        {"other window, application scope", [](FakeTarget& t) { t.current->window = {{42, 8}}; }, kLaunch, nullptr},
        {"other window, window scope", [](FakeTarget& t) { t.current->window = {{42, 8}}; }, kMinimize, changed},
        {"cursor moved in the same field", [](FakeTarget& t) { t.current->selection = "4:0"; }, kTyping, changed},
        {"cursor moved, window scope", [](FakeTarget& t) { t.current->selection = "4:0"; }, kMinimize, nullptr},
        {"relaunched under the same id", [](FakeTarget& t) { t.current->process = 2000; }, kLaunch, changed},
        {"process gone", [](FakeTarget& t) { t.initial.alive = [] { return false; }; }, kLaunch, changed},
        {"unreadable now", [](FakeTarget& t) { t.current.reset(); }, kLaunch, unavailable},
        {"no window at capture", [](FakeTarget& t) { t.initial.window.reset(); t.current->window.reset(); }, kMinimize, unavailable},
        {"focus unsupported, focus scope",
         [](FakeTarget& t) { t.initial.focusReadable = t.current->focusReadable = false; }, kTyping, unavailable},
        {"focus unsupported, window scope",
         [](FakeTarget& t) { t.initial.focusReadable = t.current->focusReadable = false; }, kMinimize, nullptr},
        {"document unreadable", [](FakeTarget& t) { t.current->documentReadable = false; }, kTyping, unavailable},
        {"window closed", [](FakeTarget& t) { t.current->windowAlive = [] { return false; }; }, kMinimize, changed},
    };
    for (const Row& row : table) {
        // A new target for each row, because the read counter and a snapshot's rejection both
        // persist.
        FakeTarget target;
        // Has to come before capture, which takes its copy of initial in the first read.
        row.change(target);
        auto snapshot = ActionTargetSnapshot::capture(target.environment());
        // Capture succeeds in every row, even with no window or with a process that already
        // reports itself gone. Those cases are refused only at validation.
        ASSERT_TRUE(snapshot) << row.name;
        EXPECT_EQ(snapshot->validate(row.action), row.rejection == nullptr) << row.name;
        EXPECT_EQ(snapshot->rejected(), row.rejection ? std::optional<std::string>(row.rejection) : std::nullopt) << row.name;
    }
}

TEST(ActionTargetSnapshot, TheFirstRejectionStaysAndStopsReading) {
    FakeTarget target;
    // Only the selection differs, which is enough to refuse typing.
    target.current->selection = "9:9";
    auto snapshot = ActionTargetSnapshot::capture(target.environment());
    EXPECT_FALSE(snapshot->validate(kTyping));
    const int reads = target.reads;
    // The target matches again, and launching would not have minded the selection anyway. It is
    // still refused, and the unchanged read count shows that the stored rejection answered without
    // a new look.
    target.current = focusedState();
    EXPECT_FALSE(snapshot->validate(kLaunch));
    EXPECT_EQ(target.reads, reads);
    EXPECT_EQ(snapshot->rejected(), ActionTargetSnapshot::contextChangedKey);
}

TEST(ActionTargetSnapshot, CaptureNeedsAPositiveProcess) {
    FakeTarget target;
    target.initial.pid = 0;
    EXPECT_EQ(ActionTargetSnapshot::capture(target.environment()), nullptr);
}

TEST(ActionTargetSnapshot, AReadFromAnotherThreadGivesUpWhenTheMainThreadIsBusy) {
    FakeTarget target;
    std::vector<std::function<void()>> mainQueue; // never run: the main thread is blocked
    std::mutex queueMutex;
    ActionTargetEnvironment env = target.environment();
    // Off the main thread the read has to go through enqueue, and the caller waits for the answer
    // up to the timeout.
    env.isMain = [] { return false; };
    // The kept work runs only after capture has given up and returned null, so it must own the
    // place it writes its answer to. The target and the environment are still in scope then.
    env.enqueue = [&](std::function<void()> work) {
        std::lock_guard lock(queueMutex);
        mainQueue.push_back(std::move(work));
    };
    env.timeout = 0.05;
    std::shared_ptr<ActionTargetSnapshot> snapshot;
    // The join comes before snapshot and mainQueue are looked at, so the test thread reads them
    // after the worker has finished.
    std::thread([&] { snapshot = ActionTargetSnapshot::capture(env); }).join();
    EXPECT_EQ(snapshot, nullptr);
    // The late answer lands in a reply nobody waits for.
    for (auto& work : mainQueue) work();
}

TEST(ActionTargetSnapshot, Scopes) {
    using S = ActionTargetScope;
    // Scope does not follow from the kind of action. Two system actions differ, closing all
    // windows is application wide though minimizing is tied to one window, and closing a tab needs
    // the focus while quitting does not.
    EXPECT_EQ(ActionTargetSnapshot::targetScope(ActionModel::shortcut({})), S::focus);
    EXPECT_EQ(ActionTargetSnapshot::targetScope(ActionModel::system(SystemActionType::switchToPreviousWindow)), S::window);
    EXPECT_EQ(ActionTargetSnapshot::targetScope(ActionModel::system(SystemActionType::volumeUp)), S::application);
    EXPECT_EQ(ActionTargetSnapshot::targetScope(ActionModel::window(WindowActionType::closeAll)), S::application);
    EXPECT_EQ(ActionTargetSnapshot::targetScope(ActionModel::semantic(SemanticActionType::quitApp)), S::application);
    EXPECT_EQ(ActionTargetSnapshot::targetScope(ActionModel::semantic(SemanticActionType::closeTab)), S::focus);
    // Presses differ too: a menu bar item belongs to the application, a button to the focused
    // place.
    EXPECT_EQ(ActionTargetSnapshot::targetScope(ActionModel::uiElementPress({"b", "n", "File", "AXMenuBarItem", {}})), S::application);
    EXPECT_EQ(ActionTargetSnapshot::targetScope(ActionModel::uiElementPress({"b", "n", "OK", "AXButton", {}})), S::focus);
    // An action that does nothing still gets a scope, the widest one.
    EXPECT_EQ(ActionTargetSnapshot::targetScope(ActionModel::none()), S::application);
}

class LiveTargetReadTest : public testing::VirtualTimeTest {
protected:
    void TearDown() override {
        // Replaces the virtual desktop with an empty platform, so that later tests do not find it.
        // TearDown also runs when an ASSERT has left the test early.
        platform::install({});
        VirtualTimeTest::TearDown();
    }
};

TEST_F(LiveTargetReadTest, ApplicationScopeFollowsTheFrontmostProcess) {
    auto desktop = platform::VirtualDesktop::create();
    desktop->install();
    const auto a = desktop->addApplication({.bundleIdentifier = "com.example.a", .name = "A", .launchDate = 100.0});
    const auto b = desktop->addApplication({.bundleIdentifier = "com.example.b", .name = "B", .launchDate = 200.0});
    // A must be in front before the capture, as the live environment takes the frontmost process
    // for the target.
    ASSERT_TRUE(desktop->activateApplication(a));
    auto snapshot = ActionTargetSnapshot::capture(ActionTargetEnvironment::live());
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->processIdentifier(), a);
    // kLaunch names an application that is not on this desktop. What is compared is the captured
    // process, not the application to be launched.
    EXPECT_TRUE(snapshot->validate(kLaunch));
    // Both applications keep running. The change of the one in front is enough to refuse the same
    // action.
    ASSERT_TRUE(desktop->activateApplication(b));
    EXPECT_FALSE(snapshot->validate(kLaunch));
    EXPECT_EQ(snapshot->rejected(), ActionTargetSnapshot::contextChangedKey);
}

} // namespace
} // namespace morvane
