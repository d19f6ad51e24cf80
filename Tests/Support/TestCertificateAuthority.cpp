/*
 * Makes a certificate authority in memory with OpenSSL and signs server certificates with its key.
 * The constructor builds the key and the self-signed certificate, which issueServerIdentity then
 * uses as the issuer of each leaf. Identities leave as PEM text, and serverContext parses that
 * text back into a TLS context. Names and extensions must be set before X509_sign, because the
 * signature covers them.
 */
#include "Support/TestCertificateAuthority.hpp"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace morvane::testing {
namespace {

std::string pemOf(X509* certificate) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, certificate);
    char* data = nullptr;
    // `data` points into the BIO's own memory, so the text is copied out before BIO_free.
    const long length = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<std::size_t>(length));
    BIO_free(bio);
    return pem;
}

std::string pemOf(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    // No cipher and no passphrase: the key is written unencrypted, and serverContext can read it
    // back without a prompt.
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<std::size_t>(length));
    BIO_free(bio);
    return pem;
}

void addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    // The context gives OpenSSL both certificates, from which it works out values such as "hash"
    // and "keyid:always".
    X509V3_set_ctx(&v3, issuer, certificate, nullptr, nullptr, 0);
    if (X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &v3, nid, value)) {
        // The certificate takes a copy, so the extension is still ours to free.
        X509_add_ext(certificate, extension, -1);
        X509_EXTENSION_free(extension);
    }
}

// Leaves the issuer name, the extensions and the signature to the caller, who also owns the
// certificate returned.
X509* newCertificate(EVP_PKEY* key, const char* commonName, long serial) {
    X509* certificate = X509_new();
    // X.509 versions count from zero: 2 means v3, the version that has extensions.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial);
    // Starts a minute in the past, so a clock slightly behind still finds the certificate valid;
    // it ends 86400 s (one day) from now.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 86400);
    X509_set_pubkey(certificate, key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    return certificate;
}

} // namespace

// Defined here so that the header needs no OpenSSL types.
struct TestCertificateAuthority::Keys {
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    ~Keys() {
        if (certificate) X509_free(certificate);
        if (key) EVP_PKEY_free(key);
    }
};

TestCertificateAuthority::TestCertificateAuthority() : keys_(std::make_unique<Keys>()) {
    keys_->key = EVP_EC_gen("P-256");
    if (!keys_->key) throw std::runtime_error("TestCertificateAuthority: no key");
    keys_->certificate = newCertificate(keys_->key, "Fenro Test CA", 1);
    // Issuer and subject are the same name, as a self-signed root needs.
    X509_set_issuer_name(keys_->certificate, X509_get_subject_name(keys_->certificate));
    addExtension(keys_->certificate, keys_->certificate, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(keys_->certificate, keys_->certificate, NID_key_usage, "critical,keyCertSign,cRLSign");
    // Leaves copy this identifier into their authority key identifier, so the CA certificate must
    // have it before it issues one.
    addExtension(keys_->certificate, keys_->certificate, NID_subject_key_identifier, "hash");
    X509_sign(keys_->certificate, keys_->key, EVP_sha256());
    certificatePEM_ = pemOf(keys_->certificate);
}

// Stands here, not in the header, because unique_ptr needs the complete Keys type to delete it.
TestCertificateAuthority::~TestCertificateAuthority() = default;

TestCertificateAuthority::ServerIdentity TestCertificateAuthority::issueServerIdentity(const std::string& commonName) const {
    // Shared by all authorities in the process: the first leaf gets 101, the next 102, while the
    // CA certificates have 1.
    static long serial = 100;
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = newCertificate(key, commonName.c_str(), ++serial);
    X509_set_issuer_name(certificate, X509_get_subject_name(keys_->certificate));
    addExtension(certificate, keys_->certificate, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(certificate, keys_->certificate, NID_key_usage, "critical,digitalSignature");
    addExtension(certificate, keys_->certificate, NID_ext_key_usage, "serverAuth");
    // The names a client checks the server against; they stay the same whatever `commonName` is.
    addExtension(certificate, keys_->certificate, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    addExtension(certificate, keys_->certificate, NID_authority_key_identifier, "keyid:always");
    X509_sign(certificate, keys_->key, EVP_sha256());
    ServerIdentity identity{pemOf(certificate), pemOf(key)};
    X509_free(certificate);
    EVP_PKEY_free(key);
    return identity;
}

SSL_CTX* TestCertificateAuthority::serverContext(const ServerIdentity& identity) {
    BIO* certificates = BIO_new_mem_buf(identity.certificatePEM.data(), static_cast<int>(identity.certificatePEM.size()));
    X509* certificate = PEM_read_bio_X509(certificates, nullptr, nullptr, nullptr);
    BIO_free(certificates);
    BIO* keyBio = BIO_new_mem_buf(identity.privateKeyPEM.data(), static_cast<int>(identity.privateKeyPEM.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    BIO_free(keyBio);
    if (!certificate || !key) {
        // Both free functions accept null, so it doesn't matter which of the two failed to parse.
        X509_free(certificate);
        EVP_PKEY_free(key);
        throw std::runtime_error("TestCertificateAuthority: unreadable server identity");
    }
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(context, certificate);
    SSL_CTX_use_PrivateKey(context, key);
    // The context holds references of its own, so ours are dropped here.
    X509_free(certificate);
    EVP_PKEY_free(key);
    return context;
}

} // namespace morvane::testing
