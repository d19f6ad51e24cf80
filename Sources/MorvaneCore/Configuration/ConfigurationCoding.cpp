/*
 * Turns single JSON values into C++ values and back, and raises one error type for whatever does
 * not fit. The readers throw with an empty coding path, because they do not know which key they
 * were called for; readValue and writeValue catch the error on the way out and put their key in
 * front. Records therefore call requireObject first, then read each key through the helpers that
 * wrap these functions.
 */
#include "MorvaneCore/Configuration/ConfigurationCoding.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace morvane {

// The base class copies the text before the member takes it over by move, so what() and
// description hold the same words.
ConfigurationCodingError::ConfigurationCodingError(Kind kind, std::string codingPath, std::string description)
    : std::runtime_error(description), kind(kind), codingPath(std::move(codingPath)), description(std::move(description)) {}

// Paths grow from the innermost key outwards: a failure at "0" passed through "rules" and then
// "profiles" ends as "profiles.rules.0". The original error stays unchanged.
ConfigurationCodingError ConfigurationCodingError::inside(std::string_view key) const {
    std::string path(key);
    if (!codingPath.empty()) path += "." + codingPath;
    return ConfigurationCodingError(kind, std::move(path), description);
}

namespace ConfigurationCoding {

namespace {

std::string_view jsonTypeName(const Json& json) {
    if (json.is_boolean()) return "a Boolean";
    if (json.is_number()) return "a number";
    if (json.is_string()) return "a string";
    if (json.is_array()) return "an array";
    if (json.is_object()) return "an object";
    if (json.is_null()) return "null";
    return "an unsupported value";
}

} // namespace

void typeMismatch(std::string_view expected, const Json& found) {
    throw ConfigurationCodingError(ConfigurationCodingError::Kind::typeMismatch, "",
                                   "Expected " + std::string(expected) + " but found " + std::string(jsonTypeName(found)) + " instead.");
}

void dataCorrupted(std::string description) {
    throw ConfigurationCodingError(ConfigurationCodingError::Kind::dataCorrupted, "", std::move(description));
}

// On a value that is not an object, find gives end(), so a wrong container would look like a
// missing key; requireObject has to run before this.
const Json* presentValue(const Json& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

const Json& requireObject(const Json& json) {
    if (!json.is_object()) typeMismatch("an object", json);
    return json;
}

bool decodeBool(const Json& json) {
    if (!json.is_boolean()) typeMismatch("a Boolean", json);
    return json.get<bool>();
}

double decodeDouble(const Json& json) {
    if (!json.is_number()) typeMismatch("a number", json);
    return json.get<double>();
}

std::int64_t decodeInt64(const Json& json) {
    // This test comes first because is_number_integer is also true for unsigned numbers, and
    // reading one above the signed maximum that way would wrap to a negative value.
    if (json.is_number_unsigned()) {
        const auto value = json.get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            dataCorrupted("Number " + json.dump() + " does not fit in a 64-bit integer.");
        }
        return static_cast<std::int64_t>(value);
    }
    if (json.is_number_integer()) return json.get<std::int64_t>();
    if (json.is_number_float()) {
        // An integral number written with a fraction ("3.0") is still that integer.
        const double value = json.get<double>();
        // The upper bound is exclusive because the double is exactly 2^63, one more than the
        // largest signed value; the lower bound, -2^63, does fit. Casting outside this range would
        // be undefined.
        if (std::isfinite(value) && std::trunc(value) == value && value >= -9.2233720368547758e18 && value < 9.2233720368547758e18) {
            return static_cast<std::int64_t>(value);
        }
        dataCorrupted("Number " + json.dump() + " is not an integer.");
    }
    typeMismatch("an integer", json);
}

std::uint16_t decodeUInt16(const Json& json) {
    const std::int64_t value = decodeInt64(json);
    if (value < 0 || value > 0xFFFF) dataCorrupted("Number " + std::to_string(value) + " does not fit in an unsigned 16-bit integer.");
    return static_cast<std::uint16_t>(value);
}

std::string decodeString(const Json& json) {
    if (!json.is_string()) typeMismatch("a string", json);
    return json.get<std::string>();
}

std::vector<std::string> decodeStringList(const Json& json) {
    if (!json.is_array()) typeMismatch("an array", json);
    std::vector<std::string> list;
    list.reserve(json.size());
    for (std::size_t i = 0; i < json.size(); ++i) {
        // The index serves as the key, so a number in third place of a list under "names" is
        // reported at "names.2".
        readValue(std::to_string(i), json[i], [&](const Json& element) { list.push_back(decodeString(element)); });
    }
    return list;
}

std::map<std::string, std::string> decodeStringMap(const Json& json) {
    requireObject(json);
    std::map<std::string, std::string> map;
    for (const auto& [key, value] : json.items()) {
        readValue(key, value, [&](const Json& element) { map.emplace(key, decodeString(element)); });
    }
    return map;
}

Json encodeDouble(double value) {
    if (!std::isfinite(value)) {
        throw ConfigurationCodingError(ConfigurationCodingError::Kind::invalidValue, "",
                                       "Unable to encode the non-finite number " + std::to_string(value) + " in JSON.");
    }
    return Json(value);
}

} // namespace ConfigurationCoding

} // namespace morvane
