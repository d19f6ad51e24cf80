#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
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
    ASSERT_TRUE(RuntimeStorage::isTestProcess());
    const fs::path& base = RuntimeStorage::testDirectory();
    EXPECT_EQ(base.parent_path(), morvane::platform::SystemInfo::temporaryDirectory());
    EXPECT_TRUE(std::regex_match(base.filename().string(),
                                 std::regex("FenroTests-[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
        << base;
    EXPECT_EQ(&RuntimeStorage::testDirectory(), &base);
    EXPECT_EQ(RuntimeStorage::dataDirectory(), base / "data");
    EXPECT_EQ(RuntimeStorage::stateDirectory(), base / "state");
    EXPECT_EQ(RuntimeStorage::cacheDirectory(), base / "cache");
}

namespace {

// Set only when TestFolderIsRemovedAtExitUnlessATestFailed runs this executable again.
std::optional<std::string> probeMode() {
    const char* mode = std::getenv("FENRO_TEST_FOLDER_PROBE");
    return mode ? std::optional<std::string>(mode) : std::nullopt;
}

} // namespace

// The child side of the test below: writes into the process's folder, and fails when asked to.
TEST(RuntimeStorageProbe, WritesIntoTheTestFolder) {
    const auto mode = probeMode();
    if (!mode) GTEST_SKIP() << "run by TestFolderIsRemovedAtExitUnlessATestFailed";
    fs::create_directories(RuntimeStorage::stateDirectory());
    std::ofstream(RuntimeStorage::stateDirectory() / "probe.log") << "written";
    std::printf("folder=%s\n", RuntimeStorage::testDirectory().c_str());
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
            if (const auto eq = pair.find('='); eq != std::string_view::npos) {
                environment.emplace(pair.substr(0, eq), pair.substr(eq + 1));
            }
        }
        environment["FENRO_TEST_FOLDER_PROBE"] = mode;
        const auto run = morvane::platform::ProcessRunner::run(
            {.executable = *executable,
             .arguments = {"--gtest_filter=RuntimeStorageProbe.*"},
             .environment = environment,
             .timeoutSeconds = 60});
        ASSERT_TRUE(run) << mode;
        EXPECT_EQ(run->exitStatus, mode == "pass" ? 0 : 1) << run->standardOutput << run->standardError;
        std::smatch match;
        ASSERT_TRUE(std::regex_search(run->standardOutput, match, std::regex("folder=(\\S+)"))) << run->standardOutput;
        const fs::path folder = match[1].str();
        EXPECT_NE(folder, RuntimeStorage::testDirectory());
        if (mode == "pass") {
            EXPECT_FALSE(fs::exists(folder)) << folder;
        } else {
            EXPECT_TRUE(fs::exists(folder / "state" / "probe.log")) << folder;
            EXPECT_NE(run->standardError.find("A test failed: its files are kept in " + folder.string()), std::string::npos)
                << run->standardError;
            fs::remove_all(folder);
        }
    }
}
