/*
 * Keeps the switched-off features of an application as a set of bits and translates them to stored
 * texts and localized names. A feature's enum value is its bit position, and the text table lists
 * its rows in the same order, so enum, table and allAppExclusionFeatures have to change together.
 * The presets and the decoder start from a full or an empty set and flip single bits through
 * setDisabled. Reading treats an absent list as everything off, which is why writing puts the list
 * out even when it is empty.
 */
#include "MorvaneCore/Configuration/AppExclusionPolicy.hpp"

#include "MorvaneCore/Foundation/Support/RawStringCatalog.hpp"
#include "MorvaneCore/Configuration/ConfigurationCoding.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <nlohmann/json.hpp>

namespace morvane {

using namespace ConfigurationCoding;

namespace {

// The values run from 0 to 6, so scrollInversion is bit 2. An eighth feature needs a wider bitset:
// set and test throw std::out_of_range for a position past the end.
std::size_t indexOf(AppExclusionFeature feature) { return static_cast<std::size_t>(feature); }

// The display key column holds the suffix shared by the long and the short display key.
constexpr RawStringCatalog<AppExclusionFeature, 7> features{{{
    {"mouseGestures", "mouse_gestures"},
    {"sideButtons", "side_buttons"},
    {"scrollInversion", "scroll_inversion"},
    {"smoothScrolling", "smooth_scrolling"},
    {"cornerScroll", "corner_scroll"},
    {"pointerSpeed", "pointer_speed"},
    {"windowAndTrackpad", "window_and_trackpad"},
}}};

} // namespace

// These texts are the stored form. Renaming one makes decode skip it in existing configurations,
// which turns the feature back on for those applications.
std::string_view toString(AppExclusionFeature feature) { return features.raw(feature); }
std::optional<AppExclusionFeature> appExclusionFeatureFromString(std::string_view raw) { return features.parse(raw); }

// The key is put together at run time, for example "general.ignored_apps.feature.mouse_gestures",
// so a search of the sources for the whole key does not lead here.
std::string displayName(AppExclusionFeature feature) {
    return L10n::tr("general.ignored_apps.feature." + std::string(features.displayKey(feature)));
}

std::string shortDisplayName(AppExclusionFeature feature) {
    return L10n::tr("general.ignored_apps.feature_short." + std::string(features.displayKey(feature)));
}

AppExclusionPolicy::AppExclusionPolicy(std::initializer_list<AppExclusionFeature> disabled) {
    for (const AppExclusionFeature feature : disabled) disabledFeatures.set(indexOf(feature));
}

AppExclusionPolicy AppExclusionPolicy::blockAll() {
    AppExclusionPolicy policy;
    policy.disabledFeatures.set();
    return policy;
}

AppExclusionPolicy AppExclusionPolicy::gameKeepScrollInversion() {
    // Derived from blockAll, so a newly added feature is off in this preset too.
    AppExclusionPolicy policy = blockAll();
    policy.setDisabled(false, AppExclusionFeature::scrollInversion);
    return policy;
}

AppExclusionPolicy AppExclusionPolicy::allowAll() { return {}; }

bool AppExclusionPolicy::isBlockAll() const { return disabledFeatures.all(); }
bool AppExclusionPolicy::isGameKeepScrollInversion() const { return *this == gameKeepScrollInversion(); }
bool AppExclusionPolicy::isEmpty() const { return disabledFeatures.none(); }

std::vector<AppExclusionFeature> AppExclusionPolicy::enabledFeatures() const {
    // Hides the text catalog of the same name within this function.
    std::vector<AppExclusionFeature> features;
    for (const AppExclusionFeature feature : allAppExclusionFeatures) {
        if (!disables(feature)) features.push_back(feature);
    }
    return features;
}

bool AppExclusionPolicy::disables(AppExclusionFeature feature) const { return disabledFeatures.test(indexOf(feature)); }

// A feature is off in the result if either policy switches it off; neither operand changes.
AppExclusionPolicy AppExclusionPolicy::unionWith(const AppExclusionPolicy& other) const {
    AppExclusionPolicy result;
    result.disabledFeatures = disabledFeatures | other.disabledFeatures;
    return result;
}

void AppExclusionPolicy::setDisabled(bool disabled, AppExclusionFeature feature) { disabledFeatures.set(indexOf(feature), disabled); }

AppExclusionPolicy AppExclusionPolicy::decode(const nlohmann::json& json) {
    requireObject(json);
    AppExclusionPolicy policy = blockAll();
    readIfPresent(json, "disabledFeatures", [&](const Json& list) {
        // A present list replaces the block-all start: [] disables nothing, and
        // ["scrollInversion", "other"] disables scrollInversion alone. Repeated names set the same
        // bit again.
        policy = allowAll();
        for (const std::string& raw : decodeStringList(list)) {
            if (const auto feature = appExclusionFeatureFromString(raw)) policy.setDisabled(true, *feature);
        }
    });
    return policy;
}

nlohmann::json AppExclusionPolicy::encode() const {
    Json list = Json::array();
    for (const AppExclusionFeature feature : allAppExclusionFeatures) {
        if (disables(feature)) list.push_back(toString(feature));
    }
    // The key is written even for an empty list, since leaving it out would read back as
    // everything disabled.
    return Json{{"disabledFeatures", std::move(list)}};
}

void to_json(nlohmann::json& json, const AppExclusionPolicy& value) { json = value.encode(); }
void from_json(const nlohmann::json& json, AppExclusionPolicy& value) { value = AppExclusionPolicy::decode(json); }

} // namespace morvane
