#include "MorvaneCore/Actions/OpenURLValidation.hpp"

#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"

#include <algorithm>
#include <cctype>

namespace morvane::OpenURLValidation {
namespace {

bool isSchemeCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

bool isForbidden(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F) return true;
    return std::string_view("<>\"{}|\\^`").find(c) != std::string_view::npos;
}

std::string lowercasedASCII(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

const std::set<std::string, std::less<>>& allowedSchemes() {
    static const std::set<std::string, std::less<>> schemes{"http", "https"};
    return schemes;
}

std::optional<ParsedURL> parse(std::string_view text) {
    if (text.empty() || std::ranges::any_of(text, isForbidden)) return std::nullopt;
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    const std::string_view scheme = text.substr(0, colon);
    if (!std::isalpha(static_cast<unsigned char>(scheme.front())) || !std::ranges::all_of(scheme, isSchemeCharacter)) {
        return std::nullopt;
    }
    ParsedURL out{std::string(scheme), std::nullopt};
    std::string_view rest = text.substr(colon + 1);
    if (rest.starts_with("//")) {
        std::string_view authority = rest.substr(2);
        authority = authority.substr(0, authority.find_first_of("/?#"));
        if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
        if (authority.starts_with('[')) {
            const auto close = authority.find(']');
            if (close == std::string_view::npos) return std::nullopt;
            authority = authority.substr(0, close + 1);
        } else if (const auto port = authority.find(':'); port != std::string_view::npos) {
            authority = authority.substr(0, port);
        }
        out.host = std::string(authority);
    }
    return out;
}

OpenURLValidationResult validate(std::string_view text) {
    const std::string trimmed = UnicodeText::trimmed(text);
    const auto url = parse(trimmed);
    if (!url) return OpenURLValidationResult::rejected("无效的链接地址");
    const std::string scheme = lowercasedASCII(url->scheme);
    if (scheme.empty()) return OpenURLValidationResult::rejected("无效的链接地址");
    if (!allowedSchemes().contains(scheme)) {
        return OpenURLValidationResult::rejected("出于安全限制，仅允许打开 http 或 https 网页链接（已拦截 " + scheme + "://）");
    }
    if (!url->host || url->host->empty()) return OpenURLValidationResult::rejected("无效的网页链接地址");
    return OpenURLValidationResult::allowed(trimmed);
}

std::string schemeForLog(std::string_view text) {
    const auto url = parse(UnicodeText::trimmed(text));
    if (!url || url->scheme.empty()) return "invalid";
    return lowercasedASCII(url->scheme);
}

} // namespace morvane::OpenURLValidation
