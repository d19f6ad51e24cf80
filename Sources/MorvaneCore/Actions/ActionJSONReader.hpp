#pragma once

#include "MorvaneCore/Actions/ActionDecodingError.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// Strict readers of the payload objects of actions. Each throws ActionDecodingError with the
// dotted path of the failing value; the public `decode` operations turn that into std::expected.
namespace ActionJSONReader {

std::string joinPath(std::string_view base, std::string_view key);
void requireObject(const nlohmann::json& value, std::string_view path);
const nlohmann::json& requiredMember(const nlohmann::json& object, std::string_view key, std::string_view path);
std::string string(const nlohmann::json& value, std::string_view path);
std::string requiredString(const nlohmann::json& object, std::string_view key, std::string_view path);
// Absent when the key is missing or null.
std::optional<std::string> optionalString(const nlohmann::json& object, std::string_view key, std::string_view path);
std::uint16_t requiredUInt16(const nlohmann::json& object, std::string_view key, std::string_view path);
std::vector<std::string> requiredStringArray(const nlohmann::json& object, std::string_view key, std::string_view path);
[[noreturn]] void invalidRawValue(std::string_view typeName, std::string_view raw, std::string_view path);

// A raw-string enumeration value at `path`; `parse` answers std::optional<Enum>.
template <typename Parse>
auto rawValue(const nlohmann::json& value, std::string_view path, Parse parse, std::string_view typeName) {
    const std::string raw = string(value, path);
    if (auto parsed = parse(raw)) return *parsed;
    invalidRawValue(typeName, raw, path);
}

template <typename Parse>
auto requiredRaw(const nlohmann::json& object, std::string_view key, std::string_view path, Parse parse,
                 std::string_view typeName) {
    return rawValue(requiredMember(object, key, path), joinPath(path, key), parse, typeName);
}

} // namespace ActionJSONReader

} // namespace morvane
