// Quoted service text with credentials in it: what is kept and what is redacted.
#include "MorvaneCore/AI/AIServiceTextRedaction.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

TEST(AIServiceTextRedaction, CredentialsAndKeyShapedStringsAreRedactedAndTheRestKept) {
    struct Case {
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        // An echoed request: header lines, JSON, a query.
        {"Authorization: Bearer local-secret.v2", "Authorization: Bearer [redacted]"},
        {"proxy-authorization: Basic dXNlcjpwYXNz", "proxy-authorization: Basic [redacted]"},
        {R"({"headers":{"Authorization":"Bearer abc","x-api-key":"k-1"}})", R"({"headers":{"Authorization":"Bearer [redacted]","x-api-key":"[redacted]"}})"},
        {R"({"api_key": "plain"})", R"({"api_key": "[redacted]"})"},
        {"GET /v1?api_key=abc123&model=m", "GET /v1?api_key=[redacted]&model=m"},
        {"sent bearer tok_123 to upstream", "sent bearer [redacted] to upstream"},
        // Keys by their shape, wherever they stand.
        {"Incorrect API key provided: sk-proj-AbCdEf0123456789xyz.", "Incorrect API key provided: [redacted]."},
        {"key AIzaSyA1b2C3d4E5f6G7h8I9j0 rejected", "key [redacted] rejected"},
        {"id 0f9e8d7c6b5a4f3e2d1c0b9a8f7e6d5c4b3a", "id [redacted]"},
        // Ordinary words and text stay.
        {"Invalid token provided", "Invalid token provided"},
        {"Authorization header missing", "Authorization header missing"},
        {"password reset required", "password reset required"},
        {"model gpt-4o-mini not found", "model gpt-4o-mini not found"},
        {"模型不存在：token 无效", "模型不存在：token 无效"},
        {"abcdefghijklmnopqrstuvwxyzabcdefghijklmnop", "abcdefghijklmnopqrstuvwxyzabcdefghijklmnop"},
    };
    for (const auto& c : cases) EXPECT_EQ(AIServiceTextRedaction::redacted(c.text), c.shown) << c.text;
}

} // namespace
} // namespace morvane
