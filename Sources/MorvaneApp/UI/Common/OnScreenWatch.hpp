#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdint>
#include <functional>

namespace morvane::app {

// Whether a view can be seen: shown, its window neither minimised nor unmapped (QWindow exposure)
// and, on X11, not fully covered by other windows (the server's visibility notices, which Qt does
// not follow; with a compositing manager they always say "visible"). An animation runs its clock
// only while this holds; `changed` is called when it may have changed.
class OnScreenWatch final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    OnScreenWatch(QWidget* view, std::function<void()> changed);
    ~OnScreenWatch() override;

    bool onScreen() const;
    // Whether the X server last said the window is fully covered.
    bool fullyCovered() const { return covered_; }
    // A visibility notice for the X window `window` (tests and the native filter).
    void noteVisibility(std::uint32_t window, bool fullyCovered);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

private:
    void attach();
    QWidget* view_;
    std::function<void()> changed_;
    QPointer<QWidget> top_;
    QPointer<QWindow> handle_;
    std::uint32_t xWindow_ = 0;
    bool covered_ = false;
    bool filtering_ = false;
};

// A view's animation clock: one precise single-shot timer that runs only while the view is on
// screen. `schedule` (the view's own) arms it for the next frame with start(); `tick` runs when it
// fires. Minimised, unmapped, covered or hidden the clock waits, and goes on once the view can be
// seen again. A looping animation may be given a number of rounds: it plays them each time it is
// seen anew (shown, uncovered, the pointer comes over it) and then rests on its frame, so that a
// window left open wakes nobody.
class OnScreenClock final : public QObject {
    Q_OBJECT

public:
    OnScreenClock(QWidget* view, std::function<void()> tick, std::function<void()> schedule);

    // The animation is wanted from now on: armed at once when the view can be seen.
    void begin();
    // Not wanted any more.
    void end();
    // Armed again if wanted, idle and on screen (the view was shown, or may move again).
    void resume();
    // Ignored while the clock rests.
    void start(int milliseconds) {
        if (!resting_) timer_.start(milliseconds);
    }
    // Rounds played each time the view is seen anew; 0 (the default): it never rests.
    void setRounds(int rounds) { rounds_ = rounds; }
    // The view's loop came round once more: whether it plays on (false: the rounds are played,
    // the clock rests until the view is seen anew).
    bool roundCompleted();
    bool resting() const { return resting_; }
    int roundsPlayed() const { return played_; }
    // Seen anew: the rounds start again, and the clock runs if it is wanted and on screen.
    void replay();
    void stop() { timer_.stop(); }
    bool isActive() const { return timer_.isActive(); }
    int interval() const { return timer_.interval(); }
    bool wanted() const { return wanted_; }
    bool onScreen() const { return watch_->onScreen(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onScreenChanged();
    QTimer timer_;
    OnScreenWatch* watch_;
    std::function<void()> schedule_;
    bool wanted_ = false;
    int rounds_ = 0;
    int played_ = 0;
    bool resting_ = false;
    bool wasOnScreen_ = false;
};

} // namespace morvane::app
