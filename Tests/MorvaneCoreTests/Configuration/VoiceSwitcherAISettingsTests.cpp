/*
 * Covers three settings groups: voice control, the window switcher and the AI connection. They
 * share a reading pattern in which an empty object decodes to the default-constructed value, while
 * a present value of the wrong type or spelling throws `ConfigurationCodingError`. Voice control
 * also has a factory that adapts a new configuration to the installed speech models, and the AI
 * group distinguishes full equality from having the same connection.
 */
#include "MorvaneCore/Configuration/AIConfig.hpp"
#include "MorvaneCore/Configuration/ConfigurationCoding.hpp"
#include "MorvaneCore/Configuration/VoiceControlSettings.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationData.hpp"
#include "MorvaneCore/Configuration/WindowSwitcherConfig.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

using namespace morvane;
using nlohmann::json;

TEST(VoiceControlSettings, ANewConfigurationsWakeWordIsOneTheInstalledModelCanHear) {
    struct Case {
        const char* what;
        std::vector<std::string> installed;
        std::string language, wakeWord;
    };
    const VoiceControlSettings defaults;
    // The default language wins whenever its model is present, even beside English. Language and
    // wake word switch together when English is there without it. With no model, or just a
    // Japanese one, the defaults stay.
    const Case cases[] = {
        {"the default language's model", {"zh-CN", "en-US"}, defaults.language, VoiceControlSettings::defaultWakeWord()},
        {"only English", {"en-US"}, "en-US", "Fenro"},
        {"no model at all", {}, defaults.language, VoiceControlSettings::defaultWakeWord()},
        {"another language only", {"ja-JP"}, defaults.language, VoiceControlSettings::defaultWakeWord()},
    };
    for (const Case& c : cases) {
        // The factory learns about models solely through this predicate, so the test needs no
        // installed model.
        const auto settings = VoiceControlSettings::factoryFor([&](const std::string& locale) {
            return std::find(c.installed.begin(), c.installed.end(), locale) != c.installed.end();
        });
        EXPECT_EQ(settings.language, c.language) << c.what;
        EXPECT_EQ(settings.wakeWord, c.wakeWord) << c.what;
        // Nothing else differs from the defaults.
        auto rest = settings;
        // Putting the two checked fields back to their defaults lets one equality check cover the
        // remaining fields, including any added to that equality later.
        rest.language = defaults.language;
        rest.wakeWord = defaults.wakeWord;
        EXPECT_EQ(rest, defaults) << c.what;
    }
    // With no predicate to ask, the factory falls back to the plain defaults.
    EXPECT_EQ(VoiceControlSettings::factoryFor({}), defaults);
}

TEST(VoiceControlSettings, DefaultsStrictReadingAndTheFixedWakeWord) {
    const VoiceControlSettings read = VoiceControlSettings::decode(json::object());
    EXPECT_EQ(read, VoiceControlSettings{});
    EXPECT_FALSE(read.isEnabled);
    EXPECT_EQ(read.triggerMode, VoiceTriggerMode::pushToTalk);
    EXPECT_EQ(read.language, "zh-CN");
    EXPECT_TRUE(read.wakeWordFuzzyMatch);
    const auto& zhHans = LocalizationData::zhHansStrings();
    const auto word = zhHans.find(std::string_view("voice.default_wake_word"));
    // The default word is read from the Simplified Chinese table by key, matching the default
    // language "zh-CN". A table without the key is expected to give an empty word, not an error.
    EXPECT_EQ(read.wakeWord, word == zhHans.end() ? "" : std::string(word->second));
    EXPECT_EQ(read.encode().size(), 8u);

    EXPECT_EQ(VoiceControlSettings::decode(json{{"triggerMode", "wakeWord"}}).triggerMode, VoiceTriggerMode::wakeWord);
    // An explicit null counts as a missing key and takes the default.
    EXPECT_EQ(VoiceControlSettings::decode(json{{"triggerMode", nullptr}}).triggerMode, VoiceTriggerMode::pushToTalk);
    // An empty word is a present value, so it is kept and not replaced by the default.
    EXPECT_EQ(VoiceControlSettings::decode(json{{"wakeWord", ""}}).wakeWord, "");
    // The language is free text: a locale other than the defaults is kept and written back
    // unchanged.
    EXPECT_EQ(VoiceControlSettings::decode(json{{"language", "de-CH"}}).encode()["language"], "de-CH");
    // Enumeration names are case-sensitive, alias values must be strings, and 0 does not pass for
    // false.
    for (const json& bad : {json{{"triggerMode", "WakeWord"}}, json{{"customAppAliases", json{{"a", 1}}}}, json{{"isEnabled", 0}}}) {
        EXPECT_THROW(VoiceControlSettings::decode(bad), ConfigurationCodingError) << bad.dump();
    }
    EXPECT_EQ(displayName(VoiceTriggerMode::pushToTalk), L10n::tr("voice.trigger_mode.push_to_talk"));
    for (const VoiceTriggerMode m : allVoiceTriggerModes) EXPECT_EQ(voiceTriggerModeFromString(toString(m)), m);
}

TEST(WindowSwitcherConfig, DefaultsAndStrictReading) {
    const WindowSwitcherConfig read = WindowSwitcherConfig::decode(json::object());
    EXPECT_EQ(read, WindowSwitcherConfig{});
    EXPECT_TRUE(read.enabled);
    EXPECT_FALSE(read.showThumbnails);
    EXPECT_FALSE(read.showWindowlessApps);
    EXPECT_EQ(read.encode().size(), 12u);
    EXPECT_EQ(WindowSwitcherConfig::decode(read.encode()), read);
    EXPECT_THROW(WindowSwitcherConfig::decode(json{{"primaryModifier", "shift"}}), ConfigurationCodingError);
    // A value whose two conversions disagree could be saved but not read back, so each listed
    // value goes through both directions.
    for (const auto m : allWindowSwitcherPrimaryModifiers) EXPECT_EQ(windowSwitcherPrimaryModifierFromString(toString(m)), m);
    for (const auto l : allWindowSwitcherLayoutStyles) EXPECT_EQ(windowSwitcherLayoutStyleFromString(toString(l)), l);
    for (const auto f : allWindowSwitcherScreenFilters) EXPECT_EQ(windowSwitcherScreenFilterFromString(toString(f)), f);
    EXPECT_EQ(toString(WindowSwitcherScreenFilter::activeWindowScreen), "activeWindowScreen");
    EXPECT_THROW(WindowSwitcherConfig::decode(json{{"enabled", "true"}}), ConfigurationCodingError);
}

TEST(AIConfig, StoredFormEqualityAndConnection) {
    const AIConfig empty = AIConfig::decode(json::object());
    EXPECT_EQ(empty, AIConfig{});
    EXPECT_EQ(empty.temperature, 0.7);
    // An unset reference is left out of the stored object instead of being written as null.
    EXPECT_FALSE(empty.encode().contains("credentialReference"));
    EXPECT_EQ(AIConfig::decode(json{{"temperature", nullptr}}).temperature, 0.7);
    EXPECT_FALSE(AIConfig::decode(json{{"enableAIAssistants", false}}).enableAIAssistants);
    EXPECT_EQ(AIConfig::decode(json{{"wireProtocol", "responses"}}).wireProtocol, AIWireProtocol::responses);
    EXPECT_THROW(AIConfig::decode(json{{"wireProtocol", "Responses"}}), ConfigurationCodingError);

    AIConfig withKey;
    withKey.credentialReference = "7D444840-9DC0-11D1-B245-5FFDCE74FAD2";
    EXPECT_EQ(AIConfig::decode(withKey.encode()), withKey);
    // A reference without a loaded key means the credential is unavailable; setting the key in
    // memory is enough to change the answer.
    EXPECT_TRUE(withKey.credentialIsUnavailable());
    withKey.apiKey = "secret";
    EXPECT_FALSE(withKey.credentialIsUnavailable());

    AIConfig warmer = empty;
    warmer.temperature = 1.2;
    EXPECT_NE(warmer, empty);
    // Temperature affects equality but not the connection, whereas a different key changes the
    // connection.
    EXPECT_TRUE(warmer.hasSameConnection(empty));
    AIConfig otherKey = empty;
    otherKey.apiKey = "k";
    EXPECT_FALSE(otherKey.hasSameConnection(empty));

    AIConfig notANumber;
    notANumber.temperature = std::numeric_limits<double>::quiet_NaN();
    // NaN compares unequal to itself, so a configuration holding it is not even equal to itself.
    EXPECT_NE(notANumber, notANumber);
    // JSON has no NaN. If it were written as null, reading would quietly turn it into 0.7, so
    // encoding has to fail.
    EXPECT_THROW(notANumber.encode(), ConfigurationCodingError);
}
