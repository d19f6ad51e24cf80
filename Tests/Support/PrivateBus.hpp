#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace morvane::testing {

// A private message bus of the test's own (dbus-daemon, its socket and configuration in
// `folder`): no service files, so nothing is started on demand. Ended with the object; `address`
// is empty when the daemon could not start.
class PrivateBus {
public:
    explicit PrivateBus(const std::filesystem::path& folder);
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    std::string address;
    pid_t pid = 0;
};

} // namespace morvane::testing
