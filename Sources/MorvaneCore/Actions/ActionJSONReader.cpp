/*
 * Reads typed values out of nlohmann JSON and throws at the first value that does not fit. Callers
 * pass the path of the enclosing object together with a key, and the two are joined for the error,
 * so it names the exact member. The required readers fetch through requiredMember, which reports a
 * missing key, while mismatch tells a null from a value of the wrong type.
 */
#include "MorvaneCore/Actions/ActionJSONReader.hpp"

#include <nlohmann/json.hpp>

namespace morvane::ActionJSONReader {
namespace {

using json = nlohmann::json;
using Kind = ActionDecodingError::Kind;

[[noreturn]] void mismatch(std::string_view path, std::string_view expected, const json& found) {
    if (found.is_null()) {
        throw ActionDecodingError(Kind::valueNotFound, std::string(path),
                                  "Expected " + std::string(expected) + " value but found null instead.");
    }
    throw ActionDecodingError(Kind::typeMismatch, std::string(path),
                              "Expected to decode " + std::string(expected) + " but found another type.");
}

} // namespace

// An empty base is the root and adds no dot: joining it with typeText gives typeText, and joining
// that with text gives typeText.text.
std::string joinPath(std::string_view base, std::string_view key) {
    return base.empty() ? std::string(key) : std::string(base) + "." + std::string(key);
}

void requireObject(const json& value, std::string_view path) {
    if (!value.is_object()) mismatch(path, "Dictionary", value);
}

// The result refers into object, so it must not outlive that object. A null member counts as
// present here and is left for the typed reader to reject.
const json& requiredMember(const json& object, std::string_view key, std::string_view path) {
    auto it = object.find(key);
    if (it == object.end()) {
        throw ActionDecodingError(Kind::keyNotFound, joinPath(path, key),
                                  "No value associated with key \"" + std::string(key) + "\".");
    }
    return *it;
}

std::string string(const json& value, std::string_view path) {
    if (!value.is_string()) mismatch(path, "String", value);
    return value.get<std::string>();
}

std::string requiredString(const json& object, std::string_view key, std::string_view path) {
    return string(requiredMember(object, key, path), joinPath(path, key));
}

// A value of another type still throws; it is not treated as absent.
std::optional<std::string> optionalString(const json& object, std::string_view key, std::string_view path) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    return string(*it, joinPath(path, key));
}

// The range is tested before narrowing, so 65536 reaches the final throw instead of wrapping to 0.
std::uint16_t requiredUInt16(const json& object, std::string_view key, std::string_view path) {
    const json& value = requiredMember(object, key, path);
    const std::string at = joinPath(path, key);
    // Booleans are never numbers; a whole number written with a fraction part still counts.
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v <= 0xFFFF) return static_cast<std::uint16_t>(v);
    } else if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        if (v >= 0 && v <= 0xFFFF) return static_cast<std::uint16_t>(v);
    } else if (value.is_number_float()) {
        const double d = value.get<double>();
        // The bounds come first because converting an out-of-range double to an integer is
        // undefined. 8.0 survives the round trip and gives 8; 8.5 truncates to 8, differs, and
        // falls through to the throw.
        if (d >= 0 && d <= 65535 && d == static_cast<double>(static_cast<std::uint32_t>(d))) {
            return static_cast<std::uint16_t>(d);
        }
    } else {
        mismatch(at, "UInt16", value);
    }
    throw ActionDecodingError(Kind::dataCorrupted, at, "Parsed JSON number <" + value.dump() + "> does not fit in UInt16.");
}

std::vector<std::string> requiredStringArray(const json& object, std::string_view key, std::string_view path) {
    const json& value = requiredMember(object, key, path);
    const std::string at = joinPath(path, key);
    if (!value.is_array()) mismatch(at, "Array<String>", value);
    std::vector<std::string> out;
    out.reserve(value.size());
    // The index becomes a path part, so a bad third element of keys is reported at keys.2. One bad
    // element rejects the whole array, while an empty array is accepted.
    for (std::size_t i = 0; i < value.size(); ++i) out.push_back(string(value[i], joinPath(at, std::to_string(i))));
    return out;
}

// Must not return: the rawValue template has no return statement after calling this.
void invalidRawValue(std::string_view typeName, std::string_view raw, std::string_view path) {
    throw ActionDecodingError(Kind::dataCorrupted, std::string(path),
                              "Cannot initialize " + std::string(typeName) + " from invalid String value " + std::string(raw));
}

} // namespace morvane::ActionJSONReader
