/*
 * Decides which addresses an update may come from and builds the list of them, primary address
 * first. The candidate list and the checksum address both pass through the same HTTPS and host
 * check, against a host set the caller supplies, so mirrors are held to the same rules as the
 * primary address. A refused address is left out or yields no value; nothing is thrown for it
 * here.
 */
#include "MorvaneApp/AppState/Update/AppUpdateInstaller.hpp"
#include "MorvaneApp/AppState/Update/UpdateCheckManager.hpp"

#include "MorvaneCore/Foundation/Text/PatternText.hpp"
#include "Platform/Host/URLParser.hpp"

#include <algorithm>
#include <charconv>

namespace morvane::app {

bool AppUpdateInstaller::isSafeHTTPSURL(std::string_view url, const UpdateHostSet& allowedHosts) {
    const auto parts = platform::URLParser::parse(url);
    if (!parts || parts->scheme != "https") return false;
    if (!parts->host || parts->host->empty()) return false;
    if (std::any_of(parts->host->begin(), parts->host->end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }))
        return false;
    if (!UpdateCheckManager::isAllowedHost(*parts->host, allowedHosts)) return false;
    if (parts->user || parts->password) return false;
    // The port must be a whole decimal number from 1 to 65535: "443" passes, "443x" stops before
    // the end, "70000" fails the range and an empty port fails to parse.
    if (parts->port) {
        int value = 0;
        const char* end = parts->port->data() + parts->port->size();
        auto [at, error] = std::from_chars(parts->port->data(), end, value);
        if (error != std::errc() || at != end || value < 1 || value > 65535) return false;
    }
    return true;
}

std::vector<std::string> AppUpdateInstaller::candidateDownloadURLs(const RemoteVersionPayload& manifest, const std::string& primaryURL,
                                                                   bool isPrimaryArchitecture, const UpdateHostSet& allowedHosts) {
    std::vector<std::string> result;
    std::vector<std::string> seen;
    if (isSafeHTTPSURL(primaryURL, allowedHosts)) {
        seen.push_back(primaryURL);
        result.push_back(primaryURL);
    }
    const std::vector<std::string> none;
    const std::vector<std::string>* mirrors = &none;
    // The manifest's main address goes with mirrorUrls whatever the architecture flag says.
    if (isPrimaryArchitecture || primaryURL == manifest.downloadUrl) {
        if (manifest.mirrorUrls) mirrors = &*manifest.mirrorUrls;
    } else if (manifest.mirrorUrlsUniversal) {
        mirrors = &*manifest.mirrorUrlsUniversal;
    } else if (manifest.mirrorUrls) {
        mirrors = &*manifest.mirrorUrls;
    }
    for (const auto& mirror : *mirrors) {
        std::string text = PatternText::trimmingWhitespaceAndNewlines(mirror);
        if (text.size() > 8192 || !isSafeHTTPSURL(text, allowedHosts)) continue;
        // Compared after trimming, so a mirror that repeats the primary address with stray spaces
        // adds no second entry.
        if (std::find(seen.begin(), seen.end(), text) != seen.end()) continue;
        seen.push_back(text);
        result.push_back(std::move(text));
    }
    return result;
}

std::optional<std::string> AppUpdateInstaller::checksumURL(const std::string& downloadURL, const UpdateHostSet& allowedHosts) {
    if (!isSafeHTTPSURL(downloadURL, allowedHosts)) return std::nullopt;
    const auto parts = platform::URLParser::parse(downloadURL);
    if (!parts || parts->path.empty() || parts->path == "/") return std::nullopt;
    // Rebuilt from scheme, host, port and path alone, so the suffix lands on the path:
    // "/a/b.tar.gz" gives "/a/b.tar.gz.sha256".
    std::string url = parts->scheme + "://" + *parts->host;
    if (parts->port) url += ":" + *parts->port;
    return url + parts->path + ".sha256";
}

} // namespace morvane::app
