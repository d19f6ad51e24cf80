// The real fenro's threads a few seconds after it started on Xvfb with openbox, under a session
// bus of the test's own where a desktop portal answers and a keyring holds the bus name: the
// main thread, the event tap's, the desktop's, Qt's X connection's and Qt's D-Bus connection's,
// and no more. With AI off the keyring is not asked (its client's threads never start), the
// portal is watched once, and the start's short-lived workers are gone.
#include "Platform/Host/GlobalPool.hpp"
#include "Support/DesktopPortalStandIn.hpp"
#include "Support/FenroProcess.hpp"
#include "Support/PrivateBus.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/TestSupport.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>

#include <systemd/sd-bus.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace morvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Holds the keyring's name on the bus and answers nothing of its own: a call gets the bus
// library's unknown-object error. Enough for a client to find a keyring there and start its own
// machinery for it.
class KeyringNameHolder {
public:
    explicit KeyringNameHolder(const std::string& address) {
        if (sd_bus_new(&bus_) < 0) return;
        if (sd_bus_set_address(bus_, address.c_str()) < 0 || sd_bus_set_bus_client(bus_, 1) < 0 || sd_bus_start(bus_) < 0) return;
        if (sd_bus_request_name(bus_, "org.freedesktop.secrets", 0) < 0) return;
        ready_ = true;
        thread_ = std::thread([this] {
            while (!stop_) {
                if (sd_bus_process(bus_, nullptr) > 0) continue;
                (void)sd_bus_wait(bus_, 100'000);
            }
        });
    }
    ~KeyringNameHolder() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (bus_) sd_bus_flush_close_unref(bus_);
    }
    KeyringNameHolder(const KeyringNameHolder&) = delete;
    KeyringNameHolder& operator=(const KeyringNameHolder&) = delete;
    bool ready() const { return ready_; }

private:
    sd_bus* bus_ = nullptr;
    bool ready_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The names of the process's threads, one per thread, the main thread's first. A ThreadSanitizer
// build's runtime keeps a background thread of its own in the program, which it starts without a
// name of its own (it carries the main thread's): that one is the sanitizer's, not the program's,
// and is left out.
std::vector<std::string> threadNames(pid_t pid) {
    const fs::path tasks = fs::path("/proc") / std::to_string(pid) / "task";
    const auto nameOf = [&](const fs::path& task) {
        std::ifstream in(task / "comm");
        std::string name;
        std::getline(in, name);
        return name;
    };
    const std::string mainName = nameOf(tasks / std::to_string(pid));
    std::vector<std::string> names{mainName};
    [[maybe_unused]] bool sanitizersLeftOut = false;
    std::error_code error;
    for (const auto& task : fs::directory_iterator(tasks, error)) {
        if (task.path().filename() == std::to_string(pid)) continue;
        std::string name = nameOf(task.path());
#if defined(__SANITIZE_THREAD__)
        if (!sanitizersLeftOut && name == mainName) {
            sanitizersLeftOut = true;
            continue;
        }
#endif
        names.push_back(std::move(name));
    }
    return names;
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& name : names) out += (out.empty() ? "" : ", ") + name;
    return out;
}

TEST(FenroThreadsOnXvfb, AFewSecondsAfterTheStartFiveThreadsRunNoneOfThemTheHandBacks) {
    auto session = testing::X11TestSession::start();
    ASSERT_TRUE(session);
    const testing::TemporaryDirectory busFolder;
    const testing::PrivateBus bus(busFolder.path());
    ASSERT_FALSE(bus.address.empty()) << "dbus-daemon is needed (scripts/setup)";
    const testing::PortalStandIn portal(bus.address, "hicolor", true, 2);
    ASSERT_TRUE(portal.ready());
    const KeyringNameHolder keyring(bus.address);
    ASSERT_TRUE(keyring.ready());

    const testing::TemporaryDirectory home;
    testing::FenroProcess fenro(FENRO_BINARY, session->display(), home.path(),
                                {{"QT_QPA_PLATFORM", "xcb"}, {"DBUS_SESSION_BUS_ADDRESS", bus.address}});
    ASSERT_GT(fenro.pid(), 0);
    ASSERT_TRUE(fenro.waitForLog("listening=true")) << fenro.log();
    const auto listening = std::chrono::steady_clock::now();
    // The portal is asked (the colour scheme, the icon theme) through the one watcher.
    ASSERT_TRUE(testing::eventually([&] { return portal.reads() >= 2; }, 5s)) << fenro.log();

    // Three seconds after listening began, as the Xvfb benchmark counts them ("a few seconds
    // after the start"), with a grace for a loaded machine: the main thread, the tap's and the
    // desktop connection's readers, and Qt's X and bus readers. The hand-back, ready from the
    // start of delivery, runs on the tap's reader, so no thread of its own runs. The logger's
    // thread, which the session's compatibility line wakes (a timer of the main loop, 1.8 s after
    // the start and later on a loaded machine), ends once it has been idle for its pool's idle
    // time: the count is looked at from then, never before the line was written.
    constexpr std::size_t most = 5;
    std::vector<std::string> names;
    const auto handBackOfItsOwn = [&] { return std::ranges::count(names, std::string("fenro.handback")) > 0; };
    ASSERT_TRUE(fenro.waitForLog("[CompatRadar] ", 5s * testing::slowBuildFactor)) << fenro.log();
    const auto loggerIdle = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::duration<double>(platform::GlobalPool::defaultIdleSeconds));
    std::this_thread::sleep_until(std::max(listening + 3s, std::chrono::steady_clock::now() + loggerIdle));
    const bool settled = testing::eventually(
        [&] {
            names = threadNames(fenro.pid());
            return !names.empty() && names.size() <= most;
        },
        1500ms);
    EXPECT_TRUE(settled) << names.size() << " threads 3 s after listening began: " << joined(names);
    EXPECT_FALSE(handBackOfItsOwn()) << joined(names);
    // And it stays so: nothing is started later for a feature that is off.
    std::this_thread::sleep_for(2s);
    names = threadNames(fenro.pid());
    EXPECT_LE(names.size(), most) << joined(names);
    EXPECT_FALSE(handBackOfItsOwn()) << joined(names);
    EXPECT_FALSE(fenro.waitForExit(0ms)) << "fenro is still running";
}

} // namespace
} // namespace morvane
