#pragma once

#include <QObject>

class QWidget;

namespace morvane::app {

// Keeps every pointer move of a stroke drawn on a freehand canvas. The toolkit merges the moves that
// queue up while the main thread is busy into the last of them; a stroke read from what is left has
// its corners cut, so the same hand gives another pattern on a loaded machine. Watching a canvas,
// this turns the merging off from a press on it until the last button is released (or the canvas
// is hidden or goes away), and puts it back as it was when no stroke is being drawn anywhere.
//
// On X11 the merging is decided as the toolkit takes each event off its connection, before any of
// the events taken together reach a widget: a press that waited behind a busy main thread with
// the stroke's first moves would reach the canvas only after those moves had been merged. So the
// X connection's presses and releases are read there too, one by one as they are taken, and a
// press on a watched canvas turns the merging off before the moves queued behind it are looked at.
// Main thread only.
class EveryMoveWhileDrawing : public QObject {
    Q_OBJECT

public:
    // Watches `canvas`, owned by it.
    static void watch(QWidget* canvas);
    ~EveryMoveWhileDrawing() override;

    // Whether some watched canvas is drawing a stroke now.
    static bool isHolding();

    // What the reading of the X connection does with one event taken off it (an xcb event; XInput 2
    // events are known by `xinputOpcode`, 0 when the server has none): a button press on a watched
    // canvas starts its stroke, the release of the last button held ends every stroke. Other events
    // are left alone.
    static void noteConnectionEvent(const void* xcbEvent, unsigned xinputOpcode);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit EveryMoveWhileDrawing(QWidget* canvas);
    void hold();
    void release();

    QWidget* canvas_;
    bool holding_ = false;
};

} // namespace morvane::app
