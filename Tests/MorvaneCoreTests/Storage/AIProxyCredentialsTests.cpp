#include "MorvaneCore/Storage/AIProxyCredentials.hpp"
#include "MorvaneCore/Storage/AppSecretStore.hpp"
#include "MorvaneCore/Storage/KeychainAPI.hpp"
#include "MorvaneCore/Storage/KeychainSecretBackend.hpp"
#include "MorvaneCore/Storage/MemorySecretBackend.hpp"
#include "Platform/Secrets/RefusingSecretBackend.hpp"

#include <gtest/gtest.h>

using namespace morvane;

TEST(ProxyAddress, SplitsOffTheUserInformationAndJoinsItBackExactly) {
    struct Case {
        std::string url;
        std::string address;
        std::optional<std::string> userInfo;
    };
    const std::vector<Case> cases{
        {"http://user:p%40ss@proxy.example:8080", "http://proxy.example:8080", "user:p%40ss"},
        {"socks5://alice@10.0.0.1:1080/path?q=a@b", "socks5://10.0.0.1:1080/path?q=a@b", "alice"},
        {"user:secret@proxy.example:3128", "proxy.example:3128", "user:secret"},
        {"http://proxy.example:8080/a@b", "http://proxy.example:8080/a@b", std::nullopt},
        {"http://:pw@proxy.example", "http://proxy.example", ":pw"},
        // A "://" after the authority is not a scheme's: the password still comes out.
        {"user:pw@proxy.example/x?next=http://y", "proxy.example/x?next=http://y", "user:pw"},
        // Addresses libcurl refuses keep their passwords out of the stored form all the same.
        {"http://a:b@c@proxy.example", "http://proxy.example", "a:b@c"},
        {"http://user:p ss@proxy.example", "http://proxy.example", "user:p ss"},
        {"", "", std::nullopt},
    };
    for (const auto& c : cases) {
        const ProxyAddress parts = ProxyAddress::parse(c.url);
        EXPECT_EQ(parts, (ProxyAddress{c.address, c.userInfo})) << c.url;
        EXPECT_EQ(parts.joined(), c.url) << c.url;
        EXPECT_EQ(AIProxyCredentials::carriesCredentials(c.url), c.userInfo.has_value()) << c.url;
        EXPECT_EQ(AIProxyCredentials::storedForm(c.url), c.address) << c.url;
    }
}

TEST(AIProxyCredentials, ThePasswordLivesInTheSecretStoreAndComesBackForItsAddress) {
    AppSecretStore store(std::make_shared<MemorySecretBackend>());
    const std::string full = "http://user:hunter2@proxy.example:8080";
    ASSERT_TRUE(AIProxyCredentials::save(full, store));
    const std::string stored = AIProxyCredentials::storedForm(full);
    EXPECT_EQ(stored.find("hunter2"), std::string::npos);
    EXPECT_EQ(AIProxyCredentials::hydrated(stored, store), full);
    // A kept password is never attached to another address.
    EXPECT_EQ(AIProxyCredentials::hydrated("http://other.example:8080", store), "http://other.example:8080");
    // An older stored address that still carries them is left as it is, for the caller to move.
    EXPECT_EQ(AIProxyCredentials::hydrated(full, store), full);

    ASSERT_TRUE(AIProxyCredentials::save("http://proxy.example:8080", store));
    EXPECT_EQ(store.getSecret(AIProxyCredentials::secretName), std::nullopt);
    EXPECT_EQ(AIProxyCredentials::hydrated(stored, store), stored);
}

TEST(AIProxyCredentials, ARefusingStoreCannotKeepAPasswordButNeedsNothingWithoutOne) {
    AppSecretStore store(std::make_shared<KeychainSecretBackend>(
        KeychainAPI::over(std::make_shared<platform::RefusingSecretBackend>())));
    EXPECT_FALSE(AIProxyCredentials::save("http://user:pw@proxy.example", store));
    EXPECT_TRUE(AIProxyCredentials::save("http://proxy.example", store));
    EXPECT_TRUE(AIProxyCredentials::save("", store));
}
