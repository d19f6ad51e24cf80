#include "EventTapTestSupport.hpp"

#include "MorvaneCore/Foundation/MainThread/EventTapRunLoopThread.hpp"
#include "MorvaneCore/Windows/MainThreadHandoff.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "Platform/Host/NotificationCenter.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/Virtual/VirtualInputEvents.hpp"
#include "Platform/Virtual/VirtualWindowServer.hpp"
#include "Platform/WindowServer.hpp"

#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <future>
#include <set>
#include <unordered_set>

namespace morvane {
namespace {

using platform::OwnWindow;
using platform::Point;
using platform::Rect;

class SnapshotCacheTest : public testing::VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        cache().reset();
        testing::EventTapFixture::clearInputWindows();
        desktop = platform::VirtualDesktop::create(500);
        desktop->install();
        desktop->addDisplay({.bounds = {{0, 0}, {1440, 900}}});
        editor = desktop->addApplication({.bundleIdentifier = "com.example.editor", .name = "Editor", .launchDate = 1'700'000'000.1234});
        desktop->activateApplication(editor);
    }
    void TearDown() override {
        cache().reset();
        platform::install({});
        VirtualTimeTest::TearDown();
    }
    static MainThreadUISnapshotCache& cache() { return MainThreadUISnapshotCache::shared(); }
    platform::WindowID own(OwnWindow window) { return desktop->services().windowServer->registerOwnWindow(window); }

    std::shared_ptr<platform::VirtualDesktop> desktop;
    platform::ProcessID editor = 0;
};

TEST_F(SnapshotCacheTest, BeforeTheFirstRefreshReadersAnswerEmpty) {
    EXPECT_FALSE(cache().isInitialized());
    EXPECT_EQ(cache().snapshotMainDisplayTopInAppKit(), std::nullopt);
    EXPECT_FALSE(cache().containsSwitcherHUDWindow({10, 10}));
    EXPECT_TRUE(cache().snapshotDisplays().empty());
    EXPECT_EQ(cache().snapshotFrontApp().pid, 0);
    cache().setPracticePanelActiveCount(-3);
    EXPECT_FALSE(cache().isPracticePanelActive());
    cache().setPracticePanelActiveCount(1);
    EXPECT_TRUE(cache().isPracticePanelActive());
}

// A toolkit's panel carries no interface name in the window list: named by its number, its frame
// is the switcher's from the next refresh on.
TEST_F(SnapshotCacheTest, TheSwitcherPanelNamedByItsNumberIsTheSwitchers) {
    const auto panel = own({.frame = {{700, 500}, {300, 100}}, .layer = 20});
    cache().refreshGeometryAndFrontmostNow();
    EXPECT_FALSE(cache().containsSwitcherHUDWindow({710, 510}));
    cache().setSwitcherHUDWindowNumber(panel);
    cache().refreshGeometryAndFrontmostNow();
    EXPECT_TRUE(cache().containsSwitcherHUDWindow({710, 510}));
    EXPECT_FALSE(cache().containsSwitcherHUDWindow({110, 110}));
}

TEST_F(SnapshotCacheTest, OwnWindowSetsFromTheGeometryRefresh) {
    const auto normal = own({.frame = {{100, 100}, {300, 200}}});
    const auto floating = own({.frame = {{500, 100}, {200, 200}}, .layer = 3});
    const auto hiddenIgnoring = own({.frame = {{0, 0}, {50, 50}}, .isVisible = false, .ignoresMouseEvents = true});
    const auto hidden = own({.frame = {{0, 600}, {50, 50}}, .isVisible = false});
    const auto hud = own({.frame = {{700, 500}, {300, 100}}, .layer = 20, .identifier = "WindowSwitcherHUD"});
    cache().refreshGeometryAndFrontmostNow();

    const auto frames = cache().ownInteractiveWindowFramesForTesting();
    EXPECT_TRUE(frames.contains(normal));
    EXPECT_TRUE(frames.contains(floating));
    EXPECT_FALSE(frames.contains(hiddenIgnoring));
    EXPECT_FALSE(frames.contains(hidden));
    EXPECT_EQ(cache().elevatedWindowIDsForTesting(), (std::unordered_set<std::uint32_t>{floating, hud}));
    EXPECT_EQ(cache().ignoredOwnWindowIDsForTesting(), (std::unordered_set<std::uint32_t>{hiddenIgnoring}));
    EXPECT_TRUE(cache().containsSwitcherHUDWindow({710, 510}));
    EXPECT_FALSE(cache().containsSwitcherHUDWindow({110, 110}));
    // Without a window snapshot and with another application in front, an ordinary own window is
    // taken to lie behind that application's windows; a floating one is in front.
    EXPECT_FALSE(cache().containsOwnWindow({150, 150}));
    EXPECT_TRUE(cache().containsOwnWindow({550, 150}));
    EXPECT_FALSE(cache().containsOwnWindow({1200, 800}));
    EXPECT_EQ(cache().snapshotFrontApp().bundleId, "com.example.editor");
    EXPECT_EQ(cache().snapshotMainDisplayTopInAppKit(), 900.0);

    // A window passed as excluded is treated as gone; a closing window leaves at once.
    cache().refreshGeometryAndFrontmostNow(normal);
    EXPECT_FALSE(cache().ownInteractiveWindowFramesForTesting().contains(normal));
    cache().startObserving();
    platform::NotificationCenter::defaultCenter().post(std::string(MainThreadUISnapshotCache::windowWillCloseNotification),
                                                       std::int64_t{floating});
    EXPECT_FALSE(cache().ownInteractiveWindowFramesForTesting().contains(floating));
    loop().runUntilIdle(); // the second refresh brings it back, as it is in fact still there
    EXPECT_TRUE(cache().ownInteractiveWindowFramesForTesting().contains(floating));
}

TEST_F(SnapshotCacheTest, SessionTokensDecideWhoObserves) {
    cache().claimSessionToken(7);
    cache().stopObserving(); // no active token, highest seen 7
    cache().startObserving(5);
    EXPECT_FALSE(cache().isObservingForTesting());
    cache().startObserving(8);
    EXPECT_TRUE(cache().isObservingForTesting());
    EXPECT_FALSE(cache().stopObserving(7));
    EXPECT_TRUE(cache().isObservingForTesting());
    EXPECT_TRUE(cache().stopObserving(8));
    EXPECT_FALSE(cache().isObservingForTesting());
}

TEST_F(SnapshotCacheTest, ProcessMissesAreCoalescedAndRememberedForASecond) {
    cache().refreshNow();
    // A pid that no longer runs leaves the table on the main thread's read.
    const auto late = desktop->addApplication({.bundleIdentifier = "com.example.late", .name = "Late"});
    cache().refreshProcessTableNow();
    desktop->terminateApplication(late);
    EXPECT_TRUE(cache().snapshotProcess(late));
    EXPECT_EQ(cache().syncProcessSnapshotOnMainThread(late), std::nullopt);
    EXPECT_FALSE(cache().processesByPID().contains(late));

    const auto newer = desktop->addApplication({.bundleIdentifier = "com.example.newer", .name = "Newer"});

    auto offMain = [](std::int32_t pid) { return std::async(std::launch::async, [pid] { return cache().snapshotProcess(pid); }).get(); };
    EXPECT_EQ(offMain(newer), std::nullopt);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(offMain(4242), std::nullopt); // an unknown pid at pointer rate
    EXPECT_EQ(cache().scheduledProcessRefreshCountForTesting(), 1u);
    loop().runUntilIdle();
    ASSERT_TRUE(offMain(newer));
    EXPECT_EQ(offMain(newer)->bundleIdentifier, "com.example.newer");

    // The unknown pid was asked about before that refresh ran: it is remembered, not re-asked.
    EXPECT_EQ(offMain(4242), std::nullopt);
    EXPECT_EQ(cache().scheduledProcessRefreshCountForTesting(), 1u);
    clock().advance(1.1);
    EXPECT_EQ(offMain(4242), std::nullopt);
    EXPECT_EQ(cache().scheduledProcessRefreshCountForTesting(), 2u);
}

// The narrow readers the tap thread uses answer what the full copies would.
TEST_F(SnapshotCacheTest, TheFrontNameAndTheDisplayFramesAgreeWithTheFullSnapshots) {
    const std::vector<platform::VirtualApplication> applications{
        {.bundleIdentifier = "org.example.LongApplicationIdentifier", .name = "Long Application Name", .executablePath = "/usr/bin/long-app"},
        {.bundleIdentifier = "", .name = "No Identifier", .executablePath = "/opt/tools/bin/identifierless-tool"},
        {.bundleIdentifier = "", .name = "Only A Name", .executablePath = ""},
    };
    const auto slowName = [](const MainThreadUISnapshotCache::FrontApp& front) {
        if (front.bundleId) return front.bundleId;
        if (front.executableName) return front.executableName;
        return front.processName;
    };
    for (const auto& application : applications) {
        desktop->activateApplication(desktop->addApplication(application));
        cache().syncFrontmostAppOnMainThread();
        EXPECT_EQ(cache().snapshotFrontName(), slowName(cache().snapshotFrontApp())) << application.name;
        EXPECT_TRUE(cache().snapshotFrontName()) << application.name;
    }

    desktop->addDisplay({.bounds = {{1440, 0}, {1920, 1080}}, .visibleBounds = Rect{{1440, 30}, {1920, 1050}}});
    cache().refreshNow();
    std::vector<DisplayFramePair> expected;
    for (const auto& display : cache().snapshotDisplays()) expected.push_back({display.quartzFrame, display.quartzVisibleFrame});
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(std::async(std::launch::async, [] { return quartzDisplayFrames(); }).get(), expected);

    // A process handed over in place is the one a copy gives, on either thread; a miss off the
    // main thread asks for a table refresh as a copy's miss does.
    const auto read = [](platform::ProcessID pid) {
        std::optional<CachedProcessSnapshot> seen;
        const bool found = readProcessSnapshot(pid, [&](const CachedProcessSnapshot& process) { seen = process; });
        EXPECT_EQ(found, seen.has_value());
        return seen;
    };
    const auto offMain = [&](platform::ProcessID pid) {
        return std::async(std::launch::async, [&] { return std::pair(read(pid), processSnapshot(pid)); }).get();
    };
    const auto held = [](platform::ProcessID pid) {
        const auto record = heldProcessSnapshot(pid);
        return record ? std::optional<CachedProcessSnapshot>(*record) : std::nullopt;
    };
    for (const platform::ProcessID pid : {editor, platform::ProcessID{0}, platform::ProcessID{-3}}) {
        EXPECT_EQ(read(pid), processSnapshot(pid)) << pid;
        EXPECT_EQ(held(pid), processSnapshot(pid)) << pid;
        const auto [inPlace, copied] = offMain(pid);
        EXPECT_EQ(inPlace, copied) << pid;
        EXPECT_EQ(std::async(std::launch::async, [&] { return held(pid); }).get(), copied) << pid;
    }
    // A record held keeps what it was; the next ask has the change, whichever refresh brought it.
    const auto before = std::async(std::launch::async, [&] { return heldProcessSnapshot(editor); }).get();
    ASSERT_TRUE(before);
    desktop->updateApplication(editor, [](platform::VirtualApplication& application) { application.name = "Renamed Editor"; });
    cache().refreshProcessTableNow();
    EXPECT_EQ(before->localizedName, "Editor");
    const auto after = std::async(std::launch::async, [&] { return heldProcessSnapshot(editor); }).get();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->localizedName, "Renamed Editor");
    desktop->updateApplication(editor, [](platform::VirtualApplication& application) { application.name = "Editor Again"; });
    cache().syncProcessSnapshotOnMainThread(editor);
    EXPECT_EQ(std::async(std::launch::async, [&] { return heldProcessSnapshot(editor); }).get()->localizedName, "Editor Again");
    desktop->updateApplication(editor, [](platform::VirtualApplication& application) { application.name = "Front Editor"; });
    desktop->activateApplication(editor);
    cache().refreshGeometryAndFrontmostNow();
    EXPECT_EQ(std::async(std::launch::async, [&] { return heldProcessSnapshot(editor); }).get()->localizedName, "Front Editor");
    EXPECT_EQ(std::async(std::launch::async, [&] { return processSnapshot(editor); }).get()->localizedName, "Front Editor");
    EXPECT_EQ(after->localizedName, "Renamed Editor");
    ASSERT_TRUE(offMain(editor).first);
    EXPECT_EQ(offMain(editor).first->bundleIdentifier, "com.example.editor");
    const auto refreshes = cache().scheduledProcessRefreshCountForTesting();
    EXPECT_EQ(offMain(4242).first, std::nullopt);
    EXPECT_EQ(cache().scheduledProcessRefreshCountForTesting(), refreshes + 1);
}

// The displays and ignored windows the tap reads in place are the ones the last refresh found: a
// display added, a window that starts or stops ignoring the mouse shows at the next refresh, on
// any thread, and agrees with the copies the other readers take.
TEST_F(SnapshotCacheTest, ThePublishedGeometryFollowsEveryRefresh) {
    EXPECT_TRUE(cache().geometry()->displayRects.empty()) << "nothing before the first refresh";
    const auto agrees = [&](const char* what) {
        const auto geometry = std::async(std::launch::async, [] { return cache().geometry(); }).get();
        const auto copied = cache().snapshotDisplaysAndIgnored();
        EXPECT_EQ(geometry->displayRects, copied.displays) << what;
        EXPECT_EQ(std::unordered_set<std::uint32_t>(geometry->ignored.begin(), geometry->ignored.end()), copied.ignored) << what;
        EXPECT_EQ(std::unordered_set<std::uint32_t>(geometry->ignored.begin(), geometry->ignored.end()), cache().ignoredOwnWindowIDsForTesting())
            << what;
        std::vector<DisplayFramePair> frames;
        std::vector<Rect> rects;
        for (const auto& display : cache().snapshotDisplays()) {
            frames.push_back({display.quartzFrame, display.quartzVisibleFrame});
            rects.push_back(display.quartzFrame);
        }
        EXPECT_EQ(geometry->displayFrames, frames) << what;
        // The tap's readers of the frames, held in place or copied, see the same.
        EXPECT_EQ(*std::async(std::launch::async, [] { return heldQuartzDisplayFrames(); }).get(), frames) << what;
        EXPECT_EQ(std::async(std::launch::async, [] { return quartzDisplayFrames(); }).get(), frames) << what;
        EXPECT_EQ(geometry->displayRects, rects) << what;
        return geometry;
    };
    cache().refreshGeometryAndFrontmostNow();
    EXPECT_EQ(agrees("one display")->displayRects.size(), 1u);
    const OwnWindow overlay{.frame = {{0, 0}, {50, 50}}, .ignoresMouseEvents = true};
    const auto id = own(overlay);
    cache().refreshGeometryAndFrontmostNow();
    EXPECT_EQ(agrees("an ignoring window")->ignored, (std::set<std::uint32_t>{id}));
    desktop->addDisplay({.bounds = {{1440, 0}, {1920, 1080}}, .visibleBounds = Rect{{1440, 30}, {1920, 1050}}});
    cache().refreshGeometryAndFrontmostNow();
    const auto two = agrees("a second display");
    EXPECT_EQ(two->displayRects.size(), 2u);
    cache().refreshGeometryAndFrontmostNow();
    EXPECT_EQ(cache().geometry(), two) << "a refresh that changed nothing keeps the one in place";
    auto attentive = overlay;
    attentive.ignoresMouseEvents = false;
    ASSERT_TRUE(desktop->services().windowServer->updateOwnWindow(id, attentive));
    cache().refreshGeometryAndFrontmostNow();
    EXPECT_TRUE(agrees("the window takes the mouse again")->ignored.empty());
    cache().reset();
    EXPECT_TRUE(cache().geometry()->displayRects.empty()) << "reset";
    EXPECT_TRUE(cache().geometry()->ignored.empty()) << "reset";
}

TEST_F(SnapshotCacheTest, FrontmostResolutionTrustsTheCacheAndOnlyOtherThreadsWait) {
    // On the tap thread before the first refresh: nothing, at once.
    std::optional<std::int32_t> onTap = 1;
    EventTapRunLoopThread::shared().performAndWait([&] { onTap = cache().resolveFrontmostPID(std::nullopt, 5.0); });
    EXPECT_EQ(onTap, std::nullopt);

    cache().refreshNow();
    auto resolve = [](std::optional<std::int32_t> expected, double timeout) {
        return std::async(std::launch::async, [=] { return cache().resolveFrontmostPID(expected, timeout); });
    };
    for (std::optional<std::int32_t> expected : {std::optional<std::int32_t>{}, std::optional<std::int32_t>{0},
                                                 std::optional<std::int32_t>{editor}}) {
        EXPECT_EQ(resolve(expected, 5.0).get(), editor);
    }
    // An unrelated expectation asks the main thread: a busy one gives the cached answer after
    // the time-out (-1 counts as 0), a running one its own answer.
    const auto other = desktop->addApplication({.bundleIdentifier = "com.example.other", .name = "Other"});
    EXPECT_EQ(resolve(other, -1).get(), editor);
    desktop->activateApplication(other);
    auto answer = resolve(other, 5.0);
    ASSERT_TRUE(loop().runUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(answer.get(), other);
}

TEST_F(SnapshotCacheTest, ProcessResolutionByLaunchToken) {
    cache().refreshNow();
    EXPECT_EQ(launchToken(1'700'000'000.1234), 1'700'000'000'123);
    EXPECT_EQ(launchToken(0.0), std::nullopt);
    EXPECT_EQ(cache().resolveProcessSnapshot(0, std::nullopt, 1), std::nullopt);
    EXPECT_EQ(cache().resolveProcessSnapshot(-5, std::nullopt, 1), std::nullopt);

    int mainReads = 0;
    auto reconcile = [&mainReads](std::int32_t, double) -> std::optional<CachedProcessSnapshot> {
        ++mainReads;
        return std::nullopt;
    };
    auto offMain = [] { return false; };
    auto trusted = cache().resolveProcessSnapshot(editor, 1'700'000'000'123, 0.1, offMain, reconcile);
    ASSERT_TRUE(trusted);
    EXPECT_EQ(mainReads, 0);
    auto mismatch = cache().resolveProcessSnapshot(editor, 1'700'000'000'124, 0.1, offMain, reconcile);
    EXPECT_EQ(mainReads, 1);
    EXPECT_EQ(mismatch, trusted); // the main thread had nothing: the cached answer
}

// The front process and the initialized flag are read without the lock on the tap thread, which
// keeps its last answer: every change must show at the next read there.
TEST_F(SnapshotCacheTest, TheTapThreadSeesEveryChangeOfTheFrontProcessAtOnce) {
    const auto onTap = [] {
        std::pair<bool, std::optional<FocusRecoveryProcess>> seen;
        EventTapRunLoopThread::shared().performAndWait([&] {
            seen = {cache().isInitialized(), cache().snapshotFrontRecoveryProcess()};
        });
        return seen;
    };
    // The front pid alone, read without the lock, is the one the front application's copy has.
    const auto pidOnTap = [] {
        std::pair<std::int32_t, std::int32_t> seen;
        EventTapRunLoopThread::shared().performAndWait([&] { seen = {cache().snapshotFrontPID(), cache().snapshotFrontApp().pid}; });
        EXPECT_EQ(seen.first, seen.second);
        return seen.first;
    };
    const auto expected = [&](platform::ProcessID pid) {
        return FocusRecoveryProcess::fromApplication(desktop->services().workspace->application(pid));
    };
    EXPECT_EQ(onTap(), std::pair(false, std::optional<FocusRecoveryProcess>{}));
    EXPECT_EQ(pidOnTap(), 0);
    cache().refreshNow();
    ASSERT_TRUE(expected(editor));
    EXPECT_EQ(pidOnTap(), editor);
    EXPECT_EQ(onTap(), std::pair(true, expected(editor)));
    const auto other = desktop->addApplication({.bundleIdentifier = "com.example.other", .name = "Other", .launchDate = 1'700'000'100.5});
    desktop->activateApplication(other);
    cache().syncFrontmostAppOnMainThread();
    EXPECT_EQ(onTap(), std::pair(true, expected(other)));
    EXPECT_EQ(pidOnTap(), other);
    desktop->activateApplication(editor);
    cache().refreshGeometryAndFrontmostNow();
    EXPECT_EQ(onTap(), std::pair(true, expected(editor)));
    EXPECT_EQ(pidOnTap(), editor);
    cache().reset();
    EXPECT_EQ(onTap(), std::pair(false, std::optional<FocusRecoveryProcess>{}));
    EXPECT_EQ(pidOnTap(), 0);
    cache().refreshNow();
    EXPECT_EQ(onTap(), std::pair(true, expected(editor)));
}

// A pointer note over an own window queues a sample; once the window is gone it queues none, and
// when a window is back it queues one again.
TEST_F(SnapshotCacheTest, PointerNotesFollowTheOwnWindowsComingAndGoing) {
    cache().startObserving();
    loop().runUntilIdle();
    const auto noteAndSample = [&](Point point) {
        cache().invalidateMouseDownRecipient();
        cache().noteRecipientCandidate(point);
        loop().runUntilIdle();
        return cache().recipientSampleForTesting().has_value();
    };
    EXPECT_FALSE(noteAndSample({150, 150}));
    const auto window = own({.frame = {{100, 100}, {300, 200}}});
    cache().refreshGeometryAndFrontmostNow();
    EXPECT_TRUE(noteAndSample({150, 150}));
    cache().refreshGeometryAndFrontmostNow(window);
    EXPECT_FALSE(noteAndSample({150, 150}));
    cache().refreshGeometryAndFrontmostNow();
    EXPECT_TRUE(noteAndSample({160, 150}));
}

TEST_F(SnapshotCacheTest, RecipientSamplesAreQueuedOnceAndTrustedBriefly) {
    own({.frame = {{100, 100}, {300, 200}}});
    cache().startObserving();
    loop().runUntilIdle();
    cache().invalidateMouseDownRecipient();
    cache().noteRecipientCandidate({150, 150});
    cache().noteRecipientCandidate({160, 150});
    loop().runUntilIdle();
    auto sample = cache().recipientSampleForTesting();
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->point, (Point{160, 150}));
    EXPECT_TRUE(sample->recipient.isOwn);

    const double t = sample->time;
    EXPECT_TRUE(sample->recipientIfStillValid({161, 150}, t + 0.1, nullptr));
    EXPECT_FALSE(sample->recipientIfStillValid({161, 150}, t + 0.23, nullptr));
    EXPECT_FALSE(sample->recipientIfStillValid({160 + 57, 150}, t + 0.1, nullptr));
    EXPECT_FALSE(sample->recipientIfStillValid({170, 150}, t + 0.1, nullptr)); // beyond 2 pt without a snapshot
    MainThreadUISnapshotCache::RecipientSample emptyStack = *sample;
    emptyStack.windowStack = std::vector<std::uint32_t>{};
    const CachedInputWindows emptySnapshot;
    EXPECT_FALSE(emptyStack.recipientIfStillValid({160, 150}, t, &emptySnapshot));

    // An invalidation between the request and the sample drops its result.
    cache().invalidateMouseDownRecipient();
    cache().noteRecipientCandidate({170, 150});
    cache().invalidateMouseDownRecipient();
    loop().runUntilIdle();
    EXPECT_FALSE(cache().recipientSampleForTesting());
}

// A window of this process that the interface never registered (every toolkit window here: the
// settings window, the rule editor with its drawing pad) is ours to a recipient sample as to the
// geometry refresh. Calling it another program's sent, for the moment the sample is trusted, a
// stroke started on the editor's pad to the running rules.
TEST_F(SnapshotCacheTest, ARecipientSampleOverAnUnregisteredWindowOfOursIsOurs) {
    // As on X11: the window server lists the window with this process as its owner, while only
    // the windows the interface registered are "own windows" to it (here: none).
    struct ListedOnly final : platform::WindowServer {
        explicit ListedOnly(std::shared_ptr<platform::WindowServer> inner) : inner(std::move(inner)) {}
        std::vector<platform::WindowRow> windowList(std::uint32_t options, platform::WindowID relativeTo) const override {
            return inner->windowList(options, relativeTo);
        }
        int windowLevel(platform::WindowLevelKey key) const override { return inner->windowLevel(key); }
        std::optional<platform::WindowID> windowAt(Point point) const override { return inner->windowAt(point); }
        platform::WindowID registerOwnWindow(const OwnWindow& window) override { return inner->registerOwnWindow(window); }
        bool updateOwnWindow(platform::WindowID id, const OwnWindow& window) override { return inner->updateOwnWindow(id, window); }
        bool unregisterOwnWindow(platform::WindowID id) override { return inner->unregisterOwnWindow(id); }
        std::optional<OwnWindow> ownWindow(platform::WindowID) const override { return std::nullopt; }
        platform::SpaceID activeSpace() const override { return inner->activeSpace(); }
        std::vector<platform::SpaceID> spacesOfWindow(platform::WindowID id) const override { return inner->spacesOfWindow(id); }
        std::shared_ptr<platform::WindowServer> inner;
    };
    auto services = desktop->services();
    services.windowServer = std::make_shared<ListedOnly>(services.windowServer);
    platform::install(services);
    const auto editorPad = desktop->addWindow({.ownerPid = desktop->ownPid(), .title = "Create Gesture", .frame = {{100, 100}, {300, 200}}});
    const auto other = desktop->addWindow({.ownerPid = editor, .title = "Other", .frame = {{600, 100}, {300, 200}}});
    cache().startObserving();
    loop().runUntilIdle();
    ASSERT_TRUE(cache().ownInteractiveWindowFramesForTesting().contains(editorPad));
    cache().invalidateMouseDownRecipient();
    cache().noteRecipientCandidate({150, 150});
    loop().runUntilIdle();
    auto sample = cache().recipientSampleForTesting();
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->recipient.id, editorPad);
    EXPECT_TRUE(sample->recipient.isOwn);
    EXPECT_TRUE(cache().ownWindowHit(std::nullopt, {151, 150}).isOwn) << "a press just after is on our window";
    // Another program's window stays another's.
    cache().invalidateMouseDownRecipient();
    cache().noteRecipientCandidate({650, 150});
    loop().runUntilIdle();
    sample = cache().recipientSampleForTesting();
    ASSERT_TRUE(sample || !cache().ownInteractiveWindowFramesForTesting().contains(other));
    if (sample) {
        EXPECT_FALSE(sample->recipient.isOwn);
    }
}

// While an own window is shown (the control centre's card in a window of its own, the settings
// window left open) nothing runs on a timer: the mirror follows the windows' notices, and a moved
// window's frame comes with its notice.
TEST_F(SnapshotCacheTest, ShownOwnWindowsRunNoTimerAndTheirNoticesKeepTheFrames) {
    const auto card = own({.frame = {{100, 100}, {300, 200}}});
    cache().startObserving();
    loop().runUntilIdle();
    ASSERT_TRUE(cache().ownInteractiveWindowFramesForTesting().contains(card));
    EXPECT_EQ(loop().nextTimerDeadline(), std::nullopt) << "a shown window is not polled";
    clock().advance(5);
    loop().runUntilIdle();
    EXPECT_EQ(loop().nextTimerDeadline(), std::nullopt);

    // The person drags the card elsewhere: its move notice brings the new frame.
    desktop->services().windowServer->updateOwnWindow(card, {.frame = {{600, 300}, {300, 200}}});
    platform::NotificationCenter::defaultCenter().post("NSWindowDidMoveNotification");
    loop().runUntilIdle();
    EXPECT_EQ(cache().ownInteractiveWindowFramesForTesting().at(card), (Rect{{600, 300}, {300, 200}}));
    EXPECT_EQ(loop().nextTimerDeadline(), std::nullopt);
    cache().stopObserving();
}

} // namespace
} // namespace morvane
