#include "MorvaneCore/Storage/AIProxyCredentials.hpp"

#include "MorvaneCore/Storage/AppSecretStore.hpp"
#include "Platform/Host/URLParser.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace morvane {
namespace {

// Where the authority of the address begins: after a leading "scheme://", else at the start (a
// "://" further on, in a query say, is not a scheme's).
std::size_t authorityStart(std::string_view url) {
    const auto separator = url.find("://");
    if (separator == std::string_view::npos) return 0;
    return platform::URLParser::isSchemeName(url.substr(0, separator)) ? separator + 3 : 0;
}

// The kept entry: the user information and the stored address it belongs to.
std::string entryText(const ProxyAddress& parts) {
    return nlohmann::json{{"address", parts.address}, {"userInfo", parts.userInfo.value_or("")}}.dump();
}

std::optional<ProxyAddress> entryOf(const std::string& text) {
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    const auto address = json.find("address");
    const auto userInfo = json.find("userInfo");
    if (address == json.end() || userInfo == json.end() || !address->is_string() || !userInfo->is_string()) {
        return std::nullopt;
    }
    return ProxyAddress{address->get<std::string>(), userInfo->get<std::string>()};
}

} // namespace

ProxyAddress ProxyAddress::parse(std::string_view url) {
    // No proxy (the usual case, read at every save) holds nothing to take apart, and needs no
    // address reader loaded for it.
    if (url.empty()) return ProxyAddress{std::string(), std::nullopt};
    const std::size_t start = authorityStart(url);
    std::size_t at = std::string_view::npos;
    if (const auto components = platform::URLParser::parse(url, platform::URLParser::Scheme::guessed)) {
        // libcurl's reading decides whether there is a user name or password, and so what libcurl
        // will send; the text keeps its spelling.
        if (!components->user && !components->password) return ProxyAddress{std::string(url), std::nullopt};
        at = url.find('@', start);
    } else {
        // An address libcurl cannot read is never used, but its password stays out of the
        // stored form all the same: whatever comes before the authority's last "@".
        const std::size_t end = std::min(url.find_first_of("/?#", start), url.size());
        at = url.substr(0, end).rfind('@');
        if (at != std::string_view::npos && at < start) at = std::string_view::npos;
    }
    if (at == std::string_view::npos) return ProxyAddress{std::string(url), std::nullopt};
    std::string address(url.substr(0, start));
    address += url.substr(at + 1);
    return ProxyAddress{std::move(address), std::string(url.substr(start, at - start))};
}

std::string ProxyAddress::joined() const {
    if (!userInfo) return address;
    std::string url = address;
    url.insert(authorityStart(address), *userInfo + "@");
    return url;
}

bool AIProxyCredentials::carriesCredentials(std::string_view proxyURL) {
    return ProxyAddress::parse(proxyURL).userInfo.has_value();
}

std::string AIProxyCredentials::storedForm(std::string_view proxyURL) { return ProxyAddress::parse(proxyURL).address; }

bool AIProxyCredentials::save(std::string_view proxyURL, AppSecretStore& store) {
    const ProxyAddress parts = ProxyAddress::parse(proxyURL);
    const std::optional<std::string> kept = store.getSecret(secretName);
    if (!parts.userInfo) return !kept || store.setSecret(std::nullopt, secretName);
    const std::string entry = entryText(parts);
    return kept == entry || store.setSecret(entry, secretName);
}

std::string AIProxyCredentials::hydrated(std::string_view storedURL, AppSecretStore& store) {
    // No address, nothing to put back: the secret store is not asked.
    if (storedURL.empty() || carriesCredentials(storedURL)) return std::string(storedURL);
    const auto kept = store.getSecret(secretName);
    const auto entry = kept ? entryOf(*kept) : std::nullopt;
    if (!entry || entry->address != storedURL) return std::string(storedURL);
    return entry->joined();
}

} // namespace morvane
