#pragma once

// The whole-program benchmark's input: XTest device events of the server's own slave pointer, so
// that they arrive as a mouse's would.

#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <sys/uio.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace xvfbbench {

class DeviceInjector {
public:
    explicit DeviceInjector(xcb_connection_t* c) : c_(c) {
        const auto* xi = xcb_get_extension_data(c, &xcb_input_id);
        firstEvent_ = xi ? xi->first_event : 0;
        // XInput 1 device events need the extension's version asked once.
        std::free(xcb_input_get_extension_version_reply(c, xcb_input_get_extension_version(c, 15, "XInputExtension"), nullptr));
        std::free(xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
        auto* devices = xcb_input_xi_query_device_reply(c, xcb_input_xi_query_device(c, XCB_INPUT_DEVICE_ALL), nullptr);
        if (!devices) return;
        for (auto it = xcb_input_xi_query_device_infos_iterator(devices); it.rem; xcb_input_xi_device_info_next(&it)) {
            const std::string name(xcb_input_xi_device_info_name(it.data), xcb_input_xi_device_info_name_length(it.data));
            if (it.data->type == XCB_INPUT_DEVICE_TYPE_SLAVE_POINTER && name.find("XTEST") == std::string::npos) {
                device_ = static_cast<std::uint8_t>(it.data->deviceid);
                name_ = name;
                break;
            }
        }
        std::free(devices);
    }
    bool ready() const { return device_ != 0 && firstEvent_ != 0; }
    const std::string& deviceName() const { return name_; }

    void move(int x, int y) {
        // DeviceMotionNotify (absolute) followed by its DeviceValuator event with x and y.
        Event events[2]{};
        events[0].bytes[0] = static_cast<std::uint8_t>(firstEvent_ + 5);
        events[0].bytes[1] = 0; // absolute
        events[0].bytes[31] = device_;
        events[1].bytes[0] = firstEvent_; // DeviceValuator
        events[1].bytes[1] = device_;
        events[1].bytes[6] = 2; // valuators
        events[1].bytes[7] = 0; // the first one
        const std::int32_t values[2] = {x, y};
        std::memcpy(&events[1].bytes[8], values, sizeof values);
        send(events, 2);
    }
    void button(unsigned xbutton, bool press) {
        Event event{};
        event.bytes[0] = static_cast<std::uint8_t>(firstEvent_ + (press ? 3 : 4));
        event.bytes[1] = static_cast<std::uint8_t>(xbutton);
        event.bytes[31] = device_;
        send(&event, 1);
    }
    // Waits until the server carried out everything sent.
    void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

private:
    struct Event {
        std::uint8_t bytes[32];
    };
    void send(const Event* events, int count) {
        // The request is its 4-byte header followed by the events; the header's first event
        // byte overlaps the request's own fields, as XTest lays it out.
        std::vector<std::uint8_t> body(4 + 32 * static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) std::memcpy(&body[4 + 32 * static_cast<std::size_t>(i)], events[i].bytes, 32);
        static const xcb_protocol_request_t request = {.count = 1, .ext = &xcb_test_id, .opcode = XCB_TEST_FAKE_INPUT, .isvoid = 1};
        iovec parts[3];
        parts[2].iov_base = body.data();
        parts[2].iov_len = body.size();
        xcb_send_request(c_, 0, parts + 2, &request);
        xcb_flush(c_);
    }

    xcb_connection_t* c_;
    std::uint8_t firstEvent_ = 0;
    std::uint8_t device_ = 0;
    std::string name_;
};

} // namespace xvfbbench
