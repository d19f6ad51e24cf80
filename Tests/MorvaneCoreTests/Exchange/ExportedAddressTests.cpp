// A name and password written into the service's or the proxy's address stay on this machine.
#include "MorvaneCore/Exchange/CloudSyncRecords.hpp"
#include "MorvaneCore/Exchange/ConfigurationTransfer.hpp"
#include "MorvaneCoreTests/Exchange/ExchangeTestSupport.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

using testing::EnglishTexts;
using testing::minimal;
using Transfer = ConfigurationTransfer;

TEST_F(EnglishTexts, ExportsCarryNoUserInformationOfAnAddressAndTheSameMachineKeepsItsOwn) {
    AppConfig config = minimal();
    config.ai.endpoint = "https://user:endpoint-secret-41@api.example.com/v1";
    config.ai.proxyURL = "https://ann:proxy-secret-55@proxy.example:8080";
    ASSERT_TRUE(Transfer::validated(config)) << Transfer::validated(config).error().description();
    const auto envelope = CloudSyncEnvelope{1, "First", 1'800'000'000, std::nullopt, Transfer::portable(config)}.encode();
    ASSERT_TRUE(envelope);
    for (bool versioned : {true, false}) {
        const auto bytes = Transfer::encode(config, versioned);
        ASSERT_TRUE(bytes);
        for (const auto& text : {*bytes, *envelope}) {
            for (const char* secret : {"endpoint-secret-41", "proxy-secret-55", "user:", "ann:"}) {
                EXPECT_EQ(text.find(secret), std::string::npos) << secret << " leaked (versioned " << versioned << ")";
            }
        }
        EXPECT_NE(bytes->find("https://api.example.com/v1"), std::string::npos);
        const auto input = Transfer::decode(*bytes);
        ASSERT_TRUE(input) << input.error().description();
        // Back on the machine it came from, its own addresses, with their user information, stay.
        const auto candidate = Transfer::candidate(*input, config);
        ASSERT_TRUE(candidate) << candidate.error().description();
        EXPECT_EQ(candidate->config.ai.endpoint, config.ai.endpoint);
        EXPECT_EQ(candidate->config.ai.proxyURL, config.ai.proxyURL);
        // Elsewhere, the address without it.
        const auto elsewhere = Transfer::candidate(*input, minimal());
        ASSERT_TRUE(elsewhere) << elsewhere.error().description();
        EXPECT_EQ(elsewhere->config.ai.endpoint, "https://api.example.com/v1");
    }
}

} // namespace
} // namespace morvane
