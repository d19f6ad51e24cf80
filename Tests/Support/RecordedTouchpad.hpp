#pragma once

#include "Platform/Evdev/MultitouchContactTracker.hpp"

#include <linux/input.h>

#include <filesystem>
#include <vector>

namespace morvane::testing {

// Kernel input events of a touchpad, written as its driver sends them.
class TouchpadRecording {
public:
    // A pad 0…1000 wide and 0…600 high with `slots` multitouch slots.
    static platform::ContactAxes axes(int slots = 5) { return {.minX = 0, .maxX = 1000, .minY = 0, .maxY = 600, .slots = slots}; }

    void abs(std::uint16_t code, std::int32_t value) { add(EV_ABS, code, value); }
    void key(std::uint16_t code, std::int32_t value) { add(EV_KEY, code, value); }
    // Ends one report; the next one comes 10 ms later.
    void report() {
        add(EV_SYN, SYN_REPORT, 0);
        time_ += 0.01;
    }
    void add(std::uint16_t type, std::uint16_t code, std::int32_t value);

    // `fingers` fingers put down side by side around (x, y), moved by (dx, dy) in `steps` reports,
    // then lifted. Device units; y grows down the pad, as the kernel counts.
    void swipe(int fingers, int x, int y, int dx, int dy, int steps = 5);

    const std::vector<input_event>& events() const { return events_; }
    // Writes the events as the kernel hands them out, one struct after another.
    void write(const std::filesystem::path& file) const;

private:
    std::vector<input_event> events_;
    double time_ = 100.0;
    int nextTrackingID_ = 40;
};

} // namespace morvane::testing
