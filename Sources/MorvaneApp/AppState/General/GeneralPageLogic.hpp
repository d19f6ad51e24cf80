#pragma once

#include "MorvaneApp/AppState/General/GeneralSettingsEffects.hpp"
#include "MorvaneApp/SettingsSessions/ConfigurationEditError.hpp"
#include "MorvaneApp/SettingsSessions/SettingsChange.hpp"
#include "MorvaneCore/Configuration/AppConfig.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {
class RuntimePrivacy;
}

namespace morvane::app {

class SettingsEditSession;
class AppState;

// The four pages of the settings window the General page serves, and the page that shows every card.
enum class GeneralPageScope { all, mouseAndScroll, triggerAndFeedback, excludedApps, systemPreferences };

enum class GeneralCard { top, stroke, sideButtons, toggles, excludedApps, backup };

// What the General page decides without a window: the cards of each scope, the values its
// controls store, the preset bands and the values it shows while writes are pending.
namespace GeneralPageLogic {

// The scope's cards, top to bottom.
std::vector<GeneralCard> cards(GeneralPageScope scope);
std::string_view titleKey(GeneralPageScope scope);
std::string_view subtitleKey(GeneralPageScope scope);

// Halves away from zero: 2.5 → 3, -2.5 → -3.
double roundHalfAway(double value);
// What a slider stores: pointer speed to 0.05, scroll speed to 0.1, the corner zone to a multiple
// of 4 within 16…64.
double storedPointerSpeed(double slider);
double storedScrollSpeed(double slider);
double storedCornerZoneSize(double slider);
// The corner zone shown: a value that is not a number shows 28, any other is clamped to 16…64.
double displayedCornerZoneSize(double stored);

// The value labels of the slider rows (from the raw slider value).
std::string formatDistance(double value);      // "23 px"
std::string formatTrailWidth(double value);    // "4.5 px"
std::string formatPointerSpeed(double value);  // "1.50x"
std::string formatScrollSpeed(double value);   // "1.0x"
std::string formatCornerZone(double value);    // "38 px"

// Stroke feel: 0 up to 21, 1 between, 2 from 34; the presets store 18, 25, 42.
int feelPresetIndex(double distance);
double distanceForFeelPreset(int index);
std::string_view feelPresetDescriptionKey(double distance);
// Trail thickness: 0 below 3.5, 1 up to 6, 2 above; the presets store 2.5, 4.5, 7.5.
int trailPresetIndex(double width);
double widthForTrailPreset(int index);

struct ColorPreset {
    std::string_view nameKey;
    std::string_view hex;
    double red, green, blue;
};
const std::array<ColorPreset, 6>& colorPresets();
// The swatch that stands for a stored colour text (compared upper-cased), if any.
std::optional<std::size_t> colorPresetIndex(std::string_view hex);

// The displayed general settings: stored values, with the draft of every key whose write is
// pending; the journal and shortcut learning show off when the consent gate denies them.
GeneralSettings displayedGeneral(const AppConfig& stored, const SettingsEditSession* session, const RuntimePrivacy* privacy);
// The displayed side-button mapping, the same rule for the eight side-button keys.
SideButtonMappingConfig displayedSideButtons(const AppConfig& stored, const SettingsEditSession* session);

// A keyed change of one general setting (none for a key that is not a field of that type).
std::optional<SettingsChange> boolChange(std::string_view key, bool value, SettingsChange::Effect effect = {},
                                         SettingsChange::AsyncEffect asyncEffect = {}, std::function<bool()> condition = {});
std::optional<SettingsChange> doubleChange(std::string_view key, double value);
std::optional<SettingsChange> textChange(std::string_view key, std::string value);
template <typename T>
std::optional<SettingsChange> valueChange(std::string_view key, T value) {
    const auto field = SettingFields::forKey<T>(key);
    if (!field) return std::nullopt;
    return SettingsChange::make<T>({}, *field, std::move(value), std::string(key));
}

// The one-line summary of an excluded application's policy and its colour.
struct PolicySummary {
    enum class Tone { secondary, accentBlue, accentOrange };
    std::string text;
    Tone tone = Tone::secondary;
    bool operator==(const PolicySummary&) const = default;
};
PolicySummary policySummary(const AppExclusionPolicy& policy);

// Edits of the excluded list go through the edit session like every other control, one key per
// application (so edits of two applications queue side by side while the same application's later
// edit replaces its earlier one): "ignoredApp:" and "ignoredAppPolicy:" followed by the identifier.
std::string ignoredAppKey(std::string_view identifier);
std::string ignoredPolicyKey(std::string_view identifier);
// Whether a key is one of those above.
bool isIgnoredListKey(std::string_view key);
// Adds (or removes) the identifier; `label` names the application on the save line.
SettingsChange ignoredAppChange(std::string identifier, bool ignored, std::string label);
// Stores the identifier's policy (the block-all policy removes its entry).
SettingsChange ignoredPolicyChange(std::string identifier, AppExclusionPolicy policy, std::string label);
// The stored excluded list and policies with every pending excluded-list draft applied.
GeneralSettings displayedIgnored(const AppConfig& stored, const SettingsEditSession* session);

// The message launch at login fails with after setting it to `enable` (none: it stands as asked).
std::optional<std::string> loginEffect(const GeneralSettingsEffects& effects, bool enable);

} // namespace GeneralPageLogic

} // namespace morvane::app
