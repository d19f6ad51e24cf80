/*
 * Finds a slave pointer of the X server when constructed, then sends motion and button events in
 * that device's name over the caller's connection. move() and button() build the events with the
 * X11 platform helpers and flush them without waiting; sync() makes the round trip that shows the
 * server has handled them. Check ready() before sending.
 */
#pragma once

// Input as a mouse's: XTest device events of the X server's own slave pointer, not of the XTEST
// device that every client's posts share.

#include "Platform/X11/X11DeviceInput.hpp"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace morvane::testing {

class DeviceInjector {
public:
    explicit DeviceInjector(xcb_connection_t* c) : c_(c) {
        const auto* xi = xcb_get_extension_data(c, &xcb_input_id);
        // The extension's events are numbered from this base, which the event builders need; 0
        // means it is not there.
        firstEvent_ = xi ? xi->first_event : 0;
        // XInput 1 device events need the extension's version asked once.
        std::free(xcb_input_get_extension_version_reply(c, xcb_input_get_extension_version(c, 15, "XInputExtension"), nullptr));
        std::free(xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
        auto* devices = xcb_input_xi_query_device_reply(c, xcb_input_xi_query_device(c, XCB_INPUT_DEVICE_ALL), nullptr);
        if (!devices) return;
        for (auto it = xcb_input_xi_query_device_infos_iterator(devices); it.rem; xcb_input_xi_device_info_next(&it)) {
            const std::string name(xcb_input_xi_device_info_name(it.data), xcb_input_xi_device_info_name_length(it.data));
            // The first slave pointer whose name lacks "XTEST" is taken; with several mice, the
            // server's order decides.
            if (it.data->type == XCB_INPUT_DEVICE_TYPE_SLAVE_POINTER && name.find("XTEST") == std::string::npos) {
                device_ = static_cast<std::uint8_t>(it.data->deviceid);
                name_ = name;
                break;
            }
        }
        std::free(devices);
    }
    // 0 can stand for "none found" because XInput keeps that id for "all devices".
    bool ready() const { return device_ != 0 && firstEvent_ != 0; }
    const std::string& deviceName() const { return name_; }
    std::uint8_t device() const { return device_; }

    void move(int x, int y) {
        const auto events = platform::x11::deviceMotionEvents(firstEvent_, device_, x, y);
        platform::x11::fakeDeviceInput(c_, events);
        // xcb buffers requests; without the flush the events could stay in this process.
        xcb_flush(c_);
    }
    void button(unsigned xbutton, bool press) {
        const auto event = platform::x11::deviceButtonEvent(firstEvent_, device_, xbutton, press);
        platform::x11::fakeDeviceInput(c_, std::span(&event, 1));
        xcb_flush(c_);
    }
    // Waits until the server carried out everything sent.
    void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

private:
    // Borrowed: it must outlive this object, which does not close it.
    xcb_connection_t* c_;
    std::uint8_t firstEvent_ = 0;
    std::uint8_t device_ = 0;
    std::string name_;
};

} // namespace morvane::testing
