#include "MorvaneCore/AI/AIOcrEngine.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace morvane {
namespace {

TEST(AIOcrEngineTest, ClassifiesTheIntentOfRecognizedText) {
    using I = AIOcrDetectedIntent;
    const std::string latin21 = "The quick brown foxes jump";
    struct Case {
        std::string text;
        I intent;
    };
    const std::vector<Case> cases{
        {" ab \n", I::pureImage},
        {"abc", I::generalText},
        {"Error: file missing", I::codeOrError},
        {"parse the JSON reply", I::codeOrError},
        {"let x", I::codeOrError},
        {"\\frac{a}{b}", I::formula},
        {"then f(x) grows", I::formula},
        {"ΛΑΜΒΔΑ Λ here", I::formula},
        {"\\sum and import os", I::codeOrError},
        {"a | b\nc | d", I::table},
        {"a | b\nc d", I::generalText},
        {"a\tb\nc\td", I::table},
        {"name   age\nbob   12", I::table},
        {latin21, I::foreignLanguage},
        {latin21 + "中文中文中文", I::generalText},
        {"abcdefghij klmnopqrst", I::generalText},
    };
    for (const auto& c : cases) EXPECT_EQ(AIOcrEngine::classifyIntent(c.text), c.intent) << c.text;
}

TEST(AIOcrEngineTest, IntentRawValues) {
    for (auto intent : {AIOcrDetectedIntent::codeOrError, AIOcrDetectedIntent::pureImage, AIOcrDetectedIntent::foreignLanguage}) {
        EXPECT_EQ(nlohmann::json(intent).get<AIOcrDetectedIntent>(), intent);
    }
    EXPECT_EQ(aiOcrDetectedIntentFromString("table"), AIOcrDetectedIntent::table);
    EXPECT_EQ(aiOcrDetectedIntentFromString("Table"), std::nullopt);
}

TEST(AIOcrEngineTest, BlankImageReadsNothing) {
    platform::CapturedImage blank{400, 120, 1, std::vector<std::uint32_t>(400 * 120, 0xFFFFFFFFu)};
    const auto result = AIOcrEngine::recognizeTextSync(blank, false, {"en"});
    EXPECT_EQ(result, AIOcrEngine::Recognized{});
}

} // namespace
} // namespace morvane
