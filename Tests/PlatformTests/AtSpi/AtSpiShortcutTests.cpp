#include "Platform/AtSpi/AtSpiShortcut.hpp"

#include <gtest/gtest.h>

namespace morvane::platform::atspi {
namespace {

TEST(AtSpiShortcutTest, AcceleratorsBecomeVirtualKeysWithMenuModifierBits) {
    struct Case {
        const char* accelerator;
        std::optional<MenuShortcut> expected;
    };
    const Case cases[] = {
        // Control is the Command key: no bit; without it, bit 8.
        {"<Primary>n", MenuShortcut{"N", 0, 45}},
        {"<Control><Shift>s", MenuShortcut{"S", 1, 1}},
        {"<Ctrl>q", MenuShortcut{"Q", 0, 12}},
        {"F5", MenuShortcut{std::nullopt, 8, 96}},
        {"<Alt>Return", MenuShortcut{std::nullopt, 2 | 8, 36}},
        {"<Super><Primary>a", MenuShortcut{"A", 4, 0}},
        {"<Primary>comma", MenuShortcut{",", 0, 43}},
        {"", std::nullopt},
        {"<Primary>", std::nullopt},
        {"<Hyperdrive>x", std::nullopt},
        {"<Primary>NoSuchKey", std::nullopt},
        {"<Primary", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(shortcutFromAccelerator(c.accelerator), c.expected) << c.accelerator;
    EXPECT_EQ(shortcutFromKeys({"Control", "Shift", "s"}), (MenuShortcut{"S", 1, 1}));
    EXPECT_EQ(shortcutFromKeys({"Alt", "F4"}), (MenuShortcut{std::nullopt, 2 | 8, 118}));
    EXPECT_EQ(shortcutFromKeys({}), std::nullopt);
    EXPECT_EQ(shortcutFromKeys({"Sideways", "s"}), std::nullopt);
}

TEST(AtSpiShortcutTest, KeyBindingsAndMnemonicsAreTakenApart) {
    EXPECT_EQ(acceleratorOfKeyBinding("n;<Alt>f:n;<Primary>n"), "<Primary>n");
    EXPECT_EQ(acceleratorOfKeyBinding("<Alt>f;<Alt>f;"), "");
    EXPECT_EQ(acceleratorOfKeyBinding(""), "");
    EXPECT_EQ(acceleratorOfKeyBinding("x;y"), "");
    EXPECT_EQ(withoutMnemonic("Save _As…"), "Save As…");
    EXPECT_EQ(withoutMnemonic("__init__ _File"), "_init_ File");
    EXPECT_EQ(withoutMnemonic("trailing_"), "trailing");
}

} // namespace
} // namespace morvane::platform::atspi
