#include "MorvaneCore/Foundation/Text/ExclusionText.hpp"

#include "MorvaneCore/Foundation/Text/IcuText.hpp"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>

namespace morvane::ExclusionText {

namespace {

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x80; });
}

using IcuText::toUnicode;

// Decomposed, marks dropped, case folded: the form in which "É" and "e" are the same letter.
icu::UnicodeString searchForm(std::string_view text) {
    icu::UnicodeString source = toUnicode(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    icu::UnicodeString decomposed = U_SUCCESS(status) ? nfd->normalize(source, status) : source;
    if (U_FAILURE(status)) decomposed = source;
    icu::UnicodeString stripped;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK) stripped.append(c);
        i += U16_LENGTH(c);
    }
    return stripped.foldCase(U_FOLD_CASE_DEFAULT);
}

} // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a == b) return true;
    if (isAscii(a) && isAscii(b)) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
                   return std::tolower(x) == std::tolower(y);
               });
    }
    return toUnicode(a).caseCompare(toUnicode(b), U_FOLD_CASE_DEFAULT) == 0;
}

std::string lowercased(std::string_view text) {
    // The root locale lowers nothing of ASCII but A to Z: the identifiers asked at every press
    // need no trip through UTF-16.
    if (isAscii(text)) {
        std::string out(text);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return out;
    }
    std::string out;
    toUnicode(text).toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

bool containsIgnoringCaseAndDiacritics(std::string_view text, std::string_view part) {
    return searchForm(text).indexOf(searchForm(part)) >= 0;
}

} // namespace morvane::ExclusionText
