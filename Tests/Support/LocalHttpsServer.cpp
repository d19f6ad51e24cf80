/*
 * Answers HTTPS requests on the loopback address from a table of canned responses and records what
 * was asked. Either constructor fills the TLS context and the PEM text, then calls listen(), which
 * starts the thread only once context, socket and port are set. That thread runs serve(), which
 * accepts a client, lets handle() take it through handshake, request and answer, and then closes
 * it. mutex_ guards the routes and both request logs, which tests use from their own thread.
 */
#include "Support/LocalHttpsServer.hpp"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <csignal>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>

namespace morvane::testing {

// Because tls_ is a member, the context is freed even when listen() throws out of a constructor,
// where the server's own destructor does not run.
struct LocalHttpsServer::TLS {
    SSL_CTX* context = nullptr;
    ~TLS() {
        if (context) SSL_CTX_free(context);
    }
};

namespace {

// A P-256 key and a certificate for IP 127.0.0.1, valid for a day.
std::pair<EVP_PKEY*, X509*> makeCertificate() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    // Both times are offsets in seconds from now; starting a minute back keeps a slightly earlier
    // clock from seeing a certificate that is not valid yet.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 86400);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Issuer and subject are the same, so a client can verify this certificate only by trusting it
    // directly, which is what certificatePEM() is for.
    X509_set_issuer_name(certificate, name);
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    X509V3_set_ctx(&v3, certificate, certificate, nullptr, nullptr, 0);
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"}, std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        if (X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &v3, nid, value)) {
            // X509_add_ext stores a copy at the end of the list, so the local extension is still
            // ours to free.
            X509_add_ext(certificate, extension, -1);
            X509_EXTENSION_free(extension);
        }
    }
    // Signing comes last because the signature covers the names, dates, key and extensions set
    // above.
    X509_sign(certificate, key, EVP_sha256());
    return {key, certificate};
}

// A status without a case still gets a valid line, such as "HTTP/1.1 503 Status"; clients go by
// the number.
std::string reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 204: return "No Content";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

} // namespace

LocalHttpsServer::LocalHttpsServer() : tls_(std::make_unique<TLS>()) {
    // A client that hangs up part way must not end the test process.
    ::signal(SIGPIPE, SIG_IGN);
    auto [key, certificate] = makeCertificate();
    tls_->context = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(tls_->context, certificate);
    SSL_CTX_use_PrivateKey(tls_->context, key);
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, certificate);
    char* data = nullptr;
    // data points into the BIO's own memory, so the text must be copied before BIO_free.
    const long length = BIO_get_mem_data(bio, &data);
    certificatePEM_.assign(data, static_cast<std::size_t>(length));
    BIO_free(bio);
    // The context holds its own references to both objects, so these can be dropped.
    X509_free(certificate);
    EVP_PKEY_free(key);

    listen();
}

LocalHttpsServer::LocalHttpsServer(const TestCertificateAuthority::ServerIdentity& identity) : tls_(std::make_unique<TLS>()) {
    ::signal(SIGPIPE, SIG_IGN);
    tls_->context = TestCertificateAuthority::serverContext(identity);
    certificatePEM_ = identity.certificatePEM;
    listen();
}

void LocalHttpsServer::listen() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 8) != 0) {
        throw std::runtime_error("LocalHttpsServer: cannot listen on 127.0.0.1");
    }
    // The address was bound with port 0, so the kernel's choice has to be read back before url()
    // can name it.
    socklen_t size = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

LocalHttpsServer::~LocalHttpsServer() { stop(); }

// Only the first call does the work; a later one, such as the destructor's after an explicit
// stop(), returns at once. The listener is closed after the join, so serve() never polls a closed
// or reused descriptor.
void LocalHttpsServer::stop() {
    if (stopping_.exchange(true)) return;
    ::shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
}

// May be called while the server runs. A second response for the same path replaces the first.
void LocalHttpsServer::route(const std::string& path, Response response) {
    std::lock_guard guard(mutex_);
    routes_[path] = std::move(response);
}

std::string LocalHttpsServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> LocalHttpsServer::requests() const {
    std::lock_guard guard(mutex_);
    return requests_;
}

std::vector<std::string> LocalHttpsServer::requestBodies() const {
    std::lock_guard guard(mutex_);
    return requestBodies_;
}

void LocalHttpsServer::serve() {
    while (!stopping_) {
        pollfd descriptor{listener_, POLLIN, 0};
        // The 50 ms limit brings the loop back to stopping_ even when no client connects.
        if (::poll(&descriptor, 1, 50) <= 0) continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        handle(client);
        ::close(client);
    }
}

void LocalHttpsServer::handle(int client) {
    SSL* ssl = SSL_new(tls_->context);
    // SSL_free does not close a descriptor set this way, so closing it stays with serve().
    SSL_set_fd(ssl, client);
    // A failed handshake, as when the client rejects the certificate, leaves no entry in the
    // request logs.
    if (SSL_accept(ssl) <= 0) {
        SSL_free(ssl);
        return;
    }
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        const int count = SSL_read(ssl, buffer, sizeof buffer);
        if (count <= 0) break;
        request.append(buffer, static_cast<std::size_t>(count));
    }
    // The body, as long as Content-Length says (a POST is answered only once it is in).
    std::string requestBody;
    if (const auto end = request.find("\r\n\r\n"); end != std::string::npos) {
        std::size_t length = 0;
        std::string lower = request.substr(0, end);
        for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (const auto header = lower.find("\r\ncontent-length:"); header != std::string::npos) {
            length = std::strtoul(lower.c_str() + header + 18, nullptr, 10);
        }
        // The reads above may have taken part of the body along with the head. With 3 of 10 bytes
        // already here, the loop fetches the other 7; it also ends when the peer stops sending or
        // 4 MiB are reached.
        requestBody = request.substr(end + 4);
        while (requestBody.size() < length && requestBody.size() < (1u << 22)) {
            const int count = SSL_read(ssl, buffer, sizeof buffer);
            if (count <= 0) break;
            requestBody.append(buffer, static_cast<std::size_t>(count));
        }
    }
    std::string path;
    if (auto space = request.find(' '); space != std::string::npos) {
        // For "GET /a?x=1 HTTP/1.1" the spaces are at 3 and 10, giving 6 characters from 4:
        // "/a?x=1". The query is thus part of the route's key.
        path = request.substr(space + 1, request.find(' ', space + 1) - space - 1);
    }
    Response response{.status = 404, .body = "not found"};
    {
        // Both logs grow under one lock, so equal indexes belong to the same request. The response
        // is copied, which lets the delay and the writes below run without the lock.
        std::lock_guard guard(mutex_);
        requests_.push_back(path);
        requestBodies_.push_back(requestBody);
        if (auto it = routes_.find(path); it != routes_.end()) response = it->second;
    }
    // The request is already logged, so a test can see it while the answer is pending. Sleeping in
    // short steps keeps stop() from waiting out a long delay.
    const auto waitUntil = std::chrono::steady_clock::now() + std::chrono::duration<double>(response.delaySeconds);
    while (std::chrono::steady_clock::now() < waitUntil && !stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + reasonPhrase(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
    if (!response.omitContentLength) {
        // With a 5-byte body and a declaredLength of 10, the client is promised 10 bytes and sees
        // the connection end after 5.
        head += "Content-Length: " + std::to_string(response.declaredLength.value_or(static_cast<long long>(response.body.size()))) + "\r\n";
    }
    head += "Connection: close\r\n\r\n";
    SSL_write(ssl, head.data(), static_cast<int>(head.size()));
    // The body in chunks, so that a client can stop part way.
    for (std::size_t offset = 0; offset < response.body.size() && !stopping_; offset += 16384) {
        const auto chunk = std::min<std::size_t>(16384, response.body.size() - offset);
        if (SSL_write(ssl, response.body.data() + offset, static_cast<int>(chunk)) <= 0) break;
    }
    SSL_shutdown(ssl);
    SSL_free(ssl);
}

} // namespace morvane::testing
