#pragma once

#include "MorvaneApp/AppState/AIAnswer/StyledText.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace morvane::app {

// The light mark-up AI answers are written in, turned into styled runs line by line: code fences,
// rules, headings of three levels, quotes, bullet and numbered lists nested up to three levels,
// and inside a line links, keycaps, modifier-key runs, bold, inline code and italic. Stateless.
namespace MarkdownLite {

struct Heading {
    int level = 1;
    std::string title;
    bool operator==(const Heading&) const = default;
};

struct ListItem {
    std::string marker;
    std::string content;
    int level = 0;
    bool operator==(const ListItem&) const = default;
};

inline constexpr double bodySize = 13.5;
inline constexpr int ruleLength = 40;

// The whole text, sanitised first; every line ends in a line break.
StyledText renderMarkdown(std::string_view text);

// A text that grows at its end rendered as renderMarkdown renders it, without rendering again
// what it has rendered: each line once it is complete, and what follows the last complete line
// anew at each look. The runs may be cut differently (a code block comes a line at a time), the
// text and its styles are the same.
class MarkdownStream {
public:
    // Renders the lines of `text` whose line break lies before `end` that are not rendered yet.
    // `text` begins with the text of the earlier calls.
    void commit(std::string_view text, std::size_t end, StyledText& out);
    // What the rendering of the text cut at `end` holds after the lines committed so far.
    void appendTail(std::string_view text, std::size_t end, StyledText& out) const;
    // How far the committed lines reach (just past a line break).
    std::size_t committed() const { return committed_; }

private:
    void commitLine(std::string_view line, StyledText& out);
    void codeLine(const std::string& line, StyledText& out);

    std::size_t committed_ = 0;
    // How far a line break has been looked for.
    std::size_t scanned_ = 0;
    bool inCode_ = false;
    std::size_t codeLines_ = 0;
    // A code block's first line, empty: it shows only if another line follows it.
    bool heldEmptyLine_ = false;
};
// Where the line break at or after `from` begins, and how long it is; none in text[from, end).
std::optional<std::pair<std::size_t, std::size_t>> findLineBreak(std::string_view text, std::size_t from, std::size_t end);
void appendMarkdownLine(std::string_view line, StyledText& out);
void appendCodeBlock(std::string_view code, StyledText& out);
// One line's inline pass over its base font, colour and paragraph style.
StyledText renderInlineMarkup(std::string_view text, std::optional<TextFont> font, std::optional<TextColor> color,
                              std::optional<ParagraphStyle> paragraph);
// The trimmed line as a heading of level 1 to 3.
std::optional<Heading> parseHeading(std::string_view trimmedLine);
// The untrimmed line as a list item.
std::optional<ListItem> parseListItem(std::string_view line);

// Trims white space at both ends (the line splitter has taken the line breaks out already).
std::string trimmedWhitespace(std::string_view text);
// Whether a link target forms an address (non-empty, no white space or control characters, only
// characters an address may hold).
bool isValidLinkTarget(std::string_view target);

ParagraphStyle codeBlockParagraph();
ParagraphStyle ruleParagraph();
ParagraphStyle headingParagraph(int level);
ParagraphStyle quoteParagraph();
ParagraphStyle listParagraph(int level);
ParagraphStyle plainParagraph();

} // namespace MarkdownLite
} // namespace morvane::app
