/*
 * Serves the AI key and the named secrets from a cached payload that is stored as one JSON item.
 * Getters and setters take the lock and call ensureLoaded, which fills the cache once from the
 * current item or, failing that, from older ones. Setters edit a copy of the cached payload and
 * write it whole, and the copy replaces the cache only after the store took it. A change of the AI
 * key is then mirrored to the older single-key item.
 */
#include "MorvaneCore/Storage/AppSecretStore.hpp"

#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Storage/KeychainInteractionScope.hpp"
#include "Platform/Secrets/MemorySecretBackend.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <utility>

namespace morvane {
namespace {

// A key of the payload object: none when absent or null; fails for a value of another type.
template <typename Read>
bool readOptional(const nlohmann::json& object, const char* key, Read&& read) {
    const auto found = object.find(key);
    // Returning true without calling `read` leaves the caller's field unset, so {"version":null}
    // decodes like {}.
    if (found == object.end() || found->is_null()) return true;
    return read(*found);
}

// Blank keys count as no key.
std::optional<std::string> trimmedKey(std::string_view key) {
    std::string trimmed = UnicodeText::trimmed(key);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

} // namespace

std::optional<AppSecretStore::Payload> AppSecretStore::Payload::decode(const SecretBytes& bytes) {
    // Parsing without exceptions turns malformed text into a discarded value, which is not an
    // object, so the next check covers both cases.
    const nlohmann::json json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!json.is_object()) return std::nullopt;
    Payload payload;
    const bool readable =
        readOptional(json, "version",
                     [&](const nlohmann::json& value) {
                         // The number 2 passes, while 2.0 or "2" makes the whole decode fail.
                         if (!value.is_number_integer()) return false;
                         payload.version = value.get<std::int64_t>();
                         return true;
                     }) &&
        readOptional(json, "aiApiKey",
                     [&](const nlohmann::json& value) {
                         if (!value.is_string()) return false;
                         payload.aiApiKey = value.get<std::string>();
                         return true;
                     }) &&
        readOptional(json, "customSecrets", [&](const nlohmann::json& value) {
            if (!value.is_object()) return false;
            std::map<std::string, std::string> secrets;
            for (const auto& [name, secret] : value.items()) {
                // One secret of another type rejects the whole payload; skipping it would let the
                // next write drop it from the store.
                if (!secret.is_string()) return false;
                secrets.emplace(name, secret.get<std::string>());
            }
            payload.customSecrets = std::move(secrets);
            return true;
        });
    if (!readable) return std::nullopt;
    return payload;
}

std::optional<SecretBytes> AppSecretStore::Payload::encode() const {
    // The ordered type writes the keys in the order they are added here: version, aiApiKey,
    // customSecrets.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    if (version) json["version"] = *version;
    if (aiApiKey) json["aiApiKey"] = *aiApiKey;
    // An empty map is still written, as {}, and so stays distinct from none after decoding.
    if (customSecrets) {
        auto& secrets = json["customSecrets"] = nlohmann::ordered_json::object();
        for (const auto& [name, secret] : *customSecrets) secrets[name] = secret;
    }
    try {
        return secretBytes(json.dump());
    } catch (const nlohmann::json::exception&) {
        // A text that is not UTF-8 cannot be stored as JSON.
        return std::nullopt;
    }
}

AppSecretStore& AppSecretStore::shared() {
    // Never destroyed: callers may still reach it while the process exits.
    static AppSecretStore* const store = new AppSecretStore(SecretStoreBackend::makeForProcess());
    return *store;
}

AppSecretStore::AppSecretStore(std::shared_ptr<SecretStoreBackend> backend) : backend_(std::move(backend)) {}

// Must run with lock_ held. After true, cached_ holds a payload; after false, loaded_ stays false,
// so the next operation asks the store again.
bool AppSecretStore::ensureLoaded() {
    if (loaded_) return true;

    const auto fail = [this](OSStatus status) {
        failureStatus_ = status;
        return false;
    };
    // A present item is usable when it decodes as a payload of a version this store can write.
    const auto usable = [](const SecretReadResult& result) -> std::optional<Payload> {
        if (!result.bytes) return std::nullopt;
        auto payload = Payload::decode(*result.bytes);
        // A missing version counts as 0. With currentVersion 2, payloads marked 1 or 2 are usable
        // and one marked 3 is refused, which keeps the setters from overwriting data of a newer
        // format.
        if (!payload || payload->version.value_or(0) > Payload::currentVersion) return std::nullopt;
        return payload;
    };
    const auto isCurrentVersion = [](const Payload& payload) { return payload.version == Payload::currentVersion; };

    Payload payload;
    bool migrating = false;
    bool readSingleKey = false;

    const SecretReadResult current = backend_->read(secretServiceName(serviceSuffix), payloadAccount);
    if (current.status == KeychainStatus::success) {
        auto decoded = usable(current);
        // An unusable current item ends the load instead of falling back to older items, so no
        // setter can replace it with a payload built from those.
        if (!decoded) return fail(KeychainStatus::decode);
        payload = std::move(*decoded);
        // An item of this version is taken as it is: older items are not looked at again.
        readSingleKey = !isCurrentVersion(payload) && payload.aiApiKey.value_or("").empty();
    } else if (current.status == KeychainStatus::itemNotFound) {
        const SecretReadResult legacy = backend_->read(secretServiceName(legacyServiceSuffix), payloadAccount);
        if (legacy.status == KeychainStatus::success) {
            auto decoded = usable(legacy);
            if (!decoded) return fail(KeychainStatus::decode);
            payload = std::move(*decoded);
            migrating = true;
            // A legacy payload of version 1 without a key sends the load on to the single-key
            // item; one that holds key "k" does not.
            readSingleKey = !isCurrentVersion(payload) && payload.aiApiKey.value_or("").empty();
        } else if (legacy.status == KeychainStatus::itemNotFound) {
            readSingleKey = true;
        } else {
            return fail(legacy.status);
        }
    } else {
        // Any other status leaves open whether the item exists. Taking it as absent could start
        // from an empty payload, which the next setter would write over the stored secrets.
        return fail(current.status);
    }

    if (readSingleKey) {
        SecretReadResult single = backend_->read(secretServiceName(singleKeyServiceSuffix), singleKeyAccount);
        if (single.status != KeychainStatus::success && single.status != KeychainStatus::itemNotFound) {
            // The load fails even when a payload was already decoded. Going on without the key
            // would let a later write stamp version 2, after which the single-key item is no
            // longer read.
            return fail(single.status);
        }
        if (single.bytes) {
            if (auto key = secretText(*single.bytes); key && !key->empty()) {
                payload.aiApiKey = std::move(*key);
                migrating = true;
            }
            platform::wipeSecret(*single.bytes);
        }
    }

    // Without a migration this changes only the copy in memory: an item of version 1 that already
    // holds a key stays as stored until a setter writes.
    payload.version = Payload::currentVersion;
    // When no item was found at all, nothing is written, so a mere read creates no item.
    if (migrating) {
        // A failed migration write still leaves a usable payload; the next setter writes again.
        const OSStatus status = writePayload(payload);
        failureStatus_ = status == KeychainStatus::success ? std::nullopt : std::optional(status);
    }
    cached_ = std::move(payload);
    loaded_ = true;
    return true;
}

OSStatus AppSecretStore::writePayload(const Payload& payload) {
    auto bytes = payload.encode();
    // A payload that cannot be encoded is reported as a failed write, and the back-end is not
    // called.
    if (!bytes) return KeychainStatus::invalidParameter;
    const OSStatus status = backend_->write(*bytes, secretServiceName(serviceSuffix), payloadAccount);
    platform::wipeSecret(*bytes);
    return status;
}

void AppSecretStore::syncSingleKeyItem(const std::optional<std::string>& key) {
    // Keeps the item older versions read in line. It never prompts, and its outcome never changes
    // the result of the save.
    const OSStatus status = KeychainInteractionScope::withoutUserInteraction([&] {
        const auto service = secretServiceName(singleKeyServiceSuffix);
        // Without a key the item is removed, so that a reader of the older item does not find the
        // previous key. An item that was already absent is no failure.
        if (!key) return backend_->remove(service, singleKeyAccount);
        auto bytes = secretBytes(*key);
        const OSStatus written = backend_->write(bytes, service, singleKeyAccount);
        platform::wipeSecret(bytes);
        return written;
    });
    if (status != KeychainStatus::success && status != KeychainStatus::itemNotFound) {
        FenroLog::warning("Secrets", fmt::format("兼容凭据同步失败 status={}，统一存储已提交", status));
    }
}

std::optional<std::string> AppSecretStore::getAIKey() {
    std::lock_guard guard(lock_);
    // cached_ may be dereferenced only after ensureLoaded gave true. An empty stored key reads as
    // none.
    if (!ensureLoaded() || !cached_->aiApiKey || cached_->aiApiKey->empty()) return std::nullopt;
    return cached_->aiApiKey;
}

bool AppSecretStore::setAIKey(const std::optional<std::string>& key) {
    std::lock_guard guard(lock_);
    // " k " becomes "k", while a blank key becomes none and so clears the stored one.
    const std::optional<std::string> trimmed = key ? trimmedKey(*key) : std::nullopt;
    if (!ensureLoaded()) return false;
    // Editing a copy keeps the cache equal to what the store holds when the write is refused.
    Payload next = *cached_;
    next.version = Payload::currentVersion;
    next.aiApiKey = trimmed;
    if (!commitPayload(std::move(next))) return false;
    // Runs only after the commit, so the older item does not receive a key that the payload write
    // refused.
    syncSingleKeyItem(trimmed);
    return true;
}

bool AppSecretStore::commitPayload(Payload next) {
    const OSStatus status = writePayload(next);
    if (status != KeychainStatus::success) {
        failureStatus_ = status;
        return false;
    }
    // Status and cache change only once the store has accepted the payload; on a refusal, later
    // reads still give the previous values.
    failureStatus_.reset();
    cached_ = std::move(next);
    return true;
}

std::optional<OSStatus> AppSecretStore::lastFailureStatus() const {
    std::lock_guard guard(lock_);
    return failureStatus_;
}

std::optional<std::string> AppSecretStore::getSecret(std::string_view name) {
    std::lock_guard guard(lock_);
    if (!ensureLoaded() || !cached_->customSecrets) return std::nullopt;
    const auto found = cached_->customSecrets->find(std::string(name));
    if (found == cached_->customSecrets->end()) return std::nullopt;
    return found->second;
}

bool AppSecretStore::setSecret(const std::optional<std::string>& value, std::string_view name) {
    std::lock_guard guard(lock_);
    if (!ensureLoaded()) return false;
    Payload next = *cached_;
    next.version = Payload::currentVersion;
    auto secrets = next.customSecrets.value_or(std::map<std::string, std::string>{});
    if (value) {
        secrets.insert_or_assign(std::string(name), *value);
    } else {
        // Erasing a name that is not there changes nothing in the map, but the payload is still
        // written, and the result tells whether that write succeeded.
        secrets.erase(std::string(name));
    }
    next.customSecrets = std::move(secrets);
    return commitPayload(std::move(next));
}

void AppSecretStore::resetCacheForTesting() {
    std::lock_guard guard(lock_);
    // Cache and flag are cleared together, because the getters dereference cached_ whenever
    // loaded_ is true.
    cached_.reset();
    loaded_ = false;
    failureStatus_.reset();
}

std::optional<std::string> APIKeyStore::load() { return AppSecretStore::shared().getAIKey(); }

// A blank key turns into none here, so saving "  " clears the stored key just as remove() does.
bool APIKeyStore::save(std::string_view key) { return AppSecretStore::shared().setAIKey(trimmedKey(key)); }

bool APIKeyStore::remove() { return AppSecretStore::shared().setAIKey(std::nullopt); }

} // namespace morvane
