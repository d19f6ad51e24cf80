#pragma once

#include "MorvaneCore/Configuration/AIConfig.hpp"
#include "MorvaneCore/Storage/RuntimePrivacy.hpp"
#include "MorvaneCore/Voice/VoiceApplicationCatalog.hpp"
#include "MorvaneCore/Voice/VoiceCommandEvaluation.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

class AIService;
class AICompletionRequest;

// Resolves an utterance the local parser does not know into one of a small set of actions or an
// application launch, through the configured AI. A refused utterance is never sent; the request
// runs under a current voice AI lease, checked again when the answer arrives.
class AIVoiceIntentResolver {
public:
    using Completion = std::function<void(std::optional<ParsedVoiceCommand>)>;
    // Builds the catalog anew at each use; callable from any thread.
    using CatalogProvider = std::function<VoiceApplicationCatalog()>;

    AIVoiceIntentResolver(AIService& service, RuntimePrivacy& privacy, CatalogProvider applicationCatalog);
    static AIVoiceIntentResolver& shared();

    bool isAIRuleResolverAvailable(const AIConfig& config) const;
    // `done` runs once on the main thread; none when AI may not be used, the utterance is refused,
    // the request fails, is cancelled or loses its lease, or the answer names no usable action.
    // Cancelling the returned request (none when nothing was sent) ends it with none.
    std::shared_ptr<AICompletionRequest> resolve(const std::string& utterance, const AIConfig& config,
                                                 const std::optional<RuntimePrivacy::AILease>& authorization, Completion done) const;

    static const std::string& systemPrompt();
    // The action an answer names, with `launchApp` resolved through the catalog; none otherwise.
    std::optional<ActionModel> readAnswer(std::string_view answer) const;

private:
    static std::optional<ActionModel> actionOf(std::string_view answer, const CatalogProvider& applicationCatalog);

    AIService& service_;
    RuntimePrivacy& privacy_;
    CatalogProvider applicationCatalog_;
};

} // namespace morvane
