// The real program on a desktop whose session bus takes every connection and never answers (a
// bus that hangs): the start does not wait for it. The tap listens, the windows show and the log
// says which bus did not answer, within a few seconds instead of after the bus library's own limit;
// a quit then ends cleanly.
#include "Support/ChildProcess.hpp"
#include "Support/FenroProcess.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace morvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A Unix socket that accepts every connection and never writes a byte to any of them.
class SilentBus {
public:
    explicit SilentBus(const fs::path& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 64) != 0) return;
        listening_ = true;
        thread_ = std::thread([this] {
            while (!stop_) {
                const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0) continue;
                held_.push_back(client);
                ++accepted_;
            }
        });
    }
    ~SilentBus() {
        stop_ = true;
        if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        for (int client : held_) ::close(client);
        if (fd_ >= 0) ::close(fd_);
    }
    SilentBus(const SilentBus&) = delete;
    SilentBus& operator=(const SilentBus&) = delete;

    bool listening() const { return listening_; }
    std::size_t accepted() const { return accepted_; }

private:
    int fd_ = -1;
    bool listening_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> accepted_{0};
    std::vector<int> held_; // the accepting thread's until it is joined
    std::thread thread_;
};

std::string windowTree(const std::string& display) {
    std::string output;
    if (FILE* pipe = ::popen(("xwininfo -root -tree -display " + display + " 2>/dev/null").c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
        ::pclose(pipe);
    }
    return output;
}

class SilentSessionBusOnXvfbTest : public ::testing::TestWithParam<const char*> {};

TEST_P(SilentSessionBusOnXvfbTest, TheStartAndTheQuitGoOnWithinSecondsAndTheLogNamesTheBus) {
    auto x11 = testing::X11TestSession::start({.windowManager = true});
    ASSERT_TRUE(x11);
    testing::TemporaryDirectory home;
    fs::create_directories(home.path() / "runtime");
    fs::permissions(home.path() / "runtime", fs::perms::owner_all);
    const fs::path socket = home.path() / "runtime" / "bus";
    SilentBus bus(socket);
    ASSERT_TRUE(bus.listening());

    const auto started = std::chrono::steady_clock::now();
    testing::FenroProcess fenro(FENRO_BINARY, x11->display(), home.path(),
                                {{"QT_QPA_PLATFORM", GetParam()}, {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socket.string()}},
                                testing::FenroProcess::User::newUser);
    ASSERT_GT(fenro.pid(), 0);
    // sd-bus alone would wait 90 s for the greeting, and Qt's bus library without any limit.
    ASSERT_TRUE(fenro.waitForLog("cold start done", 15s)) << fenro.log();
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_LT(took, 10s) << fenro.log();
    EXPECT_NE(fenro.log().find("cold start done listening=true"), std::string::npos) << fenro.log();
    EXPECT_NE(fenro.log().find("the D-Bus bus at unix:path=" + socket.string() + " took the connection but did not answer"), std::string::npos)
        << fenro.log();
    EXPECT_GT(bus.accepted(), 0u) << "the program did try the bus";
    if (std::string_view(GetParam()) == "xcb") {
        // The walkthrough and the card are on screen, not held behind the bus.
        EXPECT_TRUE(testing::eventually([&] { return windowTree(x11->display()).find("(\"fenro\"") != std::string::npos; }, 5s))
            << windowTree(x11->display());
    }
    // Nor does the bus hold the quit.
    ASSERT_EQ(testing::signalProgram(fenro.pid(), SIGTERM), 0);
    const auto status = fenro.waitForExit(15s);
    ASSERT_TRUE(status) << "did not end\n" << fenro.log();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << fenro.log();
}

INSTANTIATE_TEST_SUITE_P(Platforms, SilentSessionBusOnXvfbTest, ::testing::Values("offscreen", "xcb"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
} // namespace morvane
