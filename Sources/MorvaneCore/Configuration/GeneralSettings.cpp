/*
 * Reads, writes and hashes the general settings record and answers a few questions derived from
 * several of its fields. Decoding begins with a default record and lets each present key replace
 * one field, so older or partial records load, while one malformed value makes the whole decode
 * throw. Encoding writes every key that decoding reads, under the same names, so a new setting has
 * to be added to decode, encode and the hash together. Apart from the pointer speed, numbers are
 * kept as stored, without a range check on reading.
 */
#include "MorvaneCore/Configuration/GeneralSettings.hpp"

#include "MorvaneCore/Configuration/ConfigurationCoding.hpp"
#include "MorvaneCore/Foundation/Support/HashCombine.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace morvane {

using namespace ConfigurationCoding;

// NaN needs its own answer because std::max and std::min, with the arguments in this order, would
// hand it back unchanged. Everything else lands within 0.25 to 3: 0.1 gives 0.25, 5 gives 3, and
// positive infinity gives 3 as well.
double GeneralSettings::clampedPointerSpeed(double speed) {
    if (std::isnan(speed)) return 0.25;
    return std::min(std::max(speed, 0.25), 3.0);
}

// The stored gap is left alone and limited at each call: -4 gives 0 and 50 gives 32. Unlike the
// pointer speed, an infinite gap does not go to the upper limit but falls back to 0.
double GeneralSettings::effectiveWindowSnapPadding() const {
    if (!std::isfinite(windowSnapGap)) return 0;
    return std::clamp(windowSnapGap, 0.0, 32.0);
}

// True with an empty list as long as the built-in protection is on. Entries in ignoredAppPolicies
// do not count here, so a policy without a listed identifier leaves the answer unchanged.
bool GeneralSettings::hasAnyAppExclusions() const {
    return !ignoredBundleIdentifiers.empty() || enableBuiltInGameAndCADProtection;
}

// The hints depend on the passive coach: with the coach off, the answer is false whatever the hint
// setting says, and that setting keeps its value for when the coach returns.
bool GeneralSettings::clickCoachHintsEnabled() const { return showClickCoachHints && enablePassiveClickCoach; }

// The modifier matters only while dragging or resizing is on, so with both off there is no
// conflict, whichever trigger button is chosen. One of the two being on is enough for the
// comparison.
bool GeneralSettings::hasAnywhereDragGestureTriggerConflict() const {
    if (!enableAnywhereWindowDrag && !enableAnywhereWindowResize) return false;
    return anywhereWindowDragModifier.conflictsWithGestureTrigger(triggerButton);
}

// The record is built in a local value, so a throw part way leaves the caller with no half-read
// settings. Keys that are not read here are ignored and will be absent when the record is written
// again.
GeneralSettings GeneralSettings::decode(const nlohmann::json& json) {
    requireObject(json);
    GeneralSettings s;
    // These four helpers make a reader for one field of the matching type. Each reader holds a
    // reference into the local record, which is fine because readIfPresent runs it before
    // returning. The type must match exactly: a stored 1 or "true" for a Boolean fails instead of
    // being converted.
    const auto boolean = [](bool& field) { return [&field](const Json& j) { field = decodeBool(j); }; };
    const auto number = [](double& field) { return [&field](const Json& j) { field = decodeDouble(j); }; };
    const auto text = [](std::string& field) { return [&field](const Json& j) { field = decodeString(j); }; };
    const auto textList = [](std::vector<std::string>& field) { return [&field](const Json& j) { field = decodeStringList(j); }; };

    // Enumerations are stored as text. Text that fromString does not know raises a data-corrupted
    // error at "appLanguage" and does not fall back to the default.
    readIfPresent(json, "appLanguage", [&](const Json& j) { s.appLanguage = decodeRawValue<AppLanguage>(j, app_language::fromString); });
    readIfPresent(json, "triggerButton",
                  [&](const Json& j) { s.triggerButton = decodeRawValue<TriggerButtonType>(j, triggerButtonTypeFromString); });
    readIfPresent(json, "minStrokeDistance", number(s.minStrokeDistance));
    readIfPresent(json, "trailColorHex", text(s.trailColorHex));
    readIfPresent(json, "trailWidth", number(s.trailWidth));
    readIfPresent(json, "showGestureTrail", boolean(s.showGestureTrail));
    readIfPresent(json, "showActionHUD", boolean(s.showActionHUD));
    readIfPresent(json, "enableWindowSnapping", boolean(s.enableWindowSnapping));
    readIfPresent(json, "enableWindowShortcuts", boolean(s.enableWindowShortcuts));
    readIfPresent(json, "launchAtLogin", boolean(s.launchAtLogin));
    readIfPresent(json, "soundFeedback", boolean(s.soundFeedback));
    // A present list replaces the default list as a whole, without merging: an empty array gives
    // an empty list, while a missing key or null keeps the default. The other text lists behave
    // the same way.
    readIfPresent(json, "ignoredBundleIdentifiers", textList(s.ignoredBundleIdentifiers));
    // The object's keys are the entries themselves, so they cannot be checked against a fixed set
    // of names. Each policy is read under its own key, which puts the entry on the error path, as
    // in "ignoredAppPolicies.<entry>", and one bad policy fails the whole record.
    readIfPresent(json, "ignoredAppPolicies", [&](const Json& j) {
        requireObject(j);
        for (const auto& [entry, policy] : j.items()) {
            readValue(entry, policy, [&](const Json& p) { s.ignoredAppPolicies.emplace(entry, AppExclusionPolicy::decode(p)); });
        }
    });
    readIfPresent(json, "enableBuiltInGameAndCADProtection", boolean(s.enableBuiltInGameAndCADProtection));
    readIfPresent(json, "enableBehaviorJournal", boolean(s.enableBehaviorJournal));
    readIfPresent(json, "enablePassiveClickCoach", boolean(s.enablePassiveClickCoach));
    readIfPresent(json, "showClickCoachHints", boolean(s.showClickCoachHints));
    readIfPresent(json, "enableShortcutDiscoveryCoach", boolean(s.enableShortcutDiscoveryCoach));
    // Read as a 64-bit integer: 3 and 3.0 both give 3, while 3.5 is an error. Zero and negative
    // numbers are accepted as they are.
    readIfPresent(json, "shortcutDiscoveryThreshold", [&](const Json& j) { s.shortcutDiscoveryThreshold = decodeInt64(j); });
    readIfPresent(json, "windowSnapPreset", text(s.windowSnapPreset));
    readIfPresent(json, "enableAutoFocusOnWindowClose", boolean(s.enableAutoFocusOnWindowClose));
    readIfPresent(json, "enableTrackpadGestures", boolean(s.enableTrackpadGestures));
    readIfPresent(json, "suppressedDefaultPatterns", textList(s.suppressedDefaultPatterns));
    readIfPresent(json, "invertMouseScrollDirection", boolean(s.invertMouseScrollDirection));
    readIfPresent(json, "enableSmoothMouseScrolling", boolean(s.enableSmoothMouseScrolling));
    readIfPresent(json, "smoothScrollSpeed", number(s.smoothScrollSpeed));
    readIfPresent(json, "hudInstantDismiss", boolean(s.hudInstantDismiss));
    readIfPresent(json, "enableEdgeScrollControl", boolean(s.enableEdgeScrollControl));
    // The nested record applies its own defaults, so an object holding just "topLeft" leaves its
    // other fields at their defaults. A bad action there is reported at "cornerScroll.topLeft".
    readIfPresent(json, "cornerScroll", [&](const Json& j) { s.cornerScroll = CornerScrollPreferences::decode(j); });
    readIfPresent(json, "externalMousePointerSpeed", number(s.externalMousePointerSpeed));
    // Runs whether or not the key was present, and must follow the read to have an effect on a
    // stored value: 5 in the record becomes 3 in the result.
    s.externalMousePointerSpeed = clampedPointerSpeed(s.externalMousePointerSpeed);
    readIfPresent(json, "disableMouseAcceleration", boolean(s.disableMouseAcceleration));
    readIfPresent(json, "enableSmoothTrail", boolean(s.enableSmoothTrail));
    // Kept as read, even when negative or very large; effectiveWindowSnapPadding applies the
    // limits, so code that needs a usable gap should call it and not read the field.
    readIfPresent(json, "windowSnapGap", number(s.windowSnapGap));
    readIfPresent(json, "enableKeyboardShortcutLearning", boolean(s.enableKeyboardShortcutLearning));
    readIfPresent(json, "keyboardLearningExcludedBundleIdentifiers", textList(s.keyboardLearningExcludedBundleIdentifiers));
    readIfPresent(json, "showInDock", boolean(s.showInDock));
    readIfPresent(json, "enableAnywhereWindowDrag", boolean(s.enableAnywhereWindowDrag));
    readIfPresent(json, "enableAnywhereWindowResize", boolean(s.enableAnywhereWindowResize));
    // Goes through the modifier's raw value, the same form encode writes, so the two conversions
    // have to stay inverses of each other.
    readIfPresent(json, "anywhereWindowDragModifier", [&](const Json& j) {
        s.anywhereWindowDragModifier = decodeRawValue<WindowDragModifier>(j, WindowDragModifier::fromRawValue);
    });
    readIfPresent(json, "enableAnywhereDoubleClickMaximize", boolean(s.enableAnywhereDoubleClickMaximize));
    readIfPresent(json, "showAnywhereResizeIndicator", boolean(s.showAnywhereResizeIndicator));
    readIfPresent(json, "enableWebCanvasSmartBypass", boolean(s.enableWebCanvasSmartBypass));
    readIfPresent(json, "webCanvasBypassKeywords", textList(s.webCanvasBypassKeywords));
    readIfPresent(json, "enableGlobalEmergencyShortcuts", boolean(s.enableGlobalEmergencyShortcuts));
    readIfPresent(json, "holdRightClickForImmediateMenu", boolean(s.holdRightClickForImmediateMenu));
    readIfPresent(json, "windowShortcutScope",
                  [&](const Json& j) { s.windowShortcutScope = decodeRawValue<WindowShortcutScope>(j, windowShortcutScopeFromString); });
    readIfPresent(json, "autoYieldWindowShortcutsInIDEs", boolean(s.autoYieldWindowShortcutsInIDEs));
    return s;
}

// Writes all settings, including those still at their default, so a later change of a default does
// not alter a record saved before it. A non-finite number throws, and no JSON is returned.
nlohmann::json GeneralSettings::encode() const {
    // Takes the key a second time so that the error names the setting: a NaN trail width is
    // reported at "trailWidth" and not with an empty path.
    const auto number = [](std::string_view key, double value) { return writeValue(key, [&] { return encodeDouble(value); }); };
    // Starts as an object so that a record without policies stores {}; a default Json would be
    // null, which decoding treats as a missing key.
    Json policies = Json::object();
    for (const auto& [entry, policy] : ignoredAppPolicies) policies[entry] = policy.encode();

    // The order of the assignments does not show in the result, since nlohmann::json keeps object
    // keys sorted by default.
    Json j = Json::object();
    j["appLanguage"] = app_language::toString(appLanguage);
    j["triggerButton"] = toString(triggerButton);
    j["minStrokeDistance"] = number("minStrokeDistance", minStrokeDistance);
    j["trailColorHex"] = trailColorHex;
    j["trailWidth"] = number("trailWidth", trailWidth);
    j["showGestureTrail"] = showGestureTrail;
    j["showActionHUD"] = showActionHUD;
    j["enableWindowSnapping"] = enableWindowSnapping;
    j["enableWindowShortcuts"] = enableWindowShortcuts;
    j["launchAtLogin"] = launchAtLogin;
    j["soundFeedback"] = soundFeedback;
    j["ignoredBundleIdentifiers"] = ignoredBundleIdentifiers;
    j["ignoredAppPolicies"] = std::move(policies);
    j["enableBuiltInGameAndCADProtection"] = enableBuiltInGameAndCADProtection;
    j["enableBehaviorJournal"] = enableBehaviorJournal;
    j["enablePassiveClickCoach"] = enablePassiveClickCoach;
    j["showClickCoachHints"] = showClickCoachHints;
    j["enableShortcutDiscoveryCoach"] = enableShortcutDiscoveryCoach;
    j["shortcutDiscoveryThreshold"] = shortcutDiscoveryThreshold;
    j["windowSnapPreset"] = windowSnapPreset;
    j["enableAutoFocusOnWindowClose"] = enableAutoFocusOnWindowClose;
    j["enableTrackpadGestures"] = enableTrackpadGestures;
    j["suppressedDefaultPatterns"] = suppressedDefaultPatterns;
    j["invertMouseScrollDirection"] = invertMouseScrollDirection;
    j["enableSmoothMouseScrolling"] = enableSmoothMouseScrolling;
    j["smoothScrollSpeed"] = number("smoothScrollSpeed", smoothScrollSpeed);
    j["hudInstantDismiss"] = hudInstantDismiss;
    j["enableEdgeScrollControl"] = enableEdgeScrollControl;
    // The wrapper adds the outer key to a failure inside, so a non-finite zone size is reported at
    // "cornerScroll.cornerZoneSize".
    j["cornerScroll"] = writeValue("cornerScroll", [&] { return cornerScroll.encode(); });
    // Not clamped on writing: a speed of 5 set in memory is stored as 5 and comes back as 3 when
    // the record is decoded.
    j["externalMousePointerSpeed"] = number("externalMousePointerSpeed", externalMousePointerSpeed);
    j["disableMouseAcceleration"] = disableMouseAcceleration;
    j["enableSmoothTrail"] = enableSmoothTrail;
    j["windowSnapGap"] = number("windowSnapGap", windowSnapGap);
    j["enableKeyboardShortcutLearning"] = enableKeyboardShortcutLearning;
    j["keyboardLearningExcludedBundleIdentifiers"] = keyboardLearningExcludedBundleIdentifiers;
    j["showInDock"] = showInDock;
    j["enableAnywhereWindowDrag"] = enableAnywhereWindowDrag;
    j["enableAnywhereWindowResize"] = enableAnywhereWindowResize;
    j["anywhereWindowDragModifier"] = anywhereWindowDragModifier.rawValue();
    j["enableAnywhereDoubleClickMaximize"] = enableAnywhereDoubleClickMaximize;
    j["showAnywhereResizeIndicator"] = showAnywhereResizeIndicator;
    j["enableWebCanvasSmartBypass"] = enableWebCanvasSmartBypass;
    j["webCanvasBypassKeywords"] = webCanvasBypassKeywords;
    j["enableGlobalEmergencyShortcuts"] = enableGlobalEmergencyShortcuts;
    j["holdRightClickForImmediateMenu"] = holdRightClickForImmediateMenu;
    j["windowShortcutScope"] = toString(windowShortcutScope);
    j["autoYieldWindowShortcutsInIDEs"] = autoYieldWindowShortcutsInIDEs;
    return j;
}

void to_json(nlohmann::json& json, const GeneralSettings& value) { json = value.encode(); }
// The assignment happens after decode has returned, so a failed read leaves the target as it was.
// A successful one replaces it entirely; fields missing from the JSON take their defaults, not the
// target's previous values.
void from_json(const nlohmann::json& json, GeneralSettings& value) { value = GeneralSettings::decode(json); }

} // namespace morvane

// Takes the values as stored, not the limited ones, so gaps of 40 and 50 count as different
// although both are used as 32. Leaving a setting out would make records that differ only there
// share a hash, which costs speed but not correctness. Being noexcept, it ends the program if
// hashing a field throws.
std::size_t std::hash<morvane::GeneralSettings>::operator()(const morvane::GeneralSettings& s) const noexcept {
    morvane::HashCombine h;
    h.add(s.appLanguage).add(s.triggerButton).add(s.minStrokeDistance).add(s.trailColorHex).add(s.trailWidth);
    h.add(s.showGestureTrail).add(s.showActionHUD).add(s.enableWindowSnapping).add(s.enableWindowShortcuts);
    h.add(s.launchAtLogin).add(s.soundFeedback).add(s.ignoredBundleIdentifiers).add(s.ignoredAppPolicies);
    h.add(s.enableBuiltInGameAndCADProtection).add(s.enableBehaviorJournal).add(s.enablePassiveClickCoach);
    h.add(s.showClickCoachHints).add(s.enableShortcutDiscoveryCoach).add(s.shortcutDiscoveryThreshold);
    h.add(s.windowSnapPreset).add(s.enableAutoFocusOnWindowClose).add(s.enableTrackpadGestures);
    h.add(s.suppressedDefaultPatterns).add(s.invertMouseScrollDirection).add(s.enableSmoothMouseScrolling);
    h.add(s.smoothScrollSpeed).add(s.hudInstantDismiss).add(s.enableEdgeScrollControl).add(s.cornerScroll);
    h.add(s.externalMousePointerSpeed).add(s.disableMouseAcceleration).add(s.enableSmoothTrail).add(s.windowSnapGap);
    h.add(s.enableKeyboardShortcutLearning).add(s.keyboardLearningExcludedBundleIdentifiers).add(s.showInDock);
    h.add(s.enableAnywhereWindowDrag).add(s.enableAnywhereWindowResize).add(s.anywhereWindowDragModifier);
    h.add(s.enableAnywhereDoubleClickMaximize).add(s.showAnywhereResizeIndicator).add(s.enableWebCanvasSmartBypass);
    h.add(s.webCanvasBypassKeywords).add(s.enableGlobalEmergencyShortcuts).add(s.holdRightClickForImmediateMenu);
    h.add(s.windowShortcutScope).add(s.autoYieldWindowShortcutsInIDEs);
    return h.value;
}
