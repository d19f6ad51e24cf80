#include "MorvaneApp/AppState/General/GeneralSettingsEffects.hpp"
#include "Platform/Host/AutostartEntry.hpp"
#include "Platform/Host/Files.hpp"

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

} // namespace
} // namespace morvane::app
