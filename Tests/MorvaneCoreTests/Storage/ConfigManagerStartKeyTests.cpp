// What a start asks the secret store: with AI off, nothing (a keyring that answers slowly, or
// starts on demand, does not hold up the start); with AI on, the key, as before. The key kept by
// the older store is read by the write that turns AI on, and counts as the key it was.
#include "MorvaneCore/Storage/AIProxyCredentials.hpp"
#include "MorvaneCore/Storage/AppSecretStore.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "MorvaneCore/Storage/MemorySecretBackend.hpp"
#include "MorvaneCore/Storage/SQLiteConfigStore.hpp"
#include "MorvaneCoreTests/Storage/Support/StorageTestSupport.hpp"
#include "MorvaneCore/Foundation/Identity/UUID.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/NotificationCenter.hpp"
#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace morvane {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view olderKey = "sk-older-store-5f1e";

// Counts the reads of a memory store.
class CountingSecretBackend final : public SecretStoreBackend {
public:
    SecretReadResult read(std::string_view service, std::string_view account) override {
        ++reads;
        return memory.read(service, account);
    }
    OSStatus write(const SecretBytes& bytes, std::string_view service, std::string_view account) override {
        return memory.write(bytes, service, account);
    }
    OSStatus remove(std::string_view service, std::string_view account) override { return memory.remove(service, account); }
    int reads = 0;
    MemorySecretBackend memory;
};

class ConfigManagerStartKeyTest : public testing::VirtualTimeTest {
protected:
    ConfigurationStoreEnvironment environment() {
        auto env = ConfigurationStoreEnvironment::live();
        env.notifications = &center;
        env.loadAPIKey = [this] {
            ++keyReads;
            return std::optional<std::string>(olderKey);
        };
        env.saveAPIKey = [](const std::string&) { return true; };
        env.credentials = credentials.client();
        env.saveProxyCredentials = [](const std::string&) { return true; };
        env.hydrateProxyURL = [](const std::string& url) { return url; };
        return env;
    }
    std::unique_ptr<ConfigManager> makeManager() {
        return std::make_unique<ConfigManager>(ConfigManager::Options{directory, true, environment()});
    }
    // A configuration as a version that kept the key in the older store left it: no reference.
    void storeConfiguration(bool aiOn) {
        AppConfig config = AppConfig::makeFactoryDefault();
        // Off as the page shows it: the assistants' switch too, which the load follows.
        config.ai.isEnabled = aiOn;
        config.ai.enableAIAssistants = aiOn;
        config.ai.endpoint = "https://ai.example.org/v1";
        config.ai.credentialReference.reset();
        config.ai.hasAcknowledgedDataTransfer = true;
        config.ai.legacyDefaultsMigrated = true;
        fs::create_directories(directory);
        ASSERT_TRUE(SQLiteConfigStore(directory / ConfigManager::databaseFileName).save(config));
    }
    void expectInNoFile(std::string_view secret) const {
        for (const auto& entry : fs::recursive_directory_iterator(directory)) {
            if (entry.is_regular_file()) {
                EXPECT_EQ(testing::fileBytes(entry.path()).find(secret), std::string::npos) << entry.path();
            }
        }
    }

    fs::path directory = testing::freshDirectory("start-key") / "Fenro";
    platform::NotificationCenter center;
    testing::MemoryCredentials credentials;
    int keyReads = 0;
};

TEST_F(ConfigManagerStartKeyTest, AStartAsksTheOlderStoreForTheKeyOnlyWithAIOn) {
    struct Case {
        const char* name;
        std::optional<bool> stored; // nothing: a first start
        bool keyRead;
    };
    for (const Case& c : {Case{"first start", std::nullopt, false}, Case{"AI off", false, false}, Case{"AI on", true, true}}) {
        SCOPED_TRACE(c.name);
        directory = testing::freshDirectory("start-key") / "Fenro";
        keyReads = 0;
        if (c.stored) storeConfiguration(*c.stored);
        const auto manager = makeManager();
        EXPECT_EQ(keyReads > 0, c.keyRead);
        EXPECT_EQ(manager->config().ai.apiKey, c.keyRead ? std::string(olderKey) : std::string());
    }
}

TEST_F(ConfigManagerStartKeyTest, TurningAIOnReadsTheKeyAndKeepsTheConsentGivenForIt) {
    storeConfiguration(false);
    const auto manager = makeManager();
    ASSERT_EQ(keyReads, 0);
    AppConfig edited = manager->config();
    edited.ai.isEnabled = true;
    ASSERT_TRUE(manager->updateConfig(edited));
    EXPECT_GT(keyReads, 0);
    EXPECT_EQ(manager->config().ai.apiKey, olderKey);
    // The same key as before: the data-transfer consent given for it stands.
    EXPECT_TRUE(manager->config().ai.hasAcknowledgedDataTransfer);
    expectInNoFile(olderKey);
}

// A start on the main thread reads no secret: the saved key and the proxy's password come into
// the live settings just after, from a thread of their own, unless the person changed the key
// meanwhile.
TEST_F(ConfigManagerStartKeyTest, AStartOnTheMainThreadFillsInTheSecretsJustAfterWithoutUndoingAChange) {
    constexpr std::string_view savedKey = "sk-saved-71c0";
    const std::string storedProxy = "http://proxy.example:8080";
    const std::string fullProxy = "http://user:pw-2b9d@proxy.example:8080";
    for (const bool changedMeanwhile : {false, true}) {
        SCOPED_TRACE(changedMeanwhile ? "key replaced meanwhile" : "untouched");
        directory = testing::freshDirectory("start-key") / "Fenro";
        AppConfig config = AppConfig::makeFactoryDefault();
        config.ai.endpoint = "https://ai.example.org/v1";
        config.ai.credentialReference = UUID::random().uuidString();
        config.ai.proxyURL = storedProxy;
        config.ai.legacyDefaultsMigrated = true;
        credentials.items[*config.ai.credentialReference] = std::string(savedKey);
        fs::create_directories(directory);
        ASSERT_TRUE(SQLiteConfigStore(directory / ConfigManager::databaseFileName).save(config));

        // The keyring answers when the test lets it (or, should a load wait for it, after a while).
        std::promise<void> answer;
        std::shared_future<void> answered = answer.get_future().share();
        auto env = environment();
        const auto read = env.credentials->read;
        env.credentials->read = [read, answered](const std::string& reference) {
            answered.wait_for(std::chrono::seconds(2));
            return read(reference);
        };
        env.hydrateProxyURL = [&, answered](const std::string& url) {
            answered.wait_for(std::chrono::seconds(2));
            return url == storedProxy ? fullProxy : url;
        };
        ASSERT_TRUE(platform::MainLoop::isMainThread());
        ConfigManager manager(ConfigManager::Options{.directoryOverride = directory, .environment = env, .readsSecretsLater = true});
        EXPECT_EQ(manager.config().ai.apiKey, "") << "the start waited for the keyring";
        EXPECT_EQ(manager.config().ai.proxyURL, storedProxy);
        std::string expectedKey(savedKey);
        if (changedMeanwhile) {
            expectedKey = "sk-new-09aa";
            ASSERT_EQ(manager.updateAIConfiguration(manager.config().ai, manager.config().ai, AICredentialUpdate::replace(expectedKey)),
                      AIConfigurationSaveResult::saved);
        }
        answer.set_value();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (manager.config().ai.proxyURL != fullProxy && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(manager.config().ai.proxyURL, fullProxy);
        EXPECT_EQ(manager.config().ai.apiKey, expectedKey);
        expectInNoFile(savedKey);
    }
}

TEST(AIProxyCredentials, NoAddressAsksTheSecretStoreNothing) {
    auto backend = std::make_shared<CountingSecretBackend>();
    AppSecretStore store(backend);
    EXPECT_EQ(AIProxyCredentials::hydrated("", store), "");
    EXPECT_EQ(backend->reads, 0);
    // An address still gets its saved password back.
    ASSERT_TRUE(AIProxyCredentials::save("http://user:pw-2b9d@proxy.example:8080", store));
    EXPECT_EQ(AIProxyCredentials::hydrated("http://proxy.example:8080", store), "http://user:pw-2b9d@proxy.example:8080");
}

} // namespace
} // namespace morvane
