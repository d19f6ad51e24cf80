/*
 * Downloads a pack with curl, one request per loop pass, and turns each way it can fail into an
 * error kind. A Transfer on the stack links the loop to the callbacks: onHeader judges status and
 * announced size, onBody collects bytes up to the limit, onProgress polls the cancel flag.
 * onHeader and onBody stop curl by returning 0 and leave the reason in the Transfer, which the
 * loop reads once curl returns. The asynchronous form runs the blocking one on its own thread and
 * posts the result to the main loop.
 */
#include "MorvaneApp/AppState/RemotePackFetch.hpp"

#include "MorvaneCore/Exchange/FenroDeepLink.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "Platform/Host/CurlTransfer.hpp"
#include "Platform/Host/MainLoop.hpp"

#include "Platform/OnDemand/CurlOnDemand.hpp"
#include <fmt/format.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace morvane::app {
namespace {

using Clock = std::chrono::steady_clock;

// One request's state, read and written by curl's callbacks on the calling thread.
struct Transfer {
    std::size_t maxBytes = 0;
    const std::atomic<bool>* cancel = nullptr;
    std::string body;
    long status = 0;
    bool headersChecked = false;
    bool exceededSizeLimit = false;
    bool refusedResponse = false;
    std::optional<long long> contentLength;
};

// Other 3xx answers, such as 304, aren't in this set, so onHeader refuses them.
bool isRedirect(long status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* context) {
    auto& transfer = *static_cast<Transfer*>(context);
    const std::size_t length = size * count;
    std::string_view line(data, length);
    if (line.starts_with("HTTP/")) {
        // A new response (after a 100 Continue, say): start over.
        transfer.status = 0;
        transfer.contentLength.reset();
        const auto space = line.find(' ');
        // "HTTP/1.1 200 OK" has its first space at 8, so the three characters from 9 give 200.
        // Without a space the status stays 0 and is refused when the headers end.
        if (space != std::string_view::npos) transfer.status = std::strtol(std::string(line.substr(space + 1, 3)).c_str(), nullptr, 10);
        return length;
    }
    if (line.size() > 15 && strncasecmp(line.data(), "content-length:", 15) == 0) {
        try {
            transfer.contentLength = std::stoll(std::string(line.substr(15)));
        } catch (...) {
            // An unreadable length doesn't count as too large here; onBody's running total still
            // enforces the limit.
            transfer.contentLength = -1;
        }
        return length;
    }
    if (line == "\r\n" || line == "\n") {
        // End of this response's headers: decide before any body is read.
        if (transfer.status == 100 || isRedirect(transfer.status)) return length;
        transfer.headersChecked = true;
        if (transfer.status != 200) {
            transfer.refusedResponse = true;
            // Returning less than the given length makes curl abort the transfer, so no body
            // arrives.
            return 0;
        }
        if (transfer.contentLength && *transfer.contentLength > static_cast<long long>(transfer.maxBytes)) {
            transfer.exceededSizeLimit = true;
            return 0;
        }
    }
    return length;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* context) {
    auto& transfer = *static_cast<Transfer*>(context);
    const std::size_t length = size * count;
    // A redirect's own body is not ours.
    if (isRedirect(transfer.status)) return length;
    if (!transfer.headersChecked || transfer.status != 200) {
        transfer.refusedResponse = true;
        return 0;
    }
    // Checked before appending, so the body never outgrows the limit even when no length was
    // announced. With a limit of 1,000,000 and 999,000 bytes held, a chunk of 1,500 is refused
    // whole.
    if (transfer.body.size() + length > transfer.maxBytes) {
        transfer.exceededSizeLimit = true;
        return 0;
    }
    transfer.body.append(data, length);
    return length;
}

int onProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto& transfer = *static_cast<Transfer*>(context);
    // A non-zero result makes curl end with CURLE_ABORTED_BY_CALLBACK. A null flag means the
    // transfer can't be cancelled.
    return transfer.cancel && transfer.cancel->load(std::memory_order_acquire) ? 1 : 0;
}

RemotePackFetchError failure(RemotePackFetchError::Kind kind, std::string message) { return {kind, std::move(message)}; }

} // namespace

std::expected<std::string, RemotePackFetchError> fetchRemotePackData(const std::string& url,
                                                                     const RemotePackFetchOptions& options,
                                                                     const std::atomic<bool>* cancel) {
    const auto isAllowed = options.isAllowed ? options.isAllowed
                                             : std::function<bool(std::string_view)>(FenroDeepLink::isAllowedRemotePackURL);
    if (!isAllowed(url)) return std::unexpected(failure(RemotePackFetchError::Kind::invalidFormat, "address not allowed"));
    platform::curl::initializeOnce();
    // Fixed once, before the loop, so redirects share it: with 10 seconds allowed and 4 spent on
    // the first request, the second gets about 6,000 ms.
    const auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<long long>(options.timeoutSeconds * 1000));
    std::string address = url;
    for (int redirects = 0;; ++redirects) {
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), FENRO_ON_DEMAND_FUNCTION(FENRO_CURL_LIBRARY, curl_easy_cleanup));
        if (!curl) return std::unexpected(failure(RemotePackFetchError::Kind::transport, "curl_easy_init failed"));
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // This must come before the options are set, because curl takes a time-out of 0 as none at
        // all.
        if (remaining <= 0) return std::unexpected(failure(RemotePackFetchError::Kind::timedOut, "time-out"));
        Transfer transfer;
        transfer.maxBytes = options.maxBytes;
        transfer.cancel = cancel;
        auto* handle = curl.get();
        curl_easy_setopt(handle, CURLOPT_URL, address.c_str());
        platform::curl::requireVerifiedHttps(handle, options.certificateAuthoritiesPEM);
        // Redirects are followed here, one at a time, so that every target is checked first.
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining));
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(remaining));
        curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes));
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, onHeader);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, onBody);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
        // curl calls onProgress only when NOPROGRESS is off; without this line cancelling would do
        // nothing.
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, onProgress);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
        curl_easy_setopt(handle, CURLOPT_USERAGENT, "Fenro");
        const CURLcode code = curl_easy_perform(handle);

        // The callbacks' own reasons are read before the curl code, since an abort by onHeader or
        // onBody comes back as a plain write error and would be reported as a transport failure.
        if (transfer.exceededSizeLimit || code == CURLE_FILESIZE_EXCEEDED) {
            return std::unexpected(failure(RemotePackFetchError::Kind::payloadTooLarge, "larger than the limit"));
        }
        if (transfer.refusedResponse) {
            return std::unexpected(
                failure(RemotePackFetchError::Kind::refusedResponse, fmt::format("status {}", transfer.status)));
        }
        if (code == CURLE_ABORTED_BY_CALLBACK) return std::unexpected(failure(RemotePackFetchError::Kind::cancelled, "cancelled"));
        if (code == CURLE_OPERATION_TIMEDOUT) return std::unexpected(failure(RemotePackFetchError::Kind::timedOut, "time-out"));
        if (code != CURLE_OK) return std::unexpected(failure(RemotePackFetchError::Kind::transport, curl_easy_strerror(code)));

        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        if (isRedirect(status)) {
            char* target = nullptr;
            curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &target);
            // With maxRedirects 5, the passes numbered 0 to 4 may redirect and a redirect on pass
            // 5 is refused, so at most six requests are made.
            if (!target || !isAllowed(target) || redirects >= options.maxRedirects) {
                FenroLog::warning("Import", "remote rule pack redirect refused");
                return std::unexpected(failure(RemotePackFetchError::Kind::invalidFormat, "redirect refused"));
            }
            // Copied into the string now, because the target belongs to the curl handle, which is
            // freed when this pass ends.
            address = target;
            continue;
        }
        char* effective = nullptr;
        curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective);
        if (status != 200 || !effective || !isAllowed(effective) || transfer.body.size() > options.maxBytes) {
            return std::unexpected(failure(RemotePackFetchError::Kind::invalidFormat, "no accepted answer"));
        }
        return std::move(transfer.body);
    }
}

std::function<void()> fetchRemotePackDataAsync(std::string url, RemotePackFetchOptions options,
                                               std::function<void(std::expected<std::string, RemotePackFetchError>)> completion) {
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto delivered = std::make_shared<std::atomic<bool>>(false);
    auto deliver = [completion = std::move(completion), delivered](std::expected<std::string, RemotePackFetchError> result) {
        if (delivered->exchange(true)) return;
        platform::MainLoop::shared().post([completion, result = std::move(result)]() mutable {
            if (completion) completion(std::move(result));
        });
    };
    // The thread is detached and may outlive this call, so it owns the address and options and
    // shares the flags. options.isAllowed therefore runs on the worker thread, not on the
    // caller's.
    std::thread([url = std::move(url), options = std::move(options), cancel, deliver]() mutable {
        deliver(fetchRemotePackData(url, options, cancel.get()));
    }).detach();
    // This only raises the flag: curl notices at its next onProgress call, and a transfer that has
    // already ended keeps its result.
    return [cancel] { cancel->store(true, std::memory_order_release); };
}

} // namespace morvane::app
