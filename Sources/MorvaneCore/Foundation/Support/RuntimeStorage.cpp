#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"

#include "MorvaneCore/Foundation/Identity/UUID.hpp"
#include "Platform/Host/SystemInfo.hpp"

#include <cstdlib>

namespace morvane {
namespace {

namespace fs = std::filesystem;

// The executable's own file name, in full (/proc/self/comm is cut to 15 bytes, which would hide
// the "PackageTests" suffix of our longer test executables).
std::string executableName() {
    if (auto exe = platform::SystemInfo::executablePath()) return exe->filename().string();
    return platform::SystemInfo::processName();
}

std::optional<std::string> liveEnvironment(const std::string& name) {
    if (const char* value = std::getenv(name.c_str())) return std::string(value);
    return std::nullopt;
}

} // namespace

bool RuntimeStorage::isTestProcess(std::string_view processName, const EnvironmentLookup& environment) {
    if (processName == "xctest" || processName == "MorvaneTests") return true;
    if (processName.ends_with("PackageTests")) return true;
    return environment && environment("XCTestConfigurationFilePath").has_value();
}

bool RuntimeStorage::isTestProcess() {
    static const bool value = isTestProcess(executableName(), liveEnvironment);
    return value;
}

// The folders are never destroyed: the pools' workers read them at any time, also while the
// process exits and runs the destructors of its statics (a menu's catalog still being read then
// would copy a freed path).
const fs::path& RuntimeStorage::testDirectory() {
    static const fs::path& value = *new fs::path([] {
        if (!isTestProcess()) return fs::path();
        return platform::SystemInfo::temporaryDirectory() / ("FenroTests-" + UUID::random().uuidString());
    }());
    return value;
}

namespace {

fs::path productDirectory(fs::path (*xdgHome)(), const char* testName) {
    if (RuntimeStorage::isTestProcess()) return RuntimeStorage::testDirectory() / testName;
    return xdgHome() / "fenro";
}

} // namespace

const fs::path& RuntimeStorage::dataDirectory() {
    static const fs::path& value = *new fs::path(productDirectory(platform::SystemInfo::dataHome, "data"));
    return value;
}

const fs::path& RuntimeStorage::stateDirectory() {
    static const fs::path& value = *new fs::path(productDirectory(platform::SystemInfo::stateHome, "state"));
    return value;
}

const fs::path& RuntimeStorage::cacheDirectory() {
    static const fs::path& value = *new fs::path(productDirectory(platform::SystemInfo::cacheHome, "cache"));
    return value;
}

} // namespace morvane
