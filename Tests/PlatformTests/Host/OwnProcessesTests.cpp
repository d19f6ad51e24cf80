// The names of the person's own running processes, windows or not, as /proc gives them.
#include "Platform/Host/OwnProcesses.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

// Passed to posix_spawn so that the child gets this process's environment; POSIX leaves it to the
// program to declare this variable.
extern char** environ;

namespace morvane::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool has(const std::vector<std::string>& names, const std::string& name) { return std::ranges::find(names, name) != names.end(); }

TEST(OwnProcesses, NamesOfOneProcessFromItsCommandNameAndItsArguments) {
    using namespace std::string_view_literals;
    // comm and cmdline hold the raw text of the two /proc files: the command name with its
    // newline, and the arguments each ended by a NUL.
    struct Case {
        std::string_view comm, cmdline;
        std::vector<std::string> names;
    };
    // The sv suffix keeps the embedded NULs; a view made from a plain literal would end at the
    // first one. Literals are split before digits because "\045" would be read as one octal
    // character instead of a NUL followed by "45".
    const Case cases[] = {
        {"imwheel\n", "imwheel\0-b\0" "45\0"sv, {"imwheel"}},
        // The kernel cuts the command name to 15 bytes; the program's path has the whole name.
        {"libinput-gestur\n", "/usr/bin/python3\0/usr/bin/libinput-gestures\0"sv, {"libinput-gestur", "python3", "libinput-gestures"}},
        {"python3.11\n", "python3.11\0-u\0/usr/bin/input-remapper-service\0"sv, {"python3.11", "input-remapper-service"}},
        {"fusuma\n", "ruby\0/home/me/.gem/bin/fusuma\0-d\0"sv, {"fusuma", "ruby"}},
        // An argument of a program that is no interpreter is never read as a name.
        {"vim\n", "vim\0imwheel\0"sv, {"vim"}},
        {"sleep\n", "sleep\0" "1000\0"sv, {"sleep"}},
        {"kworker/0:1\n", ""sv, {"kworker/0:1"}},
    };
    // Whole vectors are compared, so the order counts, and so does naming a program once:
    // "imwheel" is both command name and first argument but appears a single time.
    for (const auto& c : cases) EXPECT_EQ(OwnProcesses::namesOf(c.comm, c.cmdline), c.names) << c.comm;
}

// A copy of `sleep` named like a daemon of the table runs as the person's own process, without
// a window; the listing names it, and a listing for another user does not.
TEST(OwnProcesses, ARunningProgramIsNamedForItsOwnerOnly) {
    testing::TemporaryDirectory folder;
    // The kernel takes the command name from the file that is executed, so the copy's file name is
    // what the listing should show.
    const auto program = folder.path() / "imwheel";
    fs::copy_file("/bin/sleep", program);
    fs::permissions(program, fs::perms::owner_all);
    std::string path = program.string(), seconds = "30";
    char* argv[] = {path.data(), seconds.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ), 0);
    bool seen = false;
    // Looks up to 100 times, 20 ms apart, so the child has about two seconds to show up under its
    // new name.
    for (int i = 0; i < 100 && !seen; ++i) {
        seen = has(OwnProcesses::names(), "imwheel");
        if (!seen) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(seen);
    // The process is still running here, so only the user id can keep it off this list.
    EXPECT_FALSE(has(OwnProcesses::names(::getuid() + 4242), "imwheel")) << "another user's list";
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // waitpid has reaped the child by now. Without that a zombie would keep its entry in /proc,
    // and this check would depend on how the listing treats it.
    EXPECT_FALSE(has(OwnProcesses::names(), "imwheel")) << "it ended";
}

TEST(OwnProcesses, AProcessWorksOnTheDisplayItsEnvironmentNamesElseInItsLoginSession) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // The screen after the dot does not count, and "unix" and "localhost" mean this machine.
    // Numbers are compared whole, so :24 is not :240, and a bare colon names no display, not even
    // the same one.
    for (const Case& c : {Case{":240", ":240", true}, Case{":240", ":240.0", true}, Case{"unix:240", ":240", true},
                          Case{"localhost:240.1", ":240", true}, Case{":240", ":24", false}, Case{":240", ":99", false},
                          Case{"otherhost:240", ":240", false}, Case{"", ":240", false}, Case{":", ":", false}}) {
        EXPECT_EQ(OwnProcesses::sameDisplay(c.a, c.b), c.same) << c.a << " / " << c.b;
    }
    using Place = OwnProcesses::Place;
    const Place here{":240", "7"};
    struct Row {
        Place process;
        bool counted;
        const char* why;
    };
    // A named display settles the matter alone: {":240.0", "9"} counts despite its other session,
    // and {":99", "7"} does not despite the shared one.
    for (const Row& r : {Row{{":240.0", "9"}, true, "the same display, whatever its session"},
                         Row{{":99", "7"}, false, "another display, even in the same session"},
                         Row{{"", "7"}, true, "no display named: the same login session"},
                         Row{{"", "8"}, false, "no display named, another session"},
                         Row{{"", ""}, false, "nothing can be told of it"}}) {
        EXPECT_EQ(OwnProcesses::worksOn(r.process, here), r.counted) << r.why;
    }
    EXPECT_TRUE(OwnProcesses::worksOn({":99", ""}, {"", "7"})) << "a session without a display counts everything";

    using namespace std::string_view_literals;
    // DISPLAYX stands before DISPLAY so that a lookup matching only the start of an entry would
    // wrongly answer "no".
    const auto block = "HOME=/h\0DISPLAYX=no\0DISPLAY=:99\0LANG=C\0"sv;
    EXPECT_EQ(OwnProcesses::environmentValue(block, "DISPLAY"), ":99");
    EXPECT_EQ(OwnProcesses::environmentValue(block, "LANG"), "C");
    EXPECT_EQ(OwnProcesses::environmentValue(block, "USER"), std::nullopt);
    // An entry without an equals sign has no value, even when its text is the name asked for.
    EXPECT_EQ(OwnProcesses::environmentValue("DISPLAY"sv, "DISPLAY"), std::nullopt);
}

// A stand-in named like a windowless tool, started with a chosen DISPLAY: named for the session
// of its display only.
TEST(OwnProcesses, AToolOfTheSameAccountOnAnotherDisplayIsNotNamedForThisOne) {
    testing::TemporaryDirectory folder;
    const auto program = folder.path() / "easystroke";
    fs::copy_file("/bin/sleep", program);
    fs::permissions(program, fs::perms::owner_all);
    // This becomes the child's whole environment, so its display is :4242 whatever display the
    // tests themselves run on.
    std::string path = program.string(), seconds = "30", display = "DISPLAY=:4242";
    char* argv[] = {path.data(), seconds.data(), nullptr};
    char* envp[] = {display.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, envp), 0);
    bool seen = false;
    for (int i = 0; i < 100 && !seen; ++i) {
        seen = has(OwnProcesses::names(::getuid()), "easystroke");
        if (!seen) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(seen) << "the unfiltered listing names it";
    // Both filtered listings below get this process's own session, so the display is the only
    // thing that differs between them.
    const std::string session = OwnProcesses::ownPlace().session;
    EXPECT_TRUE(has(OwnProcesses::names(::getuid(), "/proc", {":4242.0", session}), "easystroke")) << "its own display";
    EXPECT_FALSE(has(OwnProcesses::names(::getuid(), "/proc", {":4243", session}), "easystroke")) << "another display";
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// A folder that cannot be read gives an empty list, not an exception or an error the caller must
// handle.
TEST(OwnProcesses, AnUnreadableListingIsEmpty) { EXPECT_TRUE(OwnProcesses::names(::getuid(), "/nonexistent/proc").empty()); }

} // namespace
} // namespace morvane::platform
