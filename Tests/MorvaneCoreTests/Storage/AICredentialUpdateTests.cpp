#include "MorvaneCore/Storage/AICredentialUpdate.hpp"

#include <gtest/gtest.h>

using namespace morvane;

TEST(AICredentialUpdate, ReplacementKey) {
    EXPECT_EQ(AICredentialUpdate::replace("sk").replacementKey(), "sk");
    EXPECT_EQ(AICredentialUpdate::preserve().replacementKey(), std::nullopt);
    EXPECT_NE(AICredentialUpdate::replace("sk"), AICredentialUpdate::preserve());
}

TEST(AICredentialUpdate, OnlyANewKeyIsStaged) {
    AIConfig stored;
    stored.apiKey = "sk-same";
    stored.credentialReference = "00000000-0000-4000-8000-000000000001";
    AIConfig legacy;
    legacy.apiKey = "sk-same";
    struct Case {
        const char* name;
        const AIConfig& previous;
        std::string newKey;
        std::optional<std::string> migrating;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases{
        {"same key saved again keeps its reference", stored, "sk-same", std::string(" sk-same\n"), std::nullopt},
        {"different key", stored, "sk-same", std::string("sk-other"), "sk-other"},
        {"edited key in the settings", stored, " sk-edited ", std::nullopt, "sk-edited"},
        {"unchanged key", stored, "sk-same", std::nullopt, std::nullopt},
        {"blank new key without migration", stored, "  ", std::nullopt, std::nullopt},
        {"key cleared on purpose", stored, "", std::string(""), ""},
        {"key moved out of an older stored text", legacy, "sk-same", std::string("sk-same"), "sk-same"},
    };
    for (const auto& c : cases) EXPECT_EQ(keyToStage(c.previous, c.newKey, c.migrating), c.expected) << c.name;
}
