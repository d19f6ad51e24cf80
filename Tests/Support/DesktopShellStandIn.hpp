#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct sd_bus;

namespace morvane::testing {

// The services through which a desktop opens its overview, its launcher and its screenshot, on a
// bus of a test's own, each recording what it was asked: the GNOME Shell (its OverviewActive
// property, "OverviewActive=true" when written true, and ShowApplications), the desktop portal's
// Screenshot interface ("Screenshot interactive=1" when asked interactively), KDE's global
// shortcuts (KWin's component, "invokeShortcut <name>", listing `kwinShortcuts`) and Plasma's shell
// ("activateLauncherMenu"). Needs sd-bus (FENRO_HAVE_SDBUS); without it never ready().
class DesktopShellStandIn {
public:
    struct Serves {
        bool gnomeShell = false;
        bool portalScreenshot = false;
        bool kwin = false;
        bool plasmaShell = false;
        std::vector<std::string> kwinShortcuts{"Overview", "Walk Through Windows"};
    };
    DesktopShellStandIn(const std::string& address, Serves serves);
    ~DesktopShellStandIn();
    DesktopShellStandIn(const DesktopShellStandIn&) = delete;
    DesktopShellStandIn& operator=(const DesktopShellStandIn&) = delete;

    bool ready() const { return ready_; }
    std::vector<std::string> calls() const;
    // Waits until `call` was recorded, at most `timeout`.
    bool waitFor(const std::string& call, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

    struct Handlers;

private:
    void record(std::string call);
    void serve();

    sd_bus* bus_ = nullptr;
    Serves serves_;
    bool overviewActive_ = false;
    bool ready_ = false;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::thread thread_;
};

} // namespace morvane::testing
