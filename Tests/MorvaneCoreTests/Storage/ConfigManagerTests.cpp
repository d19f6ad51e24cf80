#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "MorvaneCore/Configuration/GestureRuleResolver.hpp"

#include "MorvaneCore/Storage/SQLiteConfigStore.hpp"
#include "MorvaneCoreTests/Storage/Support/StorageTestSupport.hpp"
#include "Platform/Host/NotificationCenter.hpp"
#include "Support/TestSupport.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <thread>

namespace morvane {
namespace {

using testing::fileBytes;
using testing::sqliteQuery;
namespace fs = std::filesystem;

class ConfigManagerTest : public testing::VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        changed = center.addObserver(std::string(ConfigManager::configChangedNotification), std::nullopt,
                                     [this](const platform::Notification& n) {
                                         if (auto* config = n.value<AppConfig>("config")) notified.push_back(*config);
                                     });
    }
    void TearDown() override {
        center.removeObserver(changed);
        VirtualTimeTest::TearDown();
    }

    ConfigurationStoreEnvironment environment() {
        auto env = ConfigurationStoreEnvironment::live();
        env.notifications = &center;
        env.loadAPIKey = [] { return std::optional<std::string>(); };
        env.saveAPIKey = [](const std::string&) { return true; };
        env.credentials = credentials.client();
        return env;
    }
    std::unique_ptr<ConfigManager> makeManager(std::optional<ConfigurationStoreEnvironment> env = std::nullopt) {
        return std::make_unique<ConfigManager>(ConfigManager::Options{directory, true, env ? std::move(env) : environment()});
    }
    std::vector<std::string> filesNamed(std::string_view prefix) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(directory)) {
            if (entry.path().filename().string().starts_with(prefix)) names.push_back(entry.path().filename().string());
        }
        return names;
    }
    fs::path database() const { return directory / "settings.sqlite3"; }

    fs::path directory = testing::freshDirectory("manager") / "Fenro";
    platform::NotificationCenter center;
    platform::NotificationCenter::Token changed;
    std::vector<AppConfig> notified;
    testing::MemoryCredentials credentials;
};

TEST_F(ConfigManagerTest, FirstStartStoresTheFactoryConfigurationInOwnerOnlyFiles) {
    auto manager = makeManager();
    struct stat st {};
    ASSERT_EQ(::stat(directory.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(database().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(fs::exists(manager->backupURL()));
    EXPECT_EQ(manager->config().defaultCatalogVersion, AppConfig::currentDefaultCatalogVersion);
    EXPECT_FALSE(manager->lastSaveError());
    loop().runUntilIdle();
    EXPECT_TRUE(notified.empty()) << "the first load announces nothing";
}

// The start after the first reads what the first stored and writes nothing back: a write there
// (and the backup copy taken before it) flushed the disk several times before the trigger's grab.
TEST_F(ConfigManagerTest, TheStartAfterTheFirstWritesNothing) {
    const AppConfig first = makeManager()->config();
    int writes = 0;
    auto counting = environment();
    counting.write = [&writes, write = counting.write](const AppConfig& config, const fs::path& url) {
        ++writes;
        return write(config, url);
    };
    auto second = makeManager(std::move(counting));
    EXPECT_EQ(writes, 0);
    EXPECT_FALSE(fs::exists(second->backupURL()));
    EXPECT_EQ(second->config(), first);
    EXPECT_FALSE(second->lastSaveError());
}

TEST_F(ConfigManagerTest, CommitRoundTripsAndAnnouncesTheNewConfiguration) {
    auto manager = makeManager();
    const AppConfig before = manager->config();
    AppConfig edited = before;
    edited.general.trailWidth = 9;

    const auto result = manager->commitConfiguration(edited, before);
    ASSERT_TRUE(result.as<ConfigurationStoreCommit::Saved>());
    EXPECT_EQ(manager->config(), edited);
    ASSERT_EQ(notified.size(), 1u) << "a commit on the main thread publishes at once";
    EXPECT_EQ(notified.back(), edited);
    EXPECT_TRUE(fs::exists(manager->backupURL()));

    auto reopened = makeManager();
    EXPECT_EQ(reopened->config().general, edited.general);
    EXPECT_EQ(reopened->config().profiles, edited.profiles);
}

TEST_F(ConfigManagerTest, TheStrokeRulesInForceAreNormalisedOncePerConfigurationAndApplication) {
    auto manager = makeManager();
    const auto global = manager->activeStrokeRules(std::nullopt);
    ASSERT_TRUE(global);
    EXPECT_EQ(global->rules(), manager->activeRules(std::nullopt));
    EXPECT_EQ(manager->activeStrokeRules(std::nullopt), global) << "the same configuration shares one vocabulary";
    const auto finder = manager->activeStrokeRules("com.apple.finder");
    EXPECT_EQ(finder->rules(), manager->activeRules("com.apple.finder"));
    EXPECT_EQ(manager->activeStrokeRules("com.apple.finder"), finder);

    const AppConfig before = manager->config();
    AppConfig edited = before;
    edited.profiles.front().rules.front().isEnabled = !edited.profiles.front().rules.front().isEnabled;
    ASSERT_TRUE(manager->commitConfiguration(edited, before).as<ConfigurationStoreCommit::Saved>());
    const auto after = manager->activeStrokeRules(std::nullopt);
    EXPECT_NE(after, global);
    EXPECT_EQ(after->rules(), manager->activeRules(std::nullopt));

    // A snapshot the caller holds (the event tap's, from its press) gets its own rules, also when
    // the manager has moved on, and shares them while it is asked for again.
    const auto held = std::make_shared<const AppConfig>(before);
    const auto ofHeld = manager->activeStrokeRules(held, std::nullopt);
    EXPECT_EQ(ofHeld->rules(), GestureRuleResolver::activeRules(std::nullopt, before.profiles, &before.ai));
    EXPECT_NE(ofHeld->rules(), after->rules());
    EXPECT_EQ(manager->activeStrokeRules(held, std::nullopt), ofHeld);
    EXPECT_EQ(manager->activeStrokeRules(manager->configSnapshot(), std::nullopt)->rules(), after->rules());
    EXPECT_TRUE(manager->activeStrokeRules(nullptr, std::nullopt)->rules().empty());
}

TEST_F(ConfigManagerTest, AStaleExpectationIsAConflictAndOnlyTheLatestBackgroundCommitIsAnnounced) {
    auto manager = makeManager();
    const AppConfig original = manager->config();
    AppConfig first = original;
    first.general.trailWidth = 3;
    AppConfig second = original;
    second.general.trailWidth = 4;

    std::thread writer([&] {
        EXPECT_TRUE(manager->commitConfiguration(first, original).as<ConfigurationStoreCommit::Saved>());
        EXPECT_TRUE(manager->commitConfiguration(second, first).as<ConfigurationStoreCommit::Saved>());
        EXPECT_EQ(manager->commitConfiguration(original, original), ConfigurationStoreCommit::conflict());
    });
    writer.join();
    EXPECT_TRUE(notified.empty()) << "background commits publish on the main thread";
    loop().runUntilIdle();
    ASSERT_EQ(notified.size(), 1u) << "the superseded commit's notification is dropped";
    EXPECT_EQ(notified.back(), second);
    EXPECT_EQ(manager->updateConfig(original, first), ConfigurationUpdateResult::conflict);
    EXPECT_EQ(SQLiteConfigStore(database()).loadReadOnly()->value(), second);
    EXPECT_FALSE(manager->lastSaveError());
}

// Another process replaces the stored row, as a second start of the program did once: this
// process's next edit from its older configuration meets that commit. It is refused, but the
// manager takes in what the other process stored, so the edit made again goes through, as does
// every later one; an edit of the manager's own is made again on it at once.
TEST_F(ConfigManagerTest, AfterAnotherProcessCommitsWhatItStoredIsReadAgainAndTheNextEditGoesThrough) {
    auto manager = makeManager();
    const auto writeAsAnotherProcess = [&](AppConfig config) {
        const std::string text = config.encode()->dump();
        std::string hex;
        for (unsigned char c : text) hex += fmt::format("{:02X}", c);
        sqliteQuery(database(), "UPDATE configuration SET payload = X'" + hex + "';");
    };
    const auto stored = [&] { return SQLiteConfigStore(database()).loadReadOnly()->value(); };

    const AppConfig mine = manager->config();
    AppConfig theirs = mine;
    theirs.general.trailWidth = 9;
    writeAsAnotherProcess(theirs);
    AppConfig edited = mine;
    edited.general.trailColorHex = "#00FF00";
    EXPECT_EQ(manager->commitConfiguration(edited, mine), ConfigurationStoreCommit::conflict());
    EXPECT_EQ(stored().general.trailColorHex, mine.general.trailColorHex) << "nothing of the refused edit is written";
    EXPECT_EQ(manager->config().general.trailWidth, 9) << "the manager holds what the other process stored";
    ASSERT_FALSE(notified.empty());
    EXPECT_EQ(notified.back().general.trailWidth, 9) << "and announces it";
    EXPECT_FALSE(manager->lastSaveError()) << "a conflict is no failure";

    AppConfig again = manager->config();
    again.general.trailColorHex = "#00FF00";
    ASSERT_TRUE(manager->commitConfiguration(again, manager->config()).as<ConfigurationStoreCommit::Saved>());
    EXPECT_EQ(stored().general.trailWidth, 9);
    EXPECT_EQ(stored().general.trailColorHex, "#00FF00");
    AppConfig next = manager->config();
    next.general.trailWidth = 6;
    EXPECT_TRUE(manager->commitConfiguration(next, manager->config()).as<ConfigurationStoreCommit::Saved>()) << "and the one after it";

    AppConfig later = manager->config();
    later.general.trailWidth = 2;
    writeAsAnotherProcess(later);
    EXPECT_TRUE(manager->addIgnoredBundle("org.example.Other"));
    EXPECT_EQ(stored().general.trailWidth, 2);
    const auto& ignored = stored().general.ignoredBundleIdentifiers;
    EXPECT_NE(std::find(ignored.begin(), ignored.end(), "org.example.Other"), ignored.end()) << "made again on their configuration";

    // A whole replacement is not made over their commit; the next one is.
    AppConfig replaced = manager->config();
    replaced.general.trailWidth = 5;
    writeAsAnotherProcess(replaced);
    AppConfig whole = manager->config();
    whole.general.trailWidth = 7;
    EXPECT_FALSE(manager->updateConfig(whole));
    EXPECT_EQ(manager->config().general.trailWidth, 5);
    EXPECT_TRUE(manager->updateConfig(whole));
    EXPECT_EQ(stored().general.trailWidth, 7);
}

TEST_F(ConfigManagerTest, ACommitFromInsideACommitOnTheSameThreadIsBusy) {
    std::unique_ptr<ConfigManager> manager;
    std::optional<ConfigurationStoreCommit> nested;
    auto env = environment();
    auto write = env.write;
    env.write = [&](const AppConfig& config, const fs::path& path) {
        if (manager && !nested) nested = manager->commitConfiguration(config, manager->config());
        return write(config, path);
    };
    manager = makeManager(env);
    AppConfig edited = manager->config();
    edited.general.trailWidth = 8;
    EXPECT_TRUE(manager->updateConfig(edited));
    ASSERT_TRUE(nested);
    EXPECT_EQ(*nested, ConfigurationStoreCommit::persistenceFailed());
    EXPECT_EQ(manager->config(), edited);
    EXPECT_FALSE(manager->lastSaveError()) << "a busy refusal records no failure";
}

TEST_F(ConfigManagerTest, ACorruptDatabaseIsQuarantinedAndTheBackupRestoredAsAReportedFailure) {
    AppConfig saved;
    {
        auto manager = makeManager();
        saved = manager->config();
        saved.general.trailWidth = 6;
        ASSERT_TRUE(manager->updateConfig(saved));
        AppConfig later = saved;
        later.general.trailWidth = 7;
        ASSERT_TRUE(manager->updateConfig(later)); // the backup now holds `saved`
    }
    SQLiteConfigStore::removeDatabaseFiles(database());
    const std::string garbage(16384, 'g');
    testing::writeBytes(database(), garbage);

    auto manager = makeManager();
    const auto quarantined = filesNamed("settings.sqlite3.corrupt.");
    ASSERT_EQ(quarantined.size(), 1u);
    EXPECT_EQ(fileBytes(directory / quarantined.front()), garbage);
    EXPECT_EQ(manager->config().general.trailWidth, 6);
    EXPECT_TRUE(manager->lastSaveError()) << "a rollback to the backup is not reported as success";
    auto rebuilt = SQLiteConfigStore(database()).loadReadOnly();
    ASSERT_TRUE(rebuilt.has_value() && rebuilt->has_value());
    EXPECT_EQ((*rebuilt)->general.trailWidth, 6);
    EXPECT_FALSE((*rebuilt)->ai.hasAcknowledgedDataTransfer);
    EXPECT_TRUE(filesNamed(".recovered-").empty());
}

TEST_F(ConfigManagerTest, ABusyLockedUnreadableOrFailingDatabaseIsNeverMoved) {
    {
        auto manager = makeManager();
        AppConfig edited = manager->config();
        edited.general.trailWidth = 5;
        ASSERT_TRUE(manager->updateConfig(edited)); // leaves a backup
    }
    const std::string databaseBytes = fileBytes(database());
    struct Case {
        const char* name;
        int code;
    };
    for (const Case c : {Case{"busy", SQLITE_BUSY}, Case{"locked", SQLITE_LOCKED}, Case{"io", SQLITE_IOERR_READ},
                         Case{"permission", SQLITE_CANTOPEN}, Case{"auth", SQLITE_PERM}}) {
        SCOPED_TRACE(c.name);
        auto env = environment();
        env.read = [&](const fs::path&) -> ConfigurationStoreEnvironment::Result<std::optional<AppConfig>> {
            return std::unexpected(SQLiteConfigStoreError::message(std::string("read configuration: ") + c.name, c.code));
        };
        auto manager = makeManager(env);
        EXPECT_TRUE(manager->lastSaveError());
        EXPECT_TRUE(filesNamed("settings.sqlite3.corrupt.").empty());
        EXPECT_EQ(fileBytes(database()), databaseBytes);
    }
}

TEST_F(ConfigManagerTest, AConfigurationFromANewerVersionSurvivesTheNextEdit) {
    { auto manager = makeManager(); }
    auto json = AppConfig::makeFactoryDefault().encode().value();
    json["ai"]["wireProtocol"] = "futureProtocol";
    sqliteQuery(database(), "UPDATE configuration SET payload = CAST('" + json.dump() + "' AS BLOB);");

    auto manager = makeManager();
    ASSERT_TRUE(manager->lastSaveError());
    EXPECT_TRUE(filesNamed("settings.sqlite3.corrupt.").empty());
    AppConfig edited = manager->config();
    edited.general.trailWidth = 4;
    ASSERT_TRUE(manager->updateConfig(edited));

    const auto preserved = filesNamed("settings.sqlite3.unreadable.");
    ASSERT_EQ(preserved.size(), 1u);
    const auto payload = sqliteQuery(directory / preserved.front(), "SELECT CAST(payload AS TEXT) FROM configuration;");
    ASSERT_TRUE(payload);
    EXPECT_NE(payload->find("futureProtocol"), std::string::npos);
    EXPECT_EQ(SQLiteConfigStore(database()).loadReadOnly()->value(), manager->config());

    edited.general.trailWidth = 5;
    ASSERT_TRUE(manager->updateConfig(edited));
    EXPECT_EQ(filesNamed("settings.sqlite3.unreadable.").size(), 1u) << "only the first write sets a copy aside";
}

TEST_F(ConfigManagerTest, NoAPIKeyOrProxyPasswordIsLeftInAnyFileTheProgramWrote) {
    const std::string oldKey = "sk-old-4f1d9c2b7e";
    const std::string newKey = "sk-new-8a3e6d0c5f";
    const std::string oldProxy = "http://old:proxy-old-55@proxy.example:8080";
    const std::string newProxy = "http://new:proxy-new-77@proxy.example:8080";
    {
        fs::create_directories(directory);
        AppConfig legacy = AppConfig::makeFactoryDefault();
        legacy.ai.legacyDefaultsMigrated = true;
        legacy.ai.apiKey = oldKey; // stored in the clear by an older version
        legacy.ai.proxyURL = oldProxy;
        ASSERT_TRUE(SQLiteConfigStore(database()).save(legacy).has_value());
        ASSERT_TRUE(SQLiteConfigStore(database()).backup(directory / "settings.sqlite3.bak").has_value());
        auto json = legacy.encode().value();
        testing::writeBytes(directory / "config.json", json.dump());
    }
    const auto scan = [&](const std::string& key) {
        for (const auto& entry : fs::recursive_directory_iterator(directory)) {
            if (entry.is_regular_file()) {
                EXPECT_EQ(fileBytes(entry.path()).find(key), std::string::npos) << entry.path();
            }
        }
    };

    // Another store of the program keeps its own connection to the file open meanwhile, so the
    // write-ahead log is not folded back into the file when the manager's connections close.
    sqlite3* otherStore = nullptr;
    ASSERT_EQ(sqlite3_open_v2(database().c_str(), &otherStore, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(otherStore, "SELECT COUNT(*) FROM configuration;", nullptr, nullptr, nullptr), SQLITE_OK);
    struct Closer {
        sqlite3* db;
        ~Closer() { sqlite3_close_v2(db); }
    } closer{otherStore};

    auto manager = makeManager();
    EXPECT_EQ(manager->config().ai.apiKey, oldKey);
    ASSERT_TRUE(manager->config().ai.credentialReference);
    EXPECT_EQ(credentials.items.at(*manager->config().ai.credentialReference), oldKey);
    EXPECT_EQ(manager->config().ai.proxyURL, oldProxy);
    scan(oldKey);
    scan("proxy-old-55");

    AppConfig edited = manager->config();
    edited.ai.apiKey = newKey;
    edited.ai.proxyURL = newProxy;
    ASSERT_TRUE(manager->updateConfig(edited));
    EXPECT_EQ(manager->config().ai.apiKey, newKey);
    EXPECT_EQ(credentials.items.size(), 1u) << "the superseded credential is discarded";
    scan(oldKey);
    scan(newKey);
    scan("proxy-new-77");

    auto reopened = makeManager();
    EXPECT_EQ(reopened->config().ai.apiKey, newKey);
    EXPECT_EQ(reopened->config().ai.proxyURL, newProxy);
}

TEST_F(ConfigManagerTest, AKeyThatCannotBeStagedFailsTheSaveAndLeavesTheRow) {
    auto manager = makeManager();
    const std::string before = *sqliteQuery(database(), "SELECT CAST(payload AS TEXT) FROM configuration;");
    credentials.refuseStaging = true;
    AppConfig edited = manager->config();
    edited.ai.apiKey = "sk-unsaved";
    EXPECT_EQ(manager->commitConfiguration(edited, manager->config()), ConfigurationStoreCommit::persistenceFailed());
    EXPECT_EQ(*sqliteQuery(database(), "SELECT CAST(payload AS TEXT) FROM configuration;"), before);
    EXPECT_TRUE(manager->lastSaveError());
}

} // namespace
} // namespace morvane

namespace morvane {
namespace {

TEST_F(ConfigManagerTest, AISettingsCommitChecksTheConnectionAndReportsAnUnstorableKey) {
    auto manager = makeManager();
    const AIConfig held = manager->config().ai;
    AIConfig next = held;
    next.endpoint = "https://ai.example/v1/chat/completions";

    AIConfig stale = held;
    stale.endpoint = "https://elsewhere.example";
    EXPECT_EQ(manager->commitAIConfiguration(next, stale, AICredentialUpdate::preserve()), AIConfigurationCommit::conflict());
    AIConfig onlyTemperature = held;
    onlyTemperature.temperature = 1.5;
    const auto saved = manager->commitAIConfiguration(next, onlyTemperature, AICredentialUpdate::replace("sk-ai-1"));
    ASSERT_NE(saved.savedConfig(), nullptr);
    EXPECT_EQ(saved.savedConfig()->endpoint, next.endpoint);
    EXPECT_EQ(manager->config().ai.apiKey, "sk-ai-1");

    const std::string before = *sqliteQuery(database(), "SELECT CAST(payload AS TEXT) FROM configuration;");
    credentials.refuseStaging = true;
    const AIConfig current = manager->config().ai;
    EXPECT_EQ(manager->updateAIConfiguration(current, current, AICredentialUpdate::replace("sk-ai-2")),
              AIConfigurationSaveResult::credentialUnavailable);
    EXPECT_EQ(*sqliteQuery(database(), "SELECT CAST(payload AS TEXT) FROM configuration;"), before);
    EXPECT_EQ(manager->config().ai.apiKey, "sk-ai-1");
}

} // namespace
} // namespace morvane
