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

// One X11 session: the connection, the event thread that reads every event and hands it to the
// service it concerns, and the services built over them. The event thread is also the thread the
// taps run on. When the server goes away the thread ends listening with a logged reason and stops.
class X11Backend : public std::enable_shared_from_this<X11Backend> {
public:
    static std::expected<std::shared_ptr<X11Backend>, std::string> open(const std::string& display);
    ~X11Backend();
    X11Backend(const X11Backend&) = delete;
    X11Backend& operator=(const X11Backend&) = delete;

    Services services() const;
    const std::shared_ptr<X11Connection>& connection() const { return connection_; }
    const std::shared_ptr<X11InputEvents>& inputEvents() const { return input_; }
    const std::shared_ptr<X11Keyboard>& keyboard() const { return keyboard_; }

    // Handlers for the events the input service does not take (window-manager properties,
    // RandR); they run on the event thread and must not block.
    using EventHandler = std::function<void(const xcb_generic_event_t&)>;
    void addEventHandler(EventHandler handler);

    // Called once, on the event thread, when the server goes away (not when the backend stops);
    // with the reason the connection gave.
    using ConnectionLostHandler = std::function<void(const std::string& reason)>;
    void setConnectionLostHandler(ConnectionLostHandler handler);

    // Whether the event thread still runs.
    bool isRunning() const { return running_.load(); }

private:
    X11Backend() = default;
    void run();
    void stop();

    std::shared_ptr<X11Connection> connection_;
    std::shared_ptr<X11Keyboard> keyboard_;
    std::shared_ptr<X11InputEvents> input_;
    Services services_;

    std::mutex handlersMutex_;
    std::vector<std::shared_ptr<EventHandler>> handlers_;
    ConnectionLostHandler connectionLost_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> running_{false};
    std::thread thread_;
};

} // namespace morvane::platform::x11
