#include "MorvaneCore/Configuration/GesturePattern.hpp"

#include "MorvaneCore/Foundation/Text/PatternText.hpp"

#include <array>
#include <utility>

namespace morvane::GesturePattern {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kCardinalArrows{{
    {"↑", "U"}, {"↓", "D"}, {"←", "L"}, {"→", "R"}}};

std::string_view letterForArrow(std::string_view character) {
    for (auto [arrow, letter] : kCardinalArrows) {
        if (character == arrow) return letter;
    }
    return character;
}

std::string_view arrowForLetter(std::string_view character) {
    for (auto [arrow, letter] : kCardinalArrows) {
        if (character == letter) return arrow;
    }
    return character;
}

} // namespace

const std::set<std::string>& diagonalTokens() {
    static const std::set<std::string> tokens{"↖", "↗", "↙", "↘"};
    return tokens;
}

const std::set<std::string>& validTokens() {
    static const std::set<std::string> tokens{"U", "D", "L", "R", "↖", "↗", "↙", "↘"};
    return tokens;
}

// Direction tokens only ("U", "D", "L", "R" and the four diagonal arrows): already normal, and
// by far the most common pattern, so it skips the Unicode work.
static bool isDirectionTokensOnly(std::string_view pattern) {
    if (pattern.empty()) return false;
    while (!pattern.empty()) {
        const char c = pattern.front();
        if (c == 'U' || c == 'D' || c == 'L' || c == 'R') {
            pattern.remove_prefix(1);
            continue;
        }
        // The diagonal arrows U+2196...U+2199 are E2 86 96...99 in UTF-8.
        if (pattern.size() < 3 || pattern[0] != '\xE2' || pattern[1] != '\x86' ||
            static_cast<unsigned char>(pattern[2]) < 0x96 || static_cast<unsigned char>(pattern[2]) > 0x99) {
            return false;
        }
        pattern.remove_prefix(3);
    }
    return true;
}

std::string normalized(std::string_view pattern) {
    if (isDirectionTokensOnly(pattern)) return std::string(pattern);
    std::string s = PatternText::uppercased(
        PatternText::trimmingWhitespaceAndNewlines(PatternText::removingVariationSelectors(pattern)));
    if (s == "⭕" || s == "〇" || s == "CIRCLE" || s == "CIRCULAR") return std::string(circleToken);
    if (s.find("\xE2\x86") == std::string::npos) return s; // no arrow of the U+2190 block
    std::string out;
    out.reserve(s.size());
    for (const std::string& c : PatternText::characters(s)) out += letterForArrow(c);
    return out;
}

bool isValid(std::string_view pattern) {
    const std::string n = normalized(pattern);
    if (n == circleToken) return true;
    if (n.empty()) return false;
    const auto& tokens = validTokens();
    std::string previous;
    for (std::string& c : PatternText::characters(n)) {
        if (!tokens.contains(c) || c == previous) return false;
        previous = std::move(c);
    }
    return true;
}

std::string displayArrows(std::string_view pattern) {
    const std::string n = normalized(pattern);
    if (n == circleToken) return "⭕";
    if (n.empty()) return std::string(pattern);
    std::string out;
    bool first = true;
    for (const std::string& c : PatternText::characters(n)) {
        if (!first) out += ' ';
        out += arrowForLetter(c);
        first = false;
    }
    return out;
}

bool containsDiagonal(std::string_view pattern) {
    const auto& diagonals = diagonalTokens();
    for (const std::string& c : PatternText::characters(normalized(pattern))) {
        if (diagonals.contains(c)) return true;
    }
    return false;
}

} // namespace morvane::GesturePattern
