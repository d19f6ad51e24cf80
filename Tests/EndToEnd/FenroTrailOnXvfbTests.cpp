// The program with its windows on the X server: the trail over the screen while a stroke is held,
// with and without a compositor, and the snap preview of a dragged window.
#include "FenroOnXvfbFixture.hpp"

#include <atomic>

namespace morvane {
namespace {

using namespace onxvfb;

TEST_F(FenroWithWindowsOnXvfbTest, TheTrailFollowsAHeldStrokeAndIsGoneAfterTheRelease) {
    const auto before = screenshot();
    ASSERT_FALSE(before.pixels.empty());
    ASSERT_FALSE(before.redNear(400, 300, 8)) << "nothing red on the screen before";
    holdStroke(300, 300, 200, 0);
    bool drawn = false;
    Screenshot held;
    testing::eventually([&] {
        held = screenshot();
        drawn = held.redNear(350, 300) && held.redNear(400, 300) && held.redNear(450, 300);
        return drawn;
    });
    EXPECT_TRUE(drawn) << "mid-stroke the trail runs along the drawn path\n" << fenro_->log();
    EXPECT_FALSE(held.redNear(400, 360, 10)) << "and nowhere else";
    EXPECT_TRUE(held.dark(560, 290)) << "the rule's badge beside the pointer\n" << fenro_->log();
    // Drawn on: each frame adds only its new segment to what is shown, and what was drawn
    // before stays.
    for (int i = 1; i <= 10; ++i) {
        std::this_thread::sleep_for(8ms);
        session_->moveTo(500 + 150 * i / 10, 300);
        session_->sync();
    }
    bool grown = false;
    testing::eventually([&] {
        held = screenshot();
        grown = held.redNear(560, 300) && held.redNear(620, 300) && held.redNear(350, 300) && held.redNear(450, 300);
        return grown;
    });
    EXPECT_TRUE(grown) << "the trail grows along the stroke and keeps what it drew\n" << fenro_->log();
    EXPECT_FALSE(held.redNear(560, 360, 10)) << "and still nowhere else";
    EXPECT_TRUE(held.dark(685, 290)) << "the badge moved on with the pointer";
    EXPECT_EQ(held.at(560, 290), before.at(560, 290)) << "and left nothing where it was";
    session_->button(rightButton, false);
    session_->sync();
    EXPECT_TRUE(testing::eventually([&] {
        const auto after = screenshot();
        return !after.redNear(350, 300) && !after.redNear(400, 300) && !after.redNear(450, 300);
    })) << "after the release and the result the trail is gone\n" << fenro_->log();
    // The trail is none of the windows: the rule's chord still goes to the editor in front.
    EXPECT_TRUE(X11TestSession::waitForLine(client_, [](const std::string& l) {
        unsigned code = 0, sym = 0, state = 0;
        return std::sscanf(l.c_str(), "key press code=%u sym=0x%x state=0x%x", &code, &sym, &state) == 3 && sym == keysymW &&
               (state & controlMask) != 0;
    })) << "the rule's chord reaches the editor below the trail\n" << fenro_->log();
}

// Stroke after stroke the trail shows again and goes again (between strokes the window is kept,
// shaped to nothing, rather than mapped anew).
TEST_F(FenroWithWindowsOnXvfbTest, EveryStrokeDrawsItsTrailAndTakesItAway) {
    for (const int y : {300, 360, 420}) {
        holdStroke(300, y, 200, 0);
        EXPECT_TRUE(testing::eventually([&] {
            const auto held = screenshot();
            return held.redNear(350, y) && held.redNear(450, y);
        })) << "the stroke at y=" << y << " is drawn\n" << fenro_->log();
        session_->button(rightButton, false);
        session_->sync();
        EXPECT_TRUE(testing::eventually([&] {
            const auto after = screenshot();
            return !after.redNear(350, y) && !after.redNear(450, y);
        })) << "and gone after its release\n" << fenro_->log();
        std::this_thread::sleep_for(200ms);
    }
}

// With a compositing manager (here only its selection is owned, so that the program takes one to
// run: the server shows a translucent window's pixels as they are): the trail is a translucent
// window over the whole screen, mapped for each stroke and drawn without any exposes asked for.
class FenroWithACompositorOnXvfbTest : public FenroWithWindowsOnXvfbTest {
protected:
    void beforeStart() override {
        xcb_connection_t* c = session_->user();
        const char* name = "_NET_WM_CM_S0";
        auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        ASSERT_TRUE(reply);
        const xcb_atom_t selection = reply->atom;
        free(reply);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const xcb_window_t owner = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, owner, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(c, owner, selection, XCB_CURRENT_TIME);
        auto* owned = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
        ASSERT_TRUE(owned && owned->owner == owner);
        free(owned);
    }
};

TEST_F(FenroWithACompositorOnXvfbTest, EveryStrokeDrawsItsTrailAndTakesItAway) {
    for (const int y : {300, 420}) {
        holdStroke(300, y, 200, 0);
        Screenshot held;
        EXPECT_TRUE(testing::eventually([&] {
            held = screenshot();
            return held.redNear(350, y) && held.redNear(450, y);
        })) << "the stroke at y=" << y << " is drawn\n" << fenro_->log();
        EXPECT_FALSE(held.redNear(400, y + 60, 10)) << "and nowhere else";
        // Shown as they are, the translucent window's pixels are black where nothing is drawn:
        // the badge shows by its white text.
        EXPECT_TRUE(held.whiteIn(520, y - 8, 620, y + 8)) << "the badge beside the pointer";
        // Drawn on, the badge moves with the pointer and leaves nothing where it was (above the
        // line, where its plate was).
        for (int i = 1; i <= 10; ++i) {
            std::this_thread::sleep_for(8ms);
            session_->moveTo(500 + 150 * i / 10, y);
            session_->sync();
        }
        EXPECT_TRUE(testing::eventually([&] {
            held = screenshot();
            return held.redNear(620, y) && held.whiteIn(680, y - 8, 780, y + 8) && held.blackIn(510, y - 14, 610, y - 9);
        })) << "the badge moved on and left nothing at y=" << y << "\n" << fenro_->log();
        session_->button(rightButton, false);
        session_->sync();
        EXPECT_TRUE(testing::eventually([&] {
            const auto after = screenshot();
            return !after.redNear(350, y) && !after.redNear(450, y);
        })) << "and gone after its release\n" << fenro_->log();
        std::this_thread::sleep_for(200ms);
    }
}

// The "show trail" switch off: strokes are recognised, the badge may show, the line is not drawn.
class FenroWithTheTrailSwitchedOffTest : public FenroWithWindowsOnXvfbTest {
protected:
    void SetUp() override {
        showTrail_ = false;
        FenroWithWindowsOnXvfbTest::SetUp();
    }
};

TEST_F(FenroWithTheTrailSwitchedOffTest, AHeldStrokeDrawsNoTrailAndStillRunsItsRule) {
    ASSERT_FALSE(screenshot().redNear(400, 300, 8)) << "nothing red on the screen before";
    session_->moveTo(300, 300);
    session_->sync();
    std::this_thread::sleep_for(30ms);
    session_->button(rightButton, true);
    session_->sync();
    int drawnAt = 0;
    const auto look = [&] {
        const auto shot = screenshot();
        if (shot.redNear(350, 300) || shot.redNear(400, 300) || shot.redNear(450, 300)) ++drawnAt;
    };
    for (int i = 1; i <= 20; ++i) {
        std::this_thread::sleep_for(8ms);
        session_->moveTo(300 + 200 * i / 20, 300);
        session_->sync();
        if (i % 5 == 0) look();
    }
    // Held well past the moment the trail shows when it is switched on.
    for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(50ms);
        look();
    }
    EXPECT_EQ(drawnAt, 0) << "no trail is drawn along the stroke\n" << fenro_->log();
    session_->button(rightButton, false);
    session_->sync();
    EXPECT_TRUE(X11TestSession::waitForLine(client_, [](const std::string& l) {
        unsigned code = 0, sym = 0, state = 0;
        return std::sscanf(l.c_str(), "key press code=%u sym=0x%x state=0x%x", &code, &sym, &state) == 3 && sym == keysymW &&
               (state & controlMask) != 0;
    })) << "the stroke still runs its rule\n" << fenro_->log();
}

TEST_F(FenroWithWindowsOnXvfbTest, ClicksPassThroughTheTrailToTheWindowBelow) {
    // A stroke left unreleased keeps the trail over the screen; a left click on the editor below
    // it reaches the editor. The stroke (downwards) matches no rule, so its result stays up after
    // the release (a matched one hides at once by default); the badge and the result sit right of
    // its end, away from the point clicked.
    session_->moveTo(400, 200);
    session_->sync();
    std::this_thread::sleep_for(30ms);
    session_->button(rightButton, true);
    session_->sync();
    for (int i = 1; i <= 20; ++i) {
        std::this_thread::sleep_for(8ms);
        session_->moveTo(400, 200 + 200 * i / 20);
        session_->sync();
    }
    ASSERT_TRUE(testing::eventually([&] { return screenshot().redNear(400, 300); })) << "the trail is up\n" << fenro_->log();
    session_->button(rightButton, false);
    session_->sync();
    // The result stays up for a moment: click on the drawn line meanwhile.
    EXPECT_TRUE(screenshot().redNear(400, 300)) << "the trail is over the point clicked\n" << fenro_->log();
    click(400, 300, leftButton);
    EXPECT_TRUE(X11TestSession::waitForLine(client_, [](const std::string& l) { return l.starts_with("button press 1 "); }))
        << "the click reaches the editor through the trail\n" << fenro_->log();
}

// The first press of the trigger makes the trail's window ready before it is a stroke (mapped,
// shaped to nothing): a press that is only a click shows nothing anywhere, is handed back, and a
// click after it still reaches the editor beneath the window. The first stroke then draws as any.
TEST_F(FenroWithWindowsOnXvfbTest, AFirstPressThatIsOnlyAClickShowsNothingAndClicksStillReachTheEditor) {
    // The program's own card comes up after the start: the screen as it settles.
    Screenshot before = screenshot();
    ASSERT_TRUE(testing::eventually([&] {
        std::this_thread::sleep_for(150ms);
        auto again = screenshot();
        const bool settled = again.pixels == before.pixels;
        before = std::move(again);
        return settled;
    })) << "the screen settles after the start";
    ASSERT_FALSE(before.pixels.empty());
    click(400, 300, rightButton);
    ASSERT_TRUE(X11TestSession::waitForLine(client_, [](const std::string& l) { return l.starts_with("button release 3 "); }))
        << "the trigger's click is handed back\n" << fenro_->log();
    std::this_thread::sleep_for(200ms);
    const auto after = screenshot();
    ASSERT_EQ(after.pixels.size(), before.pixels.size());
    int changed = 0;
    for (int y = 0; y < after.height; y += 2) {
        for (int x = 0; x < after.width; x += 2) changed += after.at(x, y) != before.at(x, y);
    }
    EXPECT_EQ(changed, 0) << "the readied window shows nowhere\n" << fenro_->log();
    click(500, 400, leftButton);
    EXPECT_TRUE(X11TestSession::waitForLine(client_, [](const std::string& l) { return l.starts_with("button press 1 "); }))
        << "a click reaches the editor through it\n" << fenro_->log();
    holdStroke(300, 300, 200, 0);
    EXPECT_TRUE(testing::eventually([&] {
        const auto held = screenshot();
        return held.redNear(350, 300) && held.redNear(450, 300);
    })) << "the first stroke is drawn\n" << fenro_->log();
    session_->button(rightButton, false);
    session_->sync();
}

// Calls `each(folder, name)` for every thread of the program, its /proc folder and its name.
template <class Each> void forEachThread(pid_t pid, Each&& each) {
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        each(task.path(), name);
    }
}

// How often the program's threads named `name` (none: its main thread) have woken so far: the
// times each went to sleep of its own accord, which the kernel counts (its count of runs on a
// processor would add every time a loaded machine took the processor from a thread at work).
// The sum over those threads, nothing when there is none.
std::optional<long long> threadRuns(pid_t pid, const std::optional<std::string>& name) {
    std::optional<long long> runs;
    forEachThread(pid, [&](const fs::path& task, const std::string& taskName) {
        if (name ? taskName != *name : task.filename() != std::to_string(pid)) return;
        std::ifstream status(task / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("voluntary_ctxt_switches:")) runs = runs.value_or(0) + std::stoll(line.substr(line.find(':') + 1));
        }
    });
    return runs;
}

// The releases of the trigger the editor has seen: one a click handed back.
std::ptrdiff_t releasesHandedBack(const X11TestSession::Client& client) {
    return std::ranges::count_if(X11TestSession::lines(client), [](const std::string& l) { return l.starts_with("button release 3 "); });
}

// A click handed back raises the window clicked, and the window manager writes the root's stacking
// list again: the program's desktop connection hears of it, but Qt's connection (the trail's
// window is on the server from the start) is not told, so neither Qt's event thread nor the main
// thread wakes for the click.
TEST_F(FenroWithWindowsOnXvfbTest, ClicksHandedBackWakeNeitherQtsEventThreadNorTheMainThread) {
    ASSERT_NO_FATAL_FAILURE(readyTheClicks());
    const auto readerBefore = threadRuns(fenro_->pid(), "QXcbEventQueue");
    const auto mainBefore = threadRuns(fenro_->pid(), std::nullopt);
    ASSERT_TRUE(readerBefore && mainBefore) << "Qt's event thread and the main thread";
    constexpr int clicks = 24;
    const auto handedBack = [&] { return releasesHandedBack(client_); };
    const auto before = handedBack();
    for (int i = 0; i < clicks; ++i) {
        click(400 + 10 * (i % 3), 300, rightButton);
        std::this_thread::sleep_for(60ms);
    }
    ASSERT_TRUE(testing::eventually([&] { return handedBack() >= before + clicks; })) << "every click is handed back\n" << fenro_->log();
    std::this_thread::sleep_for(300ms);
    const long long reader = threadRuns(fenro_->pid(), "QXcbEventQueue").value_or(0) - *readerBefore;
    const long long mainRuns = threadRuns(fenro_->pid(), std::nullopt).value_or(0) - *mainBefore;
    // A few for the program's own turns (a check every three seconds while clicks are handed back,
    // which first waits for Qt to be told the newest time: a few wake-ups of its own), never one a
    // click.
    EXPECT_LT(reader, clicks / 2) << "Qt's event thread woke " << reader << " times for " << clicks << " clicks";
    EXPECT_LT(mainRuns, clicks / 2) << "the main thread woke " << mainRuns << " times for " << clicks << " clicks";
}

// The program's threads now, by their kernel numbers, with their names.
std::map<std::string, std::string> threadsNow(pid_t pid) {
    std::map<std::string, std::string> threads;
    forEachThread(pid, [&](const fs::path& task, const std::string& name) { threads.emplace(task.filename().string(), name); });
    return threads;
}

// Clicks at a person's pace, each long after the last one's work was done: the window under the
// pointer is read on the desktop connection's reader, which is there anyway, so a click starts no
// thread (which the tap thread would have had the main loop start) to end it a while later; and
// the look for another program's mouse filter, stale again at each click at this pace, is taken
// there too, so the main thread wakes for little more than the pointer's rest two seconds on.
TEST_F(FenroWithWindowsOnXvfbTest, ClicksAtAPersonsPaceStartNoThreadAndBarelyWakeTheMainThread) {
    ASSERT_NO_FATAL_FAILURE(readyTheClicks());
    const auto known = threadsNow(fenro_->pid());
    const auto mainBefore = threadRuns(fenro_->pid(), std::nullopt);
    ASSERT_TRUE(mainBefore);
    std::map<std::string, std::string> started;
    std::atomic<bool> done{false};
    std::thread watcher([&] {
        while (!done) {
            for (auto& [id, name] : threadsNow(fenro_->pid())) {
                if (!known.contains(id)) started.emplace(id, name);
            }
            std::this_thread::sleep_for(5ms);
        }
    });
    const auto handedBack = [&] { return releasesHandedBack(client_); };
    const auto before = handedBack();
    // Past the two seconds a worker of the program's waits for more before it ends, and past the
    // three the mouse-filter look stays fresh.
    constexpr int clicks = 4;
    for (int i = 0; i < clicks; ++i) {
        click(380 + 20 * i, 300 + 10 * i, rightButton);
        std::this_thread::sleep_for(3200ms);
    }
    done = true;
    watcher.join();
    const long long mainRuns = threadRuns(fenro_->pid(), std::nullopt).value_or(0) - *mainBefore;
    ASSERT_EQ(handedBack(), before + clicks) << "every click is handed back\n" << fenro_->log();
    std::string names;
    for (const auto& [id, name] : started) names += (names.empty() ? "" : ", ") + name + " (" + id + ")";
    EXPECT_TRUE(started.empty()) << "threads started during " << clicks << " clicks: " << names;
    // One a click for the pointer's rest (its idle check), and a few of the program's own: 4 in
    // all in both builds, at rest and at a load of 20. Before the reads moved to the desktop
    // reader it was three a click.
    std::printf("the main thread woke %lld times for %d clicks\n", mainRuns, clicks);
    EXPECT_LT(mainRuns, 2 * clicks) << "the main thread woke " << mainRuns << " times for " << clicks << " clicks";
}

TEST_F(FenroWithWindowsOnXvfbTest, DraggingAWindowToTheLeftEdgeShowsTheSnapPreviewUntilTheRelease) {
    const auto alt = session_->keycodeOf(0xffe9); // Alt_L: Option, the configured modifier
    ASSERT_TRUE(alt);
    const int midY = screenshot().height / 2;
    session_->moveTo(400, 300);
    session_->sync();
    std::this_thread::sleep_for(50ms);
    session_->key(*alt, true);
    session_->sync();
    std::this_thread::sleep_for(50ms);
    session_->button(leftButton, true);
    session_->sync();
    for (int i = 1; i <= 20; ++i) {
        std::this_thread::sleep_for(10ms);
        session_->moveTo(400 - i * 20, 300);
        session_->sync();
    }
    const bool shown = testing::eventually([&] { return screenshot().blueNear(6, midY, 4); });
    session_->button(leftButton, false);
    session_->key(*alt, false);
    session_->sync();
    EXPECT_TRUE(shown) << "the left-half zone's outline runs along the left edge while the window is held there\n" << fenro_->log();
    EXPECT_TRUE(testing::eventually([&] { return !screenshot().blueNear(6, midY, 4); })) << "and is gone after the release";
}

} // namespace
} // namespace morvane
