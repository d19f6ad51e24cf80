/*
 * Checks the text that goes into a diagnostic report and the rules that keep personal data out of
 * it. The redaction, the tool-conflict hint and the install location are tested as functions of
 * their arguments. The whole snapshot is then built from a listening state, a configuration and a
 * set of source callbacks: fixed ones give an exact expected text, and live ones are compared with
 * the host or a virtual desktop. Redaction needs the user name and home folder from the same
 * sources, so a test that replaces one normally replaces both. The last test covers the version
 * and device strings.
 */
#include "ListeningFixture.hpp"
#include "MorvaneApp/AppState/ClientVersionInfo.hpp"
#include "MorvaneApp/AppState/DiagnosticSnapshotBuilder.hpp"

#include "Platform/Host/SystemInfo.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"

#include <gtest/gtest.h>

#include <set>

#include <sys/utsname.h>

namespace morvane::app::testing {
namespace {

using Builder = DiagnosticSnapshotBuilder;

// The rows show the order of interest: the home folder becomes "~", then a remaining whole-word
// name becomes "<user>" in any letter case. In "ann = 3" the name is a key and stays, but in
// "user=ann" it is a value and goes. "annotation" merely begins with the name and is left alone.
TEST(RedactUsername, HomeFolderAndNameAsAWholeWordButNotAsAKey) {
    const struct {
        const char* text;
        const char* expected;
    } rows[] = {
        {"/Users/Ann/Library/Logs", "~/Library/Logs"},
        {"/Volumes/Data/Users/ann/x", "/Volumes/Data/Users/<user>/x"},
        {"owner ann logged in", "owner <user> logged in"},
        {"user=ann", "user=<user>"},
        {"ann = 3", "ann = 3"},
        {"annotation", "annotation"},
        {"ANN.", "<user>."},
    };
    for (const auto& row : rows) {
        // The name is passed with a space and a newline around it, as command output might give
        // it, and must be trimmed before it can match.
        EXPECT_EQ(Builder::redactUsername(row.text, " ann\n", "/Users/Ann"), row.expected) << row.text;
    }
    // With an empty name only the home folder is replaced, so the bare "ann" stays. An empty name
    // must not match everywhere.
    EXPECT_EQ(Builder::redactUsername("ann at /Users/Ann/x", "", "/Users/Ann"), "ann at ~/x");
    // A home of "/" hides nothing; slashes stay slashes.
    EXPECT_EQ(Builder::redactUsername("/usr/bin/ann", "ann", "/"), "/usr/bin/<user>");
}

TEST(RedactUsername, ANameWithPatternCharactersMatchesOnlyItself) {
    // Nearly every character here has a meaning in a regular expression. Read as a pattern, it
    // would match the "axbb" in "axbb(c)", which is why that text must come back unchanged.
    const std::string name = "a.b+(c)*";
    EXPECT_EQ(Builder::redactUsername("who a.b+(c)* here", name, ""), "who <user> here");
    EXPECT_EQ(Builder::redactUsername("who axbb(c) here", name, ""), "who axbb(c) here");
    EXPECT_EQ(Builder::redactUsername("/home/a.b+(c)*/notes", name, ""), "/home/<user>/notes");
    EXPECT_EQ(Builder::redactUsername("x [y] z", "[y]", ""), "x <user> z");
    // A name made of one backslash is still matched as a word of its own, but the next check
    // leaves it alone between letters.
    EXPECT_EQ(Builder::redactUsername("a \\ b", "\\", ""), "a <user> b");
    EXPECT_EQ(Builder::redactUsername("back\\slash", "\\", ""), "back\\slash");
}

TEST(MouseToolConflictHint, KnownToolsFiltersAndOverlaps) {
    // With both scroll features on, a scroll tool can overlap with them. The quiet settings switch
    // both off, so the tap filter rows show only overlaps that do not come from scrolling.
    GeneralSettings scrolling;
    scrolling.enableSmoothMouseScrolling = true;
    scrolling.invertMouseScrollDirection = true;
    GeneralSettings quiet;
    quiet.enableSmoothMouseScrolling = false;
    quiet.invertMouseScrollDirection = false;
    // The bracketed part of an entry is not part of the tool's name: "SteerMouse (pid 412)" is
    // listed as SteerMouse. Names match whole, so "Kosmos" does not count as Mos, and "Logi
    // Options+" with "logioptions" is one tool, listed once. A tap filter is listed under its own
    // name, and its bracketed kind decides the overlap: mouse_click gives two, scroll gives
    // mouse_buttons here, and no kind gives an empty list.
    const struct {
        const char* summary;
        const GeneralSettings* general;
        const char* expected;
    } rows[] = {
        {"none", &scrolling, "none"},
        {"None", &scrolling, "none"},
        {"", &scrolling, "none"},
        {"SteerMouse (pid 412), Mos", &scrolling, "tools=[SteerMouse,Mos] overlap=[mouse_buttons,smooth_scroll,invert_scroll]"},
        {"Kosmos", &scrolling, "none"},
        {"tapFilter:Foo (mouse_click)", &quiet, "tools=[Foo] overlap=[mouse_buttons,right_click_menu]"},
        {"tapFilter:Foo", &quiet, "tools=[Foo] overlap=[]"},
        {"TAPFILTER: Bar (scroll)", &quiet, "tools=[Bar] overlap=[mouse_buttons]"},
        {"Logi Options+, logioptions", &quiet, "tools=[LogiOptions+] overlap=[mouse_buttons]"},
        {"PopClip", &scrolling, "tools=[PopClip] overlap=[right_click_menu]"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Builder::mouseToolConflictHint(row.summary, *row.general), row.expected) << row.summary;
    }
}

// Every source returns a constant, so the snapshot can be compared as a whole. The strings are
// taken by value and copied into the lambdas, which run after this function has returned. The user
// name is put into the tap holder text on purpose, to give the redaction something to find, and
// the empty password grab value is the case that prints "unknown".
DiagnosticSnapshotSources fixedSources(std::string user, std::string home) {
    return {
        .shortVersion = [] { return std::string("0.1.0"); },
        .buildNumber = [] { return std::string("7"); },
        .architecture = "x86_64",
        .osVersion = [] { return std::string("Debian GNU/Linux 12 (bookworm)"); },
        .kernelRelease = [] { return std::string("6.1.0-13-amd64"); },
        .displayCount = [] { return 2; },
        .installLocation = [] { return std::string("updatable_tree"); },
        .accessibilityBus = [] { return std::string("off: the accessibility bus is not running"); },
        .inputSource = [] { return std::string("xinput2"); },
        .passwordPromptGrab = [] { return std::optional<bool>(); },
        .tapActive = [] { return true; },
        .tapRecoveries = [] { return 3; },
        .trackpad = [] { return std::string("unavailable: the touchpad /dev/input/event7 cannot be read by this user"); },
        .activePopUpMenu = [] { return false; },
        .liveTaps = [] { return LiveEventTapSnapshot{.totalCount = 5}; },
        .eventTapHolders = [user](const std::vector<LiveEventTapDescriptor>&) { return "com.example.tool(pid 9, " + user + ")"; },
        .coResidentTools = [](const std::vector<LiveEventTapDescriptor>&) { return std::string("none"); },
        .userName = [user] { return user; },
        .homeDirectory = [home] { return home; },
    };
}

TEST_F(ListeningTest, TheSnapshotHasThirteenLinesInOrder) {
    auto& s = make();
    AppConfig config;
    // Set to false so that the last line is seen to follow the configuration.
    config.general.enableBuiltInGameAndCADProtection = false;
    // The latency callback echoes its argument, which shows in the expected text that the builder
    // asks for 8 applications. The empty callback after it is a permitted value.
    const auto text = Builder::buildSanitizedSnapshot(
        s, config, [](int n) { return "apps<=" + std::to_string(n); }, {}, fixedSources("ann", "/home/ann"));
    // Thirteen lines joined by twelve newlines, with none at the end. The accessibility line is
    // split over two literals here but is one line in the text. The "ann" in the tap holder
    // arrives as "<user>".
    EXPECT_EQ(text, "[Fenro Diagnostic Snapshot]\n"
                    "app=v0.1.0 (7) arch=x86_64\n"
                    "os=Debian GNU/Linux 12 (bookworm) kernel=6.1.0-13-amd64 displays=2\n"
                    "install_location=updatable_tree\n"
                    "accessibility_bus=off: the accessibility bus is not running input_source=xinput2 perm_stale=false "
                    "password_prompt_grab=unknown\n"
                    "tap_active=true tap_live=true tap_recoveries=3 system_taps=5 active_popup_menu=false\n"
                    "trackpad=unavailable: the touchpad /dev/input/event7 cannot be read by this user\n"
                    "event_tap_holders=com.example.tool(pid 9, <user>)\n"
                    "co_resident_tools=none\n"
                    "mouse_tool_conflict_hint=none\n"
                    "switcher_activation_latency=apps<=8\n"
                    "status_transitions=none\n"
                    "builtin_3d_game_guard=false");
}

// The live snapshot names the distribution and its version, and the kernel apart: never a
// kernel release cut to three numbers as if it were the system's version.
TEST(DiagnosticSnapshotLiveSources, NameTheDistributionAndTheKernelApart) {
    const auto live = DiagnosticSnapshotSources::live();
    // An empty std::function throws when called, so both sources are checked before they are used.
    ASSERT_TRUE(live.osVersion);
    ASSERT_TRUE(live.kernelRelease);
    EXPECT_EQ(live.osVersion(), platform::SystemInfo::osVersion());
    // The kernel is asked directly, so the expected release is the full string of the machine that
    // runs the test.
    utsname names{};
    ASSERT_EQ(::uname(&names), 0);
    EXPECT_EQ(live.kernelRelease(), names.release);
    // Checked only where the host reports a version identifier, as a system may have none.
    if (const auto pretty = platform::SystemInfo::osVersionIdentifier()) {
        EXPECT_NE(live.osVersion().find(*pretty), std::string::npos) << "the version number is in the name";
    }
}

// Where the program runs from, told from the files around it.
TEST(DiagnosticSnapshotInstallLocation, TellsTheTreeThePrefixAndTheBuildFolder) {
    // Two release trees of this program and one of another's.
    const std::set<std::string> ownTrees{"/home/ann/.local/opt/fenro", "/srv/fenro"};
    const std::set<std::string> files{"/home/ann/src/fenro/build/CMakeCache.txt", "/home/ann/opt/other/fenro-release.json"};
    // Both questions about the file system are answered from the sets above, so the paths need not
    // exist on the test machine.
    const auto ownTree = [&](const std::filesystem::path& p) { return ownTrees.contains(p.generic_string()); };
    const auto exists = [&](const std::filesystem::path& p) { return files.contains(p.generic_string()); };
    // A tree of our own wins wherever it lies, so "/srv/fenro" is updatable while "/opt/fenro",
    // which is not in the set, is a system prefix. The test program sits one folder below
    // CMakeCache.txt and still counts as a build tree, so parent folders are searched. A release
    // file under "other" is not enough, because the own-tree check rejects that folder. No known
    // path gives "unknown".
    const struct {
        std::optional<std::filesystem::path> executable;
        const char* expected;
    } rows[] = {
        {"/home/ann/.local/opt/fenro/bin/fenro", "updatable_tree"},
        {"/srv/fenro/bin/fenro", "updatable_tree"},
        {"/usr/bin/fenro", "system_prefix"},
        {"/usr/local/bin/fenro", "system_prefix"},
        {"/opt/fenro/bin/fenro", "system_prefix"},
        {"/home/ann/src/fenro/build/fenro", "build_tree"},
        {"/home/ann/src/fenro/build/Tests/MorvaneAppPackageTests", "build_tree"},
        {"/home/ann/bin/fenro", "custom_folder"},
        {"/home/ann/opt/other/bin/fenro", "custom_folder"},
        {"/fenro", "custom_folder"},
        {std::nullopt, "unknown"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Builder::installLocation(row.executable, ownTree, exists), row.expected) << (row.executable ? row.executable->string() : "none");
    }
}

// What goes out holds no account name, home path, window title or key, whatever the sources carry.
TEST_F(ListeningTest, TheSnapshotLeaksNoUserNameHomeTitleOrKey) {
    // Three awkward accounts: a name that is also an ordinary word, a name with pattern
    // characters, and a name whose letter case differs from the one in its home path.
    const struct {
        const char* user;
        const char* home;
    } users[] = {{"mail", "/home/mail"}, {"j.doe+1", "/home/j.doe+1"}, {"Ann", "/srv/people/ann"}};
    for (const auto& u : users) {
        auto& s = make();
        // Puts an entry into the status history, so the snapshot is built from a state that has
        // changed.
        s.recordStatusTransition(ListeningUIStatus::healthy, ListeningUIStatus::unavailable,
                                 ListeningStatusTransitionReason::tapDisabled);
        AppConfig config;
        config.ai.apiKey = "sk-secret-123";
        const std::string title = "Quarterly plan.docx — Editor";
        const std::string user = u.user;
        const std::string home = u.home;
        // The tool text carries the three forms that need redaction: a path below the home folder,
        // the name as a value after "user=", and the name as a bare word. The three positive
        // checks below show that each was replaced in place and that the text around it was kept.
        const auto text = Builder::buildSanitizedSnapshot(
            s, config, [&](int) { return "Editor=12ms"; },
            [&] { return "Mail (pid 3) " + home + "/bin/tool user=" + user + ", " + user + " runs"; },
            fixedSources(user, home));
        EXPECT_EQ(text.find(home), std::string::npos) << text;
        EXPECT_EQ(text.find("sk-secret"), std::string::npos) << text;
        EXPECT_EQ(text.find(title), std::string::npos) << text;
        EXPECT_NE(text.find("user=<user>"), std::string::npos) << text;
        EXPECT_NE(text.find("<user> runs"), std::string::npos) << text;
        EXPECT_NE(text.find("~/bin/tool"), std::string::npos) << text;
        // The name survives nowhere as a word of its own.
        EXPECT_EQ(Builder::redactUsername(text, user, home), text) << text;
    }
}

// The live sources over a desktop whose windows carry titles and whose tools hold taps.
TEST_F(ListeningTest, TheLiveSnapshotOverADesktopCarriesNoTitleOrKey) {
    // The desktop must be installed before the live sources are read, since they ask the installed
    // platform for displays and taps.
    auto desktop = platform::VirtualDesktop::create();
    desktop->install();
    desktop->addDisplay({.bounds = {{0, 0}, {1440, 900}}});
    const auto editor = desktop->addApplication({.bundleIdentifier = "org.example.editor", .name = "Editor"});
    desktop->addWindow({.ownerPid = editor, .title = "Quarterly plan.docx", .frame = {{10, 10}, {400, 300}}});
    auto& s = make();
    AppConfig config;
    config.ai.apiKey = "sk-secret-123";
    // Everything stays live except the name and the home folder, which are fixed so that the
    // result does not depend on the account that runs the tests.
    auto sources = DiagnosticSnapshotSources::live();
    sources.userName = [] { return std::string("mail"); };
    sources.homeDirectory = [] { return std::string("/home/mail"); };
    const auto text = Builder::buildSanitizedSnapshot(s, config, {}, {}, sources);
    EXPECT_EQ(text.find("Quarterly plan"), std::string::npos) << text;
    EXPECT_EQ(text.find("sk-secret"), std::string::npos) << text;
    // One display was added above, so this also proves that the snapshot read the virtual desktop.
    EXPECT_NE(text.find("displays=1"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 12) << text;
    // Takes the virtual desktop out again. The platform is shared by the process, and later tests
    // would otherwise find this one still in place.
    platform::install({});
}

// The version is read from a path ending in .app, with its whitespace trimmed, but not from a
// plain executable with a foreign identifier. The program's own identifier without a version gives
// an empty string. In the system version a zero patch number is left out: 14.0.0 prints as "14.0"
// and 14.2.1 in full.
TEST(ClientVersionInfo, TheVersionComesOnlyFromTheProgramsOwnBundle) {
    const OperatingSystemVersion fourteen{14, 0, 0};
    const OperatingSystemVersion patched{14, 2, 1};
    EXPECT_EQ(ClientVersionInfo::current({.path = "/opt/Other.app", .identifier = "org.other", .shortVersion = " 2.0\n"},
                                         fourteen),
              (ClientVersionInfo{"2.0", "14.0"}));
    EXPECT_EQ(ClientVersionInfo::current({.path = "/usr/bin/host", .identifier = "org.other", .shortVersion = "2.0"}, patched),
              (ClientVersionInfo{"", "14.2.1"}));
    EXPECT_EQ(ClientVersionInfo::current({.path = "/usr/bin/fenro", .identifier = "com.morvane.fenro", .shortVersion = std::nullopt},
                                         patched)
                  .appVersion,
              "");
    // The parser stops at the first thing that is not part of the number, fills missing parts with
    // 0, and returns the default value for text without a number.
    EXPECT_EQ(OperatingSystemVersion::parse("6.1.0-18-amd64"), (OperatingSystemVersion{6, 1, 0}));
    EXPECT_EQ(OperatingSystemVersion::parse("5.15"), (OperatingSystemVersion{5, 15, 0}));
    EXPECT_EQ(OperatingSystemVersion::parse("weird"), OperatingSystemVersion{});
    // A model name of blanks counts as missing and falls back to "Linux".
    EXPECT_EQ(DeviceIdentity::modelName("  \n"), "Linux");
    EXPECT_EQ(DeviceIdentity::modelName("ThinkPad X1"), "ThinkPad X1");
    EXPECT_FALSE(DeviceIdentity::getDeviceModelName().empty());
}

} // namespace
} // namespace morvane::app::testing
