/*
 * Runs a private X server, a window manager and client programs as child processes, and drives
 * them through one xcb connection that plays the user. They are brought up in that order, since
 * each needs the one before, and the stored display name is what later children get in their
 * environment. Input goes out through XTest, window management through root properties and client
 * messages, and what a client received is read back from its log file. The other processes work at
 * their own pace, so the code either makes a round trip to the server or polls with a deadline.
 */
#include "Support/X11TestSession.hpp"

#include "Support/ChildProcess.hpp"

#include <gtest/gtest.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

// POSIX leaves this declaration to the program; spawn copies the variables from here.
extern char** environ;

namespace morvane::testing {

namespace {

// Asks with SIGTERM and tries to reap the child 200 times, 5 ms apart, so for about a second; then
// SIGKILL, which cannot be caught, lets the blocking wait end. A pid of 0 or less stands for
// nothing started and must not reach kill, where 0 means the caller's whole process group.
void endProcess(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// The window manager's check window (_NET_SUPPORTING_WM_CHECK); 0 when none is named.
xcb_window_t windowManagerCheck(xcb_connection_t* c, xcb_window_t root) {
    const char name[] = "_NET_SUPPORTING_WM_CHECK";
    auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    if (!atom) return 0;
    // Offset and length count 32-bit units, so this asks for one window id. A property that is not
    // set still brings a reply, with an empty value, which the length check below turns into 0.
    auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
    std::free(atom);
    xcb_window_t check = 0;
    if (reply && xcb_get_property_value_length(reply) == 4) check = *static_cast<xcb_window_t*>(xcb_get_property_value(reply));
    std::free(reply);
    return check;
}

// Enough on a fresh server, where no earlier window manager can have left its name behind; after a
// kill, liveWindowManagerCheck is needed.
bool hasWindowManager(xcb_connection_t* c, xcb_window_t root) { return windowManagerCheck(c, root) != 0; }

// The check window the root names, while it is alive: a window manager's check window names
// itself; the root keeps naming a killed one's, whose window is gone.
xcb_window_t liveWindowManagerCheck(xcb_connection_t* c, xcb_window_t root) {
    // Say the root names 0x400003. If that window exists and names 0x400003 itself, it is the
    // answer; if it is gone, the second lookup gets no reply, gives 0, and so does this.
    const xcb_window_t check = windowManagerCheck(c, root);
    return check != 0 && windowManagerCheck(c, check) == check ? check : 0;
}

// Display numbers come from one counter that every test process on the machine shares, going
// up and wrapping far above where people's own servers sit. Left to pick (-displayfd alone), Xvfb
// takes the lowest free number, and a server a test has just ended frees its number at once: a
// program of that test still starting, or a later connection of it, would then reach another
// test's new server, run there and end with that test rather than with its own.
int nextDisplayNumber() {
    constexpr int first = 200, last = 30000;
    const int fd = ::open("/tmp/fenro-tests-x11-displays", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // Without the file the process id spreads the tests over the range: pid 30000 gives 200 +
    // 30000 % 29800 = 400.
    if (fd < 0) return first + static_cast<int>(::getpid() % (last - first));
    (void)::flock(fd, LOCK_EX);
    char text[16] = {};
    // One byte less than the buffer is read, so the zero-filled array stays terminated for atoi.
    const ssize_t size = ::pread(fd, text, sizeof text - 1, 0);
    int number = size > 0 ? std::atoi(text) : 0;
    // An empty or unreadable file gives 0, and counting starts again at 200.
    if (number < first || number >= last) number = first;
    // Always as wide, so that it overwrites the last one whole; a failed write makes the next
    // test start over at the first number, which the retry in `start` copes with.
    char next[16];
    // The file holds the number to hand out next. After 29999 it becomes 0000000200, so 30000
    // itself is not used; atoi reads base ten whatever the leading zeros.
    const int length = std::snprintf(next, sizeof next, "%010d", number + 1 < last ? number + 1 : first);
    (void)!::pwrite(fd, next, static_cast<std::size_t>(length), 0);
    ::close(fd); // and with it the lock
    return number;
}

} // namespace

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // One more look after the deadline, so that a condition that came true during the last sleep
    // still counts, and a zero timeout still tests once.
    return done();
}

// The child gets this process's environment with DISPLAY replaced by the session's, so it cannot
// land on the screen the tests were started from. While display_ is empty, as when Xvfb itself is
// started, the variable is left out altogether. Callers take 0 to mean that the program did not
// start.
pid_t X11TestSession::spawn(const std::vector<std::string>& argv, int keepFd) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "DISPLAY=", 8) != 0) environment.emplace_back(*e);
    }
    if (!display_.empty()) environment.push_back("DISPLAY=" + display_);
    (void)keepFd;
    return spawnLogged(argv, environment, directory_.path() / "processes.log");
}

// A failure after the server is up can simply return: the unique_ptr destroys the half-built
// session, whose destructor ends whatever was stored so far. Each pid must therefore go into its
// member as soon as it is known.
std::unique_ptr<X11TestSession> X11TestSession::start(Options options) {
    std::unique_ptr<X11TestSession> session(new X11TestSession());
    const std::string screen = std::to_string(options.width) + "x" + std::to_string(options.height) + "x24";
    // A number another server holds makes Xvfb end at once: the next one is tried.
    for (int attempt = 0; attempt < 20 && session->display_.empty(); ++attempt) {
        int fds[2];
        if (pipe(fds) != 0) {
            ADD_FAILURE() << "pipe failed";
            return nullptr;
        }
        // The write end stays open in the child (no close-on-exec); Xvfb writes its number there
        // once it listens.
        const std::string wanted = std::to_string(nextDisplayNumber());
        // The number is given outright, and -displayfd serves to report when the server is ready.
        // -noreset keeps the server from resetting itself when its last connection closes.
        const pid_t server = session->spawn({"Xvfb", ":" + wanted, "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                                             "-nolisten", "tcp", "-noreset"},
                                            fds[1]);
        // While the parent kept this end open, the read below would see no end of file from a
        // server that died, and a failed attempt would cost the full five seconds.
        close(fds[1]);
        if (server == 0) {
            close(fds[0]);
            ADD_FAILURE() << "Xvfb could not start (scripts/setup installs it)";
            return nullptr;
        }
        std::string number;
        pollfd pfd{fds[0], POLLIN, 0};
        char buffer[32];
        // The number may arrive in pieces, so bytes are gathered up to the newline. Five seconds
        // of silence, or the end of file a dead server causes, also ends the wait; an empty number
        // then matches nothing.
        while (poll(&pfd, 1, 5000) > 0) {
            const ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            number.append(buffer, static_cast<std::size_t>(n));
            if (number.find('\n') != std::string::npos) break;
        }
        close(fds[0]);
        while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
        // Setting display_ is what ends the attempts; any other answer ends this server and takes
        // the next number.
        if (number == wanted) {
            session->serverPid_ = server;
            session->display_ = ":" + number;
        } else {
            endProcess(server);
        }
    }
    if (session->display_.empty()) {
        ADD_FAILURE() << "Xvfb did not start on any of 20 display numbers";
        return nullptr;
    }
    // xcb_connect does not return null on failure: the error has to be asked for, and the object
    // still needs the disconnect that the destructor gives it.
    session->user_ = xcb_connect(session->display_.c_str(), nullptr);
    if (xcb_connection_has_error(session->user_)) {
        ADD_FAILURE() << "cannot connect to " << session->display_;
        return nullptr;
    }
    if (options.windowManager) {
        const bool openbox = options.focusFallback;
        std::vector<std::string> command{"openbox", "--sm-disable"};
        if (!options.openboxConfigFile.empty()) command.insert(command.end(), {"--config-file", options.openboxConfigFile});
        // Kept so that killWindowManager can start the same program again with the same
        // configuration.
        session->windowManagerCommand_ = openbox ? command : std::vector<std::string>{FENRO_X11_WM_FIXTURE};
        session->windowManagerPid_ = session->spawn(session->windowManagerCommand_);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(session->user_)).data->root;
        if (!eventually([&] { return hasWindowManager(session->user_, root); }, std::chrono::milliseconds(5000))) {
            ADD_FAILURE() << (openbox ? "openbox did not start (scripts/setup installs it)" : "the fixture window manager did not start");
            return nullptr;
        }
        // openbox announces itself before it finished starting, and drops the requests that
        // arrive meanwhile: a window mapped then would never be managed.
        if (openbox) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    return session;
}

// Clients go first, while the window manager and the server still run, so that they can end in
// their own way instead of losing their connection. Pids of 0 are passed over. The directory
// holding the logs is a member, so it outlasts these processes.
X11TestSession::~X11TestSession() {
    for (pid_t pid : clients_) endProcess(pid);
    if (user_) xcb_disconnect(user_);
    endProcess(windowManagerPid_);
    endProcess(serverPid_);
}

// Clearing the pid keeps the destructor from signalling a number the system may have given to
// another process. The connection object in user_ stays until the destructor, though its server is
// gone.
void X11TestSession::killServer() {
    endProcess(serverPid_);
    serverPid_ = 0;
}

void X11TestSession::killWindowManager(bool restart) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(user_)).data->root;
    if (windowManagerPid_ > 0) {
        // endProcess would begin with SIGTERM and give the window manager the chance to tidy up; a
        // crash does not.
        kill(windowManagerPid_, SIGKILL);
        waitpid(windowManagerPid_, nullptr, 0);
        windowManagerPid_ = 0;
    }
    // The server frees the killed one's windows once it sees its connection close; the root keeps
    // naming its check window. The new one may get the same window id, so it is known by a check
    // window that is alive, not by a new id.
    if (!eventually([&] { return liveWindowManagerCheck(user_, root) == 0; }, std::chrono::milliseconds(5000))) {
        ADD_FAILURE() << "the killed window manager's windows stayed";
    }
    if (!restart || windowManagerCommand_.empty()) return;
    windowManagerPid_ = spawn(windowManagerCommand_);
    if (!eventually([&] { return liveWindowManagerCheck(user_, root) != 0; }, std::chrono::milliseconds(5000))) {
        ADD_FAILURE() << "the window manager did not start again";
    }
    // The same grace as in start, but here given to either window manager.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// The fixture reports through its log: the line starting with "ready" carries the window id, and
// one starting with "configure" shows that the window was placed. The log is named after the size
// of clients_, which only grows, so two clients of a session do not share one.
X11TestSession::Client X11TestSession::launchClient(const std::string& windowClass, int x, int y, int width, int height,
                                                   const std::string& title, const std::vector<std::string>& extra) {
    Client client;
    client.log = directory_.path() / ("client-" + std::to_string(clients_.size()) + ".log");
    // A 300 by 200 window at (40, 60) becomes "300x200+40+60".
    const std::string geometry =
        std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" + std::to_string(y);
    std::vector<std::string> argv{FENRO_X11_FIXTURE, "--output", client.log.string(), "--class", windowClass, "--title", title,
                                  "--geometry", geometry};
    argv.insert(argv.end(), extra.begin(), extra.end());
    client.pid = spawn(argv);
    clients_.push_back(client.pid);
    const auto ready = waitForLine(client, [](const std::string& line) { return line.rfind("ready", 0) == 0; },
                                   std::chrono::milliseconds(5000));
    // The test is marked as failed but goes on with a client whose window is 0. Signal 0 in the
    // message below sends nothing and only asks whether the process exists.
    if (!ready) {
        std::ifstream log(directory_.path() / "processes.log");
        ADD_FAILURE() << "the fixture did not map its window; the processes said:\n" << std::string(std::istreambuf_iterator<char>(log), {})
                      << "\nfixture " << FENRO_X11_FIXTURE << " pid " << client.pid << " alive " << (kill(client.pid, 0) == 0)
                      << " log " << client.log;
        return client;
    }
    // Base 16 accepts the 0x prefix, so a line like "ready 0x400001" gives 0x400001.
    client.window = static_cast<xcb_window_t>(std::strtoul(ready->c_str() + ready->find("0x"), nullptr, 16));
    // Managed: the window manager framed it and placed it where it asked.
    waitForLine(client, [](const std::string& line) { return line.rfind("configure", 0) == 0; },
                std::chrono::milliseconds(2000));
    // The result of the wait above is not looked at: without a "configure" line the launch still
    // succeeds, two seconds later.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return client;
}

// Reads the whole log afresh each time. A file the fixture has not created yet gives no lines, so
// polling can begin right after the start.
std::vector<std::string> X11TestSession::lines(const Client& client) {
    std::vector<std::string> result;
    std::ifstream in(client.log);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

std::vector<std::string> X11TestSession::linesStartingWith(const Client& client, const std::string& prefix) {
    std::vector<std::string> result;
    for (auto& line : lines(client)) {
        // Searching backwards from position 0 can match only at the start of the line; an empty
        // prefix takes every line.
        if (line.rfind(prefix, 0) == 0) result.push_back(line);
    }
    return result;
}

// Each poll scans from the first line, so a line recorded before the call matches too. To wait for
// a second event of the same kind, `match` must tell it from the first, and it must not count its
// calls, since it sees the same lines again.
std::optional<std::string> X11TestSession::waitForLine(const Client& client, const std::function<bool(const std::string&)>& match,
                                                       std::chrono::milliseconds timeout) {
    std::optional<std::string> found;
    eventually(
        [&] {
            for (auto& line : lines(client)) {
                if (match(line)) {
                    found = line;
                    return true;
                }
            }
            return false;
        },
        timeout);
    return found;
}

void X11TestSession::moveTo(int x, int y) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(user_)).data->root;
    // A detail of 0 makes the coordinates absolute on this root; 1 would make them relative to the
    // pointer.
    xcb_test_fake_input(user_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, static_cast<int16_t>(x),
                        static_cast<int16_t>(y), 0);
    sync();
}

std::pair<int, int> X11TestSession::pointerPosition() {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(user_)).data->root;
    auto* reply = xcb_query_pointer_reply(user_, xcb_query_pointer(user_, root), nullptr);
    // No point on the screen has these coordinates, so a lost reply cannot pass for a position.
    if (!reply) return {-1, -1};
    const std::pair<int, int> at{reply->root_x, reply->root_y};
    std::free(reply);
    return at;
}

// The move is sent once, since a frozen device keeps it queued, and only the position is polled.
// The target must lie on the screen: the server holds the pointer within it, so a point outside
// would run into the timeout.
bool X11TestSession::moveOnceThePointerIsLetGo(int x, int y, std::chrono::milliseconds timeout) {
    moveTo(x, y);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (pointerPosition() != std::pair{x, y}) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Buttons carry X numbers: 1 is left, 2 middle and 3 right in the default mapping. A press stays
// in force for all later input until its release is sent.
void X11TestSession::button(unsigned xbutton, bool press) {
    xcb_test_fake_input(user_, press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, static_cast<uint8_t>(xbutton),
                        XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
}

// A single corner gives a press and release in place; no corners send nothing, not even the move.
void X11TestSession::drawStroke(int cx, int cy, const std::vector<std::pair<int, int>>& corners, unsigned xbutton, StrokePace pace) {
    if (corners.empty()) return;
    moveTo(cx + corners[0].first, cy + corners[0].second);
    sync();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    button(xbutton, true);
    sync();
    for (std::size_t c = 1; c < corners.size(); ++c) {
        const auto [ax, ay] = corners[c - 1];
        const auto [bx, by] = corners[c];
        // With pixelsApart at 10, a piece from (0, 0) to (30, 40) is 50 pixels long and takes 5
        // moves. A piece shorter than 10 still takes one, which also keeps the division below from
        // dividing by zero.
        const int moves = pace.pixelsApart > 0 ? std::max(1, int(std::hypot(bx - ax, by - ay)) / pace.pixelsApart) : 15;
        for (int i = 1; i <= moves; ++i) {
            std::this_thread::sleep_for(pace.step);
            // Each point is reckoned from the start of the piece, so rounding does not add up: 100
            // pixels in 15 moves give 6 at the first and exactly 100 at the last.
            moveTo(cx + ax + (bx - ax) * i / moves, cy + ay + (by - ay) * i / moves);
            sync();
        }
        std::this_thread::sleep_for(pace.cornerRest);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    button(xbutton, false);
    sync();
}

// Takes a keycode, not a keysym; keycodeOf translates for the live layout.
void X11TestSession::key(unsigned keycode, bool press) {
    xcb_test_fake_input(user_, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, static_cast<uint8_t>(keycode), XCB_CURRENT_TIME,
                        XCB_NONE, 0, 0, 0);
    sync();
}

void X11TestSession::selectOnRoot(xcb_connection_t* c, std::uint32_t mask) {
    std::free(xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
    // The request expects the mask words straight after their header. The 1 in the header declares
    // one 32-bit word, which `bits` supplies by lying right behind `head`.
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t bits;
    } select{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, mask};
    xcb_input_xi_select_events(c, xcb_setup_roots_iterator(xcb_get_setup(c)).data->root, 1, &select.head);
    // sync works on the user's connection only, so the same round trip is made here on `c`.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// Asks the server on each call, so a layout changed in the meantime counts. A symbol reached only
// with a modifier is not found.
std::optional<unsigned> X11TestSession::keycodeOf(unsigned keysym) {
    const xcb_setup_t* setup = xcb_get_setup(user_);
    const auto count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    auto* reply = xcb_get_keyboard_mapping_reply(user_, xcb_get_keyboard_mapping(user_, setup->min_keycode, count), nullptr);
    if (!reply) return std::nullopt;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    std::optional<unsigned> found;
    for (int key = 0; key < count && !found; ++key) {
        // The table is flat, with keysyms_per_keycode entries for each key. With 7 per key and
        // min_keycode 8, key 30 is looked up at index 210 and stands for keycode 38.
        if (syms[key * reply->keysyms_per_keycode] == keysym) found = setup->min_keycode + key;
    }
    std::free(reply);
    return found;
}

// Reads what the window manager last wrote, which can lag behind input just sent; poll this with
// eventually rather than reading it once.
xcb_window_t X11TestSession::activeWindow() {
    const char name[] = "_NET_ACTIVE_WINDOW";
    auto* atom = xcb_intern_atom_reply(user_, xcb_intern_atom(user_, 0, sizeof name - 1, name), nullptr);
    if (!atom) return XCB_NONE;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(user_)).data->root;
    auto* reply = xcb_get_property_reply(user_, xcb_get_property(user_, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
    std::free(atom);
    xcb_window_t window = XCB_NONE;
    if (reply && xcb_get_property_value_length(reply) == 4) window = *static_cast<xcb_window_t*>(xcb_get_property_value(reply));
    std::free(reply);
    return window;
}

// A property that is not set and the first desktop both read as 0.
std::uint32_t X11TestSession::currentDesktop() {
    const char name[] = "_NET_CURRENT_DESKTOP";
    auto* atom = xcb_intern_atom_reply(user_, xcb_intern_atom(user_, 0, sizeof name - 1, name), nullptr);
    if (!atom) return 0;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(user_)).data->root;
    auto* reply = xcb_get_property_reply(user_, xcb_get_property(user_, 0, root, atom->atom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    std::free(atom);
    std::uint32_t desktop = 0;
    if (reply && xcb_get_property_value_length(reply) == 4) desktop = *static_cast<std::uint32_t*>(xcb_get_property_value(reply));
    std::free(reply);
    return desktop;
}

// Only a request: currentDesktop changes once the window manager has acted on it, which may be
// after this returns.
void X11TestSession::showDesktop(std::uint32_t desktop) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(user_)).data->root;
    askWindowManager(root, "_NET_CURRENT_DESKTOP", desktop, XCB_CURRENT_TIME);
}

std::vector<xcb_window_t> X11TestSession::stackingOrder() {
    const char name[] = "_NET_CLIENT_LIST_STACKING";
    auto* atom = xcb_intern_atom_reply(user_, xcb_intern_atom(user_, 0, sizeof name - 1, name), nullptr);
    if (!atom) return {};
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(user_)).data->root;
    auto* reply = xcb_get_property_reply(user_, xcb_get_property(user_, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1024), nullptr);
    std::free(atom);
    std::vector<xcb_window_t> windows;
    if (reply) {
        const auto* data = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
        // The length is in bytes: 12 bytes hold three window ids. The request above stops at 1024
        // of them.
        windows.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return windows;
}

// `window` is only what the message is about. It is sent to the root with the substructure masks,
// which is where a window manager listens for such requests. The closing sync covers the server,
// not the window manager's handling.
void X11TestSession::askWindowManager(xcb_window_t window, const char* type, std::uint32_t first, std::uint32_t second) {
    auto* atom = xcb_intern_atom_reply(user_, xcb_intern_atom(user_, 0, std::strlen(type), type), nullptr);
    if (!atom) return;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom->atom;
    message.data.data32[0] = first;
    message.data.data32[1] = second;
    std::free(atom);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(user_)).data->root;
    xcb_send_event(user_, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    sync();
}

bool X11TestSession::windowManagerCaughtUp(std::chrono::milliseconds timeout) {
    // A window of its own, never mapped: the window manager only sets its frame's extents on it.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(user_)).data;
    const xcb_window_t window = xcb_generate_id(user_);
    xcb_create_window(user_, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    constexpr char name[] = "_NET_FRAME_EXTENTS";
    auto* atom = xcb_intern_atom_reply(user_, xcb_intern_atom(user_, 0, sizeof name - 1, name), nullptr);
    xcb_atom_t extents = XCB_ATOM_NONE;
    if (atom) extents = atom->atom;
    std::free(atom);
    askWindowManager(window, "_NET_REQUEST_FRAME_EXTENTS", 0);
    // The window is new and carries no extents, so finding them means this request was answered.
    // Without the atom the answer is false at once, with no polling.
    const bool answered = extents != XCB_ATOM_NONE && eventually([&] {
        auto* reply = xcb_get_property_reply(user_, xcb_get_property(user_, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
        // A property that is not set comes back with type None, so the type alone tells whether it
        // is there.
        const bool set = reply && reply->type == XCB_ATOM_CARDINAL;
        std::free(reply);
        return set;
    }, timeout);
    xcb_destroy_window(user_, window);
    sync();
    return answered;
}

// At the current time, as a pager's request (source 2).
void X11TestSession::closeWindow(xcb_window_t window) { askWindowManager(window, "_NET_CLOSE_WINDOW", XCB_CURRENT_TIME, 2); }

void X11TestSession::minimiseWindow(xcb_window_t window) { askWindowManager(window, "WM_CHANGE_STATE", 3 /* IconicState */); }

std::vector<unsigned> X11TestSession::keysHeld() {
    xcb_query_keymap_reply_t* reply = xcb_query_keymap_reply(user_, xcb_query_keymap(user_), nullptr);
    std::vector<unsigned> held;
    for (unsigned code = 0; reply && code < 256; ++code) {
        // The map has one bit for each keycode: keycode 38 is bit 6 of byte 4.
        if (reply->keys[code / 8] & (1u << (code % 8))) held.push_back(code);
    }
    std::free(reply);
    return held;
}

// xcb buffers requests; waiting for a reply flushes them, and as the server handles a connection's
// requests in order, the reply shows that the earlier ones are done. The focus itself is of no
// interest. Other programs may still have the resulting events ahead of them.
void X11TestSession::sync() {
    std::free(xcb_get_input_focus_reply(user_, xcb_get_input_focus(user_), nullptr));
}

// Blocks without a time limit, so it suits programs that end by themselves. The child is reaped
// here and so stays out of clients_; one ended by a signal counts as failed.
bool X11TestSession::runTool(const std::vector<std::string>& argv) {
    const pid_t pid = spawn(argv);
    if (pid == 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Being in clients_ is what makes the destructor end and reap the program.
pid_t X11TestSession::launchProgram(const std::vector<std::string>& argv) {
    const pid_t pid = spawn(argv);
    if (pid != 0) clients_.push_back(pid);
    return pid;
}

} // namespace morvane::testing
