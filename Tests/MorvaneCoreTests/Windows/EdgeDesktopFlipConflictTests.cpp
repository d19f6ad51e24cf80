// Whether openbox's configuration takes a window dragged to the screen edge to another desktop.
#include "MorvaneCore/Windows/EdgeDesktopFlipConflict.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

// Each row pairs a configuration text and a desktop count with the warp time expected from them.
// An empty warp means no conflict is expected at all, either because the time is 0 or because
// there is only one desktop to flip between.
TEST(EdgeDesktopFlipConflict, OpenboxConfigurationsThatFlipAtTheEdgeAndThoseThatDoNot) {
    struct Row {
        const char* name;
        const char* text;
        std::uint32_t desktops;
        std::optional<int> warp;
    };
    // A missing, empty or non-numeric setting yields 400, so only an explicit 0 frees the edge.
    // Comments must be dropped before the search: in the "was 400" row the commented value comes
    // first in the text, and a plain first match would report 400 instead of nothing.
    const Row rows[] = {
        {"the stock configuration", "<mouse>\n  <screenEdgeWarpTime>400</screenEdgeWarpTime>\n  <!-- Set this to 0 to disable warping -->\n</mouse>", 4, 400},
        {"freed with 0", "<mouse><screenEdgeWarpTime>0</screenEdgeWarpTime></mouse>", 4, std::nullopt},
        {"one desktop only", "<mouse><screenEdgeWarpTime>400</screenEdgeWarpTime></mouse>", 1, std::nullopt},
        {"no setting: openbox's default", "<openbox_config><mouse/></openbox_config>", 2, 400},
        {"no file at all", "", 4, 400},
        {"a value in a comment does not count",
         "<!-- <screenEdgeWarpTime>0</screenEdgeWarpTime> --><mouse><screenEdgeWarpTime> 250 </screenEdgeWarpTime></mouse>", 4, 250},
        {"freed, the old value kept in a comment", "<!-- was <screenEdgeWarpTime>400</screenEdgeWarpTime> --><screenEdgeWarpTime>0</screenEdgeWarpTime>", 3,
         std::nullopt},
        {"a value that is no number keeps the default", "<screenEdgeWarpTime>soon</screenEdgeWarpTime>", 2, 400},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto conflict = EdgeDesktopFlipConflict::fromOpenboxConfiguration(row.text, row.desktops);
        // The assertion ends the test on a mismatch, so row.warp holds a value whenever the branch
        // below dereferences it.
        ASSERT_EQ(conflict.has_value(), row.warp.has_value());
        if (conflict) {
            EXPECT_EQ(conflict->warpMilliseconds, *row.warp);
        }
    }
}

TEST(EdgeDesktopFlipConflict, TheTextNamesTheFileToChangeAndHowToReloadIt) {
    EdgeDesktopFlipConflict own{.configFile = "/home/p/.config/openbox/rc.xml", .systemFile = false,
                                .userConfigFile = "/home/p/.config/openbox/rc.xml", .warpMilliseconds = 400};
    EXPECT_NE(own.detailText().find("/home/p/.config/openbox/rc.xml"), std::string::npos);
    EXPECT_NE(own.detailText().find("openbox --reconfigure"), std::string::npos);
    // With a system-wide file in effect the text has to name both paths, the file that was read
    // and the user's copy.
    EdgeDesktopFlipConflict system{.configFile = "/etc/xdg/openbox/rc.xml", .systemFile = true,
                                   .userConfigFile = "/home/p/.config/openbox/rc.xml", .warpMilliseconds = 400};
    EXPECT_NE(system.detailText().find("/etc/xdg/openbox/rc.xml"), std::string::npos);
    EXPECT_NE(system.detailText().find("/home/p/.config/openbox/rc.xml"), std::string::npos) << "the person's own copy to change";
    // The switch alone must settle the answer, whatever configuration the machine running the test
    // has.
    GeneralSettings off;
    off.enableWindowSnapping = false;
    EXPECT_FALSE(EdgeDesktopFlipConflict::live(off)) << "nothing to tell while edge snapping is off";
}

} // namespace
} // namespace morvane
