// The layout identifier read from the XKB rules' names of the root window: the group's layout
// with its variant, nothing for a group the rules do not name.
#include "Platform/X11/X11KeyboardLayout.hpp"

#include <gtest/gtest.h>

namespace morvane::platform {
namespace {

using namespace std::string_view_literals;

TEST(X11KeyboardLayoutTest, TheRulesNameTheLayoutOfEachGroup) {
    struct Case {
        std::string_view names;
        std::uint32_t group;
        std::string expected;
    };
    const Case cases[] = {
        {"evdev\0pc105\0us\0\0\0"sv, 0, "us"},
        {"evdev\0pc105\0us,fr\0,nodeadkeys\0grp:alt_shift_toggle\0"sv, 0, "us"},
        {"evdev\0pc105\0us,fr\0,nodeadkeys\0grp:alt_shift_toggle\0"sv, 1, "fr(nodeadkeys)"},
        {"evdev\0pc105\0de\0nodeadkeys"sv, 0, "de(nodeadkeys)"}, // the last NUL missing
        {"evdev\0pc105\0us,fr\0\0\0"sv, 2, ""},
        {"evdev\0pc105\0,fr\0\0\0"sv, 0, ""},
        {"evdev\0pc105"sv, 0, ""},
        {""sv, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.names) + " group " + std::to_string(c.group));
        EXPECT_EQ(x11::X11KeyboardLayout::identifierFromRulesNames(c.names, c.group), c.expected);
    }
}

} // namespace
} // namespace morvane::platform
