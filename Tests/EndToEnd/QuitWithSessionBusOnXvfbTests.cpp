// The real program ending on a desktop that has a session bus with a Secret Service on it, as
// every desktop has: a quit (SIGTERM, as a logout sends) ends with status 0 and leaves no crash
// report. The secret store is reached at start (the AI key is looked up while the settings load),
// so its client is open when the program ends.
#include "Support/ChildProcess.hpp"
#include "Support/FenroProcess.hpp"
#include "Support/PrivateBus.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <thread>

namespace morvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string run(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
        ::pclose(pipe);
    }
    return output;
}

// A private bus with an unlocked keyring's Secret Service on it.
class SecretServiceBus {
public:
    explicit SecretServiceBus(const fs::path& folder) : bus_(folder) {
        if (bus_.address.empty()) return;
        fs::create_directories(folder / "keyring" / "run");
        fs::permissions(folder / "keyring" / "run", fs::perms::owner_all);
        const std::string env = "HOME=" + (folder / "keyring").string() + " XDG_DATA_HOME=" + (folder / "keyring").string() +
                                " XDG_RUNTIME_DIR=" + (folder / "keyring" / "run").string() + " DBUS_SESSION_BUS_ADDRESS='" +
                                bus_.address + "'";
        run("printf secret | env " + env + " gnome-keyring-daemon --login --daemonize >/dev/null 2>&1");
        run("env " + env + " gnome-keyring-daemon --start --components=secrets >/dev/null 2>&1");
        const std::string ask = "env DBUS_SESSION_BUS_ADDRESS='" + bus_.address +
                                "' dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus"
                                " org.freedesktop.DBus.";
        for (int attempt = 0; attempt < 100 && !ready_; ++attempt) {
            ready_ = run(ask + "NameHasOwner string:org.freedesktop.secrets").find("boolean true") != std::string::npos;
            if (!ready_) std::this_thread::sleep_for(50ms);
        }
        const std::string owner = run(ask + "GetConnectionUnixProcessID string:org.freedesktop.secrets");
        if (const auto at = owner.find("uint32 "); at != std::string::npos) keyringPid_ = std::atoi(owner.c_str() + at + 7);
    }
    ~SecretServiceBus() {
        if (keyringPid_ > 0) ::kill(keyringPid_, SIGTERM);
    }
    SecretServiceBus(const SecretServiceBus&) = delete;
    SecretServiceBus& operator=(const SecretServiceBus&) = delete;

    bool ready() const { return ready_; }
    const std::string& address() const { return bus_.address; }

private:
    testing::PrivateBus bus_;
    bool ready_ = false;
    pid_t keyringPid_ = 0;
};

struct QuitCase {
    const char* name;
    const char* qtPlatform;
};

void PrintTo(const QuitCase& quit, std::ostream* out) { *out << quit.name; }

class QuitWithSessionBusOnXvfbTest : public ::testing::TestWithParam<QuitCase> {};

TEST_P(QuitWithSessionBusOnXvfbTest, EveryQuitEndsCleanlyWithoutACrashReport) {
    if (!fs::exists("/usr/bin/dbus-daemon") || !fs::exists("/usr/bin/gnome-keyring-daemon"))
        GTEST_SKIP() << "no dbus-daemon or gnome-keyring-daemon (scripts/setup)";
    testing::TemporaryDirectory busFolder;
    SecretServiceBus bus(busFolder.path());
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    ASSERT_TRUE(bus.ready()) << "the keyring daemon did not start";
    auto x11 = testing::X11TestSession::start({.windowManager = false});
    ASSERT_TRUE(x11);

    // Each quit is a start of its own, as after each login; the fault showed in most of them.
    constexpr int quits = 3;
    for (int round = 1; round <= quits; ++round) {
        SCOPED_TRACE("quit " + std::to_string(round));
        testing::TemporaryDirectory home;
        testing::FenroProcess fenro(FENRO_BINARY, x11->display(), home.path(),
                                    {{"QT_QPA_PLATFORM", GetParam().qtPlatform}, {"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
        ASSERT_GT(fenro.pid(), 0);
        ASSERT_TRUE(fenro.waitForLog("cold start done", 30s)) << fenro.log();
        // The secret store answered at start: its client is open while the program ends.
        ASSERT_EQ(fenro.log().find("no Secret Service is reachable"), std::string::npos) << fenro.log();
        std::this_thread::sleep_for(1s);
        ASSERT_EQ(testing::signalProgram(fenro.pid(), SIGTERM), 0);
        const auto status = fenro.waitForExit(30s);
        ASSERT_TRUE(status) << "did not end\n" << fenro.log();
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
            << (WIFSIGNALED(*status) ? "ended by signal " + std::to_string(WTERMSIG(*status))
                                     : "exit status " + std::to_string(WEXITSTATUS(*status)))
            << "\n" << fenro.log();
        EXPECT_FALSE(fs::exists(home.path() / "state" / "fenro" / "Fenro_Crash_Latest.log")) << fenro.log();
        EXPECT_NE(fenro.log().find("— Fenro 退出 —"), std::string::npos) << fenro.log();
    }
}

INSTANTIATE_TEST_SUITE_P(Platforms, QuitWithSessionBusOnXvfbTest,
                         ::testing::Values(QuitCase{"Offscreen", "offscreen"}, QuitCase{"Xcb", "xcb"}),
                         [](const ::testing::TestParamInfo<QuitCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace morvane
