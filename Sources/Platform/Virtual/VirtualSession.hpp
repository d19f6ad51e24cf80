#pragma once

#include "Platform/Session.hpp"
#include "Platform/Virtual/VirtualObserverList.hpp"

#include <memory>
#include <mutex>

namespace morvane::platform {

class VirtualDesktop;

// The session of the virtual desktop: the desktop's sleep, wake, lock and session switches
// (VirtualDesktop::simulateSleep, setScreenLocked, setSessionActive, ...) become its state and its
// notices, delivered on the main loop as a session manager's signals would be.
class VirtualSession final : public Session {
public:
    explicit VirtualSession(std::weak_ptr<VirtualDesktop> desktop);

    SessionState state() const override;
    ObserverID observe(NoticeHandler handler) override;
    void removeObserver(ObserverID id) override;
    // How many observers are registered (so a test sees that none is left behind).
    std::size_t observerCount() const { return observers_->size(); }

private:
    using Observers = VirtualObserverList<NoticeHandler>;
    void announce(SessionNotice notice);

    mutable std::mutex mutex_;
    SessionState state_;
    std::shared_ptr<Observers> observers_;
};

} // namespace morvane::platform
