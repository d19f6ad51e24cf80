#include "MorvaneCore/Voice/VoiceTextSupport.hpp"

#include "MorvaneCore/Actions/CanonicalText.hpp"
#include "MorvaneCore/Foundation/Text/ExclusionText.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"

#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

namespace morvane::VoiceTextSupport {

std::u32string decode(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        out.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
    }
    return out;
}

std::string encode(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        uint8_t buffer[4];
        int32_t n = 0;
        UBool error = false;
        U8_APPEND(buffer, n, 4, static_cast<UChar32>(c), error);
        if (!error) out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
    }
    return out;
}

bool isSpace(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

bool isPunctuation(char32_t c) { return u_ispunct(static_cast<UChar32>(c)); }

bool isLetter(char32_t c) { return u_isalpha(static_cast<UChar32>(c)); }

bool isWordCharacter(char32_t c) {
    if (c == U'_') return true;
    const auto mask = U_GET_GC_MASK(static_cast<UChar32>(c));
    return (mask & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

bool isCJK(char32_t c) {
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &status);
    if (U_FAILURE(status)) return false;
    if (script == USCRIPT_HAN || script == USCRIPT_HIRAGANA || script == USCRIPT_KATAKANA) return true;
    // Characters shared by several scripts (the prolonged sound mark, iteration marks) count when
    // one of their scripts is.
    return uscript_hasScript(static_cast<UChar32>(c), USCRIPT_HAN) || uscript_hasScript(static_cast<UChar32>(c), USCRIPT_HIRAGANA) ||
           uscript_hasScript(static_cast<UChar32>(c), USCRIPT_KATAKANA);
}

bool startsWith(std::u32string_view text, std::u32string_view prefix) { return text.starts_with(prefix); }

bool endsWith(std::u32string_view text, std::u32string_view suffix) { return text.ends_with(suffix); }

bool contains(std::u32string_view text, std::u32string_view part) { return text.find(part) != std::u32string_view::npos; }

namespace {
template <typename Drop>
std::u32string trimWhere(std::u32string_view text, Drop drop) {
    std::size_t start = 0;
    std::size_t end = text.size();
    while (start < end && drop(text[start])) ++start;
    while (end > start && drop(text[end - 1])) --end;
    return std::u32string(text.substr(start, end - start));
}
} // namespace

std::u32string trimSpaces(std::u32string_view text) { return trimWhere(text, isSpace); }

std::u32string trimSpacesAndPunctuation(std::u32string_view text) {
    return trimWhere(text, [](char32_t c) { return isSpace(c) || isPunctuation(c); });
}

std::u32string normal(std::string_view text) {
    return decode(UnicodeText::trimmed(ExclusionText::lowercased(CanonicalText::normalized(text))));
}

} // namespace morvane::VoiceTextSupport
