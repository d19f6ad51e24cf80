#include "MorvaneApp/AppState/General/GeneralSettingsEffects.hpp"
#include "Platform/Host/AutostartEntry.hpp"
#include "Platform/Host/Files.hpp"
#include "Platform/Host/SystemInfo.hpp"

#include <gtest/gtest.h>

namespace morvane::app {
namespace {

// The test environment points XDG_CONFIG_HOME at a folder of its own.
TEST(GeneralSettingsEffects, LaunchAtLoginFollowsTheAutostartEntry) {
    auto effects = GeneralSettingsEffects::live(nullptr);
    ASSERT_TRUE(platform::AutostartEntry::disable());
    EXPECT_EQ(effects.loginState(), LoginItemState::disabled);
    EXPECT_TRUE(effects.setLogin(false)) << "turning off what is off is no failure";

    ASSERT_TRUE(effects.setLogin(true));
    EXPECT_EQ(effects.loginState(), LoginItemState::enabled);
    EXPECT_EQ(currentLoginItemState(), LoginItemState::enabled);
    EXPECT_TRUE(platform::Files::exists(platform::AutostartEntry::path()));

    // The user hides the entry with the desktop's own tool: the state follows the entry.
    ASSERT_TRUE(platform::Files::replaceAtomically(platform::AutostartEntry::path(), "[Desktop Entry]\nHidden=true\n"));
    EXPECT_EQ(effects.loginState(), LoginItemState::disabled);

    ASSERT_TRUE(effects.setLogin(true));
    EXPECT_EQ(effects.loginState(), LoginItemState::enabled);
    ASSERT_TRUE(effects.setLogin(false));
    EXPECT_EQ(effects.loginState(), LoginItemState::disabled);
    EXPECT_FALSE(platform::Files::exists(platform::AutostartEntry::path()));
}

// An entry another copy wrote (one run from a build folder): the switch is off here, and turning
// it on writes the entry for this program.
TEST(GeneralSettingsEffects, AnEntryThatStartsAnotherCopyIsOffAndTurningItOnNamesThisProgram) {
    auto effects = GeneralSettingsEffects::live(nullptr);
    const auto self = platform::SystemInfo::executablePath();
    ASSERT_TRUE(self);
    ASSERT_TRUE(platform::AutostartEntry::enable("/home/someone/src/fenro/build/fenro"));
    EXPECT_EQ(effects.loginState(), LoginItemState::disabled);
    EXPECT_EQ(currentLoginItemState(), LoginItemState::disabled);
    ASSERT_TRUE(effects.setLogin(true));
    EXPECT_EQ(effects.loginState(), LoginItemState::enabled);
    const auto text = platform::Files::read(platform::AutostartEntry::path(), 1u << 20);
    ASSERT_TRUE(text);
    EXPECT_EQ(platform::AutostartEntry::program(*text), *self) << *text;
    ASSERT_TRUE(effects.setLogin(false));
    EXPECT_FALSE(platform::Files::exists(platform::AutostartEntry::path()));
}

} // namespace
} // namespace morvane::app
