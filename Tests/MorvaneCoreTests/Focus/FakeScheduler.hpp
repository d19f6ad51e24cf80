/*
 * Provides deterministic time: later() files work under its due time, and advance() runs it on the
 * calling thread. The callables from clock() and laterFunction() and the returned timers point
 * back at this object, so it must outlive them and stay at its address.
 */
#pragma once

#include "MorvaneCore/Windows/WindowFocusGate.hpp"

#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace morvane::testing {

// A clock and one-shot timers under the test's control: nothing runs until advance().
class FakeScheduler {
public:
    double now = 100;

    WindowFocusTimer later(double delay, std::function<void()> work) {
        const auto id = ++next_;
        // Ordering by due time and then id makes timers due at the same moment run in the order
        // they were made. A negative delay counts as 0.
        timers_.emplace(std::make_pair(now + std::max(0.0, delay), id), std::move(work));
        return WindowFocusTimer{[this, id] {
            // Cancelling a timer that has already run finds no entry and does nothing.
            for (auto it = timers_.begin(); it != timers_.end(); ++it) {
                if (it->first.second == id) {
                    timers_.erase(it);
                    return;
                }
            }
        }};
    }
    std::function<WindowFocusTimer(double, std::function<void()>)> laterFunction() {
        return [this](double d, std::function<void()> w) { return later(d, std::move(w)); };
    }
    std::function<double()> clock() {
        return [this] { return now; };
    }
    // Runs the timers due within `seconds`, in time order, moving the clock to each.
    void advance(double seconds) {
        const double end = now + seconds;
        while (!timers_.empty() && timers_.begin()->first.first <= end) {
            // The entry leaves the map before its work runs, so that work may add or cancel timers
            // freely. A timer it adds runs in this same call if it falls due by the end time.
            auto node = timers_.extract(timers_.begin());
            now = std::max(now, node.key().first);
            node.mapped()();
        }
        now = end;
    }
    std::size_t pending() const { return timers_.size(); }

private:
    std::uint64_t next_ = 0;
    std::map<std::pair<double, std::uint64_t>, std::function<void()>> timers_;
};

} // namespace morvane::testing
