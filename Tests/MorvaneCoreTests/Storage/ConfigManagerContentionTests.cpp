// The manager's own edits while another process commits to the same database as fast as it can:
// an edit meets the other's commits, reads them in and is made again on them; one given up says
// why; none that was acknowledged is lost.
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "MorvaneCore/Storage/SQLiteConfigStore.hpp"
#include "MorvaneCoreTests/Storage/Support/ChildProcess.hpp"
#include "MorvaneCoreTests/Storage/Support/StorageTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

namespace morvane {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* childDirectoryVariable = "FENRO_TEST_CONTENDER_DIRECTORY";

// Runs only inside the child spawned below: commits as fast as it can until told to stop.
TEST(ConfigManagerContentionChild, CommitsWithoutPause) {
    const std::string directory = testing::childVariable(childDirectoryVariable);
    if (directory.empty()) GTEST_SKIP() << "runs only as the child of ConfigManagerContention";
    ConfigManager other(ConfigManager::Options{fs::path(directory), true, std::nullopt});
    std::ofstream(fs::path(directory) / "contender-started") << "1";
    for (int i = 0; !fs::exists(fs::path(directory) / "contender-stop"); ++i) {
        other.reloadFromStore();
        AppConfig config = other.config();
        config.general.windowSnapGap = static_cast<double>(i % 40);
        (void)other.commitConfiguration(config, other.config());
    }
}

TEST(ConfigManagerContention, EveryRefusedEditSaysWhyAndNoAcknowledgedEditIsLost) {
    const fs::path directory = testing::freshDirectory("contention") / "Fenro";
    ConfigManager manager(ConfigManager::Options{directory, true, std::nullopt});
    const pid_t child = testing::spawnTestChild("ConfigManagerContentionChild.CommitsWithoutPause",
                                                {{childDirectoryVariable, directory.string()}}, directory / "child.log");
    ASSERT_GT(child, 0);
    const auto waitUntil = Clock::now() + std::chrono::seconds(10);
    while (!fs::exists(directory / "contender-started") && Clock::now() < waitUntil) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(fs::exists(directory / "contender-started"));

    constexpr int edits = 80;
    std::vector<std::string> acknowledged;
    int refused = 0;
    for (int i = 0; i < edits; ++i) {
        const std::string entry = "org.example.Edit" + std::to_string(i);
        if (manager.addIgnoredBundle(entry)) {
            acknowledged.push_back(entry);
        } else {
            ++refused;
            const auto why = manager.lastSaveError();
            EXPECT_TRUE(why && !why->empty()) << entry << " was refused without a reason";
        }
    }
    std::ofstream(directory / "contender-stop") << "1";
    const int status = testing::waitForChild(child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testing::fileBytes(directory / "child.log");

    const auto stored = SQLiteConfigStore(directory / "settings.sqlite3").loadReadOnly();
    ASSERT_TRUE(stored && *stored);
    const auto& kept = (*stored)->general.ignoredBundleIdentifiers;
    for (const auto& entry : acknowledged) {
        EXPECT_NE(std::find(kept.begin(), kept.end(), entry), kept.end()) << entry << " was acknowledged and then lost";
    }
    std::printf("refused %d of %d edits under contention\n", refused, edits);
    // Giving up is the rare end, not one edit in three.
    EXPECT_LT(refused, edits / 4);
}

} // namespace
} // namespace morvane
