// Two processes editing one configuration database: every edit either reached the file or was
// reported as a conflict, never acknowledged and then lost.
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "MorvaneCore/Storage/SQLiteConfigStore.hpp"
#include "MorvaneCoreTests/Storage/Support/ChildProcess.hpp"
#include "MorvaneCoreTests/Storage/Support/StorageTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>

namespace morvane {
namespace {

namespace fs = std::filesystem;

constexpr const char* childDirectoryVariable = "FENRO_TEST_EDITOR_DIRECTORY";
constexpr const char* childTagVariable = "FENRO_TEST_EDITOR_TAG";
constexpr int editsPerProcess = 200;

// Runs only inside a child spawned by the test below: 200 edits, each after reloading the
// stored configuration, each outcome written to a report line as it is acknowledged.
TEST(ConfigStoreAcrossProcessesChild, EditsTheSharedConfiguration) {
    const std::string directory = testing::childVariable(childDirectoryVariable);
    const std::string tag = testing::childVariable(childTagVariable);
    if (directory.empty()) GTEST_SKIP() << "runs only as the child of ConfigStoreAcrossProcesses";

    ConfigManager manager(ConfigManager::Options{fs::path(directory), true, std::nullopt});
    std::ofstream report(fs::path(directory) / ("report-" + tag), std::ios::trunc);
    for (int i = 0; i < editsPerProcess; ++i) {
        manager.reloadFromStore();
        const AppConfig current = manager.config();
        AppConfig edited = current;
        const std::string entry = tag + ".edit" + std::to_string(i);
        edited.general.ignoredBundleIdentifiers.push_back(entry);
        const ConfigurationUpdateResult result = manager.commitConfiguration(edited, current).result();
        report << entry << ' '
               << (result == ConfigurationUpdateResult::saved      ? "saved"
                   : result == ConfigurationUpdateResult::conflict ? "conflict"
                                                                   : "failed")
               << std::endl;
    }
}

TEST(ConfigStoreAcrossProcesses, EveryAcknowledgedEditIsInTheFinalConfigurationOrWasAConflict) {
    const fs::path directory = testing::freshDirectory("editors") / "Fenro";
    { ConfigManager first(ConfigManager::Options{directory, true, std::nullopt}); } // the stored defaults

    std::vector<pid_t> children;
    for (const char* tag : {"a", "b"}) {
        children.push_back(testing::spawnTestChild("ConfigStoreAcrossProcessesChild.EditsTheSharedConfiguration",
                                                   {{childDirectoryVariable, directory.string()}, {childTagVariable, tag}},
                                                   directory / (std::string("child-") + tag + ".log")));
        ASSERT_GT(children.back(), 0);
    }
    for (pid_t child : children) {
        const int status = testing::waitForChild(child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testing::fileBytes(directory / "child-a.log")
                                                                   << testing::fileBytes(directory / "child-b.log");
    }

    const auto stored = SQLiteConfigStore(directory / "settings.sqlite3").loadReadOnly();
    ASSERT_TRUE(stored && *stored);
    const auto& final = (*stored)->general.ignoredBundleIdentifiers;
    std::map<std::string, int> outcomes;
    for (const char* tag : {"a", "b"}) {
        std::ifstream report(directory / (std::string("report-") + tag));
        std::string entry, outcome;
        int lines = 0;
        while (report >> entry >> outcome) {
            ++lines;
            ++outcomes[outcome];
            const bool stored = std::find(final.begin(), final.end(), entry) != final.end();
            if (outcome == "saved") {
                EXPECT_TRUE(stored) << entry << " was acknowledged and then lost";
            } else if (outcome == "conflict") {
                EXPECT_FALSE(stored) << entry << " was reported as a conflict but written";
            }
        }
        EXPECT_EQ(lines, editsPerProcess) << tag;
    }
    EXPECT_GT(outcomes["saved"], 0);
    EXPECT_EQ(outcomes["saved"], static_cast<int>(final.size())) << "conflict " << outcomes["conflict"] << " failed " << outcomes["failed"];
}

} // namespace
} // namespace morvane
