#include "Platform/Host/URLParser.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace morvane::platform {
namespace {

using std::nullopt;

TEST(URLParserTest, ReadsAddressesAsLibcurlDoes) {
    const struct {
        std::string text;
        URLParser::Scheme scheme;
        std::optional<URLComponents> expected;
    } cases[] = {
        {"HTTPS://Bob:p%40ss@Example.com:8443/a/../b?q=1#top", URLParser::Scheme::required,
         URLComponents{"https", "Bob", "p%40ss", nullopt, "Example.com", "8443", "/b", "q=1", "top",
                       "https://Bob:p%40ss@Example.com:8443/b?q=1#top"}},
        // Extra or missing slashes after a known scheme are read the way browsers read them.
        {"http:///path", URLParser::Scheme::required,
         URLComponents{"http", nullopt, nullopt, nullopt, "path", nullopt, "/", nullopt, nullopt, "http://path/"}},
        {"http://good.example@evil.example/", URLParser::Scheme::required,
         URLComponents{"http", "good.example", nullopt, nullopt, "evil.example", nullopt, "/", nullopt, nullopt,
                       "http://good.example@evil.example/"}},
        {"socks5h://u:p@[::1]:1080", URLParser::Scheme::required,
         URLComponents{"socks5h", "u", "p", nullopt, "[::1]", "1080", "/", nullopt, nullopt, "socks5h://u:p@[::1]:1080/"}},
        {"user:secret@proxy.example:3128", URLParser::Scheme::guessed,
         URLComponents{"http", "user", "secret", nullopt, "proxy.example", "3128", "/", nullopt, nullopt,
                       "http://user:secret@proxy.example:3128/"}},
        {"proxy.example:3128", URLParser::Scheme::required, nullopt}, // "proxy.example" is no scheme it knows
        {"https:example.com", URLParser::Scheme::required, nullopt},
        {"mailto:someone@example.com", URLParser::Scheme::required, nullopt},
        {"https://exa mple.com", URLParser::Scheme::required, nullopt},
        {"http://a:b@c@proxy.example", URLParser::Scheme::required, nullopt},
        {"http://example.com:99999/", URLParser::Scheme::required, nullopt},
        {std::string("https://example.com\0.evil.example/", 34), URLParser::Scheme::required, nullopt},
        {"", URLParser::Scheme::guessed, nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(URLParser::parse(c.text, c.scheme), c.expected) << c.text;
    }
}

TEST(URLParserTest, SchemeNames) {
    for (const char* name : {"http", "svn+ssh", "x-y.z", "H2"}) EXPECT_TRUE(URLParser::isSchemeName(name)) << name;
    for (const char* name : {"", "2http", "+a", "ht tp", "a:b", "user@host"}) {
        EXPECT_FALSE(URLParser::isSchemeName(name)) << name;
    }
}

} // namespace
} // namespace morvane::platform
