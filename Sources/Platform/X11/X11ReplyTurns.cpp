#include "Platform/X11/X11ReplyTurns.hpp"

#include <xcb/xcbext.h>

#include <dlfcn.h>
#include <sys/eventfd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace morvane::platform::x11 {
namespace {

struct Turns {
    std::atomic<xcb_connection_t*> connection{nullptr};
    std::mutex mutex;
};

// Never destroyed: a thread may still wait for an answer while the process exits.
std::array<Turns, 8>& table() {
    static auto* turns = new std::array<Turns, 8>;
    return *turns;
}

// The connection this thread waits on in its turn: a wait made inside another (none is today)
// does not wait for the turn its own thread holds.
thread_local xcb_connection_t* waitingOn = nullptr;

std::mutex* turnsOf(xcb_connection_t* connection) {
    if (!connection || connection == waitingOn) return nullptr;
    for (auto& turns : table()) {
        if (turns.connection.load(std::memory_order_acquire) == connection) return &turns.mutex;
    }
    return nullptr;
}

// libxcb's own definition of `name`, the one this file stands in front of.
template <class Function> Function libxcbs(const char* name) {
    void* found = ::dlsym(RTLD_NEXT, name);
    if (!found) {
        std::fprintf(stderr, "fenro: libxcb has no %s\n", name);
        std::abort();
    }
    return reinterpret_cast<Function>(found);
}

struct Reader {
    std::atomic<xcb_connection_t*> connection{nullptr};
    std::atomic<bool> sleeping{false};
    // Whether a reader holds this slot (set by its watch, cleared by its unwatch).
    std::atomic<bool> claimed{false};
    // Made by the first watch of this slot and never closed: a thread that read it before an
    // unwatch may write to it after.
    std::atomic<int> nudge{-1};
    std::atomic<std::thread::id> thread{};
};

// Never destroyed, as the turns.
std::array<Reader, 8>& readers() {
    static auto* readers = new std::array<Reader, 8>;
    return *readers;
}

// After a use of `connection` that may have read from its socket.
void nudgeReader(xcb_connection_t* connection) {
    for (auto& reader : readers()) {
        if (reader.connection.load(std::memory_order_seq_cst) != connection) continue;
        if (!reader.sleeping.load(std::memory_order_seq_cst)) return;
        if (reader.thread.load(std::memory_order_relaxed) == std::this_thread::get_id()) return;
        // One nudge a sleep: the nudged reader looks at libxcb's queue once more before it sleeps
        // again, and so sees what a use after this one read in before that look; a use after the
        // look finds it asleep again. Another thread's run of answers (a read of many windows)
        // wakes it once, not once an answer.
        if (!reader.sleeping.exchange(false, std::memory_order_seq_cst)) return;
        const int fd = reader.nudge.load(std::memory_order_relaxed);
        const std::uint64_t one = 1;
        if (fd >= 0) (void)!::write(fd, &one, sizeof one);
        return;
    }
}

template <class Wait> auto inTurn(xcb_connection_t* connection, const Wait& wait) {
    auto answer = [&] {
        std::mutex* turns = turnsOf(connection);
        if (!turns) return wait();
        std::lock_guard lock(*turns);
        waitingOn = connection;
        auto inTurnAnswer = wait();
        waitingOn = nullptr;
        return inTurnAnswer;
    }();
    nudgeReader(connection);
    return answer;
}

} // namespace

namespace ReplyTurns {

void take(xcb_connection_t* connection) {
    if (!connection || taken(connection)) return;
    for (auto& turns : table()) {
        xcb_connection_t* none = nullptr;
        if (turns.connection.compare_exchange_strong(none, connection, std::memory_order_acq_rel)) return;
    }
}

void release(xcb_connection_t* connection) {
    for (auto& turns : table()) {
        xcb_connection_t* named = connection;
        turns.connection.compare_exchange_strong(named, nullptr, std::memory_order_acq_rel);
    }
}

bool taken(xcb_connection_t* connection) {
    for (auto& turns : table()) {
        if (turns.connection.load(std::memory_order_acquire) == connection) return true;
    }
    return false;
}

} // namespace ReplyTurns

namespace ReaderNudge {

int watch(xcb_connection_t* connection) {
    if (!connection) return -1;
    for (auto& reader : readers()) {
        // Claimed with the connection still unnamed, then named once the rest is in place.
        bool free = false;
        if (!reader.claimed.compare_exchange_strong(free, true, std::memory_order_acq_rel)) continue;
        int nudge = reader.nudge.load(std::memory_order_acquire);
        if (nudge < 0) {
            nudge = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            if (nudge < 0) {
                reader.claimed.store(false, std::memory_order_release);
                return -1;
            }
            reader.nudge.store(nudge, std::memory_order_release);
        } else {
            // What a writer of the last watch left there.
            std::uint64_t count = 0;
            (void)!::read(nudge, &count, sizeof count);
        }
        reader.thread.store(std::this_thread::get_id(), std::memory_order_relaxed);
        reader.sleeping.store(false, std::memory_order_relaxed);
        reader.connection.store(connection, std::memory_order_seq_cst);
        return nudge;
    }
    return -1;
}

void unwatch(xcb_connection_t* connection) {
    for (auto& reader : readers()) {
        if (reader.connection.load(std::memory_order_acquire) != connection) continue;
        reader.connection.store(nullptr, std::memory_order_seq_cst);
        reader.sleeping.store(false, std::memory_order_relaxed);
        reader.claimed.store(false, std::memory_order_release);
    }
}

void asleep(xcb_connection_t* connection, bool sleeping) {
    for (auto& reader : readers()) {
        if (reader.connection.load(std::memory_order_relaxed) != connection) continue;
        reader.sleeping.store(sleeping, std::memory_order_seq_cst);
        return;
    }
}

} // namespace ReaderNudge
} // namespace morvane::platform::x11

// Every wait for an answer in the process comes here first: libxcb's own request functions, those
// of its extensions and of the libraries built on it call these through the dynamic linker, which
// finds the program's definitions before the library's.
extern "C" {

__attribute__((visibility("default"))) void* xcb_wait_for_reply(xcb_connection_t* c, unsigned int request, xcb_generic_error_t** e) {
    static const auto next = morvane::platform::x11::libxcbs<void* (*)(xcb_connection_t*, unsigned int, xcb_generic_error_t**)>(
        "xcb_wait_for_reply");
    return morvane::platform::x11::inTurn(c, [&] { return next(c, request, e); });
}

__attribute__((visibility("default"))) void* xcb_wait_for_reply64(xcb_connection_t* c, std::uint64_t request, xcb_generic_error_t** e) {
    static const auto next = morvane::platform::x11::libxcbs<void* (*)(xcb_connection_t*, std::uint64_t, xcb_generic_error_t**)>(
        "xcb_wait_for_reply64");
    return morvane::platform::x11::inTurn(c, [&] { return next(c, request, e); });
}

__attribute__((visibility("default"))) int xcb_poll_for_reply(xcb_connection_t* c, unsigned int request, void** reply,
                                                             xcb_generic_error_t** e) {
    static const auto next = morvane::platform::x11::libxcbs<int (*)(xcb_connection_t*, unsigned int, void**, xcb_generic_error_t**)>(
        "xcb_poll_for_reply");
    const int answer = next(c, request, reply, e);
    morvane::platform::x11::nudgeReader(c);
    return answer;
}

__attribute__((visibility("default"))) int xcb_poll_for_reply64(xcb_connection_t* c, std::uint64_t request, void** reply,
                                                               xcb_generic_error_t** e) {
    static const auto next = morvane::platform::x11::libxcbs<int (*)(xcb_connection_t*, std::uint64_t, void**, xcb_generic_error_t**)>(
        "xcb_poll_for_reply64");
    const int answer = next(c, request, reply, e);
    morvane::platform::x11::nudgeReader(c);
    return answer;
}

// A flush waits for the socket to take the requests, and reads what the server sent meanwhile.
__attribute__((visibility("default"))) int xcb_flush(xcb_connection_t* c) {
    static const auto next = morvane::platform::x11::libxcbs<int (*)(xcb_connection_t*)>("xcb_flush");
    const int answer = next(c);
    morvane::platform::x11::nudgeReader(c);
    return answer;
}

__attribute__((visibility("default"))) xcb_generic_error_t* xcb_request_check(xcb_connection_t* c, xcb_void_cookie_t cookie) {
    static const auto next =
        morvane::platform::x11::libxcbs<xcb_generic_error_t* (*)(xcb_connection_t*, xcb_void_cookie_t)>("xcb_request_check");
    return morvane::platform::x11::inTurn(c, [&] { return next(c, cookie); });
}

} // extern "C"
