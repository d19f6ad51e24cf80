// The configuration manager with the secret stores and the consent gate: a refused password, the
// same key saved again, and the gate following the commits.
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "MorvaneCoreTests/Storage/Support/StorageTestSupport.hpp"
#include "Platform/Host/NotificationCenter.hpp"
#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

namespace fs = std::filesystem;
using Purpose = RuntimePrivacy::Purpose;

constexpr std::string_view password = "hunter2-9c4e";
const std::string proxyWithPassword = "http://alice:" + std::string(password) + "@proxy.example:8080";

class ConfigManagerSecretsTest : public testing::VirtualTimeTest {
protected:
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
    void expectInNoFile(std::string_view secret) const {
        for (const auto& entry : fs::recursive_directory_iterator(directory)) {
            if (entry.is_regular_file()) {
                EXPECT_EQ(testing::fileBytes(entry.path()).find(secret), std::string::npos) << entry.path();
            }
        }
    }

    fs::path directory = testing::freshDirectory("secrets") / "Fenro";
    platform::NotificationCenter center;
    testing::MemoryCredentials credentials;
};

TEST_F(ConfigManagerSecretsTest, APasswordTheSecretStoreRefusesFailsTheSaveWithTheCredentialError) {
    auto env = environment();
    env.saveProxyCredentials = [](const std::string&) { return false; };
    auto manager = makeManager(std::move(env));
    AppConfig edited = manager->config();
    edited.ai.proxyURL = proxyWithPassword;
    EXPECT_FALSE(manager->updateConfig(edited));
    EXPECT_EQ(manager->lastSaveError(), L10n::tr("ai.status.credential_save_failed"));
    expectInNoFile(password);
}

TEST_F(ConfigManagerSecretsTest, SavingTheSameKeyAgainKeepsItsReferenceAndTheConsent) {
    auto manager = makeManager();
    AppConfig edited = manager->config();
    edited.ai.apiKey = "sk-same";
    ASSERT_TRUE(manager->updateConfig(edited));
    edited = manager->config();
    edited.ai.hasAcknowledgedDataTransfer = true;
    ASSERT_TRUE(manager->updateConfig(edited));
    const AppConfig consented = manager->config();
    ASSERT_TRUE(consented.ai.hasAcknowledgedDataTransfer);

    const auto same = manager->persist(consented, consented.ai, std::string("sk-same"));
    ASSERT_TRUE(same);
    EXPECT_EQ(same->ai.credentialReference, consented.ai.credentialReference);
    EXPECT_TRUE(same->ai.hasAcknowledgedDataTransfer);

    const auto other = manager->persist(consented, consented.ai, std::string("sk-other"));
    ASSERT_TRUE(other);
    EXPECT_NE(other->ai.credentialReference, consented.ai.credentialReference);
    EXPECT_FALSE(other->ai.hasAcknowledgedDataTransfer);
}

TEST_F(ConfigManagerSecretsTest, TheConsentGateFollowsEveryAdoptedConfiguration) {
    auto manager = makeManager();
    AppConfig edited = manager->config();
    edited.general.enableBehaviorJournal = true;
    edited.ai.isEnabled = true;
    edited.ai.hasAcknowledgedDataTransfer = true;
    ASSERT_TRUE(manager->updateConfig(edited));
    const AppConfig live = manager->config();
    const auto recording = manager->privacy().authorizeRecording();
    const auto ai = manager->privacy().authorizeAI(live.ai, Purpose::assistant);
    ASSERT_TRUE(recording && ai);

    edited = live;
    edited.ai.temperature = 1.5;
    ASSERT_TRUE(manager->updateConfig(edited));
    EXPECT_FALSE(manager->privacy().isCurrent(*ai));
    EXPECT_TRUE(manager->privacy().isCurrent(*recording));
    edited.general.enableBehaviorJournal = false;
    ASSERT_TRUE(manager->updateConfig(edited));
    EXPECT_FALSE(manager->privacy().isCurrent(*recording));
}

} // namespace
} // namespace morvane
