#pragma once

#include "Support/TestCertificateAuthority.hpp"

#include <atomic>
#include <functional>
#include <optional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace morvane::testing {

// An HTTPS server on 127.0.0.1 for tests: a fresh self-signed certificate for the address 127.0.0.1,
// a port the kernel picks, and one canned answer per path. Connections are served one at a time
// on a thread of its own; stop() (or the destructor) ends it.
class LocalHttpsServer {
public:
    struct Response {
        int status = 200;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        // Sent as Content-Length unless `omitContentLength`; overrides the body's length when set.
        std::optional<long long> declaredLength;
        bool omitContentLength = false;
        // Waits this long before answering at all.
        double delaySeconds = 0;
    };

    LocalHttpsServer();
    // Serves with a certificate a test authority issued (the client then trusts that authority's
    // certificate, not certificatePEM()).
    explicit LocalHttpsServer(const TestCertificateAuthority::ServerIdentity& identity);
    ~LocalHttpsServer();
    LocalHttpsServer(const LocalHttpsServer&) = delete;
    LocalHttpsServer& operator=(const LocalHttpsServer&) = delete;

    void route(const std::string& path, Response response);
    int port() const { return port_; }
    // "https://127.0.0.1:<port><path>".
    std::string url(const std::string& path) const;
    const std::string& certificatePEM() const { return certificatePEM_; }
    // Paths requested so far, in order.
    std::vector<std::string> requests() const;
    // The bodies of the requests so far (as many bytes as their Content-Length said), in order.
    std::vector<std::string> requestBodies() const;
    void stop();

private:
    void listen();
    void serve();
    void handle(int client);

    struct TLS;
    std::unique_ptr<TLS> tls_;
    int listener_ = -1;
    int port_ = 0;
    std::string certificatePEM_;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::map<std::string, Response> routes_;
    std::vector<std::string> requests_;
    std::vector<std::string> requestBodies_;
    std::thread thread_;
};

} // namespace morvane::testing
