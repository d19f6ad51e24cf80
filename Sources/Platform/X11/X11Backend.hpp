#pragma once

#include "Platform/Platform.hpp"

#include <xcb/xcb.h>

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace morvane::platform::x11 {

class X11Connection;
class X11Keyboard;
class X11InputEvents;

// One X11 session: two connections, each read by a thread of its own, and the services built over
// them. The input connection carries only the input: its events, grabs and posts. Its thread is
// the one the taps run on, and it wakes for nothing but input. The desktop connection carries
// every other request and event (window lists, properties, RandR, selections); its thread hands
// each event to the service it concerns. Were the two one connection, the taps' thread would be
// the reader of every other thread's replies, waking for each and handing it over. When the server
// goes away, listening ends with a logged reason and both threads stop.
class X11Backend : public std::enable_shared_from_this<X11Backend> {
public:
    static std::expected<std::shared_ptr<X11Backend>, std::string> open(const std::string& display);
    ~X11Backend();
    X11Backend(const X11Backend&) = delete;
    X11Backend& operator=(const X11Backend&) = delete;

    Services services() const;
    // The desktop connection, for everything but the input.
    const std::shared_ptr<X11Connection>& connection() const { return connection_; }
    const std::shared_ptr<X11InputEvents>& inputEvents() const { return input_; }
    const std::shared_ptr<X11Keyboard>& keyboard() const { return keyboard_; }

    // Handlers for the desktop connection's events (window-manager properties, RandR,
    // selections); they run on its thread and must not block.
    using EventHandler = std::function<void(const xcb_generic_event_t&)>;
    void addEventHandler(EventHandler handler);

    // Called once, on the thread that saw it, when the server goes away (not when the backend
    // stops); with the reason the connection gave.
    using ConnectionLostHandler = std::function<void(const std::string& reason)>;
    void setConnectionLostHandler(ConnectionLostHandler handler);

    // Whether both threads still run.
    bool isRunning() const { return running_.load() && desktopRunning_.load(); }

private:
    X11Backend() = default;
    void run();
    void runDesktop();
    void lost(const std::string& reason);
    void stop();
    // Whether the calling thread is the tap's or the desktop connection's reader.
    bool runsOnThisThread() const;

    std::shared_ptr<X11Connection> connection_;
    std::shared_ptr<X11Connection> inputConnection_;
    std::shared_ptr<X11Keyboard> keyboard_;
    std::shared_ptr<X11InputEvents> input_;
    Services services_;

    std::mutex handlersMutex_;
    std::vector<std::shared_ptr<EventHandler>> handlers_;
    ConnectionLostHandler connectionLost_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> running_{false};
    // The tap thread runs the click hand-back queue (set before it starts).
    bool hostsClickHandBack_ = false;
    // The desktop connection's reader runs the window-list reads' queue (set before it starts).
    bool hostsWindowReads_ = false;
    std::atomic<bool> desktopRunning_{false};
    std::atomic<bool> lostOnce_{false};
    std::thread thread_;
    std::thread desktopThread_;
};

} // namespace morvane::platform::x11
