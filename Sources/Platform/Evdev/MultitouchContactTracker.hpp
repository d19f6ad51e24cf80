#pragma once

#include "Platform/PointerDevices.hpp"

#include <linux/input.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace morvane::platform {

// The reach of a touchpad's position axes and how many contacts it tracks at once.
struct ContactAxes {
    std::int32_t minX = 0;
    std::int32_t maxX = 0;
    std::int32_t minY = 0;
    std::int32_t maxY = 0;
    // The kernel's multitouch slots (ABS_MT_SLOT's maximum + 1).
    std::int32_t slots = 0;
    bool operator==(const ContactAxes&) const = default;
};

// One contact frame in the layout the contact-frame callback takes (ContactRecord): `count`
// records, and the frame's time.
struct ContactFrame {
    std::vector<std::uint8_t> records;
    std::int32_t count = 0;
    double timestamp = 0;
};


// Follows the kernel's multitouch slots of one touchpad (ABS_MT_SLOT, ABS_MT_TRACKING_ID,
// ABS_MT_POSITION_X/Y, ABS_MT_TOUCH_MAJOR, ABS_MT_TOOL_TYPE, the BTN_TOOL_* finger counts) and
// gives one contact frame per report: every finger on the pad, palms left out. A pad that counts
// more fingers than it has slots gets the missing ones at the centre of those it tracks, so a
// three-finger swipe on a two-slot pad is still three fingers moving together.
class MultitouchContactTracker {
public:
    explicit MultitouchContactTracker(ContactAxes axes);

    // A frame at each SYN_REPORT; nothing for every other event. After SYN_DROPPED everything up
    // to the next report is discarded (the kernel lost events), and that report gives no frame.
    std::optional<ContactFrame> feed(const input_event& event);

    const ContactAxes& axes() const { return axes_; }

private:
    struct Slot {
        std::int32_t trackingID = -1;
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::int32_t major = 0;
        std::int32_t tool = 0;
    };
    static constexpr std::size_t maxSlots = 16;

    ContactFrame frame(double timestamp) const;

    ContactAxes axes_;
    std::array<Slot, maxSlots> slots_{};
    std::size_t current_ = 0;
    int toolFingers_ = 0;
    bool dropping_ = false;
};

} // namespace morvane::platform
