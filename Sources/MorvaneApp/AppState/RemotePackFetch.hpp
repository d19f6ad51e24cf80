#pragma once

#include <atomic>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace morvane::app {

// Why a remote pack could not be downloaded. The import shows one message for all of them.
struct RemotePackFetchError {
    enum class Kind {
        // Not an accepted address, a redirect to one that is not, or no accepted 200 answer.
        invalidFormat,
        // Announced or received more than the limit.
        payloadTooLarge,
        // An answer other than 200 (the transfer is cut before any body is read).
        refusedResponse,
        timedOut,
        cancelled,
        // The connection, TLS or protocol failed.
        transport,
    };
    Kind kind = Kind::transport;
    std::string message;
    bool operator==(const RemotePackFetchError&) const = default;
};

struct RemotePackFetchOptions {
    std::size_t maxBytes = 1'000'000;
    // For the whole transfer, redirects included.
    double timeoutSeconds = 10;
    // Every address: the first, each redirect's target and the final one. Default: the pack
    // deep-link allow-list (https on an allowed host).
    std::function<bool(std::string_view url)> isAllowed;
    // Extra trust anchors in PEM form (tests); the system's store is used otherwise.
    std::optional<std::string> certificateAuthoritiesPEM;
    // The most redirects followed (each one checked).
    int maxRedirects = 5;
};

// Downloads a rule pack with strict limits: https only, every address on the allow-list, status
// exactly 200, Content-Length and body within maxBytes, the whole transfer within the time-out.
// Blocking; `cancel` (optional) stops it from another thread.
std::expected<std::string, RemotePackFetchError> fetchRemotePackData(const std::string& url,
                                                                     const RemotePackFetchOptions& options,
                                                                     const std::atomic<bool>* cancel = nullptr);

// The same on a worker thread; `completion` runs exactly once, on the main loop. The returned
// operation cancels the transfer (the completion then reports `cancelled`).
std::function<void()> fetchRemotePackDataAsync(
    std::string url, RemotePackFetchOptions options,
    std::function<void(std::expected<std::string, RemotePackFetchError>)> completion);

} // namespace morvane::app
