/*
 * Takes links apart and decides which of them may be acted on. A link is first split into its
 * components under strict character rules, then its scheme and host are checked, and then its
 * query is searched for either inline pack data or the address of a remote pack. A remote address
 * goes through the same splitter again and must match the host list. File addresses take a
 * separate route that ends in an absolute path. Refusal at any step is an empty optional, with no
 * reason given.
 */
#include "MorvaneCore/Exchange/FenroDeepLink.hpp"

#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "Platform/Host/Base64.hpp"

#include <algorithm>
#include <cctype>

namespace morvane {
namespace {

// The cast to unsigned char in the lambda matters: tolower is undefined for negative char values.
std::string lowercased(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) { return std::tolower(c); });
    return result;
}

// What a lookup finds: nothing, a value, or a value whose escapes cannot be read (which is still
// the item that decides: it is not passed over for the next candidate).
struct Found {
    bool present = false;
    std::optional<std::string> value;
};

// The first non-empty trimmed value among the candidate item names (names without case).
Found lookUp(const std::optional<std::string>& query, std::initializer_list<std::string_view> candidates) {
    // Candidates are compared as given, so they must be passed in lower case. Their order outranks
    // the order in the query: with {"data", "pack"}, "pack=A&data=B" gives B. In
    // "data=&data=x&pack=y" the first data item is empty, so the search moves on to pack and gives
    // y.
    if (!query) return {};
    for (auto candidate : candidates) {
        std::string_view rest = *query;
        while (true) {
            const auto amp = rest.find('&');
            const auto item = rest.substr(0, amp);
            const auto equals = item.find('=');
            const auto rawName = item.substr(0, equals);
            auto name = percentDecoded(rawName);
            if (name && lowercased(*name) == candidate) {
                // The first item of that name decides; an empty one passes to the next candidate.
                if (equals != std::string_view::npos) {
                    const auto raw = item.substr(equals + 1);
                    auto value = percentDecoded(raw);
                    if (!value) return {true, std::nullopt};
                    // Every Unicode white space: a link copied out of a Chinese text ends in U+3000.
                    auto text = UnicodeText::trimmed(*value);
                    if (!text.empty()) return {true, std::move(text)};
                }
                break;
            }
            if (amp == std::string_view::npos) break;
            rest.remove_prefix(amp + 1);
        }
    }
    return {};
}

} // namespace

std::optional<URLComponents> URLComponents::split(std::string_view text) {
    // Only printable ASCII outside this list passes; other characters have to arrive
    // percent-encoded.
    for (unsigned char c : text) {
        if (c <= 0x20 || c >= 0x7f || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' ||
            c == '{' || c == '|' || c == '}') {
            return std::nullopt;
        }
    }
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    URLComponents parts;
    parts.scheme = std::string(text.substr(0, colon));
    if (!std::isalpha(static_cast<unsigned char>(parts.scheme[0]))) return std::nullopt;
    for (unsigned char c : parts.scheme) {
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    std::string_view rest = text.substr(colon + 1);
    // The fragment is cut off before the query, because a '?' after '#' belongs to the fragment:
    // "a:b#c?d" has the fragment "c?d" and no query. Both are gone before the slashes are
    // searched, so a '/' inside a query cannot end the authority.
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        parts.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (auto question = rest.find('?'); question != std::string_view::npos) {
        parts.query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const auto slash = rest.find('/');
        auto authority = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        // The last '@' ends the user information, so an earlier one stays part of the user name or
        // password.
        if (auto at = authority.rfind('@'); at != std::string_view::npos) {
            const auto userInfo = authority.substr(0, at);
            const auto separator = userInfo.find(':');
            parts.user = std::string(userInfo.substr(0, separator));
            if (separator != std::string_view::npos) parts.password = std::string(userInfo.substr(separator + 1));
            authority = authority.substr(at + 1);
        }
        std::string_view host = authority;
        // A bracketed host contains colons of its own, so the port is looked for only after the
        // bracket: "[::1]:80" gives host "[::1]" and port "80".
        if (authority.starts_with('[')) {
            const auto close = authority.find(']');
            if (close == std::string_view::npos) return std::nullopt;
            host = authority.substr(0, close + 1);
            if (close + 1 < authority.size()) {
                if (authority[close + 1] != ':') return std::nullopt;
                parts.port = std::string(authority.substr(close + 2));
            }
        } else if (auto portColon = authority.rfind(':'); portColon != std::string_view::npos) {
            host = authority.substr(0, portColon);
            parts.port = std::string(authority.substr(portColon + 1));
        }
        // An empty port passes and stays present: "host:" gives "", which is not the same as no
        // port.
        if (parts.port && !std::all_of(parts.port->begin(), parts.port->end(), [](unsigned char c) { return std::isdigit(c); })) {
            return std::nullopt;
        }
        parts.host = std::string(host);
    }
    parts.path = std::string(rest);
    return parts;
}

const std::array<std::string_view, 2>& FenroDeepLink::allowedRemotePackHosts() {
    static constexpr std::array<std::string_view, 2> hosts{"fenro.app", "www.fenro.app"};
    return hosts;
}

bool FenroDeepLink::isAllowedRemotePackURL(std::string_view url) {
    const auto parts = URLComponents::split(url);
    if (!parts || lowercased(parts->scheme) != "https") return false;
    // Presence alone refuses, so even an explicit 443 or an empty user name is turned down.
    if (parts->user || parts->password || parts->port) return false;
    if (!parts->host || parts->host->empty()) return false;
    const auto host = lowercased(*parts->host);
    const auto& allowed = allowedRemotePackHosts();
    // The whole host must be equal to an entry; other subdomains do not match.
    return std::find(allowed.begin(), allowed.end(), host) != allowed.end();
}

std::optional<FenroDeepLink> FenroDeepLink::parse(std::string_view url) {
    const auto parts = URLComponents::split(url);
    if (!parts || lowercased(parts->scheme) != "fenro") return std::nullopt;
    const auto host = lowercased(parts->host.value_or(""));
    if (host != "import" && host != "import-pack") return std::nullopt;
    // Inline data takes precedence: once a data or pack item is present, a failure below ends the
    // parse and the url item is not tried.
    if (auto inlineItem = lookUp(parts->query, {"data", "pack"}); inlineItem.present) {
        auto& text = inlineItem.value;
        // The encoded length is limited before any decoding work is done; the decoded size has its
        // own limit below.
        if (!text || text->size() > maxInlineBase64Characters) return std::nullopt;
        // Maps the URL-safe Base64 alphabet to the standard one, then restores padding that links
        // often drop: 6 characters get two '=' to reach 8.
        std::replace(text->begin(), text->end(), '-', '+');
        std::replace(text->begin(), text->end(), '_', '/');
        while (text->size() % 4 != 0) text->push_back('=');
        auto bytes = platform::Base64::decode(*text);
        if (!bytes || bytes->empty() || bytes->size() > maxPackBytes) return std::nullopt;
        return FenroDeepLink{ImportInlinePack{std::string(bytes->begin(), bytes->end())}};
    }
    const auto address = lookUp(parts->query, {"url"}).value;
    if (!address || !URLComponents::split(*address)) return std::nullopt;
    // The check runs on the decoded text, the same string that is stored in the result.
    if (!isAllowedRemotePackURL(*address)) return std::nullopt;
    return FenroDeepLink{ImportRemotePack{*address}};
}

std::optional<std::filesystem::path> FenroDeepLink::fileURLPath(std::string_view url) {
    // A NUL cuts the path where the system reads it ("id_rsa%00.json" opens "id_rsa" after the
    // name passed the extension rule), and no file of ours has a control character in its name.
    const auto hasControlCharacter = [](std::string_view text) {
        return std::any_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
    };
    // A plain absolute path is taken literally, so "%20" in it stays as three characters; only a
    // file URL is percent-decoded.
    if (url.starts_with('/')) {
        if (hasControlCharacter(url)) return std::nullopt;
        return std::filesystem::path(std::string(url));
    }
    const auto parts = URLComponents::split(url);
    if (!parts || lowercased(parts->scheme) != "file") return std::nullopt;
    // An absent or empty host and localhost mean this machine; a file URL naming another host is
    // refused.
    if (parts->host && !parts->host->empty() && lowercased(*parts->host) != "localhost") return std::nullopt;
    auto path = percentDecoded(parts->path);
    // Control characters are looked for after decoding, since "%00" passes the splitter as
    // ordinary text and becomes a NUL only here.
    if (!path || path->empty() || path->front() != '/' || hasControlCharacter(*path)) return std::nullopt;
    return std::filesystem::path(*path);
}

} // namespace morvane
