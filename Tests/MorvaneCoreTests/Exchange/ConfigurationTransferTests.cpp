#include "MorvaneCore/Exchange/ConfigurationTransfer.hpp"
#include "MorvaneCoreTests/Exchange/ExchangeTestSupport.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Actions/ShortcutParser.hpp"
#include "Platform/Host/UserDefaults.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include "Platform/OnDemand/PropertyListOnDemand.hpp"

#include <cmath>
#include <cstdlib>
#include <functional>

namespace morvane {
namespace {

using testing::EnglishTexts;
using testing::minimal;
using testing::stroke;
using Transfer = ConfigurationTransfer;
using Json = nlohmann::json;

// A configuration with something in every section, secrets included.
AppConfig full() {
    AppConfig config = AppConfig::makeFactoryDefault();
    config.defaultCatalogVersion = AppConfig::currentDefaultCatalogVersion;
    config.general.minStrokeDistance = 33;
    config.general.trailColorHex = "#12abEF";
    config.general.ignoredBundleIdentifiers = {"com.example.game"};
    config.ai.apiKey = "sk-live-secret-0042";
    config.ai.credentialReference = "vault-ref-1";
    config.ai.proxyURL = "http://bob:proxy-pw-77@proxy.example:3128";
    config.ai.isProxyEnabled = true;
    config.ai.hasAcknowledgedDataTransfer = true;
    config.ai.legacyDefaultsMigrated = true;
    config.ai.endpoint = "https://api.example.com/v1";
    auto& rules = config.profiles.front().rules;
    rules.push_back(stroke("↖↘", ActionModel::shellScript("echo hi")));
    rules.push_back(stroke("ULDRU", ActionModel::typeText("typed words")));
    config.sideButtons.button4Action = ActionModel::appleScript("beep");
    return config;
}

TEST_F(EnglishTexts, ExportImportRoundTripKeepsEverythingButThePortableFieldsAndCarriesNoSecret) {
    const AppConfig original = full();
    ASSERT_TRUE(Transfer::validated(original)) << Transfer::validated(original).error().description();
    for (bool versioned : {true, false}) {
        const auto bytes = Transfer::encode(original, versioned);
        ASSERT_TRUE(bytes);
        for (const char* secret : {"sk-live-secret-0042", "proxy-pw-77", "bob:", "vault-ref-1"}) {
            EXPECT_EQ(bytes->find(secret), std::string::npos) << secret << " leaked (versioned " << versioned << ")";
        }
        const auto input = Transfer::decode(*bytes);
        ASSERT_TRUE(input) << input.error().description();
        const auto* replacement = input->as<Transfer::Input::Replacement>();
        ASSERT_TRUE(replacement);
        EXPECT_EQ(replacement->config.ai.proxyURL, "http://proxy.example:3128");

        const auto candidate = Transfer::candidate(*input, original);
        ASSERT_TRUE(candidate) << candidate.error().description();
        EXPECT_FALSE(candidate->addedRules);
        AppConfig expected = original;
        // Consent to send data is never carried: it is asked again on the importing machine.
        expected.ai.hasAcknowledgedDataTransfer = false;
        EXPECT_EQ(candidate->config, *Transfer::validated(expected));
    }
}

TEST_F(EnglishTexts, ValidationNamesEveryFailingFieldByItsPath) {
    struct Case {
        std::string expected;
        std::function<void(AppConfig&)> spoil;
    };
    const auto rule = [](AppConfig& c, std::size_t profile = 0) -> GestureRule& { return c.profiles[profile].rules[0]; };
    const std::vector<Case> cases{
        {"defaultCatalogVersion", [](AppConfig& c) { c.defaultCatalogVersion = -1; }},
        {"defaultCatalogVersion", [](AppConfig& c) { c.defaultCatalogVersion = 11; }},
        {"general.minStrokeDistance", [](AppConfig& c) { c.general.minStrokeDistance = 60.1; }},
        {"general.trailWidth", [](AppConfig& c) { c.general.trailWidth = std::nan(""); }},
        {"general.smoothScrollSpeed", [](AppConfig& c) { c.general.smoothScrollSpeed = INFINITY; }},
        {"general.externalMousePointerSpeed", [](AppConfig& c) { c.general.externalMousePointerSpeed = 0.2; }},
        {"general.cornerScroll.cornerZoneSize", [](AppConfig& c) { c.general.cornerScroll.cornerZoneSize = 15; }},
        {"general.shortcutDiscoveryThreshold", [](AppConfig& c) { c.general.shortcutDiscoveryThreshold = 0; }},
        {"general.trailColorHex", [](AppConfig& c) { c.general.trailColorHex = "#0A84FF "; }},
        {"general.trailColorHex", [](AppConfig& c) { c.general.trailColorHex = "0A84FF"; }},
        {"ai.temperature", [](AppConfig& c) { c.ai.temperature = 2.01; }},
        {"ai.endpoint", [](AppConfig& c) { c.ai.endpoint = "ftp://files.example"; }},
        {"general.ignoredBundleIdentifiers", [](AppConfig& c) { c.general.ignoredBundleIdentifiers = {" * "}; }},
        {"general.ignoredBundleIdentifiers", [](AppConfig& c) { c.general.ignoredBundleIdentifiers = {"a\nb"}; }},
        {"general.ignoredAppPolicies", [](AppConfig& c) { c.general.ignoredAppPolicies["\t"] = {}; }},
        {"profiles[1].bundleIdentifier", [](AppConfig& c) { c.profiles[1].bundleIdentifier = "com.example editor"; }},
        {"profiles[1].bundleIdentifier", [](AppConfig& c) { c.profiles[1].bundleIdentifier = " * "; }},
        {"profiles[2].bundleIdentifier", [](AppConfig& c) {
             c.profiles.push_back(c.profiles[1]);
             c.profiles[2].id = UUID::random();
             c.profiles[2].bundleIdentifier = "COM.EXAMPLE.EDITOR";
         }},
        {"profiles[1].id", [](AppConfig& c) { c.profiles[1].id = c.profiles[0].id; }},
        {"profiles[0].rules[1].id", [&](AppConfig& c) {
             auto copy = rule(c);
             copy.pattern = "L";
             copy.gestureType = GestureType::mouseStroke("L");
             c.profiles[0].rules.push_back(copy);
         }},
        {"profiles[0].rules[0].gestureType", [&](AppConfig& c) { rule(c).gestureType = GestureType::trackpadSwipe(1, StrokeDirection::up); }},
        {"profiles[0].rules[0].gestureType", [&](AppConfig& c) { rule(c).gestureType = GestureType::trackpadTap(6); }},
        {"profiles[0].rules[0].gestureType", [&](AppConfig& c) { rule(c).gestureType = GestureType::shortcut("not a shortcut ++"); }},
        {"profiles[0].rules[1].gestureType", [](AppConfig& c) { c.profiles[0].rules.push_back(stroke("u", ActionModel::system(SystemActionType::showDesktop))); }},
        {"profiles[0].rules[0].pattern", [&](AppConfig& c) { rule(c).pattern = "UU"; rule(c).gestureType = GestureType::mouseStroke("UU"); }},
        {"profiles[0].rules[0].pattern", [&](AppConfig& c) { rule(c).pattern = "U"; rule(c).gestureType = GestureType::mouseStroke("D"); }},
        {"profiles[0].rules[0].action", [&](AppConfig& c) { rule(c).action = ActionModel::none(); }},
        {"profiles[0].rules[0].action", [&](AppConfig& c) { rule(c).action = ActionModel::shortcut({{KeyModifier::command}, 0xFFF0, "?"}); }},
        {"profiles[0].rules[0].action", [&](AppConfig& c) { rule(c).action = ActionModel::ai(AIActionType::customPrompt, "  "); }},
        {"profiles[0].rules[0].action", [&](AppConfig& c) { rule(c).action = ActionModel::shellScript(" \n"); }},
        {"profiles[0].rules[0].action", [&](AppConfig& c) { rule(c).action = ActionModel::appleScript(""); }},
        {"profiles[0].rules[0].action", [&](AppConfig& c) { rule(c).action = ActionModel::openURL("file:///etc/passwd"); }},
        {"profiles[0].rules[0].action", [&](AppConfig& c) { rule(c).action = ActionModel::openURL("https://"); }},
        {"profiles[0].rules[0].action", [&](AppConfig& c) { rule(c).action = ActionModel::launchApp("*", "All"); }},
        {"profiles[0].rules[0].action", [&](AppConfig& c) { rule(c).action = ActionModel::typeText(""); }},
        {"profiles[0].rules[0].action", [&](AppConfig& c) { rule(c).action = ActionModel::uiElementPress({"com.a", "A", " ", "AXButton", std::nullopt}); }},
        {"profiles[0].rules[0].action", [&](AppConfig& c) { rule(c).action = ActionModel::menuBarItem({"com.a", "A", {" ", ""}, std::nullopt}); }},
        {"profiles[1].rules[0].action", [&](AppConfig& c) { rule(c, 1).action = ActionModel::launchApp("com.a b", "A"); }},
        {"sideButtons.button2Action", [](AppConfig& c) { c.sideButtons.button2Action = ActionModel::none(); }},
        {"sideButtons.button5Action", [](AppConfig& c) { c.sideButtons.button5Action = ActionModel::typeText(""); }},
        // The first failure in check order wins.
        {"general.trailWidth", [](AppConfig& c) { c.general.trailWidth = 1; c.ai.temperature = -1; }},
    };
    for (const auto& c : cases) {
        AppConfig spoiled = minimal();
        c.spoil(spoiled);
        const auto result = Transfer::validated(spoiled);
        ASSERT_FALSE(result) << c.expected;
        EXPECT_EQ(result.error(), ConfigTransferError::invalidConfiguration(c.expected)) << result.error().description();
        EXPECT_NE(result.error().description().find(c.expected), std::string::npos);
    }
    AppConfig noGlobal = minimal();
    noGlobal.profiles.erase(noGlobal.profiles.begin());
    EXPECT_EQ(Transfer::validated(noGlobal).error(), ConfigTransferError::noGlobalProfile());
}

TEST_F(EnglishTexts, ValidationNormalisesWhatItKeeps) {
    AppConfig config = minimal();
    config.general.minStrokeDistance = 15;
    config.general.trailWidth = 10;
    config.ai.temperature = 2;
    config.general.ignoredBundleIdentifiers = {"  com.example.Game ", "com.example.game"};
    AppExclusionPolicy some;
    some.disabledFeatures.set(0);
    AppExclusionPolicy all;
    all.disabledFeatures.set();
    config.general.ignoredAppPolicies = {{"COM.EXAMPLE.GAME", some}, {"com.other", some}, {"com.example.game ", all}};
    config.profiles[0].bundleIdentifier = " * ";
    config.profiles[0].rules[0].action = ActionModel::shortcut({{KeyModifier::shift, KeyModifier::command, KeyModifier::shift}, 6, "q"});
    config.profiles[0].rules.push_back(GestureRule::make(UUID::random(), "s", "", GestureType::shortcut("Ctrl + Shift + a"),
                                                         ActionModel::typeText(" "), true, true));
    config.profiles[1].rules[0].pattern = "↑↓";
    config.profiles[1].rules[0].gestureType = GestureType::mouseStroke("ud");
    config.profiles[1].rules.push_back(stroke("L", ActionModel::openURL("  HTTPS://example.com/x  ")));

    const auto checked = Transfer::validated(config);
    ASSERT_TRUE(checked) << checked.error().description();
    EXPECT_EQ(checked->general.ignoredBundleIdentifiers, (std::vector<std::string>{"com.example.Game", "com.example.game"}));
    ASSERT_EQ(checked->general.ignoredAppPolicies.size(), 1u);
    EXPECT_EQ(checked->general.ignoredAppPolicies.begin()->first, "com.example.Game");
    EXPECT_EQ(checked->profiles[0].bundleIdentifier, "*");
    const auto* shortcut = std::get_if<ActionModel::Shortcut>(&checked->profiles[0].rules[0].action.value);
    ASSERT_TRUE(shortcut);
    EXPECT_EQ(shortcut->shortcut.modifiers, (std::vector<KeyModifier>{KeyModifier::command, KeyModifier::shift}));
    EXPECT_EQ(shortcut->shortcut.keyDisplay, *ShortcutParser::displayString(6));
    EXPECT_EQ(checked->profiles[0].rules[1].gestureType, GestureType::shortcut(ShortcutParser::parse("ctrl+shift+a")->shortcut.displayString()));
    EXPECT_EQ(checked->profiles[1].rules[0].pattern, "UD");
    EXPECT_EQ(checked->profiles[1].rules[0].gestureType, GestureType::mouseStroke("UD"));
    EXPECT_TRUE(Transfer::isAllowedOpenURLString("  HTTPS://example.com/x  "));
    for (const char* refused : {"mailto:a@example.com", "file:///tmp/a", "https:///path", "javascript:alert(1)", ""}) {
        EXPECT_FALSE(Transfer::isAllowedOpenURLString(refused)) << refused;
    }
}

TEST_F(EnglishTexts, DecodeReadsEveryFormAndRefusesBadInputCleanly) {
    const AppConfig config = minimal();
    const std::string bundle = *Transfer::encode(config, true);
    const std::string bare = *Transfer::encode(config, false);
    Json newer = Json::parse(bundle);
    newer["schemaVersion"] = 2;
    Json older = newer;
    older["schemaVersion"] = 0;
    Json noVersion = Json::parse(bundle);
    noVersion.erase("schemaVersion");

    EXPECT_TRUE(Transfer::decode(bare)->as<Transfer::Input::Replacement>());
    // Exactly the limit is read; one byte more is refused before any parsing.
    std::string atLimit = bundle + std::string(Transfer::maxPayloadBytes - bundle.size(), ' ');
    EXPECT_TRUE(Transfer::decode(atLimit));
    EXPECT_EQ(Transfer::decode(atLimit + " ").error(), ConfigTransferError::payloadTooLarge());

    std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    std::string deepObject;
    for (int i = 0; i < 5'000; ++i) deepObject += "{\"a\":";
    deepObject += "1" + std::string(5'000, '}');
    struct Case {
        std::string name;
        std::string data;
        ConfigTransferError expected;
    };
    const std::vector<Case> cases{
        {"newer bundle", newer.dump(), ConfigTransferError::unsupportedSchema(2)},
        {"older bundle", older.dump(), ConfigTransferError::unsupportedSchema(0)},
        {"config without schemaVersion", noVersion.dump(), ConfigTransferError::invalidFormat()},
        {"truncated", bundle.substr(0, bundle.size() / 2), ConfigTransferError::invalidFormat()},
        {"not UTF-8", "{\"config\": \"\xff\xfe\", \"schemaVersion\": 1}", ConfigTransferError::invalidFormat()},
        {"deeply nested array", deep, ConfigTransferError::invalidFormat()},
        {"deeply nested object", deepObject, ConfigTransferError::invalidFormat()},
        {"JSON array", "[1, 2]", ConfigTransferError::invalidFormat()},
        {"plain text", "hello", ConfigTransferError::invalidFormat()},
        {"empty object", "{}", ConfigTransferError::noGlobalProfile()},
        {"wrong type", "{\"general\": {\"trailWidth\": \"wide\"}}", ConfigTransferError::invalidFormat()},
    };
    for (const auto& c : cases) {
        const auto decoded = Transfer::decode(c.data);
        ASSERT_FALSE(decoded) << c.name;
        EXPECT_EQ(decoded.error(), c.expected) << c.name << ": " << decoded.error().description();
    }
    EXPECT_NE(ConfigTransferError::unsupportedSchema(2).description().find('2'), std::string::npos);
}

TEST_F(EnglishTexts, CandidateDropsRetiredRulesRunsMigrationsAndKeepsThisMachinesProxy) {
    AppConfig imported = minimal();
    imported.defaultCatalogVersion = 10;
    imported.profiles[0].rules.push_back(stroke("L", ActionModel::ai(AIActionType::explainSelection)));
    imported.profiles[0].rules.push_back(stroke("R", ActionModel::ai(AIActionType::customPrompt, "why")));
    imported.sideButtons.button3Action = ActionModel::ai(AIActionType::translateSelection);
    AppProfile finder;
    finder.id = UUID::random();
    finder.appName = "Finder";
    finder.bundleIdentifier = "com.apple.finder";
    finder.rules.push_back(stroke("D", ActionModel::shortcut({{}, 49, "Space"}), "Quick Look Preview"));
    imported.profiles.push_back(finder);

    AppConfig current = minimal();
    current.ai.apiKey = "mine";
    current.ai.proxyURL = "http://me:pw@proxy.example:8080";

    const auto take = [&](const AppConfig& config) { return Transfer::candidate(Transfer::Input::replacement(config), current)->config; };
    AppConfig result = take(imported);
    EXPECT_EQ(result.profiles[0].rules.size(), 2u) << "explainSelection is dropped, customPrompt stays";
    EXPECT_FALSE(result.sideButtons.button3Action);
    EXPECT_EQ(result.profiles[2].rules.size(), 1u) << "version 10 keeps the Finder rule";
    EXPECT_EQ(result.ai.apiKey, "mine");
    EXPECT_TRUE(result.ai.legacyDefaultsMigrated);
    EXPECT_EQ(result.defaultCatalogVersion, 10);

    AppConfig old = imported;
    old.defaultCatalogVersion = 5;
    EXPECT_TRUE(take(old).profiles[2].rules.empty()) << "version 5 loses the old Quick Look default";

    struct Proxy {
        std::string imported;
        std::string expected;
    };
    for (const auto& p : std::vector<Proxy>{{"proxy.example:8080", "http://me:pw@proxy.example:8080"},
                                            {"http://other:1", "http://other:1"},
                                            {"", ""},
                                            {"socks5://x:y@z.example:9", "socks5://z.example:9"}}) {
        AppConfig withProxy = imported;
        withProxy.ai.proxyURL = p.imported;
        EXPECT_EQ(take(withProxy).ai.proxyURL, p.expected) << p.imported;
    }
}

TEST_F(EnglishTexts, ScriptAndRiskyActionListsNameEveryDangerousAction) {
    AppConfig config = minimal();
    config.profiles[0].rules[0].isEnabled = false;
    config.profiles[0].rules[0].action = ActionModel::shellScript("rm -rf ~/x");
    config.profiles[1].isEnabled = false;
    config.profiles[1].rules[0].action = ActionModel::appleScript("tell app");
    config.sideButtons.button3Action = ActionModel::shellScript("ls");
    const auto details = Transfer::scriptActionDetails(config);
    ASSERT_EQ(details.size(), 3u);
    EXPECT_EQ(details[0], "[Shell] Default Global Gestures · " + config.profiles[0].rules[0].localizedName() + ":\nrm -rf ~/x");
    EXPECT_TRUE(details[1].starts_with("[AppleScript] Editor · "));
    EXPECT_EQ(details[2], "[Shell] Button 3:\nls");
    EXPECT_EQ(Transfer::scriptActionCount(config), 3u);

    config.profiles[0].rules.push_back(stroke("L", ActionModel::typeText("secret text")));
    config.profiles[0].rules.push_back(stroke("R", ActionModel::menuBarItem(MenuBarCommandAction::make("com.a", "A", {"File", "Delete"}))));
    config.profiles[0].rules.push_back(stroke("UL", ActionModel::uiElementPress({"com.a", "A", "Erase", "AXButton", std::nullopt})));
    config.profiles[0].rules.push_back(stroke("UR", ActionModel::launchApp("com.a", "A")));
    config.profiles[0].rules.push_back(stroke("DL", ActionModel::ai(AIActionType::customPrompt, "send my files")));
    config.profiles[0].rules.push_back(stroke("DR", ActionModel::window(WindowActionType::maximize)));
    const auto risky = Transfer::riskyActionDetails(config);
    ASSERT_EQ(risky.size(), 8u) << "three scripts, five other harmful kinds, nothing for a window action";
    for (const char* shown : {"secret text", "File > Delete", "Erase", "com.a", "send my files"}) {
        EXPECT_TRUE(std::ranges::any_of(risky, [&](const std::string& d) { return d.find(shown) != std::string::npos; })) << shown;
    }
}

// Property lists made here with libplist itself, in both of its formats.
std::string propertyList(plist_t root, bool binary) {
    char* bytes = nullptr;
    uint32_t length = 0;
    if (binary) plist_to_bin(root, &bytes, &length);
    else plist_to_xml(root, &bytes, &length);
    std::string text(bytes, length);
    std::free(bytes);
    plist_free(root);
    return text;
}

plist_t ruleDictionary(std::initializer_list<std::pair<const char*, const char*>> entries) {
    plist_t dict = plist_new_dict();
    for (const auto& [key, value] : entries) plist_dict_set_item(dict, key, plist_new_string(value));
    return dict;
}

TEST_F(EnglishTexts, LegacyPropertyListsInXMLAndBinaryImport) {
    for (bool binary : {false, true}) {
        plist_t root = plist_new_dict();
        plist_t list = plist_new_array();
        plist_array_append_item(list, ruleDictionary({{"Pattern", "↑"}, {"SHORTCUT", "cmd+c"}, {"Title", "Copy"}}));
        plist_t fallback = plist_new_dict();
        plist_dict_set_item(fallback, "pattern", plist_new_uint(7));
        plist_dict_set_item(fallback, "gesture", plist_new_string("d"));
        plist_dict_set_item(fallback, "key", plist_new_string("cmd+v"));
        // A dictionary that is no rule itself still has its children visited.
        plist_dict_set_item(fallback, "nested", ruleDictionary({{"direction", "LR"}, {"action", "ctrl+z"}}));
        plist_array_append_item(list, fallback);
        plist_array_append_item(list, ruleDictionary({{"pattern", "UU"}, {"shortcut", "cmd+x"}}));
        plist_array_append_item(list, ruleDictionary({{"pattern", "R"}, {"shortcut", "not a key"}}));
        plist_dict_set_item(root, "b", list);
        plist_dict_set_item(root, "a", ruleDictionary({{"pattern", "L"}, {"shortcut", "cmd+z"}}));
        const std::string data = propertyList(root, binary);

        const auto input = Transfer::decode(data);
        ASSERT_TRUE(input) << input.error().description();
        const auto* legacy = input->as<Transfer::Input::Legacy>();
        ASSERT_TRUE(legacy);
        std::vector<std::string> patterns;
        for (const auto& rule : legacy->rules) {
            patterns.push_back(rule.pattern);
            EXPECT_TRUE(rule.isEnabled);
            EXPECT_TRUE(rule.gestureType.isMouseStroke());
        }
        EXPECT_EQ(patterns, (std::vector<std::string>{"L", "U", "D", "LR"})) << "depth first, keys in ascending order";
        EXPECT_EQ(legacy->rules[1].name, "Copy");
        EXPECT_EQ(legacy->rules[2].name, "Gesture D");

        AppConfig current = minimal();
        current.profiles[0].rules[0].isEnabled = false; // "U", taken even while disabled
        const auto merged = Transfer::candidate(*input, current);
        ASSERT_TRUE(merged) << merged.error().description();
        EXPECT_EQ(merged->addedRules, 3u);
        EXPECT_EQ(merged->config.profiles[0].rules.size(), 4u);
        EXPECT_EQ(merged->config.profiles[1], current.profiles[1]);
        const auto again = Transfer::candidate(Transfer::Input::legacy(legacy->rules), merged->config);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->addedRules, 0u);
        EXPECT_EQ(again->config, merged->config);
    }
    EXPECT_EQ(Transfer::decode(propertyList(ruleDictionary({{"note", "nothing"}}), true)).error(), ConfigTransferError::noImportableRules());
    AppConfig noGlobal = minimal();
    noGlobal.profiles.erase(noGlobal.profiles.begin());
    EXPECT_EQ(Transfer::mergeLegacyRules({stroke("L", ActionModel::none())}, noGlobal).error(), ConfigTransferError::noGlobalProfile());
    EXPECT_EQ(Transfer::mergeLegacyRules({stroke("L", ActionModel::none())}, minimal()).error(),
              ConfigTransferError::invalidConfiguration("profiles[0].rules[0].action"));
}

// The old text form of the older program's lists: the same rules as above, with its comments,
// bare words, quoted escapes, data and trailing separators.
TEST_F(EnglishTexts, LegacyPropertyListsInTheOldTextFormImport) {
    const std::string text = "\xEF\xBB\xBF"
                             R"(// exported rules
{
    b = (
        { Pattern = "\U2191"; SHORTCUT = "cmd+c"; Title = "Co\160y"; },
        /* the stroke under its second key, the first one not a text */
        { pattern = <0fbd 7771>; gesture = d; key = "cmd+v";
          nested = { direction = LR; action = "ctrl+z" } },
        { pattern = UU; shortcut = "cmd+x"; },
        { pattern = R; shortcut = "not a key"; },
    );
    a = { "pattern" = L; 'shortcut' = "cmd+z"; name = "Tab\tand \"quote\""; };
}
)";
    const auto input = Transfer::decode(text);
    ASSERT_TRUE(input) << input.error().description();
    const auto* legacy = input->as<Transfer::Input::Legacy>();
    ASSERT_TRUE(legacy);
    std::vector<std::string> patterns;
    for (const auto& rule : legacy->rules) patterns.push_back(rule.pattern);
    EXPECT_EQ(patterns, (std::vector<std::string>{"L", "U", "D", "LR"}));
    EXPECT_EQ(legacy->rules[0].name, "Tab\tand \"quote\"");
    EXPECT_EQ(legacy->rules[1].name, "Copy");
    EXPECT_EQ(legacy->rules[2].name, "Gesture D");
    EXPECT_EQ(Transfer::decode("( { note = nothing; } )").error(), ConfigTransferError::noImportableRules());

    const std::vector<std::pair<const char*, std::string>> refused = {
        {"a lone word", "hello"},
        {"a lone quoted text", "\"pattern\""},
        {"a brace left open", "{ pattern = L; shortcut = \"cmd+z\";"},
        {"JSON's colons", "{ \"pattern\": L; }"},
        {"a pair without its semicolon", "{ pattern = L shortcut = \"cmd+z\"; }"},
        {"a text left open", "{ pattern = \"L; }"},
        {"a comment left open", "{ pattern = L; } /* done"},
        {"something after the root", "{ pattern = L; } ( )"},
        {"a dictionary as a key", "{ { a = b; } = c; }"},
        {"odd data", "{ pattern = <0fb>; }"},
        {"nested past any rule list", std::string(300, '(') + std::string(300, ')')},
    };
    for (const auto& [name, data] : refused) EXPECT_EQ(Transfer::decode(data).error(), ConfigTransferError::invalidFormat()) << name;
}

TEST_F(EnglishTexts, LegacyListsWithANulInsideATextAreRefusedNotRead) {
    // {"name": "Un\0do", "pattern": "L", "shortcut": "cmd+z"} with the name stored as ASCII and as
    // UTF-16 ("Un\0doé"), and {"pat\0tern": "L", "pattern": "R", "shortcut": "cmd+z"}, as a binary
    // property list writer stores them.
    const std::string nulInValue(
        "\x62\x70\x6c\x69\x73\x74\x30\x30\xd3\x01\x02\x03\x04\x05\x06\x54\x6e\x61\x6d\x65\x57\x70\x61\x74\x74\x65\x72\x6e"
        "\x58\x73\x68\x6f\x72\x74\x63\x75\x74\x55\x55\x6e\x00\x64\x6f\x51\x4c\x55\x63\x6d\x64\x2b\x7a\x08\x0f\x14\x1c"
        "\x25\x2b\x2d\x00\x00\x00\x00\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x07\x00\x00\x00\x00\x00\x00\x00\x00"
        "\x00\x00\x00\x00\x00\x00\x00\x33",
        90);
    const std::string nulInUtf16Value(
        "\x62\x70\x6c\x69\x73\x74\x30\x30\xd3\x01\x02\x03\x04\x05\x06\x54\x6e\x61\x6d\x65\x57\x70\x61\x74\x74\x65\x72\x6e"
        "\x58\x73\x68\x6f\x72\x74\x63\x75\x74\x66\x00\x55\x00\x6e\x00\x00\x00\x64\x00\x6f\x00\xe9\x51\x4c\x55\x63\x6d\x64"
        "\x2b\x7a\x08\x0f\x14\x1c\x25\x32\x34\x00\x00\x00\x00\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x07\x00\x00\x00"
        "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x3a",
        97);
    const std::string nulInKey(
        "\x62\x70\x6c\x69\x73\x74\x30\x30\xd3\x01\x02\x03\x04\x05\x06\x58\x70\x61\x74\x00\x74\x65\x72\x6e\x57\x70\x61\x74"
        "\x74\x65\x72\x6e\x58\x73\x68\x6f\x72\x74\x63\x75\x74\x51\x4c\x51\x52\x55\x63\x6d\x64\x2b\x7a\x08\x0f\x18\x20"
        "\x29\x2b\x2d\x00\x00\x00\x00\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x07\x00\x00\x00\x00\x00\x00\x00\x00"
        "\x00\x00\x00\x00\x00\x00\x00\x33",
        90);
    // Its reader's getters abort on such a text (keys too): the file is refused as not well formed.
    const std::string nulInXML = std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>pattern</key><string>L") +
                                 '\0' + "</string><key>shortcut</key><string>cmd+z</string></dict></plist>";
    for (const auto* data : {&nulInValue, &nulInUtf16Value, &nulInKey, &nulInXML}) {
        const auto decoded = Transfer::decode(*data);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error(), ConfigTransferError::invalidFormat());
    }
    // The same lists without the NUL import.
    std::string clean = nulInUtf16Value;
    const auto nul = clean.find(std::string("\0\0", 2), 40);
    ASSERT_NE(nul, std::string::npos);
    clean[nul + 1] = 'x';
    const auto decoded = Transfer::decode(clean);
    ASSERT_TRUE(decoded) << decoded.error().description();
    ASSERT_TRUE(decoded->as<Transfer::Input::Legacy>());
    EXPECT_EQ(decoded->as<Transfer::Input::Legacy>()->rules.size(), 1u);
}

TEST(LegacyPropertyLists, DeepOrSelfReferringListsAreRefusedWithoutReading) {
    std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    for (int i = 0; i < 50'000; ++i) xml += "<array>";
    for (int i = 0; i < 50'000; ++i) xml += "</array>";
    xml += "</plist>";
    EXPECT_EQ(Transfer::decode(xml).error(), ConfigTransferError::invalidFormat());

    plist_t root = plist_new_array();
    plist_t node = root;
    for (int i = 0; i < 5'000; ++i) {
        plist_t child = plist_new_array();
        plist_array_append_item(node, child);
        node = child;
    }
    EXPECT_EQ(Transfer::decode(propertyList(root, true)).error(), ConfigTransferError::invalidFormat());
    // A binary list whose only array holds itself.
    std::string loop = "bplist00";
    loop += "\xA1";
    loop += '\0';
    const std::size_t table = loop.size();
    loop += '\x08';
    std::string trailer(32, '\0');
    trailer[6] = 1;
    trailer[7] = 1;
    trailer[15] = 1;
    trailer[31] = static_cast<char>(table);
    EXPECT_EQ(Transfer::decode(loop + trailer).error(), ConfigTransferError::invalidFormat());
}

} // namespace
} // namespace morvane
