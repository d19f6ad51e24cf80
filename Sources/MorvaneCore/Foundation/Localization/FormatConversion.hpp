#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace morvane {

// One printf-style conversion of a localized format, as parsed from its "%" through its conversion
// character. Argument indices are 1-based.
struct FormatConversion {
    std::size_t begin = 0;  // offset of the "%"
    std::size_t end = 0;    // offset just past the conversion character
    std::optional<long long> position;   // explicit "N$", when given
    std::size_t valueIndex = 0;          // the argument the value comes from
    std::optional<std::size_t> widthIndex;      // "*" width argument
    std::optional<std::size_t> precisionIndex;  // ".*" precision argument
    std::string_view flags;
    std::optional<int> width;      // literal digits
    std::optional<int> precision;  // literal digits ("." alone is 0)
    std::string_view length;       // "h", "l", "ll", "q", ...
    char conversion = 0;           // one of "@dDiuUxXoOfFeEgGaAcCsSp"

    bool operator==(const FormatConversion&) const = default;
};

// The parts of a format: literal text (with "%%" still doubled) and conversions, in order.
struct FormatToken {
    enum class Kind { literal, escapedPercent, strayPercent, conversion };
    Kind kind = Kind::literal;
    std::string_view text;          // the characters of the token
    FormatConversion conversion;    // for `conversion`
};

// Splits a format into tokens by the accepted grammar: "%%", a conversion (position, flags, width,
// precision, length, conversion character), or a stray "%" that starts none. Sequential argument
// indices are assigned the way printf does: each "*" and each unpositioned value takes the next one.
std::vector<FormatToken> tokenizeFormat(std::string_view format);

// The conversions only, for comparing two translations of one text.
std::vector<FormatConversion> formatConversions(std::string_view format);

} // namespace morvane
