#pragma once

#include "MorvaneCore/AI/AIService.hpp"
#include "MorvaneCore/Actions/CloseTargetScope.hpp"
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Learning/ShortcutSuggestionTypes.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// What may be sent to an AI about the unbound candidates: evidence only (application, command,
// shortcut, how often and how it was seen) and the strokes still free.
struct AIShortcutPayloadPreview {
    struct Item {
        std::string candidateID;
        std::string appName;
        std::string commandTitle;
        std::string shortcut; // as displayed
        std::int64_t observedCount = 0;
        std::string source; // the localized evidence badge
        bool isAmbiguous = false;
        std::vector<std::string> menuPath;
        std::optional<CloseTargetScope> actionScope;
        bool operator==(const Item&) const = default;
    };
    std::vector<Item> items;
    std::vector<std::string> freePatterns; // at most 14, in the allocator's pool order
    bool operator==(const AIShortcutPayloadPreview&) const = default;

    // One "• [App] Command (Ctrl+K) · Source ×3" line per item; shown before anything is sent.
    std::string humanReadableSummary() const;
};

// One stroke an AI proposes for a candidate it was shown.
struct AIShortcutProposal {
    std::string candidateID;
    std::string pattern;
    std::string rationale;
    bool operator==(const AIShortcutProposal&) const = default;
};

struct AIShortcutPrompt {
    std::string system;
    std::string user;
    bool operator==(const AIShortcutPrompt&) const = default;
};

namespace ShortcutSuggestionEngine {

// The prompt of `preview` as one request through the AI client, its whole answer applied to
// `candidates`; `done` runs once on the main thread with the result (the candidates unchanged when
// the request failed or the answer was of no use: no candidate then says it is from the AI).
std::shared_ptr<AICompletionRequest> requestAIProposals(AIService& service, const AIShortcutPayloadPreview& preview,
                                                        std::vector<ShortcutGestureCandidate> candidates, const AppConfig& config,
                                                        std::optional<RuntimePrivacy::AILease> authorization,
                                                        std::function<void(std::vector<ShortcutGestureCandidate>)> done);

// The first `limit` (at least 1) unbound candidates and the free strokes of the global profile.
AIShortcutPayloadPreview makeAIPayloadPreview(const std::vector<ShortcutGestureCandidate>& candidates, const AppConfig& config,
                                              int limit);
// A fixed instruction (rationale asked in the interface language) and the payload as compact JSON
// with sorted keys (the plain summary when no JSON can be made).
AIShortcutPrompt buildEvidenceBoundPrompt(const AIShortcutPayloadPreview& preview);
// The AI may only pick strokes and explain them for candidates it was shown: every pattern is
// checked here (valid, at most 4 directions, free in the target profile, not repeated within one
// application) and a rejected one leaves the local stroke. Bound candidates never change.
std::vector<ShortcutGestureCandidate> applyAIProposals(std::string_view rawResponse, const std::vector<ShortcutGestureCandidate>& candidates,
                                                       const AppConfig& config);
// The JSON array in an answer (prose and code fences around it ignored), or the array under
// "suggestions" (else "items") of an object; none when nothing decodes.
std::optional<std::vector<AIShortcutProposal>> decodeProposals(std::string_view text);
// Control characters and backticks removed, trimmed, cut to `maxLength` characters with "…".
std::string sanitizePlainText(std::string_view text, int maxLength);

} // namespace ShortcutSuggestionEngine

} // namespace morvane
