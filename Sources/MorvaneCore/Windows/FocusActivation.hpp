#pragma once

#include "MorvaneCore/Windows/WindowFocusGate.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace morvane {

// The steps of one timed, verified activation of a window.
struct FocusActivationEnvironment {
    using IsCurrent = std::function<bool()>;
    // Starts bringing the application forward; `done` may come from any thread, any number of
    // times (the first counts), or never.
    std::function<void(IsCurrent, std::function<void()>)> open;
    std::function<void(IsCurrent)> activate;
    // Raises the window; called at most once per activation.
    std::function<void(IsCurrent)> elevate;
    // The synchronous proof, used only without verifyAsync.
    std::function<bool()> verify;
    // The stronger attempt; calls `done` when it has finished (the first call counts).
    std::function<void(IsCurrent, std::function<void()>)> escalate;
    // Runs the block once after the delay on the home thread.
    std::function<WindowFocusTimer(double, std::function<void()>)> later;
    // Runs the block on the home thread.
    std::function<void(std::function<void()>)> deliver;
    // The asynchronous proof; its completion may run on any thread.
    std::function<void(std::function<void(bool)>)> verifyAsync;
};

// A running flag shared across threads: of an activation, of an observation and its entries.
struct FocusActiveFlag {
    std::mutex lock;
    bool value = true;
    bool read() {
        std::lock_guard guard(lock);
        return value;
    }
    void clear() {
        std::lock_guard guard(lock);
        value = false;
    }
};

// One activation attempt: open, activate and raise together; a proof 0.12 s later; one escalation
// when it fails, and a last proof 0.12 s after the escalation reported back; the deadline ends it.
// The completion runs exactly once. Driven on its home thread; cancel() from any thread.
class FocusActivation : public std::enable_shared_from_this<FocusActivation> {
public:
    static constexpr double proofDelay = 0.12;

    static std::shared_ptr<FocusActivation> create(FocusActivationEnvironment io, double deadline, std::function<double()> now,
                                                   std::function<bool()> current, std::function<void(bool)> completion);
    void start();
    void cancel();

private:
    FocusActivation() = default;
    bool isLive();
    FocusActivationEnvironment::IsCurrent liveCheck();
    void schedule(std::function<void()> block, double delay);
    void finish(bool check);
    void openDidReply();
    void verify(bool allowEscalation);
    void handleVerification(std::uint64_t ticket, bool allowEscalation, bool result);
    void escalationDidReply();
    void finalVerify();
    void cancelTimers();
    void liftOnce();

    FocusActivationEnvironment io_;
    std::shared_ptr<FocusActiveFlag> flag_ = std::make_shared<FocusActiveFlag>();
    double deadline_ = 0;
    std::function<double()> now_;
    std::function<bool()> current_;
    std::function<void(bool)> completion_;
    std::optional<std::uint64_t> verificationTicket_;
    std::uint64_t nextTicket_ = 0;
    std::vector<WindowFocusTimer> timers_;
    bool lifted_ = false;
    bool openReplied_ = false;
    bool escalated_ = false;
    bool escalationReplied_ = false;
};

// The start and stop of a main-thread service, each under a new epoch, so that main-thread work of
// an older start or stop does nothing.
class FocusServiceLifecycle : public std::enable_shared_from_this<FocusServiceLifecycle> {
public:
    using Epoch = std::uint64_t;
    using Install = std::function<std::optional<std::function<void()>>(Epoch)>;

    FocusServiceLifecycle(std::function<void(std::function<void()>)> main, Install install);

    void start();
    void stop();
    bool isRunning() const;
    // The current epoch when running.
    std::optional<Epoch> runningEpoch() const;
    bool isCurrent(Epoch epoch) const;

private:
    void installIfCurrent(Epoch epoch);
    void uninstallIfCurrent(Epoch epoch);

    mutable std::mutex lock_;
    bool running_ = false;
    Epoch epoch_ = 0;
    // Main thread only.
    std::optional<std::pair<Epoch, std::function<void()>>> resource_;
    const std::function<void(std::function<void()>)> main_;
    const Install install_;
};

// Coalesces repeated requests for one read: many requests before the read runs make one read, a
// request during a read makes exactly one more.
class FocusReadCoalescer : public std::enable_shared_from_this<FocusReadCoalescer> {
public:
    static std::shared_ptr<FocusReadCoalescer> create(std::function<void(std::function<void()>)> schedule,
                                                      std::function<void()> read);
    void request();
    // Ends it: no further reads.
    void end();

private:
    FocusReadCoalescer() = default;
    void drain();

    std::mutex lock_;
    bool active_ = true;
    bool pending_ = false;
    bool dirty_ = false;
    std::function<void(std::function<void()>)> schedule_;
    std::function<void()> read_;
};

} // namespace morvane
