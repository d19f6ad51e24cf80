#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <bitset>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// A feature that can be switched off for one application.
enum class AppExclusionFeature {
    mouseGestures,
    sideButtons,
    scrollInversion,
    smoothScrolling,
    cornerScroll,
    pointerSpeed,
    windowAndTrackpad,
};

inline constexpr std::array<AppExclusionFeature, 7> allAppExclusionFeatures{
    AppExclusionFeature::mouseGestures,   AppExclusionFeature::sideButtons,  AppExclusionFeature::scrollInversion,
    AppExclusionFeature::smoothScrolling, AppExclusionFeature::cornerScroll, AppExclusionFeature::pointerSpeed,
    AppExclusionFeature::windowAndTrackpad};

std::string_view toString(AppExclusionFeature feature);
// Case-sensitive.
std::optional<AppExclusionFeature> appExclusionFeatureFromString(std::string_view raw);
std::string displayName(AppExclusionFeature feature);
std::string shortDisplayName(AppExclusionFeature feature);

// Which features stay off for an excluded application.
struct AppExclusionPolicy {
    // Indexed by the feature's position in allAppExclusionFeatures.
    std::bitset<7> disabledFeatures;

    AppExclusionPolicy() = default;
    AppExclusionPolicy(std::initializer_list<AppExclusionFeature> disabled);

    static AppExclusionPolicy blockAll();
    // Everything off except the reversed mouse-scroll direction.
    static AppExclusionPolicy gameKeepScrollInversion();
    static AppExclusionPolicy allowAll();

    bool isBlockAll() const;
    bool isGameKeepScrollInversion() const;
    bool isEmpty() const;
    // The features left on, in declaration order.
    std::vector<AppExclusionFeature> enabledFeatures() const;
    bool disables(AppExclusionFeature feature) const;
    AppExclusionPolicy unionWith(const AppExclusionPolicy& other) const;
    void setDisabled(bool disabled, AppExclusionFeature feature);

    // {"disabledFeatures": [...]}: a missing key disables everything, unknown feature texts are
    // skipped, anything but an array of strings fails. Throws ConfigurationCodingError.
    static AppExclusionPolicy decode(const nlohmann::json& json);
    // Lists the disabled features in declaration order, so equal policies give equal text.
    nlohmann::json encode() const;

    bool operator==(const AppExclusionPolicy&) const = default;
};

void to_json(nlohmann::json& json, const AppExclusionPolicy& value);
void from_json(const nlohmann::json& json, AppExclusionPolicy& value);

} // namespace morvane

template <>
struct std::hash<morvane::AppExclusionPolicy> {
    std::size_t operator()(const morvane::AppExclusionPolicy& value) const noexcept {
        return std::hash<std::bitset<7>>{}(value.disabledFeatures);
    }
};
