#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace morvane::PatternText {

// User-perceived characters (extended grapheme clusters) of a UTF-8 text, in order.
std::vector<std::string> characters(std::string_view text);

// Number of user-perceived characters.
std::size_t characterCount(std::string_view text);

// Full Unicode upper-case mapping (locale independent), with a fast path for ASCII.
std::string uppercased(std::string_view text);

// Trims white space and line breaks at both ends.
std::string trimmingWhitespaceAndNewlines(std::string_view text);

// Trims spaces and tabs (not line breaks) at both ends.
std::string trimmingSpacesAndTabs(std::string_view text);

// Removes the text-style and emoji-style variation selectors U+FE0E and U+FE0F.
std::string removingVariationSelectors(std::string_view text);

// The ordering people expect of names in a file browser: case ignored, digit runs compared by
// value ("Rule 2" before "Rule 10"). Negative, zero or positive like strcmp.
int localizedStandardCompare(std::string_view a, std::string_view b);

} // namespace morvane::PatternText
