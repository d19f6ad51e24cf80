#pragma once

#include "MorvaneApp/UI/Common/OnScreenWatch.hpp"
#include "MorvaneApp/UI/Common/PracticeCanvasChrome.hpp"
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Recognition/GestureRecognizer.hpp"

#include <QImage>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <vector>

namespace morvane::app {

// The welcome step's stage: a 5.8-second loop in two scenes on a mock desktop. First the right
// button is held and the pointer swipes up: a dashed snap preview flashes and a browser window
// grows to fill the desktop; then a plain right click opens the usual context menu. Each frame is
// a function of the loop position, drawn top-down.
//
// It invites the stroke it shows, so it is a practice surface: a stroke drawn on it with any
// button stays with the view (the engine runs nothing and counts nothing), which pauses the loop,
// draws the trail and names the global rule the stroke would run; the loop goes on after a moment.
class WelcomeGestureStageView : public QWidget, public LocalGesturePracticeSurface {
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
    // The clock runs: the view is on screen and started (during a pause it waits for the next beat).
    bool isAnimating() const { return clock_ && clock_->isActive(); }
    // How long the clock waits before the next frame: one tick while something moves, the whole
    // pause while the picture stands still (0 when it does not run).
    int msUntilNextFrame() const { return isAnimating() ? clock_->interval() : 0; }
    static constexpr int tickMs = 33;
    // Loops played each time the stage is seen anew before it rests: none, the welcome plays its
    // loop for as long as it is on screen (covered, hidden or out of its window, the clock stops).
    static constexpr int playedRounds = 0;
    // Resting after its rounds, on the loop's first frame.
    bool isResting() const { return clock_ && clock_->resting(); }
    // The height of the bands a frame is drawn in.
    static constexpr int paintBandRows = 8;
    // Whether the clock runs whenever the view is on screen (started and not stopped since).
    bool wantsAnimation() const { return clock_ && clock_->wanted(); }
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

    // What one frame shows, in the view's top-down coordinates for its size: equal layouts draw
    // the same picture.
    struct Layout {
        bool secondScene = false;
        bool snapShown = false;
        QRectF snap;
        QRectF window;
        bool windowHighlighted = false;
        bool trailShown = false;
        QPointF trailFrom, trailTo;
        QPointF pointer;
        bool pressed = false;
        bool rippleShown = false;
        double rippleRadius = 0, rippleAlpha = 0;
        bool menuShown = false;
        QPointF menuAt;
        bool operator==(const Layout&) const = default;
    };
    static Layout layoutAt(double t, QSizeF size);

    // Practice on the stage, in its own top-down coordinates.
    void beginStroke(QPointF point);
    void continueStroke(QPointF point);
    void endStroke();
    bool isPracticing() const { return practicing_; }
    const std::vector<QPointF>& practicePoints() const { return practicePoints_; }
    const std::string& practicePattern() const { return practicePattern_; }
    // What the caption says about the last stroke (empty while none is shown).
    const QString& practiceResult() const { return practiceResult_; }
    // The stored rules (the store's own without it).
    std::function<AppConfig()> readConfiguration;
    // How long a stroke's result stays before the loop goes on.
    static constexpr int practiceResultMs = 1800;
    // The area that differs between two frames (empty when they look the same).
    static QRectF changedArea(const Layout& from, const Layout& to, QSizeF size);
    // Clock ticks from `t` until the picture changes (at most a whole loop).
    static int ticksUntilChange(double t, QSizeF size);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    void tick();
    void scheduleNextFrame();
    // The clock follows whether the view can be seen (shown, its window exposed and not covered).
    bool onScreen() const;
    OnScreenClock* clock_ = nullptr;
    void ensureLayers();
    double phaseTime_ = 0;
    int pendingTicks_ = 1;
    // The still layers, drawn again when the size, scale, appearance or texts change.
    struct LayerKey {
        QSize size;
        double scale = 0;
        bool dark = false, increasedContrast = false;
        QString panelText;
        bool operator==(const LayerKey&) const = default;
    };
    LayerKey layerKey_;
    QImage base_, snap_;
    void drawPractice(QPainter& p, const Appearance& ap);
    void endPractice();
    bool stillFrame_ = false;
    bool practicing_ = false;
    bool practiceShown_ = false;
    int practiceGeneration_ = 0;
    std::vector<QPointF> practicePoints_;
    std::string practicePattern_;
    QString practiceResult_;
    GestureRecognizer recognizer_{20, false, true};
};

// The welcome page's badge rows: each badge keeps its width (cut to the row), a new row 30 lower
// once one would pass the right edge. Frames y-up, from the first row's y.
std::vector<QRectF> welcomeBadgeFrames(const std::vector<double>& widths, double contentWidth, double rowWidth, double firstRowY);

} // namespace morvane::app
