/*
 * Pins down how general settings are read from JSON, written back and turned into derived answers.
 * Decoding falls back to defaults for missing or null values and throws ConfigurationCodingError
 * for a wrong type or an unknown name. Numeric limits come in elsewhere: pointer speed is clamped
 * on reading, while snap gap and corner size are limited by their effective getters and stay
 * stored as given. The enumeration tests hold the stored spellings in both directions, and the
 * WindowDragModifier tests hold the bit tests on event flags.
 */
#include "MorvaneCore/Configuration/ConfigurationCoding.hpp"
#include "MorvaneCore/Configuration/GeneralSettings.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <limits>

using namespace morvane;
using nlohmann::json;

TEST(GeneralSettings, AnEmptyObjectReadsAsTheDefaultsAndWritesAll47Keys) {
    const GeneralSettings read = GeneralSettings::decode(json::object());
    EXPECT_EQ(read, GeneralSettings{});
    EXPECT_EQ(read.triggerButton, TriggerButtonType::rightMouse);
    EXPECT_EQ(read.minStrokeDistance, 25);
    EXPECT_EQ(read.trailColorHex, "#0A84FF");
    EXPECT_TRUE(read.invertMouseScrollDirection);
    EXPECT_FALSE(read.launchAtLogin);
    EXPECT_EQ(read.cornerScroll, CornerScrollPreferences{});
    EXPECT_EQ(read.webCanvasBypassKeywords.size(), 14u);
    // Defaults are written out too, so the count is fixed whatever the values are. A setting added
    // to or dropped from the encoding has to change this number and the test's name.
    EXPECT_EQ(read.encode().size(), 47u);
    EXPECT_EQ(GeneralSettings::decode(read.encode()), read);
}

TEST(GeneralSettings, PresentValuesAreStrictNullTakesTheDefault) {
    EXPECT_EQ(GeneralSettings::decode(json{{"triggerButton", nullptr}}).triggerButton, TriggerButtonType::rightMouse);
    // An empty array is a present value, so it replaces the 14 default keywords instead of
    // bringing them back.
    EXPECT_TRUE(GeneralSettings::decode(json{{"webCanvasBypassKeywords", json::array()}}).webCanvasBypassKeywords.empty());
    EXPECT_EQ(GeneralSettings::decode(json{{"minStrokeDistance", 500}}).minStrokeDistance, 500) << "only the import checks ranges";
    EXPECT_EQ(GeneralSettings::decode(json{{"shortcutDiscoveryThreshold", 7}}).shortcutDiscoveryThreshold, 7);
    EXPECT_EQ(GeneralSettings::decode(json{{"appLanguage", "zh-Hant"}}).appLanguage, AppLanguage::zhHant);

    // Nothing is converted: 1 is not taken for true, nor true for a number, nor a single string
    // for a list. The last case shows that an error inside the nested cornerScroll object fails
    // the whole read.
    for (const json& bad : {json{{"showInDock", "true"}}, json{{"showInDock", 1}}, json{{"minStrokeDistance", true}},
                            json{{"anywhereWindowDragModifier", "shift"}}, json{{"appLanguage", "de"}},
                            json{{"ignoredBundleIdentifiers", "com.a"}}, json{{"cornerScroll", json{{"cornerZoneSize", "28"}}}}}) {
        EXPECT_THROW(GeneralSettings::decode(bad), ConfigurationCodingError) << bad.dump();
    }
    EXPECT_THROW(GeneralSettings::decode(json::array()), ConfigurationCodingError);
}

TEST(GeneralSettings, PointerSpeedIsClampedOnReading) {
    // The limits are 0.25 and 3: a stored 5 reads as 3, 0.1 as 0.25, and 1.5 stays. Null is no
    // number to clamp and takes the default 1.0.
    const std::vector<std::pair<json, double>> cases{{5, 3}, {0.1, 0.25}, {1.5, 1.5}, {nullptr, 1.0}};
    for (const auto& [stored, expected] : cases) {
        EXPECT_EQ(GeneralSettings::decode(json{{"externalMousePointerSpeed", stored}}).externalMousePointerSpeed, expected) << stored;
    }
    // NaN compares false with both limits, so a plain comparison would let it through; it has to
    // end at the lower limit.
    EXPECT_EQ(GeneralSettings::clampedPointerSpeed(std::numeric_limits<double>::quiet_NaN()), 0.25);
    GeneralSettings assigned;
    // Direct assignment bypasses the clamp, so an out-of-range value survives in memory and in the
    // written JSON. It becomes 3 on the next read, which means such settings do not compare equal
    // after a round trip.
    assigned.externalMousePointerSpeed = 5;
    EXPECT_EQ(assigned.encode()["externalMousePointerSpeed"], 5.0) << "nothing is clamped on writing";
    EXPECT_EQ(GeneralSettings::decode(assigned.encode()).externalMousePointerSpeed, 3);
}

TEST(GeneralSettings, DerivedValues) {
    GeneralSettings s;
    // Finite gaps are held between 0 and 32, so -4 gives 0 and 50 gives 32. Infinity gives 0, not
    // 32, so the finiteness test has to come before the upper limit.
    for (const auto& [gap, padding] : std::vector<std::pair<double, double>>{
             {-4, 0}, {12, 12}, {50, 32}, {std::numeric_limits<double>::infinity(), 0}}) {
        s.windowSnapGap = gap;
        EXPECT_EQ(s.effectiveWindowSnapPadding(), padding) << gap;
    }

    GeneralSettings exclusions;
    // A policy stored for com.a does not count as an exclusion by itself, even one that blocks
    // everything. Turning on the built-in protection is enough to change the answer.
    exclusions.enableBuiltInGameAndCADProtection = false;
    exclusions.ignoredAppPolicies["com.a"] = AppExclusionPolicy::blockAll();
    EXPECT_FALSE(exclusions.hasAnyAppExclusions());
    exclusions.enableBuiltInGameAndCADProtection = true;
    EXPECT_TRUE(exclusions.hasAnyAppExclusions());

    GeneralSettings coach;
    coach.enablePassiveClickCoach = false;
    EXPECT_FALSE(coach.clickCoachHintsEnabled());

    GeneralSettings drag;
    // The modifier is not set here, so this case also depends on the default drag modifier
    // clashing with an Option click.
    drag.enableAnywhereWindowDrag = true;
    drag.triggerButton = TriggerButtonType::leftMouseWithOption;
    EXPECT_TRUE(drag.hasAnywhereDragGestureTriggerConflict());
    // The drag needs Control and Option together, so a trigger with Control alone is no conflict.
    drag.anywhereWindowDragModifier = WindowDragModifier::controlOption;
    drag.triggerButton = TriggerButtonType::leftMouseWithControl;
    EXPECT_FALSE(drag.hasAnywhereDragGestureTriggerConflict());
    // Option against Option would clash, but a switched-off drag conflicts with nothing.
    drag.enableAnywhereWindowDrag = false;
    drag.anywhereWindowDragModifier = WindowDragModifier::option;
    drag.triggerButton = TriggerButtonType::leftMouseWithOption;
    EXPECT_FALSE(drag.hasAnywhereDragGestureTriggerConflict());
}

TEST(GeneralSettings, EqualityFollowsListOrderButNotPolicyInsertionOrder) {
    GeneralSettings a;
    GeneralSettings b;
    a.ignoredBundleIdentifiers = {"com.a", "com.b"};
    b.ignoredBundleIdentifiers = {"com.b", "com.a"};
    EXPECT_NE(a, b);
    // Policies are keyed by application, so the order in which they were written carries no
    // meaning. Equal settings must also hash equal, or hashed containers would hold duplicates.
    const GeneralSettings c = GeneralSettings::decode(json::parse(R"({"ignoredAppPolicies": {"x": {}, "y": {"disabledFeatures": []}}})"));
    const GeneralSettings d = GeneralSettings::decode(json::parse(R"({"ignoredAppPolicies": {"y": {"disabledFeatures": []}, "x": {}}})"));
    EXPECT_EQ(c, d);
    EXPECT_EQ(std::hash<GeneralSettings>{}(c), std::hash<GeneralSettings>{}(d));
}

TEST(SettingEnumerations, RawValuesAreExact) {
    EXPECT_EQ(WindowDragModifier::fromRawValue("option"), WindowDragModifier::option);
    // Matching is case-sensitive, and an unknown spelling gives nullopt instead of a default.
    EXPECT_EQ(WindowDragModifier::fromRawValue("Option"), std::nullopt);
    EXPECT_EQ(triggerButtonTypeFromString("leftMouseWithControl"), TriggerButtonType::leftMouseWithControl);
    EXPECT_EQ(windowShortcutScopeFromString("ArrowsOnly"), std::nullopt);
    // These loops convert each listed value to text and back, which catches a value that one
    // direction lacks.
    for (const TriggerButtonType t : allTriggerButtonTypes) EXPECT_EQ(triggerButtonTypeFromString(toString(t)), t);
    for (const WindowDragModifier m : WindowDragModifier::allCases()) EXPECT_EQ(WindowDragModifier::fromRawValue(m.rawValue()), m);
    for (const EdgeScrollAction a : allEdgeScrollActions) EXPECT_EQ(edgeScrollActionFromString(toString(a)), a);
    for (const WindowShortcutScope s : allWindowShortcutScopes) EXPECT_EQ(windowShortcutScopeFromString(toString(s)), s);
    for (const AppExclusionFeature f : allAppExclusionFeatures) EXPECT_EQ(appExclusionFeatureFromString(toString(f)), f);
    // The texts are spelled out because the round trips above would still pass if both directions
    // were renamed together, and settings already stored would then no longer be read.
    EXPECT_EQ(toString(TriggerButtonType::leftMouseWithOption), "leftMouseWithOption");
    EXPECT_EQ(toString(AppExclusionFeature::windowAndTrackpad), "windowAndTrackpad");
    EXPECT_EQ(displayNameKey(TriggerButtonType::middleMouse), "trigger.middle_mouse");
    EXPECT_EQ(displayName(WindowShortcutScope::arrowsOnly), L10n::tr("snap.shortcut_scope.arrows_only"));
    EXPECT_EQ(shortDisplayName(AppExclusionFeature::pointerSpeed), L10n::tr("general.ignored_apps.feature_short.pointer_speed"));
}

TEST(WindowDragModifier, FlagTests) {
    using M = WindowDragModifier;
    constexpr M::EventFlags capsLock = 0x10000;
    constexpr M::EventFlags shift = M::shiftFlag, control = M::controlFlag, option = M::optionFlag, command = M::commandFlag,
                            fn = M::secondaryFnFlag;
    const M opt = M::option;
    // Caps Lock and Fn are ignored for an Option drag. Shift is not, because Option with Shift and
    // the left button means resizing, and one drag must not count as both.
    EXPECT_TRUE(opt.matchesMoveFlags(option | capsLock));
    EXPECT_TRUE(opt.matchesMoveFlags(option | fn));
    EXPECT_FALSE(opt.matchesMoveFlags(option | shift));
    EXPECT_TRUE(opt.matchesResizeShiftLeftDragFlags(option | shift));
    EXPECT_TRUE(opt.matchesResizeRightDragFlags(option));

    const M globe = M::fnGlobe;
    // For this modifier Fn is the required key, so it can't be ignored as above. Command spoils
    // the match, and Shift without Fn is not enough to resize.
    EXPECT_TRUE(globe.matchesMoveFlags(fn));
    EXPECT_FALSE(globe.matchesMoveFlags(fn | command));
    EXPECT_TRUE(globe.matchesResizeShiftLeftDragFlags(fn | shift));
    EXPECT_FALSE(globe.matchesResizeShiftLeftDragFlags(shift));

    const M ctrlOpt = M::controlOption;
    // Scrubbing clears the modifier's own bits, here Control and Option. The second argument
    // decides whether Shift goes too; Caps Lock stays in both cases.
    EXPECT_EQ(ctrlOpt.scrubbedEventFlags(control | option | shift | capsLock, false), shift | capsLock);
    EXPECT_EQ(ctrlOpt.scrubbedEventFlags(control | option | shift | capsLock, true), capsLock);
    // The two required bits combined: 0x80000 for Option and 0x100000 for Command.
    EXPECT_EQ(M(M::optionCommand).requiredCGFlags(), 0x180000u);

    EXPECT_TRUE(opt.conflictsWithGestureTrigger(TriggerButtonType::leftMouseWithOption));
    EXPECT_FALSE(opt.conflictsWithGestureTrigger(TriggerButtonType::leftMouseWithCommand));
    EXPECT_TRUE(M(M::command).conflictsWithGestureTrigger(TriggerButtonType::leftMouseWithCommand));
    EXPECT_FALSE(M(M::controlCommand).conflictsWithGestureTrigger(TriggerButtonType::leftMouseWithControl));
}

TEST(CornerScrollPreferences, DefaultsDerivedValuesAndJSON) {
    const CornerScrollPreferences empty = CornerScrollPreferences::decode(json::object());
    EXPECT_EQ(empty, CornerScrollPreferences{});
    EXPECT_FALSE(empty.hasAnyConfiguredCorner());

    CornerScrollPreferences p;
    // Finite sizes are held between 16 and 64, so 10 gives 16 and 100 gives 64. Infinity and NaN
    // give 28, the size the classic preset writes, so infinity must be caught before the upper
    // limit turns it into 64.
    for (const auto& [size, effective] : std::vector<std::pair<double, double>>{
             {10, 16}, {100, 64}, {40, 40}, {std::numeric_limits<double>::infinity(), 28}, {std::numeric_limits<double>::quiet_NaN(), 28}}) {
        p.cornerZoneSize = size;
        EXPECT_EQ(p.effectiveCornerZoneSize(), effective) << size;
    }
    CornerScrollPreferences classicish = CornerScrollPreferences::classicPreset();
    // Whether the preset is in use depends on the corner actions, so a changed zone size or
    // direction still counts as classic.
    classicish.cornerZoneSize = 40;
    classicish.invertDirection = true;
    EXPECT_TRUE(classicish.isClassicPreset());
    EXPECT_TRUE(classicish.usesBrightnessAction());
    EXPECT_EQ(CornerScrollPreferences::classicPreset().encode(),
              json::parse(R"({"topLeft":"none","topRight":"brightness","bottomLeft":"none","bottomRight":"volume","cornerZoneSize":28.0,"invertDirection":false})"));
    EXPECT_THROW(CornerScrollPreferences::decode(json{{"topLeft", "loud"}}), ConfigurationCodingError);
}
