#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morvane {

// Texts stored in actions compare as Unicode strings under canonical equivalence: a precomposed
// and a decomposed accented letter are the same text. Both operations work on the NFC form.
namespace CanonicalText {

bool equal(std::string_view a, std::string_view b);
// Consistent with `equal`: canonically equivalent texts hash alike.
std::size_t hash(std::string_view text);
// The NFC form of a UTF-8 text (the text itself when it is already in that form or malformed).
std::string normalized(std::string_view text);

} // namespace CanonicalText

} // namespace morvane
