#pragma once

#include "MorvaneCore/Configuration/AIConfig.hpp"
#include "MorvaneCore/Storage/RuntimePrivacy.hpp"

#include <array>
#include <optional>
#include <string>

namespace morvane::app {

// The AI connection as the AI settings page edits it, as text.
struct AIConnectionFields {
    AIWireProtocol wireProtocol = AIWireProtocol::chatCompletions;
    std::string endpoint;
    std::string modelName;
    // Empty when there is none.
    std::string apiKey;
    std::string proxyURL;

    AIConnectionFields() = default;
    AIConnectionFields(AIWireProtocol wireProtocol, std::string endpoint, std::string modelName, std::string apiKey, std::string proxyURL)
        : wireProtocol(wireProtocol), endpoint(std::move(endpoint)), modelName(std::move(modelName)), apiKey(std::move(apiKey)),
          proxyURL(std::move(proxyURL)) {}
    explicit AIConnectionFields(const AIConfig& config);

    // A copy of `config` with these five fields; every other field kept.
    AIConfig apply(AIConfig config) const;

    // Three-way merge of these (the user's) fields with the values they started from and the values
    // now stored: a field the user changed keeps the user's value, the others follow the store; the
    // API key also stays as edited while the user's explicit clear is pending.
    AIConnectionFields merged(const AIConnectionFields& base, const AIConnectionFields& stored, bool explicitClear) const;

    // The text fields in merge order: endpoint, model, key, proxy.
    using TextField = std::string AIConnectionFields::*;
    static const std::array<TextField, 4>& mergeKeyPaths();

    bool operator==(const AIConnectionFields&) const = default;
};

// The AI settings page's switches, in this order.
enum class AISettingsFlag { circleSearch, assistants, proxy, consent };

inline constexpr std::array<AISettingsFlag, 4> allAISettingsFlags{AISettingsFlag::circleSearch, AISettingsFlag::assistants,
                                                                 AISettingsFlag::proxy, AISettingsFlag::consent};

// The consent-gate field guarding the switch; none for the proxy.
std::optional<RuntimePrivacy::Field> privacyField(AISettingsFlag flag);
// Writes a switch value into the AI settings. Switching the proxy withdraws the consent to data
// transfer; the assistants switches recompute whether AI is on.
void apply(AISettingsFlag flag, bool value, AIConfig& config);
// The switch's value in the AI settings.
bool value(AISettingsFlag flag, const AIConfig& config);

} // namespace morvane::app

template <>
struct std::hash<morvane::app::AISettingsFlag> {
    std::size_t operator()(morvane::app::AISettingsFlag flag) const noexcept { return static_cast<std::size_t>(flag); }
};
