#pragma once

#include <QRectF>
#include <QSizeF>

#include <cmath>

namespace morvane::app {

// The kit's layout formulas work in the coordinates the designs are drawn in: origin at the bottom
// left, y growing upward, except inside flipped (top-down) containers. Qt widgets are top-down, so
// a view applies an unflipped frame through this one helper.
inline QRectF flippedToQt(const QRectF& frame, double containerHeight) {
    return QRectF(frame.x(), containerHeight - frame.y() - frame.height(), frame.width(), frame.height());
}

// Halves away from zero (std::round), the rounding the layout rules name.
inline double roundHalfAway(double value) { return std::round(value); }
// To the nearest half point, halves away from zero.
inline double roundToHalfPoint(double value) { return std::round(value * 2.0) / 2.0; }

} // namespace morvane::app
