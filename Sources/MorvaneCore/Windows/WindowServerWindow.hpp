#pragma once

#include "Platform/Geometry.hpp"
#include "Platform/Identifiers.hpp"
#include "Platform/WindowServer.hpp"

#include <optional>
#include <set>

namespace morvane {

// All four components finite, width and height positive, maxX and maxY finite.
bool isValidWindowFrame(const platform::Rect& frame);

// Every side and origin component within 6 points of the other's.
bool framesNearlyEqual(const platform::Rect& a, const platform::Rect& b);

// One window of the window list, as the input side reads it.
struct WindowServerWindow {
    platform::WindowID id = 0;
    platform::ProcessID pid = 0;
    // Window-server coordinates.
    platform::Rect frame;
    bool onScreen = true;

    // A row becomes a window when its number is an integer 1..2^32-1, its owner pid an integer
    // 1..2^31-1, its bounds a valid rectangle, its alpha a number (not a Boolean) with
    // 0.01 < alpha <= 1, and its layer, when present, a finite number that is not negative. A row of the own process
    // whose number is in `excluded` gives nothing.
    static std::optional<WindowServerWindow> fromRow(const platform::WindowRow& row,
                                                     const std::set<platform::WindowID>& excluded,
                                                     platform::ProcessID ownPid);

    bool operator==(const WindowServerWindow&) const = default;
};

// Small readers of window-list rows.
namespace WindowRowRead {
// The number as a 32-bit unsigned window number; none when missing, not an integer or out of range.
std::optional<platform::WindowID> windowNumber(const platform::WindowRow& row);
// The owner pid as a 32-bit integer.
std::optional<platform::ProcessID> ownerPID(const platform::WindowRow& row);
// The layer when it reads as an integer (not a Boolean).
std::optional<int> layer(const platform::WindowRow& row);
// The layer as a number (not a Boolean), possibly fractional.
std::optional<double> layerNumber(const platform::WindowRow& row);
std::optional<std::string> string(const platform::WindowRow& row, const char* key);
} // namespace WindowRowRead

} // namespace morvane
