#include "Support/UpdateTestServer.hpp"

#include "Support/TestCertificateAuthority.hpp"

#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <stdexcept>

namespace morvane::testing {

struct UpdateTestServer::TLS {
    SSL_CTX* context = nullptr;
    ~TLS() {
        if (context) SSL_CTX_free(context);
    }
};

namespace {

std::string reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// Sends pieces of at most 16384 bytes, the most one TLS record holds: 40000 bytes go as 16384,
// 16384 and 7232. False at the first write that fails.
bool writeAll(SSL* ssl, const char* data, std::size_t length) {
    while (length > 0) {
        const int sent = SSL_write(ssl, data, static_cast<int>(std::min<std::size_t>(length, 16384)));
        if (sent <= 0) return false;
        data += sent;
        length -= static_cast<std::size_t>(sent);
    }
    return true;
}

} // namespace

// handle() stores names in lower case, so ask for "if-range", not "If-Range".
std::optional<std::string> UpdateTestServer::Request::header(const std::string& lowerName) const {
    auto found = headers.find(lowerName);
    if (found == headers.end()) return std::nullopt;
    return found->second;
}

UpdateTestServer::UpdateTestServer() : tls_(std::make_unique<TLS>()) {
    // A client that hangs up part way must not end the test process.
    ::signal(SIGPIPE, SIG_IGN);
    // A certificate authority of its own, made now; a client trusts certificateAuthorityPEM().
    const TestCertificateAuthority authority;
    // The context keeps the certificate and key it needs, so the authority may go at the end of
    // the constructor.
    tls_->context = TestCertificateAuthority::serverContext(authority.issueServerIdentity());
    authorityPEM_ = authority.certificatePEM();

    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0) {
        throw std::runtime_error("UpdateTestServer: cannot listen on 127.0.0.1");
    }
    // The port was left at zero, so the kernel picked a free one; it is read back here for url().
    socklen_t size = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    // Started last, because the thread uses the listener and the TLS context at once.
    acceptor_ = std::thread([this] { serve(); });
}

UpdateTestServer::~UpdateTestServer() { stop(); }

void UpdateTestServer::stop() {
    {
        // Set under the mutex so that a pause() about to sleep can't miss the wake-up below. A
        // second call finds the flag set and returns, so the destructor may follow an explicit
        // stop().
        std::lock_guard guard(mutex_);
        if (stopping_.exchange(true)) return;
    }
    stopped_.notify_all();
    ::shutdown(listener_, SHUT_RDWR);
    // The acceptor is joined first: it alone adds connections, so the list is final afterwards.
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard guard(mutex_);
        // Moved out so that the joins run without the mutex, which the connection threads still
        // need to finish.
        connections.swap(connections_);
    }
    for (auto& connection : connections)
        if (connection.joinable()) connection.join();
    ::close(listener_);
}

void UpdateTestServer::setHandler(Handler handler) {
    std::lock_guard guard(mutex_);
    handler_ = std::move(handler);
}

std::string UpdateTestServer::url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }

std::vector<UpdateTestServer::Request> UpdateTestServer::requests() const {
    std::lock_guard guard(mutex_);
    return requests_;
}

// True when the full time has passed, false when the server is stopping. The wait releases the
// mutex, so other connections go on meanwhile.
bool UpdateTestServer::pause(double seconds) {
    std::unique_lock lock(mutex_);
    return !stopped_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopping_.load(); });
}

void UpdateTestServer::serve() {
    while (!stopping_) {
        pollfd descriptor{listener_, POLLIN, 0};
        // Waits at most 50 ms, so `stopping_` is looked at again even when no client comes.
        if (::poll(&descriptor, 1, 50) <= 0) continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        std::lock_guard guard(mutex_);
        connections_.emplace_back([this, client] {
            handle(client);
            ::close(client);
        });
    }
}

void UpdateTestServer::handle(int client) {
    SSL* ssl = SSL_new(tls_->context);
    SSL_set_fd(ssl, client);
    if (SSL_accept(ssl) <= 0) {
        SSL_free(ssl);
        return;
    }
    std::string text;
    char buffer[4096];
    // Reads until the blank line that ends the headers, and stops asking for more once 65536 bytes
    // are in. A request body is not waited for.
    while (text.find("\r\n\r\n") == std::string::npos && text.size() < 65536) {
        const int count = SSL_read(ssl, buffer, sizeof buffer);
        if (count <= 0) break;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    Request request;
    const auto lineEnd = text.find("\r\n");
    const std::string first = text.substr(0, lineEnd);
    const auto space = first.find(' ');
    request.method = first.substr(0, space);
    // In "GET /a HTTP/1.1" the spaces are at 3 and 6, so the path is the 2 characters from 4 on:
    // "/a".
    request.path = first.substr(space + 1, first.find(' ', space + 1) - space - 1);
    for (std::size_t at = lineEnd + 2; at < text.size();) {
        const auto end = text.find("\r\n", at);
        if (end == std::string::npos || end == at) break;
        const std::string line = text.substr(at, end - at);
        const auto colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            // A header sent twice keeps its last value.
            request.headers[name] = value;
        }
        at = end + 2;
    }
    Handler handler;
    {
        std::lock_guard guard(mutex_);
        requests_.push_back(request);
        // Copied so that it runs without the mutex: a slow handler holds up no other connection,
        // and it may call requests() itself.
        handler = handler_;
    }
    Reply reply = handler ? handler(request) : Reply{404};
    if (reply.delaySeconds > 0 && !pause(reply.delaySeconds)) {
        SSL_free(ssl);
        return;
    }
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonPhrase(reply.status) + "\r\n";
    for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
    if (!reply.omitContentLength) {
        // A declared length replaces the real one, so a reply can announce more or fewer bytes
        // than it sends.
        head += "Content-Length: " + std::to_string(reply.declaredLength.value_or(static_cast<long long>(reply.body.size()))) + "\r\n";
    }
    head += "Connection: close\r\n\r\n";
    bool ok = writeAll(ssl, head.data(), head.size());
    std::size_t sent = 0;
    const std::size_t limit = reply.cutAfter.value_or(reply.body.size());
    while (ok && sent < std::min(limit, reply.body.size())) {
        // The chunk sizes below make `sent` land exactly on the stall point. Clearing it
        // afterwards lets the stall happen once.
        if (reply.stallAt && sent == *reply.stallAt && reply.stallSeconds > 0) {
            if (!pause(reply.stallSeconds)) break;
            reply.stallAt.reset();
        }
        std::size_t chunk = std::min<std::size_t>(16384, std::min(limit, reply.body.size()) - sent);
        // Trickling sends single bytes, with a wait before each one but the first.
        if (reply.trickleSeconds > 0) {
            if (sent > 0 && !pause(reply.trickleSeconds)) break;
            chunk = 1;
        }
        // Ends the chunk at the stall point: a stall at 20000 gives chunks of 16384 and 3616, then
        // the wait.
        if (reply.stallAt && *reply.stallAt > sent) chunk = std::min(chunk, *reply.stallAt - sent);
        ok = writeAll(ssl, reply.body.data() + sent, chunk);
        sent += chunk;
    }
    // A stall point at the very end of what is sent is not reached inside the loop, so it is
    // served here, with the connection still open.
    if (ok && reply.stallAt && sent == *reply.stallAt && reply.stallSeconds > 0) pause(reply.stallSeconds);
    // A cut reply goes without the TLS closing message, so the client sees a broken connection
    // instead of a proper end.
    if (!reply.cutAfter) SSL_shutdown(ssl);
    SSL_free(ssl);
}

UpdateTestServer::Reply UpdateTestServer::serveFile(const Request& request, const std::string& content, const std::string& etag) {
    Reply reply;
    reply.headers.push_back({"ETag", etag});
    reply.headers.push_back({"Accept-Ranges", "bytes"});
    const auto range = request.header("range");
    const auto ifRange = request.header("if-range");
    // If-Range with another ETag means the client's part belongs to different content, so it gets
    // the whole content instead of a range.
    const bool rangeApplies = range && range->starts_with("bytes=") && (!ifRange || *ifRange == etag);
    if (!rangeApplies) {
        reply.body = content;
        return reply;
    }
    const std::string spec = range->substr(6);
    const std::size_t dash = spec.find('-');
    const std::size_t from = std::stoull(spec.substr(0, dash));
    // `to` is the last byte, inclusive. With 100 bytes, "bytes=40-" gives 40 to 99, so 60 bytes
    // and "bytes 40-99/100"; "bytes=40-200" is held to the same end.
    std::size_t to = content.empty() ? 0 : content.size() - 1;
    if (dash + 1 < spec.size()) to = std::min<std::size_t>(to, std::stoull(spec.substr(dash + 1)));
    // A start at or past the end has nothing to send: "bytes=100-" on 100 bytes gets 416 with the
    // real size, as does any start on empty content.
    if (from >= content.size()) {
        reply.status = 416;
        reply.headers.push_back({"Content-Range", "bytes */" + std::to_string(content.size())});
        return reply;
    }
    reply.status = 206;
    reply.headers.push_back({"Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(to) + "/" + std::to_string(content.size())});
    reply.body = content.substr(from, to - from + 1);
    return reply;
}

} // namespace morvane::testing
