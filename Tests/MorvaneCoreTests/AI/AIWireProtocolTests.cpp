#include "MorvaneCore/AI/AIService.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace morvane {
namespace {

AIConfig remote(std::string endpoint = "https://api.example.test/v1") {
    AIConfig config;
    config.isEnabled = true;
    config.endpoint = std::move(endpoint);
    config.modelName = "model-a";
    config.apiKey = "sk-test";
    config.hasAcknowledgedDataTransfer = true;
    return config;
}

TEST(AIWireProtocolTest, EndpointsBecomeTheProtocolsRequestURLs) {
    struct Case {
        std::string endpoint;
        AIWireProtocol wire;
        std::optional<std::string> url;
    };
    const std::vector<Case> cases{
        {"  https://h.test/v1/ \n", AIWireProtocol::chatCompletions, "https://h.test/v1/chat/completions"},
        {"https://h.test/v1/chat/completions/", AIWireProtocol::responses, "https://h.test/v1/responses"},
        {"https://h.test/v1/responses", AIWireProtocol::chatCompletions, "https://h.test/v1/chat/completions"},
        {"https://h.test/v1/chat/completions", AIWireProtocol::chatCompletions, "https://h.test/v1/chat/completions"},
        {"https://h.test/v1///", AIWireProtocol::responses, "https://h.test/v1/responses"},
        {"https://h.test:8443/v1?a=1#frag", AIWireProtocol::chatCompletions, "https://h.test:8443/v1/chat/completions?a=1"},
        {"HTTPS://h.test", AIWireProtocol::responses, "https://h.test/responses"},
        {"http://h.test", AIWireProtocol::chatCompletions, "http://h.test/chat/completions"},
        {"https://h.test/v1/Chat/Completions", AIWireProtocol::chatCompletions, "https://h.test/v1/Chat/Completions/chat/completions"},
        {"h.test/v1", AIWireProtocol::chatCompletions, std::nullopt},
        {"localhost:11434/v1", AIWireProtocol::chatCompletions, std::nullopt},
        {"ftp://h.test/v1", AIWireProtocol::chatCompletions, std::nullopt},
        {"http://", AIWireProtocol::chatCompletions, std::nullopt},
        // No host written: libcurl would take the first path segment for one.
        {"http:///v1", AIWireProtocol::chatCompletions, std::nullopt},
        {"http:/h/v1", AIWireProtocol::responses, std::nullopt},
        {"https:h.test/v1", AIWireProtocol::chatCompletions, std::nullopt},
        {"https:////h.test/v1", AIWireProtocol::chatCompletions, std::nullopt},
        {"http://user@/v1", AIWireProtocol::chatCompletions, std::nullopt},
        {"http://:8080/v1", AIWireProtocol::chatCompletions, std::nullopt},
        {"http://[::1]:11434/v1", AIWireProtocol::chatCompletions, "http://[::1]:11434/v1/chat/completions"},
        {"http://me@h.test:8080", AIWireProtocol::responses, "http://me@h.test:8080/responses"},
        {"", AIWireProtocol::responses, std::nullopt},
    };
    for (const auto& c : cases) {
        AIConfig config = remote(c.endpoint);
        config.wireProtocol = c.wire;
        EXPECT_EQ(AIService::requestURL(config), c.url) << c.endpoint;
    }
}

TEST(AIWireProtocolTest, ChatBodyCarriesSystemHistoryAndTheNewTurn) {
    AIConfig config = remote();
    config.temperature = 0.25;
    const std::vector<AIChatMessage> history{{AIChatMessage::Role::user, "hi"}, {AIChatMessage::Role::assistant, "hello"}};
    const auto body = AIService::chatCompletionsRequestBody(AIModelContent::text(" q "), "", history, config);
    EXPECT_EQ(body, nlohmann::json::parse(R"({"model":"model-a","stream":true,"temperature":0.25,"messages":[
        {"role":"system","content":""},{"role":"user","content":"hi"},{"role":"assistant","content":"hello"},
        {"role":"user","content":" q "}]})"));
    const auto vision = AIService::chatCompletionsRequestBody(AIModelContent::vision("look", "QUJD"), "sys", {}, config);
    EXPECT_EQ(vision["messages"][1]["content"], nlohmann::json::parse(R"([{"type":"text","text":"look"},
        {"type":"image_url","image_url":{"url":"data:image/jpeg;base64,QUJD"}}])"));
    config.temperature = 3.5; // sent as it stands: the service answers for its own range
    EXPECT_EQ(AIService::chatCompletionsRequestBody(AIModelContent::text("q"), "", {}, config)["temperature"], 3.5);
}

TEST(AIWireProtocolTest, ResponsesBodyHasInstructionsAndNoTemperature) {
    const std::vector<AIChatMessage> history{{AIChatMessage::Role::assistant, "earlier"}};
    const auto body = AIService::responsesRequestBody(AIModelContent::vision("look", "QUJD"), "", history, remote());
    EXPECT_EQ(body, nlohmann::json::parse(R"({"model":"model-a","instructions":"","stream":true,"store":false,"input":[
        {"role":"assistant","content":"earlier"},
        {"role":"user","content":[{"type":"input_text","text":"look"},{"type":"input_image","image_url":"data:image/jpeg;base64,QUJD"}]}]})"));
    AIConfig responses = remote();
    responses.wireProtocol = AIWireProtocol::responses;
    EXPECT_EQ(AIService::connectionTestBody(responses)["instructions"], "You are a helpful assistant.");
    EXPECT_EQ(AIService::connectionTestBody(remote()), nlohmann::json::parse(R"({"model":"model-a","max_tokens":150,"stream":false,
        "messages":[{"role":"user","content":"Respond with single word: OK"}]})"));
}

TEST(AIWireProtocolTest, CompletedResponseTextJoinsAssistantOutputText) {
    const auto text = [](const char* json) { return AIService::completedResponseText(nlohmann::json::parse(json)); };
    EXPECT_EQ(text(R"({"status":"completed","output":[{"type":"reasoning","content":[{"type":"output_text","text":"no"}]},
        {"type":"message","role":"assistant","content":[{"type":"output_text","text":"Hel"},{"type":"refusal","text":"x"},
        {"type":"output_text","text":"lo"}]}]})"),
              "Hello");
    EXPECT_EQ(text(R"({"output":[{"type":"message","role":"assistant","content":[{"type":"output_text","text":"a"}]}]})"), std::nullopt);
    EXPECT_EQ(text(R"({"status":"in_progress","output":[]})"), std::nullopt);
    EXPECT_EQ(text(R"({"status":"completed","output":[{"type":"message","role":"assistant","content":[{"type":"output_text","text":" \n"}]}]})"),
              std::nullopt);
}

TEST(AIWireProtocolTest, ProxyTexts) {
    using Info = AIService::ParsedProxyInfo;
    EXPECT_EQ(AIService::parseProxy("127.0.0.1"), (Info{"127.0.0.1", 7890, std::nullopt, std::nullopt}));
    EXPECT_EQ(AIService::parseProxy("  http://us%40r:p%3Ass@proxy.test:8080/ "), (Info{"proxy.test", 8080, "us@r", "p:ss"}));
    EXPECT_EQ(AIService::parseProxy("https://proxy.test"), (Info{"proxy.test", 7890, std::nullopt, std::nullopt}));
    EXPECT_EQ(AIService::parseProxy("http://user@proxy.test:3128"), (Info{"proxy.test", 3128, "user", std::nullopt}));
    for (const char* bad : {"socks5://proxy.test:1080", "proxy.test:0", "proxy.test:70000", "proxy.test/path", "proxy.test/?",
                            "proxy.test?a=b", "proxy.test#", "", "   ", "/p", "/", "http:///p", "http:/p", "http://@:3128", "user@"}) {
        EXPECT_EQ(AIService::parseProxy(bad), std::nullopt) << bad;
    }
}

TEST(AIWireProtocolTest, PreflightReportsTheFirstProblem) {
    AIService service(AIService::Options{});
    auto with = [](auto change) {
        AIConfig config = remote();
        change(config);
        return config;
    };
    struct Case {
        const char* name;
        AIConfig config;
        std::optional<AIServiceError> error;
    };
    const std::vector<Case> cases{
        {"ready", remote(), std::nullopt},
        {"consent before endpoint", with([](AIConfig& c) { c.hasAcknowledgedDataTransfer = false, c.endpoint.clear(); }),
         AIServiceError::dataTransferConsentRequired},
        {"endpoint before model", with([](AIConfig& c) { c.endpoint.clear(), c.modelName.clear(); }), AIServiceError::invalidEndpoint},
        {"blank key, remote", with([](AIConfig& c) { c.apiKey = "   "; }), AIServiceError::missingAPIKey},
        {"no key on loopback", with([](AIConfig& c) { c.endpoint = "http://localhost:11434/v1", c.apiKey.clear(); }), std::nullopt},
        {"no key on [::1]", with([](AIConfig& c) { c.endpoint = "http://[::1]:11434/v1", c.apiKey.clear(); }), std::nullopt},
        {"model", with([](AIConfig& c) { c.modelName = " \n"; }), AIServiceError::missingModel},
        {"nan temperature", with([](AIConfig& c) { c.temperature = std::nan(""); }), AIServiceError::invalidTemperature},
        {"temperature above 2", with([](AIConfig& c) { c.temperature = 5; }), std::nullopt},
        {"temperature 2", with([](AIConfig& c) { c.temperature = 2; }), std::nullopt},
        {"negative temperature", with([](AIConfig& c) { c.temperature = -0.1; }), std::nullopt},
        {"enabled empty proxy", with([](AIConfig& c) { c.isProxyEnabled = true; }), AIServiceError::invalidProxy},
        {"disabled bad proxy", with([](AIConfig& c) { c.proxyURL = "socks5://x"; }), std::nullopt},
        {"key over plain http", with([](AIConfig& c) { c.endpoint = "http://api.example.test/v1"; }), AIServiceError::insecureKeyTransport},
        {"key over plain http to loopback", with([](AIConfig& c) { c.endpoint = "http://127.0.0.1:8080/v1"; }), std::nullopt},
        {"key over plain http through a remote proxy",
         with([](AIConfig& c) { c.endpoint = "http://127.0.0.1:8080/v1", c.isProxyEnabled = true, c.proxyURL = "proxy.test:3128"; }),
         AIServiceError::insecureKeyTransport},
        {"no host, key over plain http", with([](AIConfig& c) { c.endpoint = "http:///v1"; }), AIServiceError::invalidEndpoint},
        {"no host, one slash", with([](AIConfig& c) { c.endpoint = "http:/h/v1"; }), AIServiceError::invalidEndpoint},
        {"proxy without a host", with([](AIConfig& c) { c.isProxyEnabled = true, c.proxyURL = "/p"; }), AIServiceError::invalidProxy},
        {"https through a remote proxy", with([](AIConfig& c) { c.isProxyEnabled = true, c.proxyURL = "proxy.test:3128"; }), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(service.preflightError(c.config), c.error) << c.name;
}

} // namespace
} // namespace morvane
