#pragma once

#include <QObject>

#include <cstdint>
#include <functional>

class QTimer;
class QWidget;

namespace morvane::app {

// Keeps the keys a person types as one of our windows opens for typing from the window behind
// it. Asked for the focus, the window gets it only once the window manager has mapped it, some
// milliseconds after it shows, and the window manager may hand it back to the window behind
// for a moment first (the toolkit calls the window active meanwhile): from just before it shows
// until the X server's focus is on it (or a short deadline passed, or its owner ends the hold
// as it closes), every key waits in the X server, as the switcher's keys do, and then goes to
// the window with the focus, the new one. The engine keeps the deadline on the tap's side as
// well: however long the main thread is busy, the keys wait no longer than that.
class FirstKeysHold final : public QObject {
public:
    struct Hooks {
        // Begins the hold, ending by itself after so many seconds; answers its number.
        std::function<std::uint64_t(double)> hold;
        // Ends the hold of that number, if it has not ended yet.
        std::function<void(std::uint64_t)> release;
        // Whether the server's focus is on the window now; empty: the window may have to wait
        // for nothing (off X11, where a shown window is active at once), and nothing is held.
        std::function<bool(const QWidget&)> hasFocus;
    };
    // The engine's hold of every key (EventTapManager::holdKeysForOpeningWindow) and the X
    // server's focus, on X11.
    static Hooks live();
    static constexpr int deadlineMs = 600;
    // How often the server's focus is looked at while the hold lasts.
    static constexpr int lookMs = 4;

    explicit FirstKeysHold(QWidget* window, Hooks hooks = live());
    ~FirstKeysHold() override;

    // Before the window shows.
    void begin();
    // Ends the hold (the window has the focus, closed, or gave up waiting).
    void end();
    bool isHolding() const { return holding_; }

private:
    QWidget* window_;
    Hooks hooks_;
    QTimer* deadline_;
    QTimer* look_;
    bool holding_ = false;
    std::uint64_t hold_ = 0;
};

} // namespace morvane::app
