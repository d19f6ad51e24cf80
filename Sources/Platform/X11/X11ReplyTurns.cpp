#include "Platform/X11/X11ReplyTurns.hpp"

#include <xcb/xcbext.h>

#include <dlfcn.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>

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

template <class Wait> auto inTurn(xcb_connection_t* connection, const Wait& wait) {
    std::mutex* turns = turnsOf(connection);
    if (!turns) return wait();
    std::lock_guard lock(*turns);
    waitingOn = connection;
    auto answer = wait();
    waitingOn = nullptr;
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

__attribute__((visibility("default"))) xcb_generic_error_t* xcb_request_check(xcb_connection_t* c, xcb_void_cookie_t cookie) {
    static const auto next =
        morvane::platform::x11::libxcbs<xcb_generic_error_t* (*)(xcb_connection_t*, xcb_void_cookie_t)>("xcb_request_check");
    return morvane::platform::x11::inTurn(c, [&] { return next(c, cookie); });
}

} // extern "C"
