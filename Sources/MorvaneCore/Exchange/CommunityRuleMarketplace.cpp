/*
 * Uploads a package of gesture rules to a configured web endpoint, fetches the list of packages
 * from it, and turns a package into a pack document whose merge can be previewed. Both requests
 * read the stored endpoint anew, have packagesURL check it, run one blocking libcurl transfer, and
 * then check the status before the answer counts as a success. The async variants run the same
 * calls on a worker pool and hand the result to the main loop. Dates are shifted between the
 * service's origin and the Unix epoch only when a package is encoded or decoded.
 */
#include "MorvaneCore/Exchange/CommunityRuleMarketplace.hpp"

#include "MorvaneCore/Exchange/ConfigurationTransfer.hpp"
#include "MorvaneCore/Exchange/FenroDeepLink.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/CurlTransfer.hpp"
#include "Platform/Host/GlobalPool.hpp"
#include "Platform/Host/LoopbackHost.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/UserDefaults.hpp"

#include "Platform/OnDemand/CurlOnDemand.hpp"
#include <nlohmann/json.hpp>

#include <algorithm>
#include <mutex>

namespace morvane {

namespace {

using Json = nlohmann::json;
using Error = CommunityRuleMarketplace::MarketplaceError;

// 2001-01-01T00:00:00Z, the origin of the service's dates.
constexpr double referenceDateOffset = 978'307'200;

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char may hold for bytes above 127.
std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// What perform shares with the two libcurl callbacks. It lives on perform's stack, which is enough
// because the callbacks run only inside curl_easy_perform.
struct Exchange {
    std::size_t maxBytes = 0;
    const std::atomic<bool>* cancel = nullptr;
    std::string body;
    bool tooLarge = false;
};

// Returning less than the chunk's length makes libcurl abort the transfer. With a limit of 65536,
// 60000 bytes held and 10000 arriving, the sum of 70000 is over, so nothing of the chunk is kept
// and the flag records why.
std::size_t onBody(char* data, std::size_t size, std::size_t count, void* context) {
    auto& exchange = *static_cast<Exchange*>(context);
    const std::size_t length = size * count;
    if (exchange.body.size() + length > exchange.maxBytes) {
        exchange.tooLarge = true;
        return 0;
    }
    exchange.body.append(data, length);
    return length;
}

// A nonzero return makes libcurl abort, which perform then reports as a transport error. Without a
// cancel flag the transfer runs on.
int onProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto& exchange = *static_cast<Exchange*>(context);
    return exchange.cancel && exchange.cancel->load() ? 1 : 0;
}

struct Answer {
    long status = 0;
    std::string body;
};

// Sends a POST when there is a body and a GET otherwise. Any HTTP status comes back as an Answer,
// so the caller has to check it; errors here mean that the transfer failed or the answer was over
// maxBytes.
std::expected<Answer, Error> perform(const std::string& url, const std::optional<std::string>& postBody, std::size_t maxBytes,
                                     const std::atomic<bool>* cancel) {
    platform::curl::initializeOnce();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), FENRO_ON_DEMAND_FUNCTION(FENRO_CURL_LIBRARY, curl_easy_cleanup));
    if (!curl) return std::unexpected(Error{Error::Kind::transport, "curl_easy_init failed"});
    Exchange exchange{maxBytes, cancel, {}, false};
    // Stays null for a GET; curl_slist_free_all accepts null.
    curl_slist* headers = nullptr;
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    // The address was checked: a redirect could lead anywhere, so none is followed.
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    // This limits the whole transfer, not just connecting, and libcurl wants it in milliseconds.
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(CommunityRuleMarketplace::requestTimeoutSeconds * 1000));
    // Keeps libcurl from using signals for its timeouts, which would be unsafe on the pool threads
    // this runs on.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, &exchange);
    // libcurl calls the progress function only with this switched off, so cancelling depends on
    // it.
    curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
    if (postBody) {
        headers = curl_slist_append(headers, "Content-Type: application/json");
        curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl.get(), CURLOPT_POST, 1L);
        // libcurl does not copy the body here. The caller's string must stay alive until the
        // transfer ends, which it does as an argument of this call.
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, postBody->data());
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody->size()));
    }
    const CURLcode code = curl_easy_perform(curl.get());
    // The list may be freed only after the transfer, since libcurl keeps using it until then.
    curl_slist_free_all(headers);
    // Must come before the check of the code: an oversized answer also ends in a libcurl write
    // error and would otherwise be reported as a transport failure.
    if (exchange.tooLarge) return std::unexpected(Error{Error::Kind::invalidResponse, "answer too large"});
    if (code != CURLE_OK) return std::unexpected(Error{Error::Kind::transport, curl_easy_strerror(code)});
    Answer answer;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &answer.status);
    answer.body = std::move(exchange.body);
    return answer;
}

} // namespace

// updatedAt is held in Unix seconds and sent as seconds since 2001: 978307260 goes out as 60.
// decode adds the same offset back.
Json CommunityRuleMarketplace::Package::encode() const {
    Json list = Json::array();
    for (const auto& rule : rules) list.push_back(rule.encode());
    return Json{{"id", id},       {"title", title}, {"author", author}, {"appBundleIdentifier", appBundleIdentifier},
                {"rules", list}, {"updatedAt", updatedAt - referenceDateOffset}};
}

// Reports bad input by throwing: at and get throw for a missing key or a wrong type, the explicit
// checks throw FenroPackReadError. Callers need a handler, as list has.
CommunityRuleMarketplace::Package CommunityRuleMarketplace::Package::decode(const Json& json) {
    if (!json.is_object()) throw FenroPackReadError("package is not an object");
    Package package;
    package.id = json.at("id").get<std::string>();
    package.title = json.at("title").get<std::string>();
    package.author = json.at("author").get<std::string>();
    package.appBundleIdentifier = json.at("appBundleIdentifier").get<std::string>();
    const auto& rules = json.at("rules");
    // Iterating a JSON null yields nothing and iterating an object yields its values, so without
    // this check either could pass for a list.
    if (!rules.is_array()) throw FenroPackReadError("rules is not a list");
    for (const auto& rule : rules) package.rules.push_back(GestureRule::decode(rule));
    const auto& updated = json.at("updatedAt");
    if (!updated.is_number()) throw FenroPackReadError("updatedAt is not a number");
    package.updatedAt = updated.get<double>() + referenceDateOffset;
    return package;
}

// The three failures after the address check share one text; the details stored with the error do
// not appear in it.
std::string CommunityRuleMarketplace::MarketplaceError::description() const {
    switch (kind) {
    case Kind::notConfigured: return L10n::tr("community.error.not_configured");
    case Kind::insecureEndpoint: return L10n::tr("community.error.insecure_endpoint");
    case Kind::serverRejected:
    case Kind::invalidResponse:
    case Kind::transport: return L10n::tr("community.error.server_rejected");
    }
    return L10n::tr("community.error.server_rejected");
}

// The instance is never destroyed, so the pointer that the async calls capture stays valid even
// for work still running at exit.
CommunityRuleMarketplace& CommunityRuleMarketplace::shared() {
    static CommunityRuleMarketplace* instance = new CommunityRuleMarketplace();
    return *instance;
}

std::optional<std::string> CommunityRuleMarketplace::endpoint() const {
    return platform::UserDefaults::standard().stringValue(endpointKey);
}

// No value removes the setting. An address is stored unchecked; packagesURL judges it at each
// request.
void CommunityRuleMarketplace::setEndpoint(const std::optional<std::string>& url) {
    auto& defaults = platform::UserDefaults::standard();
    if (url) (void)defaults.setString(endpointKey, *url);
    else (void)defaults.remove(endpointKey);
}

// Each call makes a new random id, so packaging the same profile twice gives two distinct
// packages.
CommunityRuleMarketplace::Package CommunityRuleMarketplace::package(const AppProfile& profile, const std::string& title,
                                                                    const std::string& author) {
    std::string id = UUID::random().uuidString();
    std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return Package{std::move(id), title, author, profile.bundleIdentifier, profile.rules, platform::clock().wall()};
}

// Accepts https to any host and http only to a loopback host. A missing or empty endpoint is
// reported as not configured; one without a host, or with a user name or password in it, as
// insecure.
std::expected<std::string, CommunityRuleMarketplace::MarketplaceError> CommunityRuleMarketplace::packagesURL(
    std::optional<std::string> endpoint) {
    if (!endpoint || endpoint->empty()) return std::unexpected(MarketplaceError{MarketplaceError::Kind::notConfigured, {}});
    const auto parts = URLComponents::split(*endpoint);
    // An address that cannot be split leaves the scheme empty. Both comparisons below then fail
    // before parts is dereferenced.
    const std::string scheme = parts ? lowercased(parts->scheme) : std::string();
    const bool secure = scheme == "https" || (scheme == "http" && parts->host && platform::isLoopbackHost(*parts->host));
    if (!parts || !parts->host || parts->host->empty() || !secure || parts->user || parts->password) {
        return std::unexpected(MarketplaceError{MarketplaceError::Kind::insecureEndpoint, {}});
    }
    std::string url = *endpoint;
    // The path segment has to go in front of a query or fragment: an endpoint ending in
    // "/v1?lang=en" becomes "/v1/packages?lang=en". With neither present, cut is npos and the
    // whole address is kept.
    const auto cut = url.find_first_of("?#");
    std::string tail = cut == std::string::npos ? std::string() : url.substr(cut);
    url = url.substr(0, cut);
    if (!url.ends_with('/')) url += '/';
    return url + "packages" + tail;
}

// Blocks until the transfer ends. The answer's body is not used, but it must still fit in 64 KiB,
// or the call fails whatever the status was.
std::expected<void, CommunityRuleMarketplace::MarketplaceError> CommunityRuleMarketplace::publish(const Package& package,
                                                                                                  const std::atomic<bool>* cancel) const {
    auto url = packagesURL(endpoint());
    if (!url) return std::unexpected(url.error());
    auto answer = perform(*url, package.encode().dump(), 64 * 1024, cancel);
    if (!answer) return std::unexpected(answer.error());
    // Redirects are not followed, so a 3xx answer lands here as a rejection too.
    if (answer->status < 200 || answer->status > 299) {
        FenroLog::warning("Community", "the community gesture market refused the upload status=" + std::to_string(answer->status));
        return std::unexpected(MarketplaceError{MarketplaceError::Kind::serverRejected, std::to_string(answer->status)});
    }
    return {};
}

// Blocks like publish. The list is all or nothing: one package that cannot be decoded fails the
// whole call, so a caller never gets a partial list.
std::expected<std::vector<CommunityRuleMarketplace::Package>, CommunityRuleMarketplace::MarketplaceError> CommunityRuleMarketplace::list(
    const std::atomic<bool>* cancel) const {
    auto url = packagesURL(endpoint());
    if (!url) return std::unexpected(url.error());
    auto answer = perform(*url, std::nullopt, maximumListBytes, cancel);
    if (!answer) return std::unexpected(answer.error());
    if (answer->status < 200 || answer->status > 299) {
        return std::unexpected(MarketplaceError{MarketplaceError::Kind::serverRejected, std::to_string(answer->status)});
    }
    // Has to run before the parse, which would otherwise build the deeply nested value first.
    if (ConfigurationTransfer::isTooDeeplyNested(answer->body)) return std::unexpected(MarketplaceError{MarketplaceError::Kind::invalidResponse, "too deep"});
    // Parsing without exceptions gives a discarded value for broken JSON. That is not an array, so
    // the next check covers it as well.
    const Json json = Json::parse(answer->body, nullptr, false);
    if (!json.is_array()) return std::unexpected(MarketplaceError{MarketplaceError::Kind::invalidResponse, "not a list"});
    std::vector<Package> packages;
    try {
        for (const auto& element : json) packages.push_back(Package::decode(element));
    } catch (const std::exception& error) {
        return std::unexpected(MarketplaceError{MarketplaceError::Kind::invalidResponse, error.what()});
    }
    return packages;
}

// The package moves into the task, so the caller need not keep it. This object, however, is
// captured by pointer and must outlive the task. The completion runs on the main loop, not on the
// worker.
void CommunityRuleMarketplace::publishAsync(Package package, std::function<void(std::expected<void, MarketplaceError>)> completion) const {
    platform::GlobalPool::userInitiated().async([this, package = std::move(package), completion = std::move(completion)]() mutable {
        auto result = publish(package);
        // The lambdas are mutable because captures are const otherwise, and std::move would then
        // copy the completion and the result.
        platform::MainLoop::shared().post([completion = std::move(completion), result = std::move(result)]() mutable { completion(std::move(result)); });
    });
}

// The same hand-over as publishAsync: the request blocks a pool thread, and the completion gets
// the list or the error on the main loop.
void CommunityRuleMarketplace::listAsync(std::function<void(std::expected<std::vector<Package>, MarketplaceError>)> completion) const {
    platform::GlobalPool::userInitiated().async([this, completion = std::move(completion)]() mutable {
        auto result = list();
        platform::MainLoop::shared().post([completion = std::move(completion), result = std::move(result)]() mutable { completion(std::move(result)); });
    });
}

// Wraps the package as a document with a single profile, the form that the pack merge takes.
FenroPackDocument CommunityRuleMarketplace::packDocument(const Package& package) {
    AppProfile profile;
    // A package carries no app name, so the bundle identifier stands in for it; for the global
    // profile the name is left empty.
    profile.appName = package.appBundleIdentifier == AppProfile::globalBundleIdentifier ? std::string() : package.appBundleIdentifier;
    profile.bundleIdentifier = package.appBundleIdentifier;
    profile.rules = package.rules;
    FenroPackDocument document;
    document.id = package.id;
    document.name = package.title;
    document.author = package.author;
    document.profiles.push_back(FenroPackProfile::from(profile));
    return document;
}

// Only computes the merge: config is taken as const and stays as it was, and the outcome is in the
// returned preview.
std::expected<FenroPackMergePreview, ConfigTransferError> CommunityRuleMarketplace::previewInstall(const Package& package,
                                                                                                 const AppConfig& config,
                                                                                                 bool overwriteConflicts) {
    return FenroPackTransfer::previewMerge(packDocument(package), config, overwriteConflicts);
}

} // namespace morvane
