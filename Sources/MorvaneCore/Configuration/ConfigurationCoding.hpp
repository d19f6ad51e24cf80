#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// Why a configuration value could not be read or written. The coding path is the dotted path of
// the failing value from the record being coded ("general.showInDock", "profiles.2.rules.0.id").
class ConfigurationCodingError : public std::runtime_error {
public:
    enum class Kind {
        typeMismatch,  // a present value of the wrong JSON type
        keyNotFound,   // a required key is missing
        dataCorrupted, // the right type but no valid value (an unknown enumeration text, a bad UUID)
        invalidValue,  // writing: a value the stored form cannot hold (a non-finite number)
    };

    ConfigurationCodingError(Kind kind, std::string codingPath, std::string description);

    Kind kind;
    std::string codingPath;
    std::string description;

    // The same failure seen from the record that holds the failing value under `key`.
    ConfigurationCodingError inside(std::string_view key) const;
};

// Strict readers and checked writers shared by the configuration records. Reading is tolerant
// about missing keys and strict about present ones: a missing key or JSON null keeps the default,
// any other value must have exactly the expected type (Booleans are never numbers and numbers
// never Booleans). Every reader throws ConfigurationCodingError; the configuration root turns it
// into its result.
namespace ConfigurationCoding {

using Json = nlohmann::json;

[[noreturn]] void typeMismatch(std::string_view expected, const Json& found);
[[noreturn]] void dataCorrupted(std::string description);

const Json& requireObject(const Json& json);

bool decodeBool(const Json& json);
double decodeDouble(const Json& json);
std::int64_t decodeInt64(const Json& json);
std::uint16_t decodeUInt16(const Json& json);
std::string decodeString(const Json& json);
std::vector<std::string> decodeStringList(const Json& json);
std::map<std::string, std::string> decodeStringMap(const Json& json);

template <typename Enum, typename FromString>
Enum decodeRawValue(const Json& json, FromString fromString) {
    const std::string raw = decodeString(json);
    const std::optional<Enum> value = fromString(raw);
    if (!value) dataCorrupted("Cannot initialize from invalid raw value " + raw);
    return *value;
}

// Runs `read` on the value under `key` and reports a failure with the key on its path. Other
// errors of nested readers (the trigger and action types) become data-corrupted errors.
template <typename Read>
void readValue(std::string_view key, const Json& value, Read&& read) {
    try {
        read(value);
    } catch (const ConfigurationCodingError& error) {
        throw error.inside(key);
    } catch (const std::exception& error) {
        throw ConfigurationCodingError(ConfigurationCodingError::Kind::dataCorrupted, std::string(key), error.what());
    }
}

// A present, non-null key is read with `read`; a missing key or null leaves the default in place.
// The value under `key`, or null when the key is missing or holds JSON null.
const Json* presentValue(const Json& object, std::string_view key);

template <typename Read>
void readIfPresent(const Json& object, std::string_view key, Read&& read) {
    const Json* found = presentValue(object, key);
    if (!found) return;
    readValue(key, *found, std::forward<Read>(read));
}

// A required key: missing (or null) fails with keyNotFound.
template <typename Read>
void readRequired(const Json& object, std::string_view key, Read&& read) {
    const Json* found = presentValue(object, key);
    if (!found) {
        throw ConfigurationCodingError(ConfigurationCodingError::Kind::keyNotFound, std::string(key),
                                       "No value associated with key " + std::string(key));
    }
    readValue(key, *found, std::forward<Read>(read));
}

// A number the stored form can hold; a non-finite value fails the writing instead of becoming
// null (which would read back as the default without a trace).
Json encodeDouble(double value);

// Runs a nested writer and reports its failure with `key` on the path. (`J` only defers the use
// of the JSON type to the writing .cpp file, which sees all of it.)
template <typename Write, typename J = Json>
J writeValue(std::string_view key, Write&& write) {
    try {
        return write();
    } catch (const ConfigurationCodingError& error) {
        throw error.inside(key);
    }
}

} // namespace ConfigurationCoding

} // namespace morvane
