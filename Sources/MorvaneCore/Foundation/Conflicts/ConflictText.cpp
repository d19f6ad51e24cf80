#include "MorvaneCore/Foundation/Conflicts/ConflictText.hpp"

#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Foundation/Text/ExclusionText.hpp"

#include <algorithm>

namespace morvane::ConflictText {

namespace {

bool isAscii(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

} // namespace

std::string normalized(std::string_view identifier) {
    // Identifiers are nearly always ASCII; only other text needs the full Unicode rules.
    if (!isAscii(identifier)) return ExclusionText::lowercased(UnicodeText::trimmed(identifier));
    while (!identifier.empty() && isAsciiSpace(identifier.front())) identifier.remove_prefix(1);
    while (!identifier.empty() && isAsciiSpace(identifier.back())) identifier.remove_suffix(1);
    std::string result(identifier);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

std::string trimmed(std::string_view text) { return UnicodeText::trimmed(text); }

std::optional<std::string> nonEmpty(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    return text;
}

} // namespace morvane::ConflictText
