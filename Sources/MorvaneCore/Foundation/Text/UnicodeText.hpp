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
// The number of Unicode scalars (code points).
std::size_t length(std::string_view text);

} // namespace UnicodeText

} // namespace morvane
