/*
 * Checks that a configuration survives being written to JSON and read back, and that faulty values
 * are refused in both directions with the path of the field. Values pass through encode and decode
 * as JSON, or through encodeText and decodeText as text; each returns a result that holds either
 * the value or an error. Missing sections fall back to defaults, while a malformed value fails the
 * whole document. The factory configuration is compared with a stored file and its profiles are
 * counted, so changing a default or a factory rule means changing the expectations here too.
 */
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationData.hpp"
#include "Support/SourceFolder.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>

using namespace morvane;
using nlohmann::json;

namespace {

// The folder is found from this source file, so the fixture does not depend on the working
// directory of the test run.
std::filesystem::path fixturePath(const std::string& name) {
    return morvane::testing::sourceFolderOf(__FILE__) / "Fixtures" / name;
}

// Identifiers are drawn afresh for every factory configuration, and the default wake word is the
// localization table's text: both are masked so the fixture pins everything else.
json masked(json j) {
    // The JSON is taken by value, so the caller's copy keeps its real identifiers.
    for (auto& profile : j["profiles"]) {
        profile["id"] = "<profile id>";
        for (auto& rule : profile["rules"]) rule["id"] = "<rule id>";
    }
    // Assigning this way also creates the key if it is absent, so the masked comparison cannot
    // notice a missing wake word. The round-trip test therefore compares it separately.
    j["voice"]["wakeWord"] = "<default wake word>";
    return j;
}

// A failed encoding marks the test as failed, with the field's path, and returns null so that the
// caller can go on without reading a missing value.
json encoded(const AppConfig& config) {
    auto j = config.encode();
    EXPECT_TRUE(j.has_value()) << (j ? "" : j.error().codingPath + ": " + j.error().description);
    return j ? *j : json();
}

} // namespace

TEST(AppConfig, FactoryConfigurationRoundTripsUnchangedAndMatchesTheGoldenFile) {
    const AppConfig factory = AppConfig::makeFactoryDefault();
    const json j = encoded(factory);

    // Goes through text and not just the JSON value, so number formatting and string escaping are
    // covered as well.
    const auto reread = AppConfig::decodeText(j.dump());
    ASSERT_TRUE(reread.has_value()) << reread.error().codingPath;
    EXPECT_EQ(*reread, factory);
    // Equal configurations must have equal hashes, or hashed containers would not find them again.
    EXPECT_EQ(std::hash<AppConfig>{}(*reread), std::hash<AppConfig>{}(factory));
    EXPECT_EQ(j["voice"]["wakeWord"], VoiceControlSettings::defaultWakeWord());

    std::ifstream file(fixturePath("FactoryConfiguration.json"));
    ASSERT_TRUE(file) << fixturePath("FactoryConfiguration.json");
    const json golden = json::parse(file);
    // On a mismatch the whole masked JSON is printed, ready to compare with the fixture.
    EXPECT_EQ(masked(j), golden) << masked(j).dump(2);
}

TEST(AppConfig, AnEmptyDocumentReadsAsTheDefaults) {
    // Three ways of saying nothing: keys left out, sections set to null, and a key the reader does
    // not know. Null counts as absent only for these sections; a null isEnabled inside a profile
    // is refused in a later test.
    for (const char* text : {"{}", R"({"profiles": null, "general": null, "ai": null, "voice": null})",
                             R"({"profiles": [], "someFutureKey": {"x": 1}})"}) {
        const auto config = AppConfig::decodeText(text);
        ASSERT_TRUE(config.has_value()) << text;
        EXPECT_EQ(*config, AppConfig{}) << text;
        // Version 0 marks a document that names no catalog version; the factory configuration
        // carries the current one.
        EXPECT_EQ(config->defaultCatalogVersion, 0);
        EXPECT_TRUE(config->profiles.empty());
    }
    // The record defaults are also the factory's non-profile fields.
    AppConfig factory = AppConfig::makeFactoryDefault();
    // Profiles and catalog version are the only differences between factory and record defaults,
    // so with both reset the two must be equal.
    factory.profiles.clear();
    factory.defaultCatalogVersion = 0;
    EXPECT_EQ(factory, AppConfig{});
}

TEST(AppConfig, EveryKeyIsWrittenAlsoAtItsDefault) {
    const json j = encoded(AppConfig{});
    std::set<std::string> keys;
    for (const auto& [key, value] : j.items()) keys.insert(key);
    EXPECT_EQ(keys, (std::set<std::string>{"defaultCatalogVersion", "general", "windowSwitcher", "ai", "voice", "profiles", "sideButtons"}));
    // The counts pin the number of keys in each section. A field that is added but not written, or
    // left out at its default, shows up here.
    EXPECT_EQ(j["general"].size(), 47u);
    EXPECT_EQ(j["windowSwitcher"].size(), 12u);
    EXPECT_EQ(j["ai"].size(), 13u) << "no credentialReference while there is none";
    EXPECT_EQ(j["voice"].size(), 8u);
    EXPECT_EQ(j["sideButtons"].size(), 4u) << "only the four flags while no button has an action";
}

// Each case changes one value of a valid document, so the failure can only come from that value.
TEST(AppConfig, EachMalformedFormFailsTheWholeConfiguration) {
    const json valid = encoded(AppConfig::makeFactoryDefault());
    struct Case {
        std::string path; // slash-separated JSON pointer of the replaced value
        json value;
        // The pointer's slashes become dots and list positions stay as numbers:
        // /profiles/0/rules/3/id is reported as profiles.0.rules.3.id.
        std::string expectedCodingPath;
    };
    // Nothing is converted between types: 1 is not accepted as a flag, true is not accepted as a
    // number, 2.5 is not accepted for the threshold, and the text "10" is not accepted as a
    // version.
    const std::vector<Case> cases{
        {"/windowSwitcher", "cards", "windowSwitcher"},
        {"/windowSwitcher/primaryModifier", "shift", "windowSwitcher.primaryModifier"},
        {"/general", json::array(), "general"},
        {"/general/showInDock", "yes", "general.showInDock"},
        {"/general/showGestureTrail", 1, "general.showGestureTrail"},
        {"/general/minStrokeDistance", true, "general.minStrokeDistance"},
        {"/general/triggerButton", "leftMouse", "general.triggerButton"},
        {"/general/appLanguage", "fr", "general.appLanguage"},
        {"/general/anywhereWindowDragModifier", "Option", "general.anywhereWindowDragModifier"},
        {"/general/shortcutDiscoveryThreshold", 2.5, "general.shortcutDiscoveryThreshold"},
        {"/general/ignoredBundleIdentifiers", json::array({"com.a", 3}), "general.ignoredBundleIdentifiers.1"},
        {"/general/ignoredAppPolicies", json{{"com.a", json{{"disabledFeatures", "all"}}}}, "general.ignoredAppPolicies.com.a.disabledFeatures"},
        {"/general/cornerScroll/topLeft", "mute", "general.cornerScroll.topLeft"},
        {"/ai/wireProtocol", "Responses", "ai.wireProtocol"},
        {"/ai/temperature", "warm", "ai.temperature"},
        {"/voice/triggerMode", "WakeWord", "voice.triggerMode"},
        {"/voice/customAppAliases", json{{"chat", 1}}, "voice.customAppAliases.chat"},
        {"/sideButtons/button2Action", json{{"teleport", json::object()}}, "sideButtons.button2Action"},
        {"/sideButtons/useButton3ForGesture", 0, "sideButtons.useButton3ForGesture"},
        {"/profiles", json::object(), "profiles"},
        {"/profiles/1/isEnabled", nullptr, "profiles.1.isEnabled"},
        {"/profiles/0/rules/3/id", "3", "profiles.0.rules.3.id"},
        {"/defaultCatalogVersion", "10", "defaultCatalogVersion"},
        {"/defaultCatalogVersion", false, "defaultCatalogVersion"},
    };
    for (const Case& c : cases) {
        json broken = valid;
        broken[json::json_pointer(c.path)] = c.value;
        const auto result = AppConfig::decode(broken);
        ASSERT_FALSE(result.has_value()) << c.path << " = " << c.value.dump();
        // Only the beginning is compared, because the reader may name a place deeper inside the
        // replaced value. A path that is too short still fails.
        EXPECT_EQ(result.error().codingPath.substr(0, c.expectedCodingPath.size()), c.expectedCodingPath) << c.path;
    }
    // A rule without its action is refused, so a missing key falls back to a default only where
    // the field has one.
    json withoutAction = valid;
    withoutAction["profiles"][2]["rules"][0].erase("action");
    EXPECT_FALSE(AppConfig::decode(withoutAction).has_value());

    // Covers a wrong type at the top, text cut off in the middle, and null, which is not read as
    // an empty document although a null section is.
    for (const char* text : {"[]", "\"config\"", "{\"general\": ", "null"}) EXPECT_FALSE(AppConfig::decodeText(text).has_value()) << text;
}

// JSON has no form for these numbers, and the library would write them as null, losing the value
// without a sign. Refusing them in encode stops that before there is a document.
TEST(AppConfig, NonFiniteNumbersAreRefusedOnWritingNamingTheField) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::function<void(AppConfig&)> spoil;
        std::string codingPath;
    };
    const std::vector<Case> cases{
        {[&](AppConfig& c) { c.general.minStrokeDistance = nan; }, "general.minStrokeDistance"},
        {[&](AppConfig& c) { c.general.windowSnapGap = -inf; }, "general.windowSnapGap"},
        {[&](AppConfig& c) { c.general.cornerScroll.cornerZoneSize = inf; }, "general.cornerScroll.cornerZoneSize"},
        {[&](AppConfig& c) { c.ai.temperature = nan; }, "ai.temperature"},
    };
    for (const Case& c : cases) {
        // A new default configuration for each case keeps one spoiled field from hiding the next.
        AppConfig config;
        c.spoil(config);
        const auto result = config.encode();
        ASSERT_FALSE(result.has_value()) << c.codingPath;
        EXPECT_EQ(result.error().kind, ConfigurationCodingError::Kind::invalidValue);
        // Here the path must match exactly, including the nested cornerScroll.
        EXPECT_EQ(result.error().codingPath, c.codingPath);
    }
}

TEST(AppConfig, TextThatIsNotUTF8IsRefusedOnWriting) {
    AppConfig config;
    // The bytes FF and FE never occur in valid UTF-8.
    config.voice.wakeWord = "\xFF\xFE";
    // Building the JSON value does not look at the bytes of a string; the error appears only when
    // it is turned into text. Callers of encode alone are therefore not told of bad text.
    EXPECT_TRUE(config.encode().has_value());
    const auto text = config.encodeText();
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error().kind, ConfigurationCodingError::Kind::invalidValue);
    // The same call succeeds on a default configuration, so the refusal above comes from the wake
    // word.
    EXPECT_TRUE(AppConfig{}.encodeText().has_value());
}

TEST(AppConfig, FactoryCatalogHasTheDocumentedShape) {
    const AppConfig factory = AppConfig::makeFactoryDefault();
    EXPECT_EQ(factory.defaultCatalogVersion, AppConfig::currentDefaultCatalogVersion);
    // Stops if the number is wrong, since the profiles are read by position below.
    ASSERT_EQ(factory.profiles.size(), 7u);
    // The order is part of the expectation. The sizes add up to 21 + 5 + 3 × 8 + 2 × 7 = 64 rule
    // entries.
    const std::vector<std::pair<std::string, std::size_t>> expected{
        {"*", 21}, {"com.apple.finder", 5}, {"org.mozilla.firefox", 8}, {"com.google.Chrome", 8}, {"org.chromium.Chromium", 8},
        {"com.microsoft.VSCode", 7}, {"com.todesktop.230313mzl4w4u92", 7}};
    std::size_t entries = 0;
    std::unordered_set<UUID> distinctRules;
    std::unordered_set<UUID> profileIDs;
    const auto& builtInNames = LocalizationData::builtInDefaultRuleNames();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const AppProfile& profile = factory.profiles[i];
        EXPECT_EQ(profile.bundleIdentifier, expected[i].first);
        EXPECT_EQ(profile.rules.size(), expected[i].second) << profile.bundleIdentifier;
        EXPECT_TRUE(profile.isEnabled);
        profileIDs.insert(profile.id);
        for (const GestureRule& rule : profile.rules) {
            ++entries;
            distinctRules.insert(rule.id);
            EXPECT_TRUE(rule.isEnabled);
            EXPECT_FALSE(rule.nameIsCustom) << rule.name;
            // Factory rules must use names from the built-in list and not be marked as custom; a
            // new rule needs its name added there.
            EXPECT_TRUE(builtInNames.contains(rule.name)) << rule.name << " is not a built-in default rule name";
            EXPECT_EQ(rule.gestureType, GestureType::mouseStroke(rule.pattern));
        }
    }
    EXPECT_EQ(entries, 64u);
    // Shared rules keep one identifier across profiles, so each group counts once: 21 + 5 + 8 + 7
    // = 41.
    EXPECT_EQ(distinctRules.size(), 41u);
    // The profiles themselves are not shared: even those with the same rules have identifiers of
    // their own.
    EXPECT_EQ(profileIDs.size(), 7u);
    // Browser profiles share their rule values; the global profile has its own.
    EXPECT_EQ(factory.profiles[2].rules, factory.profiles[4].rules);
    EXPECT_EQ(factory.profiles[5].rules, factory.profiles[6].rules);
    EXPECT_NE(factory.profiles[2].rules[0].id, factory.profiles[0].rules[0].id);
    // Positions inside the global profile are pinned as well, so inserting a rule before these
    // moves them and fails the test.
    EXPECT_EQ(factory.profiles[0].rules[3].pattern, "D");
    EXPECT_EQ(factory.profiles[0].rules[3].action, ActionModel::system(SystemActionType::showWindowSwitcher));
    EXPECT_EQ(factory.profiles[0].rules[17].pattern, "↖");

    // Two factory configurations differ only in their identifiers.
    const AppConfig other = AppConfig::makeFactoryDefault();
    // Comparison includes identifiers, which are new on each call; the masked comparison after it
    // shows that nothing else differs.
    EXPECT_NE(other, factory);
    EXPECT_EQ(masked(encoded(other)), masked(encoded(factory)));

    // This profile is not among the seven above. It is built anew by each call, with new
    // identifiers for itself and its rules.
    const AppProfile ide = AppConfig::antigravityIDEFactoryProfile();
    const AppProfile ide2 = AppConfig::antigravityIDEFactoryProfile();
    EXPECT_EQ(ide.bundleIdentifier, "com.google.antigravity-ide");
    ASSERT_EQ(ide.rules.size(), 7u);
    EXPECT_NE(ide.id, ide2.id);
    EXPECT_NE(ide.rules[0].id, ide2.rules[0].id);
    // Names and actions are compared one by one because the rules as a whole differ from one call
    // to the next in their identifiers.
    for (std::size_t i = 0; i < ide.rules.size(); ++i) {
        EXPECT_EQ(ide.rules[i].name, factory.profiles[6].rules[i].name);
        EXPECT_EQ(ide.rules[i].action, factory.profiles[6].rules[i].action);
    }
}

// The two configurations hold the same profiles, with the second and third swapped. The hash has
// to depend on the order too, so combining the profile hashes in a way that ignores order would
// fail here.
TEST(AppConfig, ProfileOrderTakesPartInEquality) {
    AppConfig a = AppConfig::makeFactoryDefault();
    AppConfig b = a;
    std::swap(b.profiles[1], b.profiles[2]);
    EXPECT_NE(a, b);
    EXPECT_NE(std::hash<AppConfig>{}(a), std::hash<AppConfig>{}(b));
}
