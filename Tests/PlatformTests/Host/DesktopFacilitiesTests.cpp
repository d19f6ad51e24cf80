// The desktop's overview, launcher and area screenshot: how each desktop is reached (decided from
// its names, what answers on its bus and which programs are installed), and the calls themselves
// against stand-ins of the GNOME Shell, the portal, KWin and Plasma on a bus of the test's own.
#include "Platform/Host/DesktopFacilities.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Support/DesktopShellStandIn.hpp"
#include "Support/PrivateBus.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include <signal.h>

namespace morvane::platform {
namespace {

using namespace std::chrono_literals;
using Kind = DesktopRoute::Kind;
using testing::DesktopShellStandIn;

// Builds an observation as a look at a session would. The desktop string goes through
// currentDesktopNames, so "ubuntu:GNOME" arrives as ubuntu and gnome. The KWin shortcut list and
// the portal's screenshot flag are not set here: a case that needs them sets them on the result.
DesktopObservation seen(std::string desktop, std::set<std::string> names, std::set<std::string> programs = {}) {
    DesktopObservation o;
    o.desktops = currentDesktopNames(desktop);
    o.busNames = std::move(names);
    // The program set is captured by copy, because the observation outlives this call. A known
    // name is answered with an absolute path, the only form the planner accepts.
    o.findProgram = [programs](const std::string& name) -> std::optional<std::string> {
        if (!programs.contains(name)) return std::nullopt;
        return "/usr/bin/" + name;
    };
    return o;
}

// Flattens a route into one line, so the case table can compare kind, target and arguments with a
// single string. A KWin shortcut becomes "call org.kde.kglobalaccel invokeShortcut Expose", a
// program its whole argument list after "run".
std::string describe(const DesktopRoute& r) {
    switch (r.kind) {
    case Kind::none: return "none";
    case Kind::toggleProperty: return "toggle " + r.service + " " + r.member;
    // A call without an argument adds nothing, not even a trailing space, so the expected strings
    // must have none either.
    case Kind::busCall: return "call " + r.service + " " + r.member + (r.argument ? " " + *r.argument : "");
    case Kind::portalScreenshot: return "portal";
    case Kind::program: {
        std::string s = "run";
        for (const auto& a : r.argv) s += " " + a;
        return s;
    }
    }
    // Reached only by a value outside the cases above. The switch has no default, which lets the
    // compiler warn when a new kind is not described.
    return "?";
}

TEST(DesktopFacilities, DesktopNamesAreSplitAndLowerCased) {
    EXPECT_EQ(currentDesktopNames("ubuntu:GNOME"), (std::vector<std::string>{"ubuntu", "gnome"}));
    EXPECT_EQ(currentDesktopNames("X-Cinnamon"), (std::vector<std::string>{"x-cinnamon"}));
    // Empty pieces between, before and after the colons yield no name.
    EXPECT_EQ(currentDesktopNames("::KDE:"), (std::vector<std::string>{"kde"}));
    EXPECT_TRUE(currentDesktopNames("").empty());
    // Each name once; names no desktop has (far too long) and everything past the first few left out.
    EXPECT_EQ(currentDesktopNames("GNOME:gnome:GNOME:ubuntu"), (std::vector<std::string>{"gnome", "ubuntu"}));
    // 65 characters are over the length limit. The long name is skipped without ending the split,
    // so the KDE after it is still found.
    EXPECT_EQ(currentDesktopNames(std::string(65, 'x') + ":KDE"), (std::vector<std::string>{"kde"}));
    std::string many;
    // All 20000 names differ, so dropping duplicates cannot shorten the list and only the cap can.
    // The names kept are the first ones, which is why d0 must be at the front.
    for (int i = 0; i < 20000; ++i) many += "d" + std::to_string(i) + ":";
    const auto names = currentDesktopNames(many);
    ASSERT_EQ(names.size(), maxCurrentDesktopNames);
    EXPECT_EQ(names.front(), "d0");
}

TEST(DesktopFacilities, EachDesktopIsReachedThroughItsOwnServicesOnly) {
    // The three expected strings are in the form describe gives, with "none" for a facility the
    // desktop does not offer.
    struct Case {
        const char* what;
        DesktopObservation observation;
        std::string overview, launcher, screenshot;
    };
    // Both screenshot programs are installed, so this case shows the order of choice: KDE's
    // spectacle wins over gnome-screenshot. The shortcut list has no Overview, so the plan must
    // fall back to Expose.
    auto kdeListing = seen("KDE", {"org.kde.kglobalaccel", "org.kde.plasmashell"}, {"spectacle", "gnome-screenshot"});
    kdeListing.kwinShortcuts = {"Expose", "ShowDesktopGrid"};
    auto kdeWithout = seen("KDE", {"org.kde.kglobalaccel"});
    // A list that was read but names no overview means there is none. That differs from a list
    // that was never read, as in the KDE case without one, where the plan takes the shortcut
    // Overview on trust.
    kdeWithout.kwinShortcuts = {"Walk Through Windows"};
    // The same session as the first GNOME case, with the portal added. Since gnome-screenshot is
    // still installed, a result of "portal" proves the order between the two.
    auto gnomePortal = seen("ubuntu:GNOME", {"org.gnome.Shell", "org.freedesktop.portal.Desktop"}, {"gnome-screenshot"});
    gnomePortal.portalScreenshot = true;
    const std::vector<Case> cases = {
        {"GNOME with its Shell", seen("ubuntu:GNOME", {"org.gnome.Shell"}, {"gnome-screenshot"}), "toggle org.gnome.Shell OverviewActive",
         "call org.gnome.Shell ShowApplications", "run /usr/bin/gnome-screenshot -a"},
        {"GNOME's portal before its program", gnomePortal, "toggle org.gnome.Shell OverviewActive", "call org.gnome.Shell ShowApplications", "portal"},
        {"GNOME named, its Shell not running", seen("GNOME", {"org.kde.kglobalaccel"}), "none", "none", "none"},
        {"KDE whose KWin did not list its shortcuts", seen("KDE", {"org.kde.kglobalaccel", "org.kde.plasmashell"}, {"spectacle"}),
         "call org.kde.kglobalaccel invokeShortcut Overview", "call org.kde.plasmashell activateLauncherMenu", "run /usr/bin/spectacle -r"},
        {"an older KWin, its own tool before another", kdeListing, "call org.kde.kglobalaccel invokeShortcut Expose",
         "call org.kde.plasmashell activateLauncherMenu", "run /usr/bin/spectacle -r"},
        {"a KWin without an overview", kdeWithout, "none", "none", "none"},
        {"KDE named, only the GNOME Shell answering", seen("KDE", {"org.gnome.Shell"}), "none", "none", "none"},
        {"Cinnamon's Expo", seen("X-Cinnamon", {"org.Cinnamon"}, {"gnome-screenshot"}), "toggle org.Cinnamon ExpoActive", "none",
         "run /usr/bin/gnome-screenshot -a"},
        {"Xfce's menu command", seen("XFCE", {}, {"xfce4-popup-whiskermenu", "xfce4-screenshooter"}), "none", "run /usr/bin/xfce4-popup-whiskermenu",
         "run /usr/bin/xfce4-screenshooter -r"},
        {"MATE", seen("MATE", {}, {"mate-screenshot"}), "none", "none", "run /usr/bin/mate-screenshot -a"},
        {"LXDE's panel menu", seen("LXDE", {}, {"lxpanelctl", "flameshot"}), "none", "run /usr/bin/lxpanelctl menu", "run /usr/bin/flameshot gui"},
        {"a desktop without names, its bus deciding", seen("", {"org.gnome.Shell"}), "toggle org.gnome.Shell OverviewActive",
         "call org.gnome.Shell ShowApplications", "none"},
        {"a bare window manager with a screenshot tool", seen("openbox", {}, {"flameshot"}), "none", "none", "run /usr/bin/flameshot gui"},
        {"a bare window manager", seen("openbox", {}), "none", "none", "none"},
    };
    // The checks are expectations, not assertions, so one wrong route does not hide the others,
    // and the case's name tells which row failed.
    for (const auto& c : cases) {
        const auto plan = planDesktopFacilities(c.observation);
        EXPECT_EQ(describe(plan.overview), c.overview) << c.what;
        EXPECT_EQ(describe(plan.launcher), c.launcher) << c.what;
        EXPECT_EQ(describe(plan.screenshot), c.screenshot) << c.what;
    }
}

// No program is installed in these observations, so the tools named are what could be used, not
// what was found. A desktop the planner has no tool of its own for gets the general list, and its
// order is checked too.
TEST(DesktopFacilities, TheScreenshotHintNamesTheDesktopsOwnTool) {
    EXPECT_EQ(planDesktopFacilities(seen("KDE", {})).screenshotTools, (std::vector<std::string>{"spectacle"}));
    EXPECT_EQ(planDesktopFacilities(seen("ubuntu:GNOME", {})).screenshotTools, (std::vector<std::string>{"gnome-screenshot"}));
    EXPECT_EQ(planDesktopFacilities(seen("openbox", {})).screenshotTools,
              (std::vector<std::string>{"gnome-screenshot", "spectacle", "xfce4-screenshooter"}));
}

TEST(DesktopFacilities, AProgramIsOnlyEverStartedByItsAbsolutePath) {
    // With an absolute answer the MATE case above plans mate-screenshot. Here the finder echoes
    // the bare name, so the form of the path is the only thing that can turn the route into none.
    auto o = seen("MATE", {});
    o.findProgram = [](const std::string& name) -> std::optional<std::string> { return name; }; // a relative answer
    EXPECT_EQ(planDesktopFacilities(o).screenshot.kind, Kind::none);
}

#if defined(FENRO_HAVE_SDBUS)

// The folder is declared before the bus because the bus is built from its path. Destruction runs
// the other way, so the folder outlasts the bus.
struct TestBus {
    testing::TemporaryDirectory folder;
    testing::PrivateBus bus{folder.path()};
};

// Facilities over the bus, recording the programs it would start instead of starting them.
struct Live {
    std::mutex mutex;
    std::vector<std::vector<std::string>> launched;
    // Each look at the session asks for the screenshot programs: their count counts the looks.
    std::atomic<int> programQuestions{0};
    // Declared last, so this reference is dropped before the mutex, the list and the counter,
    // which the callbacks reach through this.
    std::shared_ptr<DesktopFacilities> facilities;
    // The retry age is how old a look must be before a missing facility is looked for again. The
    // default of 3000 ms keeps such looks out of the tests that do not wait for one; the tests
    // about looking again pass 200 or 300 ms.
    Live(const std::string& address, const std::string& desktop, std::set<std::string> programs = {},
         std::chrono::milliseconds missingRetry = 3000ms) {
        DesktopFacilities::Options options;
        options.busAddress = address;
        options.currentDesktop = desktop;
        options.launch = [this](const std::vector<std::string>& argv) {
            std::lock_guard lock(mutex);
            launched.push_back(argv);
            // Reports a successful start, so perform counts the request as taken.
            return true;
        };
        options.findProgram = [this, programs](const std::string& name) -> std::optional<std::string> {
            // Counted before the lookup, so a look is counted whether or not flameshot is
            // installed. If the order in which a look asks for programs changes, this name has to
            // follow the last one.
            if (name == "flameshot") ++programQuestions; // the last one a look asks for
            if (!programs.contains(name)) return std::nullopt;
            // The path is absolute, as the planner requires, but need not exist: launch above only
            // records it.
            return "/opt/test/" + name;
        };
        options.missingRetry = missingRetry;
        facilities = DesktopFacilities::start(std::move(options));
    }
};

TEST(DesktopFacilities, GnomesShellAndPortalTakeEachRequest) {
    TestBus bus;
    ASSERT_FALSE(bus.bus.address.empty()) << "dbus-daemon is needed (scripts/setup)";
    DesktopShellStandIn shell(bus.bus.address, {.gnomeShell = true, .portalScreenshot = true});
    ASSERT_TRUE(shell.ready());
    // The screenshot program is offered although the portal serves, so that the empty launch list
    // at the end means the portal was preferred, not that there was nothing to start.
    Live live(bus.bus.address, "GNOME", {"gnome-screenshot"});
    for (const auto f : {DesktopFacility::overview, DesktopFacility::applicationLauncher, DesktopFacility::areaScreenshot})
        EXPECT_TRUE(live.facilities->offers(f));
    EXPECT_TRUE(live.facilities->perform(DesktopFacility::overview));
    // Each request flips the property: the first writes true and the second false, as the recorded
    // calls below show.
    EXPECT_TRUE(live.facilities->perform(DesktopFacility::overview)) << "a second time closes it again";
    EXPECT_TRUE(live.facilities->perform(DesktopFacility::applicationLauncher));
    EXPECT_TRUE(live.facilities->perform(DesktopFacility::areaScreenshot));
    EXPECT_EQ(shell.calls(), (std::vector<std::string>{"OverviewActive=true", "OverviewActive=false", "ShowApplications",
                                                       "Screenshot interactive=1 token"}));
    EXPECT_TRUE(live.launched.empty()) << "the portal answers, so no program is started";
}

TEST(DesktopFacilities, KdesShortcutsAndLauncherAndTheToolWithoutAPortal) {
    TestBus bus;
    ASSERT_FALSE(bus.bus.address.empty());
    // The list lacks Overview, so Expose is the shortcut to invoke, and Kill Window stands for one
    // that must be left alone. No portal is served, which leaves the screenshot to spectacle.
    DesktopShellStandIn shell(bus.bus.address, {.kwin = true, .plasmaShell = true, .kwinShortcuts = {"Expose", "Kill Window"}});
    ASSERT_TRUE(shell.ready());
    Live live(bus.bus.address, "KDE", {"spectacle"});
    EXPECT_TRUE(live.facilities->perform(DesktopFacility::overview));
    EXPECT_TRUE(live.facilities->perform(DesktopFacility::applicationLauncher));
    EXPECT_TRUE(live.facilities->perform(DesktopFacility::areaScreenshot));
    EXPECT_EQ(shell.calls(), (std::vector<std::string>{"invokeShortcut Expose", "activateLauncherMenu"}));
    EXPECT_EQ(live.launched, (std::vector<std::vector<std::string>>{{"/opt/test/spectacle", "-r"}}));
}

TEST(DesktopFacilities, NothingAnsweringOffersNothingAndPerformsNothing) {
    TestBus bus;
    ASSERT_FALSE(bus.bus.address.empty());
    // No programs are passed, so there is no fallback either and each of the three routes is none.
    Live live(bus.bus.address, "GNOME");
    for (const auto f : {DesktopFacility::overview, DesktopFacility::applicationLauncher, DesktopFacility::areaScreenshot}) {
        EXPECT_FALSE(live.facilities->offers(f));
        EXPECT_FALSE(live.facilities->perform(f));
    }
    EXPECT_TRUE(live.launched.empty());
}

TEST(DesktopFacilities, AShellThatLeftIsFoundGoneAndOneThatCameIsFound) {
    TestBus bus;
    ASSERT_FALSE(bus.bus.address.empty());
    // Held by pointer so that the Shell can leave the bus in the middle of the test.
    auto shell = std::make_unique<DesktopShellStandIn>(bus.bus.address, DesktopShellStandIn::Serves{.gnomeShell = true});
    ASSERT_TRUE(shell->ready());
    Live live(bus.bus.address, "GNOME");
    ASSERT_TRUE(live.facilities->offers(DesktopFacility::applicationLauncher));
    // The plan made earlier still holds the route to this Shell, so the next perform takes a way
    // that no longer exists.
    shell.reset();
    EXPECT_FALSE(live.facilities->perform(DesktopFacility::applicationLauncher)) << "the call fails, and a new look finds no Shell";
    EXPECT_FALSE(live.facilities->offers(DesktopFacility::applicationLauncher));
    DesktopShellStandIn again(bus.bus.address, {.gnomeShell = true});
    ASSERT_TRUE(again.ready());
    // The last look is younger than the default retry age of 3000 ms, so the returned Shell would
    // not be looked for yet. refresh asks for a look regardless of that age.
    live.facilities->refresh();
    EXPECT_TRUE(live.facilities->perform(DesktopFacility::applicationLauncher));
    EXPECT_EQ(again.calls(), (std::vector<std::string>{"ShowApplications"}));
}

// A way that fails when it is taken (its service left since the last look) is not the end: a new
// look plans the way this session offers now, and that way is taken at once.
TEST(DesktopFacilities, AWayThatFailsIsLookedAtAgainAndTheWayFoundThenIsTaken) {
    TestBus bus;
    ASSERT_FALSE(bus.bus.address.empty());
    auto portal = std::make_unique<DesktopShellStandIn>(bus.bus.address, DesktopShellStandIn::Serves{.portalScreenshot = true});
    ASSERT_TRUE(portal->ready());
    // Only the portal is on the bus, without a Shell, while gnome-screenshot is installed: the
    // first plan takes the portal and the second has the program to turn to.
    Live live(bus.bus.address, "GNOME", {"gnome-screenshot"});
    ASSERT_EQ(live.facilities->plan().screenshot.kind, Kind::portalScreenshot);
    portal.reset();
    EXPECT_TRUE(live.facilities->perform(DesktopFacility::areaScreenshot)) << "the desktop's tool takes the request the portal no longer can";
    EXPECT_EQ(live.launched, (std::vector<std::vector<std::string>>{{"/opt/test/gnome-screenshot", "-a"}}));
    EXPECT_EQ(live.facilities->plan().screenshot.kind, Kind::program) << "the new look is kept";
}

// A shell that takes its name after the first look (a session whose shell starts after this
// program): the facility is looked for again when it is next needed, not more often than the
// retry age allows, and the main thread's question never waits for that look.
TEST(DesktopFacilities, AShellThatComesAfterTheFirstLookIsFoundWhenNextNeeded) {
    TestBus bus;
    ASSERT_FALSE(bus.bus.address.empty());
    Live live(bus.bus.address, "GNOME", {}, 300ms);
    // Asks from a thread of its own, because offers answers the main thread from the last look,
    // while another thread may wait for a new one. The get makes the question synchronous for the
    // test.
    const auto offstage = [&](DesktopFacility f) { return std::async(std::launch::async, [&, f] { return live.facilities->offers(f); }).get(); };
    ASSERT_FALSE(offstage(DesktopFacility::overview)) << "nothing answers at the first look";
    // Taken after the first answer, so the first look is already in the count and any increase
    // from here on is a new look.
    const int looksBefore = live.programQuestions.load();
    // This request and the next must both come within the 300 ms retry age. They are answered from
    // the first look, so the count stays as it was.
    EXPECT_FALSE(live.facilities->perform(DesktopFacility::applicationLauncher));
    EXPECT_FALSE(offstage(DesktopFacility::overview));
    EXPECT_EQ(live.programQuestions.load(), looksBefore) << "a missing facility is not looked for again before its look is old enough";

    DesktopShellStandIn shell(bus.bus.address, {.gnomeShell = true});
    ASSERT_TRUE(shell.ready());
    // 350 ms is past the retry age of 300 ms, so the next need may look again.
    std::this_thread::sleep_for(350ms);
    struct Use {
        const char* what;
        std::function<bool()> use;
    };
    // Order matters: offers makes the new look, and perform then finds the launcher in the plan
    // that look left. Were each use to look for itself, the count would rise by two.
    const Use uses[] = {
        {"offers, asked off the main thread", [&] { return offstage(DesktopFacility::overview); }},
        {"perform", [&] { return live.facilities->perform(DesktopFacility::applicationLauncher); }},
    };
    for (const auto& u : uses) EXPECT_TRUE(u.use()) << u.what;
    // Asking whether the overview is offered calls nothing on the Shell, so only the launcher's
    // call is recorded.
    EXPECT_EQ(shell.calls(), (std::vector<std::string>{"ShowApplications"}));
    EXPECT_EQ(live.programQuestions.load(), looksBefore + 1) << "one new look served both";
}

// A session bus that does not answer at the first look (it is found silent, and other openers
// give up on it for a while): the look made when the overview is next needed still waits for it.
TEST(DesktopFacilities, ABusSilentAtTheFirstLookIsWaitedForByTheNextOne) {
    TestBus bus;
    ASSERT_FALSE(bus.bus.address.empty());
    // A stopped process keeps its socket, so connecting can still succeed while no greeting is
    // answered. That is a silent bus, unlike a missing one, which fails at once.
    ASSERT_EQ(::kill(bus.bus.pid, SIGSTOP), 0);
    Live live(bus.bus.address, "GNOME", {}, 300ms);
    const auto offstage = [&] { return std::async(std::launch::async, [&] { return live.facilities->offers(DesktopFacility::overview); }).get(); };
    // The first look gives up on the silent bus within its greeting limit.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (live.programQuestions.load() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    ASSERT_EQ(live.programQuestions.load(), 1);
    ASSERT_EQ(::kill(bus.bus.pid, SIGCONT), 0);
    DesktopShellStandIn shell(bus.bus.address, {.gnomeShell = true});
    ASSERT_TRUE(shell.ready());
    std::this_thread::sleep_for(350ms);
    EXPECT_TRUE(offstage());
    EXPECT_TRUE(live.facilities->perform(DesktopFacility::overview));
    EXPECT_EQ(shell.calls(), (std::vector<std::string>{"OverviewActive=true"}));
}

TEST(DesktopFacilities, TheMainThreadsQuestionLooksAgainAsideAndALaterQuestionSeesIt) {
    TestBus bus;
    ASSERT_FALSE(bus.bus.address.empty());
    // offers behaves differently on the main thread. On any other thread it could wait for the
    // look, and the check for an immediate answer would test the wrong path.
    ASSERT_TRUE(MainLoop::isMainThread()) << "the test's own thread is the main one";
    Live live(bus.bus.address, "GNOME", {}, 200ms);
    ASSERT_FALSE(live.facilities->offers(DesktopFacility::overview));
    DesktopShellStandIn shell(bus.bus.address, {.gnomeShell = true});
    ASSERT_TRUE(shell.ready());
    // 250 ms is past the retry age of 200 ms, so the next question is one that starts a look.
    std::this_thread::sleep_for(250ms);
    const auto asked = std::chrono::steady_clock::now();
    // The Shell already answers on the bus, yet the old answer is expected: the question only sets
    // the look going and does not wait for its result.
    EXPECT_FALSE(live.facilities->offers(DesktopFacility::overview)) << "the answer of the last look, at once";
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 100ms);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    bool found = false;
    // The look ends at a time the test cannot know, so the question is repeated each 20 ms, for 5
    // s at most.
    while (!found && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
        found = live.facilities->offers(DesktopFacility::overview);
    }
    EXPECT_TRUE(found) << "the look aside found the Shell";
}

#endif

} // namespace
} // namespace morvane::platform
