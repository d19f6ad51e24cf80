#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morvane::ControlCharacters {

// Characters a command can hold that a person reading it does not see, or sees as something
// else: C0 controls other than tab and line feed (a carriage return hides what precedes it on a
// terminal, ESC starts a terminal sequence, NUL cuts the text short), DEL, C1 controls, the
// bidirectional formatting characters (an override shows the text in an order it does not run
// in), and bytes that are not UTF-8.
std::size_t count(std::string_view text);

// The text with each of those drawn visibly: a C0 control and DEL by their abbreviations
// (⟨CR⟩, ⟨ESC⟩, ⟨NUL⟩, ⟨DEL⟩), anything else as ⟨U+202E⟩ (or ⟨0xFF⟩ for a byte that is not UTF-8).
// Tab and line feed stay as they are.
std::string visible(std::string_view text);

} // namespace morvane::ControlCharacters
