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
using LinkAction = std::variant<ToggleThought, ToggleStreamingThought, Ask>;
// None: not one of the window's own links, so the default handling applies.
std::optional<LinkAction> parseLink(std::string_view url);

} // namespace AIAnswerTranscript
} // namespace morvane::app
