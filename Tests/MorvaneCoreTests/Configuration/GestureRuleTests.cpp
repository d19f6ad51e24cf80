/*
 * Checks how a gesture rule and an application profile survive JSON: what is written, what may be
 * left out and what is refused. Tests start from `backRule()`, encode it, erase or replace one key
 * and decode again, so a failure points at a single key. A refused value arrives as a
 * `ConfigurationCodingError`, whose kind and dotted coding path are part of the contract tested
 * here.
 */
#include "MorvaneCore/Configuration/AppProfile.hpp"
#include "MorvaneCore/Configuration/ConfigurationCoding.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationData.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace morvane;
using nlohmann::json;

namespace {

// Each call draws a fresh identifier, so two calls give rules that compare unequal. A test that
// needs equality has to copy or encode one rule.
GestureRule backRule(std::string name = "Back") {
    return GestureRule::make(UUID::random(), std::move(name), "L", GestureType::mouseStroke("L"),
                             ActionModel::shortcut({{KeyModifier::command}, 33, "["}), true);
}

json ruleJSON(const GestureRule& rule) { return rule.encode(); }

} // namespace

TEST(GestureRule, RoundTripsThroughJSONWithAllSevenKeys) {
    const GestureRule rule = backRule();
    const json j = ruleJSON(rule);
    for (const char* key : {"id", "name", "pattern", "gestureType", "action", "isEnabled", "nameIsCustom"}) EXPECT_TRUE(j.contains(key)) << key;
    // The textual UUID form is 32 hexadecimal digits plus 4 hyphens, 36 characters.
    EXPECT_EQ(j["id"].get<std::string>().size(), 36u);
    EXPECT_EQ(GestureRule::decode(j), rule);
}

TEST(GestureRule, OptionalKeysTakeTheirDefaultsAndRequiredOnesFail) {
    json j = ruleJSON(backRule("Back"));
    j.erase("isEnabled");
    j.erase("nameIsCustom");
    const GestureRule read = GestureRule::decode(j);
    EXPECT_TRUE(read.isEnabled);
    EXPECT_FALSE(read.nameIsCustom) << "a built-in rule name is a generated name";

    // `nameIsCustom` is still missing from `j`, so the flag is worked out from the name: "Back"
    // gave false, while a name that is not built in gives true.
    j["name"] = "My very own back gesture";
    EXPECT_TRUE(GestureRule::decode(j).nameIsCustom);

    for (const char* key : {"id", "name", "pattern", "gestureType", "action"}) {
        json missing = ruleJSON(backRule());
        missing.erase(key);
        try {
            GestureRule::decode(missing);
            ADD_FAILURE() << key << " should be required";
        } catch (const ConfigurationCodingError& error) {
            EXPECT_EQ(error.kind, ConfigurationCodingError::Kind::keyNotFound) << key;
            EXPECT_EQ(error.codingPath, key);
        }
    }
}

TEST(GestureRule, MalformedValuesFailTheRule) {
    const json good = ruleJSON(backRule());
    // Types are not coerced: the number 1 is no boolean, nor is the string "true". An unknown
    // action kind such as "teleport" fails the whole rule instead of being dropped.
    const std::vector<std::pair<std::string, json>> cases{
        {"id", "not-a-uuid"}, {"id", 12}, {"name", false}, {"isEnabled", 1}, {"nameIsCustom", "true"},
        {"gestureType", json::object()}, {"action", json{{"teleport", json::object()}}}};
    for (const auto& [key, value] : cases) {
        json bad = good;
        bad[key] = value;
        EXPECT_THROW(GestureRule::decode(bad), ConfigurationCodingError) << key << " = " << value.dump();
    }
}

TEST(GestureRule, RulesDifferingOnlyInIdAreUnequal) {
    GestureRule a = backRule();
    GestureRule b = a;
    EXPECT_EQ(a, b);
    // Equal rules must hash alike, or unordered containers would lose them.
    EXPECT_EQ(std::hash<GestureRule>{}(a), std::hash<GestureRule>{}(b));
    b.id = UUID::random();
    EXPECT_NE(a, b);
}

TEST(AppProfile, EveryKeyIsRequired) {
    const AppProfile profile{UUID::random(), "Safari", "com.apple.Safari", {backRule()}, true};
    const json j = profile.encode();
    EXPECT_EQ(AppProfile::decode(j), profile);
    for (const char* key : {"id", "appName", "bundleIdentifier", "rules", "isEnabled"}) {
        json missing = j;
        missing.erase(key);
        EXPECT_THROW(AppProfile::decode(missing), ConfigurationCodingError) << key;
    }
    json badRule = j;
    badRule["rules"][0].erase("action");
    try {
        AppProfile::decode(badRule);
        ADD_FAILURE();
    } catch (const ConfigurationCodingError& error) {
        // The path joins the outer key, the array index and the inner key with dots, so an error
        // names the exact rule that failed.
        EXPECT_EQ(error.codingPath, "rules.0.action");
    }
}

TEST(AppProfile, GlobalOnlyForExactStar) {
    // The identifier is compared without trimming, so a star with spaces around it stays an
    // ordinary application.
    AppProfile profile{UUID::random(), "Mine", " * ", {}, true};
    EXPECT_FALSE(profile.isGlobal());
    EXPECT_EQ(profile.displayName(), "Mine");
    profile.bundleIdentifier = "*";
    EXPECT_TRUE(profile.isGlobal());
}
