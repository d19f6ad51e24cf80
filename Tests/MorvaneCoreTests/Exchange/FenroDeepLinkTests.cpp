#include "MorvaneCore/Exchange/FenroDeepLink.hpp"
#include "Platform/Host/Base64.hpp"

#include <gtest/gtest.h>

#include <algorithm>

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
