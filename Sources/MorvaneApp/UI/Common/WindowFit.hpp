#pragma once

#include <QMargins>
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

// Applies the fit on the screen the window is on (else the primary screen), and keeps the frame on
// the screen once the window manager has framed it (keepFrameOnScreen).
void fitWindowToScreen(QWidget* window, QSize preferred, QSize minimum);

// What the window manager puts around a window's client area: the window's own once it has been
// framed; before that what the last framed window of ours had, else a title bar's estimate. None
// for a window without decorations.
QMargins windowFrameMargins(const QWidget* window);
// `client` moved, and shrunk only where the area is smaller, so that it lies inside `available`
// with `frame` around it (a title bar above it stays on the screen).
QRect clientInsideArea(const QRect& client, const QMargins& frame, const QRect& available);
// Once the window manager has framed `window` (shown or about to be), moves it so that its frame
// lies on the available area of its screen; once, so a person may drag it anywhere afterwards.
void keepFrameOnScreen(QWidget* window);

} // namespace morvane::app
