// The real fenro's own window on Xvfb, as the desktop reading names it: the workspace knows it by
// its WM_CLASS or desktop entry, and the program still tells it for its own, so that teaching a
// click there can make no profile for the program itself.
#include "MorvaneApp/AppState/ClickTeachRouting.hpp"
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Foundation/Identity/ApplicationIdentity.hpp"
#include "MorvaneCore/Foundation/Identity/FenroBundleIdentity.hpp"
#include "Platform/Workspace.hpp"
#include "Platform/X11/X11Desktop.hpp"
#include "Support/FenroProcess.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace morvane {
namespace {

using namespace std::chrono_literals;

TEST(OwnWindowsOnXvfbTest, TheWorkspaceNamesTheProgramsWindowSoThatItIsKnownAsItsOwn) {
    auto x11 = testing::X11TestSession::start();
    ASSERT_TRUE(x11);
    testing::TemporaryDirectory home;
    // A new user: the welcome window comes up on its own.
    testing::FenroProcess fenro(FENRO_BINARY, x11->display(), home.path(), {{"QT_QPA_PLATFORM", "xcb"}}, testing::FenroProcess::User::newUser);
    ASSERT_GT(fenro.pid(), 0);
    auto services = platform::x11::openX11Desktop(x11->display());
    ASSERT_TRUE(services) << services.error();
    ASSERT_TRUE(services->workspace);

    std::optional<std::string> named;
    ASSERT_TRUE(testing::eventually(
        [&] {
            const auto app = services->workspace->application(static_cast<platform::ProcessID>(fenro.pid()));
            if (app && app->bundleIdentifier) named = app->bundleIdentifier;
            return named.has_value();
        },
        15s * testing::slowBuildFactor))
        << "the program's window is listed\n" << fenro.log();

    EXPECT_NE(*named, ApplicationIdentity::bundleIdentifier) << "this desktop names the window by its class or entry";
    EXPECT_TRUE(FenroBundleIdentity::isSelfBundleIdentifier(*named, ApplicationIdentity::bundleIdentifier)) << *named;
    const auto destination = app::TeachingDestinationState::resolve({*named, "Fenro", std::nullopt}, AppConfig::makeFactoryDefault());
    EXPECT_EQ(destination, app::TeachingDestinationState::unavailable(app::ConfigurationEditError::invalidApplication)) << *named;
}

} // namespace
} // namespace morvane
