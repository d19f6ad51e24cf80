#include "MorvaneCore/AI/AIGestureSuggestion.hpp"
#include "MorvaneCore/AI/GesturePatternSelector.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace morvane {
namespace {

TEST(AIGestureSuggestionTest, ReadsTheObjectBetweenTheOuterBraces) {
    const auto suggestion = AIGestureSuggestion::decodeModelResponse(
        "Here you go:\n```json\n{\"name\":\"Snap\",\"category\":\"window\",\"action\":\"leftHalf\",\"customPrompt\":null,"
        "\"explanation\":\"Snaps left.\",\"extra\":1}\n```\nEnjoy!");
    EXPECT_EQ(suggestion, (AIGestureSuggestion{"Snap", AIGestureSuggestion::Category::window, "leftHalf", std::nullopt, "Snaps left.", std::nullopt}));
    for (const char* bad : {"no object here", "} before {", ""}) {
        try {
            AIGestureSuggestion::decodeModelResponse(bad);
            ADD_FAILURE() << bad;
        } catch (const AIGestureSuggestionDecodingError& error) {
            EXPECT_STREQ(error.what(), "The AI response did not contain a JSON object.");
        }
    }
    EXPECT_THROW(AIGestureSuggestion::decodeModelResponse("{\"a\":1} and {\"b\":2}"), nlohmann::json::parse_error);
    EXPECT_ANY_THROW(AIGestureSuggestion::decodeModelResponse(
        "{\"name\":\"n\",\"category\":\"Window\",\"action\":\"a\",\"explanation\":\"e\"}"));
    EXPECT_ANY_THROW(AIGestureSuggestion::decodeModelResponse("{\"name\":\"n\",\"category\":\"ai\",\"action\":\"a\"}"));
}

TEST(AIGestureSuggestionTest, WritesOnlyThePresentOptionalKeys) {
    const AIGestureSuggestion plain{"n", AIGestureSuggestion::Category::shortcut, "a", std::nullopt, "e", std::nullopt};
    const nlohmann::json json = plain;
    EXPECT_EQ(json, nlohmann::json::parse(R"({"name":"n","category":"shortcut","action":"a","explanation":"e"})"));
    const AIGestureSuggestion full{"n", AIGestureSuggestion::Category::ai, "customPrompt", "p", "e", "LR"};
    EXPECT_EQ(nlohmann::json(full).get<AIGestureSuggestion>(), full);
}

TEST(AIGestureSuggestionTest, PatternValidityAndPreferredChoice) {
    for (const char* valid : {"u", "↑", "LRLR"}) EXPECT_TRUE(GesturePatternSelector::isValid(valid)) << valid;
    for (const char* invalid : {"UU", "UDLRU", "↗", "", "LL"}) EXPECT_FALSE(GesturePatternSelector::isValid(invalid)) << invalid;
    EXPECT_EQ(GesturePatternSelector::bestAvailable({}), "U");
    EXPECT_EQ(GesturePatternSelector::bestAvailable({"u", "↓", "L", "R"}), "UD");
    EXPECT_EQ(GesturePatternSelector::bestAvailable({"U"}, "l"), "L");
    EXPECT_EQ(GesturePatternSelector::bestAvailable({"U"}, "LR"), "D");
    EXPECT_EQ(GesturePatternSelector::bestAvailable({"U", "D", "L", "R"}, "LL"), "UD");
}

} // namespace
} // namespace morvane
