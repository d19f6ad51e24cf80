#pragma once

#include <QRect>
#include <QSize>

class QWidget;

namespace morvane::app {

// Where a window opens and how small it may become, on a screen that may be smaller than the
// window wants (a small laptop panel, a large scale factor): never larger than the screen's
// available area less the window manager's frame, its minimum yielding to that area (the content
// scrolls), centred, with its top left (and so its title bar) on the screen.
struct WindowFit {
    // The frame's top left (where the window is moved to) and the client area's size.
    QRect geometry;
    QSize minimum;
    bool operator==(const WindowFit&) const = default;
};

// `frame` is what the window manager adds around the client area (a title bar above it).
WindowFit fitWindowToArea(QSize preferred, QSize minimum, const QRect& available, QSize frame = QSize(16, 40));

// Applies the fit on the screen the window is on (else the primary screen).
void fitWindowToScreen(QWidget* window, QSize preferred, QSize minimum);

} // namespace morvane::app
