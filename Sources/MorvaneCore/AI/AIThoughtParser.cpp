/*
 * Splits a model's answer into its thinking section and the remaining text, and turns LaTeX
 * commands into Unicode symbols. The two entry points are independent and keep no state between
 * calls, so a streamed answer has to be passed whole, from its beginning, each time more of it
 * arrives.
 */
#include "MorvaneCore/AI/AIThoughtParser.hpp"

#include "MorvaneCore/Foundation/Text/PatternText.hpp"

#include <array>
#include <cctype>
#include <utility>

namespace morvane {
namespace {

std::optional<std::string> nonEmpty(std::string text) {
    if (text.empty()) return std::nullopt;
    return text;
}

// Scans left to right and resumes after each inserted symbol, so replaced text is not searched
// again. With bareCommand set, a match that a letter follows is stepped over: in "\top" the match
// for "\to" ends before the "p" and stays.
void replaceAll(std::string& text, std::string_view pattern, std::string_view symbol, bool bareCommand) {
    std::size_t from = 0;
    while ((from = text.find(pattern, from)) != std::string::npos) {
        const std::size_t end = from + pattern.size();
        // The cast matters because isalpha is undefined for negative values, which a plain char
        // can hold for UTF-8 bytes.
        if (bareCommand && end < text.size() && std::isalpha(static_cast<unsigned char>(text[end]))) {
            from = end;
            continue;
        }
        text.replace(from, pattern.size(), symbol);
        from += symbol.size();
    }
}

} // namespace

ParsedThoughtResult AIThoughtParser::parse(std::string_view text) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 2> pairs{
        std::pair{std::string_view("<thought>"), std::string_view("</thought>")},
        std::pair{std::string_view("<think>"), std::string_view("</think>")}};
    // Tag order decides, not position: a <thought> section is taken even when a <think> section
    // stands earlier in the text.
    for (const auto& [open, close] : pairs) {
        const auto start = text.find(open);
        if (start == std::string_view::npos) continue;
        const auto bodyStart = start + open.size();
        const auto end = text.find(close, bodyStart);
        if (end == std::string_view::npos) {
            return {nonEmpty(PatternText::trimmingWhitespaceAndNewlines(text.substr(bodyStart))), true, ""};
        }
        const auto before = PatternText::trimmingWhitespaceAndNewlines(text.substr(0, start));
        const auto after = PatternText::trimmingWhitespaceAndNewlines(text.substr(end + close.size()));
        std::string answer = before;
        // The newline is added only between two non-blank sides: "A<think>x</think>B" gives
        // "A\nB", while "<think>x</think>B" gives just "B".
        if (!before.empty() && !after.empty()) answer += "\n";
        answer += after;
        return {nonEmpty(PatternText::trimmingWhitespaceAndNewlines(text.substr(bodyStart, end - bodyStart))), false, answer};
    }
    return {std::nullopt, false, std::string(text)};
}

std::string AIThoughtParser::sanitizeText(std::string_view input) {
    struct Replacement {
        std::string_view pattern;
        std::string_view symbol;
    };
    // Each command inside dollar signs goes before its bare form; \le and \ge only inside them.
    static constexpr std::array<Replacement, 30> replacements{{
        {"$\\rightarrow$", "→"}, {"\\rightarrow", "→"}, {"$\\to$", "→"}, {"\\to", "→"},
        {"$\\leftarrow$", "←"}, {"\\leftarrow", "←"}, {"$\\leftrightarrow$", "↔"}, {"\\leftrightarrow", "↔"},
        {"$\\Rightarrow$", "⇒"}, {"\\Rightarrow", "⇒"}, {"$\\Leftarrow$", "⇐"}, {"\\Leftarrow", "⇐"},
        {"$\\approx$", "≈"}, {"\\approx", "≈"}, {"$\\leq$", "≤"}, {"\\leq", "≤"}, {"$\\le$", "≤"},
        {"$\\geq$", "≥"}, {"\\geq", "≥"}, {"$\\ge$", "≥"}, {"$\\neq$", "≠"}, {"\\neq", "≠"},
        {"$\\times$", "×"}, {"\\times", "×"}, {"$\\div$", "÷"}, {"\\div", "÷"}, {"$\\pm$", "±"}, {"\\pm", "±"},
        {"$\\cdot$", "·"}, {"\\cdot", "·"},
    }};
    std::string text(input);
    for (const auto& [pattern, symbol] : replacements) {
        if (text.find(pattern) == std::string::npos) continue;
        // A pattern in dollar signs carries its own end, so only those starting with a backslash
        // need the letter check.
        replaceAll(text, pattern, symbol, pattern.front() == '\\');
    }
    return text;
}

} // namespace morvane
