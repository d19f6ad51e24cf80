#pragma once

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace morvane::ConflictText {

// Trimmed of white space and line ends, then lower-cased; the form every identifier comparison of
// the conflict detector uses.
std::string normalized(std::string_view identifier);
// Room for a normalized form: an ASCII identifier of a usual length is lowered in `stack`,
// anything else is built in `heap`.
struct NormalizedRoom {
    std::array<char, 128> stack;
    std::string heap;
};
// The normalized form, the same text as `normalized(identifier)`, in `room` (which it lives as
// long as): no heap block for an ASCII identifier that fits the stack room.
std::string_view normalizedInto(std::string_view identifier, NormalizedRoom& room);
// Whether the identifier's normalized form is among `forms` (normalized forms themselves), the
// same answer as looking up `normalized(identifier)`, without building that string for an
// ASCII identifier.
bool normalizedIn(std::string_view identifier, const std::set<std::string, std::less<>>& forms);
// Trimmed of white space and line ends.
std::string trimmed(std::string_view text);
// The text when it holds something, else nothing.
std::optional<std::string> nonEmpty(const std::optional<std::string>& text);

} // namespace morvane::ConflictText
