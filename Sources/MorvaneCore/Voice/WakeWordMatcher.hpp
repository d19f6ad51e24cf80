#pragma once

#include "MorvaneCore/Configuration/AIConfig.hpp"
#include "MorvaneCore/Storage/RuntimePrivacy.hpp"
#include "MorvaneCore/Voice/VoiceControlEnvironment.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

class AIService;
class AICompletionRequest;

// Asks the configured AI whether a transcript holds something that sounds like the wake word,
// and what command follows it. Runs only under a current voice AI lease, checked again when the
// answer arrives; the answer must be one strict JSON object.
class WakeWordMatcher {
public:
    using MatchResult = WakeWordMatchResult;
    using Completion = std::function<void(std::optional<MatchResult>)>;

    WakeWordMatcher(AIService& service, RuntimePrivacy& privacy);
    static WakeWordMatcher& shared();

    bool isAvailable(const AIConfig& config) const;
    // `done` runs once on the main thread; none when AI may not be used, the request fails or is
    // cancelled, the lease lapses meanwhile, or the answer cannot be read. Cancelling the returned
    // request (none when nothing was sent) ends it with none.
    std::shared_ptr<AICompletionRequest> fuzzyMatch(const std::string& text, const std::string& wakeWord, const AIConfig& config,
                                                    const std::optional<RuntimePrivacy::AILease>& authorization, Completion done) const;

    // The user content: {"transcript":…,"wakeWord":…}, compact, keys sorted.
    static std::string requestMessage(const std::string& text, const std::string& wakeWord);
    static const std::string& systemPrompt();
    // None when the answer is not one object with a Boolean `detected`.
    static std::optional<MatchResult> readAnswer(std::string_view answer);

private:
    AIService& service_;
    RuntimePrivacy& privacy_;
};

} // namespace morvane
