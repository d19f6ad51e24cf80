/*
 * Checks the operations that change an AppConfig in place: deleting, enabling and replacing rules,
 * deleting profiles, and finding or creating an application profile. The mutations return whether
 * anything changed, so a refused or empty request gives false. Deleting a factory stroke from the
 * global profile also records its pattern in the general settings, which ties the rule list to
 * suppressedDefaultPatterns.
 */
#include "MorvaneCore/Configuration/GestureConfigMutation.hpp"

#include <gtest/gtest.h>

using namespace morvane;

namespace {

GestureRule stroke(std::string pattern) {
    // The type is built from a copy before the pattern is moved into the rule; the other order
    // would read a moved-from string.
    GestureType type = GestureType::mouseStroke(pattern);
    return GestureRule::make(UUID::random(), "r", std::move(pattern), std::move(type), ActionModel::none(), true, true);
}

// "LRL" and "lrl" are one stroke in two spellings, which puts the duplicate handling to the test.
// Identifiers are random on each call, so ids from one configuration find nothing in another.
AppConfig smallConfig() {
    AppConfig config;
    config.profiles = {AppProfile{UUID::random(), "Global", "*", {stroke("LRL"), stroke("lrl"), stroke("DU")}, true},
                       AppProfile{UUID::random(), "Safari", "com.apple.Safari", {stroke("LRL")}, true}};
    return config;
}

} // namespace

TEST(GestureConfigMutation, DeletingFactoryStrokesFromTheGlobalProfileSuppressesThemOnce) {
    AppConfig config = smallConfig();
    // A copy, so the rule ids can still be read while the calls below change the configuration.
    const AppProfile global = config.profiles[0];
    EXPECT_FALSE(GestureConfigMutation::deleteRules(global.id, {UUID::random()}, config));
    EXPECT_FALSE(GestureConfigMutation::deleteRules(global.id, {}, config));
    EXPECT_TRUE(config.general.suppressedDefaultPatterns.empty());

    // Three rules go but one pattern is recorded: "lrl" is normalised to "LRL" and not added
    // twice.
    EXPECT_TRUE(GestureConfigMutation::deleteRules(global.id, {global.rules[0].id, global.rules[1].id, global.rules[2].id}, config));
    EXPECT_EQ(config.general.suppressedDefaultPatterns, std::vector<std::string>{"LRL"}) << "DU is no factory global stroke";
    EXPECT_TRUE(config.profiles[0].rules.empty());

    AppConfig app = smallConfig();
    EXPECT_TRUE(GestureConfigMutation::deleteRules(app.profiles[1].id, {app.profiles[1].rules[0].id}, app));
    EXPECT_TRUE(app.general.suppressedDefaultPatterns.empty()) << "application profiles do not suppress";
}

TEST(GestureConfigMutation, ProfilesAndEnabledStates) {
    AppConfig config = smallConfig();
    const AppConfig before = config;
    // The global profile sits at index 0 and can't be removed. Indexes -1 and 2 lie just outside
    // the two profiles. The comparison with the earlier copy shows that the refused calls left
    // nothing half done.
    EXPECT_FALSE(GestureConfigMutation::deleteProfile(config.profiles[0].id, config));
    EXPECT_FALSE(config.removeAppProfile(0));
    EXPECT_FALSE(config.removeAppProfile(-1));
    EXPECT_FALSE(config.removeAppProfile(2));
    EXPECT_EQ(config, before);

    const AppProfile& global = config.profiles[0];
    // The rule is already enabled, so there is nothing to change and the answer is false.
    EXPECT_FALSE(GestureConfigMutation::setEnabled(true, global.id, {global.rules[0].id}, config));
    EXPECT_TRUE(GestureConfigMutation::setEnabled(false, global.id, {global.rules[0].id, global.rules[1].id}, config));
    EXPECT_FALSE(config.profiles[0].rules[0].isEnabled);
    EXPECT_TRUE(config.profiles[0].rules[2].isEnabled);

    // replaceRules takes the list the caller last saw and acts only if it still equals the stored
    // one. The stale copy has its first two rules enabled while the stored ones are now disabled,
    // so the call is refused and no newer edit is lost.
    const std::vector<GestureRule> stale = before.profiles[0].rules;
    EXPECT_FALSE(GestureConfigMutation::replaceRules(global.id, stale, {}, config)) << "expected list no longer matches";
    const std::vector<GestureRule> current = config.profiles[0].rules;
    EXPECT_FALSE(GestureConfigMutation::replaceRules(global.id, current, current, config));
    EXPECT_TRUE(GestureConfigMutation::replaceRules(global.id, current, {}, config));
    EXPECT_TRUE(config.profiles[0].rules.empty());

    EXPECT_TRUE(GestureConfigMutation::deleteProfile(config.profiles[1].id, config));
    EXPECT_EQ(config.profiles.size(), 1u);
}

TEST(GestureConfigMutation, UpsertFindsOrCreatesAfterTheGlobalProfile) {
    AppConfig config = smallConfig();
    config.profiles.push_back(AppProfile{UUID::random(), "Notes", "com.apple.Notes", {}, true});
    // The identifier is trimmed before the search, and an empty name leaves the stored one alone.
    // A non-empty name, as in the next call, replaces it.
    EXPECT_EQ(config.upsertAppProfile(" com.apple.Safari ", ""), 1u);
    EXPECT_EQ(config.profiles[1].appName, "Safari");
    EXPECT_EQ(config.upsertAppProfile("com.apple.Safari", "Safari Browser"), 1u);
    EXPECT_EQ(config.profiles[1].appName, "Safari Browser");

    // The search here is case-sensitive, so this spelling makes a new profile at index 1 and moves
    // Safari to 2. With no name given, the identifier serves as the name.
    EXPECT_EQ(config.upsertAppProfile("COM.APPLE.SAFARI", ""), 1u) << "inserted right after the global profile";
    EXPECT_EQ(config.profiles[1].bundleIdentifier, "COM.APPLE.SAFARI");
    EXPECT_EQ(config.profiles[1].appName, "COM.APPLE.SAFARI");
    EXPECT_TRUE(config.profiles[1].isEnabled);
    EXPECT_EQ(config.profiles.size(), 4u);

    const std::size_t count = config.profiles.size();
    EXPECT_EQ(config.upsertAppProfile("  ", "Whatever"), 0u);
    EXPECT_EQ(config.upsertAppProfile("*", "Renamed"), 0u);
    EXPECT_EQ(config.profiles[0].appName, "Global") << "the global profile keeps its name";
    EXPECT_EQ(config.profiles.size(), count);

    AppConfig noGlobal;
    // Index 0 does not prove that a profile exists: the next call also gets 0 for com.a, so the
    // list was still empty. Callers must check the size before using the index.
    EXPECT_EQ(noGlobal.upsertAppProfile("", ""), 0u);
    EXPECT_EQ(noGlobal.upsertAppProfile("com.a", "A"), 0u);
    EXPECT_EQ(noGlobal.upsertAppProfile("com.b", "B"), 1u) << "appended without a global profile";
}
