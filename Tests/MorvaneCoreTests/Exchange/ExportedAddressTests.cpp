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

// Exports a configuration with `address` as the service's or the proxy's: the export holds
// `exported` and no secret of the address, the machine it came from takes its own address back, and
// another machine takes `exported`.
void expectExportedAs(bool proxy, const std::string& address, const std::string& exported) {
    SCOPED_TRACE(proxy ? "proxy" : "service");
    const auto field = [proxy](const AppConfig& config) { return proxy ? config.ai.proxyURL : config.ai.endpoint; };
    AppConfig config = minimal();
    (proxy ? config.ai.proxyURL : config.ai.endpoint) = address;
    EXPECT_EQ(field(Transfer::portable(config)), exported);
    const auto bytes = Transfer::encode(config, true);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->find("q-secret-1"), std::string::npos);
    EXPECT_EQ(bytes->find("pw-secret"), std::string::npos);
    const auto input = Transfer::decode(*bytes);
    ASSERT_TRUE(input) << input.error().description();
    const auto back = Transfer::candidate(*input, config);
    ASSERT_TRUE(back) << back.error().description();
    EXPECT_EQ(field(back->config), address) << "the machine it came from keeps its own address";
    const auto elsewhere = Transfer::candidate(*input, minimal());
    ASSERT_TRUE(elsewhere) << elsewhere.error().description();
    EXPECT_EQ(field(elsewhere->config), exported);
}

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

// A key the service takes in its address's query is as secret as one in its user information.
TEST_F(EnglishTexts, ExportsCarryNoSecretOfAnAddressQueryAndTheSameMachineKeepsItsOwn) {
    struct Case {
        const char* address;
        const char* exported;
    };
    const Case cases[] = {
        {"https://api.example.com/v1?key=q-secret-1", "https://api.example.com/v1"},
        {"https://api.example.com/v1?alt=json&API_KEY=q-secret-1&v=2", "https://api.example.com/v1?alt=json&v=2"},
        {"https://api.example.com/v1?apiKey=q-secret-1#part", "https://api.example.com/v1#part"},
        {"https://u:pw-secret@api.example.com/v1?Access_Token=q-secret-1&token=q-secret-1", "https://api.example.com/v1"},
        {"https://api.example.com/v1?sig=q-secret-1&se=2027&Secret=q-secret-1&password=q-secret-1", "https://api.example.com/v1?se=2027"},
        {"https://api.example.com/v1?%6Bey=q-secret-1&x-api-key=q-secret-1&client_secret=q-secret-1", "https://api.example.com/v1"},
        {"https://api.example.com/v1?model=small&stream=true", "https://api.example.com/v1?model=small&stream=true"},
        // ";" separates parameters as "&" does; a kept one keeps the separator written before it.
        {"https://api.example.com/v1?alt=json;key=q-secret-1", "https://api.example.com/v1?alt=json"},
        {"https://api.example.com/v1?key=q-secret-1;alt=json;v=2", "https://api.example.com/v1?alt=json;v=2"},
        {"https://api.example.com/v1?a=1;Token=q-secret-1&b=2#f", "https://api.example.com/v1?a=1&b=2#f"},
        {"https://api.example.com/v1?code=q-secret-1&alt=json", "https://api.example.com/v1?alt=json"},
        {"https://api.example.com/v1?Code=q-secret-1", "https://api.example.com/v1"},
        {"https://api.example.com/v1?model=small;stream=true", "https://api.example.com/v1?model=small;stream=true"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        expectExportedAs(false, c.address, c.exported);
    }
}

// The proxy's address is cleaned as the service's is: its user information and every secret of its
// query stay here, and the machine it came from keeps its own address.
TEST_F(EnglishTexts, ExportsCarryNoSecretOfTheProxysQueryAndTheSameMachineKeepsItsOwn) {
    struct Case {
        const char* proxy;
        const char* exported;
    };
    const Case cases[] = {
        {"http://proxy.example:8080?token=q-secret-1", "http://proxy.example:8080"},
        {"http://proxy.example:8080/?token=q-secret-1&region=eu", "http://proxy.example:8080/?region=eu"},
        {"proxy.example:3128/?key=q-secret-1;code=q-secret-1", "http://proxy.example:3128/"},
        {"https://ann:pw-secret@proxy.example/p?Access-Token=q-secret-1;x=1", "https://proxy.example/p?x=1"},
        {"http://proxy.example:8080", "http://proxy.example:8080"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.proxy);
        expectExportedAs(true, c.proxy, c.exported);
    }
}

// A key the server reads from a path segment's parameters ("/chat;key=…"), or one handed over in the
// fragment ("#access_token=…"), is as secret as one in the query, in the service's address and in the
// proxy's; the names are judged by the query's rules, and an address with no such parameter stays as
// written.
TEST_F(EnglishTexts, ExportsCarryNoSecretOfAnAddressPathParameterOrFragmentForTheServiceOrTheProxy) {
    struct Case {
        const char* address;
        const char* exported;
    };
    const Case cases[] = {
        {"https://api.example.com/v1/chat?key=q-secret-1&alt=json", "https://api.example.com/v1/chat?alt=json"},
        {"https://api.example.com/v1/chat;key=q-secret-1", "https://api.example.com/v1/chat"},
        {"https://api.example.com/v1;api_key=q-secret-1/chat;model=small", "https://api.example.com/v1/chat;model=small"},
        {"https://api.example.com/v1/chat;model=small;Api-Key=q-secret-1?stream=true", "https://api.example.com/v1/chat;model=small?stream=true"},
        {"https://api.example.com/v1/chat;%4Bey=q-secret-1&lang=en", "https://api.example.com/v1/chat;lang=en"},
        {"https://api.example.com/v1/chat#token=q-secret-1", "https://api.example.com/v1/chat"},
        {"https://api.example.com/v1/chat#Access_Token=q-secret-1&state=s1", "https://api.example.com/v1/chat#state=s1"},
        {"https://api.example.com/v1/chat#/route?a=1;SIGNATURE=q-secret-1", "https://api.example.com/v1/chat#/route?a=1"},
        {"https://api.example.com/v1/chat#a=1?key=q-secret-1", "https://api.example.com/v1/chat#a=1"},
        {"https://ann:pw-secret@api.example.com/v1/chat;SIG=q-secret-1?TOKEN=q-secret-1#Client_Secret=q-secret-1",
         "https://api.example.com/v1/chat"},
        {"https://api.example.com/monkey/chat;lang=en;v=2/next?stream=true#part", "https://api.example.com/monkey/chat;lang=en;v=2/next?stream=true#part"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        for (const bool proxy : {false, true}) expectExportedAs(proxy, c.address, c.exported);
    }
}

// A session named in a path segment's parameters (";jsessionid=…") and the signature of a presigned
// address ("X-Amz-Signature=…") let whoever holds the address in as well as a key does; the names
// that merely contain those words, and the presigned address's other parameters, stay.
TEST_F(EnglishTexts, ExportsCarryNoSessionOrPresignedSignatureOfAnAddress) {
    struct Case {
        const char* address;
        const char* exported;
    };
    const Case cases[] = {
        {"https://api.example.com/v1/chat;session=q-secret-1", "https://api.example.com/v1/chat"},
        {"https://api.example.com/v1/chat;jsessionid=q-secret-1;lang=en", "https://api.example.com/v1/chat;lang=en"},
        {"https://api.example.com/v1;Session-Id=q-secret-1/chat?PHPSESSID=q-secret-1&stream=true",
         "https://api.example.com/v1/chat?stream=true"},
        {"https://api.example.com/v1?session=q-secret-1#part", "https://api.example.com/v1#part"},
        {"https://bucket.example.com/v1?X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Expires=900&X-Amz-Signature=q-secret-1",
         "https://bucket.example.com/v1?X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Expires=900"},
        {"https://bucket.example.com/v1;x-amz-signature=q-secret-1?url_signature=q-secret-1&v=2", "https://bucket.example.com/v1?v=2"},
        {"https://api.example.com/v1?sessions=4&signatures=off&session_length=9",
         "https://api.example.com/v1?sessions=4&signatures=off&session_length=9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        for (const bool proxy : {false, true}) expectExportedAs(proxy, c.address, c.exported);
    }
}

} // namespace
} // namespace morvane
