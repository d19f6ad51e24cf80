#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <thread>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace morvane::platform::x11 {

struct X11Window;

// One connection to an X server with the extensions the backend uses, shared by its services.
// xcb is thread-safe, so any thread may send requests and wait for replies; only the backend's
// event thread reads events.
class X11Connection {
public:
    // Connects to `display` (empty: $DISPLAY) and checks the extensions the backend needs
    // (XInput 2.2, XTEST, RandR 1.5, XKB, X-Resource 1.2).
    static std::expected<std::shared_ptr<X11Connection>, std::string> open(const std::string& display);
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    xcb_connection_t* get() const { return connection_; }
    xcb_window_t root() const { return root_; }
    const xcb_screen_t& screen() const { return *screen_; }
    int screenNumber() const { return screenNumber_; }
    // The EWMH atoms and helpers of this connection.
    xcb_ewmh_connection_t& ewmh() { return ewmh_; }
    // An invisible window of our own: wake-ups of the event thread, selections, timestamps.
    xcb_window_t ownWindow() const { return ownWindow_; }

    std::uint8_t xinputOpcode() const { return xinputOpcode_; }
    std::uint8_t xkbFirstEvent() const { return xkbFirstEvent_; }
    std::uint8_t randrFirstEvent() const { return randrFirstEvent_; }
    bool hasShm() const { return hasShm_; }

    // The thread that reads the events (set by the backend when it starts it).
    void setEventThread(std::thread::id id) { eventThread_ = id; }
    bool isEventThread() const { return eventThread_.load() == std::this_thread::get_id(); }

    // False once the server went away or the connection broke.
    bool isAlive() const { return xcb_connection_has_error(connection_) == 0; }
    // A readable reason for a broken connection.
    std::string failureReason() const;

    // Interned on first use and cached; XCB_ATOM_NONE when the server does not answer.
    xcb_atom_t atom(std::string_view name);

    // Logs an error of one of our requests, once per request and error code: errors are never
    // fatal, and a request that keeps failing must not flood the log.
    void noteError(const xcb_generic_error_t& error);
    // Errors seen so far, and how many kinds of them were logged (tests and diagnostics).
    std::uint64_t errorCount() const;
    std::size_t loggedErrorCount() const;

    // A client message about `window` to the window manager (sent to the root window), as EWMH
    // requests are made; not flushed. What was read of the windows is out of date from then on.
    void sendToWindowManager(xcb_window_t window, xcb_atom_t type, std::array<std::uint32_t, 5> data);

    // The managed windows as last read, reused while nothing can have changed them: every event
    // the connection reads and every change we ask for ends it, and it is kept 25 ms at most, for
    // the changes no event of ours tells (a window's frame moved by its manager). Only on a
    // connection whose events a thread reads. An action reads the windows several times within
    // a millisecond or two, and each reading is a dozen requests per window to a server every
    // client waits on.
    struct WindowsRead {
        std::shared_ptr<const std::vector<X11Window>> windows;
        xcb_window_t active = 0;
        std::uint32_t currentDesktop = 0;
    };
    // The windows as last read, while still current.
    std::optional<WindowsRead> recentWindows() const;
    // The same; or, when another thread is reading them now, its answer once it has it; else
    // nothing, and the caller reads them and hands the read to `keepWindows` with `claim`.
    std::optional<WindowsRead> recentWindowsOrClaim(std::uint64_t& claim);
    // Ends a claim; the read is kept only when nothing changed since it was claimed.
    void keepWindows(WindowsRead read, std::uint64_t claim);
    // An event was read or a change asked for (any thread).
    void noteChange() { changes_.fetch_add(1, std::memory_order_acq_rel); }
    std::uint64_t changeCount() const { return changes_.load(std::memory_order_acquire); }
    void setWindowsMaxAge(double seconds); // tests

    // Property readers; nothing when the window or the property is missing or of another format.
    std::optional<std::vector<std::uint32_t>> cardinals(xcb_window_t window, xcb_atom_t property,
                                                        xcb_atom_t type = XCB_ATOM_ANY);
    // The same in two steps, so that several requests share one round trip: ask, then read the
    // answer (after the later requests were sent).
    xcb_get_property_cookie_t askCardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type = XCB_ATOM_ANY);
    std::optional<std::vector<std::uint32_t>> cardinals(xcb_get_property_cookie_t asked);
    std::optional<std::string> text(xcb_window_t window, xcb_atom_t property);
    // Frees the reply and logs its error, if any.
    template <typename Reply> std::unique_ptr<Reply, void (*)(void*)> take(Reply* reply, xcb_generic_error_t* error) {
        if (error) {
            noteError(*error);
            std::free(error);
        }
        return {reply, &std::free};
    }

private:
    X11Connection() = default;
    std::optional<WindowsRead> currentWindows() const; // windowsMutex_ held

    xcb_connection_t* connection_ = nullptr;
    int screenNumber_ = 0;
    xcb_screen_t* screen_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_window_t ownWindow_ = 0;
    xcb_ewmh_connection_t ewmh_{};
    bool ewmhReady_ = false;
    std::uint8_t xinputOpcode_ = 0;
    std::uint8_t xkbFirstEvent_ = 0;
    std::uint8_t randrFirstEvent_ = 0;
    std::unordered_map<std::uint8_t, std::string> extensionNames_;
    bool hasShm_ = false;
    std::atomic<std::thread::id> eventThread_{};

    mutable std::mutex mutex_;
    std::unordered_map<std::string, xcb_atom_t> atoms_;
    std::set<std::tuple<std::uint8_t, std::uint16_t, std::uint8_t>> loggedErrors_;
    std::uint64_t errorCount_ = 0;

    std::atomic<std::uint64_t> changes_{0};
    mutable std::mutex windowsMutex_;
    std::condition_variable windowsReadDone_;
    std::optional<WindowsRead> windowsRead_;
    std::optional<std::uint64_t> readingAt_; // the change count a reading under way started at
    std::uint64_t windowsReadAt_ = 0; // the change count it was read at
    double windowsReadTime_ = 0;
    double windowsMaxAge_ = 0.025;
};

} // namespace morvane::platform::x11
