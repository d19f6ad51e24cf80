#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morvane {

// Small Unicode operations on UTF-8 text that the action values need, all through ICU.
namespace UnicodeText {

// Removes white space and line breaks (the Unicode White_Space property) at both ends.
std::string trimmed(std::string_view text);
// Full Unicode upper-casing, independent of the user's locale ("ß" becomes "SS").
std::string uppercased(std::string_view text);
// Full Unicode lower-casing, independent of the user's locale; Chinese and Japanese stay as they are.
std::string lowercased(std::string_view text);
// The number of Unicode scalars (code points).
std::size_t length(std::string_view text);
// Empty after trimming.
bool isBlank(std::string_view text);
// Whether the text holds a line break (LF, VT, FF, CR, NEL, LS, PS) or a control or format
// character (general categories Cc and Cf); bytes that are not UTF-8 count as such.
bool containsNewlineOrControl(std::string_view text);
// The same, or any white space.
bool containsWhitespaceOrControl(std::string_view text);

} // namespace UnicodeText

} // namespace morvane
