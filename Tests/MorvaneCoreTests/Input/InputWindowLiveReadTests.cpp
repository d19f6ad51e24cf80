// The input-window thread's live read on a full desktop: what a stroke reads at each move is the
// part under the pointer; the list itself is kept from the window server's change notices.
#include "MorvaneCore/Windows/InputWindowCache.hpp"
#include "MorvaneCore/Windows/InputWindowTracking.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Windows/WindowLookupEnvironment.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/Virtual/VirtualPermissions.hpp"
#include "Platform/WindowServer.hpp"

#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

namespace morvane {
namespace {

using platform::Point;

// The desktop's window server, telling a generation of its windows as the X server's does (a
// number that changes with every change notice), and counting its list readings.
class NoticingWindowServer final : public platform::WindowServer {
public:
    explicit NoticingWindowServer(std::shared_ptr<platform::WindowServer> inner) : inner_(std::move(inner)) {}
    std::vector<platform::WindowRow> windowList(std::uint32_t options, platform::WindowID relativeTo) const override {
        ++lists;
        if (auto during = std::exchange(duringList, nullptr)) during();
        return inner_->windowList(options, relativeTo);
    }
    int windowLevel(platform::WindowLevelKey key) const override { return inner_->windowLevel(key); }
    std::optional<platform::WindowID> windowAt(Point point) const override { return inner_->windowAt(point); }
    platform::WindowID registerOwnWindow(const platform::OwnWindow& w) override { return inner_->registerOwnWindow(w); }
    bool updateOwnWindow(platform::WindowID id, const platform::OwnWindow& w) override { return inner_->updateOwnWindow(id, w); }
    bool unregisterOwnWindow(platform::WindowID id) override { return inner_->unregisterOwnWindow(id); }
    std::optional<platform::OwnWindow> ownWindow(platform::WindowID id) const override { return inner_->ownWindow(id); }
    std::optional<std::uint64_t> windowsGeneration() const override {
        if (!tells) return std::nullopt;
        return generation.load();
    }
    platform::SpaceID activeSpace() const override { return inner_->activeSpace(); }
    std::vector<platform::SpaceID> spacesOfWindow(platform::WindowID id) const override { return inner_->spacesOfWindow(id); }

    mutable std::atomic<int> lists{0};
    std::atomic<std::uint64_t> generation{1};
    std::atomic<bool> tells{true};
    // Runs once inside the next list reading: a change that lands while the list is read.
    mutable std::function<void()> duringList;

private:
    std::shared_ptr<platform::WindowServer> inner_;
};

class InputWindowLiveReadTest : public testing::VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        MainThreadUISnapshotCache::shared().reset();
        InputWindowCache::forgetKeptRows();
        desktop = platform::VirtualDesktop::create(500);
        desktop->install();
        desktop->addDisplay({.bounds = {{0, 0}, {1440, 900}}});
        editor = desktop->addApplication({.bundleIdentifier = "org.example.Editor", .name = "Editor"});
        const auto other = desktop->addApplication({.bundleIdentifier = "org.example.Extra", .name = "Extra"});
        desktop->addWindow({.ownerPid = editor, .title = "Draft", .frame = {{100, 100}, {700, 500}}});
        // A full desktop: small windows of another program beside the editor.
        for (int i = 0; i < 300; ++i)
            desktop->addWindow({.ownerPid = other, .title = "Extra", .frame = {{900.0 + (i % 5) * 100, 10.0 + (i / 5) * 12}, {56, 10}}});
        auto services = desktop->services();
        server = std::make_shared<NoticingWindowServer>(services.windowServer);
        services.windowServer = server;
        platform::install(services);
        read = InputWindowCache::liveOperations().read;
        resetInputWindowTrackingForTesting();
    }
    void TearDown() override {
        resetInputWindowTrackingForTesting();
        platform::install({});
        MainThreadUISnapshotCache::shared().reset();
        InputWindowCache::forgetKeptRows();
        VirtualTimeTest::TearDown();
    }
    std::optional<CachedInputWindows> at(Point p) { return read(InputWindowRead{p, {{{0, 0}, {1440, 900}}}, {}}); }
    platform::WindowID windowTitled(const std::string& title) const {
        for (const auto& w : desktop->windows(editor))
            if (w.title == title) return w.id;
        return 0;
    }

    std::shared_ptr<platform::VirtualDesktop> desktop;
    std::shared_ptr<NoticingWindowServer> server;
    platform::ProcessID editor = 0;
    std::function<std::optional<CachedInputWindows>(const InputWindowRead&)> read;
};

// A stroke reads at each of its moves: while the window server tells of no change, the list is
// read once and every later read shares its parsed rows, whatever the number of windows; each
// snapshot still answers for its own point.
TEST_F(InputWindowLiveReadTest, AStrokesReadsShareOneListWhileNothingChanges) {
    const auto first = at({300, 300});
    ASSERT_TRUE(first);
    ASSERT_EQ(first->rows.size(), 301u);
    for (int move = 1; move <= 40; ++move) {
        const auto next = at({300.0 + move * 3, 300});
        ASSERT_TRUE(next);
        EXPECT_EQ(next->point, (Point{300.0 + move * 3, 300}));
        EXPECT_EQ(next->surfaces(next->point).size(), 1u);
        EXPECT_EQ(next->surfaces(next->point).front().window.pid, editor);
    }
    EXPECT_EQ(server->lists.load(), 1) << "the list is not rebuilt at every move";
    EXPECT_EQ(at({310, 300})->rows, first->rows);

    // A notice (the generation moves): the next read lists again and sees the change.
    desktop->addWindow({.ownerPid = editor, .title = "Find", .frame = {{250, 250}, {200, 100}}});
    server->generation = 2;
    const auto changed = at({300, 300});
    EXPECT_EQ(server->lists.load(), 2);
    EXPECT_EQ(changed->rows.size(), 302u);
    EXPECT_EQ(changed->surfaces({300, 300}).size(), 2u);
}

// A window above the others that may let the pointer pass (a captions bar, a notification
// bubble, at the status level) is on top under the pointer: the read asks what really lies there
// and keeps the answer with the snapshot. One that lets the pointer pass is confirmed as such, and
// the window beneath is the pointer's; one that takes the pointer is the pointer's itself. An
// ordinary window on top needs no asking.
TEST_F(InputWindowLiveReadTest, AWindowOnTopThatMayLetThePointerPassIsLookedThroughAndTheAnswerKept) {
    desktop->virtualPermissions()->grantAll();
    const auto captions = desktop->addApplication({.bundleIdentifier = "org.example.Captions", .name = "Captions"});
    const platform::WindowID draft = windowTitled("Draft");
    struct Case {
        const char* what;
        int layer;
        bool passes;
        bool asked, beneath;
    };
    for (const auto& c : {Case{"a bar that lets the pointer pass", 25, true, true, true},
                          Case{"a bubble that takes the pointer", 25, false, true, false},
                          Case{"an ordinary window on top", 0, false, false, false}}) {
        resetInputWindowTrackingForTesting();
        const auto bar = desktop->addWindow({.ownerPid = captions, .title = "Captions", .frame = {{200, 250}, {500, 100}}, .layer = c.layer});
        desktop->updateWindow(bar, [&](platform::VirtualWindow& w) { w.ignoresMouseEvents = c.passes; });
        server->generation = server->generation + 1;
        // Far from the last read's point: the hit is asked afresh.
        const auto snapshot = at({300 + c.layer * 10.0, 300});
        ASSERT_TRUE(snapshot) << c.what;
        if (!c.asked) {
            EXPECT_FALSE(snapshot->pointerHit) << c.what;
        } else if (c.beneath) {
            EXPECT_EQ(snapshot->pointerHit, (PointerWindowIdentity{draft, editor})) << c.what;
            EXPECT_EQ(snapshot->confirmedPassThroughWindowIDs, std::set<platform::WindowID>{bar}) << c.what;
        } else {
            EXPECT_EQ(snapshot->pointerHit, (PointerWindowIdentity{bar, captions})) << c.what;
            EXPECT_TRUE(snapshot->confirmedPassThroughWindowIDs.empty()) << c.what;
        }
        EXPECT_EQ(snapshot->rows.size(), 302u) << c.what << ": the rows stay as read";
        desktop->removeWindow(bar);
        server->generation = server->generation + 1;
        clock().advance(1);
    }

    // Reads that follow the pointer keep the answer for 0.08 s within 24 points: the application
    // under the point is not asked at every move.
    const auto bar = desktop->addWindow({.ownerPid = captions, .title = "Captions", .frame = {{200, 250}, {500, 100}}, .layer = 25});
    desktop->updateWindow(bar, [](platform::VirtualWindow& w) { w.ignoresMouseEvents = true; });
    server->generation = server->generation + 1;
    ASSERT_EQ(at({550, 300})->pointerHit, (PointerWindowIdentity{draft, editor}));
    desktop->updateWindow(bar, [](platform::VirtualWindow& w) { w.ignoresMouseEvents = false; });
    server->generation = server->generation + 1;
    clock().advance(0.05);
    EXPECT_EQ(at({570, 300})->pointerHit, (PointerWindowIdentity{draft, editor})) << "0.05 s later, 20 points on: the answer kept";
    clock().advance(0.05);
    EXPECT_EQ(at({570, 300})->pointerHit, (PointerWindowIdentity{bar, captions})) << "0.1 s after it was asked: asked again";
}

// A change that lands while the list is read may be half in it: that list serves its own read
// only, and the next read lists again. Nor is a list kept from a server that cannot tell.
TEST_F(InputWindowLiveReadTest, AListReadDuringAChangeOrWithoutNoticesIsNotKept) {
    server->duringList = [this] { server->generation = 5; };
    ASSERT_TRUE(at({300, 300}));
    ASSERT_TRUE(at({303, 300}));
    EXPECT_EQ(server->lists.load(), 2);
    ASSERT_TRUE(at({306, 300}));
    EXPECT_EQ(server->lists.load(), 2) << "kept once nothing changed during its reading";

    // The ignored own windows are part of what a kept list was read for.
    ASSERT_TRUE(read(InputWindowRead{{300, 300}, {{{0, 0}, {1440, 900}}}, {42}}));
    EXPECT_EQ(server->lists.load(), 3);

    server->tells = false;
    ASSERT_TRUE(at({300, 300}));
    ASSERT_TRUE(at({303, 300}));
    EXPECT_EQ(server->lists.load(), 5) << "every read lists when the server tells no generation";
}

// A window action's lookup (the close-tab routing's hint and node reads) takes the rows the
// input-window thread keeps: on a full desktop a stroke's lookups list nothing while the window
// server tells of no change, each answers for its own point, and a notice makes the next one see
// the change.
TEST_F(InputWindowLiveReadTest, AWindowLookupSharesTheKeptRowsOfTheInputWindowThread) {
    ASSERT_TRUE(at({300, 300}));
    ASSERT_EQ(server->lists.load(), 1);
    for (int stroke = 0; stroke < 20; ++stroke) {
        const auto env = WindowLookupEnvironment::live();
        const auto hint = env.hint({300.0 + stroke, 300});
        ASSERT_TRUE(hint);
        EXPECT_EQ(hint->pid, editor);
        // The right edge of a small window, inside the 2-point margin only.
        const auto edge = env.hint({957, 15});
        ASSERT_TRUE(edge);
        EXPECT_NE(edge->pid, editor);
        EXPECT_FALSE(env.hint({50, 50})) << "no window there";
    }
    EXPECT_EQ(server->lists.load(), 1) << "the lookups share the input-window thread's list";

    const auto find = desktop->addWindow({.ownerPid = editor, .title = "Find", .frame = {{250, 250}, {200, 100}}});
    server->generation = 2;
    const auto env = WindowLookupEnvironment::live();
    ASSERT_TRUE(env.hint({300, 300}));
    EXPECT_EQ(env.hint({300, 300})->id, find);
    EXPECT_EQ(server->lists.load(), 2);
    ASSERT_TRUE(at({300, 300}));
    EXPECT_EQ(server->lists.load(), 2) << "and the input-window thread the lookup's";
}

} // namespace
} // namespace morvane
