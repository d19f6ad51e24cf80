/*
 * Exercises a store that files preference values under a domain and a key and hands them back
 * through typed accessors. The first test shows when a reader gets to see a change, which depends
 * on synchronizing the domain. The second builds a nested value from the inside out and then walks
 * back down it by key.
 */
#include "Platform/Virtual/VirtualPreferenceDomains.hpp"

#include <gtest/gtest.h>

namespace morvane::platform {
namespace {

TEST(VirtualPreferenceDomains, ReadsTypedValuesAndSeesChangesAfterSynchronizing) {
    VirtualPreferenceDomains domains;
    domains.setValue("com.apple.dock", "wvous-tl-corner", PreferenceValue::integer(2));
    domains.setValue("com.apple.dock", "wvous-br-corner", PreferenceValue::string(" 4 "));
    domains.setValue("com.apple.dock", "autohide", PreferenceValue::boolean(true));

    EXPECT_EQ(domains.value("com.apple.dock", "wvous-tl-corner")->asInteger(), 2);
    EXPECT_EQ(*domains.value("com.apple.dock", "wvous-br-corner")->asString(), " 4 ");
    EXPECT_EQ(domains.value("com.apple.dock", "autohide")->asBoolean(), true);
    EXPECT_FALSE(domains.value("com.apple.dock", "autohide")->asInteger()); // a Boolean is not a number
    EXPECT_FALSE(domains.value("com.apple.dock", "missing"));
    EXPECT_FALSE(domains.value("com.example.none", "key"));

    // The owner changes its domain: readers see it once they synchronize.
    domains.setValue("com.apple.dock", "wvous-tl-corner", PreferenceValue::integer(5));
    domains.removeValue("com.apple.dock", "autohide");
    // The values set before the first read needed no synchronizing, but this later write stays
    // hidden: the reader still gets 2, not 5, until the call below.
    EXPECT_EQ(domains.value("com.apple.dock", "wvous-tl-corner")->asInteger(), 2);
    domains.synchronize("com.apple.dock");
    EXPECT_EQ(domains.value("com.apple.dock", "wvous-tl-corner")->asInteger(), 5);
    EXPECT_FALSE(domains.value("com.apple.dock", "autohide"));
    // Reads do not add to this count; only the one explicit call does.
    EXPECT_EQ(domains.synchronizeCount("com.apple.dock"), 1);
}

TEST(VirtualPreferenceDomains, NestedDictionariesAndArrays) {
    VirtualPreferenceDomains domains;
    // Built member by member (the shape of a symbolic hot key entry).
    PreferenceValue::Array parameters;
    for (std::int64_t p : {65535, 123, 8650752}) parameters.push_back(PreferenceValue::integer(p));
    // Each level is moved into its parent once complete, so a dictionary must have all its members
    // before that move and is not used after it.
    PreferenceValue::Dictionary value;
    value.emplace("parameters", PreferenceValue::array(std::move(parameters)));
    value.emplace("type", PreferenceValue::string("standard"));
    PreferenceValue::Dictionary hotKey;
    hotKey.emplace("enabled", PreferenceValue::boolean(true));
    hotKey.emplace("value", PreferenceValue::dictionary(std::move(value)));
    PreferenceValue::Dictionary all;
    all.emplace("79", PreferenceValue::dictionary(std::move(hotKey)));
    domains.setValue("com.apple.symbolichotkeys", "AppleSymbolicHotKeys", PreferenceValue::dictionary(std::move(all)));
    const auto keys = domains.value("com.apple.symbolichotkeys", "AppleSymbolicHotKeys");
    ASSERT_TRUE(keys);
    // The entry is a plain pointer obtained from keys, so keys stays in a named local for as long
    // as the entry is used.
    const PreferenceValue* entry = keys->member("79");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->member("enabled")->asBoolean(), true);
    EXPECT_EQ(entry->member("value")->member("parameters")->asArray()->at(1).asInteger(), 123);
    EXPECT_EQ(entry->member("nothing"), nullptr);
}

} // namespace
} // namespace morvane::platform
