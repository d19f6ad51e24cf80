#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::testing {

// A throw-away Ed25519 key pair made when the test runs.
class UpdateSigningKey {
public:
    UpdateSigningKey();
    ~UpdateSigningKey();
    UpdateSigningKey(const UpdateSigningKey&) = delete;
    UpdateSigningKey& operator=(const UpdateSigningKey&) = delete;

    std::vector<std::uint8_t> rawPublicKey() const;
    // Base64 of the raw 32 bytes; of the 44-byte SubjectPublicKeyInfo; the latter in PEM armour.
    std::string publicKeyBase64() const;
    std::string publicKeySPKIBase64() const;
    std::string publicKeyPEM() const;
    // The raw 32-byte private key, base64 (what the release signing tool reads).
    std::string privateKeyBase64() const;
    // Base64 of the signature over the bytes.
    std::string sign(std::string_view message) const;

private:
    void* key_ = nullptr;
};

} // namespace morvane::testing
