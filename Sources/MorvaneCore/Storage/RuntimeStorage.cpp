#include "MorvaneCore/Storage/RuntimeStorage.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <random>
#include <system_error>
#include <unistd.h>

namespace morvane {
namespace {

namespace fs = std::filesystem;

// The executable's own file name. /proc/self/comm is cut to 15 bytes, which would hide the
// "PackageTests" suffix of our longer test executables, so the full name is read from the link.
std::string executableName() {
    std::error_code error;
    fs::path exe = fs::read_symlink("/proc/self/exe", error);
    if (!error) return exe.filename().string();
    return program_invocation_short_name ? program_invocation_short_name : "";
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

std::string passwordDatabaseHome() {
    std::array<char, 4096> buffer{};
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

} // namespace

bool RuntimeStorage::isTestProcess(std::string_view processName, const EnvironmentLookup& environment) {
    if (processName == "xctest" || processName == "MorvaneTests") return true;
    if (processName.ends_with("PackageTests")) return true;
    return environment && environment("XCTestConfigurationFilePath").has_value();
}

fs::path RuntimeStorage::userDataDirectory(const EnvironmentLookup& environment) {
    // Relative values of XDG_DATA_HOME are invalid by the XDG rules and are ignored.
    if (auto dataHome = environment("XDG_DATA_HOME"); dataHome && fs::path(*dataHome).is_absolute())
        return fs::path(*dataHome);
    std::string home = environment("HOME").value_or("");
    if (home.empty()) home = passwordDatabaseHome();
    return fs::path(home) / ".local" / "share";
}

bool RuntimeStorage::isTestProcess() {
    static const bool value = isTestProcess(executableName(), liveEnvironment);
    return value;
}

const fs::path& RuntimeStorage::baseDirectory() {
    static const fs::path value = [] {
        if (isTestProcess()) {
            std::error_code error;
            fs::path temporary = fs::temp_directory_path(error);
            if (error) temporary = "/tmp";
            return temporary / ("FenroTests-" + randomUUIDString());
        }
        return userDataDirectory(liveEnvironment);
    }();
    return value;
}

} // namespace morvane
