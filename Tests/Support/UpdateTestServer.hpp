#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace morvane::testing {

// An HTTPS server on 127.0.0.1 for the updater's tests: a certificate authority made when the
// server starts, a leaf certificate for 127.0.0.1 signed by it, and one handler that answers
// every request. Each connection is served on a thread of its own (probes arrive together);
// answers can be cut short or stalled part way.
class UpdateTestServer {
public:
    struct Request {
        std::string method;
        std::string path;
        // Header names in lower case.
        std::map<std::string, std::string> headers;
        std::optional<std::string> header(const std::string& lowerName) const;
    };
    struct Reply {
        int status = 200;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        // Sent as Content-Length unless `omitContentLength`; overrides the body's length when set.
        std::optional<long long> declaredLength;
        bool omitContentLength = false;
        // The connection is closed after this many body bytes.
        std::optional<std::size_t> cutAfter;
        // After this many body bytes the server waits `stallSeconds` (or until stopped).
        std::optional<std::size_t> stallAt;
        double stallSeconds = 0;
        // The body goes out one byte at a time, this long apart (a server that trickles).
        double trickleSeconds = 0;
        // Waits this long before answering at all.
        double delaySeconds = 0;
    };
    using Handler = std::function<Reply(const Request&)>;

    UpdateTestServer();
    ~UpdateTestServer();
    UpdateTestServer(const UpdateTestServer&) = delete;
    UpdateTestServer& operator=(const UpdateTestServer&) = delete;

    void setHandler(Handler handler);
    int port() const { return port_; }
    // "https://127.0.0.1:<port><path>".
    std::string url(const std::string& path) const;
    // The authority's certificate, for the client to trust instead of the system's.
    const std::string& certificateAuthorityPEM() const { return authorityPEM_; }
    std::vector<Request> requests() const;
    void stop();

    // A file served as a static server does: 200 with the whole body, or 206 from the offset a
    // "Range: bytes=N-" asks for (416 past the end), honouring If-Range against `etag`.
    static Reply serveFile(const Request& request, const std::string& content, const std::string& etag = "\"v1\"");

private:
    void serve();
    void handle(int client);
    // Waits up to `seconds`; false when the server is stopping.
    bool pause(double seconds);

    struct TLS;
    std::unique_ptr<TLS> tls_;
    int listener_ = -1;
    int port_ = 0;
    std::string authorityPEM_;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    Handler handler_;
    std::vector<Request> requests_;
    std::thread acceptor_;
    std::vector<std::thread> connections_;
};

} // namespace morvane::testing
