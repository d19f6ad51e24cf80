#pragma once

#include "MorvaneCore/AI/AIStreamTask.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// One HTTP POST of the AI client over libcurl, run on a thread of its own. Peers are verified
// (TLS is never turned off), redirects are not followed, only http and https are spoken.
struct AIHttpRequest {
    std::string url;
    // "Name: value" lines.
    std::vector<std::string> headers;
    std::string body;
    // A GET without a body instead of the POST.
    bool isGet = false;
    struct Proxy {
        std::string host;
        int port = 0;
        // Answered to the proxy's challenge only when both are present.
        std::optional<std::string> user;
        std::optional<std::string> password;
    };
    std::optional<Proxy> proxy;
    double idleTimeoutSeconds = 60;
    double resourceTimeoutSeconds = 120;
};

struct AIHttpTransportError {
    enum class Kind { transport, secureConnection, nothingReceived, cancelled };
    Kind kind = Kind::transport;
    // libcurl's words: never holds a header, so never the key.
    std::string message;
};

// Called on the request's own thread, one after another.
struct AIHttpTransportDelegate {
    // The final response's status, before its first body byte (or at the end for an empty body).
    std::function<void(long status)> onResponse;
    std::function<void(std::string_view bytes)> onData;
    // Once, last.
    std::function<void(const std::optional<AIHttpTransportError>& error)> onComplete;
};

namespace AIHttpTransport {

// Runs the request on the calling thread to its end.
void run(const AIHttpRequest& request, AIStreamTask& task, AIHttpTransportDelegate& delegate);
// Runs it on a new thread that owns the task and the delegate until the end.
void start(AIHttpRequest request, std::shared_ptr<AIStreamTask> task, std::shared_ptr<AIHttpTransportDelegate> delegate);

} // namespace AIHttpTransport
} // namespace morvane
