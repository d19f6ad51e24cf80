// The About page as the running program builds it: its Relaunch button has somewhere to go.
#include "MorvaneApp/UI/StatusBar/AboutPage.hpp"

#include <gtest/gtest.h>

namespace morvane::app {
namespace {

TEST(AboutPageLiveEnvironment, TheRelaunchButtonReachesTheRelauncher) {
    const auto env = AboutPage::Environment::live();
    EXPECT_TRUE(static_cast<bool>(env.relaunch)) << "the permission card's Relaunch does something in the running program";
}

} // namespace
} // namespace morvane::app
