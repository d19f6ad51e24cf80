#include "MorvaneCore/AI/AIService.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace morvane {
namespace {

constexpr const char* savedReference = "0F8E4C1A-3B2D-4E5F-8A9B-C0D1E2F3A4B5";

AIConfig ready() {
    AIConfig ai;
    ai.isEnabled = true;
    ai.hasAcknowledgedDataTransfer = true;
    ai.endpoint = "https://api.example.com/v1";
    ai.apiKey = "sk-test";
    ai.modelName = "a-model";
    return ai;
}

// The first blocking problem, in the order the client checks them.
TEST(AIServiceTest, PreflightReportsTheFirstBlockingProblem) {
    struct Case {
        std::string name;
        std::function<void(AIConfig&)> change;
        std::optional<AIServiceError> expected;
    };
    using E = AIServiceError;
    const std::vector<Case> cases{
        {"ready", [](AIConfig&) {}, std::nullopt},
        {"everything missing", [](AIConfig& ai) { ai = AIConfig{}; }, E::dataTransferConsentRequired},
        {"no consent, bad endpoint", [](AIConfig& ai) { ai.hasAcknowledgedDataTransfer = false; ai.endpoint = ""; }, E::dataTransferConsentRequired},
        {"no endpoint", [](AIConfig& ai) { ai.endpoint = "  "; }, E::invalidEndpoint},
        {"not a web address", [](AIConfig& ai) { ai.endpoint = "ftp://api.example.com"; }, E::invalidEndpoint},
        {"a bare host", [](AIConfig& ai) { ai.endpoint = "api.example.com"; }, E::invalidEndpoint},
        {"no key and no model", [](AIConfig& ai) { ai.apiKey = " \n"; ai.modelName = ""; }, E::missingAPIKey},
        {"loopback needs no key", [](AIConfig& ai) { ai.apiKey = ""; ai.endpoint = " http://LOCALHOST:11434/v1\n"; }, std::nullopt},
        {"loopback address", [](AIConfig& ai) { ai.apiKey = ""; ai.endpoint = "http://127.0.0.1:8080"; }, std::nullopt},
        {"loopback v6", [](AIConfig& ai) { ai.apiKey = ""; ai.endpoint = "http://[::1]:8080/v1"; }, std::nullopt},
        // A saved key the settings do not hold is read when the request goes (and never left off).
        {"a saved key not read yet", [](AIConfig& ai) { ai.apiKey = ""; ai.credentialReference = savedReference; }, std::nullopt},
        {"an empty reference is no key", [](AIConfig& ai) { ai.apiKey = ""; ai.credentialReference = ""; }, E::missingAPIKey},
        {"a saved key never goes in clear to another host",
         [](AIConfig& ai) { ai.apiKey = ""; ai.credentialReference = savedReference; ai.endpoint = "http://api.example.com/v1"; },
         E::insecureKeyTransport},
        {"no model", [](AIConfig& ai) { ai.modelName = "\t"; }, E::missingModel},
        {"temperature not a number", [](AIConfig& ai) { ai.temperature = std::numeric_limits<double>::quiet_NaN(); }, E::invalidTemperature},
        {"temperature infinite", [](AIConfig& ai) { ai.temperature = std::numeric_limits<double>::infinity(); }, E::invalidTemperature},
        {"a finite temperature of any size", [](AIConfig& ai) { ai.temperature = 7; }, std::nullopt},
        {"a negative temperature", [](AIConfig& ai) { ai.temperature = -3; }, std::nullopt},
        {"temperature at the top of the range", [](AIConfig& ai) { ai.temperature = 2; }, std::nullopt},
        {"enabled empty proxy", [](AIConfig& ai) { ai.isProxyEnabled = true; }, E::invalidProxy},
        {"disabled bad proxy", [](AIConfig& ai) { ai.proxyURL = "socks5://x"; }, std::nullopt},
        {"enabled good proxy", [](AIConfig& ai) { ai.isProxyEnabled = true; ai.proxyURL = "127.0.0.1:7890"; }, std::nullopt},
    };
    for (const auto& c : cases) {
        AIConfig ai = ready();
        c.change(ai);
        EXPECT_EQ(AIService::preflightError(ai), c.expected) << c.name;
    }
}

TEST(AIServiceTest, ProxyAddresses) {
    using Info = AIService::ParsedProxyInfo;
    EXPECT_EQ(AIService::parseProxy(" proxy.local \n"), (Info{"proxy.local", 7890, std::nullopt, std::nullopt}));
    EXPECT_EQ(AIService::parseProxy("https://proxy.local:8443/"), (Info{"proxy.local", 8443, std::nullopt, std::nullopt}));
    EXPECT_EQ(AIService::parseProxy("http://me:p%40ss@proxy.local:3128"), (Info{"proxy.local", 3128, "me", "p@ss"}));
    for (const char* bad : {"", "socks5://proxy.local", "http://proxy.local/path", "http://proxy.local?", "http://proxy.local#",
                            "http://proxy.local:0", "http://proxy.local:65536", "http://:8080"}) {
        EXPECT_EQ(AIService::parseProxy(bad), std::nullopt) << bad;
    }
}

TEST(AIServiceTest, EachErrorIsDescribedByItsText) {
    EXPECT_EQ(description(AIServiceError::missingAPIKey), L10n::tr("ai.error.missing_api_key"));
    EXPECT_EQ(description(AIServiceError::runtimeRevoked), L10n::tr("ai.status.request_settings_changed"));
    for (auto error : {AIServiceError::dataTransferConsentRequired, AIServiceError::missingAPIKey, AIServiceError::invalidEndpoint,
                       AIServiceError::missingModel, AIServiceError::invalidTemperature, AIServiceError::invalidProxy,
                       AIServiceError::invalidResponse, AIServiceError::runtimeRevoked, AIServiceError::savedKeyUnreadable,
                       AIServiceError::savedKeyUnanswered, AIServiceError::savedKeyMissing}) {
        EXPECT_NE(description(error), localizationKey(error)) << localizationKey(error) << " has a text";
    }
}

} // namespace
} // namespace morvane
