/*
 * Formats translated templates over typed arguments. Both sanitizeTemplate and format go through
 * walk, which splits the template into tokens, checks the argument indices of each conversion
 * against the argument count and passes every token on with the verdict. For a sound conversion,
 * format calls render, which coerces the argument to the type the conversion character calls for
 * and assembles a fresh number spec. A conversion that lacks an argument stays visible as text.
 * unescapePercents serves texts shown without arguments and does no tokenizing.
 */
#include "MorvaneCore/Foundation/Localization/SafeLocalizedFormat.hpp"

#include "MorvaneCore/Foundation/Localization/FormatConversion.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <optional>

namespace morvane::SafeLocalizedFormat {

namespace {

// Indices are 1-based, so 0 is rejected too; render subtracts 1 without checking again.
bool inRange(std::size_t index, std::size_t count) { return index >= 1 && index <= count; }

bool isSound(const FormatConversion& c, std::size_t count) {
    return inRange(c.valueIndex, count) && (!c.widthIndex || inRange(*c.widthIndex, count)) &&
           (!c.precisionIndex || inRange(*c.precisionIndex, count));
}

std::int64_t asInteger(const LocalizedArgument& argument) {
    if (const auto* i = std::get_if<std::int64_t>(&argument)) return *i;
    if (const auto* d = std::get_if<double>(&argument)) {
        // The fraction is cut towards zero, so -2.9 gives -2; NaN and the infinities give 0. Text
        // also ends up as 0, through the last return.
        return std::isfinite(*d) ? static_cast<std::int64_t>(*d) : 0;
    }
    return 0;
}

double asDouble(const LocalizedArgument& argument) {
    if (const auto* d = std::get_if<double>(&argument)) return *d;
    if (const auto* i = std::get_if<std::int64_t>(&argument)) return static_cast<double>(*i);
    return 0;
}

// "%@" and "%s": text as it is, numbers in their shortest decimal form.
std::string asText(const LocalizedArgument& argument) {
    if (const auto* s = std::get_if<std::string>(&argument)) return *s;
    if (const auto* i = std::get_if<std::int64_t>(&argument)) return std::to_string(*i);
    return fmt::format("{}", std::get<double>(argument));
}

std::string pad(std::string body, int width, bool leftAlign) {
    // Width counts bytes here as printf does; localized formats rarely pad text.
    if (width <= 0 || body.size() >= static_cast<std::size_t>(width)) return body;
    const std::string fill(static_cast<std::size_t>(width) - body.size(), ' ');
    return leftAlign ? body + fill : fill + body;
}

// Renders one sound conversion. Numbers go through snprintf with a conversion we build from the
// parsed parts, never with the translated text itself.
std::string render(const FormatConversion& c, std::span<const LocalizedArgument> args) {
    // The indexing here and for the star arguments relies on isSound having passed for this
    // conversion.
    const LocalizedArgument& value = args[c.valueIndex - 1];
    int width = c.width.value_or(0);
    bool leftAlign = c.flags.find('-') != std::string_view::npos;
    if (c.widthIndex) {
        // For text, a star argument of -8 means a field of 8 with the fill on the right. The cap
        // of 4096 bounds the padding that an argument can ask for.
        const std::int64_t w = asInteger(args[*c.widthIndex - 1]);
        if (w < 0) leftAlign = true;
        width = static_cast<int>(std::min<std::int64_t>(std::llabs(w), 4096));
    }
    std::optional<int> precision = c.precision;
    if (c.precisionIndex) {
        const std::int64_t p = asInteger(args[*c.precisionIndex - 1]);
        // A negative star precision counts as none given, as in printf; 0 is kept as a real
        // precision.
        precision = p < 0 ? std::nullopt : std::optional<int>(static_cast<int>(std::min<std::int64_t>(p, 4096)));
    }
    width = std::min(width, 4096);

    std::string spec = "%";
    for (char flag : c.flags) {
        // The apostrophe flag is an extension outside standard C, so it is left out of the spec.
        if (flag != '\'') spec += flag;
    }
    if (width > 0) spec += std::to_string(width);
    if (precision) spec += "." + std::to_string(*precision);

    // Completes the spec, then prints twice: the first call only measures, the second fills a
    // buffer with one extra byte for the terminator, which is trimmed off. With flag "0" and width
    // 5, the value 42 uses "%05lld": size 5, buffer 6, result "00042". The type of `number` must
    // match the conversion passed in, since snprintf cannot check it.
    auto printfFormat = [&](auto number, std::string_view lengthAndConversion) {
        spec += lengthAndConversion;
        const int size = std::snprintf(nullptr, 0, spec.c_str(), number);
        if (size <= 0) return std::string();
        std::string out(static_cast<std::size_t>(size) + 1, '\0');
        std::snprintf(out.data(), out.size(), spec.c_str(), number);
        out.resize(static_cast<std::size_t>(size));
        return out;
    };

    switch (c.conversion) {
    case '@':
    case 's':
    case 'S': {
        std::string text = asText(value);
        if (precision && static_cast<std::size_t>(*precision) < text.size()) text.resize(static_cast<std::size_t>(*precision));
        return pad(std::move(text), width, leftAlign);
    }
    case 'c':
    case 'C': {
        // Text given to a character conversion is printed whole, not cut to its first character.
        if (const auto* s = std::get_if<std::string>(&value)) return pad(*s, width, leftAlign);
        const std::int64_t code = asInteger(value);
        // Codes 1 to 127 print as one character, so 65 gives "A"; other codes give an empty body
        // that is still padded to the width.
        return pad(code > 0 && code < 0x80 ? std::string(1, static_cast<char>(code)) : std::string(), width, leftAlign);
    }
    case 'd':
    case 'D':
    case 'i':
        // The length parsed from the template is ignored: the value is widened to long long, so
        // the spec has to say "ll" whatever the translation wrote.
        return printfFormat(static_cast<long long>(asInteger(value)), "lld");
    case 'u':
    case 'U':
        // Negative values wrap to 64 bits: -1 prints as 18446744073709551615.
        return printfFormat(static_cast<unsigned long long>(asInteger(value)), "llu");
    case 'x':
    case 'X':
    case 'o':
    case 'O':
    case 'p': {
        // Without flags, "p" prints plain hexadecimal with no "0x", so 255 gives "ff".
        const char conversion = c.conversion == 'O' ? 'o' : c.conversion == 'p' ? 'x' : c.conversion;
        return printfFormat(static_cast<unsigned long long>(asInteger(value)), std::string("ll") + conversion);
    }
    // Relies on the tokenizer letting through only the conversion characters listed in
    // FormatConversion. Integers are accepted too: 3 under "%.1f" prints "3.0".
    default: // f F e E g G a A
        return printfFormat(asDouble(value), std::string(1, c.conversion));
    }
}

// Walks the template once; `emit` receives each token with whether a conversion is sound. Both the
// sanitised template and the formatted text come from this one walk, so they agree on which
// argument every conversion reads.
template <typename Emit>
void walk(std::string_view templateText, std::size_t argumentCount, Emit&& emit) {
    for (const FormatToken& token : tokenizeFormat(templateText)) {
        bool sound = true;
        if (token.kind == FormatToken::Kind::conversion && !isSound(token.conversion, argumentCount)) {
            sound = false;
            FenroLog::error("L10n", fmt::format("Format specifier argument underflow in template '{}' (needed idx {}, got {} args)",
                                                templateText, token.conversion.valueIndex, argumentCount));
        }
        // Unsound conversions are emitted as well, so no part of the template is lost; for tokens
        // of other kinds `sound` is simply true.
        emit(token, sound);
    }
}

} // namespace

// The result is still a template, so percent signs meant as text must stay doubled. With one
// argument, "%2$@" becomes "%%2$@" and would print as "%2$@".
std::string sanitizeTemplate(std::string_view templateText, std::size_t argumentCount) {
    if (templateText.find('%') == std::string_view::npos) return std::string(templateText);
    std::string out;
    out.reserve(templateText.size() + 8);
    walk(templateText, argumentCount, [&](const FormatToken& token, bool sound) {
        switch (token.kind) {
        case FormatToken::Kind::literal:
        case FormatToken::Kind::escapedPercent: out += token.text; break;
        case FormatToken::Kind::strayPercent: out += "%%"; break;
        case FormatToken::Kind::conversion:
            if (!sound) out += '%';
            out += token.text;
            break;
        }
    });
    return out;
}

std::string format(std::string_view templateText, std::span<const LocalizedArgument> arguments) {
    // Without arguments the template comes back untouched, with "%%" still doubled;
    // LocalizationManager::tr sends that case to unescapePercents instead.
    if (arguments.empty()) return std::string(templateText);
    std::string out;
    out.reserve(templateText.size() + 16 * arguments.size());
    walk(templateText, arguments.size(), [&](const FormatToken& token, bool sound) {
        switch (token.kind) {
        case FormatToken::Kind::literal: out += token.text; break;
        case FormatToken::Kind::escapedPercent:
        case FormatToken::Kind::strayPercent: out += '%'; break;
        // An unsound conversion is copied as written, which matches what its doubled form in
        // sanitizeTemplate would print.
        case FormatToken::Kind::conversion: out += sound ? render(token.conversion, arguments) : std::string(token.text); break;
        }
    });
    return out;
}

std::string unescapePercents(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        // Skipping the second sign of a pair stops it from starting another pair: "100%%" gives
        // "100%" and "%%%" gives "%%". A lone "%", as in "%d", is kept.
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') ++i;
    }
    return out;
}

} // namespace morvane::SafeLocalizedFormat
