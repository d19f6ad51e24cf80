/*
 * Follows gesture packs from encoding to merging: a profile becomes JSON bytes, the bytes decode
 * into a document, and the document is previewed as a merge into a configuration. Actions are
 * converted in a separate step, so a document can decode and still be refused by toActionModel or
 * previewMerge. The helpers give rules distinct strokes, which lets tests compare rules by
 * position and predict conflicts with the small configuration from minimal(). The last test stands
 * apart and checks how the program recognises its own identifiers.
 */
#include "MorvaneCore/Exchange/ConfigurationTransfer.hpp"
#include "MorvaneCore/Foundation/Identity/FenroBundleIdentity.hpp"
#include "MorvaneCore/Exchange/FenroPackTransfer.hpp"
#include "MorvaneCore/Actions/ShortcutParser.hpp"
#include "MorvaneCoreTests/Exchange/ExchangeTestSupport.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace morvane {
namespace {

using testing::EnglishTexts;
using testing::minimal;
using testing::stroke;
using Json = nlohmann::json;
using Packs = FenroPackTransfer;

// One action of every kind, each already in the form validation gives it.
std::vector<ActionModel> everyActionKind() {
    // The order matters, because tests pick rules by index and profileWith pairs each position
    // with a stroke. Positions 4 and 5 are the AI actions, 6 and 7 the scripts, 12 and 13 the menu
    // commands with and without a fallback shortcut.
    return {
        ActionModel::shortcut(*ShortcutParser::shortcutAction(6, {KeyModifier::command, KeyModifier::shift})),
        ActionModel::system(SystemActionType::showDesktop),
        ActionModel::window(WindowActionType::leftHalf),
        ActionModel::semantic(SemanticActionType::closeTab),
        ActionModel::ai(AIActionType::customPrompt, "Summarize this"),
        ActionModel::ai(AIActionType::shortcutHelper),
        ActionModel::shellScript("  echo 'hi'  "),
        ActionModel::appleScript("display dialog"),
        ActionModel::openURL("https://example.com/a?b=c"),
        ActionModel::launchApp("org.example.Term", "Terminal"),
        ActionModel::typeText(" "),
        ActionModel::uiElementPress({"com.example.app", "App", "Send", "AXButton", "send-button"}),
        ActionModel::menuBarItem(MenuBarCommandAction::make("com.example.app", "App", {"File", "Export"},
                                                            ShortcutParser::shortcutAction(14, {KeyModifier::command}))),
        ActionModel::menuBarItem(MenuBarCommandAction::make("*", "*", {"Edit", "Copy"})),
    };
}

AppProfile profileWith(std::string bundleIdentifier, std::vector<ActionModel> actions) {
    AppProfile profile;
    profile.id = UUID::random();
    profile.appName = "Editor";
    profile.bundleIdentifier = std::move(bundleIdentifier);
    // Fourteen strokes for the fourteen actions of everyActionKind. They are distinct, so no two
    // rules of the profile collide, and none has the same direction twice in a row, which a merge
    // refuses ("UU" below).
    const std::vector<std::string> patterns{"U", "D", "L", "R", "UD", "DU", "LR", "RL", "UL", "UR", "DL", "DR", "ULU", "DRD"};
    // at() throws when there are more actions than strokes, so an action added without a new
    // stroke fails loudly instead of reading past the end.
    for (std::size_t i = 0; i < actions.size(); ++i) profile.rules.push_back(stroke(patterns.at(i), actions[i], "Rule " + std::to_string(i)));
    return profile;
}

// The file is first read as plain JSON, so a mistake that encode and decode make in the same way
// would still show.
TEST_F(EnglishTexts, PacksCarryEveryActionKindThroughTheirFileAndBack) {
    AppProfile profile = profileWith("com.example.editor", everyActionKind());
    profile.rules[1].isEnabled = false;
    profile.rules.push_back(GestureRule::make(UUID::random(), "Swipe", "", GestureType::trackpadSwipe(3, StrokeDirection::left),
                                              ActionModel::system(SystemActionType::missionControl), true, true));
    // Encoding trims the name, leaves out the key for the absent author, and derives the pack id
    // from the bundle identifier by turning dots into hyphens: com.example.editor gives
    // com-example-editor.
    const auto bytes = Packs::encode(profile, "  Power Pack ", "Useful", std::nullopt);
    ASSERT_TRUE(bytes);
    const Json json = Json::parse(*bytes);
    EXPECT_EQ(json.at("id"), "com-example-editor");
    EXPECT_EQ(json.at("name"), "Power Pack");
    EXPECT_FALSE(json.contains("author"));
    EXPECT_EQ(json.at("exportedAt").get<std::string>().back(), 'Z');

    const auto document = Packs::decode(*bytes);
    ASSERT_TRUE(document) << document.error().description();
    ASSERT_EQ(document->profiles.size(), 1u);
    const auto& rules = document->profiles.front().rules;
    ASSERT_EQ(rules.size(), profile.rules.size());
    for (std::size_t i = 0; i < profile.rules.size(); ++i) {
        // A decoded action still holds loose fields; toActionModel checks them and can fail, so
        // its result is tested before it is compared.
        const auto action = rules[i].action.toActionModel();
        ASSERT_TRUE(action) << rules[i].action.type << ": " << action.error().description();
        EXPECT_EQ(*action, profile.rules[i].action) << rules[i].action.type;
    }
    EXPECT_EQ(rules[1].isEnabled, false);
    EXPECT_FALSE(rules[0].nativeGestureType);
    EXPECT_EQ(rules.back().nativeGestureType, GestureType::trackpadSwipe(3, StrokeDirection::left));
    // The shell script and the AppleScript count; AI prompts and typed text do not.
    EXPECT_EQ(Packs::scriptActionCount(*document), 2);

    // The merge into a configuration without that application creates its profile.
    const auto preview = Packs::previewMerge(*document, minimal(), false);
    ASSERT_TRUE(preview) << preview.error().description();
    EXPECT_EQ(preview->totalRuleCount, static_cast<int>(profile.rules.size()));
    EXPECT_EQ(preview->addedRuleCount, preview->totalRuleCount - 1) << "the editor's D rule is taken";
    EXPECT_EQ(preview->skippedConflictCount, 1);
    // Scripts, typed text, two menu commands, an element press, a launch and both AI rules.
    EXPECT_EQ(preview->riskyActionDetails.size(), 9u);
}

TEST_F(EnglishTexts, MergePreviewCountsAddedReplacedAndUnchangedRules) {
    AppConfig config = minimal();
    config.profiles[1].rules.push_back(stroke("L", ActionModel::system(SystemActionType::lockScreen), "Old L"));
    // The old L rule is off but still occupies its stroke, so the pack's L is a conflict. Being
    // off also shows later that a replacement does not inherit the old rule's state.
    config.profiles[1].rules.back().isEnabled = false;
    const AppConfig before = config;
    config.general.trailWidth = 7;

    FenroPackDocument document;
    document.name = "";
    // Despite its letter case and surrounding whitespace, this identifier must match the editor
    // profile already present, which is why two profiles are created and not three. Its blank
    // names make the preview show the trimmed identifier.
    FenroPackProfile editor{"", " com.EXAMPLE.editor\n", {}};
    editor.rules.push_back(FenroPackRule::from(stroke("L", ActionModel::window(WindowActionType::center), "New L")));
    // Arrows are another spelling of a stroke: this one is merged as "UD".
    editor.rules.push_back(FenroPackRule::from(stroke("↑↓", ActionModel::window(WindowActionType::minimize), " ")));
    editor.rules.push_back(FenroPackRule::from(stroke("R", ActionModel::shellScript("make"), "Build")));
    // This kind is left out of the counts without an error: the editor entry gives 3 rules and the
    // other two one apiece, so the total is 5 and not 6.
    editor.rules.push_back(FenroPackRule::from(stroke("DL", ActionModel::ai(AIActionType::explainSelection), "Gone")));
    FenroPackProfile fresh{"Browser", "org.example.browser", {FenroPackRule::from(stroke("U", ActionModel::semantic(SemanticActionType::search)))}};
    FenroPackProfile another{"Mail", "org.example.mail", {FenroPackRule::from(stroke("U", ActionModel::semantic(SemanticActionType::quitApp)))}};
    document.profiles = {editor, fresh, another};

    const auto safe = Packs::previewMerge(document, config, false);
    ASSERT_TRUE(safe) << safe.error().description();
    EXPECT_EQ(safe->packName, "com.EXAMPLE.editor");
    EXPECT_EQ(safe->targetAppNames, (std::vector<std::string>{"com.EXAMPLE.editor", "Browser", "Mail"}));
    EXPECT_EQ(safe->totalRuleCount, 5) << "the retired AI kind is dropped without trace";
    // Added are UD and R for the editor and a U for both new profiles. The two U rules do not
    // clash, because conflicts are judged within a profile.
    EXPECT_EQ(safe->addedRuleCount, 4);
    EXPECT_EQ(safe->skippedConflictCount, 1);
    EXPECT_EQ(safe->overwrittenConflictCount, 0);
    EXPECT_EQ(safe->createdProfileCount, 2);
    EXPECT_EQ(safe->scriptActionCount, 1);
    EXPECT_EQ(safe->scriptActionDetails.front(), "[Shell] com.EXAMPLE.editor · Build:\nmake");
    ASSERT_EQ(safe->ruleSummaries.size(), 5u);
    EXPECT_TRUE(safe->ruleSummaries[1].starts_with("↑ ↓  ")) << safe->ruleSummaries[1];
    const auto& merged = safe->candidateConfig;
    EXPECT_EQ(merged.general, config.general) << "a pack never changes the general settings";
    // Browser goes in first and Mail then takes the same place after the global profile, so the
    // pack's order ends up reversed and the editor moves from index 1 to index 3.
    ASSERT_EQ(merged.profiles.size(), 4u);
    EXPECT_EQ(merged.profiles[1].bundleIdentifier, "org.example.mail") << "new profiles go right after the global one";
    EXPECT_EQ(merged.profiles[2].bundleIdentifier, "org.example.browser");
    const auto& editorRules = merged.profiles[3].rules;
    // The editor had D and L and gains UD and R. New rules go after the existing ones, which puts
    // UD at index 2.
    EXPECT_EQ(editorRules.size(), 4u);
    EXPECT_EQ(editorRules[1].name, "Old L") << "unchanged";
    EXPECT_EQ(editorRules[2].pattern, "UD");

    const auto overwrite = Packs::previewMerge(document, config, true);
    ASSERT_TRUE(overwrite);
    EXPECT_EQ(overwrite->addedRuleCount, 4);
    EXPECT_EQ(overwrite->skippedConflictCount, 0);
    EXPECT_EQ(overwrite->overwrittenConflictCount, 1);
    const auto& replaced = overwrite->candidateConfig.profiles[3].rules[1];
    EXPECT_EQ(replaced.name, "New L") << "the replacement keeps the old rule's place";
    EXPECT_TRUE(replaced.isEnabled);
    EXPECT_NE(replaced.id, before.profiles[1].rules[1].id);
}

// Each refusal on size names the limit that was passed: 1 MB for a pack, 8 MB for a configuration.
TEST_F(EnglishTexts, SizeRefusalsNameTheirOwnLimit) {
    // One byte over the limit, and nothing but spaces, which are not valid JSON either. The size
    // error shows that length is checked before parsing.
    const auto pack = Packs::decode(std::string(Packs::maximumBytes + 1, ' '));
    ASSERT_FALSE(pack);
    EXPECT_EQ(pack.error().description(), "Gesture pack exceeds the 1 MB import limit.");
    const auto configuration = ConfigurationTransfer::decode(std::string(ConfigurationTransfer::maxPayloadBytes + 1, ' '));
    ASSERT_FALSE(configuration);
    EXPECT_EQ(configuration.error().description(), "Configuration exceeds the 8 MB import limit.");
}

// Refusals come at three stages, taken in turn: decode rejects bytes and structure, toActionModel
// rejects a single action, and previewMerge rejects a profile or rule. At the last two stages the
// error can carry a path, such as pack.rule.pattern, that names the field at fault.
TEST_F(EnglishTexts, PackReadingAndMergingRefuseWhatTheyCannotUse) {
    const std::string good = *Packs::encode(profileWith("*", {ActionModel::system(SystemActionType::showDesktop)}));
    Json json = Json::parse(good);
    // Changes a fresh copy, so the cases do not pile up on one another.
    const auto with = [&](const std::function<void(Json&)>& change) {
        Json copy = json;
        change(copy);
        return copy.dump();
    };
    struct Case {
        std::string name;
        std::string data;
        ConfigTransferError expected;
    };
    // Cases with two faults pin the order of checks: schema 2 is reported before the bad format,
    // and an empty profiles list wins over a filled profile. The oversized case pads a valid pack
    // to one byte over the limit; a pack of 600 bytes would get the limit minus 599 spaces. Key
    // codes are checked even on a system action, and 65536 is the first value beyond 16 bits. The
    // 400,000 brackets fit the size limit, so they reach the parser and must end in an error.
    const std::vector<Case> decodeCases{
        {"too large", good + std::string(Packs::maximumBytes - good.size() + 1, ' '),
         ConfigTransferError::payloadTooLarge(ConfigTransferError::Document::rulePack)},
        {"newer and wrong format", with([](Json& j) { j["schemaVersion"] = 2; j["format"] = "x"; }), ConfigTransferError::unsupportedSchema(2)},
        {"other format", with([](Json& j) { j["format"] = ""; }), ConfigTransferError::invalidFormat()},
        {"no rules", with([](Json& j) { j["profiles"][0]["rules"] = Json::array(); }), ConfigTransferError::noImportableRules()},
        {"empty profiles beat profile", with([](Json& j) { j["profile"] = j["profiles"][0]; j["profiles"] = Json::array(); }),
         ConfigTransferError::noImportableRules()},
        {"modifier spelled command", with([](Json& j) { j["profiles"][0]["rules"][0]["action"]["modifiers"] = {"command"}; }),
         ConfigTransferError::invalidFormat()},
        {"key code too large", with([](Json& j) { j["profiles"][0]["rules"][0]["action"]["keyCode"] = 65536; }), ConfigTransferError::invalidFormat()},
        {"negative key code", with([](Json& j) { j["profiles"][0]["rules"][0]["action"]["keyCode"] = -1; }), ConfigTransferError::invalidFormat()},
        {"fractional key code", with([](Json& j) { j["profiles"][0]["rules"][0]["action"]["keyCode"] = 3.5; }), ConfigTransferError::invalidFormat()},
        {"missing type", with([](Json& j) { j["profiles"][0]["rules"][0]["action"].erase("type"); }), ConfigTransferError::invalidFormat()},
        {"fractional date", with([](Json& j) { j["exportedAt"] = "2026-01-01T00:00:00.5Z"; }), ConfigTransferError::invalidFormat()},
        {"date without zone", with([](Json& j) { j["exportedAt"] = "2026-01-01T00:00:00"; }), ConfigTransferError::invalidFormat()},
        {"truncated", good.substr(0, good.size() - 3), ConfigTransferError::invalidFormat()},
        {"not UTF-8", "{\"name\": \"\xc3\x28\"}", ConfigTransferError::invalidFormat()},
        {"deeply nested", std::string(200'000, '[') + std::string(200'000, ']'), ConfigTransferError::invalidFormat()},
    };
    for (const auto& c : decodeCases) {
        const auto decoded = Packs::decode(c.data);
        ASSERT_FALSE(decoded) << c.name;
        EXPECT_EQ(decoded.error(), c.expected) << c.name;
    }
    // Decoding tolerates the format in capitals, a key it does not know, and a time with a numeric
    // offset instead of Z.
    EXPECT_TRUE(Packs::decode(with([](Json& j) { j["format"] = "FENROPACK"; j["comment"] = 1; j["exportedAt"] = "2026-01-01T02:00:00+02:00"; })));
    // A null profiles list counts as absent, so the single profile is read; the empty list among
    // the cases above does not.
    EXPECT_TRUE(Packs::decode(with([](Json& j) { j["profile"] = j["profiles"][0]; j["profiles"] = nullptr; })));

    // Conversion and merge failures name the pack field.
    const auto action = [](std::string type, std::function<void(FenroPackAction&)> fill = {}) {
        FenroPackAction pack{std::move(type)};
        if (fill) fill(pack);
        return pack;
    };
    struct Conversion {
        FenroPackAction action;
        std::string path;
    };
    // Letter case counts: "CustomPrompt" and the type "Shortcut" are refused. An unknown AI value
    // is reported as pack.action.ai, while customPrompt with a blank prompt points to the prompt
    // field. Blank text is no value for a command, a shortcut or a menu path, and a key code
    // without a modifiers field makes no shortcut. "*" is refused for a launch, although menu
    // commands accept it.
    const std::vector<Conversion> conversions{
        {action("shortcut", [](auto& a) { a.keyCode = 6; }), "pack.action.shortcut"},
        {action("shortcut", [](auto& a) { a.shortcut = "  "; }), "pack.action.shortcut"},
        {action("window", [](auto& a) { a.value = "Maximize"; }), "pack.action.window"},
        {action("system"), "pack.action.system"},
        {action("semantic", [](auto& a) { a.value = "fly"; }), "pack.action.semantic"},
        {action("openURL", [](auto& a) { a.url = "ftp://example.com"; }), "pack.action.openURL"},
        {action("launchApp", [](auto& a) { a.bundleIdentifier = "com.a b"; }), "pack.action.launchApp"},
        {action("launchApp", [](auto& a) { a.bundleIdentifier = "*"; }), "pack.action.launchApp"},
        {action("typeText", [](auto& a) { a.text = ""; }), "pack.action.typeText"},
        {action("shellScript", [](auto& a) { a.command = " "; }), "pack.action.shellScript"},
        {action("appleScript"), "pack.action.appleScript"},
        {action("menuBarItem", [](auto& a) { a.menuPath = std::vector<std::string>{" ", ""}; }), "pack.action.menuBarItem"},
        {action("uiElementPress", [](auto& a) { a.bundleIdentifier = "com.a"; a.title = " "; }), "pack.action.uiElementPress"},
        {action("ai", [](auto& a) { a.value = "CustomPrompt"; }), "pack.action.ai"},
        {action("ai", [](auto& a) { a.value = "customPrompt"; a.customPrompt = "\n"; }), "pack.action.ai.customPrompt"},
        {action("none"), "pack.action.type"},
        {action("Shortcut", [](auto& a) { a.shortcut = "cmd+c"; }), "pack.action.type"},
    };
    for (const auto& c : conversions) {
        const auto converted = c.action.toActionModel();
        ASSERT_FALSE(converted) << c.path;
        EXPECT_EQ(converted.error(), ConfigTransferError::invalidConfiguration(c.path));
    }
    // Blank parts of the menu path are dropped, and an absent application becomes "*". The key
    // code takes precedence over the shortcut text: once 0xFFF0 yields no key, "cmd+s" is not
    // tried in its place.
    EXPECT_EQ(action("menuBarItem", [](auto& a) { a.menuPath = std::vector<std::string>{"File", " ", "Save"}; a.keyCode = 0xFFF0; a.modifiers = std::vector<KeyModifier>{}; a.shortcut = "cmd+s"; })
                  .toActionModel(),
              ActionModel::menuBarItem(MenuBarCommandAction::make("*", "*", {"File", "Save"}))) << "an unknown key code gives no fallback";
    EXPECT_EQ(action("launchApp", [](auto& a) { a.bundleIdentifier = " com.a "; a.appName = "  "; }).toActionModel(), ActionModel::launchApp("com.a", ""));
    EXPECT_FALSE(action("ShellScript").isScriptAction());
    EXPECT_TRUE(action("appleScript").isScriptAction());

    // These documents are built in memory and bypass encode and decode, so previewMerge has to
    // validate them itself.
    FenroPackDocument bad;
    // Trimming deals with whitespace at the ends; the tab inside this identifier makes it invalid.
    bad.profiles = {FenroPackProfile{"A", "com.a\tb", {FenroPackRule::from(stroke("U", ActionModel::system(SystemActionType::showDesktop)))}}};
    EXPECT_EQ(Packs::previewMerge(bad, minimal(), false).error(), ConfigTransferError::invalidConfiguration("pack.profile.bundleIdentifier"));
    bad.profiles = {FenroPackProfile{"A", "com.a", {FenroPackRule{"x", "UU", action("system", [](auto& a) { a.value = "showDesktop"; })}}}};
    EXPECT_EQ(Packs::previewMerge(bad, minimal(), false).error(), ConfigTransferError::invalidConfiguration("pack.rule.pattern"));
    // This action is dropped like the explainSelection rule above instead of failing conversion.
    // It was the sole rule, so nothing is left to import.
    bad.profiles = {FenroPackProfile{"A", "com.a", {FenroPackRule{"x", "U", action("ai", [](auto& a) { a.value = "cursorCapsule"; })}}}};
    EXPECT_EQ(Packs::previewMerge(bad, minimal(), false).error(), ConfigTransferError::noImportableRules());
}

TEST_F(EnglishTexts, TheRulesPageExportsASelectionAsAPack) {
    const AppProfile profile = profileWith("*", everyActionKind());
    // The set has no dependable order, so the exported rules must follow the profile's order: rule
    // 2, then rule 5.
    const std::unordered_set<UUID> selected{profile.rules[2].id, profile.rules[5].id};
    const auto bytes = Packs::encodeRules(profile, selected, std::nullopt);
    ASSERT_TRUE(bytes);
    const auto document = Packs::decode(*bytes);
    ASSERT_TRUE(document);
    // The identifier "*" leads to a fixed id and name for the global pack; the profile's
    // application name "Editor" is not used.
    EXPECT_EQ(document->id, "global-pack");
    EXPECT_EQ(document->name, "Default Global Gestures");
    ASSERT_EQ(document->profiles.front().rules.size(), 2u);
    EXPECT_EQ(document->profiles.front().rules[0].name, profile.rules[2].name);
    EXPECT_EQ(document->profiles.front().rules[1].name, profile.rules[5].name);
}

TEST_F(EnglishTexts, AFactoryProfileSharedAsAPackReadsInTheRecipientsLanguage) {
    // Factory rules and the global profile are stored under their Chinese names; a recipient
    // reading English must meet them in English: the rules by their recognised built-in names,
    // the global target as their own global profile.
    const AppConfig factory = AppConfig::defaultConfig();
    const auto global = std::find_if(factory.profiles.begin(), factory.profiles.end(),
                                     [](const AppProfile& p) { return p.bundleIdentifier == AppProfile::globalBundleIdentifier; });
    ASSERT_NE(global, factory.profiles.end());
    // Without a given name the pack takes one for the global profile in the reader's language, not
    // the stored name.
    const auto bytes = Packs::encode(*global, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(bytes);
    const auto document = Packs::decode(*bytes);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->name, "Default Global Gestures");
    const AppConfig recipient = minimal();
    const auto preview = Packs::previewMerge(*document, recipient, false);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->targetAppNames, std::vector<std::string>{"Default Global Gestures"});
    EXPECT_EQ(preview->packName, "Default Global Gestures");
    ASSERT_FALSE(preview->ruleSummaries.empty());
    for (const auto& summary : preview->ruleSummaries)
        for (const auto& rule : global->rules) EXPECT_EQ(summary.find(rule.name), std::string::npos) << summary;
    // The recipient's rule ids, gathered first: a rule in the candidate whose id is not in this
    // set came from the pack.
    std::unordered_set<UUID> before;
    for (const auto& profile : recipient.profiles)
        for (const auto& rule : profile.rules) before.insert(rule.id);
    std::size_t added = 0;
    for (const auto& profile : preview->candidateConfig.profiles)
        for (const auto& rule : profile.rules) {
            if (before.contains(rule.id)) continue;
            ++added;
            EXPECT_FALSE(rule.nameIsCustom) << rule.name;
        }
    // Without an added rule the loop above would have checked nothing.
    EXPECT_GT(added, 0u);
}

// The second argument is an optional further identifier to accept beside the canonical one, the
// legacy one and the plain program name. Comparison ignores letter case and surrounding
// whitespace, but the whole name has to match, so "fenro-helper" is refused.
TEST(FenroBundleIdentity, RecognisesItsOwnIdentifiers) {
    using FenroBundleIdentity::isSelfBundleIdentifier;
    const std::string canonical(FenroBundleIdentity::canonicalBundleID);
    std::string shouted = canonical;
    // toupper is undefined for most negative values, so the char goes through unsigned char first.
    for (auto& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(isSelfBundleIdentifier(shouted + "\n", std::nullopt));
    EXPECT_TRUE(isSelfBundleIdentifier(FenroBundleIdentity::legacyBundleID, "org.other.build"));
    EXPECT_TRUE(isSelfBundleIdentifier("Org.Third.Build", " org.third.build "));
    EXPECT_TRUE(isSelfBundleIdentifier("Fenro", std::nullopt)) << "its windows' WM_CLASS";
    EXPECT_TRUE(isSelfBundleIdentifier("fenro", canonical)) << "its desktop entry";
    EXPECT_FALSE(isSelfBundleIdentifier("fenro-helper", canonical));
    EXPECT_FALSE(isSelfBundleIdentifier("org.other.app", "org.third.build"));
    EXPECT_FALSE(isSelfBundleIdentifier(std::nullopt, canonical));
    // Both sides would be equal after trimming, so blanks have to be ruled out before the
    // comparison.
    EXPECT_FALSE(isSelfBundleIdentifier("   ", "   "));
    EXPECT_FALSE(isSelfBundleIdentifier("org.third.build", "  "));
}

} // namespace
} // namespace morvane
