#pragma once

#include "MorvaneCore/Windows/WindowFocusTimer.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace morvane {

namespace WindowFocusNative {
// Runs `action` once on the main loop after `delay` seconds (a negative or NaN delay is 0).
// Callable from any thread; a cancel from any thread before the timer fires keeps the action from
// running.
WindowFocusTimer scheduleTimer(double delay, std::function<void()> action);
} // namespace WindowFocusNative

// The operations a focus gate works through.
struct WindowFocusEnvironment {
    std::function<double()> now;
    // Whether the situation the gate was made for still holds.
    std::function<bool()> current;
    // Asks whether the awaited change is seen; calls the completion once.
    std::function<void(std::function<void(bool)>)> read;
    std::function<WindowFocusTimer(double, std::function<void()>)> later;
    std::function<void()> focus;
    // Called exactly once when the gate ends, after the outcome.
    std::function<void()> done;
    std::function<void(bool)> onOutcome;
};

// A one-shot guard of one focus move: keeps asking whether its proof is seen, at most 32 times and
// never past its deadline, then runs the focus move or gives up. Main thread only. It keeps itself
// alive through the timers and the read it hands out until it finishes.
class WindowFocusGate : public std::enable_shared_from_this<WindowFocusGate> {
public:
    static constexpr int maximumReads = 32;
    static constexpr double retryInterval = 0.05;

    static std::shared_ptr<WindowFocusGate> create(WindowFocusEnvironment io, double deadline);
    void start();

    int attempts() const { return attempts_; }
    bool isActive() const { return active_; }

private:
    WindowFocusGate(WindowFocusEnvironment io, double deadline) : io_(std::move(io)), deadline_(deadline) {}
    bool stillValid() const;
    void schedule(double delay, std::function<void()> action);
    void attempt();
    void handleRead(bool seen, std::uint64_t ticket);
    void finish(bool success);

    WindowFocusEnvironment io_;
    const double deadline_;
    bool active_ = true;
    bool started_ = false;
    int attempts_ = 0;
    std::optional<std::uint64_t> ticket_;
    std::uint64_t nextTicket_ = 0;
    std::vector<WindowFocusTimer> timers_;
};

} // namespace morvane
