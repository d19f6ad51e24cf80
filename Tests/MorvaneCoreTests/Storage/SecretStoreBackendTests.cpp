/*
 * Checks secret storage through one backend interface, from a plain memory backend to a keychain
 * backend that makes its calls through a KeychainAPI. That API is a set of replaceable functions,
 * so the same backend runs here over a scripted fake, a platform memory store, a store that
 * refuses and no store at all. A shared helper holds the two memory-like backends to the same
 * behaviour, while the fake checks which calls a write makes and in what order. The live API
 * depends on the platform services installed for the whole process, so its test installs them and
 * resets them at the end.
 */
#include "MorvaneCore/Storage/KeychainAPI.hpp"
#include "MorvaneCore/Storage/KeychainSecretBackend.hpp"
#include "MorvaneCore/Storage/KeychainStatus.hpp"
#include "MorvaneCore/Storage/MemorySecretBackend.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Secrets/MemorySecretBackend.hpp"
#include "Platform/Secrets/RefusingSecretBackend.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace morvane;

namespace {

const SecretBytes secret{'k', 'e', 'y'};
const SecretBytes otherSecret{'n', 'e', 'w'};

// Missing items read as not found and delete as success; writes replace.
void expectMemoryLikeSemantics(SecretStoreBackend& backend) {
    // The steps build on each other and need a backend that starts without this item; they leave
    // it without the item again.
    EXPECT_EQ(backend.read("svc", "acct"), (SecretReadResult{KeychainStatus::itemNotFound, std::nullopt}));
    EXPECT_EQ(backend.remove("svc", "acct"), KeychainStatus::success);
    EXPECT_EQ(backend.write(secret, "svc", "acct"), KeychainStatus::success);
    EXPECT_EQ(backend.write(otherSecret, "svc", "acct"), KeychainStatus::success);
    // Reading back the second value shows that the second write replaced the first instead of
    // being refused as a duplicate.
    EXPECT_EQ(backend.read("svc", "acct"), (SecretReadResult{KeychainStatus::success, otherSecret}));
    // Same service but another account, so the account must be part of the key.
    EXPECT_EQ(backend.read("svc", "other"), (SecretReadResult{KeychainStatus::itemNotFound, std::nullopt}));
    EXPECT_EQ(backend.remove("svc", "acct"), KeychainStatus::success);
    EXPECT_EQ(backend.read("svc", "acct").status, KeychainStatus::itemNotFound);
}

// A keychain whose calls are recorded and whose answers are scripted.
struct ScriptedKeychain {
    // The write test fills this struct by position, so the order of calls, updateAnswers and
    // addAnswers must not change.
    std::vector<std::string> calls;
    std::vector<OSStatus> updateAnswers;
    std::vector<OSStatus> addAnswers;
    OSStatus removeAnswer = KeychainStatus::success;

    KeychainAPI api() {
        KeychainAPI api;
        // The functions capture this, so the ScriptedKeychain must stay in place for as long as a
        // backend uses them. The tests declare it before the backend, which means it is destroyed
        // after it.
        api.read = [this](const KeychainQuery&) {
            calls.push_back("read");
            return SecretReadResult{KeychainStatus::itemNotFound, std::nullopt};
        };
        api.update = [this](const KeychainQuery& query, const SecretBytes&) {
            // Records the service and account too, so the expected calls also prove that the query
            // carries the right names.
            calls.push_back("update " + query.service + "/" + query.account);
            return next(updateAnswers);
        };
        api.add = [this](const KeychainQuery&, const SecretBytes&) {
            calls.push_back("add");
            return next(addAnswers);
        };
        api.remove = [this](const KeychainQuery&) {
            calls.push_back("remove");
            return removeAnswer;
        };
        return api;
    }

    static OSStatus next(std::vector<OSStatus>& answers) {
        // Answers are used up from the front, one per call. front() needs a non-empty vector, so a
        // case must script an answer for every update and add it causes.
        const OSStatus answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
};

} // namespace

TEST(MemorySecretBackend, MissingItemsAndReplacement) {
    MemorySecretBackend backend;
    expectMemoryLikeSemantics(backend);
}

TEST(KeychainSecretBackend, OverThePlatformMemoryStoreBehavesLikeTheMemoryBackend) {
    KeychainSecretBackend backend(KeychainAPI::over(std::make_shared<platform::MemorySecretBackend>()));
    expectMemoryLikeSemantics(backend);
}

TEST(KeychainSecretBackend, WriteUpdatesAddsOrUpdatesAfterARace) {
    struct Case {
        const char* name;
        std::vector<OSStatus> updateAnswers;
        std::vector<OSStatus> addAnswers;
        std::vector<std::string> calls;
        OSStatus result;
    };
    // In the race row, the first update finds nothing, the add then meets a duplicate because
    // another writer got in first, and a second update succeeds. That gives update, add, update
    // and a final success. The refused rows show that any other failure ends the write at once and
    // is returned unchanged.
    const std::vector<Case> cases{
        {"existing item", {KeychainStatus::success}, {}, {"update s/a"}, KeychainStatus::success},
        {"missing item", {KeychainStatus::itemNotFound}, {KeychainStatus::success}, {"update s/a", "add"},
         KeychainStatus::success},
        {"added by another writer in between",
         {KeychainStatus::itemNotFound, KeychainStatus::success},
         {KeychainStatus::duplicateItem},
         {"update s/a", "add", "update s/a"},
         KeychainStatus::success},
        {"update refused", {KeychainStatus::interactionNotAllowed}, {}, {"update s/a"},
         KeychainStatus::interactionNotAllowed},
        {"add refused", {KeychainStatus::itemNotFound}, {KeychainStatus::notAvailable}, {"update s/a", "add"},
         KeychainStatus::notAvailable},
    };
    for (const auto& c : cases) {
        // A new fake for each row, so calls and unused answers do not leak into the next one.
        ScriptedKeychain keychain{{}, c.updateAnswers, c.addAnswers};
        KeychainSecretBackend backend(keychain.api());
        EXPECT_EQ(backend.write(secret, "s", "a"), c.result) << c.name;
        EXPECT_EQ(keychain.calls, c.calls) << c.name;
    }
}

TEST(KeychainSecretBackend, RemovingAMissingItemSucceedsOtherFailuresPassThrough) {
    ScriptedKeychain keychain;
    KeychainSecretBackend backend(keychain.api());
    // Can be changed after api() was called, because the remove function reads the member through
    // this on each call.
    keychain.removeAnswer = KeychainStatus::itemNotFound;
    EXPECT_EQ(backend.remove("s", "a"), KeychainStatus::success);
    keychain.removeAnswer = KeychainStatus::authFailed;
    EXPECT_EQ(backend.remove("s", "a"), KeychainStatus::authFailed);
}

TEST(KeychainAPI, RefusingAndMissingPlatformStoresAnswerNotAvailable) {
    KeychainSecretBackend refusing(KeychainAPI::over(std::make_shared<platform::RefusingSecretBackend>()));
    // A null store must be answered with a status like the refusing store's, and not be
    // dereferenced.
    KeychainSecretBackend missing(KeychainAPI::over(nullptr));
    for (SecretStoreBackend* backend : {static_cast<SecretStoreBackend*>(&refusing), static_cast<SecretStoreBackend*>(&missing)}) {
        EXPECT_EQ(backend->read("s", "a"), (SecretReadResult{KeychainStatus::notAvailable, std::nullopt}));
        EXPECT_EQ(backend->write(secret, "s", "a"), KeychainStatus::notAvailable);
        EXPECT_EQ(backend->remove("s", "a"), KeychainStatus::notAvailable);
    }
}

TEST(KeychainStatus, PlatformStatusesMapToKeychainCodes) {
    using platform::SecretStatus;
    // The codes are written as numbers instead of the named constants, so changing a constant by
    // mistake fails here too.
    const std::vector<std::pair<SecretStatus, OSStatus>> table{
        {SecretStatus::success, 0},
        {SecretStatus::itemNotFound, -25300},
        {SecretStatus::duplicateItem, -25299},
        {SecretStatus::authFailed, -25293},
        {SecretStatus::interactionNotAllowed, -25308},
        {SecretStatus::invalidOwnerEdit, -25244},
        {SecretStatus::notAvailable, -25291},
        {SecretStatus::invalidParameter, -50},
    };
    for (const auto& [platformStatus, code] : table) {
        EXPECT_EQ(KeychainStatus::from(platformStatus), code) << platform::toString(platformStatus);
    }
}

TEST(KeychainAPI, LiveCallsReachTheInstalledPlatformStoreOrRefuseWithoutOne) {
    // Created before any store is installed, yet it must reach the one installed later, so the
    // live functions have to look up the current services at each call.
    KeychainSecretBackend backend(KeychainAPI::live());
    // Clears whatever was installed before, so that the refusal below does not depend on which
    // tests ran earlier.
    platform::install(platform::Services{});
    EXPECT_EQ(backend.write(secret, "s", "a"), KeychainStatus::notAvailable);

    auto store = std::make_shared<platform::MemorySecretBackend>();
    platform::Services services;
    services.secretStore = store;
    platform::install(services);
    EXPECT_EQ(backend.write(secret, "s", "a"), KeychainStatus::success);
    // Reads from the platform store directly, which proves that the write arrived there and not
    // just that the backend reported success.
    EXPECT_EQ(store->read("s", "a"), secret);
    EXPECT_EQ(backend.remove("s", "a"), KeychainStatus::success);
    EXPECT_EQ(store->count(), 0u);
    // The installed services outlive this test, so they are cleared again for the tests that
    // follow.
    platform::install(platform::Services{});
}
