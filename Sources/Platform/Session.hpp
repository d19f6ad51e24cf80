#pragma once

#include "Platform/ObserverID.hpp"

#include <functional>

namespace morvane::platform {

// The login session as the system's session manager reports it.
struct SessionState {
    // The session's screen is locked.
    bool isLocked = false;
    // The session is the one in front on its seat (not switched away from).
    bool isActive = true;
    bool operator==(const SessionState&) const = default;
};

// A change of the machine or the session, announced only by the session manager (never by a
// notice another process could send).
struct SessionNotice {
    enum class Kind { willSleep, didWake, locked, unlocked, becameActive, resignedActive };
    Kind kind;
    bool operator==(const SessionNotice&) const = default;
};

// Sleep, wake, lock and the session's active flag. Thread-safe; notices are delivered on the main
// loop, in the order the session manager sent them.
class Session {
public:
    using NoticeHandler = std::function<void(const SessionNotice&)>;

    virtual ~Session() = default;

    // Read now. A backend that cannot tell answers unlocked and active.
    virtual SessionState state() const = 0;
    virtual ObserverID observe(NoticeHandler handler) = 0;
    // After it returns on the main loop the handler is not called again.
    virtual void removeObserver(ObserverID id) = 0;
};

} // namespace morvane::platform
