/*
 * Checks which event taps of other processes count as a conflict with a mouse trigger, which known
 * tools are reported as running, and how taps are given readable owners. Most tests build a
 * detector from fixed lists through the helpers below, so they need no desktop: the detector asks
 * its three callbacks for the running programs, the tap owners and the taps. The listing tests
 * install a virtual desktop instead and turn its raw tap list into descriptors. The last test
 * drives the cache of such a snapshot with times it passes in itself.
 */
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Windows/GestureConflictDetector.hpp"
#include "MorvaneCore/Foundation/Conflicts/LiveTapCache.hpp"
#include "MorvaneCore/Foundation/Identity/ApplicationIdentity.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/Virtual/VirtualInputEvents.hpp"

#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <future>

namespace morvane {
namespace {

using D = GestureConflictDetector;
using Kind = ExternalEventTapOverlapKind;
// Serves both as the process the classifier must leave out and as the virtual desktop's own
// process, so the two have to agree.
constexpr std::int32_t ownPid = 500;

LiveEventTapDescriptor tap(std::int32_t pid, std::optional<std::string> bundle, std::string name, EventTapPointKind point,
                           std::uint64_t mask, bool activeFilter = true, bool enabled = true) {
    // The counter lives as long as the program, so taps built by different tests never share an
    // ID; no test may rely on a particular one.
    static std::uint32_t nextID = 1;
    return {.tapID = nextID++, .pid = pid, .bundleIdentifier = std::move(bundle), .displayName = std::move(name),
            .tapPoint = point, .isActiveFilter = activeFilter, .enabled = enabled, .eventsOfInterest = mask};
}

GestureConflictDetector detector(std::vector<std::string> running, std::vector<LiveEventTapDescriptor> taps = {},
                                 std::vector<std::string> owners = {}) {
    return GestureConflictDetector({
        .runningBundleIdentifiers = [running] { return running; },
        .activeEventTapOwnerBundleIdentifiers = [owners] { return owners; },
        .liveEventTaps = [taps] { return taps; },
    });
}

std::vector<std::string> names(const std::vector<ConflictingApplication>& apps) {
    std::vector<std::string> result;
    for (const auto& app : apps) result.push_back(app.displayName);
    return result;
}

TEST(GestureConflictDetectorTest, ClassifiesForeignTapsByMaskAndTapPoint) {
    using enum EventTapPointKind;
    using enum TriggerButtonType;
    struct Case {
        EventTapPointKind point;
        std::uint64_t mask;
        TriggerButtonType trigger;
        bool conflicts;
    };
    // At the hid point a single event of the trigger's button is enough. At the session point the
    // right and middle buttons need two kinds of event in the mask, as down with dragged or down
    // with up, and the left button does not count even with two. At the annotated and other points
    // down with up is still no conflict. A mask for another button never matches: the middle
    // button's events leave a right-button trigger alone.
    const Case cases[] = {
        {hid, D::rightMouseDraggedMask, rightMouse, true},
        {session, D::rightMouseDraggedMask, rightMouse, false},
        {session, D::rightMouseDraggedMask | D::rightMouseDownMask, rightMouse, true},
        {session, D::rightMouseDownMask, rightMouse, false},
        {annotated, D::rightMouseDownMask | D::rightMouseUpMask, rightMouse, false},
        {other, D::rightMouseDownMask | D::rightMouseUpMask, rightMouse, false},
        {session, D::otherMouseDownMask | D::otherMouseUpMask, middleMouse, true},
        {session, D::otherMouseDownMask | D::otherMouseUpMask, rightMouse, false},
        {hid, D::otherMouseDraggedMask, sideButtonBack, true},
        {session, D::leftMouseDownMask | D::leftMouseUpMask, leftMouseWithOption, false},
        {session, D::leftMouseDownMask | D::leftMouseDraggedMask, leftMouseWithCommand, false},
        {hid, D::leftMouseUpMask, leftMouseWithControl, true},
    };
    for (const auto& c : cases) {
        const auto groups = D::classifyExternalMouseFilterTaps({tap(900, "com.example.filter", "Filter", c.point, c.mask)},
                                                               ownPid, c.trigger, false, false);
        EXPECT_EQ(!groups.empty(), c.conflicts)
            << "point " << toString(c.point) << " mask 0x" << std::hex << c.mask << " trigger " << toString(c.trigger);
    }
    // Scroll and side buttons count at any point, only when asked for.
    const auto scroll = tap(901, std::nullopt, "Wheel", EventTapPointKind::annotated, D::scrollWheelMask | D::otherMouseUpMask);
    EXPECT_TRUE(D::classifyExternalMouseFilterTaps({scroll}, ownPid, TriggerButtonType::rightMouse, false, false).empty());
    // The same tap now yields one group with two reasons, since its mask holds both a scroll and a
    // side-button event.
    const auto both = D::classifyExternalMouseFilterTaps({scroll}, ownPid, TriggerButtonType::rightMouse, true, true);
    ASSERT_EQ(both.size(), 1u);
    EXPECT_EQ(both[0].overlaps, (std::set{Kind::scrollFilter, Kind::sideButtonFilter}));
}

TEST(GestureConflictDetectorTest, TapsThatNeverCount) {
    const std::uint64_t mask = D::rightMouseDownMask | D::rightMouseUpMask;
    using enum EventTapPointKind;
    // The mask and the hid point would make any of these a conflict, so a tap is left out for what
    // sets it apart: listening only, being disabled, its process, its identifier or its name. The
    // padded, mixed-case identifier shows that spaces and case must not defeat the match.
    const std::vector<LiveEventTapDescriptor> taps{
        tap(900, "com.example.listener", "Listener", hid, mask, /*activeFilter=*/false),
        tap(901, "com.example.disabled", "Disabled", hid, mask, true, /*enabled=*/false),
        tap(ownPid, "com.example.self", "Self", hid, mask),
        tap(0, "com.example.kernel", "Kernel", hid, mask),
        tap(902, "  COM.Apple.universalaccess ", "UA", hid, mask),
        tap(903, std::nullopt, "Xorg", hid, mask),
        tap(904, std::nullopt, "gnome-shell", hid, mask),
        tap(905, "com.sogou.inputmethod.sogou", "Sogou", hid, mask),
        tap(906, std::nullopt, "SomeInputMethod", hid, mask),
    };
    EXPECT_TRUE(D::classifyExternalMouseFilterTaps(taps, ownPid, TriggerButtonType::rightMouse, true, true).empty());
    EXPECT_TRUE(detector({}, taps).detectRunningConflicts(TriggerButtonType::rightMouse, ownPid).empty());
}

TEST(GestureConflictDetectorTest, GroupsTheTapsOfOneOwner) {
    // Without bundle identifiers the names tie the taps together, ignoring case, although the
    // processes differ. The group keeps the process and spelling of the first tap and joins the
    // reasons of both.
    const auto first = tap(910, std::nullopt, "Clicker", EventTapPointKind::hid, D::rightMouseUpMask);
    const auto second = tap(911, std::nullopt, "clicker", EventTapPointKind::session, D::scrollWheelMask);
    const auto groups = D::classifyExternalMouseFilterTaps({first, second}, ownPid, TriggerButtonType::rightMouse, true, false);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].pid, 910);
    EXPECT_EQ(groups[0].displayName, "Clicker");
    EXPECT_EQ(groups[0].bundleIdentifier, std::nullopt);
    EXPECT_EQ(groups[0].overlaps, (std::set{Kind::mouseButtonFilter, Kind::scrollFilter}));
    EXPECT_EQ(groups[0].matchingTaps, (std::vector{first, second}));
}

TEST(GestureConflictDetectorTest, ReportsEachKnownToolOnceUnderItsFirstRunningRow) {
    const auto& rows = D::defaultKnownConflictingApps();
    // The rows are picked by position below, so a change to the table's size or order means
    // checking those indexes again.
    ASSERT_EQ(rows.size(), 25u);
    // The service alone: the first row's identifier is a prefix row of the same tool.
    auto found = detector({rows[8].bundleIdentifier}).detectRunningConflicts(TriggerButtonType::rightMouse, ownPid);
    EXPECT_EQ(found, (std::vector{rows[7]}));
    // Three programs of one tool, one of them in mixed case, still give a single entry, and the
    // order in which they run does not matter.
    found = detector({rows[10].bundleIdentifier, rows[9].bundleIdentifier, "Input-Remapper-GTK"})
                .detectRunningConflicts(TriggerButtonType::rightMouse, ownPid);
    EXPECT_EQ(found, (std::vector{rows[7]}));
    // A prefix row alone makes the tool run; the first row of the tool is reported.
    found = detector({"libinput-gestures-setup"}).detectRunningConflicts(TriggerButtonType::rightMouse, ownPid);
    EXPECT_EQ(found, (std::vector{rows[5]}));
    EXPECT_EQ(D::formattedAppNames({}), "");
    EXPECT_TRUE(detector({"com.example.editor"}).detectRunningConflicts(TriggerButtonType::rightMouse, ownPid).empty());
}

TEST(GestureConflictDetectorTest, UnknownClickFiltersFollowTheKnownTools) {
    const std::uint64_t clicks = D::rightMouseDownMask | D::rightMouseUpMask;
    // The running tool's own tap adds no second entry.
    const auto wheelTap = tap(920, "imwheel", "IMWheel", EventTapPointKind::session, clicks);
    const auto unnamed = tap(921, std::nullopt, "Clicker", EventTapPointKind::hid, clicks);
    const auto found = detector({"imwheel"}, {wheelTap, unnamed}).detectRunningConflicts(TriggerButtonType::rightMouse, ownPid);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].displayName, "IMWheel");
    EXPECT_EQ(found[0].conflictDescriptionKey, "conflict.app.imwheel");
    // With no bundle identifier to report, the tap's display name stands in for it, so the first
    // two fields are equal.
    EXPECT_EQ(found[1], (ConflictingApplication{"Clicker", "Clicker", "conflict.app.unknown_mouse_filter"}));
    // Listed in the interface's language: a comma between English names, "、" between Chinese or
    // Japanese ones.
    const struct {
        AppLanguage language;
        std::string names;
    } lists[] = {{AppLanguage::en, "IMWheel, Clicker"},
                 {AppLanguage::zhHans, "IMWheel\u3001Clicker"},
                 {AppLanguage::zhHant, "IMWheel\u3001Clicker"},
                 {AppLanguage::ja, "IMWheel\u3001Clicker"}};
    // The language is shared by the whole process, so it is put back at the end. The loop uses
    // EXPECT and not ASSERT, as a failed ASSERT would return before that.
    const AppLanguage before = LocalizationManager::shared().currentLanguage();
    for (const auto& list : lists) {
        LocalizationManager::shared().setLanguage(list.language);
        EXPECT_EQ(D::formattedAppNames(found), list.names) << app_language::toString(list.language);
        EXPECT_EQ(D::formattedAppNames({found[1]}), "Clicker");
    }
    LocalizationManager::shared().setLanguage(before);
}

TEST(GestureConflictDetectorTest, ScrollAndWindowManagerViews) {
    const auto wheel = tap(930, "com.example.wheel", "Wheel", EventTapPointKind::session, D::scrollWheelMask);
    const auto clicker = tap(931, "com.example.clicker", "Clicker", EventTapPointKind::hid, D::rightMouseUpMask);
    const auto d = detector({"logid", "quicktile"}, {wheel, clicker});
    // The known tool comes first and the scrolling tap's owner after it. The clicker is absent
    // because its mask has no scroll event, and quicktile because it belongs to the other view.
    EXPECT_EQ(names(d.detectScrollConflicts()), (std::vector<std::string>{"logiops", "Wheel"}));
    EXPECT_EQ(d.detectScrollConflicts().back().bundleIdentifier, "com.example.wheel");
    EXPECT_EQ(names(d.detectWindowManagerConflicts()), (std::vector<std::string>{"QuickTile"}));
}

TEST(GestureConflictDetectorTest, ExternalSwitcherByIdentifierOrName) {
    // The other system's switcher is not one of this desktop's.
    EXPECT_FALSE(detector({"COM.LWOUIS.ALT-TAB-MACOS"}).isExternalAltTabRunning());
    EXPECT_TRUE(detector({"AltTab"}).isExternalAltTabRunning());
    EXPECT_TRUE(detector({}, {}, {"alttab"}).isExternalAltTabRunning());
    // The identifier contains "alttab" but is not equal to it; a search for the text inside would
    // wrongly match.
    EXPECT_FALSE(detector({"com.example.alttabber"}).isExternalAltTabRunning());
    // This desktop's other switchers, from the one table.
    EXPECT_TRUE(detector({"skippy-xd"}).isExternalAltTabRunning());
    EXPECT_TRUE(detector({}, {}, {"SuperSwitcher"}).isExternalAltTabRunning());
    EXPECT_FALSE(detector({"skippy"}).isExternalAltTabRunning());
}

TEST(GestureConflictDetectorTest, TheRunningSwitcherIsNamedByItsProgram) {
    EXPECT_EQ(detector({}, {}, {"alttab"}).runningExternalSwitcher(), "alttab");
    EXPECT_EQ(detector({"skippy-xd"}).runningExternalSwitcher(), "skippy-xd");
    // The answer has its own fixed spelling, whatever case the tap owner was listed in.
    EXPECT_EQ(detector({}, {}, {"superswitcher"}).runningExternalSwitcher(), "SuperSwitcher");
    EXPECT_EQ(detector({"com.example.alttabber"}).runningExternalSwitcher(), std::nullopt);
}

TEST(GestureConflictDetectorTest, ReadableNamesOfBundleIdentifiers) {
    // Trailing parts such as helper and agent are passed over to reach the telling one, but
    // "com.app.helper" below still gives its last part. Empty parts between dots are skipped, and
    // text made of dots alone comes back unchanged.
    EXPECT_EQ(D::readableName("com.acme.Widget.helper.agent"), "Widget");
    EXPECT_EQ(D::readableName("com.app.helper"), "helper");
    EXPECT_EQ(D::readableName(".."), "..");
    EXPECT_EQ(D::readableName("org..Tool."), "Tool");
}

// Runs the listing against a virtual desktop. The snapshot cache is shared by the process, so it
// is reset before and after a test; otherwise the owners of one test's desktop could turn up in
// the next. The desktop's services are replaced before the base class takes virtual time down.
class LiveTapListingTest : public testing::VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        MainThreadUISnapshotCache::shared().reset();
        desktop->install();
    }
    void TearDown() override {
        MainThreadUISnapshotCache::shared().reset();
        platform::install({});
        VirtualTimeTest::TearDown();
    }
    platform::VirtualInputEvents& input() { return *desktop->virtualInputEvents(); }
    std::shared_ptr<platform::VirtualDesktop> desktop = platform::VirtualDesktop::create(ownPid);
};

TEST_F(LiveTapListingTest, NamesTheOwnersOfTheSessionsTaps) {
    // The three programs offer less and less to name them by: a name, then an identifier with a
    // blank name, then just a path, whose last part is used. Process 4242 belongs to no added
    // program and falls back to "pid_4242".
    const auto mos = desktop->addApplication({.bundleIdentifier = "com.caldis.Mos", .name = "Mos"});
    const auto widget = desktop->addApplication({.bundleIdentifier = " com.acme.Widget.helper ", .name = ""});
    const auto bare = desktop->addApplication({.executablePath = "/opt/tools/clickd"});
    input().addForeignTap({.tapID = 1, .tappingProcess = mos, .location = platform::EventTapLocation::hid,
                           .eventsOfInterest = D::scrollWheelMask, .avgUsecLatency = 12.5f});
    // The option makes this tap a listener, hence the false isActiveFilter below; the taps that
    // leave it out are active.
    input().addForeignTap({.tapID = 2, .tappingProcess = widget, .options = 1});
    input().addForeignTap({.tapID = 3, .tappingProcess = bare, .location = platform::EventTapLocation::annotatedSession});
    input().addForeignTap({.tapID = 4, .tappingProcess = 4242});
    input().addForeignTap({.tapID = 5, .tappingProcess = ownPid});

    const auto snapshot = D::describeEventTaps(desktop->services().inputEvents->eventTapList(), ownPid);
    ASSERT_EQ(snapshot.totalCount, 5u);
    ASSERT_EQ(snapshot.taps.size(), 5u);
    EXPECT_EQ(snapshot.taps[0].displayName, "Mos");
    EXPECT_EQ(snapshot.taps[0].tapPoint, EventTapPointKind::hid);
    EXPECT_TRUE(snapshot.taps[0].isActiveFilter);
    EXPECT_EQ(snapshot.taps[0].avgUsecLatency, 12.5f);
    EXPECT_EQ(snapshot.taps[1].bundleIdentifier, "com.acme.Widget.helper");
    EXPECT_EQ(snapshot.taps[1].displayName, "Widget");
    EXPECT_FALSE(snapshot.taps[1].isActiveFilter);
    EXPECT_EQ(snapshot.taps[2].displayName, "clickd");
    EXPECT_EQ(snapshot.taps[2].tapPoint, EventTapPointKind::annotated);
    EXPECT_EQ(snapshot.taps[3].displayName, "pid_4242");
    EXPECT_EQ(snapshot.taps[3].bundleIdentifier, std::nullopt);
    EXPECT_EQ(snapshot.taps[4].displayName, ApplicationIdentity::selfOwnerName);
    EXPECT_EQ(snapshot.taps[4].bundleIdentifier, ApplicationIdentity::bundleIdentifier);

    // A test run itself lists nothing, so the live sources stay quiet under test.
    EXPECT_EQ(D::captureLiveEventTapSnapshot(true), LiveEventTapSnapshot{});
    EXPECT_TRUE(GestureConflictEnvironment::live().liveEventTaps().empty());
}

TEST_F(LiveTapListingTest, ALongListKeepsItsTotalButDescribesAtMost256) {
    for (std::uint32_t i = 0; i < 300; ++i) input().addForeignTap({.tapID = i + 1, .tappingProcess = 4000});
    const auto snapshot = D::describeEventTaps(desktop->services().inputEvents->eventTapList(), ownPid);
    // The total still counts the 44 taps left undescribed, so a reader can tell that the list was
    // cut.
    EXPECT_EQ(snapshot.totalCount, 300u);
    EXPECT_EQ(snapshot.taps.size(), 256u);
}

TEST_F(LiveTapListingTest, OffTheMainThreadOwnersComeFromTheSnapshotCache) {
    const auto app = desktop->addApplication({.bundleIdentifier = "com.example.cached", .name = "Cached"});
    input().addForeignTap({.tapID = 1, .tappingProcess = app});
    // The refresh has to follow the adding of the program and come before the other thread starts,
    // which reads the owner from what the cache holds by then. Capturing by reference is fine
    // because get() waits for that thread.
    MainThreadUISnapshotCache::shared().refresh();
    const auto list = desktop->services().inputEvents->eventTapList();
    const auto snapshot = std::async(std::launch::async, [&] { return D::describeEventTaps(list, ownPid); }).get();
    ASSERT_EQ(snapshot.taps.size(), 1u);
    EXPECT_EQ(snapshot.taps[0].displayName, "Cached");
}

TEST(LiveTapCacheTest, ServesReadersYoungerThanTheirMaximumAge) {
    LiveTapCache cache;
    EXPECT_FALSE(cache.taps(3, 10));
    const LiveEventTapSnapshot snapshot{1, {tap(1, std::nullopt, "A", EventTapPointKind::hid, 0)}};
    cache.store(10, snapshot);
    EXPECT_EQ(cache.taps(3, 12.9), snapshot.taps);
    // Stored at 10, the snapshot is 2.9 old at 12.9 and served, but at 13 its age equals the
    // maximum of 3 and no longer counts as younger.
    EXPECT_FALSE(cache.taps(3, 13));
    EXPECT_FALSE(cache.taps(3, 9)); // the clock went back
    // Being refused to one reader does not drop the snapshot: at the same moment a reader that
    // accepts an age up to 5 still gets it.
    EXPECT_TRUE(cache.taps(5, 13));
    cache.invalidate();
    // Its age would be zero here, so nothing but the invalidation can explain the miss.
    EXPECT_FALSE(cache.taps(100, 10));
}

} // namespace
} // namespace morvane
