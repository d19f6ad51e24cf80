// How a relaunch ends the running program: what is pending is written before the new process is
// started, and the program ends through the quit the application installed (its own event loop),
// once, only after the new process started.
#include "MorvaneApp/AppState/AppRelauncher.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "Platform/Host/UserDefaults.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace morvane::app {
namespace {

TEST(AppRelauncherEnding, PendingStateIsWrittenFirstAndTheApplicationsOwnQuitEndsTheProgram) {
    morvane::testing::TemporaryDirectory folder;
    platform::UserDefaults defaults("fenro", folder.path());
    std::vector<std::string> order;
    AppRelauncher relauncher({
        .executablePath = "/opt/fenro/bin/fenro",
        .currentPID = 4242,
        .defaults = &defaults,
        .now = [] { return 5000.0; },
        .fileExists = [](const std::string&) { return true; },
        .spawnDetached = [&](const RelaunchCommandSpec&) -> std::optional<std::string> {
            order.emplace_back("spawn");
            return std::nullopt;
        },
        .flushState = [&] { order.emplace_back("flush"); },
        .terminateApp = [&] { order.emplace_back("main loop quit"); },
    });
    relauncher.setTerminateApp([&] { order.emplace_back("application quit"); });
    EXPECT_FALSE(relauncher.relaunch(RelaunchDestination::home(), "home_permission"));
    EXPECT_EQ(order, (std::vector<std::string>{"flush", "spawn", "application quit"}));
}


// Before the new process starts, the live flush leaves the last lines of the flight recorder in
// today's log under the relaunch's reason, so a relaunch that goes wrong has its lead-up on disk.
TEST(AppRelauncherEnding, TheLiveFlushDumpsTheFlightRecorderIntoTodaysLog) {
    FenroLog::info("Lifecycle", "relaunch lead-up 7f3c");
    AppRelauncher::Environment::live().flushState();
    std::ifstream in(FenroLog::currentFileURL());
    std::stringstream text;
    text << in.rdbuf();
    const std::string log = text.str();
    const auto dump = log.rfind("[FlightRecorder Dump] reason=AppRelauncher pre-relaunch flush entries=");
    ASSERT_NE(dump, std::string::npos) << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
    EXPECT_NE(log.find("relaunch lead-up 7f3c", dump), std::string::npos) << "the ring's lines follow the dump's header";
}

} // namespace
} // namespace morvane::app
