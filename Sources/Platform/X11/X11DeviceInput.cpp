#include "Platform/X11/X11DeviceInput.hpp"

#include <xcb/xcbext.h>
#include <xcb/xtest.h>

#include <sys/uio.h>

#include <cstring>

namespace morvane::platform::x11 {

// The device event codes, counted from the extension's first event.
constexpr std::uint8_t deviceValuator = 0;
constexpr std::uint8_t deviceKeyPress = 1;
constexpr std::uint8_t deviceKeyRelease = 2;
constexpr std::uint8_t deviceButtonPress = 3;
constexpr std::uint8_t deviceButtonRelease = 4;
constexpr std::uint8_t deviceMotionNotify = 5;

X11DeviceEvent deviceButtonEvent(std::uint8_t xinputFirstEvent, std::uint8_t device, std::uint32_t xbutton, bool press) {
    X11DeviceEvent event{};
    event[0] = static_cast<std::uint8_t>(xinputFirstEvent + (press ? deviceButtonPress : deviceButtonRelease));
    event[1] = static_cast<std::uint8_t>(xbutton);
    event[31] = device; // the device id, the event's last byte
    return event;
}

X11DeviceEvent deviceKeyEvent(std::uint8_t xinputFirstEvent, std::uint8_t device, std::uint8_t keycode, bool press) {
    X11DeviceEvent event{};
    event[0] = static_cast<std::uint8_t>(xinputFirstEvent + (press ? deviceKeyPress : deviceKeyRelease));
    event[1] = keycode;
    event[31] = device;
    return event;
}

std::array<X11DeviceEvent, 2> deviceMotionEvents(std::uint8_t xinputFirstEvent, std::uint8_t device, std::int32_t x, std::int32_t y) {
    std::array<X11DeviceEvent, 2> events{};
    events[0][0] = static_cast<std::uint8_t>(xinputFirstEvent + deviceMotionNotify);
    events[0][1] = 0; // absolute
    events[0][31] = device;
    events[1][0] = static_cast<std::uint8_t>(xinputFirstEvent + deviceValuator);
    events[1][1] = device;
    events[1][6] = 2; // valuators carried
    events[1][7] = 0; // the first one
    const std::int32_t values[2] = {x, y};
    std::memcpy(&events[1][8], values, sizeof values);
    return events;
}

unsigned int fakeDeviceInput(xcb_connection_t* c, std::span<const X11DeviceEvent> events) {
    // One event and at most six valuator events after it, as the server takes them.
    constexpr std::size_t most = 7;
    if (events.empty() || events.size() > most) return 0;
    // The request is its 4-byte header followed by the events: the first event's bytes are the
    // request's own fields (type, detail, time, root, position, device), as XTest lays it out.
    std::array<std::uint8_t, 4 + 32 * most> body{};
    for (std::size_t i = 0; i < events.size(); ++i) std::memcpy(&body[4 + 32 * i], events[i].data(), 32);
    static const xcb_protocol_request_t request = {.count = 1, .ext = &xcb_test_id, .opcode = XCB_TEST_FAKE_INPUT, .isvoid = 1};
    iovec parts[3];
    parts[2].iov_base = body.data();
    parts[2].iov_len = 4 + 32 * events.size();
    return xcb_send_request(c, 0, parts + 2, &request);
}

} // namespace morvane::platform::x11
