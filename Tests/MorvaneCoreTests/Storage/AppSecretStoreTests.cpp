/*
 * Checks both sides of AppSecretStore: what its calls return, and what then lies in the backend.
 * The fixture's helpers read and write the shared in-memory backend directly, going around the
 * store's cache, so a test can seed older items or see what was really written. Items are found by
 * service and account; one service holds the current payload, one an older payload and one a bare
 * key. The last two tests leave the fixture, for a backend that refuses and for the process-wide
 * APIKeyStore.
 */
#include "MorvaneCore/Storage/AppSecretStore.hpp"
#include "MorvaneCore/Storage/KeychainAPI.hpp"
#include "MorvaneCore/Storage/KeychainSecretBackend.hpp"
#include "MorvaneCore/Storage/MemorySecretBackend.hpp"
#include "Platform/Secrets/RefusingSecretBackend.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace morvane;

namespace {

const std::string storeService = secretServiceName(AppSecretStore::serviceSuffix);
const std::string legacyService = secretServiceName(AppSecretStore::legacyServiceSuffix);
const std::string singleKeyService = secretServiceName(AppSecretStore::singleKeyServiceSuffix);

class AppSecretStoreTest : public ::testing::Test {
protected:
    // Must stay declared before the store: members are initialised in declaration order, and the
    // store takes this pointer.
    std::shared_ptr<MemorySecretBackend> backend = std::make_shared<MemorySecretBackend>();
    AppSecretStore store{backend};

    void put(const std::string& service, std::string_view account, std::string_view text) {
        backend->write(secretBytes(text), service, account);
    }
    std::optional<std::string> item(const std::string& service, std::string_view account) {
        const auto found = backend->read(service, account);
        return found.bytes ? secretText(*found.bytes) : std::nullopt;
    }
    // Gives nullopt both for a missing item and for one that does not decode, so a test about
    // unreadable payloads compares the raw text through item() instead.
    std::optional<AppSecretStore::Payload> storedPayload() {
        const auto found = backend->read(storeService, AppSecretStore::payloadAccount);
        return found.bytes ? AppSecretStore::Payload::decode(*found.bytes) : std::nullopt;
    }
};

} // namespace

TEST_F(AppSecretStoreTest, NoItemsAtAllWritesNothing) {
    EXPECT_EQ(store.getAIKey(), std::nullopt);
    EXPECT_EQ(backend->count(), 0u);
    EXPECT_EQ(store.lastFailureStatus(), std::nullopt);
}

TEST_F(AppSecretStoreTest, MigratesOlderItemsWithoutDeletingThem) {
    struct Case {
        const char* name;
        std::optional<std::string> storeItem;
        std::optional<std::string> legacyItem;
        std::optional<std::string> singleKey;
        std::optional<std::string> expectedKey;
        std::optional<AppSecretStore::Payload> expectedStored;
    };
    using Payload = AppSecretStore::Payload;
    // In the second case the version 1 payload lies under the older service; the read returns
    // "sk-old" and writes a version 2 payload that still carries a=b. In the last case a current
    // payload with an empty key is final: the read gives nullopt, with no fallback to "sk-single".
    const std::vector<Case> cases{
        {"single-key item only", {}, {}, "sk-single", "sk-single", Payload{2, "sk-single", {}}},
        {"version 1 payload", {}, R"({"version":1,"aiApiKey":"sk-old","customSecrets":{"a":"b"}})", {}, "sk-old",
         Payload{2, "sk-old", std::map<std::string, std::string>{{"a", "b"}}}},
        {"version 1 payload without key takes the single key", {}, R"({"version":1})", "sk-single", "sk-single",
         Payload{2, "sk-single", {}}},
        {"version 2 payload of the older item is copied", {}, R"({"version":2,"aiApiKey":"sk-two"})", "sk-single",
         "sk-two", Payload{2, "sk-two", {}}},
        {"current payload without key ignores the single key", R"({"version":2,"aiApiKey":""})", {}, "sk-single",
         std::nullopt, Payload{2, "", {}}},
    };
    for (const auto& c : cases) {
        // The helpers follow this reassignment, but the fixture's store was built on the earlier
        // backend, so each case needs its own store.
        backend = std::make_shared<MemorySecretBackend>();
        AppSecretStore fresh(backend);
        if (c.storeItem) put(storeService, AppSecretStore::payloadAccount, *c.storeItem);
        if (c.legacyItem) put(legacyService, AppSecretStore::payloadAccount, *c.legacyItem);
        if (c.singleKey) put(singleKeyService, AppSecretStore::singleKeyAccount, *c.singleKey);
        // This read comes first because it triggers the migration that the next line looks for.
        EXPECT_EQ(fresh.getAIKey(), c.expectedKey) << c.name;
        EXPECT_EQ(storedPayload(), c.expectedStored) << c.name;
        // Also holds for absent items: nullopt must stay nullopt, so migrating creates no older
        // item either.
        EXPECT_EQ(item(legacyService, AppSecretStore::payloadAccount), c.legacyItem) << c.name;
        EXPECT_EQ(item(singleKeyService, AppSecretStore::singleKeyAccount), c.singleKey) << c.name;
    }
}

TEST_F(AppSecretStoreTest, ANewerOrUnreadablePayloadIsRefusedAndNeverOverwritten) {
    // A version above 2, text that is not JSON, and a version of the wrong type.
    for (const std::string stored : {R"({"version":3,"aiApiKey":"sk-future"})", "not json", R"({"version":"2"})"}) {
        backend = std::make_shared<MemorySecretBackend>();
        AppSecretStore fresh(backend);
        put(storeService, AppSecretStore::payloadAccount, stored);
        EXPECT_EQ(fresh.getAIKey(), std::nullopt) << stored;
        EXPECT_EQ(fresh.getSecret("any"), std::nullopt) << stored;
        // Writing has to fail as well, since saving a new payload would destroy content the store
        // could not read, such as "sk-future".
        EXPECT_FALSE(fresh.setAIKey("sk-new")) << stored;
        EXPECT_FALSE(fresh.setSecret("v", "any")) << stored;
        EXPECT_EQ(fresh.lastFailureStatus(), KeychainStatus::decode) << stored;
        EXPECT_EQ(item(storeService, AppSecretStore::payloadAccount), stored) << stored;
    }
}

TEST_F(AppSecretStoreTest, SetAIKeyTrimsAndKeepsTheSingleKeyItemInLine) {
    ASSERT_TRUE(store.setAIKey("  sk-abc \n"));
    EXPECT_EQ(store.getAIKey(), "sk-abc");
    EXPECT_EQ(storedPayload(), (AppSecretStore::Payload{2, "sk-abc", {}}));
    EXPECT_EQ(item(singleKeyService, AppSecretStore::singleKeyAccount), "sk-abc");

    // Blank text trims to nothing and counts as removal: the payload's key becomes nullopt, not
    // "", and the single-key item goes too.
    ASSERT_TRUE(store.setAIKey("   "));
    EXPECT_EQ(store.getAIKey(), std::nullopt);
    EXPECT_EQ(storedPayload(), (AppSecretStore::Payload{2, std::nullopt, {}}));
    EXPECT_EQ(item(singleKeyService, AppSecretStore::singleKeyAccount), std::nullopt);
}

TEST_F(AppSecretStoreTest, NamedSecretsRoundTripUnchanged) {
    EXPECT_TRUE(store.setSecret(std::nullopt, "absent"));
    EXPECT_EQ(storedPayload(), (AppSecretStore::Payload{2, std::nullopt, std::map<std::string, std::string>{}}));
    EXPECT_TRUE(store.setSecret(" spaced ", "token"));
    // For a named secret, unlike the AI key, empty text is a value and reads back as "", distinct
    // from nullopt.
    EXPECT_TRUE(store.setSecret("", "empty"));
    EXPECT_EQ(store.getSecret("token"), " spaced ");
    EXPECT_EQ(store.getSecret("empty"), "");
    EXPECT_EQ(store.getSecret("absent"), std::nullopt);

    // Another store over the same items reads what was written.
    AppSecretStore reader(backend);
    EXPECT_EQ(reader.getSecret("token"), " spaced ");
}

TEST_F(AppSecretStoreTest, ResetForgetsTheCacheAndTheFailure) {
    ASSERT_TRUE(store.setAIKey("sk-1"));
    // Written behind the store's back, so the cached "sk-1" is still returned until the reset.
    put(storeService, AppSecretStore::payloadAccount, R"({"version":2,"aiApiKey":"sk-2"})");
    EXPECT_EQ(store.getAIKey(), "sk-1");
    store.resetCacheForTesting();
    EXPECT_EQ(store.getAIKey(), "sk-2");
}

TEST(AppSecretStoreRefused, ARefusingStoreFailsWithItsStatus) {
    AppSecretStore store(std::make_shared<KeychainSecretBackend>(
        KeychainAPI::over(std::make_shared<platform::RefusingSecretBackend>())));
    EXPECT_EQ(store.getAIKey(), std::nullopt);
    EXPECT_FALSE(store.setAIKey("sk-abc"));
    EXPECT_FALSE(store.setSecret("v", "name"));
    EXPECT_EQ(store.lastFailureStatus(), KeychainStatus::notAvailable);
    store.resetCacheForTesting();
    EXPECT_EQ(store.lastFailureStatus(), std::nullopt);
}

TEST(AppSecretStoreShared, StaysInMemoryInATestProcess) {
    ASSERT_TRUE(APIKeyStore::save("  sk-shared  "));
    EXPECT_EQ(APIKeyStore::load(), "sk-shared");
    // Besides testing removal, this leaves no key behind in state that outlives the test.
    EXPECT_TRUE(APIKeyStore::remove());
    EXPECT_EQ(APIKeyStore::load(), std::nullopt);
}
