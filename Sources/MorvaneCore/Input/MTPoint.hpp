#pragma once

#include <cstdint>

namespace morvane {

// One trackpad contact of a frame as the multitouch bridge delivers it. The y axis of the
// trackpad surface points the other way from screen y.
struct MTPoint {
    std::int32_t id = 0;    // stable while the finger stays down
    std::int32_t state = 0; // contact state of the multitouch driver
    float x = 0;
    float y = 0;
    double timestamp = 0;
    bool operator==(const MTPoint&) const = default;
};

} // namespace morvane
