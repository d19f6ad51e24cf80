#include "MorvaneCore/Foundation/Diagnostics/DiagnosticsExportEnvironment.hpp"

#include "Platform/Host/Files.hpp"
#include "Platform/Host/ProcessRunner.hpp"
#include "Platform/Host/SystemInfo.hpp"

#include <pwd.h>
#include <unistd.h>

namespace morvane {
namespace {

constexpr const char* kZipTool = "/usr/bin/zip";

std::string liveLoginName() {
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return {};
}

bool liveZip(const std::filesystem::path& archive, const std::vector<std::filesystem::path>& files) {
    if (::access(kZipTool, X_OK) != 0) return false;
    platform::ProcessRequest request;
    request.executable = kZipTool;
    request.arguments = {"-j", "-q", "-X", archive.string()};
    for (const auto& file : files) request.arguments.push_back(file.string());
    request.timeoutSeconds = 120; // a stuck archiver must not hold the export forever
    auto result = platform::ProcessRunner::run(request);
    return result && result->succeeded() && platform::Files::exists(archive);
}

} // namespace

DiagnosticsExportEnvironment DiagnosticsExportEnvironment::live() {
    return DiagnosticsExportEnvironment{
        .destinationDirectory = [] { return platform::SystemInfo::desktopDirectory(); },
        .homeDirectory = [] { return platform::SystemInfo::homeDirectory(); },
        .loginName = liveLoginName,
        .zip = liveZip,
        // No report from down here: the compatibility radar adds its own
        // (CompatibilityDiagnosticRadar::exportEnvironment), and without it the report's place
        // stays empty.
    };
}

} // namespace morvane
