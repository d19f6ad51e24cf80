#pragma once

#include "MorvaneCore/Storage/KeychainStatus.hpp"
#include "MorvaneCore/Storage/SecretStoreBackend.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// The application's own secrets (the AI key of single-key configurations and named secrets) as
// one JSON payload in one secret-store item, with an in-memory copy. On first use it reads that
// item and migrates the items of older versions into it; older items are never deleted.
//
// Any thread may call. One recursive lock serialises every operation, back-end calls included.
class AppSecretStore {
public:
    // The stored payload: a JSON object whose keys are the field names; a field that is none is
    // left out. Every write stamps version 2.
    struct Payload {
        std::optional<std::int64_t> version;
        std::optional<std::string> aiApiKey;
        std::optional<std::map<std::string, std::string>> customSecrets;

        static constexpr std::int64_t currentVersion = 2;

        // None for bytes that are not such an object (a present key of the wrong type included).
        static std::optional<Payload> decode(const SecretBytes& bytes);
        // None only for a text that is not UTF-8.
        std::optional<SecretBytes> encode() const;

        bool operator==(const Payload&) const = default;
    };

    // Service suffixes (after the product identifier) and accounts of the items.
    static constexpr std::string_view serviceSuffix = ".secrets.v2";
    static constexpr std::string_view legacyServiceSuffix = ".secrets";
    static constexpr std::string_view payloadAccount = "app-secrets";
    static constexpr std::string_view singleKeyServiceSuffix = ".ai";
    static constexpr std::string_view singleKeyAccount = "api-key";

    // The process's store, over the back-end `SecretStoreBackend::makeForProcess` gives.
    static AppSecretStore& shared();

    explicit AppSecretStore(std::shared_ptr<SecretStoreBackend> backend);
    AppSecretStore(const AppSecretStore&) = delete;
    AppSecretStore& operator=(const AppSecretStore&) = delete;

    // The AI key, or none (also when the store cannot be read).
    std::optional<std::string> getAIKey();
    // Stores the key trimmed of white space (blank counts as none) and keeps the older single-key
    // item in line; true when the payload was written.
    bool setAIKey(const std::optional<std::string>& key);
    // The status of the last failed secret-store step; none after a successful write.
    std::optional<OSStatus> lastFailureStatus() const;
    // A named secret (an empty text included), or none.
    std::optional<std::string> getSecret(std::string_view name);
    // Sets the named secret unchanged, or removes it for none; true when the payload was written.
    bool setSecret(const std::optional<std::string>& value, std::string_view name);
    // Forgets the cached payload and the failure status; the next operation reads again.
    void resetCacheForTesting();

private:
    bool ensureLoaded();
    OSStatus writePayload(const Payload& payload);
    // Writes `next` and, when the store took it, makes it the cached payload; a refusal is kept as
    // the last failure. Called with lock_ held.
    bool commitPayload(Payload next);
    void syncSingleKeyItem(const std::optional<std::string>& key);

    mutable std::recursive_mutex lock_;
    std::shared_ptr<SecretStoreBackend> backend_;
    std::optional<Payload> cached_;
    bool loaded_ = false;
    std::optional<OSStatus> failureStatus_;
};

// The older single-key interface: forwards to the shared application secret store.
struct APIKeyStore {
    APIKeyStore() = delete;

    static std::optional<std::string> load();
    // The key trimmed of white space (none when nothing remains), handed to `setAIKey`.
    static bool save(std::string_view key);
    static bool remove();
};

} // namespace morvane
