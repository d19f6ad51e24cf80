#pragma once

// XInput 1 device events posted through XTest. The server takes each one as input of the slave
// device the event names, as if that device had made it, where a plain XTest event always comes
// from the XTEST device that every client's posts share.

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <span>

namespace morvane::platform::x11 {

using X11DeviceEvent = std::array<std::uint8_t, 32>;

// `xinputFirstEvent`: the XInputExtension's first event code on this connection.
X11DeviceEvent deviceButtonEvent(std::uint8_t xinputFirstEvent, std::uint8_t device, std::uint32_t xbutton, bool press);
// A key press or release of the slave keyboard `device`.
X11DeviceEvent deviceKeyEvent(std::uint8_t xinputFirstEvent, std::uint8_t device, std::uint8_t keycode, bool press);
// An absolute move: DeviceMotionNotify and the DeviceValuator event carrying x and y.
std::array<X11DeviceEvent, 2> deviceMotionEvents(std::uint8_t xinputFirstEvent, std::uint8_t device, std::int32_t x, std::int32_t y);

// Sends one FakeInput request carrying `events` (the first, then the valuators it needs). The
// server takes XInput 1 device events only from a client that asked the extension's version
// (`xcb_input_get_extension_version`) once. Answers the request's sequence (0: nothing sent).
unsigned int fakeDeviceInput(xcb_connection_t* c, std::span<const X11DeviceEvent> events);

} // namespace morvane::platform::x11
