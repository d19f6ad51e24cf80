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

// Text from outside (a window's title, a rule's or a pack's name) to be shown among the program's
// own words. Its explicit direction controls (embeddings, overrides, isolates and their ends) are
// left out: an override shows "invoice\u202Efdp.exe" as "invoiceexe.pdf", and one left open runs
// on over whatever follows it. Nothing else changes; bytes that are not UTF-8 stay as they are.
std::string withoutDirectionControls(std::string_view text);

// The same wrapped as a first-strong isolate (U+2068 ... U+2069), for text placed beside other
// text: a title or name in a right-to-left script keeps its own order without reordering the
// separators and words around it.
std::string isolated(std::string_view text);

} // namespace morvane::ControlCharacters
