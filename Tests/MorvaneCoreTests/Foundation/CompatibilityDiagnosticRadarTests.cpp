#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "MorvaneCore/EventTap/EventTapManager.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/EventTap/CompatibilityDiagnosticRadar.hpp"
#include "MorvaneCore/Windows/GestureConflictDetector.hpp"
#include "MorvaneCore/Input/InputDeliveryController.hpp"
#include "MorvaneCore/Windows/InputWindowCache.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/Virtual/VirtualInputEvents.hpp"
#include "Platform/Virtual/VirtualPermissions.hpp"
#include "Platform/WindowServer.hpp"

#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <future>

namespace morvane {
namespace {

using D = GestureConflictDetector;
using Radar = CompatibilityDiagnosticRadar;
constexpr std::int32_t ownPid = 500;

LiveEventTapDescriptor tap(std::int32_t pid, std::optional<std::string> bundle, std::string name, EventTapPointKind point,
                           std::uint64_t mask, bool activeFilter = true) {
    static std::uint32_t nextID = 100;
    return {.tapID = nextID++, .pid = pid, .bundleIdentifier = std::move(bundle), .displayName = std::move(name),
            .tapPoint = point, .isActiveFilter = activeFilter, .enabled = true, .eventsOfInterest = mask};
}

std::string coResident(const std::vector<LiveEventTapDescriptor>& taps, const std::vector<RadarCandidate>& candidates,
                       bool scroll = false, bool side = false) {
    return Radar::coResidentUtilitiesSummary(taps, candidates, TriggerButtonType::rightMouse, scroll, side, ownPid);
}

class RadarTest : public testing::VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        MainThreadUISnapshotCache::shared().reset();
        ConfigManager::shared().applyEphemeralConfigForTooling(AppConfig{});
        desktop->install();
    }
    void TearDown() override {
        MainThreadUISnapshotCache::shared().reset();
        ConfigManager::shared().applyEphemeralConfigForTooling(AppConfig{});
        EventTapManager::shared().stop();
        loop().runUntilIdle();
        InputDeliveryController::shared().stop();
        platform::install({});
        VirtualTimeTest::TearDown();
    }
    std::shared_ptr<platform::VirtualDesktop> desktop = platform::VirtualDesktop::create(ownPid);
};

TEST(RadarSummaryTest, CoResidentToolsFromTablesConflictsAndFilters) {
    EXPECT_EQ(coResident({}, {{10, "com.example.editor", "Editor"}, {11, std::nullopt, std::nullopt}}), "none");

    // This desktop's tools, found by their desktop entry or by their name alone.
    const std::vector<RadarCandidate> candidates{
        {20, "net.launchpad.plank", "Plank"},
        {21, std::nullopt, "redshift-gtk"},
        {22, "org.example.Tint2conf", "tint2 settings"},
        {23, "imwheel", "IMWheel"},
        {24, "ulauncher", "Ulauncher"},
        {25, "quicktile", "QuickTile"},
        {26, "org.example.picom", "picom"},
        // The other system's tools are no tools of this desktop's.
        {27, "com.knollsoft.Rectangle", "Rectangle"},
        {28, "com.trankynam.XtraFinder", "XtraFinder"},
    };
    const auto clicker = tap(30, std::nullopt, "Clicker", EventTapPointKind::hid,
                             D::rightMouseUpMask | D::scrollWheelMask | D::otherMouseUpMask);
    EXPECT_EQ(coResident({clicker}, candidates, /*scroll=*/true, /*side=*/true),
              "display:Redshift,display:picom,menu:Plank,menu:tint2,mouse:Clicker,mouse:IMWheel,mouse:QuickTile,"
              "tapFilter:Clicker(mouse_click+scroll+side_buttons),win:Ulauncher");
    // Without scroll enhancement or side buttons only the click overlap is named.
    EXPECT_EQ(coResident({clicker}, {}), "mouse:Clicker,tapFilter:Clicker(mouse_click)");
}

TEST(RadarSummaryTest, HoldersListOwnAndForeignFiltersBeforeTheRest) {
    std::vector<LiveEventTapDescriptor> taps;
    for (int i = 0; i < 5; ++i) taps.push_back(tap(40 + i, "com.apple.tool" + std::to_string(i), "T", EventTapPointKind::hid, 2));
    for (int i = 0; i < 15; ++i) taps.push_back(tap(60 + i, "com.vendor.filter" + std::to_string(i), "F", EventTapPointKind::session, 2));
    const std::string summary = Radar::activeEventTapHoldersSummary(taps, 12, std::vector<RadarCandidate>{}, ownPid);
    EXPECT_EQ(std::ranges::count(summary, ';'), 14);
    EXPECT_EQ(summary.find("com.apple."), std::string::npos);

    const std::vector<LiveEventTapDescriptor> mixed{
        tap(ownPid, "com.morvane.fenro", "self", EventTapPointKind::hid, 0x4000000000ULL, /*activeFilter=*/false),
        tap(70, std::nullopt, "Some Tool", EventTapPointKind::session, 0x10, false),
        tap(71, std::nullopt, "", EventTapPointKind::annotated, 0x8, false),
        tap(72, std::nullopt, "Lister", EventTapPointKind::other, 0x8, false),
    };
    const std::vector<RadarCandidate> candidates{{71, std::nullopt, "Named By Candidate"}};
    EXPECT_EQ(Radar::activeEventTapHoldersSummary(mixed, 3, candidates, ownPid),
              "self(Fenro)[pt=hid,mode=listen,on=true,mask=0x4000000000];"
              "Some_Tool[pt=session,mode=listen,on=true,mask=0x10];"
              "Named_By_Candidate[pt=annotated,mode=listen,on=true,mask=0x8]");
    EXPECT_EQ(Radar::activeEventTapHoldersSummary({}, 12, candidates, ownPid), "none");
    EXPECT_EQ(Radar::processIdentity(71, candidates, ownPid), "Named_By_Candidate");
    EXPECT_EQ(Radar::processIdentity(ownPid, candidates, ownPid), "self(Fenro)");
}

TEST_F(RadarTest, ShortFormsSeeNoTapsInATestRun) {
    desktop->virtualInputEvents()->addForeignTap({.tapID = 1, .tappingProcess = 77, .eventsOfInterest = 0x18});
    EXPECT_EQ(Radar::activeEventTapHoldersSummary(12), "none");
    // The configured trigger is ignored in a test run: right mouse is used.
    AppConfig config;
    config.general.triggerButton = TriggerButtonType::middleMouse;
    ConfigManager::shared().applyEphemeralConfigForTooling(config);
    const auto tool = tap(80, "com.example.clicks", "Clicks", EventTapPointKind::session, D::rightMouseDownMask | D::rightMouseUpMask);
    EXPECT_EQ(Radar::coResidentUtilitiesSummary({tool}, std::vector<RadarCandidate>{}, std::nullopt, false, false, ownPid),
              "mouse:Clicks,tapFilter:Clicks(mouse_click)");
    EXPECT_EQ(Radar::compactSessionSummary(), "displays=0 coResident=[none] eventTaps=[none]");
}

TEST_F(RadarTest, CandidatesComeFromTheCacheOrTheMainThreadsWorkspace) {
    const auto notes = desktop->addApplication({.bundleIdentifier = "com.example.notes", .name = "Notes"});
    const auto gone = desktop->addApplication({.bundleIdentifier = "com.example.gone", .name = "Gone"});
    desktop->terminateApplication(gone);
    auto pids = [](const std::vector<RadarCandidate>& list) {
        std::set<std::int32_t> result;
        for (const auto& c : list) result.insert(c.pid);
        return result;
    };
    EXPECT_EQ(pids(Radar::runningApplicationCandidates()), (std::set<std::int32_t>{ownPid, notes}));
    EXPECT_TRUE(std::async(std::launch::async, [] { return Radar::runningApplicationCandidates(); }).get().empty());
    MainThreadUISnapshotCache::shared().refresh();
    EXPECT_EQ(pids(std::async(std::launch::async, [] { return Radar::runningApplicationCandidates(); }).get()),
              (std::set<std::int32_t>{ownPid, notes}));
}

TEST_F(RadarTest, SanitizedReportLines) {
    desktop->addDisplay({.bounds = {{0, 0}, {1440.7, 900}}, .visibleBounds = platform::Rect{{0, 25}, {1440, 875}}, .isBuiltIn = true});
    desktop->addDisplay({.bounds = {{1440, -200}, {1920, 1080}}});
    MainThreadUISnapshotCache::shared().refresh();
    // The engine's own state: listening, with its tap disabled by the system three times (the
    // last recovery still waiting).
    desktop->virtualPermissions()->grant(platform::PermissionKind::accessibility);
    ASSERT_TRUE(EventTapManager::shared().start());
    platform::EventTapID engineTap = 0;
    for (const auto& info : desktop->virtualInputEvents()->eventTapList()) {
        if (info.tappingProcess == ownPid) engineTap = info.tapID;
    }
    ASSERT_NE(engineTap, 0u);
    for (int disabled = 1; disabled <= 3; ++disabled) {
        desktop->virtualInputEvents()->disableTap(engineTap, platform::InputEventType::tapDisabledByTimeout);
        if (disabled < 3) loop().runFor(10);
    }
    AppConfig config;
    config.general.ignoredBundleIdentifiers = {"a", "b"};
    ConfigManager::shared().applyEphemeralConfigForTooling(config);

    // The running tap keeps the input-window tracker reading on a thread of its own; the report
    // is taken while no read has come back yet.
    InputWindowCache::shared().invalidate();

    auto own = tap(ownPid, "com.morvane.fenro", "self(Fenro)", EventTapPointKind::session, 0x1E);
    own.minUsecLatency = 120, own.avgUsecLatency = 1500.4f, own.maxUsecLatency = 20000;
    const LiveEventTapSnapshot snapshot{3, {own}};
    const std::string report = Radar::captureSanitizedReport(true, snapshot, {}, true, false, ownPid);
    const std::string expected =
        "[Compatibility & EventTap Latency Radar]\n"
        "displays_count=2\n"
        "  display[0]: id=1 builtin=true x_screen_frame=0,0,1440x900 work_area=0,25,1440x875\n"
        "  display[1]: id=2 builtin=false x_screen_frame=1440,-200,1920x1080 work_area=1440,-200,1920x1080\n"
        "engine: running=true receiving=false recovering=true recoveries=3 cacheReady=false activePopUpMenu=false "
        "postEventAccess=true listenEventAccess=false\n"
        "clickReplayLoopback registered=0 returned=0 missed=0 pending=0\n"
        "switches: trigger=rightMouse snap=true autoFocusClose=true clickCoach=true keyLearn=false smoothScroll=true "
        "invertScroll=true gameCADGuard=true ignoredApps=2\n"
        "co_resident_tools: none\n"
        "system_event_taps_count=1 (total=3)\n"
        "  (note: the X server shows no other program's input taps; these are this program's own, over XInput 2. "
        "Latency is unknown where the tap list reports none)\n"
        "  tap[id=" + std::to_string(own.tapID) + "]: owner=self(Fenro) pid=500 point=session mode=activeFilter "
        "enabled=true mask=0x1e latencyMs=0.12/1.50/20.00";
    EXPECT_EQ(report, expected);
    // A tap list that times nothing (the X server's) says so rather than reading zero.
    const auto untimed = tap(ownPid, "com.morvane.fenro", "self(Fenro)", EventTapPointKind::session, 0x1E);
    EXPECT_TRUE(Radar::captureSanitizedReport(false, {1, {untimed}}, {}, true, true, ownPid).ends_with("mask=0x1e latencyMs=unknown"));
    EXPECT_NE(Radar::captureSanitizedReport(false, {}, {}, false, false, ownPid).find("\nsystem_event_taps_count=0"),
              std::string::npos);
}

TEST_F(RadarTest, ElevatedSurfacesFromTheWindowList) {
    const auto panel = desktop->addApplication({.bundleIdentifier = "com.example.panel", .name = "Panel"});
    const auto top = desktop->addWindow({.ownerPid = panel, .title = "secret title", .frame = {{10.9, 20}, {300, 40}}, .layer = 25});
    desktop->addWindow({.ownerPid = panel, .frame = {{0, 0}, {100, 100}}, .layer = 0});
    for (int i = 0; i < 25; ++i) desktop->addWindow({.ownerPid = panel, .frame = {{0, 0}, {5, 5}}, .layer = 3});
    auto rows = desktop->services().windowServer->windowList(platform::WindowListOption::onScreenOnly);
    // A layer that is a Boolean is not a layer.
    rows.insert(rows.begin(), {{platform::WindowRowKey::layer, platform::WindowRowValue::boolean(true)},
                               {platform::WindowRowKey::number, platform::WindowRowValue::integer(9)},
                               {platform::WindowRowKey::ownerPID, platform::WindowRowValue::integer(panel)},
                               {platform::WindowRowKey::bounds, platform::WindowRowValue::bounds({{0, 0}, {1, 1}})}});
    std::ranges::stable_partition(rows, [&](const platform::WindowRow& row) {
        return row.at(platform::WindowRowKey::number).asNumber() != top;
    });
    std::ranges::rotate(rows, rows.end() - 1); // the layer-25 window first
    const auto lines = Radar::elevatedSurfaceLines(rows, {}, ownPid);
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines[0], "elevated_surfaces_count=20");
    EXPECT_EQ(lines[1], "  surface[wid=" + std::to_string(top) + "]: layer=25 owner=com.example.panel pid=" + std::to_string(panel) + " rect=10,20,300x40");
    for (const auto& line : lines) EXPECT_EQ(line.find("secret"), std::string::npos);
}

} // namespace
} // namespace morvane
