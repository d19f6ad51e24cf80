// The real program, started as a person starts it on an X server: the composition it made at the
// launch leaves no hook it needs unset (it says so in its log for each one it finds).
#include "Support/FenroProcess.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace morvane {
namespace {

using namespace std::chrono_literals;

TEST(CompositionOnXvfbTest, TheRunningProgramLeavesNoHookItNeedsUnset) {
    auto x11 = testing::X11TestSession::start({.windowManager = false});
    ASSERT_TRUE(x11);
    testing::TemporaryDirectory home;
    testing::FenroProcess fenro(FENRO_BINARY, x11->display(), home.path(), {});
    ASSERT_GT(fenro.pid(), 0);
    ASSERT_TRUE(fenro.waitForLog("cold start done", 30s)) << fenro.log();
    EXPECT_EQ(fenro.log().find("a hook the running program needs is unset"), std::string::npos) << fenro.log();
}

} // namespace
} // namespace morvane
