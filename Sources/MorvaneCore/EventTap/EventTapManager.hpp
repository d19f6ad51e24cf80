#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>

namespace morvane {

// The system-wide event tap engine, as far as the foundation services read and stop it. The
// engine keeps these values current; readers on any thread see them without waiting.
class EventTapManager {
public:
    struct RecoveryState {
        bool isRecovering = false;
        int recoveryCount = 0;
        bool operator==(const RecoveryState&) const = default;
    };

    static EventTapManager& shared();

    // Screen-capture and screenshot applications (exact bundle identifiers).
    static const std::set<std::string, std::less<>>& screenshotToolBundleIdentifiers();

    bool isReceivingEvents() const { return receivingEvents_.load(std::memory_order_acquire); }
    // Read together under the engine's state lock.
    RecoveryState recoveryState() const;
    // Whether a pop-up menu is open (the engine environment's answer).
    bool popUpMenuActive() const;

    // Stops input delivery at once and tears the tap down on the main loop (at once when called
    // there). Resuming is the caller's business.
    void stop();

    // The engine's side: what the readers above see.
    void setReceivingEvents(bool receiving) { receivingEvents_.store(receiving, std::memory_order_release); }
    void setRecoveryState(RecoveryState state);
    void setPopUpMenuActiveProvider(std::function<bool()> provider);
    // Called on the main loop by stop(), after input delivery stopped.
    void setTearDown(std::function<void()> tearDown);

private:
    std::atomic<bool> receivingEvents_{false};
    mutable std::mutex stateLock_;
    RecoveryState recovery_;
    std::function<bool()> popUpMenuActive_;
    std::function<void()> tearDown_;
};

} // namespace morvane
