#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace morvane::testing {

// A plain HTTP/1.1 server on 127.0.0.1 for tests, scripted per connection: the handler reads the
// request and writes whatever bytes it likes (a streamed answer in any chunking, a cut
// connection). It serves one connection at a time on a thread of its own and stops by itself
// after `maxConnections` connections or `lifetimeSeconds`, whichever comes first.
class LocalHttpServer {
public:
    struct Request {
        std::string method;
        std::string target;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        // The first header of that name (case-insensitive).
        std::optional<std::string> header(std::string_view name) const;
    };

    class Connection {
    public:
        explicit Connection(int descriptor, const std::atomic<bool>& stopping) : descriptor_(descriptor), stopping_(stopping) {}
        // False once the peer is gone.
        bool write(std::string_view bytes);
        // Writes `bytes` in pieces of `chunk` bytes, pausing `pauseSeconds` between pieces.
        bool writeInChunks(std::string_view bytes, std::size_t chunk, double pauseSeconds = 0);
        // Waits until the peer closed its side or `seconds` passed; true when it closed.
        bool waitForPeerClose(double seconds);
        bool stopping() const { return stopping_.load(); }

    private:
        int descriptor_;
        const std::atomic<bool>& stopping_;
    };

    using Handler = std::function<void(const Request&, Connection&)>;

    explicit LocalHttpServer(Handler handler, int maxConnections = 8, double lifetimeSeconds = 30);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port><path>".
    std::string url(const std::string& path) const;
    std::vector<Request> requests() const;
    void stop();

    // "HTTP/1.1 <status> ...\r\n" with the headers and Connection: close; the body's length unless
    // `length` is false (then the body ends with the connection).
    static std::string responseHead(int status, const std::vector<std::pair<std::string, std::string>>& headers,
                                    std::optional<std::size_t> length);
    // A head for an event stream that ends with the connection.
    static std::string eventStreamHead() { return responseHead(200, {{"Content-Type", "text/event-stream"}}, std::nullopt); }

private:
    void serve();

    Handler handler_;
    int maxConnections_;
    double lifetimeSeconds_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    std::thread thread_;
};

// Reads one HTTP/1.1 request (head and a Content-Length body) from a socket; none when the peer
// closed first or sent more than a MiB.
std::optional<LocalHttpServer::Request> readHttpRequest(int descriptor, double timeoutSeconds);

// A forward HTTP proxy on 127.0.0.1 for tests that asks for Basic credentials (407) and relays
// requests for 127.0.0.1 only. Bounded like the server.
class LocalForwardProxy {
public:
    LocalForwardProxy(std::string user, std::string password, int maxConnections = 8, double lifetimeSeconds = 30);
    ~LocalForwardProxy();
    LocalForwardProxy(const LocalForwardProxy&) = delete;
    LocalForwardProxy& operator=(const LocalForwardProxy&) = delete;

    int port() const { return server_.port(); }
    // Every request the proxy saw, the refused ones included.
    std::vector<LocalHttpServer::Request> requests() const { return server_.requests(); }
    // How many requests carried the right credentials and were relayed.
    int relayedCount() const { return relayed_.load(); }

private:
    void handle(const LocalHttpServer::Request& request, LocalHttpServer::Connection& connection);

    std::string expectedAuthorization_;
    std::atomic<int> relayed_{0};
    LocalHttpServer server_;
};

} // namespace morvane::testing
