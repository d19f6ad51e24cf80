#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace morvane::platform {

// Notices to the person through the desktop's notification server (org.freedesktop.Notifications
// on the session bus). The server decides how and whether to show one: its "do not disturb" and
// the person's settings for the program apply there. Posting never waits for the bus: the call is
// made on the user-initiated pool, bounded in time; without a session bus or a server nothing is
// shown and nothing fails.
class DesktopNotifications {
public:
    struct Notice {
        std::string summary;
        std::string body;
        // An icon name of the theme (or a file's path); empty: the program's own.
        std::string icon = "fenro";
        // A sound of the freedesktop sound theme the server may play with it; empty: none.
        std::string soundName;
        bool operator==(const Notice&) const = default;
    };

    // On the session bus of DBUS_SESSION_BUS_ADDRESS.
    static DesktopNotifications& shared();
    // On the bus at `address` (a test's own); empty: the session bus.
    explicit DesktopNotifications(std::string address);

    // `completion`, when given, runs on the pool with the id the server gave, none when it could
    // not be reached or refused.
    void post(Notice notice, std::function<void(std::optional<std::uint32_t>)> completion = {});

    static constexpr const char* service = "org.freedesktop.Notifications";
    static constexpr const char* path = "/org/freedesktop/Notifications";
    static constexpr const char* interface = "org.freedesktop.Notifications";
    // How long a server may take to answer.
    static constexpr std::uint64_t callTimeoutMicroseconds = 3'000'000;

private:
    std::optional<std::uint32_t> send(const Notice& notice) const;
    std::string address_;
};

} // namespace morvane::platform
