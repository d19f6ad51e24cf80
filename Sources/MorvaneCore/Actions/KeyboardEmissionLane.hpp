#pragma once

#include "Platform/Host/Semaphore.hpp"

#include <functional>

namespace morvane {

// The process-wide lane that serialises every keyboard emission, so the events of two emissions
// never interleave. Callers outside KeySimulation take it before they call an emitter and give it
// back after.
class KeyboardEmissionLane {
public:
    static KeyboardEmissionLane& shared();

    platform::Semaphore available{1};

    // Takes the lane. On the main thread: one attempt, never waiting. Elsewhere without a
    // keep-waiting check: waits for as long as it takes. Otherwise: waits in slices of 20 ms and
    // gives up as soon as `keepWaiting` answers false. True when the lane is held.
    bool acquire(const std::function<bool()>& keepWaiting);
    void release() { available.signal(); }
};

// Holds the lane for one scope; releases it on every path out.
class KeyboardLaneHold {
public:
    explicit KeyboardLaneHold(const std::function<bool()>& keepWaiting)
        : held_(KeyboardEmissionLane::shared().acquire(keepWaiting)) {}
    ~KeyboardLaneHold() {
        if (held_) KeyboardEmissionLane::shared().release();
    }
    KeyboardLaneHold(const KeyboardLaneHold&) = delete;
    KeyboardLaneHold& operator=(const KeyboardLaneHold&) = delete;
    bool held() const { return held_; }

private:
    bool held_;
};

} // namespace morvane
