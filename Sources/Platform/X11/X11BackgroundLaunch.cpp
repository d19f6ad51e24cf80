#include "Platform/X11/X11BackgroundLaunch.hpp"

#include "Platform/Host/Clock.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/SystemInfo.hpp"
#include "Platform/X11/X11Connection.hpp"
#include "Platform/X11/X11WindowList.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>

namespace morvane::platform::x11::X11BackgroundLaunch {

namespace {

// The id's parts are separated by dashes and it travels in X client messages: anything but
// letters, digits, dots and underscores becomes an underscore.
std::string idPart(std::string_view text) {
    std::string out;
    for (char c : text) out += std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' ? c : '_';
    return out.empty() ? std::string("_") : out;
}

struct Watch {
    std::weak_ptr<X11Connection> connection;
    ProcessID launched = 0;
    xcb_window_t previous = 0;
    double deadline = 0;
};

void poll(const std::shared_ptr<Watch>& watch) {
    const auto connection = watch->connection.lock();
    if (!connection || clock().uptime() > watch->deadline) return;
    const auto desktop = X11WindowList::readDesktop(*connection);
    const auto keep = std::ranges::find(desktop.windows, watch->previous, &X11Window::id);
    // The window to keep in front is gone: nothing is left to give the focus back to.
    if (keep == desktop.windows.end()) return;
    if (desktop.active != 0 && desktop.active != watch->previous) {
        const auto active = std::ranges::find(desktop.windows, desktop.active, &X11Window::id);
        const ProcessID owner = active != desktop.windows.end() ? active->pid : 0;
        // The person went to another window of their own: theirs to keep.
        if (owner <= 0 || !descendsFrom(owner, watch->launched)) return;
        X11WindowList::activate(*connection, watch->previous);
    }
    MainLoop::shared().after(pollSeconds, [watch] { poll(watch); });
}

} // namespace

std::string startupIdentifier(const std::string& program) {
    static std::atomic<unsigned> sequence{0};
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    return "fenro-" + std::to_string(getpid()) + "-" + idPart(host) + "-" + idPart(std::filesystem::path(program).filename().string()) + "-" +
           std::to_string(sequence++) + "_TIME0";
}

void keepFocus(std::weak_ptr<X11Connection> connection, ProcessID launched, xcb_window_t previous, double seconds) {
    if (launched <= 0 || previous == 0) return;
    auto watch = std::make_shared<Watch>(Watch{std::move(connection), launched, previous, clock().uptime() + seconds});
    MainLoop::shared().after(pollSeconds, [watch] { poll(watch); });
}

bool descendsFrom(ProcessID pid, ProcessID ancestor) {
    for (int step = 0; step < 32 && pid > 1; ++step) {
        if (pid == ancestor) return true;
        const auto stat = SystemInfo::processStat(static_cast<pid_t>(pid));
        if (!stat) return false;
        pid = static_cast<ProcessID>(stat->parent);
    }
    return false;
}

} // namespace morvane::platform::x11::X11BackgroundLaunch
