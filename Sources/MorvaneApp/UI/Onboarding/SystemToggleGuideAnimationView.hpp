#pragma once

#include "MorvaneApp/UI/Common/OnScreenWatch.hpp"

#include <QImage>
#include <QString>
#include <QWidget>

namespace morvane::app {

// A miniature of the desktop's settings list with one row, the program's, whose switch turns
// itself on and off in a 2.8-second loop (with a glow while on) until the permission is in place;
// then it stays on in green. Its picture is a pure function of the loop position, drawn top-down.
class SystemToggleGuideAnimationView : public QWidget {
    Q_OBJECT
public:
    static constexpr double loopSeconds = 2.8;
    static constexpr double tickSeconds = 1.0 / 30.0;
    // Loops played each time the view is seen anew before the switch rests (the pointer over it,
    // or the step shown again, plays them again).
    static constexpr int playedRounds = 5;

    SystemToggleGuideAnimationView(QString sectionTitle, bool isGranted, QWidget* parent = nullptr);

    const QString& sectionTitle() const { return sectionTitle_; }
    bool isGranted() const { return granted_; }
    void setGranted(bool granted);
    double animProgress() const { return progress_; }
    // Shows the frame at `seconds` into the loop (a still picture).
    void setAnimProgress(double seconds) {
        progress_ = seconds;
        update();
    }
    // The clock runs: on screen, started and not yet granted (during a pause it waits for the
    // next beat).
    bool isAnimating() const { return clock_ && clock_->isActive(); }
    // How long the clock waits before the next frame: one tick while the switch moves, the whole
    // pause while it rests (0 when it does not run).
    int msUntilNextFrame() const { return isAnimating() ? clock_->interval() : 0; }
    // Clock ticks from `progress` until the picture changes (at most a whole loop).
    static int ticksUntilChange(double progress);
    // The switch with its glow, the only part of the picture the loop moves.
    static QRectF switchArea(QSizeF size);
    // Whether the clock runs whenever the view is on screen (started and not stopped since).
    bool wantsAnimation() const { return clock_ && clock_->wanted(); }

    // Starts the clock; in a test process (`stillFrame`) it draws the frame at 1 second instead.
    void startAnimation(bool stillFrame);
    void stopAnimation();
    // One tick of the clock: the position grows by a thirtieth, back to 0 once past the loop.
    static double advanced(double progress);
    // The switch's position, 0 off to 1 on.
    static double switchPosition(double progress, bool granted);
    // The last part of the guide path ("… ➔ Accessibility" → "Accessibility").
    static QString shownSection(const QString& sectionTitle);
    // The row's top edge in a view `height` high: centred, never above the header.
    static double rowTop(double height);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    void tick();
    void scheduleNextFrame();
    // The clock follows whether the view can be seen (shown, its window exposed and not covered).
    bool onScreen() const;
    OnScreenClock* clock_ = nullptr;
    QString sectionTitle_;
    int pendingTicks_ = 1;
    QImage icon_;
    bool granted_;
    double progress_ = 0;
};

} // namespace morvane::app
