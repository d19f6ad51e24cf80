/*
 * Performs one HTTPS request with libcurl, following redirects itself so that the caller's address
 * rule sees each target before it is contacted. perform runs a new transfer per hop, and the
 * header, body and progress callbacks share that hop's Hop record. A callback that wants to end
 * the transfer notes the reason there and returns a value that makes libcurl abort; perform reads
 * the reason afterwards. fetchSmall builds on perform to collect a bounded body in memory. Calls
 * block until the transfer ends, and the caller's callbacks run inside them.
 */
#include "MorvaneApp/AppState/Update/UpdateHttp.hpp"

#include "Platform/Host/CurlTransfer.hpp"

#include "Platform/OnDemand/CurlOnDemand.hpp"

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

namespace morvane::app::UpdateHttp {
namespace {

using Clock = std::chrono::steady_clock;

bool isRedirectStatus(long status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// State of a single hop, passed to the callbacks as their context pointer. It lives on perform's
// stack, which is enough because curl_easy_perform returns only after the last callback. When
// stopped is set, stop holds the reason.
struct Hop {
    const Request* request = nullptr;
    Head head;
    bool headDone = false;
    bool redirect = false;
    std::optional<std::string> location;
    Result::Kind stop = Result::Kind::completed;
    bool stopped = false;
    Clock::time_point lastTick = Clock::now();
};

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// libcurl hands over one complete header line per call, not terminated by a null. Returning
// anything but the full length aborts the transfer.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* context) {
    auto& hop = *static_cast<Hop*>(context);
    const std::size_t length = size * count;
    std::string_view line(data, length);
    // A status line opens a new header block, and one transfer can deliver several, for example an
    // interim 100 before the real answer. Fields of the earlier block are dropped so they cannot
    // mix with the new ones; only the address is kept.
    if (line.starts_with("HTTP/")) {
        const std::string url = std::move(hop.head.url);
        hop.head = Head{};
        hop.head.url = url;
        hop.headDone = false;
        hop.location.reset();
        const auto space = line.find(' ');
        // Takes the three characters after the first space: "HTTP/1.1 404 Not Found" gives 404.
        if (space != std::string_view::npos) hop.head.status = std::strtol(std::string(line.substr(space + 1, 3)).c_str(), nullptr, 10);
        return length;
    }
    if (line == "\r\n" || line == "\n") {
        // The final answer follows a 100, so the head is not yet done and the caller is not asked.
        if (hop.head.status == 100) return length;
        hop.headDone = true;
        // A redirect is followed without showing its head to onHead. A redirect status with no
        // Location falls through and is treated as an ordinary answer.
        if (isRedirectStatus(hop.head.status) && hop.location) {
            hop.redirect = true;
            return length;
        }
        if (auto length = hop.head.header("content-length")) {
            try {
                hop.head.contentLength = std::stoll(*length);
            } catch (...) {
                // stoll throws on text that is not a number or does not fit; the length then
                // counts as unknown and the transfer goes on.
                hop.head.contentLength.reset();
            }
        }
        if (hop.request->onHead && !hop.request->onHead(hop.head)) {
            hop.stopped = true;
            hop.stop = Result::Kind::refusedByHead;
            return 0;
        }
        return length;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return length;
    std::string name(line.substr(0, colon));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string value = trimmed(line.substr(colon + 1));
    if (name == "location") hop.location = value;
    // Names are stored in lower case, which is what Head::header looks up. When a field is
    // repeated, the last value wins.
    hop.head.headers[name] = std::move(value);
    return length;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* context) {
    auto& hop = *static_cast<Hop*>(context);
    const std::size_t length = size * count;
    if (hop.redirect) return length; // a redirect's own body is not ours
    // Body bytes without a finished head would bypass onHead's decision, so they end the transfer.
    if (!hop.headDone) {
        hop.stopped = true;
        hop.stop = Result::Kind::refusedByHead;
        return 0;
    }
    if (hop.request->onData && !hop.request->onData(data, length)) {
        hop.stopped = true;
        hop.stop = Result::Kind::stoppedByData;
        return 0;
    }
    return length;
}

// libcurl calls this repeatedly, also while no data arrives, so a cancel or a refused tick takes
// effect on a stalled connection too. A non-zero return aborts the transfer. Cancellation is
// looked at first and wins when both apply.
int onProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& hop = *static_cast<Hop*>(context);
    if (hop.request->cancel && hop.request->cancel->load()) {
        hop.stopped = true;
        hop.stop = Result::Kind::cancelled;
        return 1;
    }
    if (hop.request->onTick && !hop.request->onTick()) {
        hop.stopped = true;
        hop.stop = Result::Kind::stoppedByTick;
        return 1;
    }
    return 0;
}

// The redirect target, resolved against the address that answered.
std::optional<std::string> resolved(const std::string& base, const std::string& location) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), FENRO_ON_DEMAND_FUNCTION(FENRO_CURL_LIBRARY, curl_url_cleanup));
    if (curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return std::nullopt;
    // Setting a second URL on the same handle resolves it against the first: "c" after a base path
    // of /a/b gives /a/c. The flag lets schemes unknown to libcurl through the parser, leaving the
    // verdict to later steps.
    if (curl_url_set(url.get(), CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return std::nullopt;
    char* text = nullptr;
    if (curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) return std::nullopt;
    // The text belongs to libcurl, so it is copied before curl_free releases it.
    std::string out(text);
    curl_free(text);
    return out;
}

} // namespace

std::optional<std::string> Head::header(const std::string& lowerName) const {
    const auto found = headers.find(lowerName);
    if (found == headers.end()) return std::nullopt;
    return found->second;
}

Result perform(const Request& request) {
    platform::curl::initializeOnce();
    std::string address = request.url;
    // One deadline covers the whole chain of hops. With 30 seconds allowed and 12 spent on the
    // first hop, the second gets about 18,000 ms. A timeout of zero or less means no overall
    // limit.
    const auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<long long>(request.timeoutSeconds * 1000));
    for (int hops = 0;; ++hops) {
        Result result;
        // This catches the very first address, which no redirect check has seen. It reports
        // blockedRedirect as well, although nothing was redirected.
        if (request.isAllowed && !request.isAllowed(address)) {
            result.kind = Result::Kind::blockedRedirect;
            return result;
        }
        if (request.cancel && request.cancel->load()) {
            result.kind = Result::Kind::cancelled;
            return result;
        }
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (request.timeoutSeconds > 0 && remaining <= 0) {
            result.error = "time-out";
            return result;
        }
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), FENRO_ON_DEMAND_FUNCTION(FENRO_CURL_LIBRARY, curl_easy_cleanup));
        if (!curl) return result;
        Hop hop;
        hop.request = &request;
        hop.head.url = address;
        auto* handle = curl.get();
        curl_slist* headers = nullptr;
        for (const auto& header : request.headers) headers = curl_slist_append(headers, header.c_str());
        // libcurl keeps the list's pointer and does not copy it, so the list has to outlive
        // curl_easy_perform; the owner frees it on each way out.
        std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(headers, FENRO_ON_DEMAND_FUNCTION(FENRO_CURL_LIBRARY, curl_slist_free_all));
        curl_easy_setopt(handle, CURLOPT_URL, address.c_str());
        platform::curl::requireVerifiedHttps(handle, request.certificateAuthoritiesPEM);
        if (request.timeoutSeconds > 0) {
            curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining));
            curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(remaining));
        }
        if (request.connectTimeoutSeconds) {
            // Set after the overall limit so that it replaces the connect time given there.
            curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(*request.connectTimeoutSeconds * 1000));
        }
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, onHeader);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, &hop);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, onBody);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &hop);
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, onProgress);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &hop);
        curl_easy_setopt(handle, CURLOPT_USERAGENT, "Fenro-Updater");
        // Bytes are taken as they come: no decoding that could change what is counted.
        curl_easy_setopt(handle, CURLOPT_HTTP_CONTENT_DECODING, 0L);
        const CURLcode code = curl_easy_perform(handle);
        // Must come before the test of the curl code: an abort from a callback also surfaces as a
        // curl error and would otherwise be reported as a transport failure. The head is passed on
        // only once it is complete.
        if (hop.stopped) {
            result.kind = hop.stop;
            if (hop.headDone) result.head = hop.head;
            return result;
        }
        if (code != CURLE_OK) {
            result.kind = Result::Kind::transportFailed;
            result.error = curl_easy_strerror(code);
            return result;
        }
        if (hop.redirect) {
            const auto next = resolved(address, *hop.location);
            // hops counts the redirects already followed. With maxRedirects at 5, the fifth
            // redirect gives 4 + 1 = 5 and is followed, the sixth is blocked; with 0 the first one
            // is.
            if (!next || hops + 1 > request.maxRedirects || (request.isAllowed && !request.isAllowed(*next))) {
                result.kind = Result::Kind::blockedRedirect;
                return result;
            }
            address = *next;
            continue;
        }
        // Completed means that an answer arrived in full; judging its status is left to the
        // caller.
        result.kind = Result::Kind::completed;
        result.head = hop.head;
        return result;
    }
}

// Takes the request by value because it replaces onData; a handler set by the caller is not used.
// The lambda may refer to the local answer since perform finishes before this returns.
SmallAnswer fetchSmall(Request request, std::size_t maxBytes) {
    SmallAnswer answer;
    request.onData = [&answer, maxBytes](const char* data, std::size_t length) {
        // A chunk that would pass the limit is dropped whole. With a limit of 1000 and 900 bytes
        // held, a chunk of 200 stops the transfer and leaves 900; a chunk of 100 still fits.
        if (answer.body.size() + length > maxBytes) {
            answer.tooLarge = true;
            return false;
        }
        answer.body.append(data, length);
        return true;
    };
    answer.result = perform(request);
    return answer;
}

} // namespace morvane::app::UpdateHttp
