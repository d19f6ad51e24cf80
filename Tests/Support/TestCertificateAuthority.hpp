#pragma once

#include <memory>

struct ssl_ctx_st;
#include <string>

namespace morvane::testing {

// A certificate authority made at test time (a P-256 key and a self-signed CA certificate valid
// for a day), which issues server certificates for 127.0.0.1. A client that trusts certificatePEM()
// accepts the servers it issued for, and no other.
class TestCertificateAuthority {
public:
    // A server's certificate chain (leaf first) and private key, both in PEM form.
    struct ServerIdentity {
        std::string certificatePEM;
        std::string privateKeyPEM;
    };

    TestCertificateAuthority();
    ~TestCertificateAuthority();
    TestCertificateAuthority(const TestCertificateAuthority&) = delete;
    TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

    // The CA's own certificate: the trust anchor to hand to a client.
    const std::string& certificatePEM() const { return certificatePEM_; }
    // A leaf certificate (not a CA) for IP 127.0.0.1 and DNS localhost, signed by this authority.
    ServerIdentity issueServerIdentity(const std::string& commonName = "127.0.0.1") const;
    // A TLS server context presenting the identity (the caller frees it with SSL_CTX_free);
    // throws when the identity cannot be read.
    static ssl_ctx_st* serverContext(const ServerIdentity& identity);

private:
    struct Keys;
    std::unique_ptr<Keys> keys_;
    std::string certificatePEM_;
};

} // namespace morvane::testing
