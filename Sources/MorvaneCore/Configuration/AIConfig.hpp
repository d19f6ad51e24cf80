#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

struct ActionModel;

// Which wire protocol the AI endpoint speaks.
enum class AIWireProtocol { chatCompletions, responses };

inline constexpr std::array<AIWireProtocol, 2> allAIWireProtocols{AIWireProtocol::chatCompletions, AIWireProtocol::responses};

std::string_view toString(AIWireProtocol value);
// Case-sensitive.
std::optional<AIWireProtocol> aiWireProtocolFromString(std::string_view raw);

// The user's AI connection and AI feature switches. A default-constructed value is the empty AI
// settings value: AI off, no endpoint, model or key.
struct AIConfig {
    bool isEnabled = false;
    std::string endpoint;
    AIWireProtocol wireProtocol = AIWireProtocol::chatCompletions;
    std::string modelName;
    // The key in memory; empty in every stored copy (the key lives in the secret store).
    std::string apiKey;
    // The UUID text of the secret-store item holding the key; empty counts as no key.
    std::optional<std::string> credentialReference;
    std::string proxyURL;
    bool isProxyEnabled = false;
    bool hasAcknowledgedDataTransfer = false;
    double temperature = 0.7;
    bool enableCircleSearch = true;
    bool enableAIAssistants = true;
    bool includeBehaviorInAI = true;
    bool legacyDefaultsMigrated = false;

    // Same protocol, endpoint, model, key, credential reference and proxy (texts exact).
    bool hasSameConnection(const AIConfig& other) const;
    // Whether these settings let the action run: any non-AI action does; an AI action needs AI
    // on, its kind available and its feature switch on.
    bool isActionAllowed(const ActionModel& action) const;
    // A stored key is referred to but was not read back.
    bool credentialIsUnavailable() const;
    // What `isEnabled` is whenever the page's switches set it: on while a feature switch that can
    // run here is on. The page has no switch of its own for it.
    bool featureSwitchesOn() const;

    // Every key optional, every present key strict. Throws ConfigurationCodingError.
    static AIConfig decode(const nlohmann::json& json);
    // "apiKey" always, "credentialReference" only when present. Throws ConfigurationCodingError
    // for a non-finite temperature.
    nlohmann::json encode() const;

    bool operator==(const AIConfig&) const = default;
};

void to_json(nlohmann::json& json, const AIConfig& value);
void from_json(const nlohmann::json& json, AIConfig& value);

} // namespace morvane

template <>
struct std::hash<morvane::AIConfig> {
    std::size_t operator()(const morvane::AIConfig& value) const noexcept;
};
