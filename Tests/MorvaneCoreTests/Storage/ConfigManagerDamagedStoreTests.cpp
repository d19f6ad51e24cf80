// A configuration database that is empty, cut short or not a database at all, while the backup
// beside it holds the person's configuration: the start recovers the backup, says so, and keeps
// the damaged file aside. It never silently starts over from the factory configuration.
#include "MorvaneCore/Storage/ConfigManager.hpp"

#include "MorvaneCore/Storage/SQLiteConfigStore.hpp"
#include "MorvaneCoreTests/Storage/Support/StorageTestSupport.hpp"
#include "Platform/Host/NotificationCenter.hpp"
#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace morvane {
namespace {

using testing::fileBytes;
namespace fs = std::filesystem;

class ConfigManagerDamagedStoreTest : public testing::VirtualTimeTest {
protected:
    ConfigurationStoreEnvironment environment() {
        auto env = ConfigurationStoreEnvironment::live();
        env.notifications = &center;
        env.loadAPIKey = [] { return std::optional<std::string>(); };
        env.saveAPIKey = [](const std::string&) { return true; };
        env.credentials = credentials.client();
        return env;
    }
    std::unique_ptr<ConfigManager> makeManager() {
        return std::make_unique<ConfigManager>(ConfigManager::Options{directory, true, environment()});
    }
    std::vector<std::string> filesNamed(std::string_view prefix) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(directory)) {
            if (entry.path().filename().string().starts_with(prefix)) names.push_back(entry.path().filename().string());
        }
        return names;
    }
    fs::path database() const { return directory / "settings.sqlite3"; }

    fs::path directory = testing::freshDirectory("damaged") / "Fenro";
    platform::NotificationCenter center;
    testing::MemoryCredentials credentials;
};

// The person's own rules: fewer than the factory's, so a reset shows.
AppConfig personsConfiguration(AppConfig config, int trailWidth) {
    config.general.trailWidth = trailWidth;
    for (auto& profile : config.profiles) {
        if (profile.isGlobal() && profile.rules.size() > 4) profile.rules.resize(4);
    }
    return config;
}

TEST_F(ConfigManagerDamagedStoreTest, ADamagedStoreIsRecoveredFromTheBackupSaidSoAndKeptAside) {
    struct Case {
        const char* name;
        std::function<std::string(const std::string& database)> damage;
    };
    const Case cases[] = {
        {"zero-length", [](const std::string&) { return std::string(); }},
        {"cut to its first half", [](const std::string& bytes) { return bytes.substr(0, bytes.size() / 2); }},
        {"cut inside its header", [](const std::string& bytes) { return bytes.substr(0, 60); }},
        {"not a database", [](const std::string&) { return std::string(8192, 'g'); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(directory);
        AppConfig kept;
        {
            auto manager = makeManager();
            kept = personsConfiguration(manager->config(), 6);
            ASSERT_TRUE(manager->updateConfig(kept));
            ASSERT_TRUE(manager->updateConfig(personsConfiguration(kept, 7))); // the backup now holds `kept`
            ASSERT_TRUE(SQLiteConfigStore(database()).checkpoint());
        }
        ASSERT_TRUE(fs::exists(directory / "settings.sqlite3.bak"));
        const std::string damaged = c.damage(fileBytes(database()));
        SQLiteConfigStore::removeDatabaseFiles(database());
        testing::writeBytes(database(), damaged);

        auto manager = makeManager();
        // The person's rules, not the factory's.
        EXPECT_EQ(manager->config().general.trailWidth, 6);
        EXPECT_EQ(manager->config().profiles, kept.profiles);
        // Said: the start reports it (the start-up alert), naming the copy kept aside.
        EXPECT_TRUE(manager->lastSaveError());
        const auto recovery = manager->lastRecovery();
        ASSERT_TRUE(recovery);
        // The damaged file is kept aside, byte for byte.
        const auto quarantined = filesNamed("settings.sqlite3.corrupt.");
        ASSERT_EQ(quarantined.size(), 1u);
        EXPECT_EQ(recovery->keptAs.filename().string(), quarantined.front());
        EXPECT_EQ(fileBytes(directory / quarantined.front()), damaged);
        // The store in its place holds the recovered configuration, and the backup is untouched.
        const auto rebuilt = SQLiteConfigStore(database()).loadReadOnly();
        ASSERT_TRUE(rebuilt.has_value() && rebuilt->has_value());
        EXPECT_EQ((*rebuilt)->general.trailWidth, 6);
        const auto backup = SQLiteConfigStore(directory / "settings.sqlite3.bak").loadReadOnly();
        ASSERT_TRUE(backup.has_value() && backup->has_value());
        EXPECT_EQ((*backup)->general.trailWidth, 6);
    }
}

// An empty store with no backup beside it: nothing can come back, so the factory configuration
// takes its place, but not as if it were a first start. The empty file is kept aside for the
// person, and the start says so (the start-up alert names where it went); a start with no file
// at all says nothing.
TEST_F(ConfigManagerDamagedStoreTest, AnEmptyStoreWithoutABackupIsKeptAsideAndSaid) {
    fs::create_directories(directory);
    testing::writeBytes(database(), "");
    {
        auto manager = makeManager();
        EXPECT_FALSE(manager->lastSaveError()) << "the factory configuration is in force, nothing is paused";
        EXPECT_EQ(manager->config().profiles.size(), AppConfig::makeFactoryDefault().profiles.size());
        const auto recovery = manager->lastRecovery();
        ASSERT_TRUE(recovery);
        EXPECT_TRUE(recovery->emptyWithoutBackup);
        const auto kept = filesNamed("settings.sqlite3.empty.");
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(recovery->keptAs.filename().string(), kept.front());
        EXPECT_EQ(fs::file_size(directory / kept.front()), 0u);
        EXPECT_TRUE(filesNamed("settings.sqlite3.corrupt.").empty());
        // The fresh store holds the factory configuration.
        const auto rebuilt = SQLiteConfigStore(database()).loadReadOnly();
        ASSERT_TRUE(rebuilt.has_value() && rebuilt->has_value());
    }
    // The next start finds a healthy store: nothing more is said or set aside.
    auto again = makeManager();
    EXPECT_FALSE(again->lastRecovery());
    EXPECT_EQ(filesNamed("settings.sqlite3.empty.").size(), 1u);
    // A first start (no file at all) is no recovery.
    fs::remove_all(directory);
    auto first = makeManager();
    EXPECT_FALSE(first->lastRecovery());
}

} // namespace
} // namespace morvane
