#include "MorvaneCore/Foundation/Conflicts/ConflictText.hpp"

#include "MorvaneCore/Actions/UnicodeText.hpp"
#include "MorvaneCore/Configuration/ExclusionText.hpp"

namespace morvane::ConflictText {

std::string normalized(std::string_view identifier) { return ExclusionText::lowercased(UnicodeText::trimmed(identifier)); }

std::string trimmed(std::string_view text) { return UnicodeText::trimmed(text); }

std::optional<std::string> nonEmpty(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    return text;
}

} // namespace morvane::ConflictText
