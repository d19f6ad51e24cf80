/*
 * Turns Markdown text into styled runs line by line, either in one go with renderMarkdown or while
 * the text is still arriving with MarkdownStream. Both sanitise the text, switch code mode at
 * lines that begin with three backticks, and send the other lines to appendMarkdownLine, which
 * picks the kind of line and leaves links, keys and emphasis to renderInlineMarkup. The stream
 * keeps offsets into a growing text: commit consumes finished lines for good, and appendTail draws
 * the rest from a copy. Line and block rules exist in both paths, so a change to one belongs in
 * the other too.
 */
#include "MorvaneApp/AppState/AIAnswer/MarkdownLite.hpp"

#include "MorvaneCore/AI/AIThoughtParser.hpp"
#include "MorvaneCore/Foundation/Text/IcuText.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace morvane::app::MarkdownLite {
namespace {

using IcuText::toUnicode;
using IcuText::toUTF8;

// findLineBreak looks for this same set as raw bytes; the two must agree, or streamed text would
// split differently from text rendered whole.
bool isLineBreak(UChar32 c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

// Splits at every line-break character; a CR LF pair leaves an empty line between its two.
std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string current;
    int32_t i = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    while (i < length) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        // U8_NEXT gives a negative value for ill-formed bytes; they are copied into the line
        // unchanged.
        if (c >= 0 && isLineBreak(c)) {
            lines.push_back(std::move(current));
            current.clear();
        } else {
            current.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        }
    }
    // The last line is added even when empty: "a\n" gives "a" and "", and an empty text gives one
    // empty line.
    lines.push_back(std::move(current));
    return lines;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

TextFont systemFont(double size, TextWeight weight = TextWeight::regular) { return {size, weight, false, false}; }
TextFont monospacedFont(double size, TextWeight weight = TextWeight::regular) { return {size, weight, true, false}; }
TextColor color(TextColorRole role) { return {role, std::nullopt}; }

bool isValidFont(const TextFont& font) { return font.size > 0 && std::isfinite(font.size); }

// The inline pattern: a link, a keycap, a modifier-glyph run, bold, inline code, italic.
constexpr const char* inlinePattern =
    R"((\[[^\]]+\]\([^\)]+\)|\[[A-Z0-9_]{1,8}\]|(?:⌘|⌥|⌃|⇧)[A-Za-z0-9⌘⌥⌃⇧+]*|\*\*[^*]+\*\*|`[^`]+`|(?<!\*)\*[^*]+\*(?!\*)))";

const icu::RegexPattern* compiledInlinePattern() {
    // A compiled pattern may be shared between threads; matchers are made per call.
    static const std::unique_ptr<icu::RegexPattern> pattern = [] {
        // The compile runs once; if it fails, the null result stays for the life of the process
        // and renderInlineMarkup shows its text as one plain run.
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(toUnicode(inlinePattern), 0, status));
        return U_SUCCESS(status) ? std::move(compiled) : nullptr;
    }();
    return pattern.get();
}

bool containsModifierGlyph(std::string_view token) {
    for (std::string_view glyph : {"⌘", "⌥", "⌃", "⇧"}) {
        if (token.find(glyph) != std::string_view::npos) return true;
    }
    return false;
}

// A run of the other system's modifier glyphs as this desktop names the keys, in the order the
// rest of the interface writes them: "⇧⌘4" reads "Ctrl+Shift+4", a lone "⌘" reads "Ctrl", a second
// chord in the run ("⌘K⌘C") follows after a space.
std::string desktopKeys(std::string_view run) {
    // The order of this table is the order of the output, whatever the order of the glyphs in the
    // run.
    static constexpr std::pair<std::string_view, std::string_view> names[]{{"⌘", "Ctrl"}, {"⌥", "Alt"}, {"⌃", "Super"}, {"⇧", "Shift"}};
    bool held[std::size(names)] = {};
    // Strips leading glyphs until a pass finds none. For "⇧⌘4" the first pass takes "⇧", the
    // second "⌘", and "4" is left as the key. A repeated glyph just sets its flag again.
    for (bool found = true; found;) {
        found = false;
        for (std::size_t k = 0; k < std::size(names); ++k) {
            if (run.starts_with(names[k].first)) {
                held[k] = found = true;
                run.remove_prefix(names[k].first.size());
            }
        }
    }
    std::string out;
    for (std::size_t k = 0; k < std::size(names); ++k) {
        if (!held[k]) continue;
        if (!out.empty()) out += "+";
        out += names[k].second;
    }
    std::size_t next = std::string_view::npos;
    // The key ends at the nearest remaining glyph, where a second chord begins; npos means there
    // is none.
    for (const auto& [glyph, name] : names) next = std::min(next, run.find(glyph));
    auto key = run.substr(0, next);
    // A plus sign that joins is dropped, one that is the key itself stays: "⌘+K" gives "Ctrl+K",
    // "⌘+" gives "Ctrl++".
    if (key.size() > 1 && key.front() == '+') key.remove_prefix(1);
    if (!key.empty()) {
        out += "+";
        for (const char c : key) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // The remainder starts with a glyph, which the next call strips, so the run gets shorter each
    // time and the recursion ends.
    if (next != std::string_view::npos) out += " " + desktopKeys(run.substr(next));
    return out;
}

} // namespace

// The lines hold no line breaks any more: trimming white space is trimming spaces and tabs.
std::string trimmedWhitespace(std::string_view text) { return UnicodeText::trimmed(text); }

// Looks at characters alone, not at the form of an address: a relative path passes as well as a
// full one, while a space or a double quote fails.
bool isValidLinkTarget(std::string_view target) {
    if (target.empty()) return false;
    static constexpr std::string_view allowed = "-._~:/?#[]@!$&'()*+,;=%";
    for (unsigned char c : target) {
        if (c >= 0x80) continue; // letters of other scripts are encoded by the address parser
        if (std::isalnum(c) || allowed.find(static_cast<char>(c)) != std::string_view::npos) continue;
        return false;
    }
    return true;
}

ParagraphStyle codeBlockParagraph() { return {3.5, 6, 10, 12, 12}; }
ParagraphStyle ruleParagraph() { return {3.5, 4, 8, 0, 0}; }
ParagraphStyle headingParagraph(int level) { return level == 1 ? ParagraphStyle{3.5, 12, 6, 0, 0} : ParagraphStyle{3.5, 8, 6, 0, 0}; }
ParagraphStyle quoteParagraph() { return {3.5, 0, 6, 14, 0}; }
// Level 0 gives 20 and 0, level 3 gives 62 and 42: the difference stays 20 while both move by 14 a
// level.
ParagraphStyle listParagraph(int level) { return {3.5, 0, 4, 14.0 * level + 20, 14.0 * level}; }
ParagraphStyle plainParagraph() { return {3.5, 0, 6, 0, 0}; }

std::optional<Heading> parseHeading(std::string_view line) {
    std::size_t n = 0;
    while (n < line.size() && line[n] == '#') ++n;
    // Four or more signs make no heading, and the line goes on as ordinary text. The upper limit
    // also keeps the level within the three sizes of appendMarkdownLine.
    if (n < 1 || n > 3) return std::nullopt;
    const auto rest = line.substr(n);
    if (rest.empty() || rest.front() != ' ') return std::nullopt;
    return Heading{static_cast<int>(n), trimmedWhitespace(rest)};
}

// Takes the line untrimmed, because its indentation sets the level and the bullet.
std::optional<ListItem> parseListItem(std::string_view line) {
    std::size_t n = 0;
    while (n < line.size() && (line[n] == ' ' || line[n] == '\t')) ++n;
    // Two characters of indentation make a level, a tab counting as one character: 5 give level 2,
    // and 9 give 4, which is cut to 3.
    const int level = static_cast<int>(std::min<std::size_t>(n / 2, 3));
    const std::string trimmed = trimmedWhitespace(line);
    if (startsWith(trimmed, "- ") || startsWith(trimmed, "* ") || startsWith(trimmed, "+ ")) {
        return ListItem{n < 2 ? "• " : "◦ ", trimmed.substr(2), level};
    }
    // "^([0-9]+)\.\s+(.+)$": digits, a dot, white space, then something.
    std::size_t digits = 0;
    while (digits < trimmed.size() && trimmed[digits] >= '0' && trimmed[digits] <= '9') ++digits;
    // Lines without digits and a dot leave here, which spares them the pattern below, compiled
    // anew on each call.
    if (digits == 0 || digits >= trimmed.size() || trimmed[digits] != '.') return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // The matcher reads its input in place: it must outlive the matcher.
    const icu::UnicodeString input = toUnicode(trimmed);
    icu::RegexMatcher matcher(toUnicode(R"(^([0-9]+)\.\s+(.+)$)"), input, 0, status);
    if (U_FAILURE(status) || !matcher.matches(status) || U_FAILURE(status)) return std::nullopt;
    // The number is kept as written, so a list that starts at "7." shows 7.
    return ListItem{toUTF8(matcher.group(1, status)) + ". ", toUTF8(matcher.group(2, status)), level};
}

StyledText renderInlineMarkup(std::string_view text, std::optional<TextFont> font, std::optional<TextColor> baseColor,
                              std::optional<ParagraphStyle> paragraph) {
    const TextFont base = font && isValidFont(*font) ? *font : systemFont(bodySize);
    const TextColor tint = baseColor.value_or(color(TextColorRole::label));
    auto plain = [&](std::string piece) { return StyledRun{std::move(piece), base, tint, std::nullopt, paragraph, false, std::nullopt, false}; };
    StyledText out;
    const auto* pattern = compiledInlinePattern();
    if (!pattern) {
        out.append(plain(std::string(text)));
        return out;
    }
    const icu::UnicodeString input = toUnicode(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
    if (U_FAILURE(status)) {
        out.append(plain(std::string(text)));
        return out;
    }
    // End of the part already written. This and the matcher's offsets count UTF-16 units, not
    // bytes of text, so pieces must be cut from input.
    int32_t cursor = 0;
    while (matcher->find(status) && U_SUCCESS(status)) {
        const int32_t start = matcher->start(status);
        const int32_t end = matcher->end(status);
        if (U_FAILURE(status) || start < cursor) continue;
        if (start > cursor) out.append(plain(toUTF8(input.tempSubStringBetween(cursor, start))));
        const std::string token = toUTF8(input.tempSubStringBetween(start, end));
        cursor = end;
        const bool link = startsWith(token, "[") && token.find("](") != std::string::npos && endsWith(token, ")");
        if (link) {
            // The pattern allows no "]" inside a label, so the first one closes it. For "[a](b)"
            // close is 2, the label is "a", and the target is 6 - 2 - 3 = 1 byte from offset 4.
            const auto close = token.find(']');
            const std::string label = token.substr(1, close - 1);
            const bool opens = close + 1 < token.size() && token[close + 1] == '(';
            const std::string target = opens ? token.substr(close + 2, token.size() - close - 3) : std::string();
            if (opens && isValidLinkTarget(target)) {
                out.append({label, systemFont(base.size, TextWeight::semibold), color(TextColorRole::accentPurple), std::nullopt, paragraph,
                            true, target, false});
            } else {
                // A target that is no address keeps its label, unstyled.
                out.append(plain(label));
            }
        } else if (startsWith(token, "[") && endsWith(token, "]") && input.tempSubStringBetween(start, end).length() <= 10) {
            // The brackets stay in the shown text, and the added spaces carry the fill, which
            // gives the key some margin.
            out.append({" " + token + " ", monospacedFont(12, TextWeight::bold), color(TextColorRole::keycapText),
                        color(TextColorRole::keycapFill), paragraph, false, std::nullopt, false});
        } else if (startsWith(token, "**")) {
            // The inner text is not parsed again: backticks inside bold text are shown as they
            // stand.
            out.append({token.substr(2, token.size() - 4), systemFont(base.size, TextWeight::bold), tint, std::nullopt, paragraph, false,
                        std::nullopt, false});
        } else if (startsWith(token, "`")) {
            // Code is one point smaller than its surroundings but at least 11.5: in a 16.5 heading
            // it is 15.5, in 12 point text 11.5.
            out.append({" " + token.substr(1, token.size() - 2) + " ", monospacedFont(std::max(base.size - 1, 11.5)),
                        color(TextColorRole::inlineCodeText), color(TextColorRole::inlineCodeFill), paragraph, false, std::nullopt, false});
        } else if (startsWith(token, "*")) {
            // Copies the base font, so italic text in a heading stays bold.
            TextFont italic = base;
            italic.italic = true;
            out.append({token.substr(1, token.size() - 2), italic, tint, std::nullopt, paragraph, false, std::nullopt, false});
        } else if (containsModifierGlyph(token)) {
            out.append({" " + desktopKeys(token) + " ", monospacedFont(12, TextWeight::bold), color(TextColorRole::modifierText),
                        color(TextColorRole::modifierFill), paragraph, false, std::nullopt, false});
        }
    }
    // Also writes the whole text when nothing matched, and the closing line break that
    // appendMarkdownLine adds.
    if (cursor < input.length()) out.append(plain(toUTF8(input.tempSubStringBetween(cursor))));
    return out;
}

namespace {
StyledRun codeRun(std::string text) {
    return {std::move(text), monospacedFont(12), color(TextColorRole::label), color(TextColorRole::codeBlockFill), codeBlockParagraph(), false,
            std::nullopt, false};
}
} // namespace

void appendCodeBlock(std::string_view code, StyledText& out) {
    // A block of one empty line joins to an empty string as well and so shows nothing;
    // MarkdownStream::codeLine reproduces this.
    if (code.empty()) return;
    out.append(codeRun(std::string(code) + "\n"));
}

void appendMarkdownLine(std::string_view line, StyledText& out) {
    const std::string trimmed = trimmedWhitespace(line);
    if (trimmed.empty()) {
        out.append({"\n", systemFont(bodySize), color(TextColorRole::label), std::nullopt, std::nullopt, false, std::nullopt, false});
        return;
    }
    // Exactly three characters make a rule; "----" falls through to plain text.
    if (trimmed == "---" || trimmed == "***" || trimmed == "___") {
        std::string rule;
        // The dash takes three bytes in UTF-8, so it is appended as a string, and ruleLength
        // counts dashes.
        for (int i = 0; i < ruleLength; ++i) rule += "─";
        out.append({rule + "\n", systemFont(9), color(TextColorRole::subtleDivider), std::nullopt, ruleParagraph(), false, std::nullopt, false});
        return;
    }
    if (const auto heading = parseHeading(trimmed)) {
        static constexpr double sizes[] = {16.5, 15, 13.5};
        const TextColor tint = color(heading->level == 1 ? TextColorRole::headingAccent : TextColorRole::label);
        out.append(renderInlineMarkup(heading->title + "\n", systemFont(sizes[heading->level - 1], TextWeight::bold), tint,
                                      headingParagraph(heading->level)));
        return;
    }
    // Takes off one sign only: ">> a" becomes "▎ > a".
    if (trimmed.front() == '>') {
        out.append(renderInlineMarkup("▎ " + trimmedWhitespace(std::string_view(trimmed).substr(1)) + "\n", systemFont(bodySize),
                                      color(TextColorRole::secondaryLabel), quoteParagraph()));
        return;
    }
    // Passes the raw line, since the trimmed one would put each item at level 0.
    if (const auto item = parseListItem(line)) {
        out.append(renderInlineMarkup(item->marker + item->content + "\n", systemFont(bodySize), color(TextColorRole::label),
                                      listParagraph(item->level)));
        return;
    }
    out.append(renderInlineMarkup(std::string(line) + "\n", systemFont(bodySize), color(TextColorRole::label), plainParagraph()));
}

// Gives the offset and byte length of the first break between from and end. Bytes can be compared
// without decoding, because in UTF-8 the values 0A to 0D do not occur inside a longer character.
std::optional<std::pair<std::size_t, std::size_t>> findLineBreak(std::string_view text, std::size_t from, std::size_t end) {
    end = std::min(end, text.size());
    for (std::size_t i = from; i < end; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x0A && c <= 0x0D) return std::pair{i, std::size_t(1)};
        // U+0085 (C2 85), U+2028 and U+2029 (E2 80 A8, E2 80 A9): whole inside the range only.
        if (c == 0xC2 && i + 1 < end && static_cast<unsigned char>(text[i + 1]) == 0x85) return std::pair{i, std::size_t(2)};
        if (c == 0xE2 && i + 2 < end && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9))
            return std::pair{i, std::size_t(3)};
    }
    return std::nullopt;
}

void MarkdownStream::codeLine(const std::string& line, StyledText& out) {
    // As the block is joined and ended with a line break: a block of one empty line shows nothing.
    if (codeLines_++ == 0 && line.empty()) {
        // Whether this line shows depends on what follows: a closing fence drops it, another code
        // line brings it out first. So the lines "" and "a" give "\n" and "a\n", the same text as
        // the joined block.
        heldEmptyLine_ = true;
        return;
    }
    if (std::exchange(heldEmptyLine_, false)) out.append(codeRun("\n"));
    out.append(codeRun(line + "\n"));
}

void MarkdownStream::commitLine(std::string_view raw, StyledText& out) {
    // The replaced mark-up never spans a line, so a line is sanitised as the whole text would be.
    const std::string line = AIThoughtParser::sanitizeText(raw);
    if (startsWith(trimmedWhitespace(line), "```")) {
        // The counters are reset at opening and closing fences alike, so each block starts with
        // its own first line.
        inCode_ = !inCode_;
        codeLines_ = 0;
        heldEmptyLine_ = false;
    } else if (inCode_) {
        codeLine(line, out);
    } else {
        appendMarkdownLine(line, out);
    }
}

// The text must be the same one at each call, grown only at its end: committed_ marks the first
// byte not yet rendered, and scanned_ where the search goes on, so a long unfinished line is not
// searched from its start again.
void MarkdownStream::commit(std::string_view text, std::size_t end, StyledText& out) {
    end = std::min(end, text.size());
    for (;;) {
        const auto found = findLineBreak(text, std::max(scanned_, committed_), end);
        // The last two bytes are searched again next time, since they may begin a three-byte
        // break: with end at 10 and committed_ at 4, the search resumes at 8.
        if (!found) {
            // A line break of several bytes may still be arriving.
            scanned_ = std::max(committed_, end >= 2 ? end - 2 : 0);
            return;
        }
        commitLine(text.substr(committed_, found->first - committed_), out);
        // Steps over this one break, so CR LF yields an extra empty line, just as in splitLines.
        committed_ = scanned_ = found->first + found->second;
    }
}

void MarkdownStream::appendTail(std::string_view text, std::size_t end, StyledText& out) const {
    // Works on a copy, so the unfinished line can be drawn again as it grows. A later commit
    // renders that line too, so the output given to commit must not already hold this tail.
    MarkdownStream rest = *this;
    rest.commit(text, end, out);
    end = std::min(end, text.size());
    const std::string line = AIThoughtParser::sanitizeText(text.substr(rest.committed_, end - rest.committed_));
    // The text's last line; a fence there opens or closes a block with nothing more in it.
    if (startsWith(trimmedWhitespace(line), "```")) return;
    if (rest.inCode_) {
        // A block still open is drawn as code up to here, matching the last flush in
        // renderMarkdown.
        rest.codeLine(line, out);
    } else {
        appendMarkdownLine(line, out);
    }
}

StyledText renderMarkdown(std::string_view text) {
    const std::string sanitized = AIThoughtParser::sanitizeText(text);
    StyledText out;
    bool inCode = false;
    std::vector<std::string> code;
    auto flush = [&] {
        std::string joined;
        // Breaks go between the lines only; appendCodeBlock adds the closing one.
        for (std::size_t i = 0; i < code.size(); ++i) joined += (i ? "\n" : "") + code[i];
        appendCodeBlock(joined, out);
        code.clear();
    };
    for (const auto& line : splitLines(sanitized)) {
        const std::string trimmed = trimmedWhitespace(line);
        // The whole fence line is dropped, including a language name after the backticks.
        if (startsWith(trimmed, "```")) {
            if (inCode) flush();
            inCode = !inCode;
        } else if (inCode) {
            code.push_back(line);
        } else {
            appendMarkdownLine(line, out);
        }
    }
    // A block without a closing fence runs to the end of the text and is still shown.
    if (inCode) flush();
    return out;
}

} // namespace morvane::app::MarkdownLite
