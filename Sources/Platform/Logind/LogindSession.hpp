#pragma once

#include "Platform/Session.hpp"

#include <memory>
#include <optional>
#include <string>

namespace morvane::platform {

// The session of a real desktop as the login manager (logind, on the system bus) reports it:
// PrepareForSleep for sleep and wake, the session's Lock and Unlock signals and its LockedHint for
// the lock, and its Active property for switching away and back. Only signals sent by the owner
// of the login manager's bus name count, so no other process can lock or wake the program.
// Signals are read on a thread of its own and delivered on the main loop.
class LogindSession final : public Session {
public:
    // Over the system bus; null when the bus or the login manager cannot be reached, or this
    // process belongs to no session.
    static std::shared_ptr<LogindSession> connectSystem();
    // Over the bus at `address` (a test's own bus); null as above.
    static std::shared_ptr<LogindSession> connect(const std::string& address);
    // Whether this build can speak to the login manager at all.
    static bool isAvailable();

    ~LogindSession() override;
    LogindSession(const LogindSession&) = delete;
    LogindSession& operator=(const LogindSession&) = delete;

    SessionState state() const override;
    ObserverID observe(NoticeHandler handler) override;
    void removeObserver(ObserverID id) override;
    // The session's object path.
    const std::string& sessionPath() const;

    struct Connection;

private:
    explicit LogindSession(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> connection_;
};

} // namespace morvane::platform
