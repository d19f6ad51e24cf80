#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// Percent-escapes decoded ("+" stays "+"); none for a malformed escape.
std::optional<std::string> percentDecoded(std::string_view text);

} // namespace morvane
