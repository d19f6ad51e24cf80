#include "MorvaneCore/Configuration/AppExclusionPolicy.hpp"

#include "MorvaneCore/Configuration/ConfigurationCoding.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

namespace morvane {

using namespace ConfigurationCoding;

namespace {

std::size_t indexOf(AppExclusionFeature feature) { return static_cast<std::size_t>(feature); }

std::string_view keySuffix(AppExclusionFeature feature) {
    switch (feature) {
    case AppExclusionFeature::mouseGestures: return "mouse_gestures";
    case AppExclusionFeature::sideButtons: return "side_buttons";
    case AppExclusionFeature::scrollInversion: return "scroll_inversion";
    case AppExclusionFeature::smoothScrolling: return "smooth_scrolling";
    case AppExclusionFeature::cornerScroll: return "corner_scroll";
    case AppExclusionFeature::pointerSpeed: return "pointer_speed";
    case AppExclusionFeature::windowAndTrackpad: return "window_and_trackpad";
    }
    return "mouse_gestures";
}

} // namespace

std::string_view toString(AppExclusionFeature feature) {
    switch (feature) {
    case AppExclusionFeature::mouseGestures: return "mouseGestures";
    case AppExclusionFeature::sideButtons: return "sideButtons";
    case AppExclusionFeature::scrollInversion: return "scrollInversion";
    case AppExclusionFeature::smoothScrolling: return "smoothScrolling";
    case AppExclusionFeature::cornerScroll: return "cornerScroll";
    case AppExclusionFeature::pointerSpeed: return "pointerSpeed";
    case AppExclusionFeature::windowAndTrackpad: return "windowAndTrackpad";
    }
    return "mouseGestures";
}

std::optional<AppExclusionFeature> appExclusionFeatureFromString(std::string_view raw) {
    for (const AppExclusionFeature feature : allAppExclusionFeatures) {
        if (toString(feature) == raw) return feature;
    }
    return std::nullopt;
}

std::string displayName(AppExclusionFeature feature) {
    return L10n::tr("general.ignored_apps.feature." + std::string(keySuffix(feature)));
}

std::string shortDisplayName(AppExclusionFeature feature) {
    return L10n::tr("general.ignored_apps.feature_short." + std::string(keySuffix(feature)));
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
    AppExclusionPolicy policy = blockAll();
    policy.setDisabled(false, AppExclusionFeature::scrollInversion);
    return policy;
}

AppExclusionPolicy AppExclusionPolicy::allowAll() { return {}; }

bool AppExclusionPolicy::isBlockAll() const { return disabledFeatures.all(); }
bool AppExclusionPolicy::isGameKeepScrollInversion() const { return *this == gameKeepScrollInversion(); }
bool AppExclusionPolicy::isEmpty() const { return disabledFeatures.none(); }

std::vector<AppExclusionFeature> AppExclusionPolicy::enabledFeatures() const {
    std::vector<AppExclusionFeature> features;
    for (const AppExclusionFeature feature : allAppExclusionFeatures) {
        if (!disables(feature)) features.push_back(feature);
    }
    return features;
}

bool AppExclusionPolicy::disables(AppExclusionFeature feature) const { return disabledFeatures.test(indexOf(feature)); }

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
    return Json{{"disabledFeatures", std::move(list)}};
}

void to_json(nlohmann::json& json, const AppExclusionPolicy& value) { json = value.encode(); }
void from_json(const nlohmann::json& json, AppExclusionPolicy& value) { value = AppExclusionPolicy::decode(json); }

} // namespace morvane
