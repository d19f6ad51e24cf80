/*
 * Checks how the speech line combines the state of the engine with that of the chosen language's
 * model, and which languages have a package to suggest.
 */
#include "MorvaneApp/AppState/Settings/VoicePageState.hpp"

#include <gtest/gtest.h>

namespace morvane::app {
namespace {

// A language is ready only with its model; the hint names Debian's package or says there is none.
TEST(VoiceLanguageStateTests, TheSpeechLineFollowsTheChosenLanguagesModel) {
    struct Case {
        bool engine;
        const char* language;
        bool installed;
        std::string_view key;
        std::optional<std::string_view> hint;
    };
    // A missing engine is reported before a missing model: the last row has zh-CN without its
    // model, yet gets the general hint instead of the one about packages. With the engine present,
    // the hint depends on whether languagePackage() knows the language.
    const Case cases[] = {
        {true, "en-US", true, "voice.speech_granted", std::nullopt},
        {true, "en-US", false, "voice.speech_language_missing", "voice.speech_missing_hint"},
        {true, "zh-CN", false, "voice.speech_language_missing", "voice.speech_language_no_package"},
        {true, "ja-JP", false, "voice.speech_language_missing", "voice.speech_language_no_package"},
        {false, "zh-CN", false, "voice.speech_denied", "voice.speech_missing_hint"},
    };
    for (const Case& c : cases) {
        const auto line = VoicePageState::speechLine(c.engine, c.language, c.installed);
        EXPECT_EQ(line.key, c.key) << c.language;
        EXPECT_EQ(line.hintKey, c.hint) << c.language;
        // Granted needs both parts, so an engine without the model is not enough.
        EXPECT_EQ(line.granted, c.engine && c.installed) << c.language;
    }
    EXPECT_EQ(VoicePageState::languagePackage("en-US"), "pocketsphinx-en-us");
    EXPECT_EQ(VoicePageState::languagePackage("zh-TW"), std::nullopt);
}

} // namespace
} // namespace morvane::app
