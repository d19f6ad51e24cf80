/*
 * Turns the settings catalogue into folded text records once, then ranks those records against a
 * typed query. The constructor folds the page names first and copies them into the record of each
 * entry on that page. A search folds the query the same way, adds a Simplified Chinese variant
 * when that differs, cuts each variant into tokens and keeps the best score a record gets from
 * either. Searching leaves the records unchanged, and the ICU transliterators and word iterator
 * are kept one per thread, so threads do not share them.
 */
#include "MorvaneApp/AppState/Settings/SettingsSearchIndex.hpp"

#include "MorvaneCore/Foundation/Localization/LocalizationData.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace morvane::app {

namespace {

// Titles and page names are folded in all of these whatever the interface language, so an English
// query also finds a setting while the window is in Japanese.
constexpr std::array<std::string_view, 4> languages{"zh-Hans", "zh-Hant", "en", "ja"};

// Case (full folding, no locale rules), width and compatibility forms (NFKC), then accents and
// other combining marks removed. The kana voicing marks stay: they tell different words apart.
const icu::Transliterator* markRemover() {
    // Created on a thread's first call and then reused. A failed creation is kept as null and not
    // retried on that thread; fold then leaves accents in place.
    thread_local std::unique_ptr<icu::Transliterator> remover = [] {
        UErrorCode status = U_ZERO_ERROR;
        // NFD splits é into e and an accent so that the accent can be dropped; NFC then joins か
        // and its kept voicing mark back into が.
        std::unique_ptr<icu::Transliterator> made(icu::Transliterator::createInstance(
            "NFD; [[:Nonspacing Mark:]-[\\u3099\\u309A]] Remove; NFC", UTRANS_FORWARD, status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return remover.get();
}

// Marks count as word characters, so one that survives mark removal does not cut a word in two.
bool isAlphanumeric(UChar32 c) {
    return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

// Both texts must be folded, since word starts are found by the single spaces fold leaves. An
// ASCII needle has to begin a word: "no" matches "piano notes" through "notes", but "ano" does not
// match. A non-ASCII needle may sit anywhere, because Chinese and Japanese put no spaces between
// words. An empty needle would match everything; search and queryTokens keep those out.
bool matches(std::string_view needle, std::string_view text, bool needleIsNonASCII) {
    if (needleIsNonASCII) return text.find(needle) != std::string_view::npos;
    if (text.substr(0, needle.size()) == needle) return true;
    for (std::size_t at = text.find(' '); at != std::string_view::npos; at = text.find(' ', at + 1)) {
        if (text.substr(at + 1, needle.size()) == needle) return true;
    }
    return false;
}

bool anyMatches(std::string_view needle, const std::vector<std::string>& texts, bool nonASCII) {
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return matches(needle, t, nonASCII); });
}
bool anyEquals(std::string_view needle, const std::vector<std::string>& texts) {
    return std::find(texts.begin(), texts.end(), needle) != texts.end();
}

void addUnique(std::vector<std::string>& list, std::string text) {
    if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(std::move(text));
}

} // namespace

bool SettingsSearchIndex::containsNonASCII(std::string_view text) {
    // Each byte of a multi-byte UTF-8 character is 0x80 or above. The cast matters where char is
    // signed, since those bytes would then be negative.
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

std::string SettingsSearchIndex::fold(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkcCaseFold = icu::Normalizer2::getNFKCCasefoldInstance(status);
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    if (U_SUCCESS(status)) {
        // If normalization fails, the text stays as it was and the later steps still run on it.
        icu::UnicodeString folded = nfkcCaseFold->normalize(unicode, status);
        if (U_SUCCESS(status)) unicode = folded;
    }
    if (const auto* remover = markRemover()) remover->transliterate(unicode);
    // Split at every character that is not a letter, mark or number.
    icu::UnicodeString joined;
    // A separator is only remembered, and written once another word character follows, so no space
    // leads, trails or doubles: " Wi-Fi: on " gives "wi fi on", and punctuation alone gives an
    // empty string.
    bool pendingSpace = false;
    for (int32_t i = 0; i < unicode.length();) {
        const UChar32 c = unicode.char32At(i);
        i += U16_LENGTH(c);
        if (!isAlphanumeric(c)) {
            pendingSpace = !joined.isEmpty();
            continue;
        }
        if (pendingSpace) joined.append(UChar(' '));
        pendingSpace = false;
        joined.append(c);
    }
    std::string out;
    joined.toUTF8String(out);
    return out;
}

std::vector<std::string> SettingsSearchIndex::queryTokens(std::string_view folded) {
    std::vector<std::string> pieces;
    for (std::size_t start = 0; start < folded.size();) {
        std::size_t end = folded.find(' ', start);
        if (end == std::string_view::npos) end = folded.size();
        if (end > start) pieces.emplace_back(folded.substr(start, end - start));
        start = end + 1;
    }
    if (!containsNonASCII(folded)) return pieces;
    // Words of the text with the dictionary segmentation of Chinese and Japanese.
    UErrorCode status = U_ZERO_ERROR;
    thread_local std::unique_ptr<icu::BreakIterator> words(icu::BreakIterator::createWordInstance(icu::Locale("zh"), status));
    if (!words) return pieces;
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(folded.data(), static_cast<int32_t>(folded.size())));
    // The iterator reads this string in place, so the string has to outlive the loop. Each call
    // sets its own text before iterating.
    words->setText(unicode);
    std::vector<std::string> segmented;
    for (int32_t start = words->first(), end = words->next(); end != icu::BreakIterator::DONE; start = end, end = words->next()) {
        if (words->getRuleStatus() == UBRK_WORD_NONE) continue; // spaces and punctuation
        std::string word;
        unicode.tempSubStringBetween(start, end).toUTF8String(word);
        segmented.push_back(std::move(word));
    }
    // The segmentation wins only if it finds more words than the spaces did and each has at least
    // two characters. A single ideograph would match too widely, so one such word rejects the
    // whole segmentation: a four-character run cut 2+2 becomes two tokens, but cut 3+1 it stays
    // one.
    if (segmented.size() <= pieces.size()) return pieces;
    const bool allLong = std::all_of(segmented.begin(), segmented.end(),
                                     [](const std::string& w) { return PatternText::characterCount(w) >= 2; });
    return allLong ? segmented : pieces;
}

std::optional<std::string> SettingsSearchIndex::simplified(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    thread_local std::unique_ptr<icu::Transliterator> converter(
        icu::Transliterator::createInstance("Traditional-Simplified", UTRANS_FORWARD, status));
    // Without a converter, search goes on with the typed form alone.
    if (!converter) return std::nullopt;
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    converter->transliterate(unicode);
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

// Matches of the whole text score 80 to 110 and so outrank token matches, which reach 70 at most
// (each token in a title: sum is 6n, giving 10 + 60). A token counts once, at its best place, and
// a single token found nowhere drops the record.
std::optional<std::int64_t> SettingsSearchIndex::score(std::string_view text, const std::vector<std::string>& tokens, const Record& record) {
    if (anyEquals(text, record.titles)) return 110;
    if (anyEquals(text, record.aliases)) return 100;
    const bool textNonASCII = containsNonASCII(text);
    if (anyMatches(text, record.titles, textNonASCII)) return 90;
    if (anyMatches(text, record.aliases, textNonASCII)) return 80;
    std::int64_t sum = 0;
    for (const std::string& token : tokens) {
        const bool nonASCII = containsNonASCII(token);
        if (anyMatches(token, record.titles, nonASCII)) {
            sum += 6;
        } else if (anyMatches(token, record.aliases, nonASCII)) {
            sum += 4;
        } else if (anyMatches(token, record.path, nonASCII)) {
            sum += 1;
        } else {
            return std::nullopt;
        }
    }
    const auto n = static_cast<std::int64_t>(tokens.size());
    if (n == 0) return std::nullopt;
    // One token in a title and one in the page path give sum 7 and n 2, so 10 + 70 / 2 = 45. A sum
    // equal to n means that the path alone matched; this counts only when the whole text is a page
    // name, or a loose word would bring up each entry of the page.
    if (sum > n) return 10 + (10 * sum) / n;
    if (sum == n && anyEquals(text, record.path)) return 20;
    return std::nullopt;
}

SettingsSearchIndex::SettingsSearchIndex() {
    std::array<std::vector<std::string>, allSettingsSearchPages.size()> pageTexts;
    for (SettingsSearchPage page : allSettingsSearchPages) {
        // Indexing by enum value relies on the enumerators keeping their implicit numbering from
        // zero.
        auto& texts = pageTexts[static_cast<std::size_t>(page)];
        for (std::string_view lproj : languages) {
            for (std::string_view key : pathKeys(page)) addUnique(texts, fold(LocalizationData::fallback(key, lproj)));
        }
    }
    const auto& catalogue = SettingsSearchEntry::catalogue();
    records.reserve(catalogue.size());
    for (const SettingsSearchEntry& entry : catalogue) {
        Record record;
        record.entry = entry;
        for (std::string_view lproj : languages) {
            addUnique(record.titles, fold(entry.displayTitle([lproj](std::string_view key) { return LocalizationData::fallback(key, lproj); })));
        }
        // This is the interface language at construction time; addUnique drops the title if it
        // equals one already listed.
        addUnique(record.titles, fold(entry.displayTitle()));
        for (const std::string& alias : entry.aliases) record.aliases.push_back(fold(alias));
        record.path = pageTexts[static_cast<std::size_t>(entry.page)];
        records.push_back(std::move(record));
    }
}

std::vector<SettingsSearchEntry> SettingsSearchIndex::search(std::string_view query, bool includeAI) const {
    // The length test reads at most 1,025 characters of the query.
    std::size_t bytes = 0;
    std::size_t characters = 0;
    while (bytes < query.size() && characters < maximumQueryBytes + 1) {
        const auto lead = static_cast<unsigned char>(query[bytes]);
        bytes += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        ++characters;
    }
    // The limit is on bytes: 341 three-byte characters (1,023 bytes) pass, 342 (1,026) do not. The
    // clamp covers a cut-off last character, whose lead byte announces more bytes than there are.
    if (std::min(bytes, query.size()) > maximumQueryBytes) return {};
    const std::string folded = fold(query);
    if (folded.empty()) return {};
    std::vector<std::string> variants{folded};
    if (containsNonASCII(folded)) {
        if (auto converted = simplified(folded); converted && *converted != folded) variants.push_back(std::move(*converted));
    }
    std::vector<std::vector<std::string>> tokens;
    for (const auto& variant : variants) tokens.push_back(queryTokens(variant));

    struct Hit {
        std::int64_t score;
        std::size_t index;
    };
    std::vector<Hit> hits;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Record& record = records[i];
        if (!includeAI && record.entry.page == SettingsSearchPage::ai) continue;
        std::optional<std::int64_t> best;
        for (std::size_t v = 0; v < variants.size(); ++v) {
            if (auto s = score(variants[v], tokens[v], record); s && (!best || *s > *best)) best = s;
        }
        if (best) hits.push_back({*best, i});
    }
    // The sort must be stable so that entries with equal scores stay in catalogue order.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.score > b.score; });
    std::vector<SettingsSearchEntry> out;
    out.reserve(hits.size());
    for (const Hit& hit : hits) out.push_back(records[hit.index].entry);
    return out;
}

} // namespace morvane::app
