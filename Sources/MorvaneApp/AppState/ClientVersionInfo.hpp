#pragma once

#include <optional>
#include <string>

namespace morvane::app {

// The operating system's version as three numbers (the kernel release, "6.1.0-18-amd64" → 6.1.0).
struct OperatingSystemVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;
    static OperatingSystemVersion current();
    // The leading numbers of a release text; missing ones are 0.
    static OperatingSystemVersion parse(std::string_view release);
    bool operator==(const OperatingSystemVersion&) const = default;
};

// What a feedback report says about where it comes from.
struct ClientBundle {
    std::string path;
    std::optional<std::string> identifier;
    std::optional<std::string> shortVersion;
    // The running program: our own identifier only when this process is the program itself.
    static ClientBundle main();
};

struct ClientVersionInfo {
    std::string appVersion;
    std::string osVersion;

    // The version only from the program's own bundle (an ".app" path or our own identifier), trimmed;
    // the system's version as major.minor, with the patch only when it is above 0.
    static ClientVersionInfo current(const ClientBundle& bundle, const OperatingSystemVersion& os);
    bool operator==(const ClientVersionInfo&) const = default;
};

struct DeviceIdentity {
    DeviceIdentity() = delete;
    // The machine's model (its DMI product name); "Linux" when it has none.
    static std::string getDeviceModelName();
    static std::string modelName(std::string_view productName);
};

} // namespace morvane::app
