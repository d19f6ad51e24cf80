#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace morvane {

// The stored form of an enumeration with payloads is an object with exactly one member named
// after its case. Gives the index in `caseNames` of that member, or nothing when the object holds
// none or more than one of the names (other members are ignored).
std::optional<std::size_t> singleCaseMember(const nlohmann::json& object, std::span<const std::string_view> caseNames);

} // namespace morvane
