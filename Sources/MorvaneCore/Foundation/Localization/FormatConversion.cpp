/*
 * Splits a printf-style format into literal text, "%%" escapes, conversions and stray percent
 * signs, in order and without gaps, so the pieces joined together give the input again.
 * tokenizeFormat finds each "%" and lets parseConversion try to read a conversion there, passing
 * along the number of the next argument. formatConversions keeps just the conversions of that
 * result.
 */
#include "MorvaneCore/Foundation/Localization/FormatConversion.hpp"

#include <charconv>

namespace morvane {

namespace {

constexpr std::string_view conversionCharacters = "@dDiuUxXoOfFeEgGaAcCsSp";
constexpr std::string_view flagCharacters = "-+#0'";
constexpr std::string_view lengthCharacters = "hlqztjL";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t skipWhile(std::string_view s, std::size_t i, auto predicate) {
    while (i < s.size() && predicate(s[i])) ++i;
    return i;
}

// Succeeds only if the whole text is a number that fits an int; empty or overflowing digits give
// nothing.
std::optional<int> parseInt(std::string_view digits) {
    int value = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || ptr != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// Parses the conversion whose "%" is at `percent`; nothing when the text there is not one.
std::optional<FormatConversion> parseConversion(std::string_view s, std::size_t percent, std::size_t& next) {
    FormatConversion c;
    c.begin = percent;
    std::size_t i = percent + 1;
    // Counted in a copy and written back only on success: in "%*n %d" the star takes number 1, the
    // parse then fails at "n", and "%d" still gets number 1.
    std::size_t sequential = next;

    const std::size_t digitsEnd = skipWhile(s, i, isDigit);
    // Digits are a position only when "$" follows. Otherwise `i` stays put and they are read
    // again: "%05d" yields the flag "0" and width 5, "%2$s" the position 2.
    if (digitsEnd > i && digitsEnd < s.size() && s[digitsEnd] == '$') {
        long long position = 0;
        auto [ptr, ec] = std::from_chars(s.data() + i, s.data() + digitsEnd, position);
        if (ec == std::errc() && ptr == s.data() + digitsEnd) c.position = position;
        i = digitsEnd + 1;
    }

    const std::size_t flagsEnd = skipWhile(s, i, [](char ch) { return flagCharacters.find(ch) != std::string_view::npos; });
    c.flags = s.substr(i, flagsEnd - i);
    i = flagsEnd;

    if (i < s.size() && s[i] == '*') {
        // Stars take their argument numbers before the value does: "%*.*f" as first conversion
        // uses 1 for the width, 2 for the precision and 3 for the value, and leaves 4 as next.
        c.widthIndex = sequential++;
        ++i;
    } else {
        const std::size_t end = skipWhile(s, i, isDigit);
        if (end > i) c.width = parseInt(s.substr(i, end - i));
        i = end;
    }

    if (i < s.size() && s[i] == '.') {
        ++i;
        if (i < s.size() && s[i] == '*') {
            c.precisionIndex = sequential++;
            ++i;
        } else {
            const std::size_t end = skipWhile(s, i, isDigit);
            // A dot without digits means precision 0, as in "%.f"; digits too large for an int
            // also end up as 0.
            c.precision = end > i ? parseInt(s.substr(i, end - i)).value_or(0) : 0;
            i = end;
        }
    }

    const std::size_t lengthEnd =
        skipWhile(s, i, [](char ch) { return lengthCharacters.find(ch) != std::string_view::npos; });
    // Takes the whole run of length letters, such as "ll", without checking that the combination
    // is a known one.
    c.length = s.substr(i, lengthEnd - i);
    i = lengthEnd;

    if (i >= s.size() || conversionCharacters.find(s[i]) == std::string_view::npos) return std::nullopt;
    c.conversion = s[i];
    c.end = i + 1;
    if (c.position) {
        // An explicit position leaves the running number alone: in "%2$s %d" the second conversion
        // still gets 1.
        c.valueIndex = *c.position < 0 ? 0 : static_cast<std::size_t>(*c.position);
    } else {
        c.valueIndex = sequential++;
    }
    next = sequential;
    return c;
}

} // namespace

std::vector<FormatToken> tokenizeFormat(std::string_view s) {
    std::vector<FormatToken> tokens;
    // Arguments are numbered from 1, in line with explicit positions such as "%1$s".
    std::size_t next = 1;
    std::size_t literalStart = 0;
    auto flushLiteral = [&](std::size_t upTo) {
        if (upTo > literalStart) tokens.push_back({FormatToken::Kind::literal, s.substr(literalStart, upTo - literalStart), {}});
    };
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] != '%') {
            ++i;
            continue;
        }
        flushLiteral(i);
        if (i + 1 < s.size() && s[i + 1] == '%') {
            tokens.push_back({FormatToken::Kind::escapedPercent, s.substr(i, 2), {}});
            i += 2;
        } else if (auto conversion = parseConversion(s, i, next)) {
            tokens.push_back({FormatToken::Kind::conversion, s.substr(i, conversion->end - i), *conversion});
            i = conversion->end;
        } else {
            // Not a conversion of the accepted grammar ("%n", "% ", a trailing "%"): the characters
            // after it are ordinary text.
            tokens.push_back({FormatToken::Kind::strayPercent, s.substr(i, 1), {}});
            ++i;
        }
        // Literal text starts again behind the token just added; otherwise the next flush would
        // repeat that token's characters.
        literalStart = i;
    }
    flushLiteral(s.size());
    return tokens;
}

std::vector<FormatConversion> formatConversions(std::string_view format) {
    std::vector<FormatConversion> out;
    for (const FormatToken& token : tokenizeFormat(format)) {
        if (token.kind == FormatToken::Kind::conversion) out.push_back(token.conversion);
    }
    return out;
}

} // namespace morvane
