#pragma once

#include <set>
#include <string>
#include <string_view>

namespace morvane::GesturePattern {

// A pattern is a string of direction tokens ("U", "D", "L", "R", "↖", "↗", "↙", "↘") with no
// token twice in a row, or the single token "CIRCLE". Characters are grapheme clusters.
inline constexpr std::string_view circleToken = "CIRCLE";

const std::set<std::string>& diagonalTokens();
const std::set<std::string>& validTokens();

// Variation selectors removed, trimmed, upper-cased; the circle spellings become "CIRCLE" and
// the cardinal arrows become letters.
std::string normalized(std::string_view pattern);
bool isValid(std::string_view pattern);
// Arrows joined by single spaces ("⭕" for the circle); an empty pattern is returned as given.
std::string displayArrows(std::string_view pattern);
bool containsDiagonal(std::string_view pattern);

} // namespace morvane::GesturePattern
