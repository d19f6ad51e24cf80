#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>

namespace morvane::platform {

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

// Through hypot, which neither overflows nor loses the last bit the way sqrt of squares can.
inline double distance(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

// A rectangle whose origin is its minimum corner: the top-left in window-server coordinates, the
// bottom-left in interface coordinates.
struct Rect {
    Point origin;
    Size size;

    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    bool isEmpty() const { return size.width <= 0 || size.height <= 0; }
    // Half-open on the maximum edges, so adjacent rectangles never both contain a point.
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    // The rectangle with `by` added on every side (a negative `by` takes it away).
    Rect grown(double by) const { return {{origin.x - by, origin.y - by}, {size.width + 2 * by, size.height + 2 * by}}; }
    bool intersects(const Rect& other) const {
        return !isEmpty() && !other.isEmpty() && minX() < other.maxX() && other.minX() < maxX() &&
               minY() < other.maxY() && other.minY() < maxY();
    }
    bool operator==(const Rect&) const = default;
};

struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    bool operator==(const EdgeInsets&) const = default;
};

} // namespace morvane::platform
