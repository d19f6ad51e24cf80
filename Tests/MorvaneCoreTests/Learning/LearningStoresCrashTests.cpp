// A learning process killed with SIGKILL while it writes: everything it was told was written is
// in the file, and the file is sound.
#include "MorvaneCore/Learning/GestureUsageStore.hpp"
#include "MorvaneCore/Learning/ShortcutLearningStore.hpp"
#include "MorvaneCoreTests/Learning/LearningTestSupport.hpp"
#include "MorvaneCoreTests/Storage/Support/ChildProcess.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <thread>

namespace morvane {
namespace {

namespace fs = std::filesystem;

constexpr const char* childDirectoryVariable = "FENRO_TEST_LEARNING_DIRECTORY";
const UUID crashRule = *UUID::fromString("7A1C3C4E-0B0F-4A52-9E6B-3D1F0C2A9B11");

// Writes one acknowledgement line and makes it durable before going on.
void acknowledge(int fd, const std::string& line) {
    const std::string text = line + "\n";
    (void)::write(fd, text.data(), text.size());
    ::fdatasync(fd);
}

// Runs only inside a child spawned by the test below: batches of presses and gesture uses,
// written and acknowledged one after the other until the parent kills the process.
TEST(LearningStoresCrashChild, WritesUntilKilled) {
    const std::string directory = testing::childVariable(childDirectoryVariable);
    if (directory.empty()) GTEST_SKIP() << "runs only as the child of LearningStoresCrash";
    const fs::path database = fs::path(directory) / "settings.sqlite3";
    const int report = ::open((fs::path(directory) / "acknowledged").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ASSERT_GE(report, 0);
    ShortcutLearningStore learning(database);
    GestureUsageStore usage(database);
    learning.setKeyboardLearningEnabled(true);
    const double now = 1.8e9;
    for (long long batch = 0;; ++batch) {
        for (int key = 0; key < 31; ++key) {
            const auto command = AppMenuCommand::make("com.example.editor", "Editor", "", {"Menu", "Item " + std::to_string(key)},
                                                      "Item " + std::to_string(key), {static_cast<std::uint16_t>(key), 1}, std::nullopt,
                                                      true, "");
            for (int press = 0; press < 3; ++press) learning.enqueueObservedCommand(command, false, now);
        }
        if (learning.flush(now)) acknowledge(report, "presses " + std::to_string(93));
        for (int use = 0; use < 5; ++use) usage.recordSuccess(crashRule, false, 0.5, now);
        usage.flush();
        acknowledge(report, "uses 5");
    }
}

TEST(LearningStoresCrash, AKillDuringAFlushLosesNothingAcknowledgedAndCorruptsNothing) {
    const fs::path directory = testing::freshDirectory("crash") / "Fenro";
    fs::create_directories(directory);
    const fs::path database = directory / "settings.sqlite3";
    std::mt19937 random(20261219);
    for (int round = 0; round < 4; ++round) {
        const pid_t child = testing::spawnTestChild("LearningStoresCrashChild.WritesUntilKilled",
                                                    {{childDirectoryVariable, directory.string()}}, directory / "child.log");
        ASSERT_GT(child, 0);
        // Let it get going (the first acknowledgement), then kill it somewhere in its loop.
        for (int i = 0; i < 500 && !fs::exists(directory / "acknowledged"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + random() % 300));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        const int status = testing::waitForChild(child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << testing::fileBytes(directory / "child.log");

        long long presses = 0, uses = 0;
        std::ifstream acknowledged(directory / "acknowledged");
        std::string what;
        long long amount = 0;
        while (acknowledged >> what >> amount) (what == "presses" ? presses : uses) += amount;
        ASSERT_GT(presses + uses, 0) << "round " << round;

        EXPECT_EQ(testing::sqliteQuery(database, "PRAGMA integrity_check;"), "ok") << "round " << round;
        const auto storedPresses = testing::sqliteInteger(database, "SELECT COALESCE(SUM(observed_count), 0) FROM shortcut_usage_daily");
        const auto storedUses = testing::sqliteInteger(database, "SELECT COALESCE(SUM(success_count), 0) FROM gesture_usage_daily");
        ASSERT_TRUE(storedPresses && storedUses);
        EXPECT_GE(*storedPresses, presses) << "round " << round << ": acknowledged presses were lost";
        EXPECT_GE(*storedUses, uses) << "round " << round << ": acknowledged uses were lost";
        // Whole batches only: a batch of presses is written in one transaction or not at all.
        EXPECT_EQ(*storedPresses % 93, 0) << "round " << round;
        EXPECT_EQ(testing::sqliteInteger(database, "SELECT COUNT(*) FROM shortcut_usage_daily d LEFT JOIN shortcut_command_catalog c "
                                                   "ON d.app_id = c.app_id AND d.command_id = c.command_id WHERE c.app_id IS NULL"),
                  0)
            << "every daily row has its catalog row";
    }
}

} // namespace
} // namespace morvane
