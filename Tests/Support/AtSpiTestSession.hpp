#pragma once

#include "Support/X11TestSession.hpp"

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace morvane::testing {

// An accessibility bus of its own for a test, on an X11TestSession's display: a private session
// bus (dbus-daemon), the accessibility bus launcher started on it and switched on there
// (org.a11y.Status IsEnabled; the launcher keeps settings in memory, so the user's own desktop
// setting is never touched), and GTK applications (Tests/Fixtures/GtkAccessibilityFixture.cpp)
// that record each handler they run. While the session lives, this process's
// DBUS_SESSION_BUS_ADDRESS names the private bus, so the backend under test finds it as it finds
// a desktop's. Everything started is ended when the session goes.
//
//   auto x11 = X11TestSession::start();
//   auto bus = AtSpiTestSession::start(*x11);
//   auto app = bus->launchFixture("Editor", 100, 100);   // waits for its window and its elements
//   ... X11TestSession::waitForLine(app, [](auto& l) { return l == "clicked Apply"; });
class AtSpiTestSession {
public:
    // Fails the calling test (and answers nothing) when the buses cannot start.
    static std::unique_ptr<AtSpiTestSession> start(X11TestSession& x11, bool enabled = true);
    ~AtSpiTestSession();
    AtSpiTestSession(const AtSpiTestSession&) = delete;
    AtSpiTestSession& operator=(const AtSpiTestSession&) = delete;

    const std::string& sessionBusAddress() const { return sessionAddress_; }
    // Switches the accessibility bus on or off (org.a11y.Status IsEnabled on the private bus).
    bool setEnabled(bool enabled);

    // Starts the GTK fixture with this title at this root position; waits until its window is
    // managed and its application answers on the accessibility bus. The client's log has the
    // fixture's lines ("ready pid=N", "action new", "clicked Apply", ...).
    // `extra` are more of the fixture's flags (--no-model-accels).
    X11TestSession::Client launchFixture(const std::string& title, int x, int y, int width = 420, int height = 260,
                                         const std::vector<std::string>& extra = {});

    // Starts another GTK application (a Debian package's program, `argv`) on the session's buses
    // with a home of its own (or `home`, its configuration in home/config, as the test's fenro has
    // it); waits until its window is mapped and, with `registeredOnBus`, until it answers on the
    // accessibility bus. Its output goes to the client's log.
    X11TestSession::Client launchApplication(const std::vector<std::string>& argv, bool registeredOnBus = true,
                                             const std::filesystem::path& home = {});

private:
    AtSpiTestSession(X11TestSession& x11) : x11_(x11) {}
    xcb_window_t windowOf(pid_t pid);

    X11TestSession& x11_;
    TemporaryDirectory directory_;
    std::string sessionAddress_;
    pid_t busPid_ = 0;
    pid_t launcherPid_ = 0;
    std::vector<pid_t> applications_;
    std::optional<std::string> previousAddress_;
};

} // namespace morvane::testing
