/*
 * Reduces an utterance to one command clause and decides from fixed word tables whether its
 * wording already refuses it. The analysis normalises the text, takes a leading wake word and
 * polite words off, splits the rest into clauses and keeps the last as the command, while the
 * earlier ones can still veto it. The tables are lower case, so the table checks expect text in
 * normal form; wake word search folds case itself. The word tables never change, and compiled
 * patterns are kept per thread, so no locking is needed.
 */
#include "MorvaneCore/Voice/VoiceCommandText.hpp"

#include "MorvaneCore/Configuration/VoiceControlSettings.hpp"
#include "MorvaneCore/Voice/VoiceTextSupport.hpp"

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <memory>

namespace morvane::VoiceCommandText {

using namespace VoiceTextSupport;

namespace {

using Table = std::vector<std::u32string_view>;

// Stacked polite words come off repeatedly; the longer forms stand before their parts.
const Table courtesyPrefixes{U"请帮我", U"請幫我", U"帮我把", U"幫我把", U"帮我", U"幫我", U"麻烦", U"麻煩", U"请把",
                             U"請把",   U"请",     U"請",     U"给我",   U"給我", U"把",   U"please ", U"could you ", U"can you "};

// ". " splits an English sentence from the next as "。" does a Chinese one ("Hello. Minimize.");
// with its blank it leaves decimals and abbreviations inside a word alone.
const Table clauseSeparators{U",", U"，", U";", U"；", U"。", U"!", U"！", U"\n", U" but ", U" then ", U" instead ",
                             U"然后", U"然後", U"但是", U"改为", U"改為", U". "};

// While a quote is open, separators inside it do not split the text. Straight quotes close with
// the same character that opens them.
struct QuotePair {
    char32_t open;
    char32_t close;
};
constexpr std::array<QuotePair, 6> quotePairs{{{U'“', U'”'}, {U'‘', U'’'}, {U'"', U'"'}, {U'\'', U'\''}, {U'「', U'」'}, {U'『', U'』'}}};

// An utterance that starts with one of these counts as a question and is refused as unclear.
// Closing curly quotes are listed too.
constexpr std::u32string_view quotedOpeners = U"‘’“”\"'「『";

// Also holds openings that report earlier speech, such as "刚才" and "i said ", so a command that is
// merely retold is not run. The blank after English entries keeps "how " from matching "however".
const Table questionPrefixes{U"如何", U"怎么", U"怎麼", U"能不能", U"请问", U"請問", U"解释", U"解釋", U"我刚才",
                             U"我剛才", U"刚才", U"剛才", U"之前", U"what ", U"how ", U"why ", U"explain ", U"i said "};

const Table connectors{U"然后", U"然後", U"接着", U"接著", U"先", U"再", U"改为", U"改為", U"then ", U"instead "};

constexpr std::u32string_view trailingMarks = U".!！。~～";

// Compared with a whole earlier clause, so these entries need no trailing blank: "不要，最小化" is
// refused because its first clause is exactly "不要".
const Table negationClauses{U"不要", U"别", U"別", U"勿", U"请勿", U"請勿", U"do not", U"don't", U"don’t", U"not", U"never",
                            U"不准", U"停止", U"取消", U"stop", U"cancel"};

// These refuse only when they are the entire command. "取消" alone is negated, while "取消" followed
// by more words is not caught by this table.
const Table cancelWords{U"取消", U"停止", U"算了", U"cancel", U"stop", U"never mind", U"やめて", U"中止"};

// Matched at the start of the command. English entries end in a blank so that "no " and "not "
// leave a command beginning with "notes" alone.
const Table negationPrefixes{U"不要", U"别",    U"別",      U"不是",   U"不许",   U"不許",  U"不准",  U"无需",  U"無需",
                             U"無須", U"不想",  U"不用",    U"不需要", U"请勿",   U"請勿",  U"勿",    U"禁止",  U"do not ",
                             U"don't ", U"don’t ", U"never ", U"stop ", U"avoid ", U"cancel ", U"not ", U"no ", U"やめて"};

// Searched anywhere in the text, therefore without English words, which a plain substring search
// would also find inside longer ones; those are left to the pattern with word boundaries.
const Table negationWords{U"不要", U"别", U"別", U"不是", U"不许", U"不許", U"不准", U"无需", U"無需", U"無須",
                          U"不想", U"不需要", U"不用", U"请勿", U"請勿", U"ないで", U"しない", U"ません", U"やめて"};

const Table alternativeWords{U"或者", U"还是", U"還是", U"或是"};

const Table closePrefixes{U"关闭", U"關閉", U"关掉", U"關掉", U"退出", U"close ", U"quit "};
const Table closeSuffixes{U"关掉", U"關掉", U"关闭", U"關閉"};

// Near-homophones the recogniser writes for the default Chinese wake word ("小风").
const std::vector<std::string> defaultWakeWordHomophones{"小峰", "小枫", "晓风", "小锋", "小疯", "小丰"};
// Further renderings, accepted only at the very start of a transcript.
const std::vector<std::string> defaultWakeWordAnchoredHomophones{"肖风", "小冯", "萧风", "小凤"};
const std::string productNameChinese = "芬诺";
const std::vector<std::string> productNameHomophones{"分诺", "芬罗", "奋诺", "纷诺", "芬洛"};

bool equalsAny(std::u32string_view text, const Table& table) {
    return std::find(table.begin(), table.end(), text) != table.end();
}

// Returns the first match in table order, not the longest, so a longer entry has to stand before
// its own beginning. The pointer refers into the table and is null when nothing matches.
const Table::value_type* firstPrefix(std::u32string_view text, const Table& table) {
    for (const auto& entry : table) {
        if (text.starts_with(entry)) return &entry;
    }
    return nullptr;
}

bool containsAny(std::u32string_view text, const Table& table) {
    return std::any_of(table.begin(), table.end(), [&](auto entry) { return contains(text, entry); });
}

// Each round removes one entry and the blanks after it until none matches: "请帮我把窗口最小化" loses
// "请帮我", then "把", and leaves "窗口最小化". It ends because no entry is empty.
std::u32string stripCourtesy(std::u32string text) {
    text = trimSpaces(text);
    while (const auto* prefix = firstPrefix(text, courtesyPrefixes)) text = trimSpaces(std::u32string_view(text).substr(prefix->size()));
    return text;
}

// Works on both ends, not just the trailing one. A text made only of blanks and marks becomes
// empty, because the second loop stops at start.
std::u32string trimTrailingMarks(std::u32string_view text) {
    std::size_t start = 0;
    std::size_t end = text.size();
    const auto drop = [](char32_t c) { return isSpace(c) || trailingMarks.find(c) != std::u32string_view::npos; };
    while (start < end && drop(text[start])) ++start;
    while (end > start && drop(text[end - 1])) --end;
    return std::u32string(text.substr(start, end - start));
}

// Regular-expression search of the lowercased text (no case folding: it is already lower case).
bool regexFinds(const char* pattern, std::u32string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    // One cache per thread, so no lock is needed. The key is the address of the pattern, not its
    // characters, so callers must pass constants that stay in place.
    thread_local std::vector<std::pair<const char*, std::unique_ptr<icu::RegexPattern>>> compiled;
    icu::RegexPattern* found = nullptr;
    for (auto& [key, value] : compiled) {
        if (key == pattern) found = value.get();
    }
    if (!found) {
        std::unique_ptr<icu::RegexPattern> p(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0, status));
        // A pattern that fails to compile counts as no match and is not cached, so the next call
        // tries again.
        if (U_FAILURE(status)) return false;
        found = p.get();
        compiled.emplace_back(pattern, std::move(p));
    }
    const std::string utf8 = encode(text);
    // The matcher refers to this string instead of copying it, so it has to stay alive until the
    // search is done.
    const icu::UnicodeString subject = icu::UnicodeString::fromUTF8(utf8);
    std::unique_ptr<icu::RegexMatcher> matcher(found->matcher(subject, status));
    if (U_FAILURE(status)) return false;
    const bool hit = matcher->find(status);
    return U_SUCCESS(status) && hit;
}

// "cannot" needs its own entry because the word boundary keeps "not" from matching inside it. Both
// apostrophe forms of "don't" are listed, as a transcript may hold either.
constexpr const char* negationPattern = "\\b(?:not|never|don't|don’t|cannot|can't|avoid|cancel|without)\\b";
constexpr const char* alternativePattern = "\\b(?:or|either|versus)\\b";

// Simple folding maps one code point to one code point, so texts can be compared position by
// position and offsets stay valid.
char32_t folded(char32_t c) { return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT)); }

bool matchesFoldedAt(std::u32string_view text, std::size_t at, std::u32string_view part) {
    if (at + part.size() > text.size()) return false;
    for (std::size_t i = 0; i < part.size(); ++i) {
        if (folded(text[at + i]) != folded(part[i])) return false;
    }
    return true;
}

// Chinese and Japanese are written without blanks between words, so only other word characters can
// show that a match is part of a longer word.
bool isLatinWordCharacter(char32_t c) { return isWordCharacter(c) && !isCJK(c); }

// The first acceptable occurrence of a variant: a Latin word end may not run on into a neighbour.
std::optional<CharacterRange> firstWholeOccurrence(std::u32string_view text, std::u32string_view variant) {
    // An empty variant would otherwise match at every position.
    if (variant.empty()) return std::nullopt;
    // Each end is checked only if the variant has a Latin character there. "fenro" is refused
    // inside "fenrox" but accepted in "fenro打开", where the neighbour is Chinese.
    const bool leftMatters = isLatinWordCharacter(variant.front());
    const bool rightMatters = isLatinWordCharacter(variant.back());
    for (std::size_t at = 0; at + variant.size() <= text.size();) {
        if (!matchesFoldedAt(text, at, variant)) {
            ++at;
            continue;
        }
        const std::size_t end = at + variant.size();
        const bool leftRefused = leftMatters && at > 0 && isLatinWordCharacter(text[at - 1]);
        const bool rightRefused = rightMatters && end < text.size() && isLatinWordCharacter(text[end]);
        if (!leftRefused && !rightRefused) return CharacterRange{at, end};
        at = end;
    }
    return std::nullopt;
}

} // namespace

std::string normalForm(std::string_view text) { return encode(normal(text)); }

const std::string& chineseProductName() { return productNameChinese; }

const std::vector<std::string>& greetingClauses() {
    static const std::vector<std::string> clauses = [] {
        std::vector<std::string> list{"嗨", "你好", "您好", "hey", "hi", "hello", VoiceControlSettings::defaultWakeWord()};
        // Takes the first five entries by position, leaving out "小丰". Reordering or shortening
        // that table changes the greetings, and also the prompt list below, which picks by index.
        list.insert(list.end(), defaultWakeWordHomophones.begin(), defaultWakeWordHomophones.begin() + 5);
        list.push_back(defaultWakeWordAnchoredHomophones.front());
        list.push_back(productNameChinese);
        list.push_back("fenro");
        return list;
    }();
    return clauses;
}

std::vector<std::string> promptHomophones() {
    return {defaultWakeWordAnchoredHomophones[0], defaultWakeWordHomophones[0], defaultWakeWordHomophones[4], defaultWakeWordHomophones[1]};
}

// The trimmed word itself comes first, followed by homophones only for the default wake word or
// the Chinese product name. A blank word gives an empty list, so a search for it finds nothing.
std::vector<std::string> wakeWordVariants(std::string_view wakeWord) {
    const std::u32string trimmed = trimSpaces(decode(wakeWord));
    if (trimmed.empty()) return {};
    std::vector<std::string> variants{encode(trimmed)};
    const std::string normalWord = normalForm(variants.front());
    if (normalWord == normalForm(VoiceControlSettings::defaultWakeWord())) {
        variants.insert(variants.end(), defaultWakeWordHomophones.begin(), defaultWakeWordHomophones.end());
    } else if (normalWord == productNameChinese) {
        variants.insert(variants.end(), productNameHomophones.begin(), productNameHomophones.end());
    }
    return variants;
}

// The earliest position wins, whichever variant it belongs to; on a tie the variant listed first
// stays. Offsets count scalars of the text as passed in, not of its normal form.
std::optional<CharacterRange> locateWakeWord(std::string_view text, std::string_view wakeWord) {
    const std::u32string subject = decode(text);
    std::optional<CharacterRange> best;
    for (const auto& variant : wakeWordVariants(wakeWord)) {
        const auto found = firstWholeOccurrence(subject, decode(variant));
        if (found && (!best || found->first < best->first)) best = found;
    }
    return best;
}

std::optional<CharacterRange> locateWakeWordLoosely(std::string_view text, std::string_view wakeWord) {
    if (auto found = locateWakeWord(text, wakeWord)) return found;
    if (normalForm(wakeWord) != normalForm(VoiceControlSettings::defaultWakeWord())) return std::nullopt;
    const std::u32string subject = decode(text);
    // Tested at position 0 only: "肖风最小化" gives the range 0 to 2, while the same word later in the
    // text is not accepted.
    for (const auto& variant : defaultWakeWordAnchoredHomophones) {
        const std::u32string v = decode(variant);
        if (matchesFoldedAt(subject, 0, v)) return CharacterRange{0, v.size()};
    }
    return std::nullopt;
}

std::string stripCourtesyPrefixes(std::string_view text) { return encode(stripCourtesy(normal(text))); }

// Separators are dropped and empty clauses skipped, so "打开“a，b”，最小化" gives "打开“a，b”" and "最小化". A
// quote that is never closed keeps the rest of the text in one clause.
std::vector<std::string> splitClauses(std::string_view text) {
    const std::u32string s = decode(text);
    std::vector<std::string> clauses;
    std::u32string current;
    std::optional<char32_t> awaitedClose;
    std::optional<char32_t> previous;
    const auto finishClause = [&] {
        const std::u32string trimmed = trimSpaces(current);
        if (!trimmed.empty()) clauses.push_back(encode(trimmed));
        current.clear();
    };
    for (std::size_t i = 0; i < s.size();) {
        const char32_t c = s[i];
        if (awaitedClose) {
            if (c == *awaitedClose) awaitedClose.reset();
            current.push_back(c);
            previous = c;
            ++i;
            continue;
        }
        const auto pair = std::find_if(quotePairs.begin(), quotePairs.end(), [&](const QuotePair& q) { return q.open == c; });
        // An apostrophe after a letter is part of a word (don't), not a quote.
        const bool opensQuote = pair != quotePairs.end() && (c != U'\'' || !previous || !isLetter(*previous));
        if (opensQuote) {
            awaitedClose = pair->close;
            current.push_back(c);
            previous = c;
            ++i;
            continue;
        }
        const std::u32string_view rest = std::u32string_view(s).substr(i);
        if (const auto* separator = firstPrefix(rest, clauseSeparators)) {
            finishClause();
            i += separator->size();
            awaitedClose.reset();
            // With no previous character, an apostrophe right after a separator can open a quote
            // again.
            previous.reset();
            continue;
        }
        current.push_back(c);
        previous = c;
        ++i;
    }
    finishClause();
    return clauses;
}

bool isNegatedCommand(std::string_view command) {
    const std::u32string c = decode(command);
    return equalsAny(c, cancelWords) || firstPrefix(c, negationPrefixes) != nullptr;
}

// Looks for these words anywhere, unlike the check for a negated command, which tests the whole
// command or its start. Negation is tested first, so a text with both a negation and an
// alternative is reported as negated.
std::optional<VoiceCommandRejection> classifyRejection(std::string_view command) {
    const std::u32string c = decode(command);
    if (containsAny(c, negationWords) || regexFinds(negationPattern, c)) return VoiceCommandRejection::negated;
    if (containsAny(c, alternativeWords) || regexFinds(alternativePattern, c)) return VoiceCommandRejection::unclear;
    return std::nullopt;
}

// Chinese may put the verb last, so both "关闭音乐" and "音乐关掉" count. A bare "关闭" counts too.
bool isCloseRequest(std::string_view command) {
    const std::u32string c = decode(command);
    if (firstPrefix(c, closePrefixes)) return true;
    return std::any_of(closeSuffixes.begin(), closeSuffixes.end(), [&](auto suffix) { return c.ends_with(suffix); });
}

VoiceCommandAnalysis analyze(std::string_view text, const std::optional<std::string>& wakeWord) {
    const std::u32string input = normal(text);
    std::u32string t = input;
    if (wakeWord) {
        const std::string w = normalForm(*wakeWord);
        const std::string tText = encode(t);
        // Only a wake word at the very start is cut off; one found further in stays in the text.
        // The range applies to t because the search ran on that same text.
        if (const auto found = locateWakeWord(tText, w); found && found->first == 0) t = t.substr(found->second);
    }
    t = stripCourtesy(trimSpacesAndPunctuation(t));

    // The untouched input is checked as well, because trimming punctuation from t may already have
    // removed the closing question mark or opening quote.
    const bool question = contains(t, U"?") || contains(t, U"？") || input.ends_with(U'?') || input.ends_with(U'？') ||
                          (!input.empty() && quotedOpeners.find(input.front()) != std::u32string_view::npos) ||
                          firstPrefix(t, questionPrefixes) != nullptr;

    VoiceCommandAnalysis analysis;
    std::vector<std::string> clauses = splitClauses(encode(t));
    std::u32string c;
    // The last clause is the command: "你好，最小化" keeps "你好" as a preceding clause and yields "最小化".
    // Without any clause the command stays empty, and that alone sets no rejection.
    if (!clauses.empty()) {
        c = decode(clauses.back());
        clauses.pop_back();
        analysis.precedingClauses = std::move(clauses);
    }
    // Courtesy words are stripped a second time because they can also follow a separator, as in
    // "你好，请最小化".
    c = stripCourtesy(normal(encode(c)));
    // A single pass in table order, so stacked connectors come off only in that order: "接着再最小化"
    // loses "接着", then "再".
    for (const auto& connector : connectors) {
        if (c.starts_with(connector)) c = stripCourtesy(c.substr(connector.size()));
    }
    analysis.command = encode(trimTrailingMarks(c));

    for (const auto& clause : analysis.precedingClauses) {
        const std::u32string v = trimSpacesAndPunctuation(stripCourtesy(normal(clause)));
        // An earlier negation vetoes the last clause even when that clause is a valid command. In
        // a question it is reported as unclear instead.
        if (equalsAny(v, negationClauses)) {
            analysis.rejection = question ? VoiceCommandRejection::unclear : VoiceCommandRejection::negated;
            return analysis;
        }
    }
    // Being a question outranks a negated command, so "不要最小化？" is unclear, not negated.
    if (question) {
        analysis.rejection = VoiceCommandRejection::unclear;
    } else if (isNegatedCommand(analysis.command)) {
        analysis.rejection = VoiceCommandRejection::negated;
    }
    return analysis;
}

} // namespace morvane::VoiceCommandText
