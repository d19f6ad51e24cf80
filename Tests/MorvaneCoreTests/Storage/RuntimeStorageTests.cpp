/*
 * Checks how a process is recognised as a test run, where its storage folders then live and when
 * they are deleted. Removal at exit and a replaced executable need a process of their own, so two
 * tests run this same executable again, with an environment variable that turns on a probe test
 * and a filter that limits the run to it. The probe prints key=value lines, and the parent checks
 * those lines, the exit status and the files on disk. A probe skips itself when its variable is
 * not set.
 */
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "Platform/Host/AutostartEntry.hpp"
#include "Platform/Host/Files.hpp"
#include "Platform/Host/ProcessRunner.hpp"
#include "Platform/Host/SystemInfo.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>

using morvane::RuntimeStorage;
namespace fs = std::filesystem;

namespace {

// The map is moved into the returned closure, so the lookup owns its values and can outlive the
// caller's map. An absent name gives nullopt while a name with an empty value gives an empty
// string, and the presence-only row in the table below depends on that difference.
RuntimeStorage::EnvironmentLookup environmentOf(std::map<std::string, std::string> values) {
    return [values = std::move(values)](const std::string& name) -> std::optional<std::string> {
        auto it = values.find(name);
        if (it == values.end()) return std::nullopt;
        return it->second;
    };
}

} // namespace

TEST(RuntimeStorageTest, TestProcessRules) {
    struct Case {
        std::string name;
        std::map<std::string, std::string> environment;
        bool expected;
    };
    // Several rows add something to the end of an accepted name, so a rule that only compared the
    // start would fail: xctest is accepted and xctest2 is not. Each row brings its own name and
    // variables, which keeps the answers independent of how this executable was started.
    const Case cases[] = {
        {"xctest", {}, true},
        {"MorvaneTests", {}, true},
        {"FoundationPackageTests", {}, true},
        {"PackageTests", {}, true},
        {"FoundationPackageTestsX", {}, false}, // suffix rule only
        {"XCTest", {}, false},                  // names compare case-sensitively
        {"xctest2", {}, false},
        {"MorvaneTestsRunner", {}, false},
        {"fenro", {}, false},
        {"fenro", {{"XCTestConfigurationFilePath", ""}}, true}, // presence alone counts
        {"fenro", {{"XCTestConfigurationFilePath", "/tmp/x.xctestconfiguration"}}, true},
        {"fenro", {{"XCTESTCONFIGURATIONFILEPATH", "x"}}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RuntimeStorage::isTestProcess(c.name, environmentOf(c.environment)), c.expected) << c.name;
    }
}

TEST(RuntimeStorageTest, ThisTestExecutableIsATestProcessWithPrivateStableFolders) {
    // Asserted first, because the folder checks below hold only for a process that is recognised
    // as a test run.
    ASSERT_TRUE(RuntimeStorage::isTestProcess());
    const fs::path& base = RuntimeStorage::testDirectory();
    EXPECT_EQ(base.parent_path(), morvane::platform::SystemInfo::temporaryDirectory());
    // The name must end in a random (version 4) UUID in upper case: the third group starts with 4
    // and the fourth with 8, 9, A or B. regex_match compares the whole name, so extra characters
    // on either side fail.
    EXPECT_TRUE(std::regex_match(base.filename().string(),
                                 std::regex("FenroTests-[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
        << base;
    // Equal addresses show that both calls return the same object, so the folder name is not
    // generated again on a later call.
    EXPECT_EQ(&RuntimeStorage::testDirectory(), &base);
    EXPECT_EQ(RuntimeStorage::dataDirectory(), base / "data");
    EXPECT_EQ(RuntimeStorage::stateDirectory(), base / "state");
    EXPECT_EQ(RuntimeStorage::cacheDirectory(), base / "cache");
}

namespace {

// Set only when TestFolderIsRemovedAtExitUnlessATestFailed runs this executable again.
std::optional<std::string> probeMode() {
    // getenv returns null for an unset variable, and a std::string must not be built from null. A
    // variable set to an empty value still gives an engaged optional.
    const char* mode = std::getenv("FENRO_TEST_FOLDER_PROBE");
    return mode ? std::optional<std::string>(mode) : std::nullopt;
}

} // namespace

// The child side of the test below: writes into the process's folder, and fails when asked to.
TEST(RuntimeStorageProbe, WritesIntoTheTestFolder) {
    const auto mode = probeMode();
    // The skip returns from the test, so the code below can dereference mode.
    if (!mode) GTEST_SKIP() << "run by TestFolderIsRemovedAtExitUnlessATestFailed";
    fs::create_directories(RuntimeStorage::stateDirectory());
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file long before the process exits.
    std::ofstream(RuntimeStorage::stateDirectory() / "probe.log") << "written";
    std::printf("folder=%s\n", RuntimeStorage::testDirectory().c_str());
    // ADD_FAILURE records the failure and carries on, so the process still ends through its normal
    // exit path.
    if (*mode == "fail") ADD_FAILURE() << "failing on purpose";
}

TEST(RuntimeStorageTest, TestFolderIsRemovedAtExitUnlessATestFailed) {
    if (probeMode()) GTEST_SKIP() << "this is the probe's own run";
    const auto executable = morvane::platform::SystemInfo::executablePath();
    ASSERT_TRUE(executable);
    for (const std::string mode : {"pass", "fail"}) {
        std::map<std::string, std::string> environment;
        for (char** entry = environ; *entry; ++entry) {
            const std::string_view pair(*entry);
            // Splitting at the first '=' keeps later ones in the value: A=b=c becomes A with the
            // value b=c. An entry without '=' is left out.
            if (const auto eq = pair.find('='); eq != std::string_view::npos) {
                environment.emplace(pair.substr(0, eq), pair.substr(eq + 1));
            }
        }
        // Assignment replaces an inherited value, where emplace would keep the old one.
        environment["FENRO_TEST_FOLDER_PROBE"] = mode;
        const auto run = morvane::platform::ProcessRunner::run(
            {.executable = *executable,
             .arguments = {"--gtest_filter=RuntimeStorageProbe.*"},
             .environment = environment,
             .timeoutSeconds = 60});
        ASSERT_TRUE(run) << mode;
        // RUN_ALL_TESTS returns 1 when a test failed, so "fail" must give exactly 1; a crash or a
        // timeout would not count as the expected failure.
        EXPECT_EQ(run->exitStatus, mode == "pass" ? 0 : 1) << run->standardOutput << run->standardError;
        std::smatch match;
        ASSERT_TRUE(std::regex_search(run->standardOutput, match, std::regex("folder=(\\S+)"))) << run->standardOutput;
        const fs::path folder = match[1].str();
        // The child must have made a folder of its own; if it shared this process's folder, its
        // cleanup would delete files still in use here.
        EXPECT_NE(folder, RuntimeStorage::testDirectory());
        if (mode == "pass") {
            EXPECT_FALSE(fs::exists(folder)) << folder;
        } else {
            EXPECT_TRUE(fs::exists(folder / "state" / "probe.log")) << folder;
            EXPECT_NE(run->standardError.find("A test failed: its files are kept in " + folder.string()), std::string::npos)
                << run->standardError;
            // The failed child keeps its folder on purpose, so the parent deletes it once it has
            // been checked.
            fs::remove_all(folder);
        }
    }
}

namespace {

// Set only when ARunningCopyWhoseFileIsReplacedKeepsItsName runs a copy of this executable.
std::optional<std::string> replacedProbeMode() {
    const char* mode = std::getenv("FENRO_REPLACED_PROBE");
    return mode ? std::optional<std::string>(mode) : std::nullopt;
}

// Returns a separate map, so a caller can add a probe variable for the child without setting it in
// this process.
std::map<std::string, std::string> ownEnvironment() {
    std::map<std::string, std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view pair(*entry);
        if (const auto eq = pair.find('='); eq != std::string_view::npos) environment.emplace(pair.substr(0, eq), pair.substr(eq + 1));
    }
    return environment;
}

} // namespace

// The child side of the test below: its own file is taken away (an upgrade's new version put in
// its place, or the old one only removed) before anything reads the running program's path.
TEST(RuntimeStorageReplacedProbe, ReportsThePathsAfterItsFileIsReplaced) {
    const auto mode = replacedProbeMode();
    if (!mode) GTEST_SKIP() << "run by ARunningCopyWhoseFileIsReplacedKeepsItsName";
    // Read before the removal, because afterwards the system's link text no longer matches the
    // path where the file was.
    const auto own = fs::read_symlink("/proc/self/exe");
    // Linux lets a running program's file be unlinked; the process keeps running from the open
    // inode.
    ASSERT_TRUE(fs::remove(own)) << own;
    if (*mode == "replaced") {
        // In this mode the path exists again but names a different file, while in "removed" mode
        // nothing is there, so looking for a file at the path cannot settle both cases.
        ASSERT_TRUE(morvane::platform::Files::replaceAtomically(own, "#!/bin/sh\n"));
    }
    const auto exe = morvane::platform::SystemInfo::executablePath();
    ASSERT_TRUE(exe);
    const auto entry = morvane::platform::AutostartEntry::text(*exe);
    // Searching with the newline in front matches Exec= only at the start of a line, so a key that
    // merely ends in those letters is passed over.
    const auto exec = entry.find("\nExec=");
    ASSERT_NE(exec, std::string::npos) << entry;
    std::printf("exe=%s\n", exe->c_str());
    // exec is the index of the newline before the key, so the text starts at exec + 1 and the
    // length leaves out both newlines. With that newline at 0 and the next at 10, nine characters
    // are printed. If no newline follows, substr stops at the end of the text.
    std::printf("%s\n", entry.substr(exec + 1, entry.find('\n', exec + 1) - exec - 1).c_str());
    std::printf("test=%d\n", RuntimeStorage::isTestProcess() ? 1 : 0);
    std::printf("state=%s\n", RuntimeStorage::stateDirectory().c_str());
}

// A running copy whose file an upgrade replaced, or removed, is read back from the system with
// " (deleted)" after its path: the launch-at-login entry still names the program's own path, and a
// test executable still keeps to its private folders rather than the user's.
TEST(RuntimeStorageTest, ARunningCopyWhoseFileIsReplacedKeepsItsName) {
    if (replacedProbeMode() || probeMode()) GTEST_SKIP() << "this is a probe's own run";
    const auto executable = morvane::platform::SystemInfo::executablePath();
    ASSERT_TRUE(executable);
    for (const std::string mode : {"replaced", "removed"}) {
        // Next to the executable, so the copy can be a link to the same file rather than a copy.
        const auto folder = executable->parent_path() / ("replaced-copy-" + mode + "-" + std::to_string(::getpid()));
        // Process ids are reused, so an earlier run may have left a folder with this name.
        fs::remove_all(folder);
        fs::create_directories(folder);
        // The copy keeps the executable's file name because a test process is recognised by name;
        // under another name, the test=1 check could fail for the wrong reason.
        const auto copy = folder / executable->filename();
        std::error_code linkError;
        // The error_code overload reports a refused link instead of throwing, which leaves room
        // for the copy below. With a link, the probe unlinks only this extra name and the original
        // executable stays in place.
        fs::create_hard_link(*executable, copy, linkError);
        if (linkError) fs::copy_file(*executable, copy);
        auto environment = ownEnvironment();
        environment["FENRO_REPLACED_PROBE"] = mode;
        const auto run = morvane::platform::ProcessRunner::run({.executable = copy,
                                                                .arguments = {"--gtest_filter=RuntimeStorageReplacedProbe.*"},
                                                                .environment = environment,
                                                                .timeoutSeconds = 60});
        ASSERT_TRUE(run) << mode;
        EXPECT_EQ(run->exitStatus, 0) << mode << run->standardOutput << run->standardError;
        const auto& out = run->standardOutput;
        // The newline right after the path is what rejects a trailing " (deleted)"; searching for
        // the path alone would still match.
        EXPECT_NE(out.find("\nexe=" + copy.string() + "\n"), std::string::npos) << mode << out;
        EXPECT_NE(out.find("\nExec=\"" + copy.string() + "\"\n"), std::string::npos) << mode << out;
        EXPECT_NE(out.find("\ntest=1\n"), std::string::npos) << mode << out;
        std::smatch match;
        ASSERT_TRUE(std::regex_search(out, match, std::regex("state=(\\S+)"))) << mode << out;
        const fs::path state = match[1].str();
        // The state folder is two levels below the temporary directory, as in
        // <temporary>/FenroTests-.../state, hence the two parent_path steps.
        EXPECT_EQ(state.parent_path().parent_path(), morvane::platform::SystemInfo::temporaryDirectory()) << mode << state;
        EXPECT_TRUE(state.parent_path().filename().string().starts_with("FenroTests-")) << mode << state;
        fs::remove_all(state.parent_path());
        fs::remove_all(folder);
    }
}
