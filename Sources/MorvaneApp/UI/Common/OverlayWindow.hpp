#pragma once

#include "Platform/Identifiers.hpp"

#include <QRegion>
#include <Qt>

#include <cstdint>
#include <vector>

class QPropertyAnimation;
class QWidget;
struct xcb_connection_t;

namespace morvane::app {

// How one of our own windows behaves, as data: which kind, whether it takes clicks or the focus,
// its level and whether it shows on every desktop.
struct OverlayWindowPolicy {
    enum class Kind {
        clickThroughOverlay, // the stroke trail, previews: never takes input
        nonActivatingPanel,  // toasts, coach panels: clickable, never takes the focus
        keyPanel,            // click-teach binding, switcher search: takes the focus while it needs keys
        floatingWindow,      // the AI answer window: the window manager's frame and buttons, takes the focus
    };
    Kind kind = Kind::clickThroughOverlay;
    int level = 24;
    bool sticky = true;
    // Kept out of the taskbar and the pager (_NET_WM_STATE_SKIP_TASKBAR and _SKIP_PAGER): an
    // overlay comes and goes with what it shows, and is never a window to go back to.
    bool skipsTaskbar = true;

    bool clickThrough() const { return kind == Kind::clickThroughOverlay; }
    bool takesFocus() const { return kind == Kind::keyPanel || kind == Kind::floatingWindow; }
    // Drawn by itself in the window manager's frame, opaque: its own look needs no bounding shape.
    bool framed() const { return kind == Kind::floatingWindow; }
    Qt::WindowFlags windowFlags() const;
    bool operator==(const OverlayWindowPolicy&) const = default;

    static OverlayWindowPolicy overlay(int level) { return {Kind::clickThroughOverlay, level, true, true}; }
    static OverlayWindowPolicy panel(int level) { return {Kind::nonActivatingPanel, level, true, true}; }
    static OverlayWindowPolicy keyPanel(int level) { return {Kind::keyPanel, level, true, true}; }
    // A window a person works in and goes back to: it keeps its taskbar entry.
    static OverlayWindowPolicy floatingWindow(int level) { return {Kind::floatingWindow, level, true, false}; }
    // The _NET_WM_STATE atoms the window carries, by name.
    std::vector<const char*> states() const;
};

// Our windows on X11: above everything and on every desktop (_NET_WM_STATE_ABOVE + sticky,
// _NET_WM_DESKTOP 0xFFFFFFFF), an empty input shape for click-through, an ARGB visual only when a
// compositing manager runs; without one, a shaped window whose bounding region follows what is
// drawn, so a full-screen overlay is never an opaque black window. Off X11 (offscreen, tests)
// only the Qt flags apply.
namespace OverlayWindow {
// Before the window is first shown.
void prepare(QWidget* window, const OverlayWindowPolicy& policy);
// After it is shown (mapped): the window manager hints and the input shape.
void applyAfterShow(QWidget* window, const OverlayWindowPolicy& policy);
// Shows the window with its policy applied.
void show(QWidget* window, const OverlayWindowPolicy& policy);
// Whether a compositing manager owns _NET_WM_CM_S<screen> on the X server Qt talks to; false
// off X11.
bool compositorActive();
// Sends the question compositorActive() asks now, without waiting: the next compositorActive()
// reads its answer, which has long arrived by then, instead of waiting for the server (the trail
// asks at the end of each stroke for the next one's start). Main thread.
void askCompositorAhead();
bool isX11();
// Qt's own connection to the X server (its windows are made on it); null off X11.
xcb_connection_t* x11Connection();
// Without a compositor: the visible part of the window (the bounding shape); an empty region
// shows nothing at all. With a compositor the window is translucent and this does nothing.
void setVisibleRegion(QWidget* window, const QRegion& region);
// The bounding shape itself, for a caller that already knows no compositor runs (it asks the
// server nothing, so it may be called for every frame).
void setBoundingShape(QWidget* window, const QRegion& region);
// The bounding shape changed by what was added and what was taken away since the last one: a
// growing shape sends only its new rectangles, not the whole shape again. Taken away first.
void changeBoundingShape(QWidget* window, const QRegion& removed, const QRegion& added);
// Animates the window's opacity from `from` to `to` over `seconds` (needs a compositor); the
// animation deletes itself when it stops.
QPropertyAnimation* fadeOpacity(QWidget* window, double from, double to, double seconds);
// A panel that needs keys takes the X input focus while it needs them and gives it back after.
// inputFocusWindow() is the window that has the focus now (0 off X11 or when none has it: ask it
// before showing a panel the window manager may focus on mapping); takeInputFocus gives the focus
// to `window` and answers who had it (0 as above, or when it was `window` itself);
// restoreInputFocus(that) returns it.
std::uint32_t inputFocusWindow();
std::uint32_t takeInputFocus(QWidget* window);
void restoreInputFocus(std::uint32_t previous);

// A managed window cannot be raised above the windows that bypass the window manager (the menu
// an application opens): those of other programs that overlap `window` and lie above it are put
// just below it. Answers how many were moved; none off X11.
int lowerCoveringPopups(QWidget* window);
// Whether the process `pid` shows such a window (an open menu) now, as the X server knows the
// window's client; false off X11.
bool popupShownBy(platform::ProcessID pid);
// Whether the window manager shows `window` on the virtual desktop in view: a window on every
// desktop counts, and so does one the window manager names no desktop for (or off X11).
bool onCurrentDesktop(const QWidget* window);
} // namespace OverlayWindow

} // namespace morvane::app
