/*
 * Routes each session or desktop command to whatever can carry it out: the desktop facilities, the
 * login manager, the server's DPMS extension, or a hint message to the window manager. supports()
 * and perform() both try facilityOf() first, so their switches decide only the commands it leaves.
 * Quitting runs in two parts: terminate() sends the close requests on the caller's thread, then
 * passes a process descriptor to finishQuit() on queue_. That wait shares only connection_,
 * options_ and the atomic stopping_ with the rest.
 */
#include "Platform/X11/X11SystemControl.hpp"

#include "Platform/Host/DesktopFacilities.hpp"
#include "Platform/Host/FileDescriptor.hpp"
#include "Platform/Host/SystemLog.hpp"
#include "Platform/Logind/LogindControl.hpp"
#include "Platform/X11/X11Connection.hpp"
#include "Platform/X11/X11WindowList.hpp"

#include <fmt/format.h>
#include <xcb/dpms.h>

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>

namespace morvane::platform::x11 {

namespace {

using Clock = std::chrono::steady_clock;

// Waits for the server's answer to one request; a null error counts as success. The cookie must
// come from a _checked call, since errors of unchecked requests arrive as events instead. The
// error is the caller's to free, so it is noted first and freed afterwards.
bool requestSucceeded(X11Connection& connection, xcb_void_cookie_t cookie) {
    xcb_generic_error_t* error = xcb_request_check(connection.get(), cookie);
    if (!error) return true;
    connection.noteError(*error);
    std::free(error);
    return false;
}

// Through the system calls themselves: not every C library declares them usably.
int openProcess(ProcessID pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
// The descriptor keeps naming the same process even after it ends, so a late signal fails instead
// of reaching a stranger; that failure is ignored.
void signalProcess(int processFd, int signal) { ::syscall(SYS_pidfd_send_signal, processFd, signal, nullptr, 0); }

// Matches the listed pid whether the server or only the window gave it, so a window that merely
// claims the pid also counts as still open.
bool hasWindows(X11Connection& connection, ProcessID pid) {
    const auto windows = X11WindowList::read(connection);
    return std::any_of(windows.begin(), windows.end(), [pid](const X11Window& w) { return w.pid == pid; });
}

// An empty result means the command is not a desktop facility and the caller's own switch decides.
// A newly added command lands in the default branch.
std::optional<DesktopFacility> facilityOf(SystemControl::Command command) {
    using C = SystemControl::Command;
    switch (command) {
    case C::showOverview: return DesktopFacility::overview;
    case C::showApplicationLauncher: return DesktopFacility::applicationLauncher;
    case C::captureScreenshotArea: return DesktopFacility::areaScreenshot;
    default: return std::nullopt;
    }
}

} // namespace

X11SystemControl::X11SystemControl(std::shared_ptr<X11Connection> connection, std::shared_ptr<LogindControl> logind)
    : X11SystemControl(std::move(connection), std::move(logind), Options{}) {}

X11SystemControl::X11SystemControl(std::shared_ptr<X11Connection> connection, std::shared_ptr<LogindControl> logind,
                                   Options options)
    : connection_(std::move(connection)), logind_(std::move(logind)), options_(options) {
    xcb_connection_t* c = connection_->get();
    // The presence test must come first: xcb closes the connection when a request of an absent
    // extension is sent. Without the extension or a reply, dpms_ stays false and display sleep is
    // not offered.
    if (const auto* extension = xcb_get_extension_data(c, &xcb_dpms_id); extension && extension->present) {
        auto capable = connection_->take(xcb_dpms_capable_reply(c, xcb_dpms_capable(c), nullptr), nullptr);
        dpms_ = capable && capable->capable;
    }
}

X11SystemControl::X11SystemControl(std::shared_ptr<X11Connection> connection, std::shared_ptr<LogindControl> logind,
                                   std::shared_ptr<DesktopFacilities> facilities)
    : X11SystemControl(std::move(connection), std::move(logind), Options{}) {
    // Set after the delegated constructor has run, which is why this member is not const. The
    // other constructors leave it null, and the facility commands are then refused.
    facilities_ = std::move(facilities);
}

// A running finishQuit() sees the flag at its next loop check, so destroying the queue does not
// have to sit out the grace periods.
X11SystemControl::~X11SystemControl() { stopping_ = true; }

std::vector<std::string> X11SystemControl::programsToInstall(Command command) const {
    if (command != Command::captureScreenshotArea || !facilities_) return {};
    return facilities_->plan().screenshotTools;
}

bool X11SystemControl::supports(Command command) const {
    if (const auto facility = facilityOf(command)) return facilities_ && facilities_->offers(*facility);
    auto& ewmh = connection_->ewmh();
    switch (command) {
    case Command::lockScreen: return logind_ != nullptr;
    case Command::sleepSystem: return logind_ && logind_->canSuspend();
    case Command::sleepDisplay: return dpms_;
    case Command::showDesktop: return X11WindowList::windowManagerSupports(*connection_, {ewmh._NET_SHOWING_DESKTOP});
    case Command::switchSpaceLeft:
    case Command::switchSpaceRight:
        // Both hints are needed: moveDesktop() reads the number of desktops to find the last one
        // and sends the current one to change it.
        return X11WindowList::windowManagerSupports(*connection_, {ewmh._NET_CURRENT_DESKTOP, ewmh._NET_NUMBER_OF_DESKTOPS});
    case Command::showOverview:
    case Command::showApplicationLauncher:
    case Command::captureScreenshotArea: break; // answered above
    }
    return false;
}

// For the window manager commands, true means the request was sent over a live connection, not
// that the desktop has changed.
bool X11SystemControl::perform(Command command) {
    if (const auto facility = facilityOf(command)) return facilities_ && facilities_->perform(*facility);
    switch (command) {
    // The login manager refuses a suspend it would not allow: no second question beforehand.
    case Command::lockScreen: return logind_ && logind_->lockSession();
    case Command::sleepSystem: return logind_ && logind_->suspend();
    case Command::sleepDisplay: return dpms_ && sleepDisplay();
    // Without the supports() check, a window manager that ignores this hint would still give true,
    // because sending the message succeeds.
    case Command::showDesktop: return supports(command) && toggleShowingDesktop();
    case Command::switchSpaceLeft: return supports(command) && moveDesktop(-1);
    case Command::switchSpaceRight: return supports(command) && moveDesktop(1);
    case Command::showOverview:
    case Command::showApplicationLauncher:
    case Command::captureScreenshotArea: break; // answered above
    }
    return false;
}

bool X11SystemControl::sleepDisplay() {
    xcb_connection_t* c = connection_->get();
    // Forcing a level needs DPMS enabled, as `xset dpms force off` does too.
    return requestSucceeded(*connection_, xcb_dpms_enable_checked(c)) &&
           requestSucceeded(*connection_, xcb_dpms_force_level_checked(c, XCB_DPMS_DPMS_MODE_OFF));
}

bool X11SystemControl::toggleShowingDesktop() {
    auto& ewmh = connection_->ewmh();
    const auto showing = connection_->cardinals(connection_->root(), ewmh._NET_SHOWING_DESKTOP, XCB_ATOM_CARDINAL);
    // A missing or empty property counts as not showing, so the request then sends 1; a property
    // holding 1 sends 0.
    const bool shown = showing && !showing->empty() && (*showing)[0] != 0;
    connection_->sendToWindowManager(connection_->root(), ewmh._NET_SHOWING_DESKTOP, {shown ? 0u : 1u, 0, 0, 0, 0});
    xcb_flush(connection_->get());
    return connection_->isAlive();
}

bool X11SystemControl::moveDesktop(int step) {
    auto& ewmh = connection_->ewmh();
    const auto count = connection_->cardinals(connection_->root(), ewmh._NET_NUMBER_OF_DESKTOPS, XCB_ATOM_CARDINAL);
    // Without a desktop count there is no upper bound to test the target against, so this is a
    // failure rather than a finished move.
    if (!count || count->empty() || (*count)[0] == 0) return false;
    const std::int64_t current = X11WindowList::currentDesktop(*connection_);
    // Signed arithmetic lets desktop 0 with step -1 give -1, caught below. With 4 desktops, going
    // right from desktop 3 gives 4, which also returns true with nothing sent.
    const std::int64_t target = current + step;
    // At the first or last desktop the move is done: there is nowhere further to go.
    if (target < 0 || target >= static_cast<std::int64_t>((*count)[0])) return true;
    connection_->sendToWindowManager(connection_->root(), ewmh._NET_CURRENT_DESKTOP,
                                     {static_cast<std::uint32_t>(target), XCB_CURRENT_TIME, 0, 0, 0});
    xcb_flush(connection_->get());
    return connection_->isAlive();
}

// True means the close requests went out, not that the process ended. An invalid pid, this
// process's own pid, a pid without listed windows or a broken connection gives false.
bool X11SystemControl::terminate(ProcessID pid) {
    if (pid <= 0 || pid == static_cast<ProcessID>(::getpid())) return false;
    std::vector<X11Window> windows;
    for (auto& window : X11WindowList::read(*connection_)) {
        if (window.pid == pid) windows.push_back(std::move(window));
    }
    if (windows.empty()) return false;
    // The process is held from here on, so the signal can never reach another one that got its
    // pid after it ended.
    const bool signallable = std::any_of(windows.begin(), windows.end(), [](const X11Window& w) { return w.pidFromServer; });
    // If no window's pid came from the server, or the process cannot be opened, the descriptor is
    // -1: the windows are still asked to close, but no wait is queued and no signal follows.
    FileDescriptor process(signallable ? openProcess(pid) : -1);
    for (const auto& window : windows) X11WindowList::close(*connection_, window.id);
    xcb_flush(connection_->get());
    if (!connection_->isAlive()) return false;
    if (process) {
        // Ownership leaves this scope as a plain number, and finishQuit() takes it back when it
        // starts.
        const int fd = process.release();
        queue_.async([this, pid, fd] { finishQuit(pid, fd); });
    }
    return true;
}

// With the default options, windows gone after 2 seconds lead to SIGTERM at about 3 seconds, while
// a window still open at 5 seconds ends the wait without a signal.
void X11SystemControl::finishQuit(ProcessID pid, int processFd) {
    const FileDescriptor process(processFd);
    const auto closeDeadline = Clock::now() + std::chrono::duration<double>(options_.closeGraceSeconds);
    std::optional<Clock::time_point> windowsGone;
    while (!stopping_.load()) {
        pollfd ended{process.get(), POLLIN, 0};
        // A process descriptor becomes readable when its process ends. The 50 ms timeout also
        // paces the loop, and so the window list reads below.
        if (::poll(&ended, 1, 50) > 0) return; // it ended by itself
        const auto now = Clock::now();
        if (!windowsGone) {
            // A list read over a dead connection says nothing about the windows; stopping here
            // keeps an empty one from being taken for closed windows and leading to SIGTERM.
            if (!connection_->isAlive()) return;
            if (!hasWindows(*connection_, pid)) {
                windowsGone = now;
            } else if (now >= closeDeadline) {
                SystemLog::write(SystemLog::Level::info, "X11",
                                 fmt::format("process {} kept a window open after the request to quit; it is left running", pid));
                return;
            }
        } else if (now - *windowsGone >= std::chrono::duration<double>(options_.exitGraceSeconds)) {
            // Sent once with no stronger signal after it, so the process can still clean up in its
            // own handler.
            signalProcess(process.get(), SIGTERM);
            return;
        }
    }
}

} // namespace morvane::platform::x11
