#include "Support/LocalHttpServer.hpp"

#include "Platform/Host/Base64.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <stdexcept>

namespace morvane::testing {
namespace {

using Clock = std::chrono::steady_clock;

// The sizes are compared first because std::equal is given no end for the second range. The casts
// matter as std::tolower is undefined for negative characters.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Other codes get a filler word, so 204 is sent as "204 Status"; clients go by the number.
std::string reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 401: return "Unauthorized";
    case 407: return "Proxy Authentication Required";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    default: return "Status";
    }
}

int listenOnLoopback(int& port) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // The port stays zero, so the kernel picks a free one, read back below; servers running side
    // by side do not collide.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 8) != 0) {
        ::close(listener);
        throw std::runtime_error("LocalHttpServer: cannot listen on 127.0.0.1");
    }
    socklen_t size = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
    return listener;
}

// Reads into `buffer` until it holds `wanted` bytes or the peer closed; false on a time-out.
bool readAtLeast(int descriptor, std::string& buffer, std::size_t wanted, Clock::time_point deadline) {
    char chunk[16384];
    while (buffer.size() < wanted) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd descriptorPoll{descriptor, POLLIN, 0};
        // Waits in slices of at most 100 ms; an empty slice or an interrupted poll goes back to
        // the deadline check.
        if (::poll(&descriptorPoll, 1, static_cast<int>(std::min<long long>(left, 100))) <= 0) continue;
        const auto count = ::recv(descriptor, chunk, sizeof chunk, 0);
        // A peer that closes before enough bytes came also gives false.
        if (count <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(count));
    }
    return true;
}

} // namespace

std::optional<std::string> LocalHttpServer::Request::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        // The first match wins when a header is repeated.
        if (equalsIgnoringCase(key, name)) return value;
    }
    return std::nullopt;
}

// Gives nothing when the time runs out, the peer closes early, the request line lacks its two
// spaces, or the head or body is too large.
std::optional<LocalHttpServer::Request> readHttpRequest(int descriptor, double timeoutSeconds) {
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeoutSeconds));
    std::string buffer;
    std::size_t headEnd = std::string::npos;
    char chunk[16384];
    // The whole buffer is searched each time, so a blank line split between two reads is still
    // found.
    while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
        // The size is checked before each read, so the head can pass 1 MiB by at most one chunk.
        if (buffer.size() > (1 << 20) || Clock::now() >= deadline) return std::nullopt;
        pollfd descriptorPoll{descriptor, POLLIN, 0};
        if (::poll(&descriptorPoll, 1, 100) <= 0) continue;
        const auto count = ::recv(descriptor, chunk, sizeof chunk, 0);
        if (count <= 0) return std::nullopt;
        buffer.append(chunk, static_cast<std::size_t>(count));
    }
    LocalHttpServer::Request request;
    const std::string head = buffer.substr(0, headEnd);
    std::size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const auto firstSpace = requestLine.find(' ');
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, giving the method "GET" and the target
    // "/a". With no space at all this search starts at 0 again and finds nothing either.
    const auto secondSpace = requestLine.find(' ', firstSpace + 1);
    if (firstSpace == std::string::npos || secondSpace == std::string::npos) return std::nullopt;
    request.method = requestLine.substr(0, firstSpace);
    request.target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    // The head was cut before its blank line, so the last header has no line end: the search then
    // gives npos, the line runs to the end, and the loop stops.
    while (lineEnd != std::string::npos) {
        const auto start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const auto line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const auto colon = line.find(':');
        // lineEnd has already moved on, so skipping a line without a colon cannot loop forever.
        if (colon == std::string::npos) continue;
        auto value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        request.headers.emplace_back(line.substr(0, colon), value);
    }
    // The read that completed the head may have brought part of the body, so those bytes are kept.
    std::string rest = buffer.substr(headEnd + 4);
    const auto length = request.header("Content-Length");
    const std::size_t bodyLength = length ? std::stoul(*length) : 0;
    // The limit is tested first, so an oversized body is refused without being read. The head and
    // body share one deadline.
    if (bodyLength > (1u << 20) || !readAtLeast(descriptor, rest, bodyLength, deadline)) return std::nullopt;
    request.body = rest.substr(0, bodyLength);
    return request;
}

bool LocalHttpServer::Connection::write(std::string_view bytes) {
    while (!bytes.empty()) {
        // send() may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error result instead of a signal.
        const auto count = ::send(descriptor_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (count <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

bool LocalHttpServer::Connection::writeInChunks(std::string_view bytes, std::size_t chunk, double pauseSeconds) {
    // `chunk` must be above zero, since the offset advances by it. Ten bytes with a chunk of 4 go
    // out as 4, 4 and 2.
    for (std::size_t offset = 0; offset < bytes.size(); offset += chunk) {
        // The stop flag is read before each piece, so a slow answer does not hold up stop() beyond
        // the current piece and its pause.
        if (stopping_ || !write(bytes.substr(offset, chunk))) return false;
        if (pauseSeconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(pauseSeconds));
    }
    return true;
}

bool LocalHttpServer::Connection::waitForPeerClose(double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    char chunk[4096];
    while (Clock::now() < deadline && !stopping_) {
        pollfd descriptorPoll{descriptor_, POLLIN, 0};
        if (::poll(&descriptorPoll, 1, 20) <= 0) continue;
        // Bytes still arriving are dropped; an end of stream or a connection error counts as
        // closed.
        if (::recv(descriptor_, chunk, sizeof chunk, 0) <= 0) return true;
    }
    return false;
}

LocalHttpServer::LocalHttpServer(Handler handler, int maxConnections, double lifetimeSeconds)
    : handler_(std::move(handler)), maxConnections_(maxConnections), lifetimeSeconds_(lifetimeSeconds) {
    ::signal(SIGPIPE, SIG_IGN);
    // Listening starts before the thread, so the port is known once the constructor returns, and
    // early clients wait in the kernel's queue.
    listener_ = listenOnLoopback(port_);
    thread_ = std::thread([this] { serve(); });
}

LocalHttpServer::~LocalHttpServer() { stop(); }

void LocalHttpServer::stop() {
    // Only the first call shuts down and closes the listener; a later one, such as the
    // destructor's after an explicit stop(), just joins if needed.
    if (stopping_.exchange(true)) {
        if (thread_.joinable()) thread_.join();
        return;
    }
    ::shutdown(listener_, SHUT_RDWR);
    // The join precedes the close, so serve() never polls a descriptor number that has been closed
    // and perhaps reused.
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
}

std::string LocalHttpServer::url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

std::vector<LocalHttpServer::Request> LocalHttpServer::requests() const {
    // Returns a copy made under the lock, as serve() may be appending meanwhile.
    std::lock_guard guard(mutex_);
    return requests_;
}

std::string LocalHttpServer::responseHead(int status, const std::vector<std::pair<std::string, std::string>>& headers,
                                          std::optional<std::size_t> length) {
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) + "\r\n";
    for (const auto& [name, value] : headers) head += name + ": " + value + "\r\n";
    // Without a length, the client takes the body to end when the connection closes.
    if (length) head += "Content-Length: " + std::to_string(*length) + "\r\n";
    head += "Connection: close\r\n\r\n";
    return head;
}

void LocalHttpServer::serve() {
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(lifetimeSeconds_));
    int served = 0;
    while (!stopping_ && served < maxConnections_ && Clock::now() < end) {
        pollfd descriptor{listener_, POLLIN, 0};
        // The 50 ms limit lets an idle server notice the stop flag and the end of its lifetime.
        if (::poll(&descriptor, 1, 50) <= 0) continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        // Counted before the request is read, so a connection that sends nothing usable still uses
        // up one of maxConnections_.
        ++served;
        const auto left = std::chrono::duration<double>(end - Clock::now()).count();
        // The time to read is the lifetime left, held between 0.1 and 10 seconds: 60 left gives
        // 10, 3 gives 3, and 0.02 gives 0.1.
        if (auto request = readHttpRequest(client, std::max(0.1, std::min(left, 10.0)))) {
            {
                // Recorded before the handler runs, so a test that has its answer finds the
                // request in requests(). The lock is released first, so a slow handler does not
                // block that call.
                std::lock_guard guard(mutex_);
                requests_.push_back(*request);
            }
            Connection connection(client, stopping_);
            // Runs on the serving thread, so the next client waits until it returns. The
            // descriptor is closed right after, so the handler must not keep the connection.
            handler_(*request, connection);
        }
        ::shutdown(client, SHUT_RDWR);
        ::close(client);
    }
}

// server_ starts its thread while being built and may call handle() at once, so the expected
// header value has to be initialised before it.
LocalForwardProxy::LocalForwardProxy(std::string user, std::string password, int maxConnections, double lifetimeSeconds)
    : expectedAuthorization_("Basic " + platform::Base64::encode(user + ":" + password)),
      server_([this](const LocalHttpServer::Request& request, LocalHttpServer::Connection& connection) { handle(request, connection); },
              maxConnections, lifetimeSeconds) {}

// Stops the thread while the members handle() uses still exist.
LocalForwardProxy::~LocalForwardProxy() { server_.stop(); }

void LocalForwardProxy::handle(const LocalHttpServer::Request& request, LocalHttpServer::Connection& connection) {
    // A missing header compares unequal too, so it gets the same 407. The client's retry comes on
    // a new connection and counts towards the limit.
    if (request.header("Proxy-Authorization") != expectedAuthorization_) {
        connection.write(LocalHttpServer::responseHead(407, {{"Proxy-Authenticate", "Basic realm=\"fenro-test\""}}, 0));
        return;
    }
    // Only absolute http addresses on this machine are relayed.
    const std::string prefix = "http://127.0.0.1:";
    if (!request.target.starts_with(prefix)) {
        connection.write(LocalHttpServer::responseHead(502, {}, 0));
        return;
    }
    const auto pathStart = request.target.find('/', prefix.size());
    const int port = std::stoi(request.target.substr(prefix.size(), pathStart - prefix.size()));
    const std::string path = pathStart == std::string::npos ? "/" : request.target.substr(pathStart);
    const int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(upstream);
        connection.write(LocalHttpServer::responseHead(502, {}, 0));
        return;
    }
    // Counts requests whose server accepted the connection, not refused ones.
    relayed_.fetch_add(1);
    std::string forwarded = request.method + " " + path + " HTTP/1.1\r\n";
    for (const auto& [name, value] : request.headers) {
        // These headers are meant for the proxy itself, so the proxy's credentials are not passed
        // on.
        if (name.starts_with("Proxy-") || name.starts_with("proxy-")) continue;
        forwarded += name + ": " + value + "\r\n";
    }
    forwarded += "\r\n" + request.body;
    std::string_view pending = forwarded;
    while (!pending.empty()) {
        const auto count = ::send(upstream, pending.data(), pending.size(), MSG_NOSIGNAL);
        // A failed send still goes on to the relay below, as the server may have answered before
        // closing.
        if (count <= 0) break;
        pending.remove_prefix(static_cast<std::size_t>(count));
    }
    // The answer is relayed as it comes, until the server closes (bounded in time).
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    char chunk[16384];
    while (Clock::now() < deadline && !connection.stopping()) {
        pollfd descriptor{upstream, POLLIN, 0};
        if (::poll(&descriptor, 1, 50) <= 0) continue;
        const auto count = ::recv(upstream, chunk, sizeof chunk, 0);
        // The count is tested first, so a negative one is never converted to a size. The loop also
        // ends when the client is gone.
        if (count <= 0 || !connection.write(std::string_view(chunk, static_cast<std::size_t>(count)))) break;
    }
    ::close(upstream);
}

} // namespace morvane::testing
