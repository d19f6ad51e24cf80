#include "MorvaneCore/Exchange/ConfigurationTransfer.hpp"
#include "MorvaneCore/Exchange/FenroConfigBundle.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"

#include "MorvaneCoreTests/Storage/Support/StorageTestSupport.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/NotificationCenter.hpp"
#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>

namespace morvane {
namespace {

using Transfer = ConfigurationTransfer;
using Json = nlohmann::json;
namespace fs = std::filesystem;

class ConfigManagerTransferTest : public testing::VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        changed = center.addObserver(std::string(ConfigManager::configChangedNotification), std::nullopt,
                                     [this](const platform::Notification&) { ++notifications; });
    }
    void TearDown() override {
        center.removeObserver(changed);
        VirtualTimeTest::TearDown();
    }

    std::unique_ptr<ConfigManager> makeManager() {
        auto env = ConfigurationStoreEnvironment::live();
        env.notifications = &center;
        env.loadAPIKey = [] { return std::optional<std::string>(); };
        env.saveAPIKey = [](const std::string&) { return true; };
        env.credentials = credentials.client();
        return std::make_unique<ConfigManager>(ConfigManager::Options{directory, true, std::move(env)});
    }

    static GestureRule strokeRule(std::string pattern, UUID id = UUID::random()) {
        return GestureRule::make(id, "r", pattern, GestureType::mouseStroke(pattern), ActionModel::system(SystemActionType::showDesktop), true, true);
    }
    // The older program's rule list: an XML property list of stroke and shortcut pairs.
    static std::string legacyFile(const std::vector<std::string>& patterns, bool wrapped) {
        std::string list = "<array>";
        for (const auto& pattern : patterns) {
            list += "<dict><key>pattern</key><string>" + pattern + "</string><key>shortcut</key><string>cmd+k</string></dict>";
        }
        list += "</array>";
        if (wrapped) list = "<dict><key>rules</key>" + list + "</dict>";
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + list + "</plist>\n";
    }
    static AppConfig withGlobalRules(std::vector<GestureRule> rules) {
        AppConfig config;
        AppProfile global;
        global.bundleIdentifier = std::string(AppProfile::globalBundleIdentifier);
        global.rules = std::move(rules);
        config.profiles.push_back(std::move(global));
        return config;
    }

    fs::path directory = testing::freshDirectory("transfer") / "Fenro";
    platform::NotificationCenter center;
    platform::NotificationCenter::Token changed;
    int notifications = 0;
    testing::MemoryCredentials credentials;
};

TEST_F(ConfigManagerTransferTest, ExportCarriesNoSecretsAndImportsBackKeepingThisMachinesOnes) {
    auto manager = makeManager();
    AppConfig edited = manager->config();
    edited.general.minStrokeDistance = 30;
    edited.ai.apiKey = "sk-secret-key-4711";
    edited.ai.proxyURL = "http://alice:proxy-pass-99@proxy.example:8080";
    edited.ai.isProxyEnabled = true;
    ASSERT_TRUE(manager->updateConfig(edited));
    AppConfig consented = manager->config();
    consented.ai.hasAcknowledgedDataTransfer = true;
    ASSERT_TRUE(manager->updateConfig(consented));
    const AppConfig held = manager->config();
    ASSERT_TRUE(held.ai.hasAcknowledgedDataTransfer);

    for (bool versioned : {false, true}) {
        const auto exported = versioned ? manager->exportFenroConfig() : manager->exportConfigJSON();
        ASSERT_TRUE(exported);
        EXPECT_EQ(exported->find("sk-secret-key-4711"), std::string::npos);
        EXPECT_EQ(exported->find("proxy-pass-99"), std::string::npos);
        EXPECT_EQ(exported->find("alice"), std::string::npos);
        const Json json = Json::parse(*exported);
        const Json& ai = versioned ? json.at("config").at("ai") : json.at("ai");
        EXPECT_EQ(ai.at("apiKey"), "");
        EXPECT_FALSE(ai.contains("credentialReference"));
        EXPECT_EQ(ai.at("proxyURL"), "http://proxy.example:8080");
        EXPECT_EQ(ai.at("hasAcknowledgedDataTransfer"), false);

        AppConfig changedSince = manager->config();
        changedSince.general.minStrokeDistance = 50;
        ASSERT_TRUE(manager->updateConfig(changedSince));
        const int before = notifications;
        ASSERT_TRUE(manager->importConfigJSON(*exported)) << "versioned " << versioned;
        loop().runUntilIdle();
        EXPECT_EQ(notifications, before + 1);
        AppConfig expected = held;
        // The consent to send data is asked again after an import; the secrets stay this machine's.
        expected.ai.hasAcknowledgedDataTransfer = false;
        expected.ai.legacyDefaultsMigrated = true;
        EXPECT_EQ(manager->config(), *Transfer::validated(expected)) << "the import restores the export";
        EXPECT_EQ(makeManager()->config().general.minStrokeDistance, 30) << "the import was stored";
    }
}

TEST_F(ConfigManagerTransferTest, BundleIsVersionedDatedAndSorted) {
    auto manager = makeManager();
    const auto exported = manager->exportFenroConfig();
    ASSERT_TRUE(exported);
    const Json json = Json::parse(*exported);
    EXPECT_EQ(json.at("schemaVersion"), 1);
    EXPECT_EQ(json.at("exportedAt"), FenroConfigBundle::formatDate(platform::clock().wall()));
    EXPECT_EQ(json.at("exportedAt").get<std::string>().back(), 'Z');
    EXPECT_LT(exported->find("\"config\""), exported->find("\"exportedAt\""));
    EXPECT_LT(exported->find("\"exportedAt\""), exported->find("\"schemaVersion\""));
    EXPECT_LT(exported->find("\"ai\""), exported->find("\"defaultCatalogVersion\""));
    EXPECT_NE(exported->find("\n  "), std::string::npos) << "pretty-printed";

    const auto decoded = Transfer::decode(*exported);
    ASSERT_TRUE(decoded);
    ASSERT_TRUE(decoded->as<Transfer::Input::Replacement>());
    EXPECT_EQ(decoded->as<Transfer::Input::Replacement>()->config, *Transfer::validated(Transfer::portable(manager->config())));
    EXPECT_EQ(FenroConfigBundle::parseDate("2027-01-15T08:00:00.250Z"), 1.8e9 + 0.25);
    EXPECT_FALSE(FenroConfigBundle::parseDate("2027-01-15 08:00:00"));
}

TEST_F(ConfigManagerTransferTest, DecodeRefusesWhatItCannotRead) {
    auto manager = makeManager();
    Json bundle = Json::parse(*manager->exportFenroConfig());
    Json newer = bundle;
    newer["schemaVersion"] = 3;
    Json undated = bundle;
    undated.erase("exportedAt");
    Json bad = Json::parse(*manager->exportConfigJSON());
    bad["general"]["trailWidth"] = 11;

    struct Case {
        std::string name;
        std::string data;
        ConfigTransferError expected;
    };
    const std::vector<Case> cases{
        {"too large", std::string(Transfer::maxPayloadBytes + 1, ' '), ConfigTransferError::payloadTooLarge()},
        {"at the limit", std::string(Transfer::maxPayloadBytes, ' '), ConfigTransferError::invalidFormat()},
        {"not JSON", "{\"profiles\": [", ConfigTransferError::invalidFormat()},
        {"object without profiles", "{\"foo\": 1}", ConfigTransferError::noGlobalProfile()},
        {"newer bundle", newer.dump(), ConfigTransferError::unsupportedSchema(3)},
        {"bundle without date", undated.dump(), ConfigTransferError::invalidFormat()},
        {"out-of-range value", bad.dump(), ConfigTransferError::invalidConfiguration("general.trailWidth")},
        {"JSON array", "[{\"id\": 1}]", ConfigTransferError::invalidFormat()},
    };
    for (const auto& c : cases) {
        const auto decoded = Transfer::decode(c.data);
        ASSERT_FALSE(decoded) << c.name;
        EXPECT_EQ(decoded.error(), c.expected) << c.name;
        const AppConfig before = manager->config();
        const auto imported = manager->importConfigJSON(c.data);
        ASSERT_FALSE(imported) << c.name;
        EXPECT_EQ(imported.error(), c.expected) << c.name;
        EXPECT_EQ(manager->config(), before) << c.name;
    }
    EXPECT_NE(ConfigTransferError::unsupportedSchema(3).description().find('3'), std::string::npos);
    EXPECT_NE(ConfigTransferError::invalidConfiguration("profiles.rules.id").description().find("profiles.rules.id"),
              std::string::npos);
}

TEST_F(ConfigManagerTransferTest, ValidationNamesTheFirstFailingField) {
    const AppConfig valid = AppConfig::makeFactoryDefault();
    ASSERT_TRUE(Transfer::validated(valid));
    struct Case {
        std::string path;
        std::function<void(AppConfig&)> spoil;
    };
    const std::vector<Case> cases{
        {"defaultCatalogVersion", [](AppConfig& c) { c.defaultCatalogVersion = 11; }},
        {"general.minStrokeDistance", [](AppConfig& c) { c.general.minStrokeDistance = 14.9; }},
        {"general.minStrokeDistance", [](AppConfig& c) { c.general.minStrokeDistance = std::nan(""); }},
        {"general.trailWidth", [](AppConfig& c) { c.general.trailWidth = 10.5; }},
        {"general.smoothScrollSpeed", [](AppConfig& c) { c.general.smoothScrollSpeed = 0.4; }},
        {"general.externalMousePointerSpeed", [](AppConfig& c) { c.general.externalMousePointerSpeed = INFINITY; }},
        {"general.cornerScroll.cornerZoneSize", [](AppConfig& c) { c.general.cornerScroll.cornerZoneSize = 65; }},
        {"general.shortcutDiscoveryThreshold", [](AppConfig& c) { c.general.shortcutDiscoveryThreshold = 0; }},
        {"general.trailColorHex", [](AppConfig& c) { c.general.trailColorHex = "#0A84F"; }},
        {"general.trailColorHex", [](AppConfig& c) { c.general.trailColorHex = "0A84FF0"; }},
        {"ai.temperature", [](AppConfig& c) { c.ai.temperature = 2.1; }},
        {"general.ignoredBundleIdentifiers", [](AppConfig& c) { c.general.ignoredBundleIdentifiers = {"  "}; }},
        {"general.ignoredAppPolicies", [](AppConfig& c) { c.general.ignoredAppPolicies[""] = {}; }},
        // The first failure in check order wins.
        {"general.trailWidth", [](AppConfig& c) { c.general.trailWidth = 1; c.ai.temperature = -1; }},
    };
    for (const auto& c : cases) {
        AppConfig spoiled = valid;
        c.spoil(spoiled);
        const auto result = Transfer::validated(spoiled);
        ASSERT_FALSE(result) << c.path;
        EXPECT_EQ(result.error(), ConfigTransferError::invalidConfiguration(c.path));
    }
    AppConfig atBounds = valid;
    atBounds.general.minStrokeDistance = 60;
    atBounds.general.trailWidth = 2;
    atBounds.general.cornerScroll.cornerZoneSize = 16;
    atBounds.ai.temperature = 0;
    EXPECT_TRUE(Transfer::validated(atBounds)) << "bounds are inclusive";
}

TEST_F(ConfigManagerTransferTest, LegacyRulesJoinTheGlobalProfileWherePatternsAreFree) {
    const AppConfig current = withGlobalRules({strokeRule("U")});
    const auto merged = Transfer::mergeLegacyRules({strokeRule("u"), strokeRule("DR"), strokeRule("dr"), strokeRule("L")}, current);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->addedRules, 2u);
    ASSERT_EQ(merged->config.profiles.at(0).rules.size(), 3u);
    EXPECT_EQ(merged->config.profiles[0].rules[1].pattern, "DR");
    EXPECT_EQ(merged->config.profiles[0].rules[2].pattern, "L");

    const UUID taken = current.profiles[0].rules[0].id;
    const auto duplicate = Transfer::mergeLegacyRules({strokeRule("R", taken)}, current);
    ASSERT_FALSE(duplicate);
    EXPECT_EQ(duplicate.error(), ConfigTransferError::invalidConfiguration("profiles.rules.id"));

    const auto noGlobal = Transfer::mergeLegacyRules({strokeRule("R")}, AppConfig{});
    ASSERT_FALSE(noGlobal);
    EXPECT_EQ(noGlobal.error(), ConfigTransferError::noGlobalProfile());

    AppConfig twoGlobals = current;
    twoGlobals.profiles.push_back(current.profiles[0]);
    const auto refused = Transfer::candidate(Transfer::Input::replacement(twoGlobals), current);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), ConfigTransferError::invalidConfiguration("profiles[1].id"));
}

TEST_F(ConfigManagerTransferTest, EachImportRefusesTheOtherKindOfFile) {
    auto manager = makeManager();
    const AppConfig before = manager->config();
    const std::string bundle = *manager->exportFenroConfig();
    const std::string legacy = legacyFile({"URDLU"}, true);

    const auto wrongForLegacy = manager->importLegacyMorvane(bundle);
    ASSERT_FALSE(wrongForLegacy);
    EXPECT_EQ(wrongForLegacy.error(), ConfigTransferError::invalidFormat());
    const auto wrongForConfig = manager->importConfigJSON(legacy);
    ASSERT_FALSE(wrongForConfig);
    EXPECT_EQ(wrongForConfig.error(), ConfigTransferError::invalidFormat());
    EXPECT_EQ(manager->config(), before);

    for (bool wrapped : {true, false}) {
        const auto added = manager->importLegacyMorvane(legacyFile({"URDLU", "LDRUL"}, wrapped));
        ASSERT_TRUE(added);
        EXPECT_EQ(*added, wrapped ? 2u : 0u) << "the second file's patterns are taken by then";
    }
    loop().runUntilIdle();
    EXPECT_EQ(notifications, 1) << "an import that adds nothing announces nothing";
    const auto& global = manager->config().profiles;
    const auto stored = makeManager()->config();
    EXPECT_EQ(stored.profiles, global);
}

} // namespace
} // namespace morvane
