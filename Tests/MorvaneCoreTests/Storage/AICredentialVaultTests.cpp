#include "MorvaneCore/Foundation/Identity/UUID.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Storage/AICredentialClient.hpp"
#include "MorvaneCore/Storage/AICredentialError.hpp"
#include "MorvaneCore/Storage/AICredentialVault.hpp"
#include "MorvaneCore/Storage/AIConfigurationCommit.hpp"
#include "MorvaneCore/Storage/KeychainAPI.hpp"
#include "MorvaneCore/Storage/KeychainSecretBackend.hpp"
#include "MorvaneCore/Storage/MemorySecretBackend.hpp"
#include "Platform/Secrets/RefusingSecretBackend.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <thread>

using namespace morvane;

namespace {

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

class AICredentialVaultTest : public ::testing::Test {
protected:
    std::shared_ptr<MemorySecretBackend> backend = std::make_shared<MemorySecretBackend>();
    AICredentialVault vault{backend};
};

} // namespace

TEST_F(AICredentialVaultTest, EachStageIsANewItemUnderAnUpperCaseReference) {
    const auto first = vault.stage("  sk-abc\n");
    const auto second = vault.stage("sk-abc");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(backend->count(), 2u);
    EXPECT_EQ(first->size(), 36u);
    EXPECT_EQ(*first, UUID::fromString(*first)->uuidString());
    EXPECT_EQ(vault.read(*first), "sk-abc");
    EXPECT_EQ(vault.read(lowercased(*first)), "sk-abc");
    const auto stored = backend->read(secretServiceName(AICredentialVault::serviceSuffix), *first);
    EXPECT_EQ(stored.bytes, secretBytes("sk-abc"));
}

TEST_F(AICredentialVaultTest, BlankKeysAndNonReferencesTouchNothing) {
    EXPECT_EQ(vault.stage(" \n\t"), std::nullopt);
    EXPECT_EQ(backend->count(), 0u);
    EXPECT_EQ(vault.read("not-a-uuid"), std::nullopt);
    EXPECT_FALSE(vault.discard("not-a-uuid"));
}

TEST_F(AICredentialVaultTest, DiscardIsIdempotent) {
    const auto reference = vault.stage("sk-abc");
    ASSERT_TRUE(reference);
    EXPECT_TRUE(vault.discard(*reference));
    EXPECT_EQ(vault.read(*reference), std::nullopt);
    EXPECT_TRUE(vault.discard(*reference));
}

TEST_F(AICredentialVaultTest, PerConnectionKeysRoundTripThroughTheClient) {
    AICredentialClient client = AICredentialClient::over(vault);
    const auto work = client.stage("sk-work");
    const auto home = client.stage("sk-home");
    ASSERT_TRUE(work && home);
    EXPECT_EQ(client.read(*work), "sk-work");
    EXPECT_EQ(client.read(*home), "sk-home");
    EXPECT_TRUE(client.discard(*work));
    EXPECT_EQ(client.read(*work), std::nullopt);
    EXPECT_EQ(client.read(*home), "sk-home");
}

TEST(AICredentialVaultRefused, ARefusingStoreStagesNothingAndShowsTheSaveError) {
    AICredentialVault vault(std::make_shared<KeychainSecretBackend>(
        KeychainAPI::over(std::make_shared<platform::RefusingSecretBackend>())));
    EXPECT_EQ(vault.stage("sk-abc"), std::nullopt);
    EXPECT_FALSE(vault.discard(UUID::random().uuidString()));
    EXPECT_EQ(localizedDescription(AICredentialError::unavailable), L10n::tr("ai.status.credential_save_failed"));
}

TEST(AICredentialVaultShared, LiveClientStaysInMemoryInATestProcess) {
    const AICredentialClient client = AICredentialClient::live();
    const auto reference = client.stage("sk-live");
    ASSERT_TRUE(reference);
    EXPECT_EQ(client.read(*reference), "sk-live");
    EXPECT_TRUE(client.discard(*reference));
}

TEST(AIConfigurationCommit, ResultsAndEquality) {
    AIConfig a;
    a.endpoint = "https://a.example";
    AIConfig b = a;
    b.temperature = 1.0;
    EXPECT_EQ(AIConfigurationCommit::saved(a).result(), AIConfigurationSaveResult::saved);
    EXPECT_EQ(AIConfigurationCommit::saved(b).result(), AIConfigurationSaveResult::saved);
    EXPECT_EQ(AIConfigurationCommit::conflict().result(), AIConfigurationSaveResult::conflict);
    EXPECT_EQ(AIConfigurationCommit::persistenceFailed().result(), AIConfigurationSaveResult::persistenceFailed);
    EXPECT_EQ(AIConfigurationCommit::credentialUnavailable().result(),
              AIConfigurationSaveResult::credentialUnavailable);
    EXPECT_EQ(AIConfigurationCommit::saved(a), AIConfigurationCommit::saved(a));
    EXPECT_NE(AIConfigurationCommit::saved(a), AIConfigurationCommit::saved(b));
    EXPECT_NE(AIConfigurationCommit::conflict(), AIConfigurationCommit::persistenceFailed());
    EXPECT_EQ(AIConfigurationCommit::saved(a).savedConfig()->endpoint, "https://a.example");
    EXPECT_EQ(AIConfigurationCommit::conflict().savedConfig(), nullptr);
}

TEST_F(AICredentialVaultTest, ConcurrentStagesGiveDistinctReadableReferences) {
    std::vector<std::string> references[4];
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) references[t].push_back(vault.stage("sk-" + std::to_string(t)).value_or(""));
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 4; ++t) {
        for (const auto& reference : references[t]) EXPECT_EQ(vault.read(reference), "sk-" + std::to_string(t));
    }
    EXPECT_EQ(backend->count(), 200u);
}

namespace {

// The memory store, locked or silent on reads when told: what the platform's keyring answers then
// (a locked collection, a keyring that never answered in time).
class LockableSecretBackend final : public SecretStoreBackend {
public:
    MemorySecretBackend store;
    std::optional<OSStatus> readAnswer;

    SecretReadResult read(std::string_view service, std::string_view account) override {
        if (readAnswer) return {*readAnswer, std::nullopt};
        return store.read(service, account);
    }
    OSStatus write(const SecretBytes& bytes, std::string_view service, std::string_view account) override {
        return store.write(bytes, service, account);
    }
    OSStatus remove(std::string_view service, std::string_view account) override { return store.remove(service, account); }
};

} // namespace

// Why a saved key cannot be read, over a store that answers: a key the store does not hold is
// missing (the AI page says "Key missing"), and only a store that is locked or does not answer
// makes it unavailable ("Key unavailable").
TEST(AICredentialVaultReasons, AKeyTheStoreDoesNotHoldIsMissingAndALockedOrSilentStoreMakesItUnavailable) {
    const auto backend = std::make_shared<LockableSecretBackend>();
    AICredentialVault vault(backend);
    const auto kept = vault.stage("sk-kept");
    const auto discarded = vault.stage("sk-gone");
    ASSERT_TRUE(kept && discarded);
    ASSERT_TRUE(vault.discard(*discarded));
    EXPECT_EQ(vault.readKey(*kept), "sk-kept");

    const struct {
        const char* name;
        std::optional<OSStatus> answer;
        std::string reference;
        SavedKeyFailure failure;
    } rows[] = {
        {"never stored", std::nullopt, UUID::random().uuidString(), SavedKeyFailure::missing},
        {"removed", std::nullopt, *discarded, SavedKeyFailure::missing},
        {"not a reference", std::nullopt, "not-a-uuid", SavedKeyFailure::missing},
        {"locked", KeychainStatus::interactionNotAllowed, *kept, SavedKeyFailure::unavailable},
        {"silent", KeychainStatus::notAvailable, *kept, SavedKeyFailure::unavailable},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        backend->readAnswer = row.answer;
        const auto read = vault.readKey(row.reference);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), row.failure);
    }
    backend->readAnswer.reset();
    EXPECT_EQ(vault.readKey(*kept), "sk-kept");
}

namespace {

// The memory store, counting how many calls are inside it at once; the first call that enters
// waits there (up to a bound) until another caller has begun its own vault operation, so a vault
// that let a second operation into the store meanwhile is seen doing so.
class OverlapSecretBackend final : public SecretStoreBackend {
public:
    MemorySecretBackend store;
    std::atomic<int> inside{0};
    std::atomic<int> mostInside{0};
    std::atomic<bool> holdFirst{false};
    std::atomic<bool> otherBegan{false};
    // How long the held call stays inside once the other caller has begun.
    std::chrono::milliseconds holdFor{100};

    SecretReadResult read(std::string_view service, std::string_view account) override {
        Entry entry(*this);
        return store.read(service, account);
    }
    OSStatus write(const SecretBytes& bytes, std::string_view service, std::string_view account) override {
        Entry entry(*this);
        return store.write(bytes, service, account);
    }
    OSStatus remove(std::string_view service, std::string_view account) override {
        Entry entry(*this);
        return store.remove(service, account);
    }

private:
    struct Entry {
        OverlapSecretBackend& owner;
        explicit Entry(OverlapSecretBackend& backend) : owner(backend) {
            const int now = ++owner.inside;
            int most = owner.mostInside.load();
            while (now > most && !owner.mostInside.compare_exchange_weak(most, now)) {}
            if (owner.holdFirst.exchange(false)) {
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
                while (!owner.otherBegan && std::chrono::steady_clock::now() < until) std::this_thread::yield();
                // Time for the other caller to reach the store, were it let in.
                std::this_thread::sleep_for(owner.holdFor);
            }
        }
        ~Entry() { --owner.inside; }
    };
};

} // namespace

// Each vault operation has the store to itself: the read that checks a fresh reference and the
// write that fills it are never interleaved with another caller's stage, read or discard.
TEST(AICredentialVaultLock, NoTwoOperationsAreInsideTheStoreAtOnce) {
    const struct {
        const char* name;
        std::function<void(AICredentialVault&, const std::string&)> other;
    } rows[] = {
        {"stage", [](AICredentialVault& vault, const std::string&) { EXPECT_TRUE(vault.stage("sk-other")); }},
        {"read", [](AICredentialVault& vault, const std::string& kept) { EXPECT_EQ(vault.read(kept), "sk-kept"); }},
        {"discard", [](AICredentialVault& vault, const std::string&) { EXPECT_TRUE(vault.discard(UUID::random().uuidString())); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto backend = std::make_shared<OverlapSecretBackend>();
        AICredentialVault vault(backend);
        const auto kept = vault.stage("sk-kept");
        ASSERT_TRUE(kept);
        backend->mostInside = 0;
        backend->holdFirst = true;
        std::optional<std::string> staged;
        std::thread first([&] { staged = vault.stage("sk-first"); });
        while (backend->holdFirst) std::this_thread::yield();
        std::thread second([&] {
            backend->otherBegan = true;
            row.other(vault, *kept);
        });
        first.join();
        second.join();
        EXPECT_EQ(backend->mostInside.load(), 1);
        ASSERT_TRUE(staged);
        EXPECT_EQ(vault.read(*staged), "sk-first");
    }
}

// A caller behind another's operation on a keyring slow to answer waits no longer than its own
// call to the store would: a read gives up as unanswered after the vault's wait, while one whose
// thread waits for the store's answer waits for the lock too and gets the key.
TEST(AICredentialVaultLock, ACallerBehindASlowOperationWaitsNoLongerThanItsOwnCallWould) {
    for (const bool waitsForAnswer : {false, true}) {
        SCOPED_TRACE(waitsForAnswer ? "waits for the answer" : "does not wait");
        const auto backend = std::make_shared<OverlapSecretBackend>();
        AICredentialVault vault(backend);
        const auto kept = vault.stage("sk-kept");
        ASSERT_TRUE(kept);
        backend->holdFor = AICredentialVault::lockWait + std::chrono::milliseconds(800);
        backend->holdFirst = true;
        std::thread first([&] { (void)vault.stage("sk-first"); });
        while (backend->holdFirst) std::this_thread::yield();
        std::expected<std::string, SavedKeyFailure> answer = std::unexpected(SavedKeyFailure::missing);
        std::chrono::steady_clock::duration waited{};
        std::thread second([&] {
            std::optional<platform::SecretStoreWaitsForAnswer> waiting;
            if (waitsForAnswer) waiting.emplace();
            backend->otherBegan = true;
            const auto began = std::chrono::steady_clock::now();
            answer = vault.readKey(*kept);
            waited = std::chrono::steady_clock::now() - began;
        });
        first.join();
        second.join();
        if (waitsForAnswer) {
            EXPECT_EQ(answer, "sk-kept");
            EXPECT_GE(waited, AICredentialVault::lockWait);
        } else {
            EXPECT_EQ(answer, std::unexpected(SavedKeyFailure::unanswered));
            EXPECT_GE(waited, AICredentialVault::lockWait - std::chrono::milliseconds(50));
            EXPECT_LT(waited, AICredentialVault::lockWait + std::chrono::milliseconds(700));
        }
        EXPECT_EQ(vault.readKey(*kept), "sk-kept") << "the next read, with the store free, has the key";
    }
}
