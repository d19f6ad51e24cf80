#include "MorvaneCore/Voice/VoiceAIRequest.hpp"

#include "MorvaneCore/AI/AIService.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"

namespace morvane::VoiceAIRequest {

std::optional<RuntimePrivacy::AILease> admit(const RuntimePrivacy& privacy, const AIConfig& config,
                                             const std::optional<RuntimePrivacy::AILease>& authorization) {
    using Purpose = RuntimePrivacy::Purpose;
    if (!config.isEnabled || AIService::preflightError(config)) return std::nullopt;
    if (!privacy.authorizeAI(config, Purpose::voice)) return std::nullopt;
    auto lease = authorization ? authorization : privacy.authorizeAI(config, Purpose::voice);
    if (!lease || lease->purpose != Purpose::voice || !privacy.isCurrent(*lease, Purpose::voice)) return std::nullopt;
    return lease;
}

bool stillCurrent(const RuntimePrivacy& privacy, const RuntimePrivacy::AILease& lease) {
    return privacy.isCurrent(lease, RuntimePrivacy::Purpose::voice);
}

std::string withoutCodeFence(std::string_view answer) {
    std::string text = UnicodeText::trimmed(answer);
    if (text.starts_with("```json")) {
        text.erase(0, 7);
    } else if (text.starts_with("```")) {
        text.erase(0, 3);
    }
    if (text.ends_with("```")) text.erase(text.size() - 3);
    return UnicodeText::trimmed(text);
}

std::optional<nlohmann::json> strictObject(std::string_view answer) {
    const std::string text = withoutCodeFence(answer);
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    return json;
}

} // namespace morvane::VoiceAIRequest
