#pragma once

#include "MorvaneApp/AppState/AIAnswer/StyledText.hpp"
#include "MorvaneCore/AI/AIRequestContent.hpp"
#include "MorvaneCore/Configuration/AppProfile.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace morvane::app {

// The answer window's transcript as styled text: user and assistant bubbles, the collapsible
// thinking sections and their links, the live dot, the shortcut assistant's welcome text, the
// waiting line and the notice under the turns.
namespace AIAnswerTranscript {

inline constexpr std::string_view toggleThoughtPrefix = "morvane://toggle-thought-";
inline constexpr std::string_view toggleStreamingThought = "morvane://toggle-streaming-thought";
inline constexpr std::string_view askPrefix = "morvane://ask?q=";
inline constexpr std::string_view showAnswerPrefix = "morvane://show-answer-";

// How much of one answer, and of its thinking, the transcript shows (bytes): a longer text is cut
// there, followed by a line that says how much more there is, with a link to the whole turn.
inline constexpr std::size_t shownTextLimit = 16 * 1024;
// Where a text longer than the limit is cut: after its last line break within the limit when that
// keeps at least half of it, else after the last whole character within the limit. Only the
// first limit + 1 bytes are read, so a text growing at its end keeps its cut.
std::size_t shownLength(std::string_view text);
// Characters (code points) of a text.
std::uint64_t characterCount(std::string_view text);
// The line under a cut text: how many more characters there are and the link to turn `index`.
void appendShortenedLine(std::uint64_t hiddenCharacters, std::int64_t index, StyledText& out);
// The thinking text of a bubble as its expanded section shows it.
StyledRun thoughtBody(std::string text);
// What ends a bubble: the live dot for the answer still arriving, then the turn end.
void appendBubbleEnd(bool isLive, StyledText& out);
// The header of an assistant bubble, and the chip of a thinking section still open.
void appendAssistantHeader(StyledText& out);
void appendOpenThoughtChip(bool expanded, StyledText& out);
void appendClosedThoughtChip(const std::string& thought, bool expanded, const std::string& link, StyledText& out);

struct Expansion {
    std::set<std::int64_t> expandedThoughtIndices;
    bool isStreamingThoughtExpanded = false;
};

void appendUserBubble(std::string_view content, StyledText& out);
void appendAssistantBubble(std::string_view text, bool isLive, std::int64_t index, const Expansion& expansion, StyledText& out);
// The finished turns, then the live text when it is not empty.
StyledText buildTranscript(const std::vector<AIChatMessage>& conversation, const std::optional<std::string>& liveText,
                           const Expansion& expansion);
// Two line ends and the notice, small and orange.
void appendNotice(std::string_view notice, StyledText& out);
// The one line shown while the first answer is awaited.
StyledText thinkingLine();
// The welcome source text, and rendered.
std::string shortcutAssistantWelcomeSource(const AppProfile& profile);
StyledText shortcutAssistantWelcome(const AppProfile& profile);
// The query-allowed percent encoding of an ask link.
std::string percentEncodedQuery(std::string_view text);

// What a clicked transcript link asks for.
struct ToggleThought {
    std::int64_t index = 0;
    bool operator==(const ToggleThought&) const = default;
};
struct ToggleStreamingThought {
    bool operator==(const ToggleStreamingThought&) const = default;
};
struct Ask {
    std::string question;
    bool operator==(const Ask&) const = default;
};
// The whole text of a turn whose answer the transcript shows cut.
struct ShowAnswer {
    std::int64_t index = 0;
    bool operator==(const ShowAnswer&) const = default;
};
using LinkAction = std::variant<ToggleThought, ToggleStreamingThought, Ask, ShowAnswer>;
// None: not one of the window's own links, so the default handling applies.
std::optional<LinkAction> parseLink(std::string_view url);

} // namespace AIAnswerTranscript
} // namespace morvane::app
