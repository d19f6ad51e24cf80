/*
 * Plays whole window switcher sessions against the controller, from opening through stepping,
 * typing, filtering, commit, retry and cancel, on virtual time. The fixture answers for the
 * collector, the background runner and the activation and inline handlers, so a result arrives
 * when a test calls finishCollections or a stored completion. Commands carry the session id that
 * openKeyboard gave to both the gate and the controller, and tests then read back the list, the
 * selection and the panel state. A closed window is announced through openWindows and
 * windowsGeneration, which have to change together.
 */
#include "MorvaneApp/AppState/Switcher/WindowSwitcherController.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace morvane::app {
namespace {

using R = ActionExecutionResult;
using K = WindowSwitcherHUDState::Kind;
using Cmd = WindowSwitcherEventCommand;

// The controller over a real gate, a catalog answered when the test says so, and recorded
// activations and inline actions.
class SwitcherControllerTest : public testing::VirtualTimeTest {
protected:
    // The environment is filled first because the controller's constructor takes it by move. The
    // lambdas read the fixture's members at each call, so a test can change catalog, flags or
    // accessibility later and the controller sees the new value.
    void SetUp() override {
        VirtualTimeTest::SetUp();
        WindowSwitcherControllerEnvironment e;
        e.gate = &gate;
        // Returns a copy of catalog as it stands at the call, so a test shapes the next list by
        // editing catalog beforehand. Scope and target are kept to show what was asked for, and
        // the counter lets a test prove that nothing was collected.
        e.collector = [this](const WindowSwitcherConfig&, WindowSwitcherScope scope, std::optional<platform::ProcessID> target) {
            ++collections;
            collectedScope = scope, collectedTarget = target;
            return catalog;
        };
        // The background half runs when the test releases it.
        e.runInBackground = [this](std::function<void()> work) { background.push_back(std::move(work)); };
        // Nothing completes by itself: done is stored until the test calls it with a result, which
        // leaves room to check the state between the request and its end. A later request
        // overwrites the stored completion.
        e.activationHandler = [this](const WindowSwitcherItem& item, const UUID&, WindowSwitcherControllerEnvironment::Completion done) {
            activated.push_back(item.id());
            pendingActivation = std::move(done);
        };
        e.inlineHandler = [this](WindowSwitcherInlineAction action, const WindowSwitcherItem& item, WindowSwitcherControllerEnvironment::Completion done) {
            // Action and row id are joined into one string, so closing the window of row 1 is
            // recorded as closeWindow:11:101.
            inline_.push_back(std::string(toString(action)) + ":" + item.id());
            pendingInline = std::move(done);
        };
        e.prewarmHandler = [this](const WindowSwitcherItem& item) { prewarmed.push_back(item.id()); };
        e.cancelActivations = [] {};
        e.accessibilityGranted = [this] { return accessibility; };
        e.screenRecordingGranted = [] { return false; };
        e.pointerLocation = [] { return platform::Point{500, 400}; };
        e.modifierFlags = [this] { return flags; };
        e.ownPID = [] { return 1; };
        e.openWindowIDs = [this] { return openWindows; };
        // Read live like the list of open windows beside it. A test that edits openWindows must
        // also raise this number, as closeWindow does, to mark the list as changed.
        e.windowsGeneration = [this] { return std::optional(windowsGeneration); };
        controller = std::make_unique<WindowSwitcherController>(nullptr, std::move(e));
        for (int i = 0; i < 4; ++i) {
            // Row i gets window 100 + i and process 10 + i, and ids print as process:window, so
            // row 1 is 11:101. Each row has a process of its own, and only row 2 has a title that
            // matches the search text "quar".
            catalog.items.push_back({.windowID = static_cast<platform::WindowID>(100 + i), .pid = 10 + i, .appName = "App" + std::to_string(i),
                                     .title = i == 2 ? "Quarterly report" : "Window " + std::to_string(i)});
        }
        // A forward opening therefore lands on 11:101, the row most tests expect to be activated.
        catalog.initialSelectionIndex = 1;
        // The open windows start equal to the catalog; otherwise the check for closed windows
        // would have rows to remove before a test closes anything.
        for (const auto& item : catalog.items) openWindows.push_back(item.windowID);
    }
    // The window server's list loses the window.
    void closeWindow(platform::WindowID window) {
        // The generation goes up after the list has changed, so the new number stands for the
        // shorter list.
        std::erase(openWindows, window);
        ++windowsGeneration;
    }
    std::vector<std::string> listed() const {
        std::vector<std::string> ids;
        for (const auto& item : controller->items()) ids.push_back(item.id());
        return ids;
    }
    // An index of -1 or one past the end gives an empty string, which makes a comparison fail
    // cleanly instead of reading outside the list.
    std::string selected() const {
        const auto index = controller->stateMachine().selectedIndex;
        return index >= 0 && std::size_t(index) < controller->items().size() ? controller->items()[std::size_t(index)].id() : "";
    }
    void finishCollections() {
        // The queue is moved out before it runs, so work that queues more work adds to a fresh
        // vector and does not disturb this loop. Such new work waits for the next call. Running
        // the loop until idle afterwards lets results posted to it reach the controller.
        auto work = std::exchange(background, {});
        for (auto& w : work) w();
        loop().runUntilIdle();
    }
    // Opens a session as the held key would. The gate and the controller must get the same id,
    // because commands are matched to the session by it, and the caller needs that id for every
    // command it sends. Whether the key counts as held comes from flags, not from this call.
    UUID openKeyboard(bool reverse = false) {
        const auto id = UUID::random();
        gate.activateHoldModifier(WindowSwitcherPrimaryModifier::option, id);
        controller->presentFromKeyboard(WindowSwitcherScope::allWindows, reverse, WindowSwitcherPrimaryModifier::option, {}, id);
        return id;
    }
    const WindowSwitcherHUDWindow& panel() { return controller->hudWindow(); }

    WindowSwitcherSessionGate gate;
    WindowCatalogCollector::CollectionResult catalog;
    std::vector<std::function<void()>> background;
    std::vector<std::string> activated, inline_, prewarmed;
    // Empty until the matching handler has run, and calling an empty std::function throws, so a
    // test checks the recorded activation or action, or the state it leads to, before it completes
    // one.
    WindowSwitcherControllerEnvironment::Completion pendingActivation, pendingInline;
    bool accessibility = true;
    // The option flag means that the key is held. Setting flags to 0 is the release: no event is
    // sent, and the controller has to notice it by asking.
    std::uint64_t flags = WindowSwitcherStateMachine::optionFlag;
    int collections = 0;
    WindowSwitcherScope collectedScope = WindowSwitcherScope::allWindows;
    std::optional<platform::ProcessID> collectedTarget;
    std::vector<platform::WindowID> openWindows;
    std::uint64_t windowsGeneration = 1;
    // Declared last so that it is destroyed first: the controller uses the gate by pointer, and
    // its lambdas reach the other members through this.
    std::unique_ptr<WindowSwitcherController> controller;
};

// A window that closes while the panel shows leaves the list within a look: another row's window
// leaves the selection where it was, the selected one's moves it to a neighbour, and Return then
// switches to that neighbour rather than failing on the window that went.
TEST_F(SwitcherControllerTest, AWindowThatClosesWhileThePanelShowsLeavesTheList) {
    const auto id = openKeyboard();
    // 30 ms is under the 65 ms after which loading would show, so the list is the first thing the
    // panel presents.
    loop().runFor(0.03);
    finishCollections();
    ASSERT_EQ(selected(), "11:101");
    // Closing 100 takes away the row above the selection, so the index drops from 1 to 0 while
    // 11:101 stays selected. Closing 101 removes the selected row and the next one, 12:102, takes
    // over. Closing 103, below the selection, changes nothing but the list.
    const struct {
        platform::WindowID closes;
        std::vector<std::string> left;
        std::string selected;
    } steps[] = {
        {100, {"11:101", "12:102", "13:103"}, "11:101"},
        {101, {"12:102", "13:103"}, "12:102"},
        {103, {"12:102"}, "12:102"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.closes);
        closeWindow(step.closes);
        // One full interval plus 10 ms, so that a check is sure to fall between the close and the
        // expectations.
        loop().runFor(WindowSwitcherController::closedWindowCheckInterval + 0.01);
        EXPECT_EQ(listed(), step.left);
        EXPECT_EQ(selected(), step.selected);
        EXPECT_EQ(panel().selectedIndex(), controller->stateMachine().selectedIndex) << "the panel shows the same selection";
        EXPECT_TRUE(panel().hudState().is(K::normal));
    }
    // A window the list never held (the program's own settings window's row) is no closed one.
    openWindows.push_back(555);
    ++windowsGeneration;
    loop().runFor(0.3);
    EXPECT_EQ(listed(), std::vector<std::string>{"12:102"});
    // The id is still the one from the opening: rows leaving the list do not start a new session.
    controller->handleCommand({id, Cmd::commitSelection()});
    EXPECT_EQ(activated, std::vector<std::string>{"12:102"});
}

TEST_F(SwitcherControllerTest, AFastCatalogIsShownOnceWithoutLoadingAndASlowOneRevealsLoadingAt65ms) {
    openKeyboard();
    EXPECT_FALSE(controller->isHUDVisible()) << "nothing for the first 65 ms";
    // The catalog arrives at 30 ms, before the 65 ms mark, so the panel appears with its list and
    // never passes through the loading state.
    loop().runFor(0.03);
    finishCollections();
    EXPECT_TRUE(controller->isHUDVisible());
    EXPECT_TRUE(panel().hudState().is(K::normal));
    EXPECT_EQ(panel().selectedIndex(), 1) << "the collector's choice";
    controller->cancelSession();

    openKeyboard(true);
    // 64 ms and then 2 ms more bracket the limit at 65 ms: hidden just before it, loading just
    // after it. The four rows that follow make the last index 3.
    loop().runFor(0.064);
    EXPECT_FALSE(controller->isHUDVisible());
    loop().runFor(0.002);
    EXPECT_TRUE(controller->isHUDVisible());
    EXPECT_TRUE(panel().hudState().is(K::loading));
    finishCollections();
    EXPECT_TRUE(panel().hudState().is(K::normal));
    EXPECT_EQ(panel().selectedIndex(), 3) << "reverse selects the last";
}

TEST_F(SwitcherControllerTest, ResultsOfAnEndedOrReplacedSessionAreDropped) {
    openKeyboard();
    // The first session's work is taken out of the queue and kept, so that it can run while the
    // second session is still waiting. The second session's own work then sits alone in the
    // background queue.
    auto stale = std::exchange(background, {});
    controller->cancelSession();
    const auto second = openKeyboard();
    catalog.items.resize(2);
    for (auto& w : stale) w();
    loop().runUntilIdle();
    EXPECT_TRUE(controller->items().empty()) << "the first session's result found another session";
    finishCollections();
    EXPECT_EQ(controller->items().size(), 2u);
    EXPECT_EQ(controller->currentSessionID(), second);
}

TEST_F(SwitcherControllerTest, StepsCommitOnceAndTheModifierReleaseCommitsAtTheNextTick) {
    const auto id = openKeyboard();
    // Sent before there is a list, so the step has to be remembered. The collector's choice of 1
    // plus this one step gives index 2, window 102.
    controller->handleCommand({id, Cmd::stepForward()});
    finishCollections();
    EXPECT_EQ(controller->stateMachine().selectedIndex, 2) << "a step queued before the list";
    EXPECT_TRUE(controller->hasModifierWatch());
    loop().runFor(0.1);
    EXPECT_TRUE(activated.empty()) << "Alt still held";
    // From here the test sends no command; the watch on the modifier reads the flags at its next
    // tick and commits. 45 ms of virtual time is enough for that tick.
    flags = 0;
    loop().runFor(0.045);
    EXPECT_EQ(activated, std::vector<std::string>{"12:102"});
    EXPECT_FALSE(controller->isHUDVisible());
    controller->handleCommand({id, Cmd::commitSelection()});
    loop().runFor(0.2);
    EXPECT_EQ(activated.size(), 1u) << "a second commit is ignored";
    // The session outlives the hidden panel until the activation reports back. Completion is what
    // clears the session id and lets the gate go idle.
    pendingActivation(R::completed());
    EXPECT_EQ(controller->currentSessionID(), std::nullopt);
    EXPECT_FALSE(gate.isActive());
}

// The tap routes typing through the gate until the edits it sent have been applied here; then the
// panel's field takes the keys itself.
TEST_F(SwitcherControllerTest, TheFieldTakesTheKeysOnceTheEditsBeforeThemAreApplied) {
    using Route = WindowSwitcherSessionGate::NativeSearchKeyRoute;
    constexpr std::uint16_t f = 3, q = 12, u = 32, a = 0;
    const WindowSwitcherConfig config;
    const auto id = openKeyboard();
    finishCollections();
    // Option+F opens the search, then "qu" is typed.
    std::vector<WindowSwitcherSessionCommand> sent{*gate.handleActiveSessionKeyDown(f, flags, false, config)};
    // The commands are collected and not yet handed over, so the gate is ahead of the controller
    // by an opened search and two letters. Each optional is dereferenced, so the gate must answer
    // all three keys with a command.
    for (const auto key : {q, u}) sent.push_back(*gate.handleActiveSessionKeyDown(key, flags, false, config));
    ASSERT_EQ(sent.back(), (WindowSwitcherSessionCommand{id, Cmd::appendSearchText("u")}));
    // The field already has the focus, yet the next key must not go to it: it would land in the
    // field before the pending "q" and "u" and the text would come out in the wrong order.
    controller->hudWindow().callbacks.onSearchFocusChanged(true, false);
    EXPECT_EQ(gate.evaluateNativeSearchRouting(a, 0, config), Route::notInNativeSearch);
    for (const auto& command : sent) controller->handleCommand(command);
    EXPECT_EQ(controller->searchQuery(), "qu");
    EXPECT_EQ(gate.evaluateNativeSearchRouting(a, 0, config), Route::passthroughToAppKit);
    // The field's own edit turns nothing back: the keys after it go to the field too.
    controller->hudWindow().callbacks.onSearchTextEdited("qua");
    EXPECT_EQ(gate.evaluateNativeSearchRouting(a, 0, config), Route::passthroughToAppKit);
}

TEST_F(SwitcherControllerTest, TypingConvertsTheSessionSoTheReleaseNoLongerCommits) {
    const auto id = openKeyboard();
    finishCollections();
    // Four rows shrink to the one titled "Quarterly report", so matching ignores case. Typing also
    // removes the modifier watch, which is why clearing the flags below leads to no activation.
    controller->handleCommand({id, Cmd::appendSearchText("quar")});
    EXPECT_EQ(controller->searchQuery(), "quar");
    ASSERT_EQ(controller->items().size(), 1u);
    EXPECT_EQ(controller->items()[0].title, "Quarterly report");
    EXPECT_FALSE(controller->hasModifierWatch());
    flags = 0;
    loop().runFor(0.2);
    EXPECT_TRUE(activated.empty());
    controller->handleCommand({id, Cmd::clearSearchAndFilter()});
    EXPECT_EQ(controller->items().size(), 4u);
    // The panel's field: an edit is cut to 64 characters; a pill id is trimmed and lower-cased.
    controller->hudWindow().callbacks.onSearchTextEdited(std::string(70, 'x') + "é");
    EXPECT_EQ(controller->searchQuery(), std::string(64, 'x'));
    // Ten characters in twelve bytes, as each accented letter takes two bytes in UTF-8.
    controller->hudWindow().callbacks.onSearchTextEdited("Été report");
    EXPECT_EQ(controller->searchQuery(), "Été report") << "characters, not bytes";
    // Lower-casing has to cover letters outside ASCII as well, or the accented capital would
    // survive. A filter of blanks only, as below, counts as no filter.
    controller->applyAppFilter(std::string("  ÉDITOR \n"));
    EXPECT_EQ(controller->selectedAppFilterID(), std::optional<std::string>("éditor"));
    controller->applyAppFilter(std::string("   "));
    EXPECT_EQ(controller->selectedAppFilterID(), std::nullopt);
    controller->handleCommand({id, Cmd::cancelSession()});
    EXPECT_FALSE(controller->isHUDVisible());
    EXPECT_TRUE(activated.empty()) << "Escape activates nothing";
}

TEST_F(SwitcherControllerTest, AFailedActivationShowsItsReasonAndTheRetryActivatesTheSameWindow) {
    const auto id = openKeyboard();
    finishCollections();
    controller->handleCommand({id, Cmd::commitSelection()});
    ASSERT_EQ(activated, std::vector<std::string>{"11:101"});
    // Anything but completed is a failure here: submitted means the switch was never confirmed, so
    // the panel returns with the timeout text naming App1.
    pendingActivation(R::submitted());
    EXPECT_TRUE(controller->isHUDVisible()) << "back in place";
    EXPECT_TRUE(panel().hudState().is(K::error));
    EXPECT_EQ(panel().hudState().title, L10n::tr("switcher.error.switch_failed_title"));
    EXPECT_EQ(panel().hudState().detail, L10n::tr("switcher.error.activation_timeout_app_fmt", "App1"));
    controller->handleCommand({id, Cmd::stepForward()});
    EXPECT_EQ(controller->stateMachine().selectedIndex, 1) << "steps are dropped in the error state";
    // In the error state a commit means retry. It collects again first, shows loading meanwhile,
    // and activates the remembered window when the new list contains it.
    controller->handleCommand({id, Cmd::commitSelection()});
    EXPECT_TRUE(panel().hudState().is(K::loading));
    finishCollections();
    EXPECT_EQ(activated, (std::vector<std::string>{"11:101", "11:101"}));
    // The handler's own reason is shown in place of the timeout text, with the blanks and the line
    // break around it trimmed.
    pendingActivation(R::failed("  The target window was closed\n"));
    EXPECT_EQ(panel().hudState().detail, "The target window was closed");
}

// The window a release was switching to closes as its activation fails: its row leaves the list,
// and the failure stays on show, its retry then showing what is left.
TEST_F(SwitcherControllerTest, AFailureStaysShownWhenItsWindowLeavesTheList) {
    const auto id = openKeyboard();
    finishCollections();
    controller->handleCommand({id, Cmd::commitSelection()});
    ASSERT_EQ(activated, std::vector<std::string>{"11:101"});
    pendingActivation(R::failed(L10n::tr("switcher.error.window_unavailable")));
    ASSERT_TRUE(panel().hudState().is(K::error));
    // The row is removed while the error is showing. The update of the list must not reset the
    // panel to its normal state, or the reason would vanish before it is read.
    closeWindow(101);
    loop().runFor(WindowSwitcherController::closedWindowCheckInterval + 0.01);
    EXPECT_EQ(listed(), (std::vector<std::string>{"10:100", "12:102", "13:103"}));
    EXPECT_TRUE(panel().hudState().is(K::error)) << "the failure is still shown";
    EXPECT_EQ(panel().hudState().detail, L10n::tr("switcher.error.window_unavailable"));
    // Return retries: the window is gone, so the list comes back without an activation.
    catalog.items.erase(catalog.items.begin() + 1);
    controller->handleCommand({id, Cmd::commitSelection()});
    finishCollections();
    // Still the single entry from the first commit: the retry found no row 11:101 and activated
    // nothing, not even a neighbour.
    EXPECT_EQ(activated, std::vector<std::string>{"11:101"});
    EXPECT_TRUE(panel().hudState().is(K::normal));
    EXPECT_TRUE(controller->isHUDVisible());
}

TEST_F(SwitcherControllerTest, ACommitBeforeTheCatalogWaitsForIt) {
    const auto id = openKeyboard();
    flags = 0;
    // With no rows yet, the commit is held and isCommitting reports it. The arrival of the list
    // then activates the collector's choice, 11:101.
    controller->handleCommand({id, Cmd::commitSelection()});
    EXPECT_TRUE(activated.empty());
    EXPECT_TRUE(controller->isCommitting());
    finishCollections();
    EXPECT_EQ(activated, std::vector<std::string>{"11:101"});
    controller->cancelSession();
    // With an empty list the held commit has nothing to activate, so the session has to end
    // instead of waiting for good.
    catalog.items.clear();
    const auto empty = openKeyboard();
    controller->handleCommand({empty, Cmd::commitSelection()});
    finishCollections();
    EXPECT_EQ(controller->currentSessionID(), std::nullopt) << "an empty result closes the switcher";
}

TEST_F(SwitcherControllerTest, GestureEntryAndPermissionState) {
    WindowSwitcherConfig off;
    off.enabled = false;
    // A disabled switcher answers with an error and shows no panel, while a missing permission,
    // below, shows the panel with the error and the shortcut to the settings. Neither one gets as
    // far as collecting.
    EXPECT_EQ(controller->presentFromGesture(WindowSwitcherScope::allWindows, off, std::nullopt), R::failed(L10n::tr("switcher.error.disabled")));
    EXPECT_FALSE(controller->isHUDVisible());
    accessibility = false;
    EXPECT_EQ(controller->presentFromGesture(WindowSwitcherScope::allWindows, {}, std::nullopt),
              R::failed(L10n::tr("switcher.error.accessibility_missing")));
    EXPECT_TRUE(panel().hudState().is(K::error));
    EXPECT_TRUE(panel().hudState().showAccessibilityShortcut);
    EXPECT_EQ(collections, 0);
    accessibility = true;
    EXPECT_EQ(controller->presentFromGesture(WindowSwitcherScope::allWindows, {}, 12), R::submitted());
    EXPECT_TRUE(panel().hudState().is(K::loading)) << "a gesture shows loading at once";
    finishCollections();
    // A gesture holds no key, so there is no release to wait for and a watch could commit at once.
    EXPECT_FALSE(controller->hasModifierWatch());
}

TEST_F(SwitcherControllerTest, InlineCloseRemovesTheRowWithAToastAndOneActionPerRow) {
    const auto id = openKeyboard();
    finishCollections();
    controller->handleCommand({id, Cmd::inlineAction(WindowSwitcherInlineAction::closeWindow)});
    // Sent while the first close is unanswered. The row is busy, so the second request is dropped
    // and the record keeps one entry.
    controller->handleCommand({id, Cmd::inlineAction(WindowSwitcherInlineAction::closeWindow)});
    EXPECT_EQ(inline_, std::vector<std::string>{"closeWindow:11:101"});
    EXPECT_TRUE(panel().hudState().is(K::loading));
    pendingInline(R::completed());
    EXPECT_EQ(controller->items().size(), 3u);
    EXPECT_EQ(controller->stateMachine().selectedIndex, 1) << "the same row, now the next window";
    EXPECT_EQ(panel().hudState(), WindowSwitcherHUDState::success(L10n::tr("switcher.toast.closed", "Window 1")));
    EXPECT_EQ(controller->busyInlineTargets(), 0u);
}

// Alt+digit: an index past the list (or below it) is ignored; a valid one selects and commits at
// once.
TEST_F(SwitcherControllerTest, QuickSelectCommitsAValidIndexAtOnceAndIgnoresOthers) {
    const auto id = openKeyboard();
    finishCollections();
    // Four rows have indexes 0 to 3, so 4 is the first one past the end and -1 the first one
    // below.
    for (const std::int64_t index : {std::int64_t{-1}, std::int64_t{4}, std::int64_t{9}}) {
        controller->handleCommand({id, Cmd::quickSelectIndex(index)});
        EXPECT_TRUE(activated.empty()) << index;
        EXPECT_EQ(controller->stateMachine().selectedIndex, 1) << index;
    }
    controller->handleCommand({id, Cmd::quickSelectIndex(3)});
    EXPECT_EQ(activated, std::vector<std::string>{"13:103"});
    EXPECT_FALSE(controller->isHUDVisible());
}

// The quit key arms a warning on the selected row first; the same key again on the same
// application sends the quit to it. A windowless entry is keyed by its process.
TEST_F(SwitcherControllerTest, TheSecondQuitRequestOnTheSameApplicationQuitsIt) {
    // Window 0 marks an application without windows, so its row id is 20:0 and it can only be told
    // apart by process 20.
    catalog.items.push_back({.windowID = 0, .pid = 20, .appName = "Tray tool"});
    const auto id = openKeyboard();
    finishCollections();
    controller->handleCommand({id, Cmd::requestQuitOrConfirm()});
    EXPECT_TRUE(inline_.empty()) << "the first request only warns";
    EXPECT_EQ(panel().pendingQuitPID(), std::optional<platform::ProcessID>(11));
    controller->handleCommand({id, Cmd::requestQuitOrConfirm()});
    EXPECT_EQ(inline_, std::vector<std::string>{"quitApp:11:101"});
    pendingInline(R::completed());
    EXPECT_EQ(controller->busyInlineTargets(), 0u);

    inline_.clear();
    const auto selectedPID = [&] { return controller->items()[static_cast<std::size_t>(controller->stateMachine().selectedIndex)].pid; };
    // Steps until the row of process 20 is selected, whatever the finished quit did to the rows
    // before it. The limit of 8 turns a row that is never reached into a failed assertion instead
    // of an endless loop.
    for (int i = 0; i < 8 && selectedPID() != 20; ++i) controller->handleCommand({id, Cmd::stepForward()});
    ASSERT_EQ(selectedPID(), 20);
    controller->handleCommand({id, Cmd::requestQuitOrConfirm()});
    EXPECT_EQ(panel().pendingQuitPID(), std::optional<platform::ProcessID>(20));
    controller->handleCommand({id, Cmd::requestQuitOrConfirm()});
    EXPECT_EQ(inline_, std::vector<std::string>{"quitApp:20:0"});
}

// Commands of an older session do nothing; a cancel of an older session only makes the gate
// forget that id, and the running session and its panel stay.
TEST_F(SwitcherControllerTest, CommandsOfAStaleSessionAreDroppedAndItsCancelOnlyReachesTheGate) {
    const auto old = openKeyboard();
    finishCollections();
    controller->cancelSession();
    const auto id = openKeyboard();
    finishCollections();
    ASSERT_TRUE(controller->isHUDVisible());
    // Each of these would leave a trace if it were accepted: a moved selection, an activation, an
    // inline action or a pending quit. The 0.2 s that follow give a delayed effect time to show.
    for (const auto& command : {Cmd::stepForward(), Cmd::quickSelectIndex(0), Cmd::requestQuitOrConfirm(), Cmd::commitSelection(),
                                Cmd::inlineAction(WindowSwitcherInlineAction::closeWindow)}) {
        controller->handleCommand({old, command});
    }
    loop().runFor(0.2);
    EXPECT_EQ(controller->stateMachine().selectedIndex, 1);
    EXPECT_TRUE(activated.empty());
    EXPECT_TRUE(inline_.empty());
    EXPECT_EQ(panel().pendingQuitPID(), std::nullopt);

    // An id the controller never opened stands for a session it has already left. The cancel must
    // still reach the gate, while the running session keeps its id and its panel.
    const auto stranger = UUID::random();
    controller->handleCommand({stranger, Cmd::cancelSession()});
    EXPECT_TRUE(gate.hasEnded(stranger)) << "the gate forgets a session the controller has left";
    EXPECT_EQ(controller->currentSessionID(), id);
    EXPECT_TRUE(controller->isHUDVisible());
    EXPECT_TRUE(gate.isCurrent(id));
}

// A step that names the other scope re-collects in place instead of stepping: into one
// application's windows for the selected row's process, keeping that row selected unless it is
// the focused window (then the new list's own choice applies) and keeping a filter of that
// application; back to all windows with no target, keeping the row.
TEST_F(SwitcherControllerTest, SwitchingScopeRecollectsForTheSelectedApplicationInPlace) {
    // The filter in the third case is written as bundle: plus the identifier, so the rows need
    // one.
    for (std::size_t i = 0; i < catalog.items.size(); ++i) catalog.items[i].bundleIdentifier = "org.example.app" + std::to_string(i);
    const auto all = catalog;
    // App1's windows, as the same-application collection answers them: its focused one first.
    WindowCatalogCollector::CollectionResult app1;
    // Window 101 sits at index 1 and the list's own choice is index 0, so the selected index alone
    // tells whether the row was kept or the choice applied.
    app1.items = {{.windowID = 110, .pid = 11, .bundleIdentifier = "org.example.app1", .appName = "App1", .title = "Other", .isFocused = true},
                  {.windowID = 101, .pid = 11, .bundleIdentifier = "org.example.app1", .appName = "App1", .title = "Window 1"}};
    app1.initialSelectionIndex = 0;

    struct Case {
        const char* name;
        bool selectedIsFocused;
        bool filtered;
        std::int64_t expectedIndex; // in App1's list
    } const cases[] = {
        {"the row is kept", false, false, 1},
        {"the focused row gives way to the list's own choice", true, false, 0},
        {"a filter of the same application stays", false, true, 1},
    };
    for (const auto& c : cases) {
        catalog = all;
        catalog.items[1].isFocused = c.selectedIsFocused;
        const auto id = openKeyboard();
        finishCollections();
        if (c.filtered) controller->applyAppFilter("bundle:org.example.app1");
        ASSERT_EQ(controller->items()[static_cast<std::size_t>(controller->stateMachine().selectedIndex)].pid, 11) << c.name;
        catalog = app1;
        controller->handleCommand({id, Cmd::stepForward(WindowSwitcherScope::activeAppWindows)});
        EXPECT_TRUE(panel().hudState().is(K::loading)) << c.name << ": loading, in place";
        finishCollections();
        EXPECT_EQ(collectedScope, WindowSwitcherScope::activeAppWindows) << c.name;
        EXPECT_EQ(collectedTarget, std::optional<platform::ProcessID>(11)) << c.name;
        EXPECT_EQ(controller->stateMachine().selectedIndex, c.expectedIndex) << c.name;
        EXPECT_EQ(controller->selectedAppFilterID().has_value(), c.filtered) << c.name;
        EXPECT_TRUE(activated.empty()) << c.name << ": the step itself is not applied";

        catalog = all;
        // Taken before going back. In the focused case the row is 11:110, which the full list of
        // windows 100 to 103 does not contain, so only the plain case below compares it.
        const auto rowID = controller->items()[static_cast<std::size_t>(controller->stateMachine().selectedIndex)].id();
        controller->handleCommand({id, Cmd::stepBackward(WindowSwitcherScope::allWindows)});
        finishCollections();
        EXPECT_EQ(collectedScope, WindowSwitcherScope::allWindows) << c.name;
        EXPECT_EQ(collectedTarget, std::nullopt) << c.name;
        if (!c.filtered && !c.selectedIsFocused) {
            EXPECT_EQ(controller->items()[static_cast<std::size_t>(controller->stateMachine().selectedIndex)].id(), rowID) << c.name;
        }
        controller->cancelSession();
    }
}

TEST(SwitcherActivationFailureMessage, NamesTheApplicationWhenTheMessageSaysNothing) {
    // The names carry blanks or are missing. A message that is blank or equals the check's timeout
    // text gives way to the trimmed application name; without a name the general text is used; any
    // real message, such as "Gone", wins over both.
    const WindowSwitcherItem editor{.appName = " Editor "}, unnamed{};
    EXPECT_EQ(WindowSwitcherController::activationFailureMessage(" \n ", editor), L10n::tr("switcher.error.activation_timeout_app_fmt", "Editor"));
    EXPECT_EQ(WindowSwitcherController::activationFailureMessage(L10n::tr("action.window.check_timeout"), editor),
              L10n::tr("switcher.error.activation_timeout_app_fmt", "Editor"));
    EXPECT_EQ(WindowSwitcherController::activationFailureMessage("", unnamed), L10n::tr("switcher.error.activate_failed"));
    EXPECT_EQ(WindowSwitcherController::activationFailureMessage(" Gone ", editor), "Gone");
}

} // namespace
} // namespace morvane::app
