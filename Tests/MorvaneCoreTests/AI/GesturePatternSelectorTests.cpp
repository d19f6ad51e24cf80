#include "MorvaneCore/AI/GesturePatternSelector.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

TEST(GesturePatternSelectorTest, ShortestFreePatternInEnumerationOrder) {
    EXPECT_EQ(GesturePatternSelector::bestAvailable({}), "U");
    EXPECT_EQ(GesturePatternSelector::bestAvailable({"u", " D ", "↑"}), "L"); // excluded patterns are normalised
    EXPECT_EQ(GesturePatternSelector::bestAvailable({"U", "D", "L", "R"}), "UD");
    EXPECT_EQ(GesturePatternSelector::bestAvailable({"U", "D", "L", "R", "UD"}), "UL");
}

TEST(GesturePatternSelectorTest, PreferredWinsOnlyAtTheShortestFreeLength) {
    EXPECT_EQ(GesturePatternSelector::bestAvailable({"U"}, "r"), "R");
    EXPECT_EQ(GesturePatternSelector::bestAvailable({"U"}, "RD"), "D");
    EXPECT_EQ(GesturePatternSelector::bestAvailable({"U", "D", "L", "R"}, "LR"), "LR");
    EXPECT_EQ(GesturePatternSelector::bestAvailable({"U", "D", "L", "R", "LR"}, "LR"), "UD");
}

TEST(GesturePatternSelectorTest, NothingWhenEveryPatternIsTaken) {
    std::vector<std::string> all;
    std::vector<std::string> level{""};
    for (int length = 1; length <= 4; ++length) {
        std::vector<std::string> next;
        for (const std::string& p : level) {
            for (char c : std::string("UDLR")) {
                if (!p.empty() && p.back() == c) continue;
                next.push_back(p + c);
            }
        }
        all.insert(all.end(), next.begin(), next.end());
        level = next;
    }
    EXPECT_EQ(all.size(), 4u + 12u + 36u + 108u);
    EXPECT_FALSE(GesturePatternSelector::bestAvailable(all));
    all.pop_back();
    EXPECT_EQ(GesturePatternSelector::bestAvailable(all), "RLRL");
}

} // namespace
} // namespace morvane
