#include "MorvaneCore/Learning/ClickCoachStore.hpp"

#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <memory>
#include <vector>

namespace morvane {

namespace {

// Decorations a title may carry at its end, in the order they are removed.
constexpr std::string_view displayDecorationPatterns[] = {
    R"(\s*[\(\[（【]\s*\d+(?:\s*(?:pending|unread|updates?|items?|changes?|errors?|warnings?|files?|条|项|个|处待处理|条未读|个未读)?)?\s*[\)\]）】]$)",
    R"(\s*[\(\[（【]\s*empty\s*[\)\]）】]$)",
    R"(\s*[-—–·・]\s*\d+\s*(?:pending|unread|updates?|items?|changes?|files?|errors?|warnings?|条|项|个|处待处理|条未读|个未读|[a-z]+)(?:\s+[a-z]+)?$)",
    R"(\s*[-—–·・]\s*\d+$)",
};

// Compiled once; a pattern that does not compile is left out.
const std::vector<std::unique_ptr<icu::RegexPattern>>& compiledDisplayPatterns() {
    static const auto patterns = [] {
        std::vector<std::unique_ptr<icu::RegexPattern>> out;
        for (std::string_view source : displayDecorationPatterns) {
            UErrorCode status = U_ZERO_ERROR;
            UParseError parseError{};
            std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(
                icu::UnicodeString::fromUTF8(source), UREGEX_CASE_INSENSITIVE, parseError, status));
            if (U_SUCCESS(status) && pattern) out.push_back(std::move(pattern));
        }
        return out;
    }();
    return patterns;
}

std::string stripOnce(const std::string& text) {
    icu::UnicodeString value = icu::UnicodeString::fromUTF8(text);
    for (const auto& pattern : compiledDisplayPatterns()) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(value, status));
        if (U_FAILURE(status) || !matcher) continue;
        icu::UnicodeString replaced = matcher->replaceAll(icu::UnicodeString(), status);
        if (U_SUCCESS(status)) value = replaced;
    }
    std::string out;
    value.toUTF8String(out);
    return UnicodeText::trimmed(out);
}

} // namespace

std::string ClickCoachStore::cleanDisplayTitle(std::string_view title) {
    // No-break spaces (U+00A0, two bytes in UTF-8) and tabs read as plain spaces.
    std::string text;
    text.reserve(title.size());
    for (std::size_t i = 0; i < title.size(); ++i) {
        if (title[i] == '\t') {
            text.push_back(' ');
        } else if (title.substr(i, 2) == "\u00A0") {
            text.push_back(' ');
            ++i;
        } else {
            text.push_back(title[i]);
        }
    }
    text = UnicodeText::trimmed(text);
    for (std::string next = stripOnce(text); next != text; next = stripOnce(text)) text = std::move(next);
    return text.empty() ? std::string(title) : text;
}

} // namespace morvane
