/*
 * Runs the X11 system control against a private X server and judges it from outside. Desktop
 * commands are read back as root window properties over a second connection, lock and suspend as
 * the requests a fake login manager recorded, and quitting as the way child processes ended. The
 * window manager and the clients act in their own time, so such results are polled with eventually
 * instead of being read once. The login manager test is built only where sd-bus is available.
 */
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Logind/LogindControl.hpp"
#include "Platform/SecretStoreBackend.hpp"
#include "Platform/SystemControl.hpp"
#include "Platform/X11/X11Connection.hpp"
#include "Platform/X11/X11Desktop.hpp"
#include "Platform/X11/X11SystemControl.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>

#if defined(FENRO_HAVE_SDBUS)
#include "../Logind/FakeLoginManager.hpp"
#endif

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

namespace morvane::platform {
namespace {

using testing::X11TestSession;
using Command = SystemControl::Command;
using namespace std::chrono_literals;

// The 0 asks the server to create the atom if the name is unknown, so XCB_ATOM_NONE comes back
// only when the request itself failed. The reply belongs to the caller, and free accepts null.
xcb_atom_t atomOf(xcb_connection_t* c, const char* name) {
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The iterator is not advanced, so this is the root of the first screen.
xcb_window_t rootOf(xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }

// A cardinal of the root window as another client reads it; -1 when unset.
long rootCardinal(xcb_connection_t* c, const char* name) {
    // Asks for one 32-bit unit. A property that is unset or of another type has no value bytes in
    // the reply, which leaves -1.
    auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, rootOf(c), atomOf(c, name), XCB_ATOM_CARDINAL, 0, 1), nullptr);
    long value = -1;
    // The length is in bytes, so 4 means exactly one cardinal.
    if (reply && xcb_get_property_value_length(reply) == 4) value = *static_cast<std::uint32_t*>(xcb_get_property_value(reply));
    std::free(reply);
    return value;
}

// A pager's request to the window manager, as any client may send it.
void askWindowManager(xcb_connection_t* c, const char* type, std::uint32_t value) {
    // Zeroed so that the data words not filled in below go out as 0.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = rootOf(c);
    message.type = atomOf(c, type);
    message.data.data32[0] = value;
    // Sent to the root with the substructure masks, the event reaches the client that selected
    // redirection there, which is the window manager.
    xcb_send_event(c, 0, rootOf(c), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    // No reply is awaited here, so without a flush the request could stay in the client's buffer.
    xcb_flush(c);
}

TEST(X11SystemControl, TheDesktopAndItsDesktopMovesGoThroughTheWindowManagerAndStopAtTheEnds) {
    // The main loop is shared by the whole process, so it is reset before the desktop is opened
    // and again once the services are gone.
    MainLoop::shared().reset();
    auto session = X11TestSession::start();
    ASSERT_TRUE(session);
    auto services = x11::openX11Desktop(session->display());
    ASSERT_TRUE(services.has_value()) << services.error();
    ASSERT_TRUE(services->systemControl);
    ASSERT_TRUE(services->secretStore); // the system's store, or one that refuses
    auto& control = *services->systemControl;
    xcb_connection_t* user = session->user();
    EXPECT_TRUE(control.supports(Command::showDesktop));
    EXPECT_TRUE(control.supports(Command::switchSpaceLeft) && control.supports(Command::switchSpaceRight));
    // Xvfb has no DPMS: display sleep is not offered rather than pretended.
    EXPECT_FALSE(control.supports(Command::sleepDisplay));
    EXPECT_FALSE(control.perform(Command::sleepDisplay));

    // Show desktop is a toggle: the same command gives 1 the first time and 0 the second.
    for (const long expected : {1L, 0L}) {
        ASSERT_TRUE(control.perform(Command::showDesktop));
        EXPECT_TRUE(testing::eventually([&] { return rootCardinal(user, "_NET_SHOWING_DESKTOP") == expected; })) << expected;
    }

    // Fixes a known start, desktop 0 of 0 to 2. The moves must wait until the window manager has
    // published both values, or they would be counted from another place.
    askWindowManager(user, "_NET_NUMBER_OF_DESKTOPS", 3);
    askWindowManager(user, "_NET_CURRENT_DESKTOP", 0);
    ASSERT_TRUE(testing::eventually([&] {
        return rootCardinal(user, "_NET_NUMBER_OF_DESKTOPS") == 3 && rootCardinal(user, "_NET_CURRENT_DESKTOP") == 0;
    }));
    // From 0: left stays at 0, right gives 1, then 2, right again stays at 2, left gives 1. A move
    // at either end still reports success.
    const std::pair<Command, long> moves[] = {{Command::switchSpaceLeft, 0},  {Command::switchSpaceRight, 1},
                                              {Command::switchSpaceRight, 2}, {Command::switchSpaceRight, 2},
                                              {Command::switchSpaceLeft, 1}};
    for (const auto& [command, expected] : moves) {
        ASSERT_TRUE(control.perform(command));
        EXPECT_TRUE(testing::eventually([&] { return rootCardinal(user, "_NET_CURRENT_DESKTOP") == expected; })) << expected;
    }
    // The services are let go before the loop is reset.
    services = {};
    MainLoop::shared().reset();
}

TEST(X11SystemControl, WithoutAWindowManagerOrALoginManagerNothingIsOfferedOrPretended) {
    auto session = X11TestSession::start({.windowManager = false});
    ASSERT_TRUE(session);
    auto connection = x11::X11Connection::open(session->display());
    ASSERT_TRUE(connection.has_value()) << connection.error();
    // With no login control and no window manager, nobody is there to carry out lock, suspend or
    // the desktop commands.
    x11::X11SystemControl control(*connection, nullptr);
    for (const auto command : {Command::lockScreen, Command::sleepDisplay, Command::sleepSystem, Command::showDesktop,
                               Command::switchSpaceLeft, Command::switchSpaceRight}) {
        EXPECT_FALSE(control.supports(command)) << static_cast<int>(command);
        EXPECT_FALSE(control.perform(command)) << static_cast<int>(command);
    }
    // -1 means the property was never set, so the refused command left no trace on the root
    // window.
    EXPECT_EQ(rootCardinal(session->user(), "_NET_SHOWING_DESKTOP"), -1);
}

#if defined(FENRO_HAVE_SDBUS)
TEST(X11SystemControl, LockAndSuspendAreTheLoginManagersAndOfferedAsItAllows) {
    auto session = X11TestSession::start({.windowManager = false});
    ASSERT_TRUE(session);
    auto connection = x11::X11Connection::open(session->display());
    ASSERT_TRUE(connection.has_value()) << connection.error();
    testing::TemporaryDirectory folder;
    // The fake manager and the control both use this bus's address, so the requests stay off the
    // machine's own login manager.
    testing::PrivateBus bus(folder.path());
    ASSERT_FALSE(bus.address.empty());
    testing::FakeLoginManager login(bus.address);
    ASSERT_TRUE(login.ok());
    x11::X11SystemControl control(*connection, LogindControl::connect(bus.address));

    EXPECT_TRUE(control.supports(Command::lockScreen));
    EXPECT_TRUE(control.supports(Command::sleepSystem));
    EXPECT_TRUE(control.perform(Command::lockScreen));
    EXPECT_TRUE(control.perform(Command::sleepSystem));
    // The exact list also shows that asking what is supported sends no lock or suspend request.
    EXPECT_EQ(login.requests(), (std::vector<std::string>{"Lock", "Suspend interactive=0"}));
    // "challenge" means the user would first have to authenticate, which a non-interactive suspend
    // cannot do. The changed answer is seen without connecting again.
    login.setCanSuspend("challenge");
    EXPECT_FALSE(control.supports(Command::sleepSystem));
    // A refusal by the manager comes back as false from perform.
    login.denies = true;
    EXPECT_FALSE(control.perform(Command::lockScreen));
}
#endif

// The state of a child without reaping it: running, or how it ended.
struct Ending {
    bool ended = false;
    int code = 0;   // CLD_EXITED or CLD_KILLED
    int status = 0; // exit code or signal
};
Ending endingOf(pid_t pid) {
    siginfo_t info{};
    // WNOWAIT leaves the child waitable, so it can be asked about repeatedly. With WNOHANG a
    // running child gives success and si_pid 0, which is why info starts zeroed.
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0) return {};
    return {true, info.si_code, info.si_status};
}

TEST(X11SystemControl, QuitClosesTheWindowsThenEndsOnlyAProcessThatOwnedOne) {
    auto session = X11TestSession::start();
    ASSERT_TRUE(session);
    auto connection = x11::X11Connection::open(session->display());
    ASSERT_TRUE(connection.has_value()) << connection.error();
    // The two waits add up to 1.0 s, which the 1200 ms sleep further down has to outlast.
    x11::X11SystemControl control(*connection, nullptr, {.closeGraceSeconds = 0.8, .exitGraceSeconds = 0.2});

    struct Case {
        const char* onClose;
        const char* answer;
        Ending ending;
    };
    const Case cases[] = {
        {"exit", "closed", {true, CLD_EXITED, 0}},          // quits on its own when its window closes
        {"stay", "closed", {true, CLD_KILLED, SIGTERM}},    // lingers without windows: asked to end
        {"refuse", "close refused", {false, 0, 0}},         // keeps its window (asks the user): left alone
    };
    std::vector<X11TestSession::Client> clients;
    for (const auto& c : cases) {
        clients.push_back(session->launchClient(c.onClose, 100, 100, 300, 200, c.onClose, {"--on-close", c.onClose}));
        ASSERT_NE(clients.back().window, 0u);
    }
    // All the clients are asked before an ending is checked, so their waits overlap. True means
    // the request was made, not that the process will end: the refusing client gives true as well.
    for (std::size_t i = 0; i < clients.size(); ++i) {
        ASSERT_TRUE(control.terminate(clients[i].pid)) << cases[i].onClose;
        EXPECT_TRUE(X11TestSession::waitForLine(clients[i], [&](const std::string& l) { return l == cases[i].answer; }))
            << cases[i].onClose;
    }
    for (std::size_t i = 0; i < clients.size(); ++i) {
        const auto& expected = cases[i].ending;
        const pid_t pid = clients[i].pid;
        if (expected.ended) {
            ASSERT_TRUE(testing::eventually([&] { return endingOf(pid).ended; })) << cases[i].onClose;
        } else {
            // Survival can only be judged after both waits have run out.
            std::this_thread::sleep_for(1200ms);
        }
        const Ending ending = endingOf(pid);
        EXPECT_EQ(ending.ended, expected.ended) << cases[i].onClose;
        EXPECT_EQ(ending.code, expected.code) << cases[i].onClose;
        EXPECT_EQ(ending.status, expected.status) << cases[i].onClose;
    }

    // No window on this display, no signal: this process, the X server, no pid at all.
    for (const ProcessID pid : {static_cast<ProcessID>(::getpid()), static_cast<ProcessID>(session->serverPid()), 0, -1}) {
        EXPECT_FALSE(control.terminate(pid)) << pid;
    }
    // Signal 0 delivers nothing and only asks whether the server process is still there.
    EXPECT_EQ(::kill(session->serverPid(), 0), 0);
}

} // namespace
} // namespace morvane::platform
