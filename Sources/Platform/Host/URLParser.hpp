#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morvane::platform {

// An address as libcurl's URL parser reads it, so that a check made on these parts holds for
// what libcurl (and an opener given `url`) will use. Parts are as written (percent-encoding kept),
// except the scheme, which is lower case; a part the address lacks is none.
struct URLComponents {
    std::string scheme;
    std::optional<std::string> user;
    std::optional<std::string> password;
    // Login options ("user;options@"), read only for the schemes that have them.
    std::optional<std::string> options;
    std::optional<std::string> host;
    std::optional<std::string> port;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
    // The whole address as libcurl writes it back after reading it.
    std::string url;
    bool operator==(const URLComponents&) const = default;
};

namespace URLParser {

enum class Scheme {
    // The address must name its scheme.
    required,
    // An address without a scheme gets the one libcurl guesses from the host ("http" by
    // default): how libcurl reads a proxy address.
    guessed,
};

// Whether the text is a scheme name as addresses spell it: a letter, then letters, digits, "+",
// "-" and ".".
bool isSchemeName(std::string_view text);

// None when libcurl refuses the text (or it holds a NUL byte, which libcurl would not see).
// Any scheme is accepted, known to libcurl or not.
std::optional<URLComponents> parse(std::string_view text, Scheme scheme = Scheme::required);

} // namespace URLParser
} // namespace morvane::platform
