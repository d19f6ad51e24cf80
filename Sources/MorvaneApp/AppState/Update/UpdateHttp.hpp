#pragma once

#include "MorvaneApp/AppState/Update/AppUpdateInstallModel.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace morvane::app::UpdateHttp {

// The head of the answer being accepted (never of a redirect).
struct Head {
    long status = 0;
    std::string url;
    // Header names in lower case; the last value of a repeated header.
    std::map<std::string, std::string> headers;
    std::optional<long long> contentLength;
    std::optional<std::string> header(const std::string& lowerName) const;
};

struct Request {
    std::string url;
    std::vector<std::string> headers;
    // Whole transfer, and without any byte moving (0: none).
    double timeoutSeconds = 10;
    // For the connection alone; none: `timeoutSeconds`.
    std::optional<double> connectTimeoutSeconds;
    std::optional<std::string> certificateAuthoritiesPEM;
    AppUpdateCancelFlag cancel;
    // Every hop's address must pass this, the first included; redirects are followed here, one
    // at a time, at most `maxRedirects`.
    std::function<bool(const std::string&)> isAllowed;
    int maxRedirects = 5;
    // Called once the final answer's headers are in: false refuses it (nothing more is read).
    std::function<bool(const Head&)> onHead;
    // Body bytes: false stops the transfer.
    std::function<bool(const char*, std::size_t)> onData;
    // Called about every 100 ms and after each chunk: false stops the transfer (a watchdog).
    std::function<bool()> onTick;
};

struct Result {
    enum class Kind {
        completed,       // the final answer arrived whole (any status: see head)
        transportFailed, // connection, TLS, time-out, cut
        refusedByHead,   // onHead said no
        stoppedByData,   // onData said no
        stoppedByTick,   // onTick said no
        cancelled,       // the cancel flag was raised
        blockedRedirect, // a hop's address was refused (or too many hops)
    };
    Kind kind = Kind::transportFailed;
    std::optional<Head> head;
    std::string error;
};

Result perform(const Request& request);

// A small GET: the body (at most `maxBytes`, else transport failure) with the result.
struct SmallAnswer {
    Result result;
    std::string body;
    bool tooLarge = false;
};
SmallAnswer fetchSmall(Request request, std::size_t maxBytes);

} // namespace morvane::app::UpdateHttp
