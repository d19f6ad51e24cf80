#include "PanelMeasures.hpp"

#include "Support/FenroProcess.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <thread>
#include <vector>

namespace xvfbbench {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using morvane::testing::X11TestSession;

static xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

// The managed window of that title (_NET_WM_NAME), if the window manager lists one.
static std::optional<xcb_window_t> listedWindowNamed(xcb_connection_t* c, const std::string& title) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    static const xcb_atom_t clientList = internAtom(c, "_NET_CLIENT_LIST");
    static const xcb_atom_t wmName = internAtom(c, "_NET_WM_NAME");
    static const xcb_atom_t utf8 = internAtom(c, "UTF8_STRING");
    auto* list = xcb_get_property_reply(c, xcb_get_property(c, 0, root, clientList, XCB_ATOM_WINDOW, 0, 4096), nullptr);
    std::optional<xcb_window_t> found;
    if (!list) return found;
    const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(list));
    const int n = xcb_get_property_value_length(list) / 4;
    for (int i = n - 1; i >= 0 && !found; --i) {
        auto* name = xcb_get_property_reply(c, xcb_get_property(c, 0, ids[i], wmName, utf8, 0, 64), nullptr);
        if (name && std::string(static_cast<const char*>(xcb_get_property_value(name)), static_cast<std::size_t>(xcb_get_property_value_length(name))) == title)
            found = ids[i];
        std::free(name);
    }
    std::free(list);
    return found;
}

static bool isViewable(xcb_connection_t* c, xcb_window_t w) {
    auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    return viewable;
}

// The window manager's managed window titled `title` that is on screen, if any.
static std::optional<xcb_window_t> viewableWindowTitled(xcb_connection_t* c, const std::string& title) {
    const auto window = listedWindowNamed(c, title);
    return window && isViewable(c, *window) ? window : std::nullopt;
}

// The settings window opened (by a second start, which hands its request over) and closed (as its
// close button does) `cycles` times in a program of its own that shows its windows on the server:
// the process's size after the first closing and after the last, each once the pool workers that
// the opening started had their five idle seconds.
void measureSettingsCycles(X11TestSession& session, const std::string& binary, int cycles,
                           const std::function<bool(const fs::path&)>& prepareHome) {
    if (cycles <= 0) return;
    morvane::testing::TemporaryDirectory home;
    if (!prepareHome(home.path())) return;
    const std::map<std::string, std::string> environment{{"QT_QPA_PLATFORM", "xcb"}, {"LANG", "en_US.UTF-8"}, {"LC_ALL", "en_US.UTF-8"}};
    morvane::testing::FenroProcess fenro(binary, session.display(), home.path(), environment);
    if (fenro.pid() <= 0 || !fenro.waitForLog("listening=true")) {
        std::printf("  settings: the program did not start\n");
        return;
    }
    const std::string title = "Fenro - Preferences";
    const auto until = [](const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    };
    std::this_thread::sleep_for(6s);
    printProcessSize("settings: before the first opening", readProcessSize(fenro.pid()));
    std::optional<ProcessSize> afterFirst;
    std::vector<double> openMs;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        const long long asked = monotonicNs();
        {
            morvane::testing::FenroProcess second(binary, session.display(), home.path(), environment);
            (void)second.waitForExit(10s);
        }
        std::optional<xcb_window_t> window;
        if (!until([&] { return (window = viewableWindowTitled(session.user(), title)).has_value(); }, 10s)) {
            std::printf("  settings: opening %d showed no window\n", cycle);
            return;
        }
        openMs.push_back(static_cast<double>(monotonicNs() - asked) / 1e6);
        std::this_thread::sleep_for(300ms);
        session.closeWindow(*window);
        if (!until([&] { return !viewableWindowTitled(session.user(), title); }, 5s)) {
            std::printf("  settings: closing %d left the window on screen\n", cycle);
            return;
        }
        if (cycle == 1 || cycle == cycles) {
            std::this_thread::sleep_for(6s);
            const ProcessSize size = readProcessSize(fenro.pid());
            printProcessSize("settings: after closing " + std::to_string(cycle) + (cycle == 1 ? " time" : " times"), size);
            if (cycle == 1) afterFirst = size;
            if (cycle == cycles && cycles > 1)
                std::printf("  settings: from the first closing to the last: %+d threads, %+d fds, %+.1f MB\n", size.threads - afterFirst->threads,
                            size.fds - afterFirst->fds, size.rssMB - afterFirst->rssMB);
        }
    }
    print(Figure{"settings: second start → the window on screen", "ms", openMs});
}

// ---- Panels: the switcher's hotkey and the settings window -----------------------------------

// Polls (every 0.3 ms) until the window of that title is viewable; the milliseconds from `since`,
// or none within `limit`. `known` keeps the window once found: it stays in the tree when hidden.
static std::optional<double> waitViewable(xcb_connection_t* c, const std::string& title, std::optional<xcb_window_t>& known, long long since,
                                   std::chrono::milliseconds limit) {
    while (monotonicNs() - since < std::chrono::duration_cast<std::chrono::nanoseconds>(limit).count()) {
        if (!known) known = listedWindowNamed(c, title);
        if (known && isViewable(c, *known)) return static_cast<double>(monotonicNs() - since) / 1e6;
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return std::nullopt;
}

static bool waitHidden(xcb_connection_t* c, xcb_window_t w, std::chrono::milliseconds limit) {
    const long long start = monotonicNs();
    while (monotonicNs() - start < std::chrono::duration_cast<std::chrono::nanoseconds>(limit).count()) {
        if (!isViewable(c, w)) return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

// Asks the window manager to bring the window to the front, as a pager does.
void activate(xcb_connection_t* c, xcb_window_t window) {
    static const xcb_atom_t active = internAtom(c, "_NET_ACTIVE_WINDOW");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = active;
    message.data.data32[0] = 2;
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, reinterpret_cast<const char*>(&message));
    xcb_flush(c);
}

// openbox with no key bindings of its own, so that Alt+Tab reaches the program's switcher.
std::string switcherFriendlyOpenboxConfig(const fs::path& folder) {
    const auto rc = folder / "openbox-rc.xml";
    std::ofstream(rc) << "<?xml version=\"1.0\"?>\n<openbox_config xmlns=\"http://openbox.org/3.4/rc\">"
                         "<focus><focusNew>yes</focusNew></focus><keyboard></keyboard><mouse></mouse></openbox_config>\n";
    return rc.string();
}

// The switcher's hotkey (Alt held, Tab pressed) → its panel viewable on the server, `rounds` times
// after one warm-up; Escape and the Alt release close it between rounds.
Figure measureSwitcherHotkey(X11TestSession& session, int rounds) {
    Figure figure{"switcher: Alt+Tab → the panel shown", "ms", {}};
    xcb_connection_t* c = session.user();
    const auto alt = session.keycodeOf(0xffe9), tab = session.keycodeOf(0xff09), escape = session.keycodeOf(0xff1b);
    if (!alt || !tab || !escape) return figure;
    std::optional<xcb_window_t> panel;
    for (int round = 0; round <= rounds; ++round) {
        session.key(*alt, true);
        session.sync();
        std::this_thread::sleep_for(20ms);
        const long long pressed = monotonicNs();
        session.key(*tab, true);
        session.sync();
        const auto shown = waitViewable(c, "Window Switcher", panel, pressed, 2000ms);
        session.key(*tab, false);
        session.sync();
        std::this_thread::sleep_for(15ms);
        session.key(*escape, true);
        session.key(*escape, false);
        session.sync();
        std::this_thread::sleep_for(15ms);
        session.key(*alt, false);
        session.sync();
        if (!shown) {
            std::printf("  switcher: round %d showed no panel\n", round + 1);
        } else if (round > 0) {
            figure.samples.push_back(*shown);
        }
        if (panel) waitHidden(c, *panel, 2000ms);
        std::this_thread::sleep_for(150ms);
    }
    return figure;
}

// The path of the running program's single-instance socket under its runtime folder.
static std::optional<fs::path> instanceSocket(const fs::path& home) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(home / "runtime", error)) {
        if (entry.path().extension() == ".instance") return entry.path();
    }
    return std::nullopt;
}

// Asks the running program to reopen as a second start does (its "reopen" line on the instance
// socket); true once the request was written and acknowledged.
static bool sendReopen(const fs::path& socketPath) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socketPath.string();
    if (path.size() >= sizeof address.sun_path) {
        ::close(fd);
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    const char request[] = "reopen\n";
    ok = ok && ::write(fd, request, sizeof request - 1) == static_cast<ssize_t>(sizeof request - 1);
    char answer[16];
    pollfd wait{fd, POLLIN, 0};
    ok = ok && ::poll(&wait, 1, 2000) == 1 && ::read(fd, answer, sizeof answer) > 0;
    ::close(fd);
    return ok;
}

bool showSettingsWindow(X11TestSession& session, const fs::path& home) {
    const auto socketPath = instanceSocket(home);
    if (!socketPath || !sendReopen(*socketPath)) return false;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (viewableWindowTitled(session.user(), "Fenro - Preferences")) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// A reopen request (what a second start sends) → the settings window viewable on the server: the
// first opening builds the window, the later ones show it again. The window is closed through
// the window manager between rounds, as its title bar's button does.
std::pair<Figure, Figure> measureSettingsOpen(X11TestSession& session, const fs::path& home, int rounds) {
    Figure first{"settings window: reopen request → shown, first time", "ms", {}};
    Figure again{"settings window: reopen request → shown again", "ms", {}};
    xcb_connection_t* c = session.user();
    const auto socketPath = instanceSocket(home);
    if (!socketPath) {
        std::printf("  settings: the program has no instance socket\n");
        return {first, again};
    }
    static const xcb_atom_t closeWindow = internAtom(c, "_NET_CLOSE_WINDOW");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // The window is built once in the program's life: only the first opening of the run is a first.
    static bool openedBefore = false;
    for (int round = 0; round <= rounds; ++round) {
        // Looked up afresh: a closed window may come back as another X window.
        std::optional<xcb_window_t> window;
        const long long asked = monotonicNs();
        if (!sendReopen(*socketPath)) {
            std::printf("  settings: round %d: the reopen request was not acknowledged\n", round + 1);
            continue;
        }
        const auto shown = waitViewable(c, "Fenro - Preferences", window, asked, 3000ms);
        if (!shown) {
            std::printf("  settings: round %d showed no window\n", round + 1);
            continue;
        }
        (openedBefore ? again : first).samples.push_back(*shown);
        openedBefore = true;
        std::this_thread::sleep_for(300ms);
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = *window;
        message.type = closeWindow;
        message.data.data32[0] = XCB_CURRENT_TIME;
        message.data.data32[1] = 2;
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, reinterpret_cast<const char*>(&message));
        xcb_flush(c);
        if (!waitHidden(c, *window, 3000ms)) std::printf("  settings: round %d: the window did not close\n", round + 1);
        std::this_thread::sleep_for(200ms);
    }
    return {first, again};
}

} // namespace xvfbbench
