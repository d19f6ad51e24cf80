/*
 * Holds one action per screen corner with a zone size and a direction flag, and converts them to
 * and from JSON. Decoding starts from the default values and overwrites those whose keys are
 * present, so partial records are accepted while a wrong type or unknown action text fails the
 * whole record. The size is stored and compared as given; limits apply when
 * effectiveCornerZoneSize is asked for it.
 */
#include "MorvaneCore/Configuration/CornerScrollPreferences.hpp"

#include "MorvaneCore/Configuration/ConfigurationCoding.hpp"
#include "MorvaneCore/Foundation/Support/HashCombine.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace morvane {

using namespace ConfigurationCoding;

CornerScrollPreferences CornerScrollPreferences::classicPreset() {
    // The values are positional: top left, top right, bottom left, bottom right, size, direction.
    // Reordering the fields of the struct would silently move the actions to other corners.
    return {EdgeScrollAction::none, EdgeScrollAction::brightness, EdgeScrollAction::none, EdgeScrollAction::volume, 28, false};
}

double CornerScrollPreferences::effectiveCornerZoneSize() const {
    // std::clamp would pass NaN through, and infinity would become 64, so both are caught first.
    // Finite sizes go to the nearer limit: 10 gives 16 and 100 gives 64.
    if (!std::isfinite(cornerZoneSize)) return 28;
    return std::clamp(cornerZoneSize, 16.0, 64.0);
}

bool CornerScrollPreferences::hasAnyConfiguredCorner() const {
    return topLeft != EdgeScrollAction::none || topRight != EdgeScrollAction::none || bottomLeft != EdgeScrollAction::none ||
           bottomRight != EdgeScrollAction::none;
}

bool CornerScrollPreferences::usesBrightnessAction() const {
    return topLeft == EdgeScrollAction::brightness || topRight == EdgeScrollAction::brightness ||
           bottomLeft == EdgeScrollAction::brightness || bottomRight == EdgeScrollAction::brightness;
}

// A preset whose size was changed to 40 or whose direction was inverted still counts as classic.
bool CornerScrollPreferences::isClassicPreset() const {
    const CornerScrollPreferences classic = classicPreset();
    return topLeft == classic.topLeft && topRight == classic.topRight && bottomLeft == classic.bottomLeft &&
           bottomRight == classic.bottomRight;
}

CornerScrollPreferences CornerScrollPreferences::decode(const nlohmann::json& json) {
    requireObject(json);
    CornerScrollPreferences value;
    // Builds a reader bound to one field; the reference stays valid because the reader is used up
    // within the same statement.
    const auto corner = [](EdgeScrollAction& field) {
        return [&field](const Json& j) { field = decodeRawValue<EdgeScrollAction>(j, edgeScrollActionFromString); };
    };
    readIfPresent(json, "topLeft", corner(value.topLeft));
    readIfPresent(json, "topRight", corner(value.topRight));
    readIfPresent(json, "bottomLeft", corner(value.bottomLeft));
    readIfPresent(json, "bottomRight", corner(value.bottomRight));
    readIfPresent(json, "cornerZoneSize", [&](const Json& j) { value.cornerZoneSize = decodeDouble(j); });
    readIfPresent(json, "invertDirection", [&](const Json& j) { value.invertDirection = decodeBool(j); });
    return value;
}

nlohmann::json CornerScrollPreferences::encode() const {
    Json json = Json::object();
    json["topLeft"] = toString(topLeft);
    json["topRight"] = toString(topRight);
    json["bottomLeft"] = toString(bottomLeft);
    json["bottomRight"] = toString(bottomRight);
    // The raw size is written, not the limited one, so 100 is stored as 100; a non-finite size
    // fails under this key.
    json["cornerZoneSize"] = writeValue("cornerZoneSize", [&] { return encodeDouble(cornerZoneSize); });
    json["invertDirection"] = invertDirection;
    return json;
}

void to_json(nlohmann::json& json, const CornerScrollPreferences& value) { json = value.encode(); }
void from_json(const nlohmann::json& json, CornerScrollPreferences& value) { value = CornerScrollPreferences::decode(json); }

} // namespace morvane

std::size_t std::hash<morvane::CornerScrollPreferences>::operator()(const morvane::CornerScrollPreferences& v) const noexcept {
    morvane::HashCombine hash;
    hash.add(v.topLeft).add(v.topRight).add(v.bottomLeft).add(v.bottomRight).add(v.cornerZoneSize).add(v.invertDirection);
    return hash.value;
}
