/*
 * Makes an Ed25519 key pair with OpenSSL, hands it out in several encodings and signs messages
 * with it. The constructor generates the pair, `key_` owns it until the destructor, and the
 * methods between only read it. Apart from the bytes of rawPublicKey, results leave as base64 or
 * PEM text.
 */
#include "Support/UpdateSigningKey.hpp"

#include "Platform/Host/Base64.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace morvane::testing {

UpdateSigningKey::UpdateSigningKey() {
    EVP_PKEY* key = nullptr;
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(context);
    EVP_PKEY_keygen(context, &key);
    EVP_PKEY_CTX_free(context);
    // Kept as void* so that the header needs no OpenSSL types; each use casts it back.
    key_ = key;
}

UpdateSigningKey::~UpdateSigningKey() { EVP_PKEY_free(static_cast<EVP_PKEY*>(key_)); }

std::vector<std::uint8_t> UpdateSigningKey::rawPublicKey() const {
    std::vector<std::uint8_t> bytes(32);
    // Goes in as the size of the buffer and comes back as the number of bytes written.
    std::size_t length = bytes.size();
    EVP_PKEY_get_raw_public_key(static_cast<EVP_PKEY*>(key_), bytes.data(), &length);
    return bytes;
}

std::string UpdateSigningKey::publicKeyBase64() const { return platform::Base64::encode(rawPublicKey()); }

std::string UpdateSigningKey::publicKeySPKIBase64() const {
    unsigned char* der = nullptr;
    // With `der` null, i2d_PUBKEY allocates the buffer itself, which is why OPENSSL_free has to
    // release it.
    const int length = i2d_PUBKEY(static_cast<EVP_PKEY*>(key_), &der);
    std::string text = platform::Base64::encode(std::string_view(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length)));
    OPENSSL_free(der);
    return text;
}

std::string UpdateSigningKey::publicKeyPEM() const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, static_cast<EVP_PKEY*>(key_));
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    // Copied before BIO_free, since `data` points into the BIO's memory.
    std::string text(data, static_cast<std::size_t>(length));
    BIO_free(bio);
    return text;
}

std::string UpdateSigningKey::privateKeyBase64() const {
    std::vector<std::uint8_t> bytes(32);
    std::size_t length = bytes.size();
    EVP_PKEY_get_raw_private_key(static_cast<EVP_PKEY*>(key_), bytes.data(), &length);
    // 32 bytes become 44 base64 characters.
    return platform::Base64::encode(bytes);
}

std::string UpdateSigningKey::sign(std::string_view message) const {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // No digest is named because Ed25519 does its own hashing and OpenSSL refuses one here. It
    // also has to see the whole message in a single EVP_DigestSign call, not in pieces.
    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, static_cast<EVP_PKEY*>(key_));
    // An Ed25519 signature is 64 bytes, 88 characters in base64.
    std::vector<std::uint8_t> signature(64);
    std::size_t length = signature.size();
    EVP_DigestSign(context, signature.data(), &length, reinterpret_cast<const unsigned char*>(message.data()), message.size());
    EVP_MD_CTX_free(context);
    signature.resize(length);
    return platform::Base64::encode(signature);
}

} // namespace morvane::testing
