#pragma once

#include <string>
#include <string_view>

// Text comparisons of the exclusion lookups: identifiers and names typed by the user or
// reported by running applications.
namespace morvane::ExclusionText {

// Equal under full Unicode case folding.
bool equalsIgnoringCase(std::string_view a, std::string_view b);
// Full Unicode lower-case mapping, locale independent.
std::string lowercased(std::string_view text);
// Whether `text` contains `part`, ignoring letter case and diacritics (no locale).
bool containsIgnoringCaseAndDiacritics(std::string_view text, std::string_view part);

} // namespace morvane::ExclusionText
