/*
 * Collects the version and machine texts that describe the running program. The kernel release is
 * parsed into three numbers and the process is described as a bundle; the caller passes both to
 * ClientVersionInfo::current, which turns them into text. The model name is obtained separately,
 * with its fallback kept apart from the hardware query.
 */
#include "MorvaneApp/AppState/ClientVersionInfo.hpp"

#include "MorvaneCore/Foundation/Identity/ApplicationIdentity.hpp"
#include "MorvaneCore/Foundation/Logging/LogIdentity.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "Platform/Host/SystemInfo.hpp"

#include <sys/utsname.h>

#include <charconv>
#include <filesystem>
#include <fmt/format.h>

namespace morvane::app {

OperatingSystemVersion OperatingSystemVersion::parse(std::string_view release) {
    OperatingSystemVersion version;
    int* parts[] = {&version.major, &version.minor, &version.patch};
    const char* p = release.data();
    const char* end = release.data() + release.size();
    for (int* part : parts) {
        const auto [next, error] = std::from_chars(p, end, *part);
        // Text without leading digits ends the parse: "6.x" gives 6.0.0.
        if (error != std::errc()) {
            *part = 0;
            break;
        }
        p = next;
        // Only a dot leads to another number, so "6.1-rc2" stops at the hyphen and gives 6.1.0.
        if (p == end || *p != '.') break;
        ++p;
    }
    return version;
}

OperatingSystemVersion OperatingSystemVersion::current() {
    utsname names{};
    // A failed call yields 0.0.0, which is later written as "0.0".
    if (uname(&names) != 0) return {};
    return parse(names.release);
}

ClientBundle ClientBundle::main() {
    ClientBundle bundle;
    if (const auto exe = platform::SystemInfo::executablePath()) bundle.path = exe->string();
    // A test process leaves the identifier empty, so its version is reported only if the path ends
    // in ".app".
    if (!RuntimeStorage::isTestProcess()) bundle.identifier = std::string(ApplicationIdentity::bundleIdentifier);
    bundle.shortVersion = LogIdentity::version();
    return bundle;
}

ClientVersionInfo ClientVersionInfo::current(const ClientBundle& bundle, const OperatingSystemVersion& os) {
    ClientVersionInfo info;
    const bool genuine = std::filesystem::path(bundle.path).extension() == ".app" ||
                         (bundle.identifier && *bundle.identifier == ApplicationIdentity::bundleIdentifier);
    if (genuine && bundle.shortVersion) info.appVersion = UnicodeText::trimmed(*bundle.shortVersion);
    // 6.1.0 becomes "6.1", while 6.1.12 stays "6.1.12".
    info.osVersion = os.patch > 0 ? fmt::format("{}.{}.{}", os.major, os.minor, os.patch)
                                  : fmt::format("{}.{}", os.major, os.minor);
    return info;
}

std::string DeviceIdentity::modelName(std::string_view productName) {
    auto name = UnicodeText::trimmed(productName);
    // Trimming comes first so that a name of only spaces also falls back.
    return name.empty() ? std::string("Linux") : name;
}

std::string DeviceIdentity::getDeviceModelName() { return modelName(platform::SystemInfo::hardwareModel()); }

} // namespace morvane::app
