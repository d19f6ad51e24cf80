#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace morvane::platform {

// Requests to the login manager (logind, on the system bus) on behalf of this process's session:
// lock its screen, suspend the machine, set a backlight's brightness. Each call waits at most half
// a second and answers whether the login manager accepted it; nothing here ever asks the user for
// a password (suspend is requested non-interactively). Thread-safe: calls are serialised over one
// connection of its own.
class LogindControl {
public:
    // Over the system bus; null when the bus or the login manager cannot be reached, or this
    // process belongs to no session.
    static std::shared_ptr<LogindControl> connectSystem();
    // Over the bus at `address` (a test's own); null as above.
    static std::shared_ptr<LogindControl> connect(const std::string& address);

    ~LogindControl();
    LogindControl(const LogindControl&) = delete;
    LogindControl& operator=(const LogindControl&) = delete;

    // Session.Lock: the session's screen locker is asked to lock.
    bool lockSession();
    // Whether the login manager would suspend now without asking anyone (CanSuspend is "yes").
    bool canSuspend();
    // Manager.Suspend, non-interactive.
    bool suspend();
    // Session.SetBrightness of one device of a subsystem ("backlight" or "leds"), by its name under
    // /sys/class/<subsystem>/, to a raw value of that device's scale.
    bool setBrightness(std::string_view subsystem, std::string_view name, std::uint32_t value);
    // The session's object path.
    const std::string& sessionPath() const;

    struct Connection;

private:
    explicit LogindControl(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> connection_;
};

} // namespace morvane::platform
