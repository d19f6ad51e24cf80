/*
 * Runs the capture of delivery targets against a virtual desktop and checks which window, process
 * and bundle a press at a point is tied to. A test changes the desktop, usually rereads the caches
 * so that they match it, captures a target, and may then change the desktop again to see whether
 * the held target still calls itself current. Time comes from a virtual clock, so a snapshot or a
 * capture grows old by advancing that clock. The editor and its window, x 100 to 900 and y 100 to
 * 700, come from the fixture.
 */
#include "DeliveryFixture.hpp"

#include "MorvaneCore/Input/InputTargetProbes.hpp"

#include <fmt/format.h>

#include <thread>


namespace morvane {
namespace {

class TargetCaptureTest : public testing::DeliveryFixture {
public:
    std::optional<InputDeliveryTarget> captureAt(std::optional<platform::Point> p) {
        return InputDeliveryController::shared().capture(p);
    }
    // Pending loop work is drained first, then the main thread's UI snapshot is refreshed, and
    // last the window snapshot for the given point. Call it after changing the desktop and before
    // capturing, since a capture may answer from a snapshot taken earlier.
    void reread(platform::Point at = {300, 300}) {
        loop().runUntilIdle();
        MainThreadUISnapshotCache::shared().refresh();
        refreshSnapshot(at);
    }
};

TEST_F(TargetCaptureTest, MainPathAndPointlessCapture) {
    const auto target = captureAt(platform::Point{400, 300});
    ASSERT_TRUE(target);
    EXPECT_EQ(target->front.pid, editor);
    EXPECT_EQ(target->bundle, "com.example.editor");
    EXPECT_EQ(target->window, editorWindow);
    EXPECT_EQ(target->frame, (platform::Rect{{100, 100}, {800, 600}}));
    EXPECT_EQ(target->hoveredPID, editor);
    EXPECT_TRUE(target->ownerCanActivate);
    EXPECT_TRUE(target->current());
    EXPECT_TRUE(target->shortcutCurrent());
    // Without a point there is no hovered window to go by, so the window is found through the
    // front process and the target's own point stays empty.
    const auto pointless = captureAt(std::nullopt);
    ASSERT_TRUE(pointless);
    EXPECT_EQ(pointless->window, editorWindow) << "the front process's first standard window";
    EXPECT_FALSE(pointless->point);
}

TEST_F(TargetCaptureTest, ShellChromeAndInputMethodsGiveTheFrontmostFallback) {
    for (const std::string bundle : {"com.apple.dock", "com.sogou.inputmethod.pinyin"}) {
        SCOPED_TRACE(bundle);
        const auto shell = launch({.bundleIdentifier = bundle, .name = "Shell",
                                                    .activationPolicy = platform::ActivationPolicy::accessory});
        // The strip covers y 830 to 900, below the editor's window, so (700, 860) lands on the
        // shell alone. The hovered fields still name the shell, while the bundle is the front
        // application's and there is no window or owner to act on.
        const auto strip = desktop->addWindow({.ownerPid = shell, .frame = {{0, 830}, {1440, 70}}, .layer = 20});
        reread();
        const auto target = captureAt(platform::Point{700, 860});
        ASSERT_TRUE(target);
        EXPECT_FALSE(target->window);
        EXPECT_FALSE(target->owner);
        EXPECT_FALSE(target->point);
        EXPECT_FALSE(target->ownerCanActivate);
        EXPECT_EQ(target->hoveredPID, shell);
        EXPECT_EQ(target->hoveredBundle, bundle);
        EXPECT_EQ(target->bundle, "com.example.editor");
        desktop->removeWindow(strip);
    }
}

// This desktop's panels, docks and notification bubbles: by the level of their window type
// whatever program shows them, and the shells and panels by the class they are known by.
TEST_F(TargetCaptureTest, PanelsDocksAndNotificationsOfThisDesktopGiveTheFrontmostFallback) {
    // The first two rows carry bundles that match no known shell, so their layer has to give them
    // away. The other four sit at layer 0, where the level tells nothing, so their identifier has
    // to. Each rule therefore fails on its own rows if it breaks.
    const struct {
        const char* bundle;
        int layer;
    } rows[] = {
        {"org.example.panel", 20},   // a window of the dock type
        {"org.example.bubbles", 25}, // a window of the notification type
        {"Xfce4-panel", 0},
        {"gnome-shell", 0},
        {"plasmashell", 0},
        {"polybar", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bundle);
        const auto panel = launch({.bundleIdentifier = row.bundle, .name = "Panel", .activationPolicy = platform::ActivationPolicy::accessory});
        const auto strip = desktop->addWindow({.ownerPid = panel, .frame = {{0, 830}, {1440, 70}}, .layer = row.layer});
        reread();
        const auto target = captureAt(platform::Point{700, 860});
        ASSERT_TRUE(target);
        EXPECT_FALSE(target->window);
        EXPECT_FALSE(target->owner);
        EXPECT_FALSE(target->ownerCanActivate) << "the panel never takes the focus";
        EXPECT_EQ(target->front.pid, editor);
        EXPECT_EQ(target->bundle, "com.example.editor");
        desktop->removeWindow(strip);
    }
}

TEST_F(TargetCaptureTest, APaletteOverTheMainWindowCapturesTheMainWindow) {
    // The palette covers x 300 to 500 and y 250 to 350, so it is the surface at (400, 300) with
    // the main window behind it. Window and frame of the target then come from two different
    // windows of one process.
    const auto palette = desktop->addWindow({.ownerPid = editor, .title = "Tools", .frame = {{300, 250}, {200, 100}}});
    reread();
    const auto target = captureAt(platform::Point{400, 300});
    ASSERT_TRUE(target);
    EXPECT_EQ(target->window, editorWindow);
    EXPECT_EQ(target->frame, (platform::Rect{{300, 250}, {200, 100}})) << "the frame stays the palette's";
    EXPECT_TRUE(target->current()) << "the palette under the point is the surface that stays current";
    desktop->removeWindow(palette);
    reread({400, 300});
    EXPECT_FALSE(target->current()) << "the palette closed: the surface under the point changed";
}

TEST_F(TargetCaptureTest, AnOwnerWithoutLaunchTimeFallsBack) {
    const auto helper = launch({.bundleIdentifier = "com.example.helper", .name = "Helper"});
    // A process is identified by its pid together with its launch time, and a launch time that is
    // not positive cannot serve. The helper's window is under the point, yet it gives no owner;
    // the helper is still named as the hovered process.
    desktop->updateApplication(helper, [](platform::VirtualApplication& app) { app.launchDate = -1; });
    desktop->addWindow({.ownerPid = helper, .frame = {{350, 250}, {400, 300}}});
    reread();
    const auto target = captureAt(platform::Point{400, 300});
    ASSERT_TRUE(target);
    EXPECT_FALSE(target->window);
    EXPECT_EQ(target->hoveredPID, helper);
}

TEST_F(TargetCaptureTest, CurrentFollowsTheOwnersIdentity) {
    const auto target = captureAt(platform::Point{400, 300});
    ASSERT_TRUE(target);
    const auto helper = launch(
        {.bundleIdentifier = "com.example.editor.helper", .name = "Editor Helper", .parentPid = editor});
    desktop->activateApplication(helper);
    reread({400, 300});
    EXPECT_TRUE(target->current()) << "a related process in front keeps the target";
    desktop->terminateApplication(editor);
    // The editor comes back later with the same bundle and a window at the same frame, so neither
    // of those can tell the two runs apart. The held target has to notice the change by the
    // process itself.
    virtualClock().advance(0.1);
    const auto again = launch({.bundleIdentifier = "com.example.editor", .name = "Editor"});
    desktop->addWindow({.ownerPid = again, .frame = {{100, 100}, {800, 600}}});
    desktop->activateApplication(again);
    reread({400, 300});
    EXPECT_FALSE(target->current()) << "quit and started again is another process";
}

TEST_F(TargetCaptureTest, WithoutAFreshSnapshotThePressReadsTheWindowsItself) {
    // The pointer rested longer than any snapshot lasts, and the windows changed meanwhile: the
    // press must neither act on the stale list nor be let through for want of a fresh one.
    desktop->updateWindow(editorWindow, [](platform::VirtualWindow& w) { w.frame = {{500, 100}, {800, 600}}; });
    // No reread here on purpose: the old snapshot is left to age past its use. The point (600,
    // 300) lies in both the old frame, x 100 to 900, and the new one, x 500 to 1300, so it is the
    // frame below, not the window, that proves a new read.
    virtualClock().advance(0.6);
    const auto target = captureAt(platform::Point{600, 300});
    ASSERT_TRUE(target) << "the press read the window list itself";
    EXPECT_EQ(target->window, editorWindow);
    EXPECT_EQ(target->frame, (platform::Rect{{500, 100}, {800, 600}}));
}

// The pointer rested (the snapshot is held for idle readers), then a window notification cleared
// the hold and forced a read: a trigger press before that read is back is still captured.
TEST_F(TargetCaptureTest, APressRightAfterAWindowNotificationIsCapturedFromTheLastGoodAnswer) {
    auto gated = installGatedWindowServer();
    // The order matters. The hold is set before the clock moves 5 s, so the snapshot outlives its
    // normal age; the gate is shut before the read is requested, so no answer can arrive; the
    // capture is made while the gate is still shut. Opened earlier, the gate could let the fresh
    // read answer instead.
    InputWindowCache::shared().setIdleHold(true);
    virtualClock().advance(5);
    ASSERT_TRUE(InputWindowCache::shared().cachedSnapshot(true, 0.5)) << "held while the pointer rests";
    gated->setOpen(false);
    InputWindowCache::shared().setIdleHold(false); // what a workspace notification does
    InputWindowCache::shared().requestRead({400, 300}, {}, {}, true);
    const auto target = captureAt(platform::Point{400, 300});
    gated->setOpen(true);
    ASSERT_TRUE(target) << "not silently a plain click";
    EXPECT_EQ(target->window, editorWindow);
    ASSERT_TRUE(loop().runUntil([] { return InputWindowCache::shared().cachedSnapshot(true, 0.5) != nullptr; }));
    EXPECT_TRUE(target->current()) << "checked again against the fresh read";
}

TEST_F(TargetCaptureTest, MayReportVacancyOnlyShortlyAndWithoutInput) {
    const auto target = captureAt(platform::Point{400, 300});
    ASSERT_TRUE(target);
    EXPECT_TRUE(target->mayReportVacancy());
    desktop->inject(platform::InputEvent::keyboard(4, true));
    EXPECT_FALSE(target->mayReportVacancy()) << "a key press since capture";
    // A second capture, made after the key press, keeps the two reasons apart: the key no longer
    // counts as input since capture, which leaves the 1.5 s to refuse the report.
    const auto later = captureAt(platform::Point{400, 300});
    virtualClock().advance(1.5);
    EXPECT_FALSE(later->mayReportVacancy()) << "1.5 s after capture";
}

TEST_F(TargetCaptureTest, HoveredProcessNamesTheDockOverItsStrip) {
    const auto process = InputDeliveryNative::hoveredProcess({700, 880});
    ASSERT_TRUE(process);
    EXPECT_EQ(process->bundleId, "com.apple.dock");
    const auto editorProcess = InputDeliveryNative::hoveredProcess({400, 300});
    ASSERT_TRUE(editorProcess);
    EXPECT_EQ(editorProcess->bundleId, "com.example.editor");
}

// The tap thread reads the records in place from the main thread's snapshots; what it captures
// and names must be what the main thread, reading the workspace, gets: over a regular window, an
// accessory's and a prohibited one's, a process known by its executable alone, and with a front
// application known by its executable alone.
TEST_F(TargetCaptureTest, TheTapThreadCapturesAndNamesWhatTheMainThreadDoes) {
    const auto accessory = launch({.bundleIdentifier = "com.example.palette", .name = "Palette",
                                   .activationPolicy = platform::ActivationPolicy::accessory});
    desktop->addWindow({.ownerPid = accessory, .frame = {{1000, 100}, {400, 300}}});
    const auto prohibited = launch({.bundleIdentifier = "org.example.agent", .name = "Agent",
                                    .activationPolicy = platform::ActivationPolicy::prohibited});
    desktop->addWindow({.ownerPid = prohibited, .frame = {{1000, 450}, {400, 300}}});
    const auto bare = launch({.bundleIdentifier = "", .name = "", .executablePath = "/usr/local/bin/bare-tool"});
    desktop->addWindow({.ownerPid = bare, .frame = {{0, 720}, {400, 150}}});
    // Runs the read on a new thread and joins it before returning, so the result is complete and
    // needs no lock. The main thread waits meanwhile, so the desktop and the caches cannot change
    // under the read.
    const auto onTap = [](auto read) {
        decltype(read()) found;
        std::thread([&] { found = read(); }).join();
        return found;
    };
    // Two empty answers count as equal. The ASSERT leaves just this lambda, so after a mismatch in
    // presence the fields are not touched and the caller's loop goes on to the next point.
    const auto same = [](const std::optional<InputDeliveryTarget>& a, const std::optional<InputDeliveryTarget>& b) {
        ASSERT_EQ(a.has_value(), b.has_value());
        if (!a) return;
        EXPECT_EQ(a->front, b->front);
        EXPECT_EQ(a->bundle, b->bundle);
        EXPECT_EQ(a->window, b->window);
        EXPECT_EQ(a->owner, b->owner);
        EXPECT_EQ(a->hoveredBundle, b->hoveredBundle);
        EXPECT_EQ(a->hoveredPID, b->hoveredPID);
        EXPECT_EQ(a->ownerCanActivate, b->ownerCanActivate);
        EXPECT_EQ(a->frame, b->frame);
        EXPECT_EQ(a->point, b->point);
    };
    for (const bool bareInFront : {false, true}) {
        if (bareInFront) desktop->activateApplication(bare);
        reread();
        // The points fall in turn on the editor, the accessory's window (x 1000 to 1400, y 100 to
        // 400), the prohibited one's (y 450 to 750), the bare tool's (x 0 to 400, y 720 to 870),
        // and below all of these windows at y 880. A window moved above must keep its point
        // inside.
        for (const platform::Point point : {platform::Point{400, 300}, platform::Point{1100, 200}, platform::Point{1100, 600},
                                            platform::Point{100, 800}, platform::Point{700, 880}}) {
            SCOPED_TRACE(fmt::format("({}, {}){}", point.x, point.y, bareInFront ? ", bare tool in front" : ""));
            const auto onMain = captureAt(point);
            same(onTap([&] { return captureAt(point); }), onMain);
            EXPECT_EQ(onTap([&] { return InputDeliveryNative::hoveredProcess(point); }), InputDeliveryNative::hoveredProcess(point));
        }
    }
    // The values the comparison rests on.
    const auto overPalette = onTap([&] { return captureAt(platform::Point{1100, 200}); });
    // Agreement alone would also hold if both threads were wrong in the same way, so known values
    // are pinned here. The loop's last round left the bare tool in front, and that is the state
    // these captures see.
    ASSERT_TRUE(overPalette);
    EXPECT_EQ(overPalette->hoveredBundle, "com.example.palette");
    EXPECT_TRUE(overPalette->ownerCanActivate);
    EXPECT_EQ(overPalette->bundle, "com.example.palette");
    const auto overAgent = onTap([&] { return captureAt(platform::Point{1100, 600}); });
    ASSERT_TRUE(overAgent);
    EXPECT_FALSE(overAgent->ownerCanActivate);
    const auto overEditor = onTap([&] { return captureAt(platform::Point{400, 300}); });
    ASSERT_TRUE(overEditor);
    EXPECT_TRUE(overEditor->ownerCanActivate);
    const auto overBare = onTap([&] { return InputDeliveryNative::hoveredProcess({100, 800}); });
    ASSERT_TRUE(overBare);
    EXPECT_EQ(overBare->executableName, "bare-tool");
    const auto overPaletteProcess = onTap([&] { return InputDeliveryNative::hoveredProcess({1100, 200}); });
    ASSERT_TRUE(overPaletteProcess);
    // The executable name is copied from the answer itself, so this line pins the bundle and the
    // name and leaves the executable open.
    EXPECT_EQ(*overPaletteProcess, (InputDeliveryNative::ProcessDescription{"com.example.palette", "Palette", overPaletteProcess->executableName}));
    const auto frontBare = onTap([&] { return captureAt(platform::Point{1100, 200}); });
    ASSERT_TRUE(frontBare);
    EXPECT_EQ(frontBare->front.pid, bare);
}

TEST_F(TargetCaptureTest, RetargetFindsTheSameWindowAtAnotherPoint) {
    const auto target = captureAt(platform::Point{400, 300});
    ASSERT_TRUE(target);
    const auto again = InputDeliveryNative::retarget(*target);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->window, editorWindow);
}

// The bare desktop is a target only while no application with a window open is in front and no
// window is under the point; read from the main thread's snapshots on another thread (the tap's) as
// on the main one.
TEST_F(TargetCaptureTest, TheBareDesktopIsATargetOnlyWithNoApplicationWindowInFront) {
    auto& delivery = InputDeliveryController::shared();
    EXPECT_FALSE(delivery.captureDesktop({1200, 800})) << "the editor is in front with its window";
    const auto viewer = launch({.bundleIdentifier = "com.example.viewer", .name = "Viewer"});
    desktop->addWindow({.ownerPid = viewer, .title = "Picture", .frame = {{1000, 100}, {300, 300}}});
    // The editor's last window closed, then the editor quit: the first leaves it named in front.
    for (const bool quit : {false, true}) {
        // The window goes in the first round and the process in the second; the other way round
        // there would be no editor window left to remove. The viewer stays open throughout but is
        // not activated until the end.
        if (quit) {
            desktop->terminateApplication(editor);
        } else {
            desktop->removeWindow(editorWindow);
        }
        reread({1200, 800});
        EXPECT_EQ(desktop->frontmostPid().has_value(), !quit);
        for (const bool tapThread : {false, true}) {
            SCOPED_TRACE(std::string(quit ? "quit, " : "window closed, ") + (tapThread ? "tap thread" : "main thread"));
            const auto at = [&](platform::Point p) {
                if (!tapThread) return delivery.captureDesktop(p);
                std::optional<InputDeliveryTarget> found;
                std::thread([&] { found = delivery.captureDesktop(p); }).join();
                return found;
            };
            EXPECT_FALSE(at({1100, 200})) << "a window with nothing active is under the point: not the desktop";
            const auto target = at({1200, 800});
            ASSERT_TRUE(target);
            EXPECT_TRUE(target->desktop);
            EXPECT_FALSE(target->window);
            EXPECT_FALSE(target->owner);
            EXPECT_FALSE(target->bundle) << "the global rules apply";
            EXPECT_FALSE(target->ownerCanActivate);
            // This holds in the quit round too, when the desktop reports no frontmost process at
            // all: a desktop target still carries a valid process in its front field.
            EXPECT_TRUE(target->front.isValid());
            EXPECT_EQ(target->point, (platform::Point{1200, 800}));
            EXPECT_TRUE(target->current());
            EXPECT_FALSE(target->mayReportVacancy());
            if (quit) {
                EXPECT_FALSE(delivery.capture(platform::Point{1200, 800})) << "no application target without an application in front";
            }
        }
    }
    // The program's own control window taking the focus (openbox's fallback when the last
    // application window went) is no application window in front.
    const auto own = desktop->services().workspace->currentProcessID();
    // The fixture may already have registered this process, and a second launch with the same pid
    // is avoided. Its control window ends at (300, 300), so the point asked about stays bare.
    if (!desktop->application(own)) launch({.pid = own, .bundleIdentifier = "org.example.own", .name = "Own"});
    desktop->addWindow({.ownerPid = own, .title = "Control", .frame = {{0, 0}, {300, 300}}});
    ASSERT_TRUE(desktop->activateApplication(own));
    reread({1200, 800});
    ASSERT_EQ(desktop->frontmostPid(), own);
    EXPECT_TRUE(delivery.captureDesktop({1200, 800})) << "this program in front";
    const auto target = delivery.captureDesktop({1200, 800});
    ASSERT_TRUE(target);
    desktop->activateApplication(viewer);
    reread({1200, 800});
    EXPECT_FALSE(target->current()) << "an application came to the front meanwhile";
    EXPECT_FALSE(delivery.captureDesktop({1200, 800}));
}

TEST(TargetProbePointsTest, ProbesTheBestVisiblePartFirst) {
    // The window spans x 900 to 1900 across two displays that meet at x 1440. Its visible parts
    // are 540 and 460 wide at the same height, so the left part is the larger and is probed before
    // the window as a whole.
    const platform::Rect window{{900, 100}, {1000, 400}};
    const std::vector<platform::Rect> displays{{{0, 0}, {1440, 900}}, {{1440, 0}, {1920, 1080}}};
    const auto points = targetProbePoints(window, displays, platform::Point{5000, 5000});
    ASSERT_EQ(points.size(), 5u);
    EXPECT_EQ(points[0], (platform::Point{1434, 494})) << "pointer clamped into the larger part, 6 pt inside";
    // Next come the part's upper middle, 24 below its top at x (900 + 1440) / 2 = 1170, and then
    // its centre. The whole window follows the same way, with the clamped pointer before the
    // centre.
    EXPECT_EQ(points[1], (platform::Point{1170, 124}));
    EXPECT_EQ(points[2], (platform::Point{1170, 300}));
    EXPECT_EQ(points[3], (platform::Point{1896, 496})) << "clamped into the whole window, 4 pt inside";
    EXPECT_EQ(points[4], (platform::Point{1400, 300}));
    EXPECT_EQ(targetProbePoints({{0, 0}, {6, 6}}, displays, std::nullopt), (std::vector<platform::Point>{{3, 3}}))
        << "a tiny window still yields its centre";
    // A window without width has no inside to probe, so the list is empty and a caller must be
    // ready for that.
    EXPECT_TRUE(targetProbePoints({{0, 0}, {0, 6}}, displays, std::nullopt).empty());
}

} // namespace
} // namespace morvane
