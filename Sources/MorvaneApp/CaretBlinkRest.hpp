#pragma once

#include <QObject>
#include <QTimer>

namespace morvane::app {

// A text caret blinks while the person types, clicks or moves the focus, and some seconds after
// the last of these rests lit, as the desktop's own toolkits do: a window left open with a focused
// field (the settings window's search field) then wakes the program for nothing. Main thread only.
class CaretBlinkRest final : public QObject {
public:
    static constexpr int restAfterMilliseconds = 5'000;
    explicit CaretBlinkRest(int restAfter = restAfterMilliseconds, QObject* parent = nullptr);
    ~CaretBlinkRest() override;

    // The caret is resting (lit, not blinking).
    bool resting() const { return resting_; }
    // The blink's own period, as the desktop set it (0: it never blinks here).
    int blinkPeriod() const { return period_; }
    // The rest, as its timer would bring it (tests).
    void restNow();
    // Its timer is armed (tests).
    bool restPending() const { return rest_.isActive(); }
    // For good: no rest comes and the blink is never touched again (the quit's start).
    void standDown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void wake(const QObject* focused);
    static bool caretBlinksIn(const QObject* object);
    QTimer rest_;
    int period_ = 0;
    bool resting_ = false;
    bool stoodDown_ = false;
};

// Installs one rest on the application; idempotent.
void installCaretBlinkRest();

} // namespace morvane::app
