#pragma once

#include "MorvaneCore/AI/AIConfig.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace morvane {

// What forbids an AI request; each case has a localized description.
enum class AIServiceError {
    dataTransferConsentRequired,
    missingAPIKey,
    invalidEndpoint,
    missingModel,
    invalidTemperature,
    invalidProxy,
    invalidResponse,
    runtimeRevoked,
};
// The localization key of the case's description.
std::string_view localizationKey(AIServiceError error);
// The description in the current language, looked up when asked for.
std::string localizedDescription(AIServiceError error);

// What an AI request is for.
enum class AIRequestPurpose { assistant, circleSearch };

// The content of one request: text, or a prompt with a JPEG image (base64).
struct AIModelContent {
    struct Text {
        std::string text;
        bool operator==(const Text&) const = default;
    };
    struct Vision {
        std::string prompt;
        std::string jpegBase64;
        bool operator==(const Vision&) const = default;
    };
    std::variant<Text, Vision> value;

    static AIModelContent text(std::string text) { return {Text{std::move(text)}}; }
    static AIModelContent vision(std::string prompt, std::string jpegBase64) { return {Vision{std::move(prompt), std::move(jpegBase64)}}; }
    bool operator==(const AIModelContent&) const = default;
};

// The checks the AI client makes before anything is sent.
namespace AIService {

// A proxy address as the client reads it.
struct ParsedProxyInfo {
    std::string host;
    int port = 7890;
    std::optional<std::string> user;
    std::optional<std::string> password;
    bool operator==(const ParsedProxyInfo&) const = default;
};
// An http or https proxy with a host and nothing after its root; "http://" is assumed when the
// text names no scheme, 7890 when it names no port.
std::optional<ParsedProxyInfo> parseProxy(std::string_view text);

// The first problem that forbids a request with this configuration, in this order: the data
// transfer not acknowledged, no usable endpoint, no access key (a loopback host needs none), no
// model, a temperature that is not a number, an enabled proxy that cannot be used. No network, no
// side effects.
std::optional<AIServiceError> preflightError(const AIConfig& config);

} // namespace AIService

} // namespace morvane
