#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include "Platform/X11/X11WindowList.hpp"

#include <array>
#include <atomic>
#include <thread>
#include <cstdint>
#include <expected>
#include <functional>
#include <cstdlib>
#include <memory>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace morvane::platform::x11 {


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
    // The display it was opened on, as given (empty: $DISPLAY's).
    const std::string& display() const { return display_; }
    xcb_window_t root() const { return root_; }
    const xcb_screen_t& screen() const { return *screen_; }
    int screenNumber() const { return screenNumber_; }
    // The EWMH atoms and helpers of this connection.
    xcb_ewmh_connection_t& ewmh() { return ewmh_; }
    // An invisible window of our own: wake-ups of the event thread, selections, timestamps.
    xcb_window_t ownWindow() const { return ownWindow_; }

    std::uint8_t xinputOpcode() const { return xinputOpcode_; }
    std::uint8_t xinputFirstEvent() const { return xinputFirstEvent_; }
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

    // The managed windows as the server last told them, kept current from its notices rather
    // than read again: every managed window we read has its structure and property changes
    // selected first, and the root its property changes, so a change we keep no record of is
    // one the server tells us of. Each notice marks what it is about (one window, or the root's
    // lists: client list, stacking, active window, current desktop); a reading then asks the
    // server only about what was marked since, a notice of a kind we cannot place marks
    // everything. An action reads the windows several times within a millisecond or two, and a
    // full reading is a dozen requests per window to a server every client waits on. Only on a
    // connection whose events a thread reads; elsewhere every reading asks for everything.
    struct WindowsRead {
        std::shared_ptr<const std::vector<X11Window>> windows;
        xcb_window_t active = 0;
        std::uint32_t currentDesktop = 0;
    };
    // The windows as last read, while nothing was marked since.
    std::optional<WindowsRead> recentWindows() const;
    // The windows as last read, whatever was marked since; never asks the server.
    std::optional<WindowsRead> lastWindows() const;
    // The windows as a reading gave them before `at` (raw uptime nanoseconds, the clock the input
    // events are stamped on): the last reading that ended by then, and when it began. A reading
    // that ended later may have been answered after a change made later: for a press handled
    // late, the window a button was clicked on may already have grown or gone. Never asks the
    // server; nothing when no reading kept ended by then.
    struct WindowsReadBefore {
        WindowsRead read;
        std::uint64_t begunAt = 0;
    };
    std::optional<WindowsReadBefore> windowsReadBefore(std::uint64_t at) const;
    // Whether a notice told of a change to `window` (or to every window) from `from` up to `to`
    // (raw uptime nanoseconds); also where the notices kept do not reach back that far.
    bool toldOfChange(xcb_window_t window, std::uint64_t from, std::uint64_t to) const;
    // One kept window, while nothing was marked about it since; nothing when it is not kept.
    std::optional<X11Window> keptWindow(xcb_window_t window) const;
    // The kept active window and current desktop, while the root's lists were not marked since.
    struct KeptLists {
        xcb_window_t active = 0;
        std::uint32_t currentDesktop = 0;
    };
    std::optional<KeptLists> keptLists() const;

    // A reading under way: one at a time, so that a second reader takes the first one's answer
    // instead of asking the same again (the server answers every client in turn). A reading
    // that does not end within the second is not waited for.
    class WindowsReading {
    public:
        explicit WindowsReading(X11Connection& connection);
        ~WindowsReading();
        WindowsReading(const WindowsReading&) = delete;
        WindowsReading& operator=(const WindowsReading&) = delete;
        // Whether the root's lists must be asked again; else `order`, `active` and
        // `currentDesktop` hold the kept ones.
        bool listsStale = true;
        std::vector<xcb_window_t> order; // frontmost first
        xcb_window_t active = 0;
        std::uint32_t currentDesktop = 0;
        // Of `order`, the windows to ask about, each with whether its events are already
        // selected (a window seen for the first time has them selected before it is read).
        struct Ask {
            xcb_window_t id;
            bool tracked;
        };
        std::vector<Ask> stale(const std::vector<xcb_window_t>& order) const;
        // Stores what was read (a window that is gone as nothing) and gives the whole table.
        WindowsRead keep(std::vector<std::pair<xcb_window_t, std::optional<X11Window>>> read);

    private:
        X11Connection& connection_;
        std::uint64_t claim_ = 0;
        std::uint64_t begunAt_ = 0;
        bool locked_ = false;
    };

    // Classifies an event read on this connection and marks what it tells of (event thread).
    void noteEvent(const xcb_generic_event_t& event);
    // A change we asked for: of one window (with the lists, which a window manager's answer
    // to it may change), of everything.
    void noteWindowChange(xcb_window_t window);
    void noteChange();
    // The window manager's frame around a client (its ancestor below the root): a move of the
    // frame moves the client on screen without a notice to the client, so the frame's notices
    // mark the client too.
    void noteFrame(xcb_window_t frame, xcb_window_t client);
    std::uint64_t changeCount() const { return changes_.load(std::memory_order_acquire); }
    // Who is told when the count or the own windows moved on (`WindowServer::observeWindowChanges`:
    // each call adds one more), and the telling: any thread, never under a lock of this connection's.
    void addChangeObserver(std::function<void()> changed);
    void tellChanged();
    // Whether the windows are kept from the notices: a thread reads this connection's events.
    bool keepsWindows() const;
    // How many windows the readings asked the server about so far (tests and diagnostics).
    std::uint64_t windowsAsked() const { return windowsAsked_.load(std::memory_order_acquire); }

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
    struct KeptWindow {
        std::optional<X11Window> window; // nothing: gone when it was read
        std::uint64_t readAt = 0;
    };
    bool isCurrent(xcb_window_t window, const KeptWindow& kept) const; // windowsMutex_ held
    bool listsCurrent() const; // windowsMutex_ held
    // Whether the root's list told of reads as the table holds it (asks the server).
    bool rootListAsKept(xcb_atom_t atom);
    bool readingUnderWay();
    std::uint64_t mark(); // windowsMutex_ held

    xcb_connection_t* connection_ = nullptr;
    int screenNumber_ = 0;
    std::string display_;
    xcb_screen_t* screen_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_window_t ownWindow_ = 0;
    xcb_ewmh_connection_t ewmh_{};
    bool ewmhReady_ = false;
    std::uint8_t xinputOpcode_ = 0;
    std::uint8_t xinputFirstEvent_ = 0;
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
    std::mutex changeObserverMutex_;
    // Replaced whole by an addition, so that a telling copies one pointer.
    std::shared_ptr<const std::vector<std::function<void()>>> changeObservers_;
    std::atomic<std::uint64_t> windowsAsked_{0};
    // One reading at a time: a timed lock made of a mutex and a condition (GCC 12's timed_mutex
    // waits in a call ThreadSanitizer does not follow, and then reports its unlock).
    struct ReadingGate {
        std::mutex mutex;
        std::condition_variable released;
        bool busy = false;
    };
    ReadingGate readingGate_;
    mutable std::mutex windowsMutex_;
    // The table: the root's lists as read, and each listed window as read, with the change
    // count each was read at; the marks, with the change count each was made at.
    std::vector<xcb_window_t> order_;
    xcb_window_t active_ = 0;
    std::uint32_t currentDesktop_ = 0;
    std::optional<std::uint64_t> listsReadAt_;
    std::unordered_map<xcb_window_t, KeptWindow> kept_;
    std::unordered_map<xcb_window_t, std::uint64_t> windowChangedAt_;
    // Frame → client, for the clients a window manager reparented.
    std::unordered_map<xcb_window_t, xcb_window_t> frames_;
    std::uint64_t listsChangedAt_ = 0;
    std::uint64_t allChangedAt_ = 0;
    // The whole table as last given, valid while the change count stays where it was.
    std::optional<WindowsRead> assembled_;
    std::uint64_t assembledAt_ = 0;
    // The tables the last readings gave, oldest first, each with when its reading began and
    // ended; and when the last notices came, of which window (0: of every window).
    struct TimedRead {
        WindowsRead read;
        std::uint64_t begunAt = 0, endedAt = 0;
    };
    static constexpr std::size_t timedReadsKept = 8, noticeTimesKept = 256;
    std::deque<TimedRead> timedReads_;
    std::deque<std::pair<std::uint64_t, xcb_window_t>> noticeTimes_;
    void noteNoticeTime(xcb_window_t window); // windowsMutex_ held
};

// Frees the reply's error without a word: for an answer whose error (a window that vanished
// meanwhile) is ordinary, not worth a log line.
// A structure notice of a child of the root that came through the root's own selection of its
// children's notices (its event window is the root, the window it tells of another).
inline bool isRootChildCopy(const xcb_generic_event_t& event, xcb_window_t root) {
    switch (event.response_type & 0x7F) {
    case XCB_CONFIGURE_NOTIFY:
    case XCB_MAP_NOTIFY:
    case XCB_UNMAP_NOTIFY:
    case XCB_DESTROY_NOTIFY:
    case XCB_REPARENT_NOTIFY:
    case XCB_GRAVITY_NOTIFY:
    case XCB_CIRCULATE_NOTIFY: {
        // All of them begin with the event window, then the window told of.
        const auto& notify = reinterpret_cast<const xcb_map_notify_event_t&>(event);
        return notify.event == root && notify.window != root;
    }
    default: return false;
    }
}

template <typename Reply> std::unique_ptr<Reply, void (*)(void*)> quietReply(Reply* reply, xcb_generic_error_t* error) {
    std::free(error);
    return {reply, &std::free};
}

} // namespace morvane::platform::x11
