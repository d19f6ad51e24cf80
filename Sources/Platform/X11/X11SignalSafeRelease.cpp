#include "Platform/X11/X11SignalSafeRelease.hpp"

#include "Platform/X11/X11DeviceInput.hpp"

#include <xcb/xcb.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/socket.h>

namespace morvane::platform::x11::SignalSafeRelease {
namespace {

// Per keycode and per button: 0 when up, else the device it went down through, plus one.
std::array<std::atomic<std::uint16_t>, 256> keysDown{};
std::array<std::atomic<std::uint16_t>, 256> buttonsDown{};
// Per keycode: lent to a character the layout lacks (its mapping is the program's until given back).
std::array<std::atomic<bool>, 256> lent{};
static_assert(std::atomic<std::uint16_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
                  std::atomic<bool>::is_always_lock_free,
              "read and written by a signal handler");

// The socket of the connection of its own (-1: none), and what a request on it needs.
std::atomic<int> socketFD{-1};
std::uint8_t xtestOpcode = 0;
std::uint8_t xinputFirstEvent = 0;
std::atomic<bool> releasing{false};
// The connection itself, for the events the server sends every client (a keyboard map's change,
// each time a keycode is lent): read and dropped, so that they never pile up at the server.
std::atomic<xcb_connection_t*> connection{nullptr};

void dropEvents() {
    if (xcb_connection_t* c = connection.load()) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) std::free(event);
    }
}

void sendAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        // Not write: a server that has gone must not raise SIGPIPE inside a handler.
        const ssize_t sent = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return;
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
}

// One FakeInput request: its four-byte header, then the event, 32 bytes (for XTest's own device
// the request's fields laid out as an event: type, detail, time, root, position, device).
void sendRelease(int fd, std::uint8_t type, std::uint8_t detail, std::uint16_t device) {
    std::array<std::uint8_t, 36> request{};
    request[0] = xtestOpcode;
    request[1] = XCB_TEST_FAKE_INPUT;
    const std::uint16_t length = request.size() / 4;
    std::memcpy(&request[2], &length, sizeof length);
    if (device == 0) {
        request[4] = type;
        request[5] = detail;
    } else {
        const X11DeviceEvent event = deviceButtonEvent(xinputFirstEvent, static_cast<std::uint8_t>(device), detail, false);
        std::memcpy(&request[4], event.data(), event.size());
    }
    sendAll(fd, request.data(), request.size());
}

// The keycode's mapping back to nothing: a ChangeKeyboardMapping of one keycode, two keysyms.
void sendGiveBack(int fd, std::uint8_t keycode) {
    std::array<std::uint8_t, 16> request{};
    request[0] = XCB_CHANGE_KEYBOARD_MAPPING;
    request[1] = 1; // keycodes
    const std::uint16_t length = request.size() / 4;
    std::memcpy(&request[2], &length, sizeof length);
    request[4] = keycode;
    request[5] = 2; // keysyms per keycode, both NoSymbol
    sendAll(fd, request.data(), request.size());
}

} // namespace

bool open(const std::string& display) {
    static std::mutex opening;
    std::lock_guard lock(opening);
    if (socketFD.load() >= 0) return true;
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    if (!c || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        return false;
    }
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(c, &xcb_test_id);
    if (!xtest || !xtest->present) {
        xcb_disconnect(c);
        return false;
    }
    xtestOpcode = xtest->major_opcode;
    // The server takes device events through XTest only from a client that asked XInput's version.
    if (const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(c, &xcb_input_id); xinput && xinput->present) {
        std::free(xcb_input_get_extension_version_reply(c, xcb_input_get_extension_version(c, 11, "XInputExtension"), nullptr));
        xinputFirstEvent = xinput->first_event;
    }
    // Kept until the process ends: a descriptor closed under a handler could be another file's by then.
    connection.store(c);
    socketFD.store(xcb_get_file_descriptor(c));
    return true;
}

bool notePress(bool key, std::uint32_t detail, std::uint16_t device) {
    if (releasing.load()) return false;
    if (detail < 256) (key ? keysDown : buttonsDown)[detail].store(static_cast<std::uint16_t>(device + 1));
    return true;
}

void noteRelease(bool key, std::uint32_t detail) {
    if (detail < 256) (key ? keysDown : buttonsDown)[detail].store(0);
}

bool noteLent(std::uint8_t keycode) {
    if (releasing.load()) return false;
    lent[keycode].store(true);
    dropEvents();
    return true;
}

void noteGivenBack(std::uint8_t keycode) { lent[keycode].store(false); }

int releaseAll() {
    releasing.store(true);
    const int fd = socketFD.load();
    int released = 0;
    // The marks stay: a press noted just before the releases began may reach the server after
    // them, and a second call lets go of it again (a release of a key that is up does nothing).
    for (std::size_t button = 0; button < buttonsDown.size(); ++button) {
        const std::uint16_t held = buttonsDown[button].load();
        if (held == 0) continue;
        ++released;
        if (fd >= 0) sendRelease(fd, XCB_BUTTON_RELEASE, static_cast<std::uint8_t>(button), static_cast<std::uint16_t>(held - 1));
    }
    for (std::size_t keycode = 0; keycode < keysDown.size(); ++keycode) {
        if (keysDown[keycode].load() == 0) continue;
        ++released;
        if (fd >= 0) sendRelease(fd, XCB_KEY_RELEASE, static_cast<std::uint8_t>(keycode), 0);
    }
    // After the releases: the server keeps a mapping when its client has gone, and a keycode
    // still lent would type its character for every program from then on.
    for (std::size_t keycode = 0; keycode < lent.size(); ++keycode) {
        if (!lent[keycode].load()) continue;
        ++released;
        if (fd >= 0) sendGiveBack(fd, static_cast<std::uint8_t>(keycode));
    }
    return released;
}

} // namespace morvane::platform::x11::SignalSafeRelease
