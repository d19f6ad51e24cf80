#include "MorvaneCore/Foundation/Conflicts/ConflictText.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace morvane {
namespace {

// The lookup and the form that build no string answer as the built normalized form does.
TEST(ConflictTextTest, NormalizedInAndIntoAnswerAsTheBuiltNormalizedForm) {
    const std::set<std::string, std::less<>> forms{"com.apple.finder", "org.gnome.nautilus", "k", ""};
    const std::vector<std::string> identifiers{
        "com.apple.finder",   "COM.Apple.Finder", " \t com.apple.finder\r\n", "com.apple.finde", "com.apple.finderx",
        "org.gnome.Nautilus", "\xE2\x84\xAA",      "K",                     "\xC2\xA0k\xC2\xA0", "",
        "   ",                "\xC3\x89" "cole",      std::string(200, 'A'),   "com.apple. finder", std::string("k\0", 2),
    };
    ConflictText::NormalizedRoom room;
    for (const auto& identifier : identifiers) {
        EXPECT_EQ(ConflictText::normalizedIn(identifier, forms), forms.contains(ConflictText::normalized(identifier))) << identifier;
        // The form built in the room, one room for every identifier in turn, is the same text.
        EXPECT_EQ(ConflictText::normalizedInto(identifier, room), ConflictText::normalized(identifier)) << identifier;
    }
    EXPECT_TRUE(ConflictText::normalizedIn(" COM.APPLE.FINDER ", forms));
    EXPECT_TRUE(ConflictText::normalizedIn("\xE2\x84\xAA", forms)) << "the Kelvin sign lowers to k";
    EXPECT_FALSE(ConflictText::normalizedIn("com.apple.finde", forms));
}

} // namespace
} // namespace morvane
