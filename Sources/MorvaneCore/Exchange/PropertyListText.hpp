#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// A property-list value as the rule import walks it: texts, lists and dictionaries with text
// keys; numbers, dates, data and the rest are kept only as "other".
struct PropertyListValue {
    enum class Kind { text, list, dictionary, other };
    Kind kind = Kind::other;
    std::string text;
    std::vector<PropertyListValue> items;
    // In ascending key order; of a key written twice, the later value.
    std::map<std::string, PropertyListValue> entries;
};

namespace PropertyListText {

// Nesting deeper than this is refused, so that reading and walking never run out of stack.
inline constexpr std::size_t maximumDepth = 256;

// Reads the old text form of property lists, in UTF-8 (a byte-order mark is skipped):
// `{ key = value; … }` dictionaries, `( value, … )` lists, quoted texts with their backslash
// escapes (\n, \t, octal \ooo, \Uhhhh …), bare words, `<hex bytes>` data, and `//` and `/* */`
// comments. The root must be a dictionary or a list, followed only by blanks and comments: a
// lone word is plain text rather than a rule list. None for anything else.
std::optional<PropertyListValue> read(std::string_view data);

} // namespace PropertyListText

} // namespace morvane
