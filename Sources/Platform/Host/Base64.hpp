#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::platform {

// Standard base64 (RFC 4648 alphabet, with padding).
namespace Base64 {

std::string encode(std::string_view bytes);
std::string encode(const std::vector<std::uint8_t>& bytes);
// None for anything that is not canonical padded base64 (wrong length, stray characters,
// misplaced padding).
std::optional<std::vector<std::uint8_t>> decode(std::string_view text);

} // namespace Base64
} // namespace morvane::platform
