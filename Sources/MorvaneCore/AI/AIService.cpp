#include "MorvaneCore/AI/AIService.hpp"

#include "MorvaneCore/Exchange/FenroDeepLink.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "Platform/Host/URLParser.hpp"

#include <charconv>
#include <cmath>

namespace morvane {

std::string_view localizationKey(AIServiceError error) {
    switch (error) {
    case AIServiceError::dataTransferConsentRequired: return "ai.error.data_transfer_consent";
    case AIServiceError::missingAPIKey: return "ai.error.missing_api_key";
    case AIServiceError::invalidEndpoint: return "ai.error.invalid_endpoint";
    case AIServiceError::missingModel: return "ai.error.missing_model";
    case AIServiceError::invalidTemperature: return "ai.error.invalid_temperature";
    case AIServiceError::invalidProxy: return "ai.error.invalid_proxy";
    case AIServiceError::invalidResponse: return "ai.error.invalid_response";
    case AIServiceError::runtimeRevoked: return "ai.status.request_settings_changed";
    }
    return "ai.error.invalid_response";
}

std::string localizedDescription(AIServiceError error) { return L10n::tr(localizationKey(error)); }

namespace AIService {
namespace {

bool isWebScheme(std::string_view scheme) { return scheme == "http" || scheme == "https"; }

std::string lowercasedASCII(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The host of the endpoint when it gives a request address: http or https with a host.
std::optional<std::string> requestHost(std::string_view endpoint) {
    const auto parts = platform::URLParser::parse(UnicodeText::trimmed(endpoint));
    if (!parts || !isWebScheme(parts->scheme) || !parts->host || parts->host->empty()) return std::nullopt;
    return parts->host;
}

bool isLoopbackHost(const std::string& host) {
    const std::string h = lowercasedASCII(host);
    return h == "localhost" || h == "127.0.0.1" || h == "[::1]" || h == "::1";
}

} // namespace

std::optional<ParsedProxyInfo> parseProxy(std::string_view text) {
    std::string address = UnicodeText::trimmed(text);
    if (address.find("://") == std::string::npos) address = "http://" + address;
    const auto parts = platform::URLParser::parse(address);
    if (!parts || !parts->host || parts->host->empty()) return std::nullopt;
    if (!isWebScheme(parts->scheme)) return std::nullopt;
    // An empty query or fragment (a bare "?" or "#") counts too; the parser drops an empty fragment.
    if (parts->query || parts->fragment || address.find('#') != std::string::npos) return std::nullopt;
    if (!parts->path.empty() && parts->path != "/") return std::nullopt;
    ParsedProxyInfo info;
    info.host = *parts->host;
    if (parts->port) {
        int port = 0;
        const auto* end = parts->port->data() + parts->port->size();
        const auto [at, error] = std::from_chars(parts->port->data(), end, port);
        if (error != std::errc{} || at != end || port < 1 || port > 65535) return std::nullopt;
        info.port = port;
    }
    if (parts->user) info.user = percentDecoded(*parts->user).value_or(*parts->user);
    if (parts->password) info.password = percentDecoded(*parts->password).value_or(*parts->password);
    return info;
}

std::optional<AIServiceError> preflightError(const AIConfig& config) {
    if (!config.hasAcknowledgedDataTransfer) return AIServiceError::dataTransferConsentRequired;
    const auto host = requestHost(config.endpoint);
    if (!host) return AIServiceError::invalidEndpoint;
    if (!isLoopbackHost(*host) && UnicodeText::trimmed(config.apiKey).empty()) return AIServiceError::missingAPIKey;
    if (UnicodeText::trimmed(config.modelName).empty()) return AIServiceError::missingModel;
    if (!std::isfinite(config.temperature)) return AIServiceError::invalidTemperature;
    if (config.isProxyEnabled && !parseProxy(config.proxyURL)) return AIServiceError::invalidProxy;
    return std::nullopt;
}

} // namespace AIService

} // namespace morvane
