#include "MorvaneCore/Foundation/Text/PatternText.hpp"

#include "MorvaneCore/Foundation/Text/IcuText.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"

#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>
#include <string_view>

namespace morvane::PatternText {
namespace {

using IcuText::toUnicode;
using IcuText::toUTF8;

bool isAscii(std::string_view text) {
    for (unsigned char c : text) {
        if (c >= 0x80) return false;
    }
    return true;
}

// ICU break iterators and collators are not safe to share between threads; each thread keeps its
// own, built once.
icu::BreakIterator* characterIterator() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(it) : nullptr;
    }();
    return iterator.get();
}

icu::Collator* standardCollator() {
    thread_local std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        // A C or POSIX environment maps to en_US_POSIX, whose collation is code-point order; names
        // then sort by the root order instead.
        icu::Locale locale = icu::Locale::getDefault();
        if (std::string_view(locale.getVariant()) == "POSIX") locale = icu::Locale::getRoot();
        std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(locale, status));
        if (U_FAILURE(status) || !c) return std::unique_ptr<icu::Collator>();
        c->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        c->setStrength(icu::Collator::SECONDARY);
        return U_SUCCESS(status) ? std::move(c) : nullptr;
    }();
    return collator.get();
}

template <typename Predicate>
std::string trimming(std::string_view text, Predicate isTrimmed) {
    if (isAscii(text)) {
        std::size_t start = 0;
        std::size_t end = text.size();
        while (start < end && isTrimmed(static_cast<UChar32>(text[start]))) ++start;
        while (end > start && isTrimmed(static_cast<UChar32>(text[end - 1]))) --end;
        return std::string(text.substr(start, end - start));
    }
    icu::UnicodeString u = toUnicode(text);
    int32_t start = 0;
    int32_t end = u.length();
    while (start < end) {
        UChar32 c = u.char32At(start);
        if (!isTrimmed(c)) break;
        start += U16_LENGTH(c);
    }
    while (end > start) {
        int32_t last = u.moveIndex32(end, -1);
        if (!isTrimmed(u.char32At(last))) break;
        end = last;
    }
    return toUTF8(u.tempSubStringBetween(start, end));
}

} // namespace

std::vector<std::string> characters(std::string_view text) {
    std::vector<std::string> out;
    if (text.empty()) return out;
    if (isAscii(text)) {
        // CR LF is the only grapheme cluster of two ASCII characters.
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                out.emplace_back("\r\n");
                ++i;
            } else {
                out.emplace_back(1, text[i]);
            }
        }
        return out;
    }
    icu::UnicodeString u = toUnicode(text);
    icu::BreakIterator* it = characterIterator();
    if (it == nullptr) {
        for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) out.push_back(toUTF8(icu::UnicodeString(u.char32At(i))));
        return out;
    }
    it->setText(u);
    int32_t start = it->first();
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
        out.push_back(toUTF8(u.tempSubStringBetween(start, end)));
    }
    return out;
}

std::size_t characterCount(std::string_view text) {
    if (isAscii(text)) {
        std::size_t n = text.size();
        for (std::size_t i = 0; i + 1 < text.size(); ++i) {
            if (text[i] == '\r' && text[i + 1] == '\n') --n;
        }
        return n;
    }
    return characters(text).size();
}

std::string uppercased(std::string_view text) {
    if (isAscii(text)) {
        std::string out(text);
        for (char& c : out) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        return out;
    }
    return UnicodeText::uppercased(text);
}

std::string trimmingWhitespaceAndNewlines(std::string_view text) { return UnicodeText::trimmed(text); }

std::string trimmingSpacesAndTabs(std::string_view text) {
    return trimming(text, [](UChar32 c) { return u_isblank(c) != 0; });
}

std::string removingVariationSelectors(std::string_view text) {
    // U+FE0E and U+FE0F are EF B8 8E and EF B8 8F in UTF-8.
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xEF &&
            static_cast<unsigned char>(text[i + 1]) == 0xB8 &&
            (static_cast<unsigned char>(text[i + 2]) == 0x8E || static_cast<unsigned char>(text[i + 2]) == 0x8F)) {
            i += 2;
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

int localizedStandardCompare(std::string_view a, std::string_view b) {
    icu::Collator* collator = standardCollator();
    if (collator == nullptr) return a < b ? -1 : (b < a ? 1 : 0);
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult r = collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                               icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    if (U_FAILURE(status)) return a < b ? -1 : (b < a ? 1 : 0);
    return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

} // namespace morvane::PatternText
