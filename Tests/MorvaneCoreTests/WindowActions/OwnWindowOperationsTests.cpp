/*
 * Checks window actions on the application's own windows at several depths: run and targetFrame
 * with a recording environment, execute with a fake window layer, and the close ledger and the hit
 * test by themselves. Execute returns a result together with a proof, a snapshot function to hold
 * the proof against, and a cleanup that ends the will-close subscription, so the tests call
 * cleanup last. A WindowMutationControl serves one run, which is why nearly every run gets a fresh
 * one. The remembered original frames are shared by the whole process and are erased around the
 * test that could be misled by them.
 */
#include "MorvaneCore/Windows/OwnWindowOperations.hpp"

#include "MorvaneCore/Windows/AXWindowAttribute.hpp"
#include "MorvaneCore/Windows/WindowManager.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <thread>

namespace morvane {
namespace {

using platform::Rect;
using platform::WindowID;
// Stands for this application's process: control() is built with it, and the fake windows, proofs
// and snapshots carry it.
constexpr platform::ProcessID self = 500;

// Records what run asks for. A closed window keeps its entry and is only marked closed, while
// OwnPlatform further down removes it altogether.
struct OwnDesk {
    std::map<WindowID, OwnWindowState> states;
    std::map<WindowID, ActionExecutionResult> closeResults;
    std::vector<WindowID> closed;
    std::vector<std::pair<WindowID, Rect>> frames;

    OwnWindowEnvironment environment() {
        OwnWindowEnvironment io;
        io.windows = [this] {
            std::vector<WindowID> ids;
            for (const auto& [id, _] : states) ids.push_back(id);
            return ids;
        };
        io.read = [this](WindowID id) -> std::optional<OwnWindowState> {
            const auto it = states.find(id);
            if (it == states.end()) return std::nullopt;
            return it->second;
        };
        // The same frame for whatever window, action and padding, so the tests of run do not
        // depend on the arithmetic of targetFrame.
        io.target = [](WindowID, WindowActionType, double) { return std::optional(Rect{{0, 25}, {720, 875}}); };
        io.frame = [this](WindowID id, const Rect& r) {
            frames.emplace_back(id, r);
            return ActionExecutionResult::completed();
        };
        io.close = [this](WindowID id) {
            closed.push_back(id);
            const auto it = closeResults.find(id);
            const auto result = it == closeResults.end() ? ActionExecutionResult::completed() : it->second;
            // Only a completed close marks the window; after submitted or failed, the next read
            // still shows it open, as with a window that asks to save.
            if (result == ActionExecutionResult::completed()) states[id].closed = true;
            return result;
        };
        io.minimize = [](WindowID) { return ActionExecutionResult::completed(); };
        io.fullscreen = [](WindowID) { return ActionExecutionResult::submitted(); };
        return io;
    }
    // Everything is allowed here, so a test switches off just the one property it is about.
    static OwnWindowState standard() {
        return {.pid = self, .frame = {{100, 100}, {400, 300}}, .visible = true, .standard = true, .interactive = true,
                .canClose = true, .canMinimize = true, .canFullscreen = true};
    }
};

// Each call makes a new, unused control. Its clock function returns 0 every time, so the speed of
// the test machine plays no part.
std::shared_ptr<WindowMutationControl> control() {
    return std::make_shared<WindowMutationControl>(self, nullptr, 1e9, [] { return 0.0; });
}

// Close-all begins with the window it was called on and stops at the first close that is not
// completed. What it then reports depends on whether something was already closed.
TEST(OwnWindowOperations, CloseAllSequence) {
    OwnDesk desk;
    for (WindowID id : {1u, 2u, 3u}) desk.states[id] = OwnDesk::standard();
    desk.closeResults[2] = ActionExecutionResult::submitted(); // asks to save
    auto c = control();
    const auto outcome = OwnWindowOperations::run(1, WindowActionType::closeAll, desk.environment(), *c, 0);
    EXPECT_EQ(outcome.result, ActionExecutionResult::indeterminate(windowOutcomeText("action.window.close_pending")));
    // Lists the windows the action was meant for, not those asked to close: 3 is named although
    // the run stopped at 2.
    EXPECT_EQ(outcome.actedOn, (std::vector<WindowID>{1, 2, 3}));
    EXPECT_EQ(desk.closed, (std::vector<WindowID>{1, 2}));

    OwnDesk second;
    // Started on window 2, whose close fails first. Nothing has been closed by then, so the plain
    // failure comes through; had 1 gone first, the result would be the partial one tested next.
    for (WindowID id : {1u, 2u}) second.states[id] = OwnDesk::standard();
    second.closeResults[2] = ActionExecutionResult::failed("busy");
    auto c2 = control();
    EXPECT_EQ(OwnWindowOperations::run(2, WindowActionType::closeAll, second.environment(), *c2, 0).result,
              ActionExecutionResult::failed("busy"));
    // Started on window 1, which closes before 2 fails. The desk has already changed, so the
    // result is indeterminate and the reason is appended to the text.
    OwnDesk third;
    for (WindowID id : {1u, 2u}) third.states[id] = OwnDesk::standard();
    third.closeResults[2] = ActionExecutionResult::failed("busy");
    auto c3 = control();
    EXPECT_EQ(OwnWindowOperations::run(1, WindowActionType::closeAll, third.environment(), *c3, 0).result,
              ActionExecutionResult::indeterminate(windowOutcomeText("action.window.stopped_partial") + " busy"));

    // With 401 windows the action is refused as a whole, before the first close, rather than
    // carried out on some of them.
    OwnDesk crowded;
    for (WindowID id = 1; id <= 401; ++id) crowded.states[id] = OwnDesk::standard();
    auto c4 = control();
    EXPECT_EQ(OwnWindowOperations::run(1, WindowActionType::closeAll, crowded.environment(), *c4, 0).result,
              ActionExecutionResult::failed(windowOutcomeText("action.element.unavailable")));
    EXPECT_TRUE(crowded.closed.empty());
}

// Covers a window already in the wanted state, a missing capability and unusable paddings, along
// with the rule that a control is spent by its first run.
TEST(OwnWindowOperations, SingleWindowRulesAndOneUsePerControl) {
    OwnDesk desk;
    desk.states[1] = OwnDesk::standard();
    desk.states[1].minimized = true;
    auto c = control();
    EXPECT_EQ(OwnWindowOperations::run(1, WindowActionType::minimize, desk.environment(), *c, 0).result,
              ActionExecutionResult::completed());
    // The window was minimized beforehand, so the run succeeds without changing anything and the
    // control is not committed. It is used up all the same, and the second run is cancelled.
    EXPECT_FALSE(c->committed());
    EXPECT_EQ(OwnWindowOperations::run(1, WindowActionType::minimize, desk.environment(), *c, 0).result,
              ActionExecutionResult::cancelled());

    // Back to a window that is not minimized; otherwise the run could end as already done and
    // never reach the missing capability.
    desk.states[1] = OwnDesk::standard();
    desk.states[1].canMinimize = false;
    auto c2 = control();
    EXPECT_EQ(OwnWindowOperations::run(1, WindowActionType::minimize, desk.environment(), *c2, 0).result,
              ActionExecutionResult::failed(windowOutcomeText("action.state_refused")));
    // A negative or not-a-number padding refuses the action here, while targetRect for snap zones
    // ignores such a padding and returns the plain zone.
    for (const double p : {-1.0, std::nan("")}) {
        auto c3 = control();
        EXPECT_EQ(OwnWindowOperations::run(1, WindowActionType::leftHalf, desk.environment(), *c3, p).result,
                  ActionExecutionResult::failed(windowOutcomeText("action.state_refused")));
    }
    // Negative zero compares equal to zero, so it has to pass as no padding.
    auto c4 = control();
    EXPECT_EQ(OwnWindowOperations::run(1, WindowActionType::leftHalf, desk.environment(), *c4, -0.0).result,
              ActionExecutionResult::completed());
    // The one frame comes from the last run; the refused paddings never got as far as setting a
    // frame.
    EXPECT_EQ(desk.frames.size(), 1u);
}

// The calls share originals and build on each other, so their order matters: the first move
// remembers a frame, and restore uses it up.
TEST(OwnWindowOperations, FrameTargets) {
    const std::vector<Rect> screens{{{0, 25}, {1440, 875}}, {{1440, 0}, {1920, 1080}}, {{3360, 0}, {1280, 1024}}};
    std::map<WindowID, Rect> originals;
    const Rect current{{100, 100}, {400, 300}};
    using A = WindowActionType;
    // Half of 1440 is 720. This call also stores current as the frame to restore for window 1.
    EXPECT_EQ(OwnWindowOperations::targetFrame(1, current, A::leftHalf, 0, screens, 0, originals), (Rect{{0, 25}, {720, 875}}));
    // The inset is 16 although 5 was passed: 25 + 16 = 41, 1440 - 32 = 1408 and 875 - 32 = 843.
    // The frame remembered by the first call is not overwritten by the one given here.
    EXPECT_EQ(OwnWindowOperations::targetFrame(1, {{0, 25}, {720, 875}}, A::almostMaximize, 5, screens, 0, originals),
              (Rect{{16, 41}, {1408, 843}}));
    // Gives back the frame from before the first move and removes it, so the same call again finds
    // nothing remembered.
    EXPECT_EQ(OwnWindowOperations::targetFrame(1, current, A::restore, 0, screens, 0, originals), current);
    // Without a remembered frame: the same 75 % × 80 % fallback as other applications' windows.
    EXPECT_EQ(OwnWindowOperations::targetFrame(1, current, A::restore, 0, screens, 0, originals),
              WindowManager::restoreFallbackFrame(screens[0]));
    // Going back from the first screen wraps to the last. The window's offset of 100 on a width of
    // 1440 is scaled to 1280, about 88.9, and added to that screen's left edge at 3360.
    EXPECT_EQ(OwnWindowOperations::targetFrame(1, current, A::prevDisplay, 0, screens, 0, originals)->minX(), 3360 + 1280 * 100.0 / 1440);
    // With a single screen there is nowhere to go, and no frame is returned instead of the current
    // one.
    EXPECT_EQ(OwnWindowOperations::targetFrame(1, current, A::nextDisplay, 0, {screens[0]}, 0, originals), std::nullopt);
}

// The interface layer's side of the own windows: states, windows that ask to save instead of
// closing, windows that keep a size of their own, and the will-close announcements.
struct OwnPlatform {
    std::vector<WindowID> order;
    std::map<WindowID, OwnWindowState> states;
    std::set<WindowID> asksToSave;
    // The width a window keeps whatever it is given.
    std::map<WindowID, double> fixedWidth;
    std::vector<std::function<void(WindowID)>*> observers;
    std::unique_ptr<std::function<void(WindowID)>> observer;
    int unsubscribed = 0;

    std::shared_ptr<const OwnWindowPlatform> platform() {
        OwnWindowPlatform p;
        p.windows = [this] {
            std::vector<WindowID> live;
            // Order keeps the windows in the sequence they were added and is never shortened, so
            // closed ones are left out here by their missing state.
            for (WindowID w : order) {
                if (states.contains(w)) live.push_back(w);
            }
            return live;
        };
        p.read = [this](WindowID w) -> std::optional<OwnWindowState> {
            const auto it = states.find(w);
            if (it == states.end()) return std::nullopt;
            return it->second;
        };
        p.setFrame = [this](WindowID w, const Rect& r) {
            Rect taken = r;
            // Only the width is held back; origin and height are taken as asked, so a test can
            // make a frame miss its target by an exact amount.
            if (const auto it = fixedWidth.find(w); it != fixedWidth.end()) taken.size.width = it->second;
            states[w].frame = taken;
        };
        p.performClose = [this](WindowID w) {
            if (asksToSave.contains(w)) return;
            // Announced while the state still exists, as a will-close notice comes before the
            // window goes. A window that asks to save has returned above without any announcement.
            if (observer) (*observer)(w);
            states.erase(w);
        };
        p.miniaturize = [this](WindowID w) { states[w].minimized = true; };
        p.toggleFullScreen = [this](WindowID w) { states[w].fullscreen = !states[w].fullscreen; };
        p.observeWillClose = [this](std::function<void(WindowID)> handler) -> std::function<void()> {
            observer = std::make_unique<std::function<void(WindowID)>>(std::move(handler));
            // Ends the subscription and counts it, which lets a test see that cleanup ran. It
            // points back at this object, so the object must outlive the outcome.
            return [this] {
                ++unsubscribed;
                observer.reset();
            };
        };
        return std::make_shared<const OwnWindowPlatform>(std::move(p));
    }
    void add(WindowID w) {
        order.push_back(w);
        states[w] = OwnDesk::standard();
    }
};

// Answers with one screen at index 0 whatever frame is asked about; its usable width of 1440 makes
// a left half 720 wide.
OwnWindowScreens oneScreen(const Rect&) { return {{Rect{{0, 25}, {1440, 875}}}, 0}; }

// Window 4 closes, 5 asks to save and ends the sequence, so 6 is never asked and stays open.
TEST(OwnWindowExecution, CloseAllProvesItsClosedWindowsAndItsSnapshotLeavesThemOut) {
    OwnPlatform own;
    for (WindowID w : {4u, 5u, 6u}) own.add(w);
    own.asksToSave = {5};
    auto c = control();
    auto outcome = OwnWindowOperations::execute(4, WindowActionType::closeAll, 0, *c, own.platform(), self, oneScreen);
    EXPECT_EQ(outcome.result, ActionExecutionResult::indeterminate(windowOutcomeText("action.window.close_pending")));
    EXPECT_EQ(outcome.proof, WindowFocusProof::closed(self, {4, 5, 6}, true));
    // The closed window is gone from the snapshot; the one asking to save is still shown.
    const auto snapshot = outcome.snapshot();
    // The surfaces are dereferenced below, so an unavailable snapshot has to end the test here.
    ASSERT_FALSE(snapshot.isUnavailable());
    std::vector<std::uint32_t> ids;
    for (const auto& surface : *snapshot.surfaces) {
        ids.push_back(surface.id);
        EXPECT_EQ(surface.pid, self);
        EXPECT_TRUE(surface.visible && surface.standard);
        EXPECT_EQ(surface.frame, Rect{});
    }
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{5, 6}));
    // The proof covers all three windows, and 5 and 6 are still in the snapshot.
    EXPECT_FALSE(outcome.proof.isSatisfied(snapshot));
    EXPECT_EQ(own.unsubscribed, 0) << "the ledger observes until the cleanup";
    outcome.cleanup();
    EXPECT_EQ(own.unsubscribed, 1);

    // A single close that really happens is completed, and proven once the window is gone.
    OwnPlatform single;
    single.add(8);
    single.add(9);
    auto c2 = control();
    auto closed = OwnWindowOperations::execute(8, WindowActionType::closeWindow, 0, *c2, single.platform(), self, oneScreen);
    EXPECT_EQ(closed.result, ActionExecutionResult::completed());
    EXPECT_EQ(closed.proof, WindowFocusProof::closed(self, {8}, false));
    // Window 9 is still open, but the proof names only 8, so it does not stand in the way.
    EXPECT_TRUE(closed.proof.isSatisfied(closed.snapshot()));
    closed.cleanup();

    // A close that only asked the window (it wants to save) is submitted.
    single.asksToSave = {9};
    auto c3 = control();
    auto pending = OwnWindowOperations::execute(9, WindowActionType::closeWindow, 0, *c3, single.platform(), self, oneScreen);
    EXPECT_EQ(pending.result, ActionExecutionResult::submitted());
    EXPECT_FALSE(pending.proof.isSatisfied(pending.snapshot()));
    pending.cleanup();
}

TEST(OwnWindowExecution, MinimizeProvesItselfOnceTheWindowIsNoLongerVisible) {
    OwnPlatform own;
    own.add(3);
    auto c = control();
    auto outcome = OwnWindowOperations::execute(3, WindowActionType::minimize, 0, *c, own.platform(), self, oneScreen);
    EXPECT_EQ(outcome.result, ActionExecutionResult::completed());
    EXPECT_EQ(outcome.proof, WindowFocusProof::minimized(self, 3));
    // The fake sets only minimized and leaves visible true in its state, so the snapshot has to
    // take minimized into account for this to hold.
    EXPECT_TRUE(outcome.proof.isSatisfied(outcome.snapshot()));
    outcome.cleanup();

    // Other actions prove nothing.
    auto c2 = control();
    auto full = OwnWindowOperations::execute(3, WindowActionType::toggleFullScreen, 0, *c2, own.platform(), self, oneScreen);
    EXPECT_EQ(full.proof, WindowFocusProof::none());
    full.cleanup();
}

// The frame a window took is read back: 6 points off is accepted, 7 is not.
TEST(OwnWindowExecution, AFrameCountsOnlyWhenTheWindowTookIt) {
    for (const auto& [offBy, expected] : std::vector<std::pair<double, ActionExecutionResult>>{
             {6, ActionExecutionResult::completed()},
             {7, ActionExecutionResult::failed(std::string(OwnWindowOperations::frameNotAcceptedMessage))}}) {
        OwnPlatform own;
        own.add(2);
        // The left half is 720 wide, so the window ends up 714 or 713 wide. Origin and height
        // match exactly, which leaves the width alone to decide.
        own.fixedWidth[2] = 720 - offBy;
        // The remembered frames outlive a single run, so the entry for window 2 is dropped before
        // each pass and once more after the loop for the tests that follow.
        OwnWindowOperations::originalFrames().erase(2);
        auto c = control();
        auto outcome = OwnWindowOperations::execute(2, WindowActionType::leftHalf, 0, *c, own.platform(), self, oneScreen);
        EXPECT_EQ(outcome.result, expected) << offBy;
        EXPECT_EQ(outcome.proof, WindowFocusProof::none());
        outcome.cleanup();
    }
    OwnWindowOperations::originalFrames().erase(2);
}

TEST(OwnWindowExecution, OffTheMainThreadNothingRuns) {
    OwnPlatform own;
    own.add(1);
    std::optional<NativeOwnWindowOutcome> outcome;
    // Joined before the outcome is read, so the checks below run on the main thread with the other
    // thread finished.
    std::thread([&] {
        auto c = control();
        outcome = OwnWindowOperations::execute(1, WindowActionType::minimize, 0, *c, own.platform(), self, oneScreen);
    }).join();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->result, ActionExecutionResult::failed(windowOutcomeText("action.element.unavailable")));
    EXPECT_TRUE(outcome->snapshot().isUnavailable());
    EXPECT_FALSE(own.states[1].minimized);
    // Even a refused run returns a cleanup and a snapshot function that can be called, so callers
    // need no special case.
    outcome->cleanup();
}

TEST(OwnWindowCloseLedgerTest, RecordsFromItsStartUntilItStops) {
    std::function<void(WindowID)> announce;
    int removed = 0;
    // Unsubscribing only counts and leaves announce set, so the test can still send an
    // announcement after the ledger has let go.
    const OwnWindowCloseLedger::Subscribe subscribe = [&](std::function<void(WindowID)> handler) -> std::function<void()> {
        announce = std::move(handler);
        return [&] { ++removed; };
    };
    auto ledger = OwnWindowCloseLedger::start(subscribe);
    announce(7);
    EXPECT_TRUE(ledger->contains(7));
    ledger->stop();
    // Stopping twice must unsubscribe just once, which the count of 1 shows.
    ledger->stop();
    EXPECT_EQ(removed, 1);
    announce(8);
    EXPECT_FALSE(ledger->contains(8));
    // Stopping ends the recording but keeps what was recorded: 7 stays and the late 8 is missing.
    EXPECT_EQ(ledger->closed(), (std::set<WindowID>{7}));

    // Released without stop: the registration goes with it, and a late announcement reaches nothing.
    auto second = OwnWindowCloseLedger::start(subscribe);
    // Announce still holds the handler at this point, so the handler must not own the ledger;
    // otherwise this reset would not release it and the registration would remain.
    second.reset();
    EXPECT_EQ(removed, 2);
    announce(9);
}

} // namespace
} // namespace morvane

namespace morvane {
namespace {

// A settings window below this application's click-through overlays is reached through up to
// seven of them; an eighth, or another application's window on top, hides it.
TEST(OwnWindowTarget, BelowOwnOverlaysAndNotUnderAnotherApplication) {
    const std::vector<platform::WindowID> settings{50};
    std::set<platform::WindowID> overlays;
    std::vector<platform::WindowID> stack;
    for (platform::WindowID id = 1; id <= 8; ++id) overlays.insert(id);
    // Builds a stack from front to back with the settings window last: below(2) gives 1, 2, 50.
    const auto below = [&](int count) {
        std::vector<platform::WindowID> s;
        for (int i = 1; i <= count; ++i) s.push_back(static_cast<platform::WindowID>(i));
        s.push_back(50);
        return s;
    };
    EXPECT_EQ(OwnWindowOperations::ownWindowAtPoint(settings, below(0), overlays), std::optional<platform::WindowID>(50));
    EXPECT_EQ(OwnWindowOperations::ownWindowAtPoint(settings, below(2), overlays), std::optional<platform::WindowID>(50));
    EXPECT_EQ(OwnWindowOperations::ownWindowAtPoint(settings, below(7), overlays), std::optional<platform::WindowID>(50));
    EXPECT_EQ(OwnWindowOperations::ownWindowAtPoint(settings, below(8), overlays), std::nullopt);
    // Window 900 is neither an overlay nor a settings window, so the search ends there and does
    // not look further down to 50.
    EXPECT_EQ(OwnWindowOperations::ownWindowAtPoint(settings, {900, 50}, overlays), std::nullopt) << "covered by another application";
    EXPECT_EQ(OwnWindowOperations::ownWindowAtPoint(settings, {}, overlays), std::nullopt);
    EXPECT_EQ(OwnWindowOperations::ownWindowAtPoint({}, {50}, {}), std::nullopt);
    // A 0 on top is not passed over either, although 50 lies beneath it.
    EXPECT_EQ(OwnWindowOperations::windowNumberBelowOwnOverlays({0, 50}, {}), std::nullopt);
}

} // namespace
} // namespace morvane
