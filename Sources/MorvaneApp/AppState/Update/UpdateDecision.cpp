/*
 * Decides from a manifest answer whether a release can be offered; it sends no request itself and
 * leaves the manager's state alone. judgeResponse checks the status, final address and size,
 * decodes the body and passes the manifest to outcome, which applies the signature gate, compares
 * versions, judges the C library minimum and picks the build for the processor. The order of those
 * steps decides which answer is given when several would fit. trustedDownloadHosts supplies the
 * hosts that outcome accepts for the chosen address. Host names are compared only after
 * normalizedHost has run on both sides.
 */
#include "MorvaneApp/AppState/Update/AppUpdateInstaller.hpp"
#include "MorvaneApp/AppState/Update/UpdateCheckManager.hpp"

#include "MorvaneCore/Foundation/Text/PatternText.hpp"
#include "Platform/Host/URLParser.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#ifndef FENRO_UPDATE_HOSTS
#define FENRO_UPDATE_HOSTS "fenro.app,www.fenro.app,download.fenro.app"
#endif
#ifndef FENRO_UPDATE_MANIFEST_HOST
#define FENRO_UPDATE_MANIFEST_HOST "www.fenro.app"
#endif
#ifndef FENRO_UPDATE_DOWNLOAD_PAGE
#define FENRO_UPDATE_DOWNLOAD_PAGE "https://www.fenro.app/download"
#endif

namespace morvane::app {
namespace {

using PatternText::trimmingWhitespaceAndNewlines;

bool hasWhitespace(std::string_view text) {
    // The cast is needed because isspace is undefined for negative values, which bytes above 0x7F
    // become where char is signed.
    return std::any_of(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
}

bool isPublicIPv4(std::uint32_t address) {
    const auto in = [address](std::uint32_t network, int bits) {
        const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t(0) << (32 - bits);
        return (address & mask) == network;
    };
    return !(in(0x00000000, 8) || in(0x0A000000, 8) || in(0x64400000, 10) || in(0x7F000000, 8) || in(0xA9FE0000, 16) ||
             in(0xAC100000, 12) || in(0xC0000000, 24) || in(0xC0A80000, 16) || in(0xC6120000, 15) || in(0xE0000000, 4) ||
             in(0xF0000000, 4));
}

bool isPublicIPv6(const unsigned char (&bytes)[16]) {
    static constexpr unsigned char zero[16] = {};
    if (std::memcmp(bytes, zero, 15) == 0 && (bytes[15] == 0 || bytes[15] == 1)) return false; // :: and ::1
    if ((bytes[0] & 0xFE) == 0xFC) return false;                                            // unique local fc00::/7
    if (bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80) return false;                        // link-local fe80::/10
    if (bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0xC0) return false;                        // site-local fec0::/10
    if (bytes[0] == 0xFF) return false;                                                     // multicast
    static constexpr unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    static constexpr unsigned char nat64[12] = {0x00, 0x64, 0xFF, 0x9B, 0, 0, 0, 0, 0, 0, 0, 0};
    if (std::memcmp(bytes, mapped, 12) == 0 || std::memcmp(bytes, nat64, 12) == 0 || std::memcmp(bytes, zero, 12) == 0) {
        const std::uint32_t v4 = (std::uint32_t(bytes[12]) << 24) | (std::uint32_t(bytes[13]) << 16) | (std::uint32_t(bytes[14]) << 8) | bytes[15];
        return isPublicIPv4(v4);
    }
    return true;
}

std::optional<platform::URLComponents> parsed(std::string_view text) { return platform::URLParser::parse(text); }

// An absent port passes, since the scheme's default then applies. A given one must be digits to
// its very end: "8443" passes, while "80a", "0", "65536" and an empty text do not.
bool portInRange(const std::optional<std::string>& port) {
    if (!port) return true;
    int value = 0;
    const auto* end = port->data() + port->size();
    auto [at, error] = std::from_chars(port->data(), end, value);
    return error == std::errc() && at == end && value >= 1 && value <= 65535;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

// Splits at the dots and reads each piece by hand, so signs, inner blanks and suffixes are
// refused: "1.2" gives {1, 2, 0}, but "1.2-beta" and "1..2" give none. The length limit applies
// before trimming, so surrounding blanks count towards it.
std::optional<std::array<int, 3>> UpdateCheckManager::versionComponents(std::string_view text) {
    if (text.size() > 64) return std::nullopt;
    const std::string trimmed = trimmingWhitespaceAndNewlines(text);
    std::vector<std::string_view> pieces;
    std::string_view rest(trimmed);
    while (true) {
        const auto dot = rest.find('.');
        pieces.push_back(rest.substr(0, dot));
        if (dot == std::string_view::npos) break;
        rest.remove_prefix(dot + 1);
    }
    if (pieces.empty() || pieces.size() > 3) return std::nullopt;
    std::array<int, 3> components{0, 0, 0};
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const auto piece = pieces[i];
        if (piece.empty() || !std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
        long long value = 0;
        for (char c : piece) {
            value = value * 10 + (c - '0');
            // Testing after each digit keeps the running value small enough that the next
            // multiplication by ten cannot overflow, however many digits follow.
            if (value > 2147483647LL) return std::nullopt;
        }
        components[i] = static_cast<int>(value);
    }
    return components;
}

// Arrays compare element by element from the left, as numbers: {1, 10, 0} is above {1, 9, 9}.
// Equal versions answer false.
bool UpdateCheckManager::isVersion(const std::array<int, 3>& candidate, const std::array<int, 3>& reference) { return candidate > reference; }

// Blanks go first, then the outer dots, so " .Example.COM. " becomes "example.com". Inner dots
// stay.
std::string UpdateCheckManager::normalizedHost(std::string_view host) {
    std::string text = lowered(trimmingWhitespaceAndNewlines(host));
    const auto first = text.find_first_not_of('.');
    // A text of nothing but dots, or nothing at all, has no host in it; callers treat the empty
    // result as no match.
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of('.');
    return text.substr(first, last - first + 1);
}

std::vector<std::string> UpdateCheckManager::normalizedHosts(const UpdateHostSet& hosts) {
    std::vector<std::string> out;
    for (const auto& host : hosts) out.push_back(normalizedHost(host));
    return out;
}

// Matches whole names only: allowing "example.com" does not allow "cdn.example.com". An empty
// candidate is turned away first, so a blank entry in the set can never match it.
bool UpdateCheckManager::isAllowedHost(std::string_view host, const UpdateHostSet& allowed) {
    const std::string candidate = normalizedHost(host);
    if (candidate.empty() || hasWhitespace(candidate)) return false;
    for (const auto& entry : allowed) {
        if (normalizedHost(entry) == candidate) return true;
    }
    return false;
}

bool UpdateCheckManager::isPublicHost(std::string_view host) {
    std::string name = normalizedHost(host);
    if (name.empty() || hasWhitespace(name)) return false;
    if (name == "localhost" || name == "127.0.0.1" || name == "::1" || name.ends_with(".local") || name.ends_with(".localhost") ||
        name.starts_with("10.") || name.starts_with("192.168."))
        return false;
    // An IPv6 host in a URL stands in brackets, which inet_pton does not accept.
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
    unsigned char v6[16];
    if (inet_pton(AF_INET6, name.c_str(), v6) == 1 && !isPublicIPv6(v6)) return false;
    // inet_aton also reads the short and octal forms ("127.1", "0177.0.0.1") a resolver accepts.
    in_addr v4{};
    // inet_aton stores the address in network byte order, while the range test expects host order.
    if (inet_aton(name.c_str(), &v4) != 0 && !isPublicIPv4(ntohl(v4.s_addr))) return false;
    // The dot requirement refuses single-label names such as "intranet", and also IPv6 addresses
    // written purely in hexadecimal groups.
    return name.find('.') != std::string::npos;
}

// Without a key, or when the signature does not verify, the result is just the allowed hosts in
// normalised form. Only a verified manifest may add hosts, because its addresses are then vouched
// for by the key's owner.
UpdateHostSet UpdateCheckManager::trustedDownloadHosts(const RemoteVersionPayload& manifest, const UpdateHostSet& allowed,
                                                      const std::optional<std::string>& manifestPublicKey) {
    UpdateHostSet hosts;
    for (const auto& host : allowed) hosts.insert(normalizedHost(host));
    const std::string key = manifestPublicKey ? trimmingWhitespaceAndNewlines(*manifestPublicKey) : std::string();
    if (key.empty() || !AppUpdateInstaller::verifyManifestSignature(manifest, key)) return hosts;
    std::vector<std::string> addresses{manifest.downloadUrl};
    if (manifest.downloadUrlUniversal) addresses.push_back(*manifest.downloadUrlUniversal);
    // The mirror lists are optional; an absent one adds nothing.
    for (const auto* list : {&manifest.mirrorUrls, &manifest.mirrorUrlsUniversal}) {
        if (*list) addresses.insert(addresses.end(), (*list)->begin(), (*list)->end());
    }
    for (const auto& address : addresses) {
        const std::string text = trimmingWhitespaceAndNewlines(address);
        if (text.size() > 8192) continue;
        const auto parts = parsed(text);
        // An address that breaks a rule is skipped on its own, so one bad mirror does not cost the
        // others their hosts.
        if (!parts || parts->scheme != "https" || parts->user || parts->password || !portInRange(parts->port) || !parts->host) continue;
        if (!isPublicHost(*parts->host)) continue;
        hosts.insert(normalizedHost(*parts->host));
    }
    return hosts;
}

UpdateCheckOutcome UpdateCheckManager::outcome(const RemoteVersionPayload& manifest, const UpdateInstallation& installation,
                                               const UpdateHostSet& allowed, const std::optional<std::string>& manifestPublicKey) {
    const auto reject = UpdateCheckOutcome::failed(UpdateFailure::invalidResponse);
    const std::string key = manifestPublicKey ? trimmingWhitespaceAndNewlines(*manifestPublicKey) : std::string();
    // With a key set, a manifest that fails verification is rejected before its other fields are
    // judged. With no key the signature is not consulted, and downloads stay limited to the
    // allowed hosts.
    if (!key.empty() && !AppUpdateInstaller::verifyManifestSignature(manifest, key)) return reject;
    const UpdateHostSet trusted = trustedDownloadHosts(manifest, allowed, manifestPublicKey);
    const auto release = versionComponents(manifest.version);
    const auto running = versionComponents(installation.version);
    if (!release || !running) return reject;
    if ((manifest.build && *manifest.build < 0) || installation.build < 0) return reject;
    std::optional<std::array<int, 3>> minimum;
    if (manifest.minOSVersion) {
        minimum = versionComponents(*manifest.minOSVersion);
        // A malformed minimum rejects the manifest even when the release is not newer, because it
        // is parsed before the versions are compared.
        if (!minimum) return reject;
    }
    // The build number only breaks a tie between equal versions. Running 1.4.0 build 20, a
    // manifest with "1.4" and build 21 is newer; the same manifest without a build number is not.
    const bool newer = isVersion(*release, *running) || (*release == *running && manifest.build && installation.build < *manifest.build);
    if (!newer) return UpdateCheckOutcome::latest(installation.version);
    if (minimum) {
        // Going through text applies the same limits as for the manifest, so a negative part is
        // refused. A system at {2, 31, 0} fails a minimum of "2.34" but meets "2.31".
        const auto system = versionComponents(std::to_string(installation.system[0]) + "." + std::to_string(installation.system[1]) + "." +
                                              std::to_string(installation.system[2]));
        if (!system) return reject;
        if (isVersion(*minimum, *system)) return UpdateCheckOutcome::requiresOS(manifest.version, *manifest.minOSVersion);
    }
    std::string chosen;
    // Reached only for a newer release that the system can run, so an up-to-date copy on an
    // unsupported processor still hears that it has the latest version.
    if (installation.architecture == UpdateArchitecture::unsupported) return UpdateCheckOutcome::noCompatibleBuild(manifest.version);
    if (installation.architecture == UpdateArchitecture::secondary) {
        if (!manifest.downloadUrlUniversal) return UpdateCheckOutcome::noCompatibleBuild(manifest.version);
        chosen = *manifest.downloadUrlUniversal;
    } else {
        chosen = manifest.downloadUrl;
    }
    if (chosen.size() > 8192) return reject;
    const std::string text = trimmingWhitespaceAndNewlines(chosen);
    const auto parts = parsed(text);
    // The chosen address must pass by itself; a usable mirror does not make up for a bad one here.
    // The trimmed text that was checked is also the one returned.
    if (!parts || parts->scheme != "https" || !parts->host || parts->host->empty() || hasWhitespace(*parts->host) ||
        !isAllowedHost(*parts->host, trusted) || parts->user || parts->password || !portInRange(parts->port))
        return reject;
    return UpdateCheckOutcome::available(manifest, text);
}

const UpdateHostSet& UpdateCheckManager::defaultAllowedHosts() {
    // Built once, on the first call, and shared afterwards; the returned reference stays valid
    // until static objects are destroyed at exit. Blank entries are dropped, so "a,,b" gives two
    // hosts.
    static const UpdateHostSet hosts = [] {
        UpdateHostSet set;
        std::string_view list = FENRO_UPDATE_HOSTS;
        while (!list.empty()) {
            const auto comma = list.find(',');
            const std::string host = trimmingWhitespaceAndNewlines(list.substr(0, comma));
            if (!host.empty()) set.insert(host);
            if (comma == std::string_view::npos) break;
            list.remove_prefix(comma + 1);
        }
        return set;
    }();
    return hosts;
}

std::string UpdateCheckManager::downloadPageURL() { return FENRO_UPDATE_DOWNLOAD_PAGE; }

bool UpdateCheckManager::manifestHostConfigured() { return !normalizedHost(FENRO_UPDATE_MANIFEST_HOST).empty(); }

std::string UpdateCheckManager::manifestRequestURL(long long nowSeconds) {
    // The time makes the address differ from second to second, so a cache keyed on the full
    // address does not answer with an older manifest. For 1700000000 the query is "t=1700000000".
    return std::string("https://") + FENRO_UPDATE_MANIFEST_HOST + "/api/release/latest.json?t=" + std::to_string(nowSeconds);
}

UpdateCheckOutcome UpdateCheckManager::judgeResponse(long status, const std::optional<std::string>& finalURL, std::string_view body,
                                                     const UpdateInstallation& installation, const UpdateHostSet& allowed,
                                                     const std::optional<std::string>& manifestPublicKey) {
    const auto invalid = UpdateCheckOutcome::failed(UpdateFailure::invalidResponse);
    if (status != 200 || !finalURL) return invalid;
    const auto parts = parsed(*finalURL);
    // The manifest's own source is held to the allowed hosts, not the widened set, since the
    // manifest cannot vouch for where it came from.
    if (!parts || parts->scheme != "https" || !parts->host || !isAllowedHost(*parts->host, allowed)) return invalid;
    // The size is tested before decoding, so an oversized body is never parsed; exactly 1,000,000
    // bytes still pass.
    if (body.size() > 1'000'000) return invalid;
    const auto manifest = RemoteVersionPayload::decode(body);
    if (!manifest) return invalid;
    return outcome(*manifest, installation, allowed, manifestPublicKey);
}

} // namespace morvane::app
