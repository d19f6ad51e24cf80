#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace morvane {

// What the log and diagnostics exports need from the system, replaceable in tests.
struct DiagnosticsExportEnvironment {
    // The folder exports are written to: the user's Desktop folder.
    std::function<std::filesystem::path()> destinationDirectory;
    std::function<std::filesystem::path()> homeDirectory;
    std::function<std::string()> loginName;
    // Packs `files` (without their folders) into `archive`; true when the archive was made.
    std::function<bool(const std::filesystem::path& archive, const std::vector<std::filesystem::path>& files)> zip;
    // The sanitized compatibility report of co-resident tools, included in snapshots and summaries.
    std::function<std::string()> compatibilityReport;

    static DiagnosticsExportEnvironment live();
};

} // namespace morvane
