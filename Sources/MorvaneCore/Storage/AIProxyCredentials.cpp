#include "MorvaneCore/Storage/AIProxyCredentials.hpp"

#include "MorvaneCore/Storage/AppSecretStore.hpp"

#include <nlohmann/json.hpp>

namespace morvane {
namespace {

// Where the authority of the address begins: after "scheme://", else at the start.
std::size_t authorityStart(std::string_view url) {
    const auto separator = url.find("://");
    return separator == std::string_view::npos ? 0 : separator + 3;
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
    const std::size_t start = authorityStart(url);
    const std::size_t end = std::min(url.find_first_of("/?#", start), url.size());
    const std::string_view authority = url.substr(start, end - start);
    const auto at = authority.rfind('@');
    if (at == std::string_view::npos) return ProxyAddress{std::string(url), std::nullopt};
    std::string address(url.substr(0, start));
    address += url.substr(start + at + 1);
    return ProxyAddress{std::move(address), std::string(authority.substr(0, at))};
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
    if (carriesCredentials(storedURL)) return std::string(storedURL);
    const auto kept = store.getSecret(secretName);
    const auto entry = kept ? entryOf(*kept) : std::nullopt;
    if (!entry || entry->address != storedURL) return std::string(storedURL);
    return entry->joined();
}

} // namespace morvane
