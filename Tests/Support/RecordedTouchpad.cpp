/*
 * Builds touchpad input as a list of timestamped evdev events and saves them as raw input_event
 * records in the machine's own layout.
 */
#include "Support/RecordedTouchpad.hpp"

#include <cmath>
#include <fstream>

namespace morvane::testing {

void TouchpadRecording::add(std::uint16_t type, std::uint16_t code, std::int32_t value) {
    input_event event{};
    // Splits the seconds in time_: 1.25 becomes 1 s and 250000 µs.
    event.input_event_sec = static_cast<decltype(event.input_event_sec)>(std::floor(time_));
    event.input_event_usec = static_cast<decltype(event.input_event_usec)>(std::lround((time_ - std::floor(time_)) * 1e6));
    event.type = type;
    event.code = code;
    event.value = value;
    events_.push_back(event);
}

// Takes one to five fingers, since fingers - 1 indexes tools. Contacts start 60 units apart in x:
// from x = 100, three fingers land at 100, 160 and 220.
void TouchpadRecording::swipe(int fingers, int x, int y, int dx, int dy, int steps) {
    static constexpr std::uint16_t tools[] = {BTN_TOOL_FINGER, BTN_TOOL_DOUBLETAP, BTN_TOOL_TRIPLETAP, BTN_TOOL_QUADTAP,
                                              BTN_TOOL_QUINTTAP};
    for (int f = 0; f < fingers; ++f) {
        abs(ABS_MT_SLOT, f);
        abs(ABS_MT_TRACKING_ID, nextTrackingID_++);
        abs(ABS_MT_POSITION_X, x + 60 * f);
        abs(ABS_MT_POSITION_Y, y + 10 * f);
        abs(ABS_MT_TOUCH_MAJOR, 40);
    }
    key(BTN_TOUCH, 1);
    key(tools[fingers - 1], 1);
    report();
    for (int s = 1; s <= steps; ++s) {
        for (int f = 0; f < fingers; ++f) {
            abs(ABS_MT_SLOT, f);
            // Multiplying before dividing makes the last step land exactly: dx = 100 in 3 steps
            // gives 33, 66, 100.
            abs(ABS_MT_POSITION_X, x + 60 * f + dx * s / steps);
            abs(ABS_MT_POSITION_Y, y + 10 * f + dy * s / steps);
        }
        report();
    }
    for (int f = 0; f < fingers; ++f) {
        abs(ABS_MT_SLOT, f);
        // A tracking id of -1 ends the contact in the selected slot.
        abs(ABS_MT_TRACKING_ID, -1);
    }
    key(BTN_TOUCH, 0);
    key(tools[fingers - 1], 0);
    report();
}

void TouchpadRecording::write(const std::filesystem::path& file) const {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(events_.data()), static_cast<std::streamsize>(events_.size() * sizeof(input_event)));
}

} // namespace morvane::testing
