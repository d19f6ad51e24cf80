#pragma once

#include "MorvaneApp/SettingsSessions/ConfigurationWriteClient.hpp"
#include "MorvaneAppTests/AppStateFixture.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "MorvaneCore/Storage/SQLiteConfigStore.hpp"
#include "MorvaneCoreTests/Storage/Support/StorageTestSupport.hpp"
#include "Platform/Host/SerialQueue.hpp"

#include <atomic>
#include <filesystem>
#include <future>
#include <memory>

namespace morvane::app::testing {

// Holds the configuration-write queue until opened, so that a test can act while a write waits.
class WriteQueueGate {
public:
    WriteQueueGate() {
        auto opened = opened_;
        ConfigurationWriteClient::writeQueue().async([opened] { opened->get_future().wait(); });
    }
    ~WriteQueueGate() { open(); }
    void open() {
        if (!open_.exchange(true)) opened_->set_value();
    }

private:
    std::shared_ptr<std::promise<void>> opened_ = std::make_shared<std::promise<void>>();
    std::atomic<bool> open_{false};
};

// The application state over a real configuration manager on a fresh database, with the live
// configuration environment over that manager (its write clients, its consent gate).
class StoreSessionTest : public AppStateTest {
protected:
    void SetUp() override {
        AppStateTest::SetUp();
        manager = makeManager();
        auto options = stateOptions(false);
        options.configuration = environment();
        makeState(std::move(options));
    }
    void TearDown() override {
        settle();
        state.reset();
        settle();
        manager.reset();
        AppStateTest::TearDown();
    }

    ConfigurationStoreEnvironment storeEnvironment() {
        auto env = ConfigurationStoreEnvironment::live();
        env.notifications = &storeCenter;
        env.loadAPIKey = [] { return std::optional<std::string>(); };
        env.saveAPIKey = [](const std::string&) { return true; };
        const auto write = env.write;
        env.write = [this, write](const AppConfig& config, const std::filesystem::path& database) -> ConfigurationStoreEnvironment::Result<void> {
            ++databaseWrites;
            if (failWrites) return std::unexpected(SQLiteConfigStoreError::message("refused by the test", failCode.load()));
            return write(config, database);
        };
        return env;
    }
    std::unique_ptr<ConfigManager> makeManager() {
        return std::make_unique<ConfigManager>(ConfigManager::Options{directory, true, storeEnvironment()});
    }
    AppConfigurationEnvironment environment() {
        auto env = AppConfigurationEnvironment::over(*manager);
        env.setLanguage = [](std::optional<AppLanguage>) {};
        return env;
    }

    // Everything on the write queue has run and its results have reached the main loop.
    void settle() {
        ConfigurationWriteClient::writeQueue().drain();
        loop().runUntilIdle();
    }
    // Runs the main loop until `done` (results come back from the write queue's thread).
    bool waitFor(const std::function<bool()>& done) { return loop().runUntil(done, 10.0); }
    // The row in the database file, read apart from the manager.
    AppConfig storedInFile() {
        auto stored = SQLiteConfigStore(directory / "settings.sqlite3").loadReadOnly();
        EXPECT_TRUE(stored && *stored);
        return stored && *stored ? **stored : AppConfig{};
    }
    // Another writer of the same store: a synchronous commit on the main thread.
    void writeElsewhere(const std::function<void(AppConfig&)>& change) {
        auto config = manager->config();
        change(config);
        ASSERT_TRUE(manager->updateConfig(config));
    }

    std::filesystem::path directory = morvane::testing::freshDirectory("sessions") / "Fenro";
    platform::NotificationCenter storeCenter;
    std::atomic<int> databaseWrites{0};
    std::atomic<bool> failWrites{false};
    // SQLite's result code of those refusals.
    std::atomic<int> failCode{0};
    std::unique_ptr<ConfigManager> manager;
};

} // namespace morvane::app::testing
