#pragma once

#include "Support/TemporaryDirectory.hpp"

#include <xcb/xcb.h>

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace morvane::testing {

// How a stroke moves: the pause before each move, the rest at each corner, and with
// `pixelsApart` one move for about that many pixels rather than 15 moves a piece.
struct StrokePace {
    std::chrono::milliseconds step{8};
    std::chrono::milliseconds cornerRest{0};
    int pixelsApart = 0;
};

// An X session of its own for a test: Xvfb on a display number no other test holds, a window
// manager (openbox, or the fixture window manager of Tests/Fixtures/X11WindowManagerFixture.cpp), and
// client fixtures (Tests/Fixtures/X11ClientFixture.cpp) that record the events they receive. A
// second connection acts as the user, driving the pointer and the keyboard through XTest.
// Everything started is ended when the session goes.
class X11TestSession {
public:
    struct Options {
        bool windowManager = true;
        // openbox gives the focus to another window when the focused one goes; without that
        // fallback the session runs the fixture window manager, which leaves the focus nowhere.
        bool focusFallback = true;
        int width = 1280;
        int height = 800;
        // An openbox configuration file of the test's own (the system one binds Alt+Tab, which
        // the program's switcher grabs).
        std::string openboxConfigFile;
    };
    // Fails the calling test (and answers nothing) when Xvfb or openbox cannot start.
    static std::unique_ptr<X11TestSession> start(Options options);
    static std::unique_ptr<X11TestSession> start() { return start(Options{}); }
    ~X11TestSession();
    X11TestSession(const X11TestSession&) = delete;
    X11TestSession& operator=(const X11TestSession&) = delete;

    // ":N".
    const std::string& display() const { return display_; }
    pid_t serverPid() const { return serverPid_; }
    // Ends the X server (the fault of a server that goes away).
    void killServer();
    // Kills the window manager (SIGKILL, as a crash) and, with `restart`, starts the same one
    // again and waits until it manages the windows.
    void killWindowManager(bool restart);

    struct Client {
        pid_t pid = 0;
        xcb_window_t window = 0;
        std::filesystem::path log;
    };
    // Starts a fixture window with this WM_CLASS class and root geometry; waits until mapped
    // and managed. `extra` are more of the fixture's flags (--on-close stay).
    Client launchClient(const std::string& windowClass, int x, int y, int width, int height,
                        const std::string& title = "Fixture", const std::vector<std::string>& extra = {});
    // The lines the fixture recorded so far.
    static std::vector<std::string> lines(const Client& client);
    // Waits until a recorded line satisfies `match`; answers it.
    static std::optional<std::string> waitForLine(const Client& client, const std::function<bool(const std::string&)>& match,
                                                  std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));
    // The recorded lines that start with `prefix`.
    static std::vector<std::string> linesStartingWith(const Client& client, const std::string& prefix);

    // The window the window manager names active (_NET_ACTIVE_WINDOW), none when it names none.
    xcb_window_t activeWindow();
    // The managed windows as the window manager stacks them, bottom first
    // (_NET_CLIENT_LIST_STACKING).
    std::vector<xcb_window_t> stackingOrder();
    // Asks the window manager to close the window (_NET_CLOSE_WINDOW), as its close button would.
    void closeWindow(xcb_window_t window);
    // The virtual desktop on show (_NET_CURRENT_DESKTOP), and a pager's request to show another.
    std::uint32_t currentDesktop();
    void showDesktop(std::uint32_t desktop);
    // Asks the window manager to minimise the window (WM_CHANGE_STATE to IconicState), as its
    // minimise button would.
    void minimiseWindow(xcb_window_t window);

    // The user's connection: XTest input as a person would give it.
    void moveTo(int x, int y);
    void button(unsigned xbutton, bool press);
    // Where the server has the pointer. While a grab holds the device frozen (a press not yet
    // answered) the server queues the moves and this stays where the pointer was.
    std::pair<int, int> pointerPosition();
    // Moves to (x, y) and waits until the server has moved the pointer there: after a press a
    // grab froze the device for, that is once the press was answered. False after the timeout.
    bool moveOnceThePointerIsLetGo(int x, int y, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
    void key(unsigned keycode, bool press);
    // The keys the server has down, as keycodes.
    std::vector<unsigned> keysHeld();
    // One stroke through `corners` (offsets from (cx, cy)) with `xbutton` held, in small steps as
    // a hand moves.
    void drawStroke(int cx, int cy, const std::vector<std::pair<int, int>>& corners, unsigned xbutton, StrokePace pace = {});
    // The keycode that carries `keysym` at its first level on the live layout.
    std::optional<unsigned> keycodeOf(unsigned keysym);
    // Waits until the server processed everything sent so far on the user's connection.
    void sync();
    // Waits until the window manager has handled every event the server sent it so far (what a
    // press made it do, say): it answers a frame-extents request, which reaches it after them.
    // False after the timeout.
    bool windowManagerCaughtUp(std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
    xcb_connection_t* user() const { return user_; }
    // Selects XInput 2 events (`mask`, of every master device) on the root for connection `c`,
    // asking the extension's version first, and waits until the server has it.
    static void selectOnRoot(xcb_connection_t* c, std::uint32_t mask);
    // Runs a program of the X tools (setxkbmap, xrandr) against this display; true on success.
    bool runTool(const std::vector<std::string>& argv);
    // Starts a program on this display (a tray host) that lives until the session ends; 0 when
    // it cannot start.
    pid_t launchProgram(const std::vector<std::string>& argv);

private:
    X11TestSession() = default;
    pid_t spawn(const std::vector<std::string>& argv, int keepFd = -1);
    // Sends the window manager the client message `type` about `window` with its first two data
    // words, as a pager or the window's own buttons do, and waits until the server has it.
    void askWindowManager(xcb_window_t window, const char* type, std::uint32_t first, std::uint32_t second = 0);

    TemporaryDirectory directory_;
    std::string display_;
    pid_t serverPid_ = 0;
    pid_t windowManagerPid_ = 0;
    std::vector<std::string> windowManagerCommand_;
    std::vector<pid_t> clients_;
    xcb_connection_t* user_ = nullptr;
};

// How many times longer a sanitizer's build takes for the same work: the waits that give the
// program time to catch up on a flood of input grow by it (time bounds that are the point of a
// test do not).
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
inline constexpr int slowBuildFactor = 8;
#else
inline constexpr int slowBuildFactor = 1;
#endif

// Polls `done` until it holds or the time-out passes.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

} // namespace morvane::testing
