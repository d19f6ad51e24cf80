/*
 * Runs a separate D-Bus session bus, with the accessibility bus launched from it, beside an X11
 * test display, and starts programs that use both. Starting a session launches the daemon, learns
 * its address and process id, wakes the accessibility launcher, switches accessibility on or off
 * and then points this process at the new bus. Launched programs get an environment naming that
 * bus and display, and are then polled until their window, and where wanted their accessible
 * elements, can be found by process id. Their process ids are kept so that the destructor can end
 * them before it ends the launcher and the daemon.
 */
#include "Support/AtSpiTestSession.hpp"

#include "Support/ChildProcess.hpp"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>
#include <xcb/xcb.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

extern char** environ;

namespace morvane::testing {

namespace {

using namespace std::chrono_literals;

// Ends a child and reaps it: about one second of polling (200 waits of 5 ms) after SIGTERM, then
// SIGKILL and a blocking wait so that no zombie stays behind.
void endProcess(pid_t pid) {
    if (pid <= 0) return;
    // A stopped process would leave SIGTERM pending, so it is continued first.
    kill(pid, SIGCONT);
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        // Non-zero covers both a reaped child and an error such as a process that is no longer our
        // child; either way there is nothing left to wait for.
        if (waitpid(pid, nullptr, WNOHANG) != 0) return;
        std::this_thread::sleep_for(5ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// A process that is not our child (the daemons fork away): only signalled.
void endForeign(pid_t pid) {
    // Zero means the id was never learned. Passing it to kill would signal this process's whole
    // group, and -1 nearly every process of the user.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    // Signal 0 delivers nothing and only tests whether the process exists; waitpid cannot tell
    // this for a process that is not our child.
    for (int i = 0; i < 200 && kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(5ms);
    if (kill(pid, 0) == 0) kill(pid, SIGKILL);
}

// A connection to the bus at one address, closed at the end of its scope. When any step of
// connecting fails, the pointer is null, so users test it before making a call.
struct Bus {
    sd_bus* bus = nullptr;
    explicit Bus(const std::string& address) {
        if (sd_bus_new(&bus) < 0) return;
        if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0) {
            sd_bus_unref(bus);
            bus = nullptr;
        }
    }
    ~Bus() {
        if (bus) sd_bus_flush_close_unref(bus);
    }
};

// Asks the launcher on the session bus for the accessibility bus's address. The call also makes
// the session bus start the launcher if it is not running yet. An error or an empty answer gives
// nullopt.
std::optional<std::string> accessibilityAddress(sd_bus* bus) {
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    std::optional<std::string> address;
    if (sd_bus_call_method(bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", &error, &reply, "") >= 0) {
        const char* text = nullptr;
        // The text points into the reply, so it is copied before the reply is released.
        if (sd_bus_message_read(reply, "s", &text) >= 0 && text && *text) address = text;
        sd_bus_message_unref(reply);
    }
    sd_bus_error_free(&error);
    return address;
}

// Asks the bus daemon which process owns a name. Names belong to one bus, so the connection must
// be to the bus on which the name was seen. A pid still 0 after reading counts as no answer.
std::optional<pid_t> ownerPid(sd_bus* bus, const char* name) {
    std::uint32_t pid = 0;
    sd_bus_message* reply = nullptr;
    if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetConnectionUnixProcessID", nullptr, &reply, "s", name) < 0)
        return std::nullopt;
    sd_bus_message_read(reply, "u", &pid);
    sd_bus_message_unref(reply);
    if (pid == 0) return std::nullopt;
    return static_cast<pid_t>(pid);
}

// Whether the application of `pid` has registered its elements on the accessibility bus.
bool registered(const std::string& address, pid_t pid) {
    Bus bus(address);
    if (!bus.bus) return false;
    sd_bus_message* reply = nullptr;
    if (sd_bus_call_method(bus.bus, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root", "org.a11y.atspi.Accessible",
                           "GetChildren", nullptr, &reply, "") < 0)
        return false;
    bool found = false;
    if (sd_bus_message_enter_container(reply, 'a', "(so)") >= 0) {
        const char *name = nullptr, *path = nullptr;
        // Each child of the registry root is a bus name and an object path. The name alone leads
        // to the process, and a failed lookup compares unequal to the pid, so the search goes on.
        while (!found && sd_bus_message_read(reply, "(so)", &name, &path) > 0) {
            found = ownerPid(bus.bus, name) == pid;
        }
    }
    sd_bus_message_unref(reply);
    return found;
}

// Copies this process's environment with the given NAME=value entries put in place of those of the
// same name. With "DISPLAY=:5" given, an inherited "DISPLAY=:0" yields the name "DISPLAY=", which
// begins the given entry, so the old one is dropped. Keeping the equals sign in the name stops
// DISPLAY from matching a longer name that starts the same way.
std::vector<std::string> environmentWith(const std::vector<std::string>& replaced) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const auto name = entry.substr(0, entry.find('=') + 1);
        // These three are dropped even when not replaced: inherited values could send a child to
        // another accessibility bus or change whether it loads its bridge.
        bool drop = name == "AT_SPI_BUS_ADDRESS=" || name == "NO_AT_BRIDGE=" || name == "GTK_MODULES=";
        for (const auto& r : replaced) drop = drop || r.rfind(name, 0) == 0;
        if (!drop) environment.push_back(entry);
    }
    environment.insert(environment.end(), replaced.begin(), replaced.end());
    return environment;
}

} // namespace

std::unique_ptr<AtSpiTestSession> AtSpiTestSession::start(X11TestSession& x11, bool enabled) {
    std::unique_ptr<AtSpiTestSession> session(new AtSpiTestSession(x11));
    // The bus and what it starts (the launcher, its own bus and registry) see this display and
    // keep their settings in memory.
    const auto addressFile = session->directory_.path() / "address";
    const auto log = session->directory_.path() / "bus.log";
    // The shell receives the file's path as $0, so the path needs no quoting inside the script.
    // The daemon writes its address first and its process id second.
    const pid_t starter = spawnLogged({"sh", "-c", "exec dbus-daemon --session --fork --print-address=1 --print-pid=1 >\"$0\"",
                                       addressFile.string()},
                                      environmentWith({"DISPLAY=" + x11.display(), "GSETTINGS_BACKEND=memory",
                                                       "XDG_RUNTIME_DIR=" + session->directory_.path().string()}),
                                      log);
    if (starter == 0) {
        ADD_FAILURE() << "dbus-daemon could not start (scripts/setup installs it)";
        return nullptr;
    }
    // With --fork the started process exits once the daemon is in the background, so this wait
    // reaps it and also holds back the reading of the file until both lines are there.
    waitpid(starter, nullptr, 0);
    if (FILE* in = std::fopen(addressFile.c_str(), "r")) {
        char line[512] = {};
        if (std::fgets(line, sizeof line, in)) session->sessionAddress_ = std::string(line, std::strcspn(line, "\n"));
        if (std::fgets(line, sizeof line, in)) session->busPid_ = static_cast<pid_t>(std::atoi(line));
        std::fclose(in);
    }
    if (session->sessionAddress_.empty()) {
        ADD_FAILURE() << "dbus-daemon gave no address (scripts/setup installs it)";
        return nullptr;
    }
    {
        Bus bus(session->sessionAddress_);
        // Asking for the address comes before the owner lookup because it is what brings the
        // launcher up; before that, the name might have no owner.
        if (!bus.bus || !accessibilityAddress(bus.bus)) {
            ADD_FAILURE() << "the accessibility bus launcher did not start (scripts/setup installs at-spi2-core)";
            return nullptr;
        }
        session->launcherPid_ = ownerPid(bus.bus, "org.a11y.Bus").value_or(0);
    }
    if (!session->setEnabled(enabled)) {
        ADD_FAILURE() << "the accessibility bus could not be switched " << (enabled ? "on" : "off");
        return nullptr;
    }
    // The old value is saved before it is overwritten, so that the destructor can restore it, or
    // remove the variable if there was none.
    if (const char* previous = std::getenv("DBUS_SESSION_BUS_ADDRESS")) session->previousAddress_ = previous;
    setenv("DBUS_SESSION_BUS_ADDRESS", session->sessionAddress_.c_str(), 1);
    return session;
}

AtSpiTestSession::~AtSpiTestSession() {
    // Programs go first, while the buses they talk to still run; the daemon that carries the
    // launcher goes last.
    for (pid_t pid : applications_) endProcess(pid);
    if (previousAddress_) {
        setenv("DBUS_SESSION_BUS_ADDRESS", previousAddress_->c_str(), 1);
    } else {
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    endForeign(launcherPid_);
    endForeign(busPid_);
}

bool AtSpiTestSession::setEnabled(bool enabled) {
    Bus bus(sessionAddress_);
    if (!bus.bus) return false;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    // The "b" type is read as an int from the variable arguments, hence 1 or 0 and not a bool.
    const int r = sd_bus_set_property(bus.bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Status", "IsEnabled", &error, "b",
                                      enabled ? 1 : 0);
    sd_bus_error_free(&error);
    return r >= 0;
}

// Finds a window through the list that the window manager keeps on the root window, so a window
// counts only once it is managed. Returns the first whose _NET_WM_PID equals the pid, or 0 if
// there is none.
xcb_window_t AtSpiTestSession::windowOf(pid_t pid) {
    xcb_connection_t* c = x11_.user();
    const auto atom = [&](const char* name) {
        auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(reply);
        return a;
    };
    const xcb_atom_t clientList = atom("_NET_CLIENT_LIST"), wmPid = atom("_NET_WM_PID");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto* list = xcb_get_property_reply(c, xcb_get_property(c, 0, root, clientList, XCB_ATOM_WINDOW, 0, 1024), nullptr);
    xcb_window_t found = 0;
    if (list) {
        const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(list));
        // The length is in bytes and each window id takes four, so 12 bytes mean three windows.
        // The request above reads at most 1024 ids.
        const int count = xcb_get_property_value_length(list) / 4;
        for (int i = 0; i < count && !found; ++i) {
            auto* p = xcb_get_property_reply(c, xcb_get_property(c, 0, windows[i], wmPid, XCB_ATOM_CARDINAL, 0, 1), nullptr);
            // A window without the property gives a reply of length 0, so the length is checked
            // before the value is read.
            if (p && xcb_get_property_value_length(p) == 4 && *static_cast<const std::uint32_t*>(xcb_get_property_value(p)) == std::uint32_t(pid))
                found = windows[i];
            std::free(p);
        }
        std::free(list);
    }
    return found;
}

// Starts the GTK fixture and waits in two stages: for its "ready" line, then for its window and
// accessible elements. A failure is recorded in the test but the client is still returned, so
// callers may get one without a window.
X11TestSession::Client AtSpiTestSession::launchFixture(const std::string& title, int x, int y, int width, int height,
                                                       const std::vector<std::string>& extra) {
    X11TestSession::Client client;
    client.log = directory_.path() / ("gtk-" + std::to_string(applications_.size()) + ".log");
    // Width 300, height 200, x 10 and y 20 give "300x200+10+20".
    const std::string geometry =
        std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" + std::to_string(y);
    std::vector<std::string> argv{FENRO_GTK_FIXTURE, "--output", client.log.string(), "--title", title, "--geometry", geometry};
    argv.insert(argv.end(), extra.begin(), extra.end());
    client.pid = spawnLogged(argv,
                             environmentWith({"DISPLAY=" + x11_.display(), "DBUS_SESSION_BUS_ADDRESS=" + sessionAddress_,
                                              "GSETTINGS_BACKEND=memory", "GDK_BACKEND=x11",
                                              "XDG_RUNTIME_DIR=" + directory_.path().string()}),
                             directory_.path() / "applications.log");
    if (client.pid == 0) {
        ADD_FAILURE() << "the GTK fixture could not start";
        return client;
    }
    // Recorded before any waiting, so that a fixture that never gets ready is still ended with the
    // session.
    applications_.push_back(client.pid);
    if (!X11TestSession::waitForLine(client, [](const std::string& line) { return line.rfind("ready", 0) == 0; }, 10s)) {
        ADD_FAILURE() << "the GTK fixture did not get ready";
        return client;
    }
    std::optional<std::string> address;
    {
        Bus bus(sessionAddress_);
        if (bus.bus) address = accessibilityAddress(bus.bus);
    }
    // Window and registration appear independently, so both are looked up again on each try.
    // Without an address the condition cannot become true.
    const bool ok = eventually([&] {
        client.window = windowOf(client.pid);
        return client.window != 0 && address && registered(*address, client.pid);
    }, 10s);
    if (!ok) ADD_FAILURE() << "the GTK fixture's window or elements did not appear";
    return client;
}

// Starts any program with its own home, config and data directories. Passing the same home to two
// launches lets the second find what the first stored; an empty path gives a directory numbered by
// the programs started so far, such as "home-0". With registeredOnBus false, only the window is
// awaited, which suits a session with accessibility off.
X11TestSession::Client AtSpiTestSession::launchApplication(const std::vector<std::string>& argv, bool registeredOnBus,
                                                           const std::filesystem::path& givenHome) {
    X11TestSession::Client client;
    const std::string index = std::to_string(applications_.size());
    client.log = directory_.path() / ("application-" + index + ".log");
    const auto home = givenHome.empty() ? directory_.path() / ("home-" + index) : givenHome;
    std::filesystem::create_directories(home / "config");
    std::filesystem::create_directories(home / "data");
    client.pid = spawnLogged(argv,
                             environmentWith({"DISPLAY=" + x11_.display(), "DBUS_SESSION_BUS_ADDRESS=" + sessionAddress_,
                                              "GSETTINGS_BACKEND=memory", "GDK_BACKEND=x11", "HOME=" + home.string(),
                                              "XDG_CONFIG_HOME=" + (home / "config").string(), "XDG_DATA_HOME=" + (home / "data").string(),
                                              "XDG_RUNTIME_DIR=" + directory_.path().string()}),
                             client.log);
    if (client.pid == 0) {
        ADD_FAILURE() << argv.front() << " could not start";
        return client;
    }
    applications_.push_back(client.pid);
    std::optional<std::string> address;
    if (registeredOnBus) {
        Bus bus(sessionAddress_);
        if (bus.bus) address = accessibilityAddress(bus.bus);
    }
    const bool ok = eventually([&] {
        client.window = windowOf(client.pid);
        return client.window != 0 && (!registeredOnBus || (address && registered(*address, client.pid)));
    }, 15s);
    if (!ok) ADD_FAILURE() << argv.front() << ": its window or elements did not appear";
    return client;
}

} // namespace morvane::testing
