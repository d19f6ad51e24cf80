#pragma once

#include "MorvaneCore/Configuration/AIConfig.hpp"
#include "MorvaneCore/AI/AIPrivacyRequest.hpp"
#include "MorvaneCore/Storage/RuntimePrivacy.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace morvane {

class AIService;

// What the wake-word matcher and the intent resolver share: who may ask the AI for voice, and
// how a strict JSON answer is read.
namespace VoiceAIRequest {

// The lease a voice request runs under: AI on, no preflight problem, AI permitted for voice,
// and the caller's lease (or a new one) for voice and current. None otherwise.
std::optional<RuntimePrivacy::AILease> admit(const RuntimePrivacy& privacy, const AIConfig& config,
                                             const std::optional<RuntimePrivacy::AILease>& authorization);
// The lease is still current for voice (the gate's lock is held only to compare).
bool stillCurrent(const RuntimePrivacy& privacy, const RuntimePrivacy::AILease& lease);
// The answer without surrounding white space and one code fence ("```json" or "```" in front,
// "```" at the end).
std::string withoutCodeFence(std::string_view answer);
// The answer as exactly one JSON object; none for anything else (text around it, several
// documents, a cut-off object).
std::optional<nlohmann::json> strictObject(std::string_view answer);

// Runs an AI request with a time limit, on the main thread: the first of its answer and the
// limit wins (no answer when the limit comes first), the request is then cancelled, and
// `completion` runs once on the main thread.
template <typename Answer>
void withinTimeLimit(double seconds,
                     const std::function<std::shared_ptr<AICompletionRequest>(std::function<void(std::optional<Answer>)>)>& start,
                     std::function<void(std::optional<Answer>)> completion) {
    struct Race {
        bool decided = false;
        platform::TimerHandle timer;
        std::shared_ptr<AICompletionRequest> request;
        std::function<void(std::optional<Answer>)> completion;
    };
    auto race = std::make_shared<Race>();
    race->completion = std::move(completion);
    race->timer = platform::MainLoop::shared().after(seconds, [race] {
        if (race->decided) return;
        race->decided = true;
        if (auto request = std::exchange(race->request, nullptr)) request->cancel();
        std::exchange(race->completion, nullptr)(std::nullopt);
    });
    auto request = start([race](std::optional<Answer> answer) {
        if (race->decided) return;
        race->decided = true;
        // The handle let go with the cancel: the limit's work holds the race, and the race must
        // not hold it back.
        std::exchange(race->timer, {}).cancel();
        race->request.reset();
        std::exchange(race->completion, nullptr)(std::move(answer));
    });
    if (!race->decided) race->request = std::move(request);
}

} // namespace VoiceAIRequest

} // namespace morvane
