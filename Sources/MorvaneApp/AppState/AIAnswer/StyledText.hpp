#pragma once

#include <optional>
#include <string>
#include <vector>

namespace morvane::app {

// Rich text as the AI windows compose it, before any toolkit draws it: a list of runs, each with
// its font, colours, paragraph values, underline and link. Colours are named by role and resolve
// per appearance where the text is drawn.
enum class TextWeight { regular, medium, semibold, bold };

struct TextFont {
    double size = 13.5;
    TextWeight weight = TextWeight::regular;
    bool monospaced = false;
    bool italic = false;
    bool operator==(const TextFont&) const = default;
};

enum class TextColorRole {
    label,
    secondaryLabel,
    tertiaryLabel,
    accentCyan,
    accentPurple,
    accentOrange,
    accentGreen,
    subtleDivider,
    // The Markdown-lite colours: an accent in dark, a fixed blue in light.
    headingAccent,
    keycapText,
    keycapFill,
    modifierText,
    modifierFill,
    inlineCodeText,
    inlineCodeFill,
    codeBlockFill,
};

struct TextColor {
    TextColorRole role = TextColorRole::label;
    // Replaces the role's own alpha.
    std::optional<double> alpha;
    bool operator==(const TextColor&) const = default;
};

// Points; an unset value is not set on the paragraph.
struct ParagraphStyle {
    std::optional<double> lineSpacing;
    std::optional<double> spacingBefore;
    std::optional<double> spacingAfter;
    std::optional<double> headIndent;
    std::optional<double> firstLineHeadIndent;
    bool operator==(const ParagraphStyle&) const = default;
};

struct StyledRun {
    std::string text;
    TextFont font;
    TextColor color;
    std::optional<TextColor> fill;
    std::optional<ParagraphStyle> paragraph;
    bool underline = false;
    std::optional<std::string> link;
    // A run that carries nothing but its text (the turn ends of the transcript).
    bool plain = false;
    bool operator==(const StyledRun&) const = default;
};

struct StyledText {
    std::vector<StyledRun> runs;

    void append(StyledRun run) {
        if (!run.text.empty()) runs.push_back(std::move(run));
    }
    void append(const StyledText& other) { runs.insert(runs.end(), other.runs.begin(), other.runs.end()); }
    // The text of every run, in order.
    std::string string() const;
    bool operator==(const StyledText&) const = default;
};

} // namespace morvane::app
