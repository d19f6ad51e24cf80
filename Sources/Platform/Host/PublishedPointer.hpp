#pragma once

#include <atomic>
#include <memory>
#include <thread>
#include <utility>

namespace morvane::platform {

// A shared pointer many threads read and a few replace, handed out under a spin lock held only to
// copy or swap it: one atomic exchange and a plain release store around the reference count,
// where a mutex round costs several times that on the hot paths that read it (the tap thread's
// every event). Nothing runs under the lock but the copy or the swap, so a reader spins at most
// for those, unless the holder was preempted in between: then the reader gives its processor up
// after a short spin rather than spinning out its time slice. The value a replacement takes out
// is released by the caller, outside the lock.
template <typename T>
class PublishedPointer {
public:
    PublishedPointer() = default;
    explicit PublishedPointer(std::shared_ptr<T> initial) : value_(std::move(initial)) {}
    PublishedPointer(const PublishedPointer&) = delete;
    PublishedPointer& operator=(const PublishedPointer&) = delete;

    std::shared_ptr<T> load() const {
        Guard guard(locked_);
        return value_;
    }
    // Puts `next` in place and returns what was there.
    std::shared_ptr<T> exchange(std::shared_ptr<T> next) {
        Guard guard(locked_);
        value_.swap(next);
        return next;
    }

private:
    struct Guard {
        explicit Guard(std::atomic<bool>& locked) : locked(locked) {
            for (int spins = 0; locked.exchange(true, std::memory_order_acquire);) {
                while (locked.load(std::memory_order_relaxed)) {
                    if (++spins % 64 == 0) std::this_thread::yield();
                }
            }
        }
        ~Guard() { locked.store(false, std::memory_order_release); }
        std::atomic<bool>& locked;
    };

    mutable std::atomic<bool> locked_{false};
    std::shared_ptr<T> value_;
};

} // namespace morvane::platform
