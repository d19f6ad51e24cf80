/*
 * Tests the mapping of extra mouse buttons to actions and gesture flags, and the presets laid over
 * it. `quickPreset` fills a whole mapping, `action` turns one preset into an action, and `preset`
 * goes the other way by recognising the action stored for a button. Decoding sits between stored
 * JSON and these calls, and it also replaces certain older stored chords with the current ones.
 */
#include "MorvaneCore/Configuration/ConfigurationCoding.hpp"
#include "MorvaneCore/Configuration/SideButtonMappingConfig.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace morvane;
using nlohmann::json;

TEST(SideButtonMapping, DefaultsAndStoredForm) {
    const SideButtonMappingConfig empty = SideButtonMappingConfig::decode(json::object());
    EXPECT_EQ(empty, SideButtonMappingConfig{});
    EXPECT_FALSE(empty.hasAnyConfiguredActionOrGesture());
    // The four gesture flags are written even when false, while unset actions leave no key behind.
    EXPECT_EQ(empty.encode(), json::parse(R"({"useButton2ForGesture":false,"useButton3ForGesture":false,"useButton4ForGesture":false,"useButton5ForGesture":false})"));

    const SideButtonMappingConfig mx = SideButtonMappingConfig::quickPreset(ExternalMouseQuickPreset::logitechMX);
    EXPECT_EQ(SideButtonMappingConfig::decode(mx.encode()), mx);
    // An action has to be stored in its encoded form; a bare preset name is not accepted in its
    // place.
    EXPECT_THROW(SideButtonMappingConfig::decode(json{{"button2Action", "back"}}), ConfigurationCodingError);
    EXPECT_THROW(SideButtonMappingConfig::decode(json{{"useButton2ForGesture", "no"}}), ConfigurationCodingError);
}

TEST(SideButtonMapping, PresetsReadBack) {
    const SideButtonMappingConfig mx = SideButtonMappingConfig::quickPreset(ExternalMouseQuickPreset::logitechMX);
    EXPECT_EQ(mx.preset(2), SideButtonPreset::windowSwitcher);
    EXPECT_EQ(mx.preset(3), SideButtonPreset::back);
    EXPECT_EQ(mx.preset(4), SideButtonPreset::forward);
    EXPECT_EQ(mx.preset(5), SideButtonPreset::missionControl);
    EXPECT_EQ(mx.preset(7), SideButtonPreset::missionControl) << "other numbers read button 5";
    EXPECT_TRUE(mx.useButton5ForGesture);

    const SideButtonMappingConfig draw = SideButtonMappingConfig::quickPreset(ExternalMouseQuickPreset::sideButtonDraw);
    // A button can have an action and a gesture flag together: in this preset button 3 draws
    // gestures and also carries the back chord.
    EXPECT_TRUE(draw.useButton3ForGesture && draw.useButton4ForGesture && !draw.button5Action);

    SideButtonMappingConfig m;
    m.useButton4ForGesture = true;
    // A gesture flag alone counts as configuration, yet the button's preset still reads as
    // passthrough because that is judged by the action.
    EXPECT_TRUE(m.hasAnyConfiguredActionOrGesture());
    EXPECT_EQ(m.preset(4), SideButtonPreset::passthrough);
    // Modifiers take part in the match. Command with key 33 reads as back, but the added Shift
    // makes it custom.
    m.button3Action = ActionModel::shortcut({{KeyModifier::command, KeyModifier::shift}, 33, "⌘⇧["});
    EXPECT_EQ(m.preset(3), SideButtonPreset::custom);
    m.button3Action = ActionModel::shortcut({{KeyModifier::command}, 33, "back"});
    EXPECT_EQ(m.preset(3), SideButtonPreset::back) << "the key display is not compared";
    m.button3Action = ActionModel::system(SystemActionType::lockScreen);
    EXPECT_EQ(m.preset(3), SideButtonPreset::custom);

    // Neither preset stands for one fixed action, so callers must handle an empty result.
    EXPECT_EQ(action(SideButtonPreset::custom), std::nullopt);
    EXPECT_EQ(action(SideButtonPreset::passthrough), std::nullopt);
    for (const SideButtonPreset p : allSideButtonPresets) EXPECT_EQ(sideButtonPresetFromString(toString(p)), p);
}

TEST(SideButtonMapping, BackAndForwardAreThisDesktopsChords) {
    // Expected values are spelled out instead of taken from `action`, so that a wrong chord there
    // cannot confirm itself. `ActionModel` equality is used, so the arrow display text counts as
    // well.
    const ActionModel altLeft = ActionModel::shortcut({{KeyModifier::option}, 123, "←"});
    const ActionModel altRight = ActionModel::shortcut({{KeyModifier::option}, 124, "→"});
    EXPECT_EQ(action(SideButtonPreset::back), altLeft);
    EXPECT_EQ(action(SideButtonPreset::forward), altRight);
    for (const ExternalMouseQuickPreset preset : {ExternalMouseQuickPreset::classicOffice, ExternalMouseQuickPreset::logitechMX,
                                                  ExternalMouseQuickPreset::sideButtonDraw}) {
        const SideButtonMappingConfig mapping = SideButtonMappingConfig::quickPreset(preset);
        EXPECT_EQ(mapping.button3Action, altLeft) << toString(preset);
        EXPECT_EQ(mapping.button4Action, altRight) << toString(preset);
    }

    // The presets as earlier versions stored them (Ctrl+[ and Ctrl+] when posted) come back as
    // this desktop's chords; a chord of the person's own stays as it is.
    json stored;
    stored["button3Action"] = ActionModel::shortcut({{KeyModifier::command}, 33, "⌘["});
    stored["button4Action"] = ActionModel::shortcut({{KeyModifier::command}, 30, "⌘]"});
    // Same modifiers and key code as button 3, but with the display "[" instead of "⌘[". This one
    // must come through decoding untouched, so key code and modifiers alone are not enough to
    // justify a replacement.
    stored["button5Action"] = ActionModel::shortcut({{KeyModifier::command}, 33, "["});
    const SideButtonMappingConfig read = SideButtonMappingConfig::decode(stored);
    EXPECT_EQ(read.button3Action, altLeft);
    EXPECT_EQ(read.button4Action, altRight);
    EXPECT_EQ(read.button5Action, ActionModel::shortcut({{KeyModifier::command}, 33, "["}));
    EXPECT_EQ(read.preset(3), SideButtonPreset::back);
    EXPECT_EQ(read.preset(4), SideButtonPreset::forward);
    // `preset` therefore recognises two chords as back: Option with 123 and the older Command with
    // 33. Dropping the older one would turn this button into custom.
    EXPECT_EQ(read.preset(5), SideButtonPreset::back) << "the older chord still reads as the preset";
}
