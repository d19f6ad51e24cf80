/*
 * Follows one virtual pasteboard from empty through a clear, several writes and a copy by another
 * application, checking that the change count and the stored representations move together.
 */
#include "Platform/Virtual/VirtualPasteboard.hpp"

#include <gtest/gtest.h>

namespace morvane::platform {
namespace {

TEST(VirtualPasteboard, ContentsByTypeAndChangeCount) {
    VirtualPasteboard pasteboard;
    EXPECT_EQ(pasteboard.changeCount(), 0);
    EXPECT_FALSE(pasteboard.string());

    EXPECT_EQ(pasteboard.clearContents(), 1);
    EXPECT_TRUE(pasteboard.setString("héllo"));
    EXPECT_TRUE(pasteboard.setData({0x89, 'P', 'N', 'G'}, Pasteboard::png));
    // An empty type name is refused, and the refused write leaves no trace in the change count or
    // in the type list checked below.
    EXPECT_FALSE(pasteboard.setData({1}, ""));
    EXPECT_EQ(pasteboard.changeCount(), 1); // representations of one copy are one change
    EXPECT_EQ(pasteboard.string(), "héllo");
    EXPECT_EQ(pasteboard.data(Pasteboard::png)->size(), 4u);
    EXPECT_EQ(pasteboard.types(), (std::vector<std::string>{std::string(Pasteboard::plainText), std::string(Pasteboard::png)}));

    // Another application copies: a new change that replaces every representation.
    pasteboard.copyString("other");
    EXPECT_EQ(pasteboard.changeCount(), 2);
    EXPECT_EQ(pasteboard.string(), "other");
    EXPECT_FALSE(pasteboard.data(Pasteboard::png));
}

} // namespace
} // namespace morvane::platform
