#include "Platform/Evdev/MultitouchContactTracker.hpp"

#include <algorithm>
#include <cstring>

namespace morvane::platform {

namespace {

// Ids of the fingers a pad counts but cannot track: far from any tracking ID the kernel hands out
// soon, and the same for the same finger from frame to frame.
constexpr std::int32_t untrackedFingerID = 0x40000000;

template <typename T>
void put(std::uint8_t* record, std::size_t offset, T value) {
    std::memcpy(record + offset, &value, sizeof(T));
}

float scaled(std::int32_t value, std::int32_t minimum, std::int32_t maximum) {
    if (maximum <= minimum) return 0.0f;
    const double t = (static_cast<double>(value) - minimum) / (static_cast<double>(maximum) - minimum);
    return static_cast<float>(std::clamp(t, 0.0, 1.0));
}

} // namespace

MultitouchContactTracker::MultitouchContactTracker(ContactAxes axes) : axes_(axes) {
    axes_.slots = std::clamp<std::int32_t>(axes_.slots, 1, static_cast<std::int32_t>(maxSlots));
}

std::optional<ContactFrame> MultitouchContactTracker::feed(const input_event& event) {
    if (event.type == EV_SYN) {
        if (event.code == SYN_DROPPED) {
            dropping_ = true;
            return std::nullopt;
        }
        if (event.code != SYN_REPORT) return std::nullopt;
        if (dropping_) {
            // The slots may be stale: forget every contact, as if all fingers were lifted.
            dropping_ = false;
            for (auto& slot : slots_) slot.trackingID = -1;
            return std::nullopt;
        }
        const double seconds = static_cast<double>(event.input_event_sec) + static_cast<double>(event.input_event_usec) / 1e6;
        return frame(seconds);
    }
    if (dropping_) return std::nullopt;
    if (event.type == EV_KEY) {
        const int fingers = event.code == BTN_TOOL_FINGER      ? 1
                            : event.code == BTN_TOOL_DOUBLETAP ? 2
                            : event.code == BTN_TOOL_TRIPLETAP ? 3
                            : event.code == BTN_TOOL_QUADTAP   ? 4
                            : event.code == BTN_TOOL_QUINTTAP  ? 5
                                                               : 0;
        if (fingers == 0) return std::nullopt;
        if (event.value != 0) toolFingers_ = fingers;
        else if (toolFingers_ == fingers) toolFingers_ = 0;
        return std::nullopt;
    }
    if (event.type != EV_ABS) return std::nullopt;
    if (event.code == ABS_MT_SLOT) {
        current_ = event.value >= 0 ? static_cast<std::size_t>(event.value) : maxSlots;
        return std::nullopt;
    }
    if (current_ >= static_cast<std::size_t>(axes_.slots)) return std::nullopt;
    Slot& slot = slots_[current_];
    switch (event.code) {
    case ABS_MT_TRACKING_ID:
        slot.trackingID = event.value;
        if (event.value >= 0) slot.tool = MT_TOOL_FINGER;
        break;
    case ABS_MT_POSITION_X: slot.x = event.value; break;
    case ABS_MT_POSITION_Y: slot.y = event.value; break;
    case ABS_MT_TOUCH_MAJOR: slot.major = event.value; break;
    case ABS_MT_TOOL_TYPE: slot.tool = event.value; break;
    default: break;
    }
    return std::nullopt;
}

ContactFrame MultitouchContactTracker::frame(double timestamp) const {
    struct Contact {
        std::int32_t id;
        float x;
        float y;
        float major;
    };
    std::vector<Contact> contacts;
    for (std::size_t i = 0; i < static_cast<std::size_t>(axes_.slots); ++i) {
        const Slot& slot = slots_[i];
        if (slot.trackingID < 0 || slot.tool == MT_TOOL_PALM) continue;
        contacts.push_back({slot.trackingID, scaled(slot.x, axes_.minX, axes_.maxX),
                            // The pad's y runs up, the kernel's down.
                            1.0f - scaled(slot.y, axes_.minY, axes_.maxY), static_cast<float>(slot.major)});
    }
    if (!contacts.empty() && toolFingers_ > static_cast<int>(contacts.size()) && toolFingers_ > axes_.slots) {
        float cx = 0, cy = 0;
        for (const auto& c : contacts) {
            cx += c.x;
            cy += c.y;
        }
        cx /= static_cast<float>(contacts.size());
        cy /= static_cast<float>(contacts.size());
        for (int k = static_cast<int>(contacts.size()); k < toolFingers_; ++k) {
            contacts.push_back({untrackedFingerID + k, cx, cy, 0.0f});
        }
    }
    ContactFrame out;
    out.timestamp = timestamp;
    out.count = static_cast<std::int32_t>(contacts.size());
    out.records.assign(contacts.size() * ContactRecord::bytes, 0);
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        std::uint8_t* record = out.records.data() + i * ContactRecord::bytes;
        put(record, ContactRecord::idOffset, contacts[i].id);
        put(record, ContactRecord::stateOffset, ContactRecord::touching);
        put(record, ContactRecord::xOffset, contacts[i].x);
        put(record, ContactRecord::yOffset, contacts[i].y);
        put(record, ContactRecord::majorOffset, contacts[i].major);
    }
    return out;
}

} // namespace morvane::platform
