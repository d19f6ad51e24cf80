#pragma once

#include "Platform/Host/RecycledBlocks.hpp"

#include <atomic>
#include <functional>
#include <memory>

namespace morvane::platform {

// A cancellable timer of the main loop or a serial queue. Copies share one timer; cancel() may be
// called from any thread, and once it returns on the thread that runs the timer the work will not
// start again (a firing already running on another thread finishes).
class TimerHandle {
public:
    struct State;
    TimerHandle() = default;
    explicit TimerHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}
    void cancel() const;
    bool isActive() const;
    explicit operator bool() const { return state_ != nullptr; }

private:
    std::shared_ptr<State> state_;
};

struct TimerHandle::State {
    std::function<void()> work;
    double interval = 0; // 0: one-shot
    std::atomic<bool> cancelled{false};
    std::atomic<bool> fired{false};
    // A firing handed to its queue and not yet run; a repeating timer whose queue is busy skips
    // the firings that fall due meanwhile instead of piling them up.
    std::atomic<bool> queued{false};
    // Set before the handle is given out, by a timer service that has to hear of a cancel (its
    // thread would otherwise still wake at the deadline); called on the cancelling thread.
    std::function<void()> onCancel;

    // One firing on the timer's own thread: nothing once cancelled. A one-shot timer lets its work
    // go as it runs, so that what the work holds (often the owner of the handle, which keeps the
    // state) is not kept alive through the handle once it fired.
    static void run(State& state);

    // A new state in a recycled block: timers are armed and dropped at every click.
    template <class Kind = State>
    static std::shared_ptr<Kind> make() {
        return std::allocate_shared<Kind>(RecyclingAllocator<Kind>{});
    }

    // A state whose cancel calls `service->cancelled()` while the service lives. The hook reaches
    // the service through the state it belongs to, so it fits in the function's own storage and a
    // timer costs no allocation for it.
    template <class Service>
    static std::shared_ptr<State> notifyingOnCancel(const std::shared_ptr<Service>& service) {
        struct Notifying : State {
            std::weak_ptr<Service> service;
        };
        auto state = make<Notifying>();
        state->service = service;
        state->onCancel = [owner = state.get()] {
            if (auto alive = owner->service.lock()) alive->cancelled();
        };
        return state;
    }
};

} // namespace morvane::platform
