#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// An answer split into the model's thinking section and the answer proper.
struct ParsedThoughtResult {
    // Trimmed; none when there is no thinking section or it is blank.
    std::optional<std::string> thought;
    // An opening tag arrived but its closing tag has not yet.
    bool isThinkingInProgress = false;
    std::string answer;
    bool operator==(const ParsedThoughtResult&) const = default;
};

namespace AIThoughtParser {

// Takes out the first <thought>…</thought> section, else the first <think>…</think> one, also
// while it is still streaming.
ParsedThoughtResult parse(std::string_view text);

// LaTeX arrows and operators as Unicode symbols. A bare command is replaced only where it ends
// (no letter follows), so "\top" or a path such as "C:\tools" stays as written.
std::string sanitizeText(std::string_view text);

} // namespace AIThoughtParser
} // namespace morvane
