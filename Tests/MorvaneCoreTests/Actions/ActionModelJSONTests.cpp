/*
 * Pins down how an ActionModel is written to JSON, read back, compared and hashed. One shared list
 * of sample actions feeds both the round trip and the hash set check, while tables of literal JSON
 * fix the exact stored text, the tolerated variations and the kind of error for malformed input.
 * Equality is tested from both sides: texts that differ only in Unicode composition are equal and
 * must hash alike, while order, letter case and absent versus empty values keep actions apart.
 */
#include "MorvaneCore/Actions/ActionModel.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <unordered_set>

namespace morvane {
namespace {

using json = nlohmann::json;

// Serves as a shortcut of its own and as the fallback of a menu bar item; its modifier is stored
// as "cmd".
ShortcutAction commandW() { return {{KeyModifier::command}, 13, "W"}; }

// No two entries may be equal, because DistinctValuesDiffer expects a set of them to keep the full
// count. The texts carry quotes, line breaks, outer spaces, empty parts and non-ASCII characters,
// which must survive storage unchanged. Cases with optional parts appear with and without them,
// and customPrompt also with an empty text.
std::vector<ActionModel> oneOfEveryCase() {
    return {
        ActionModel::shortcut({{KeyModifier::control, KeyModifier::fn, KeyModifier::control}, 123, "\u2190"}),
        ActionModel::system(SystemActionType::showSameAppWindowSwitcher),
        ActionModel::window(WindowActionType::almostMaximize),
        ActionModel::semantic(SemanticActionType::closeTabOrWindow),
        ActionModel::ai(AIActionType::customPrompt, "translate \"this\""),
        ActionModel::ai(AIActionType::shortcutHelper),
        ActionModel::ai(AIActionType::customPrompt, ""),
        ActionModel::shellScript("  echo $HOME | wc -c\n"),
        ActionModel::appleScript("tell app \"X\" to quit"),
        ActionModel::openURL(" https://example.com/a?b=c "),
        ActionModel::launchApp("com.example.editor", "Editor"),
        ActionModel::typeText("caf\u00E9 \U0001F600"),
        ActionModel::uiElementPress({"com.example.app", "App", "Save", "AXButton", std::nullopt}),
        ActionModel::uiElementPress({"com.example.app", "App", "Save", "AXButton", "save-button"}),
        ActionModel::menuBarItem({"com.example.app", "App", {" File ", "", "Export\u2026"}, std::nullopt}),
        ActionModel::menuBarItem({"com.example.app", "App", {"Edit", "Copy"}, commandW()}),
        ActionModel::none(),
    };
}

TEST(ActionModelJSON, EveryCaseRoundTripsThroughTheStoredForm) {
    for (const ActionModel& action : oneOfEveryCase()) {
        const json written = action;
        // Stops the test here on a wrong size, since the next line reads the first key. The stored
        // form is an object whose single key is the case name.
        ASSERT_EQ(written.size(), 1u) << written.dump();
        EXPECT_EQ(written.begin().key(), action.caseName());
        const auto text = written.dump();
        // Goes through text rather than the JSON value, so escaping and UTF-8 are part of the
        // trip.
        const auto back = ActionModel::decode(json::parse(text));
        ASSERT_TRUE(back.has_value()) << text << ": " << back.error().description;
        EXPECT_EQ(*back, action) << text;
        // Equality ignores how an accent is composed, so it would miss a text that came back in
        // another composition. Comparing the JSON again catches that.
        EXPECT_EQ(json(*back), written);
    }
}

// Keys come out in alphabetical order because nlohmann::json keeps objects sorted by default, so
// keyCode precedes modifiers. An unnamed payload sits under "_0", and an absent optional is left
// out instead of being written as null: ai without a prompt has "_0" alone.
TEST(ActionModelJSON, ExactStoredStrings) {
    const struct {
        ActionModel action;
        const char* expected;
    } table[] = {
        {ActionModel::none(), R"({"none":{}})"},
        {ActionModel::system(SystemActionType::volumeUp), R"({"system":{"_0":"volumeUp"}})"},
        {ActionModel::shortcut(commandW()), R"({"shortcut":{"_0":{"keyCode":13,"keyDisplay":"W","modifiers":["cmd"]}}})"},
        {ActionModel::ai(AIActionType::customPrompt), R"({"ai":{"_0":"customPrompt"}})"},
        {ActionModel::ai(AIActionType::customPrompt, "abc"), R"({"ai":{"_0":"customPrompt","customPrompt":"abc"}})"},
        {ActionModel::launchApp("com.a", "A"), R"({"launchApp":{"appName":"A","bundleIdentifier":"com.a"}})"},
        {ActionModel::uiElementPress({"b", "n", "t", "r", std::nullopt}),
         R"({"uiElementPress":{"_0":{"appName":"n","bundleIdentifier":"b","role":"r","title":"t"}}})"},
        {ActionModel::menuBarItem({"b", "n", {"File"}, std::nullopt}),
         R"({"menuBarItem":{"_0":{"appName":"n","bundleIdentifier":"b","menuPath":["File"]}}})"},
    };
    // Compares the dumped text, so a change in key order or spacing fails too.
    for (const auto& row : table) EXPECT_EQ(json(row.action).dump(), row.expected);
}

// Reading is more lenient than writing. The payload of none is ignored, an unknown key beside a
// known case does not count, unknown fields are skipped, and a null optional reads as absent.
// Texts are taken as they are: " x " keeps its spaces and "w" is not capitalised.
TEST(ActionModelJSON, ReadingAcceptsWhatTheStoredFormAllows) {
    const struct {
        const char* text;
        ActionModel expected;
    } table[] = {
        {R"({"none":{}})", ActionModel::none()},
        {R"({"none":{"anything":[1,2]}})", ActionModel::none()},
        {R"({"system":{"_0":"volumeUp"},"extra":{"_0":"center"}})", ActionModel::system(SystemActionType::volumeUp)},
        {R"({"ai":{"_0":"customPrompt","customPrompt":null}})", ActionModel::ai(AIActionType::customPrompt)},
        {R"({"ai":{"_0":"circleToSearch"}})", ActionModel::ai(AIActionType::circleToSearch)},
        {R"({"shortcut":{"_0":{"modifiers":["cmd"],"keyCode":13,"keyDisplay":"w","x":1}}})",
         ActionModel::shortcut({{KeyModifier::command}, 13, "w"})},
        {R"({"menuBarItem":{"_0":{"bundleIdentifier":" b ","appName":"n","menuPath":["", " x "]}}})",
         ActionModel::menuBarItem({" b ", "n", {"", " x "}, std::nullopt})},
        {R"({"typeText":{"text":"  kept as read  "}})", ActionModel::typeText("  kept as read  ")},
    };
    for (const auto& row : table) {
        const auto read = ActionModel::decode(json::parse(row.text));
        ASSERT_TRUE(read.has_value()) << row.text << ": " << read.error().description;
        EXPECT_EQ(*read, row.expected) << row.text;
    }
}

// The kind tells what went wrong: keyNotFound for a missing field, valueNotFound for null,
// typeMismatch for the wrong JSON type, and dataCorrupted for a value of the right type that
// cannot be used. For keyCode, 65536, -1 and 1.5 are numbers and give dataCorrupted, while true
// gives typeMismatch. Names are case-sensitive, so neither "VolumeUp" nor "volumeup" is read as
// volumeUp.
TEST(ActionModelJSON, MalformedFormsFail) {
    using Kind = ActionDecodingError::Kind;
    // Shared by the empty object, two known cases and a lone unknown case. Unknown keys are not
    // counted, so {"unknownCase":{}} has zero usable keys, just like {}.
    const std::string oneKey = "Invalid number of keys found, expected one.";
    const struct {
        const char* text;
        Kind kind;
        std::string description; // empty: any description
    } table[] = {
        {R"({})", Kind::typeMismatch, oneKey},
        {R"({"system":{"_0":"volumeUp"},"window":{"_0":"center"}})", Kind::typeMismatch, oneKey},
        {R"({"unknownCase":{}})", Kind::typeMismatch, oneKey},
        {R"(null)", Kind::valueNotFound, ""},
        {R"([])", Kind::typeMismatch, ""},
        {R"("none")", Kind::typeMismatch, ""},
        {R"({"none":null})", Kind::valueNotFound, ""},
        {R"({"none":true})", Kind::typeMismatch, ""},
        {R"({"system":{"_0":"VolumeUp"}})", Kind::dataCorrupted, ""},
        {R"({"system":{"_0":"volumeup"}})", Kind::dataCorrupted, ""},
        {R"({"system":{}})", Kind::keyNotFound, ""},
        {R"({"system":{"_0":null}})", Kind::valueNotFound, ""},
        {R"({"system":{"_0":3}})", Kind::typeMismatch, ""},
        {R"({"ai":{"_0":"customPrompt","customPrompt":5}})", Kind::typeMismatch, ""},
        {R"({"launchApp":{"bundleIdentifier":"com.a"}})", Kind::keyNotFound, ""},
        {R"({"shortcut":{"_0":{"modifiers":["command"],"keyCode":13,"keyDisplay":"w"}}})", Kind::dataCorrupted, ""},
        {R"({"shortcut":{"_0":{"modifiers":[],"keyCode":13}}})", Kind::keyNotFound, ""},
        {R"({"shortcut":{"_0":{"modifiers":[],"keyCode":65536,"keyDisplay":"w"}}})", Kind::dataCorrupted, ""},
        {R"({"shortcut":{"_0":{"modifiers":[],"keyCode":-1,"keyDisplay":"w"}}})", Kind::dataCorrupted, ""},
        {R"({"shortcut":{"_0":{"modifiers":[],"keyCode":1.5,"keyDisplay":"w"}}})", Kind::dataCorrupted, ""},
        {R"({"shortcut":{"_0":{"modifiers":[],"keyCode":true,"keyDisplay":"w"}}})", Kind::typeMismatch, ""},
        {R"({"uiElementPress":{"_0":{"bundleIdentifier":"b","appName":"n","title":"t"}}})", Kind::keyNotFound, ""},
        {R"({"menuBarItem":{"_0":{"bundleIdentifier":"b","appName":"n","menuPath":[1]}}})", Kind::typeMismatch, ""},
    };
    for (const auto& row : table) {
        const auto read = ActionModel::decode(json::parse(row.text));
        // Ends the test if the text was accepted, because the lines below read the error.
        ASSERT_FALSE(read.has_value()) << row.text;
        EXPECT_EQ(read.error().kind, row.kind) << row.text << ": " << read.error().description;
        // Only the rows with oneKey fix the wording; elsewhere the kind alone is binding.
        if (!row.description.empty()) {
            EXPECT_EQ(read.error().description, row.description) << row.text;
        }
        // The same failure surfaces through nlohmann's get<> inside an enclosing document.
        EXPECT_THROW((void)json::parse(row.text).get<ActionModel>(), nlohmann::json::exception) << row.text;
    }
}

// The path joins object keys and zero-based array indexes with dots. Here "cmd" at index 0 is
// accepted and "Shift" at index 1 is not a stored modifier name, so the path ends in modifiers.1.
// The empty menuPath is not what gets reported.
TEST(ActionModelJSON, TheFailingPathNamesTheValue) {
    const auto read = ActionModel::decode(json::parse(R"({"menuBarItem":{"_0":{"bundleIdentifier":"b","appName":"n",
        "menuPath":[],"fallbackShortcut":{"modifiers":["cmd","Shift"],"keyCode":1,"keyDisplay":"s"}}}})"));
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().codingPath, "menuBarItem._0.fallbackShortcut.modifiers.1");
}

// Both strings show the same word, but one holds a single accented character and the other a plain
// e followed by a combining accent, so their bytes differ. The pairs put them into plain texts, an
// app name, a key display, a menu path and a prompt.
TEST(ActionModelEquality, TextsCompareUnderCanonicalEquivalence) {
    const std::string precomposed = "caf\u00E9";
    const std::string decomposed = "cafe\u0301";
    const std::pair<ActionModel, ActionModel> equalPairs[] = {
        {ActionModel::typeText(precomposed), ActionModel::typeText(decomposed)},
        {ActionModel::shellScript(precomposed), ActionModel::shellScript(decomposed)},
        {ActionModel::launchApp("b", precomposed), ActionModel::launchApp("b", decomposed)},
        {ActionModel::shortcut({{}, 0, precomposed}), ActionModel::shortcut({{}, 0, decomposed})},
        {ActionModel::menuBarItem({"b", "n", {precomposed}, std::nullopt}),
         ActionModel::menuBarItem({"b", "n", {decomposed}, std::nullopt})},
        {ActionModel::ai(AIActionType::customPrompt, precomposed), ActionModel::ai(AIActionType::customPrompt, decomposed)},
    };
    for (const auto& [a, b] : equalPairs) {
        EXPECT_EQ(a, b) << json(a).dump();
        // Equal actions must hash alike, or an unordered_set could hold both. A hash over the raw
        // bytes would break this for these pairs.
        EXPECT_EQ(std::hash<ActionModel>{}(a), std::hash<ActionModel>{}(b)) << json(a).dump();
    }
}

// The counterpart to the test above. Modifier order matters, an absent prompt or identifier is not
// an empty one, a fallback shortcut counts, the same script text under two cases differs, and "a"
// is not "A".
TEST(ActionModelEquality, DistinctValuesDiffer) {
    const std::pair<ActionModel, ActionModel> differentPairs[] = {
        {ActionModel::shortcut({{KeyModifier::command, KeyModifier::shift}, 1, "s"}),
         ActionModel::shortcut({{KeyModifier::shift, KeyModifier::command}, 1, "s"})},
        {ActionModel::ai(AIActionType::customPrompt), ActionModel::ai(AIActionType::customPrompt, "")},
        {ActionModel::uiElementPress({"b", "n", "t", "r", std::nullopt}), ActionModel::uiElementPress({"b", "n", "t", "r", ""})},
        {ActionModel::menuBarItem({"b", "n", {"A"}, std::nullopt}), ActionModel::menuBarItem({"b", "n", {"A"}, commandW()})},
        {ActionModel::shellScript("x"), ActionModel::appleScript("x")},
        {ActionModel::typeText("a"), ActionModel::typeText("A")},
    };
    for (const auto& [a, b] : differentPairs) EXPECT_NE(a, b) << json(a).dump() << " vs " << json(b).dump();

    // Runs hash and equality together over the sample list: if two entries were taken for equal,
    // the second insert would be dropped and the set would come out smaller than the list.
    std::unordered_set<ActionModel> set;
    for (const ActionModel& action : oneOfEveryCase()) set.insert(action);
    EXPECT_EQ(set.size(), oneOfEveryCase().size());
}

} // namespace
} // namespace morvane
