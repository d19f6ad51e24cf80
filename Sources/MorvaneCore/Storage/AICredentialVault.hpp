#pragma once

#include "MorvaneCore/Storage/SecretStoreBackend.hpp"

#include <chrono>
#include <condition_variable>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace morvane {

// Why a saved key could not be read.
enum class SavedKeyFailure {
    // The store answered and holds no key under the reference (or a blank one).
    missing,
    // No store answers, or it is locked.
    unavailable,
    // The store is there but did not answer in time (a busy keyring, or one waiting for its
    // password); what it answers later is kept for the next read.
    unanswered,
};

// The per-connection AI keys: each staged key is a new secret-store item whose account is a fresh
// reference (an upper-case UUID text) that the AI settings keep in `credentialReference`. An item
// is never rewritten in place. Throws nothing and logs nothing: failures are none or false.
//
// Any thread may call. One recursive lock is held for the whole of every operation, so the read
// that checks a fresh reference is free and the write that fills it are never interleaved with
// another caller's stage, read or discard. A caller waits behind another's call to a keyring that
// is slow to answer no longer than a call of its own would wait for the store (`lockWait`, or as
// long as the store may take under `SecretStoreWaitsForAnswer`), and then fails as that call
// would: a read as `unanswered`, a stage with none, a discard with false.
class AICredentialVault {
public:
    static constexpr std::string_view serviceSuffix = ".ai.credentials";

    // The process's vault, over the back-end `SecretStoreBackend::makeForProcess` gives.
    static AICredentialVault& shared();

    explicit AICredentialVault(std::shared_ptr<SecretStoreBackend> backend);
    AICredentialVault(const AICredentialVault&) = delete;
    AICredentialVault& operator=(const AICredentialVault&) = delete;

    // The key stored under the reference (either letter case), or why there is none. A text that
    // is not a reference names no key: `missing`.
    std::expected<std::string, SavedKeyFailure> readKey(std::string_view reference);
    // The same, without the why.
    std::optional<std::string> read(std::string_view reference);
    // Stores the key trimmed of white space under a new reference and gives the reference; none
    // for a blank key or when the store fails.
    std::optional<std::string> stage(std::string_view key);
    // True when no item is left under the reference (also when there was none); false for a text
    // that is not a reference or when the store fails.
    bool discard(std::string_view reference);

    // How long a caller that does not wait for the store's answer waits for another's operation:
    // the store's own time-out for such a caller.
    static constexpr std::chrono::milliseconds lockWait{1000};

private:
    // The recursive lock, made of a plain mutex and a condition: the standard timed mutexes lock
    // through a call the thread checker cannot follow. A hold the caller's wait ran out for holds
    // nothing and reads false.
    class Hold {
    public:
        Hold(AICredentialVault& vault, bool held) : vault_(held ? &vault : nullptr) {}
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold();
        explicit operator bool() const { return vault_ != nullptr; }

    private:
        AICredentialVault* vault_;
    };
    Hold enter();

    std::shared_ptr<SecretStoreBackend> backend_;
    std::mutex lockMutex_;
    std::condition_variable lockFreed_;
    std::thread::id owner_;
    int depth_ = 0;
};

} // namespace morvane
