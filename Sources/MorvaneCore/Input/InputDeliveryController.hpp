#pragma once

#include "MorvaneCore/Input/InputDeliveryTarget.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace morvane {

// Stands between the event tap and the execution of what a gesture or a swallowed click asks for.
// Every captured target is stamped with the delivery epoch (one run of delivery); every submission
// becomes a one-shot request whose validity check refuses it after a stop or restart, after its
// deadline, when the target is no longer current or when the caller's binding changed. Stopping
// cancels every request that has not begun. An action's request runs on the main thread, a
// click's on the hand-back thread.
//
// All operations may be called from any thread; `capture` and `submit` are meant for the tap
// thread. The lock guards only `active`, `epoch` and the registry and is never held while an
// environment operation or a caller's check runs. Every change of `active` and `epoch` is also
// published to a lock-free mirror, which the checks run on every hand-back read instead.
class InputDeliveryController : public std::enable_shared_from_this<InputDeliveryController> {
public:
    // The process's controller, built with InputDeliveryNative::environment(); the tap manager
    // starts it when the tap connects or recovers and stops it when the tap stops.
    static InputDeliveryController& shared();

    // Missing operations take inert stand-ins (the monotonic clock, no capture, nothing run).
    static std::shared_ptr<InputDeliveryController> make(InputDeliveryEnvironment io = {});
    ~InputDeliveryController();
    InputDeliveryController(const InputDeliveryController&) = delete;
    InputDeliveryController& operator=(const InputDeliveryController&) = delete;

    // Stopped → running with a fresh epoch; nothing changes when already running.
    void start();
    // Any state → stopped with a fresh epoch; requests not begun are cancelled (a begun one only
    // sees its stop intent).
    void stop();
    bool isActive() const;
    // The epoch while running; none while stopped.
    std::optional<UUID> activeEpoch() const;
    // Running under exactly this epoch.
    bool isCurrentEpoch(const UUID& epoch) const;

    // The target under the point (or without a point) stamped with the epoch, or nothing.
    std::optional<InputDeliveryTarget> capture(std::optional<platform::Point> point);
    // The bare desktop at the point, stamped with the epoch, when no application window is in
    // front and no window is under the point; nothing otherwise.
    std::optional<InputDeliveryTarget> captureDesktop(platform::Point point);
    // Always returns the request; a refused submission returns it already cancelled. Accepted
    // means: not cancelled and not finished. An action that needs an application is refused for
    // the desktop target and said in the failure toast (`refused` of the environment). `bindingCurrent` answers whether the rule that chose
    // the payload still holds (pass one answering true when there is nothing to re-check).
    ActionRequestPtr submit(const InputDeliveryPayload& payload, const InputDeliveryTarget& target,
                            std::function<bool()> bindingCurrent = [] { return true; });

    // Where a click submitted just now is handed back on the calling thread: has `then` run there
    // right after it (its press goes out first) and answers true. Otherwise answers false and
    // does nothing.
    bool afterHandBackHere(std::function<void()> then);

    // Requests handed out and not yet known to be over (tests, diagnostics).
    std::size_t registeredRequestCount() const;

    // Deadlines of the payload kinds.
    static constexpr double shortDeadline = 1.5;
    static constexpr double longDeadline = 5.0;

    // What the payload table chooses for a submission (exposed for tests).
    struct Choice {
        double deadline = longDeadline;
        std::optional<platform::WindowID> expectedWindow;
        // The keyboard rule chose shortcutCurrent (when the target has one).
        bool keyboardCheck = false;
        bool operator==(const Choice&) const = default;
    };
    static Choice choose(const InputDeliveryPayload& payload, const InputDeliveryTarget& target);
    static std::optional<platform::ProcessID> expectedProcess(const InputDeliveryPayload& payload,
                                                              const InputDeliveryTarget& target);
    // Whether the action can run with no application in front: system actions other than those on
    // the active application, scripts, links, launching an application, the AI actions. Keys,
    // typed text, window operations, menu commands, element presses and the semantic actions all
    // go to an application and cannot.
    static bool runsWithoutApplication(const ActionModel& action);
    // Whether the action also runs when drawn over one of this program's own windows in front:
    // window operations and shortcuts.
    static bool runsOnOwnWindow(const ActionModel& action);

private:
    explicit InputDeliveryController(InputDeliveryEnvironment io);
    bool isEpoch(const UUID& token) const;
    // Under `lock_`, after every change of `active_` or `epoch_`.
    void publishEpochLocked();
    // What `active_` and `epoch_` were at one moment, read without the lock.
    struct EpochView {
        bool active = false;
        UUID epoch;
    };
    EpochView epochView() const;
    void unregister(const UUID& key);
    std::optional<InputDeliveryTarget> stamped(std::optional<InputDeliveryTarget> target, const UUID& token) const;

    const InputDeliveryEnvironment io_;
    mutable std::mutex lock_;
    bool active_ = false;
    UUID epoch_;
    // The mirror of `active_` and `epoch_`: a sequence count, odd while a change is being
    // written, around the epoch's two halves. Written under `lock_` only.
    std::atomic<std::uint64_t> epochSequence_{0};
    std::atomic<bool> activeMirror_{false};
    std::array<std::atomic<std::uint64_t>, 2> epochMirror_{};
    // Few are in flight at a time and all are swept at each submit: a flat list, whose room is
    // kept, so a click's registration costs no allocation.
    std::vector<std::pair<UUID, std::weak_ptr<ActionExecutionRequest>>> requests_;
};

} // namespace morvane
