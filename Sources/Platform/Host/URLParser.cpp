/*
 * Splits an address into its parts with libcurl's URL API: parse has a handle read the text once,
 * then fetches each part from it through the part helper, and the handle is freed on every return
 * path.
 */
#include "Platform/Host/URLParser.hpp"

#include "Platform/OnDemand/CurlOnDemand.hpp"

#include <cctype>
#include <memory>

namespace morvane::platform::URLParser {
namespace {

struct HandleDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

// libcurl allocates the text it hands out, so it is copied and then released with curl_free. A
// part the address lacks comes back as an error code and becomes none.
std::optional<std::string> part(CURLU* handle, CURLUPart which) {
    char* value = nullptr;
    if (curl_url_get(handle, which, &value, 0) != CURLUE_OK || !value) return std::nullopt;
    std::string text(value);
    curl_free(value);
    return text;
}

} // namespace

bool isSchemeName(std::string_view text) {
    // The cast matters: std::isalpha is undefined for negative char values, which bytes above 127
    // can be.
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text.front()))) return false;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

std::optional<URLComponents> parse(std::string_view text, Scheme scheme) {
    // c_str() below would end at the NUL, so libcurl would judge only the text before it.
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    const std::unique_ptr<CURLU, HandleDeleter> handle(curl_url());
    if (!handle) return std::nullopt;
    // Without this flag libcurl refuses schemes it does not support itself.
    unsigned int flags = CURLU_NON_SUPPORT_SCHEME;
    if (scheme == Scheme::guessed) flags |= CURLU_GUESS_SCHEME;
    if (curl_url_set(handle.get(), CURLUPART_URL, std::string(text).c_str(), flags) != CURLUE_OK) return std::nullopt;
    URLComponents out;
    out.scheme = part(handle.get(), CURLUPART_SCHEME).value_or("");
    for (char& c : out.scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    out.user = part(handle.get(), CURLUPART_USER);
    out.password = part(handle.get(), CURLUPART_PASSWORD);
    out.options = part(handle.get(), CURLUPART_OPTIONS);
    out.host = part(handle.get(), CURLUPART_HOST);
    out.port = part(handle.get(), CURLUPART_PORT);
    out.path = part(handle.get(), CURLUPART_PATH).value_or("");
    out.query = part(handle.get(), CURLUPART_QUERY);
    out.fragment = part(handle.get(), CURLUPART_FRAGMENT);
    out.url = part(handle.get(), CURLUPART_URL).value_or("");
    return out;
}

} // namespace morvane::platform::URLParser
