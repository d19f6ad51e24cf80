/*
 * Trims, tests, case-maps and counts UTF-8 text by code point rather than by byte. Trimming and
 * the contains tests walk the bytes in place, while case mapping and counting go through a
 * temporary ICU UTF-16 string. Malformed bytes stop a trim and satisfy a contains test.
 */
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace morvane::UnicodeText {

std::string trimmed(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        // U8_NEXT sets c negative for malformed bytes; these are kept, not trimmed. Text that is
        // all white space leaves start at length, so the backward loop is skipped and the result
        // is empty.
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, 0, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = previous;
    }
    return std::string(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}

bool isBlank(std::string_view text) { return trimmed(text).empty(); }

namespace {

bool containsScalar(std::string_view text, bool (*matches)(UChar32)) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0 || matches(c)) return true;
    }
    return false;
}

bool isNewlineOrControl(UChar32 c) {
    const auto category = u_charType(c);
    // U+2028 and U+2029 have categories of their own (Zl and Zp), so the category test alone would
    // miss them.
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029 || category == U_CONTROL_CHAR ||
           category == U_FORMAT_CHAR;
}

} // namespace

bool containsNewlineOrControl(std::string_view text) { return containsScalar(text, isNewlineOrControl); }

bool containsWhitespaceOrControl(std::string_view text) {
    return containsScalar(text, [](UChar32 c) { return isNewlineOrControl(c) || u_isUWhiteSpace(c); });
}

std::string uppercased(std::string_view text) {
    // fromUTF8 replaces malformed bytes with U+FFFD, so such input does not come back byte for
    // byte.
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    u.toUpper(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

std::string lowercased(std::string_view text) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

std::size_t length(std::string_view text) {
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // A surrogate pair counts once: "a" followed by an emoji outside the BMP is three UTF-16 units
    // but gives 2.
    return static_cast<std::size_t>(u.countChar32());
}

} // namespace morvane::UnicodeText
