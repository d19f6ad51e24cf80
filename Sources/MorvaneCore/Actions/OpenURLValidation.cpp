#include "MorvaneCore/Actions/OpenURLValidation.hpp"

#include "MorvaneCore/Actions/EngineFailureTexts.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "Platform/Host/URLParser.hpp"

#include <algorithm>
#include <cctype>

namespace morvane::OpenURLValidation {
namespace {

bool isForbidden(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F) return true;
    return std::string_view("<>\"{}|\\^`").find(c) != std::string_view::npos;
}

std::string lowercasedASCII(std::string_view view) {
    std::string text(view);
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The scheme the text begins with, when the text could be an address at all: no white space,
// control characters or characters that may never appear in one.
std::optional<std::string_view> writtenScheme(std::string_view text) {
    if (text.empty() || std::ranges::any_of(text, isForbidden)) return std::nullopt;
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view scheme = text.substr(0, colon);
    if (!platform::URLParser::isSchemeName(scheme)) return std::nullopt;
    return scheme;
}

OpenURLValidationResult blocked(const std::string& scheme) {
    return OpenURLValidationResult::rejected(EngineFailureTexts::schemeBlocked(scheme));
}

} // namespace

const std::set<std::string, std::less<>>& allowedSchemes() {
    static const std::set<std::string, std::less<>> schemes{"http", "https"};
    return schemes;
}

std::optional<ParsedURL> parse(std::string_view text) {
    if (!writtenScheme(text)) return std::nullopt;
    auto components = platform::URLParser::parse(text);
    if (!components) return std::nullopt;
    return ParsedURL{std::move(components->scheme), std::move(components->host), std::move(components->url)};
}

OpenURLValidationResult validate(std::string_view text) {
    const std::string trimmed = UnicodeText::trimmed(text);
    // The scheme as written names what was refused; the decision is taken on libcurl's reading.
    const auto written = writtenScheme(trimmed);
    if (!written) return OpenURLValidationResult::rejected(std::string(EngineFailureTexts::invalidLink));
    if (!allowedSchemes().contains(lowercasedASCII(*written))) return blocked(lowercasedASCII(*written));
    const auto url = parse(trimmed);
    if (!url) return OpenURLValidationResult::rejected(std::string(EngineFailureTexts::invalidWebLink));
    if (!allowedSchemes().contains(url->scheme)) return blocked(url->scheme);
    if (!url->host || url->host->empty()) return OpenURLValidationResult::rejected(std::string(EngineFailureTexts::invalidWebLink));
    return OpenURLValidationResult::allowed(url->url);
}

std::string schemeForLog(std::string_view text) {
    const std::string trimmed = UnicodeText::trimmed(text);
    const auto scheme = writtenScheme(trimmed);
    return scheme ? lowercasedASCII(*scheme) : "invalid";
}

} // namespace morvane::OpenURLValidation
