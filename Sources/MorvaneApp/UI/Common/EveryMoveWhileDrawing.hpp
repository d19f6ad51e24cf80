#pragma once

#include <QObject>

class QWidget;

namespace morvane::app {

// Keeps every pointer move of a stroke drawn on a freehand canvas. The toolkit merges the moves that
// queue up while the main thread is busy into the last of them; a stroke read from what is left has
// its corners cut, so the same hand gives another pattern on a loaded machine. Watching a canvas,
// this turns the merging off from a press on it until the last button is released (or the canvas
// is hidden or goes away), and puts it back as it was when no stroke is being drawn anywhere.
// Main thread only.
class EveryMoveWhileDrawing : public QObject {
    Q_OBJECT

public:
    // Watches `canvas`, owned by it.
    static void watch(QWidget* canvas);
    ~EveryMoveWhileDrawing() override;

    // Whether some watched canvas is drawing a stroke now.
    static bool isHolding();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit EveryMoveWhileDrawing(QWidget* canvas);
    void hold();
    void release();

    bool holding_ = false;
};

} // namespace morvane::app
