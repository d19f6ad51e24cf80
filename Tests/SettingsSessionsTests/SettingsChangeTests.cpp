// A settings change's own compare-and-set, re-basing and re-issuing.
#include "MorvaneApp/SettingsSessions/SettingsChange.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace morvane::app {
namespace {

using Change = SettingsChange;
using Error = ConfigurationEditError;

// T must be exactly the type the key is registered under and the condition must hold, because both
// results are dereferenced unchecked. Tests that expect a refusal call Change::make or forKey
// directly.
template <typename T>
Change make(std::string_view key, T value, std::optional<T> expected = std::nullopt, std::function<bool()> condition = nullptr) {
    return *Change::make<T>(std::move(condition), *SettingFields::forKey<T>(key), std::move(value), std::string(key), std::move(expected));
}

TEST(SettingsChange, TheCompareAndSetWritesOverTheExpectedOrItsOwnValueAndRefusesAnythingElseUnlessForced) {
    // Both spell the same word, but the first ends in one precomposed code point (5 bytes in all)
    // and the second in a plain e plus a combining accent (6 bytes). A byte comparison would
    // report a conflict in the fourth row.
    const std::string precomposed = "caf\xC3\xA9", decomposed = "cafe\xCC\x81";
    struct Case {
        const char* name;
        std::string stored;
        std::optional<std::string> expected;
        bool force;
        // Empty means the change was accepted.
        std::optional<Error> result;
    };
    for (const auto& c : {Case{"no expected value", "other", std::nullopt, false, std::nullopt},
                          Case{"the expected value stored", "old", std::string("old"), false, std::nullopt},
                          Case{"the new value already stored", "new", std::string("old"), false, std::nullopt},
                          Case{"the expected value in another normal form", decomposed, precomposed, false, std::nullopt},
                          Case{"changed elsewhere", "other", std::string("old"), false, Error::conflict},
                          Case{"changed elsewhere, forced", "other", std::string("old"), true, std::nullopt}}) {
        SCOPED_TRACE(c.name);
        AppConfig config;
        config.voice.wakeWord = c.stored;
        const auto change = make<std::string>("wakeWord", "new", c.expected);
        // The whole configuration is kept, so a refused change is shown to leave every field alone
        // and not just the wake word.
        const auto before = config;
        EXPECT_EQ(change.apply(config, c.force), c.result);
        if (c.result) {
            EXPECT_EQ(config, before);
            EXPECT_FALSE(change.matches(config));
        } else {
            EXPECT_EQ(config.voice.wakeWord, "new");
            EXPECT_TRUE(change.matches(config));
        }
    }
}

TEST(SettingsChange, NumbersAndActionsCompareByTheirOwnEquality) {
    AppConfig config;
    config.general.trailWidth = -0.0;
    // Negative and positive zero are equal as doubles although their bits differ, so no write
    // would be needed here.
    EXPECT_TRUE(make<double>("trailWidth", 0.0).matches(config));
    auto nan = make<double>("trailWidth", std::nan(""));
    EXPECT_EQ(nan.apply(config, false), std::nullopt);
    // NaN is unequal even to itself, so matches stays false right after a successful apply and
    // cannot confirm such a write.
    EXPECT_FALSE(nan.matches(config));
    // Expected no action, stored none: equal; stored some action with a new empty one: a conflict.
    const auto clear = make<std::optional<ActionModel>>("sideButton2Action", std::nullopt, std::optional<ActionModel>());
    config.sideButtons.button2Action.reset();
    EXPECT_EQ(clear.apply(config, false), std::nullopt);
    config.sideButtons.button2Action = ActionModel::typeText("x");
    // The stored action is neither the expected value (no action) nor the new one (also no
    // action), so both ways to pass are closed until the change is forced.
    EXPECT_EQ(clear.apply(config, false), Error::conflict);
    EXPECT_EQ(clear.apply(config, true), std::nullopt);
    EXPECT_FALSE(config.sideButtons.button2Action);
}

TEST(SettingsChange, RebasingKeepsTheTokenAndReissuingAsksTheConditionAgain) {
    const auto withExpected = make<std::string>("wakeWord", "new", std::string("old"));
    // Without an expected value there is no comparison to move onto a newer value, so rebasing
    // gives nothing.
    EXPECT_FALSE(make<double>("trailWidth", 2).rebased(SettingValue(1.0)));
    // The new base must have the field's own type: a double cannot become the expected value of a
    // string setting.
    EXPECT_FALSE(withExpected.rebased(SettingValue(1.0)));
    auto rebased = withExpected.rebased(SettingValue(std::string("middle")));
    ASSERT_TRUE(rebased);
    // The token identifies the change, so whoever tracks it by token still recognises it after
    // rebasing.
    EXPECT_EQ(rebased->token, withExpected.token);
    EXPECT_EQ(rebased->expected, SettingValue(std::string("middle")));
    AppConfig config;
    config.voice.wakeWord = "middle";
    // Two copies holding "middle" let the old and the rebased change meet the same stored value:
    // the first still expects "old" and conflicts, the second expects "middle" and writes.
    auto original = config;
    EXPECT_EQ(withExpected.apply(original, false), Error::conflict);
    EXPECT_EQ(rebased->apply(config, false), std::nullopt);
    EXPECT_EQ(config.voice.wakeWord, "new");

    bool confirm = true;
    // The condition is captured by reference so that it can be flipped below. It has to be true
    // here because make asks it too and returns nothing when it says no, as the last check shows.
    const auto off = make<bool>("enableBehaviorJournal", false, std::nullopt, [&] { return confirm; });
    const auto first = off.reissued();
    const auto second = off.reissued();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->token, second->token);
    EXPECT_NE(first->token, off.token);
    confirm = false;
    EXPECT_FALSE(off.reissued());
    EXPECT_FALSE((Change::make<bool>([] { return false; }, *SettingFields::forKey<bool>("soundFeedback"), true, "soundFeedback")));
}

TEST(SettingsChange, OnlyTheThreeConsentGatedSwitchesNameAConsentField) {
    for (const auto& entry : SettingFields::all()) {
        SCOPED_TRACE(std::string(entry.key));
        // Entries hold fields of different value types in a variant; the identity is the part that
        // can be read from each of them alike.
        const auto identity = std::visit([](const auto& field) { return field.identity; }, entry.field);
        const auto field = Change::privacyFieldFor(identity);
        if (entry.key == "enableBehaviorJournal") EXPECT_EQ(field, RuntimePrivacy::Field::journal);
        else if (entry.key == "enableKeyboardShortcutLearning") EXPECT_EQ(field, RuntimePrivacy::Field::shortcutLearning);
        else if (entry.key == "preferLLMIntent") EXPECT_EQ(field, RuntimePrivacy::Field::voiceAI);
        else EXPECT_EQ(field, std::nullopt);
    }
    // Looking a key up under another type finds nothing; there is no conversion from double to
    // bool.
    EXPECT_FALSE(SettingFields::forKey<bool>("minStrokeDistance"));
    EXPECT_TRUE(SettingFields::forKey<double>("minStrokeDistance"));
}

} // namespace
} // namespace morvane::app
