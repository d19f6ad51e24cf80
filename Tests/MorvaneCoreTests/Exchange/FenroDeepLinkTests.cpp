#include "MorvaneCore/Exchange/FenroDeepLink.hpp"
#include "Platform/Host/Base64.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace morvane {
namespace {

std::string urlSafe(std::string text) {
    std::replace(text.begin(), text.end(), '+', '-');
    std::replace(text.begin(), text.end(), '/', '_');
    while (!text.empty() && text.back() == '=') text.pop_back();
    return text;
}

TEST(FenroDeepLink, ParsesInlineAndRemoteLinks) {
    const std::string pack = "{\"format\":\"fenropack\"}\xff\xfe?";
    const auto standard = platform::Base64::encode(pack);
    const auto inlineLink = FenroDeepLink{FenroDeepLink::ImportInlinePack{pack}};
    const auto remoteLink = FenroDeepLink{FenroDeepLink::ImportRemotePack{"https://fenro.app/packs/a.fenropack"}};
    struct Case {
        std::string url;
        std::optional<FenroDeepLink> expected;
    };
    const Case cases[] = {
        {"fenro://import?data=" + standard, inlineLink},
        {"FENRO://IMPORT?DATA=" + standard, inlineLink},
        {"fenro://import-pack?pack=" + urlSafe(standard), inlineLink},
        {"fenro://import?data=&pack=" + standard, inlineLink},
        {"fenro://import?data=%20" + standard + "%0A", inlineLink},
        // Inline decides even when a remote address is present.
        {"fenro://import?data=!!!&url=https://fenro.app/p", std::nullopt},
        {"fenro://import?data=ab%20cd", std::nullopt},
        {"fenro://import?data=" + platform::Base64::encode(""), std::nullopt},
        {"fenro://import?url=https://fenro.app/packs/a.fenropack", remoteLink},
        {"fenro://import?url=https%3A%2F%2Ffenro.app%2Fpacks%2Fa.fenropack", remoteLink},
        {"fenro://import?url=https://FENRO.APP/x", FenroDeepLink{FenroDeepLink::ImportRemotePack{"https://FENRO.APP/x"}}},
        {"fenro://import?url=https://www.fenro.app/x", FenroDeepLink{FenroDeepLink::ImportRemotePack{"https://www.fenro.app/x"}}},
        {"fenro://import?url=http://fenro.app/x", std::nullopt},
        {"fenro://import?url=https://fenro.app:443/x", std::nullopt},
        {"fenro://import?url=https://user@fenro.app/x", std::nullopt},
        {"fenro://import?url=https://evil.fenro.app/x", std::nullopt},
        {"fenro://import?url=https://fenro.app.evil.example/x", std::nullopt},
        {"fenro://import", std::nullopt},
        {"fenro://open?data=" + standard, std::nullopt},
        {"other://import?data=" + standard, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(FenroDeepLink::parse(c.url), c.expected);
    }
}

// A link copied out of a text in another script carries that script's white space around its
// value (U+3000 in Chinese and Japanese text, no-break spaces from web pages): it is trimmed like
// ASCII white space, and only at the ends.
TEST(FenroDeepLink, ValuesAreTrimmedOfEveryKindOfWhiteSpace) {
    const std::string pack = "{\"format\":\"fenropack\"}";
    const auto standard = platform::Base64::encode(pack);
    const auto inlineLink = FenroDeepLink{FenroDeepLink::ImportInlinePack{pack}};
    // U+3000, U+00A0, U+0085, U+1680, U+2003, U+200A, U+2028, U+2029, U+202F, U+205F.
    for (const char* space : {"%E3%80%80", "%C2%A0", "%C2%85", "%E1%9A%80", "%E2%80%83", "%E2%80%8A", "%E2%80%A8", "%E2%80%A9",
                              "%E2%80%AF", "%E2%81%9F"}) {
        SCOPED_TRACE(space);
        EXPECT_EQ(FenroDeepLink::parse(std::string("fenro://import?data=") + space + standard + space + "%0A"), inlineLink);
        EXPECT_EQ(FenroDeepLink::parse(std::string("fenro://import?url=") + space + "https://fenro.app/x" + space),
                  (FenroDeepLink{FenroDeepLink::ImportRemotePack{"https://fenro.app/x"}}));
        // Only white space: no value, so the next candidate is looked up.
        EXPECT_EQ(FenroDeepLink::parse(std::string("fenro://import?data=") + space + space + "&pack=" + standard), inlineLink);
        // Inside the value it still breaks the base64 text.
        const auto half = standard.size() / 2;
        EXPECT_FALSE(FenroDeepLink::parse("fenro://import?data=" + standard.substr(0, half) + space + standard.substr(half)));
    }
    // A zero-width space is no white space: the value does not decode.
    EXPECT_FALSE(FenroDeepLink::parse("fenro://import?data=%E2%80%8B" + standard));
}

// An inline item whose escapes cannot be read is still the inline item: it decides, and the link
// gives nothing, whatever the other items hold.
TEST(FenroDeepLink, AMalformedInlineValueDecidesTheLink) {
    const auto standard = platform::Base64::encode("{}");
    const std::vector<std::string> queries{"data=%%%&url=https://fenro.app/p", "data=%zz&url=https://fenro.app/p",
                                           "pack=ab%4&url=https://fenro.app/p", "data=%&pack=" + standard, "DATA=%E3%8&url=https://fenro.app/p"};
    for (const auto& query : queries) {
        EXPECT_EQ(FenroDeepLink::parse("fenro://import?" + query), std::nullopt) << query;
    }
    // A malformed remote address gives nothing too; an unrelated malformed item is ignored.
    EXPECT_FALSE(FenroDeepLink::parse("fenro://import?url=https://fenro.app/%zz"));
    EXPECT_TRUE(FenroDeepLink::parse("fenro://import?ref=%%%&url=https://fenro.app/p"));
}

TEST(FenroDeepLink, InlineLimits) {
    // Over the character limit: refused without decoding.
    EXPECT_FALSE(FenroDeepLink::parse("fenro://import?data=" + std::string(FenroDeepLink::maxInlineBase64Characters + 1, 'A')));
    const auto justOver = platform::Base64::encode(std::string(FenroDeepLink::maxPackBytes + 1, 'x'));
    EXPECT_FALSE(FenroDeepLink::parse("fenro://import?data=" + justOver));
    const auto atLimit = platform::Base64::encode(std::string(FenroDeepLink::maxPackBytes, 'x'));
    ASSERT_TRUE(FenroDeepLink::parse("fenro://import?data=" + atLimit));
}

TEST(FenroDeepLink, FileAddresses) {
    EXPECT_EQ(FenroDeepLink::fileURLPath("file:///home/a/My%20Pack.fenropack"), std::filesystem::path("/home/a/My Pack.fenropack"));
    EXPECT_EQ(FenroDeepLink::fileURLPath("/tmp/x.fenroconfig"), std::filesystem::path("/tmp/x.fenroconfig"));
    EXPECT_FALSE(FenroDeepLink::fileURLPath("file://remote-host/x"));
    EXPECT_FALSE(FenroDeepLink::fileURLPath("https://fenro.app/x"));
    // A NUL or another control character would cut or bend the path the system opens: refused,
    // escaped or not.
    for (const auto* address : {"file:///home/u/.ssh/id_rsa%00.json", "file:///tmp/a%0a.fenropack", "file:///tmp/a%1b.json",
                                "file:///tmp/a%7F.json", "/tmp/a\n.fenroconfig", "/tmp/a\t.json"}) {
        EXPECT_FALSE(FenroDeepLink::fileURLPath(address)) << address;
    }
}

} // namespace
} // namespace morvane
