#pragma once

#include "MorvaneCore/Configuration/SettingEnumerations.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <functional>

namespace morvane {

// What scrolling in each screen corner does, how large the corner zones are and whether the
// direction is reversed.
struct CornerScrollPreferences {
    EdgeScrollAction topLeft = EdgeScrollAction::none;
    EdgeScrollAction topRight = EdgeScrollAction::none;
    EdgeScrollAction bottomLeft = EdgeScrollAction::none;
    EdgeScrollAction bottomRight = EdgeScrollAction::none;
    double cornerZoneSize = 28; // as stored; users read effectiveCornerZoneSize
    bool invertDirection = false;

    // Brightness top right, volume bottom right.
    static CornerScrollPreferences classicPreset();

    // 28 for a non-finite size, otherwise the size within 16 to 64.
    double effectiveCornerZoneSize() const;
    bool hasAnyConfiguredCorner() const;
    bool usesBrightnessAction() const;
    // Compares the four corner actions only.
    bool isClassicPreset() const;

    // Throws ConfigurationCodingError.
    static CornerScrollPreferences decode(const nlohmann::json& json);
    nlohmann::json encode() const;

    bool operator==(const CornerScrollPreferences&) const = default;
};

void to_json(nlohmann::json& json, const CornerScrollPreferences& value);
void from_json(const nlohmann::json& json, CornerScrollPreferences& value);

} // namespace morvane

template <>
struct std::hash<morvane::CornerScrollPreferences> {
    std::size_t operator()(const morvane::CornerScrollPreferences& value) const noexcept;
};
