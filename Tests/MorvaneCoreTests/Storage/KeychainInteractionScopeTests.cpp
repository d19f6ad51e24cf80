#include "MorvaneCore/Storage/KeychainInteractionScope.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using morvane::KeychainInteractionScope;

TEST(KeychainInteractionScope, NestedScopesRestoreTheOuterStateAndLeaveNoEntry) {
    EXPECT_FALSE(KeychainInteractionScope::isUserInteractionAllowed());
    const int result = KeychainInteractionScope::withUserInteraction([] {
        EXPECT_TRUE(KeychainInteractionScope::isUserInteractionAllowed());
        KeychainInteractionScope::withoutUserInteraction([] {
            EXPECT_FALSE(KeychainInteractionScope::isUserInteractionAllowed());
            KeychainInteractionScope::withUserInteraction(
                [] { EXPECT_TRUE(KeychainInteractionScope::isUserInteractionAllowed()); });
            EXPECT_EQ(KeychainInteractionScope::currentEntry(), false);
        });
        EXPECT_EQ(KeychainInteractionScope::currentEntry(), true);
        return 42;
    });
    EXPECT_EQ(result, 42);
    EXPECT_EQ(KeychainInteractionScope::currentEntry(), std::nullopt);
}

TEST(KeychainInteractionScope, AThrownErrorPassesThroughAndStillRestores) {
    EXPECT_THROW(KeychainInteractionScope::withUserInteraction([] {
                     KeychainInteractionScope::withoutUserInteraction([]() -> int { throw std::runtime_error("x"); });
                 }),
                 std::runtime_error);
    EXPECT_EQ(KeychainInteractionScope::currentEntry(), std::nullopt);
}

TEST(KeychainInteractionScope, TheFlagBelongsToTheThreadThatSetIt) {
    KeychainInteractionScope::withUserInteraction([] {
        bool allowedElsewhere = true;
        std::thread([&] { allowedElsewhere = KeychainInteractionScope::isUserInteractionAllowed(); }).join();
        EXPECT_FALSE(allowedElsewhere);
        EXPECT_TRUE(KeychainInteractionScope::isUserInteractionAllowed());
    });
}
