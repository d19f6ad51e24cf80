// The AI switch as loaded: a configuration whose master switch disagrees with the feature
// switches the settings page shows (the factory one did) is loaded as the page shows it, so an AI
// request is allowed exactly when the page says so.
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "MorvaneCoreTests/Storage/Support/StorageTestSupport.hpp"
#include "Platform/Host/NotificationCenter.hpp"
#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

using Purpose = RuntimePrivacy::Purpose;

class ConfigManagerAISwitchTest : public testing::VirtualTimeTest {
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

    std::filesystem::path directory = testing::freshDirectory("ai-switch") / "Fenro";
    platform::NotificationCenter center;
    testing::MemoryCredentials credentials;
};

TEST_F(ConfigManagerAISwitchTest, AFreshConfigurationHasAIOnAsItsAssistantsSwitchShowsAndLetsARequestThroughOnceConsentIsGiven) {
    auto manager = makeManager();
    AIConfig ai = manager->config().ai;
    EXPECT_TRUE(ai.enableAIAssistants);
    EXPECT_TRUE(ai.isEnabled);
    // Stored as loaded, so every process reading the store sees the same.
    EXPECT_TRUE(makeManager()->config().ai.isEnabled);

    AppConfig edited = manager->config();
    edited.ai.endpoint = "http://127.0.0.1:9/v1/chat/completions";
    edited.ai.modelName = "local";
    ASSERT_TRUE(manager->updateConfig(edited));
    // Consent is given to the connection in force.
    edited = manager->config();
    edited.ai.hasAcknowledgedDataTransfer = true;
    ASSERT_TRUE(manager->updateConfig(edited));
    EXPECT_TRUE(manager->privacy().authorizeAI(manager->config().ai, Purpose::anyFeature).has_value());
    EXPECT_TRUE(manager->privacy().authorizeAI(manager->config().ai, Purpose::assistant).has_value());
}

TEST_F(ConfigManagerAISwitchTest, AStoredMasterSwitchFollowsTheFeatureSwitchesWhenLoaded) {
    struct Case {
        const char* name;
        bool isEnabled;
        bool assistants;
        bool loadedEnabled;
    };
    // Circle search cannot run on this desktop, so its switch does not count.
    for (const Case& c : {Case{"off, assistants on", false, true, true}, Case{"on, assistants off", true, false, false},
                          Case{"both on", true, true, true}, Case{"both off", false, false, false}}) {
        SCOPED_TRACE(c.name);
        {
            auto manager = makeManager();
            AppConfig edited = manager->config();
            edited.ai.isEnabled = c.isEnabled;
            edited.ai.enableAIAssistants = c.assistants;
            edited.ai.enableCircleSearch = true;
            ASSERT_TRUE(manager->updateConfig(edited));
        }
        auto loaded = makeManager();
        EXPECT_EQ(loaded->config().ai.isEnabled, c.loadedEnabled);
        EXPECT_EQ(loaded->config().ai.enableAIAssistants, c.assistants);
    }
}

TEST_F(ConfigManagerAISwitchTest, RestoringTheFactoryDefaultsKeepsTheSwitchesInOneState) {
    auto manager = makeManager();
    AppConfig edited = manager->config();
    edited.ai.isEnabled = false;
    edited.ai.enableAIAssistants = false;
    ASSERT_TRUE(manager->updateConfig(edited));
    ASSERT_TRUE(manager->restoreDefaults());
    EXPECT_TRUE(manager->config().ai.enableAIAssistants);
    EXPECT_TRUE(manager->config().ai.isEnabled);
}

} // namespace
} // namespace morvane
