#include "MorvaneCore/Storage/RuntimeStorage.hpp"

#include "Platform/Host/SystemInfo.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <random>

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

// A random (version 4) UUID in its upper-case textual form, 36 characters.
std::string randomUUIDString() {
    std::string text;
    if (std::ifstream kernel("/proc/sys/kernel/random/uuid"); kernel) std::getline(kernel, text);
    if (text.size() != 36) {
        std::random_device device;
        std::array<unsigned char, 16> bytes{};
        for (auto& byte : bytes) byte = static_cast<unsigned char>(device());
        bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
        bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
        text.clear();
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
            text += fmt::format("{:02x}", bytes[i]);
        }
    }
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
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

const fs::path& RuntimeStorage::baseDirectory() {
    static const fs::path value = [] {
        if (isTestProcess()) {
            return platform::SystemInfo::temporaryDirectory() / ("FenroTests-" + randomUUIDString());
        }
        return platform::SystemInfo::dataHome();
    }();
    return value;
}

} // namespace morvane
