#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::GesturePatternSelector {

// A pattern the selector may offer: one to four of U, D, L and R after normalising, no letter
// twice in a row.
bool isValid(std::string_view pattern);

// The shortest free pattern over U, D, L and R (one to four tokens, no token twice in a row), in
// enumeration order; a preferred pattern wins only when it is free and of that shortest length.
std::optional<std::string> bestAvailable(const std::vector<std::string>& excluding,
                                         std::optional<std::string_view> preferred = std::nullopt);

} // namespace morvane::GesturePatternSelector
