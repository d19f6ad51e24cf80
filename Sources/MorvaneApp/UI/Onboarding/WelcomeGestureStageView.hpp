#pragma once

#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QWidget>

#include <vector>

namespace morvane::app {

// The welcome step's stage: a 5.8-second loop in two scenes on a mock desktop. First the right
// button is held and the pointer swipes up: a dashed snap preview flashes and a browser window
// grows to fill the desktop; then a plain right click opens the usual context menu. Each frame is
// a function of the loop position, drawn top-down.
class WelcomeGestureStageView : public QWidget {
    Q_OBJECT
public:
    static constexpr double loopSeconds = 5.8;
    static constexpr double secondSceneStart = 3.4;

    explicit WelcomeGestureStageView(QWidget* parent = nullptr);
    double phaseTime() const { return phaseTime_; }
    void setPhaseTime(double seconds) {
        phaseTime_ = seconds;
        update();
    }
    bool isAnimating() const { return timer_ && timer_->isActive(); }
    // Whether the clock runs whenever the view is on screen (started and not stopped since).
    bool wantsAnimation() const { return wantsAnimation_; }
    // Starts the clock; `stillFrame` (a test process) draws the frame at 2 seconds instead.
    void startAnimation(bool stillFrame);
    void stopAnimation();

    static double advanced(double t);
    // How far the window has grown toward the maximised rectangle.
    static double windowProgress(double t);
    // The pointer's rise along the stroke, 0 at its bottom to 1 at its top.
    static double strokeProgress(double t);
    static bool pointerPressed(double t);
    static bool trailShown(double t);
    static bool snapPreviewShown(double t);
    static bool contextMenuShown(double t);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    double phaseTime_ = 0;
    QPointer<QTimer> timer_;
    bool wantsAnimation_ = false;
};

// The welcome page's badge rows: each badge keeps its width (cut to the row), a new row 30 lower
// once one would pass the right edge. Frames y-up, from the first row's y.
std::vector<QRectF> welcomeBadgeFrames(const std::vector<double>& widths, double contentWidth, double rowWidth, double firstRowY);

} // namespace morvane::app
