// The voice page's decisions as tables: when switching voice on is refused and why, the subtitle,
// the voice AI status line and the pop-ups' choice of item.
#include "MorvaneApp/AppState/Settings/VoicePageState.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace morvane::app {
namespace {

// Switching on needs both capabilities, and the refusal names one at a time. When both are missing
// the microphone comes first, so the speech message appears only once a microphone is there.
TEST(VoicePageStateTest, SwitchingOnIsRefusedWhileACapabilityIsMissing) {
    struct Case {
        bool microphone, speech;
        std::optional<std::string_view> refusal;
    };
    const Case cases[] = {{true, true, std::nullopt},
                          {false, true, "voice.error.mic_guidance"},
                          {true, false, "voice.error.speech_guidance"},
                          // The capture source is asked for first.
                          {false, false, "voice.error.mic_guidance"}};
    for (const auto& c : cases) EXPECT_EQ(VoicePageState::enableRefusalKey(c.microphone, c.speech), c.refusal) << c.microphone << c.speech;
}

TEST(VoicePageStateTest, MissingCapabilitiesSayWhatToInstallOrPlugIn) {
    EXPECT_EQ(VoicePageState::microphoneLine(true).hintKey, std::nullopt);
    EXPECT_EQ(VoicePageState::microphoneLine(false).hintKey, std::optional<std::string_view>("voice.mic_missing_hint"));
    // Called with the engine flag alone, speechLine() falls back on default arguments for language
    // and model, and these count as installed: a present engine then reads as granted.
    EXPECT_EQ(VoicePageState::speechLine(false).hintKey, std::optional<std::string_view>("voice.speech_missing_hint"));
    EXPECT_EQ(VoicePageState::speechLine(true).key, "voice.speech_granted");
}

// A pause is named only while voice is enabled. The settings pause wins over the global one, even
// if listening is still on; enabled but not listening without it means the global pause. In the
// remaining cases the plain subtitle stays.
TEST(VoicePageStateTest, SubtitleNamesThePauseThatHoldsVoiceOff) {
    struct Case {
        bool paused, listening, enabled;
        std::string_view key;
    };
    const Case cases[] = {{true, true, true, "voice.settings_paused"},  {true, false, true, "voice.settings_paused"},
                          {false, false, true, "voice.globally_paused"}, {false, false, false, "voice.subtitle"},
                          {true, false, false, "voice.subtitle"},        {false, true, true, "voice.subtitle"}};
    for (const auto& c : cases) EXPECT_EQ(VoicePageState::subtitleKey(c.paused, c.listening, c.enabled), c.key);
}

TEST(VoicePageStateTest, VoiceAIStatusLine) {
    using T = VoicePageState::Tone;
    struct Case {
        bool denied, stored, effective, ready;
        std::string_view key;
        T tone;
        bool emphasize;
    };
    // The first two rows differ only in `stored`: a denial reads as paused when the setting was
    // on, and as local only when it was off. Without a denial `effective` decides next, and
    // `ready` matters only after that. The button is emphasized just in the last row, where
    // configuration is what is lacking.
    const Case cases[] = {{true, true, true, true, "voice.ai_runtime_paused", T::orange, false},
                          {true, false, true, true, "voice.ai_local_only", T::secondary, false},
                          {false, true, false, true, "voice.ai_local_only", T::secondary, false},
                          {false, false, true, true, "voice.ai_configured", T::label, false},
                          {false, true, true, false, "voice.ai_not_configured", T::orange, true}};
    for (const auto& c : cases) {
        const auto status = VoicePageState::aiStatus(c.denied, c.stored, c.effective, c.ready);
        EXPECT_EQ(status.key, c.key);
        EXPECT_EQ(status.tone, c.tone) << c.key;
        EXPECT_EQ(status.emphasizeButton, c.emphasize) << c.key;
    }
}

TEST(VoicePageStateTest, PopUpChoicesAndTheSubmittedWakeWord) {
    // Push to talk is shown as the wake word mode, while always listening is shown as itself.
    EXPECT_EQ(VoicePageState::shownMode(VoiceTriggerMode::pushToTalk), VoiceTriggerMode::wakeWord);
    EXPECT_EQ(VoicePageState::shownMode(VoiceTriggerMode::alwaysListening), VoiceTriggerMode::alwaysListening);
    EXPECT_EQ(VoicePageState::languageIndex("ja-JP"), 3u);
    // An unknown language selects the first item, so the pop-up always has a valid index.
    EXPECT_EQ(VoicePageState::languageIndex("fr-FR"), 0u);
    EXPECT_EQ(VoicePageState::submittedWakeWord("  hey fenro \n", "x"), "hey fenro");
    // Input that is blank after trimming gives the fallback, so an empty wake word is not
    // submitted.
    EXPECT_EQ(VoicePageState::submittedWakeWord(" \t ", "default"), "default");
}

} // namespace
} // namespace morvane::app
