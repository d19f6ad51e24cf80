// A configuration folder that cannot be written (a read-only home): the program runs from the
// stored configuration it can read, writes nothing, and every save says why it cannot be made.
#include "MorvaneCore/Storage/ConfigManager.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Storage/SQLiteConfigStore.hpp"
#include "MorvaneCoreTests/Storage/Support/StorageTestSupport.hpp"
#include "Platform/Host/NotificationCenter.hpp"
#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <string>

namespace morvane {
namespace {

using testing::fileBytes;
namespace fs = std::filesystem;

class ConfigManagerReadOnlyFolderTest : public testing::VirtualTimeTest {
protected:
    ConfigurationStoreEnvironment environment(bool writable) {
        auto env = ConfigurationStoreEnvironment::live();
        env.notifications = &center;
        env.loadAPIKey = [] { return std::optional<std::string>(); };
        env.saveAPIKey = [](const std::string&) { return true; };
        env.credentials = credentials.client();
        // The test runs with rights that write anywhere: the folder's refusal is stood in for,
        // and so is the read of a database there (which changes nothing either way).
        env.unwritableReason = [this, writable](const fs::path&) -> std::optional<std::string> {
            if (writable) return std::nullopt;
            return directory.string() + ": Read-only file system";
        };
        env.readUnwritable = [this](const fs::path& database) {
            ++readOnlyReads;
            return SQLiteConfigStore(database).loadFromUnwritableFolder();
        };
        // Nothing may be written while the folder refuses writing.
        env.write = [this, writable, live = env.write](const AppConfig& config, const fs::path& database) {
            if (!writable) ++writesAttempted;
            return live(config, database);
        };
        return env;
    }
    fs::path database() const { return directory / "settings.sqlite3"; }

    fs::path directory = testing::freshDirectory("read-only") / "Fenro";
    platform::NotificationCenter center;
    testing::MemoryCredentials credentials;
    int readOnlyReads = 0;
    int writesAttempted = 0;
};

TEST_F(ConfigManagerReadOnlyFolderTest, RunsFromTheReadableConfigurationAndSaysWhyNothingIsSaved) {
    AppConfig stored;
    {
        ConfigManager manager(ConfigManager::Options{directory, true, environment(true)});
        stored = manager.config();
        stored.general.trailWidth = 9;
        stored.general.ignoredBundleIdentifiers = {"org.example.Kept"};
        ASSERT_TRUE(manager.updateConfig(stored));
        ASSERT_TRUE(SQLiteConfigStore(database()).checkpoint());
    }
    const std::string bytes = fileBytes(database());
    const std::string backupBytes = fileBytes(directory / "settings.sqlite3.bak");

    ConfigManager manager(ConfigManager::Options{directory, true, environment(false)});
    EXPECT_GE(readOnlyReads, 1);
    // The person's configuration, not a fallback; no failure that would pause the gestures.
    EXPECT_EQ(manager.config().general.trailWidth, 9);
    EXPECT_EQ(manager.config().general.ignoredBundleIdentifiers, stored.general.ignoredBundleIdentifiers);
    EXPECT_FALSE(manager.lastSaveError());
    const auto why = manager.readOnlyReason();
    ASSERT_TRUE(why);
    EXPECT_NE(why->find("Read-only file system"), std::string::npos);

    // A change is refused with its reason, and nothing is written.
    AppConfig edited = manager.config();
    edited.general.trailWidth = 3;
    EXPECT_FALSE(manager.updateConfig(edited));
    const auto error = manager.lastSaveError();
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, L10n::tr("config.save.read_only", *why));
    EXPECT_EQ(manager.config().general.trailWidth, 9);
    EXPECT_EQ(writesAttempted, 0);
    EXPECT_EQ(fileBytes(database()), bytes);
    EXPECT_EQ(fileBytes(directory / "settings.sqlite3.bak"), backupBytes);
}

} // namespace
} // namespace morvane
