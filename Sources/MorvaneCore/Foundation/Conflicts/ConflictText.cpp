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

std::string_view asciiTrimmed(std::string_view identifier) {
    while (!identifier.empty() && isAsciiSpace(identifier.front())) identifier.remove_prefix(1);
    while (!identifier.empty() && isAsciiSpace(identifier.back())) identifier.remove_suffix(1);
    return identifier;
}

char asciiLowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

std::string normalized(std::string_view identifier) {
    // Identifiers are nearly always ASCII; only other text needs the full Unicode rules.
    if (!isAscii(identifier)) return ExclusionText::lowercased(UnicodeText::trimmed(identifier));
    std::string result(asciiTrimmed(identifier));
    for (char& c : result) c = asciiLowered(c);
    return result;
}

std::string_view normalizedInto(std::string_view identifier, NormalizedRoom& room) {
    const std::string_view trimmed = asciiTrimmed(identifier);
    if (!isAscii(identifier) || trimmed.size() > room.stack.size()) {
        room.heap = normalized(identifier);
        return room.heap;
    }
    std::ranges::transform(trimmed, room.stack.begin(), asciiLowered);
    return {room.stack.data(), trimmed.size()};
}

bool normalizedIn(std::string_view identifier, const std::set<std::string, std::less<>>& forms) {
    NormalizedRoom room;
    return forms.contains(normalizedInto(identifier, room));
}

std::string trimmed(std::string_view text) { return UnicodeText::trimmed(text); }

std::optional<std::string> nonEmpty(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    return text;
}

} // namespace morvane::ConflictText
