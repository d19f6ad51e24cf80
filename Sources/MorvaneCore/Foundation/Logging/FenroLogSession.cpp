// Log sessions: the header and footer that frame each run in the daily file, and retention.
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"

#include "MorvaneCore/Foundation/Diagnostics/FenroCrashGuard.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLogState.hpp"
#include "MorvaneCore/Foundation/Logging/LogDateFormat.hpp"
#include "MorvaneCore/Foundation/Logging/LogIdentity.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/Files.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <fmt/format.h>

#include <cmath>
#include <ctime>
#include <unistd.h>

namespace morvane {
namespace {

namespace fs = std::filesystem;

constexpr int kRetentionDays = 7;

// Now moved back by the retention period in the local calendar (so a day across a clock change is
// still one day).
double retentionCutoff(double now) {
    std::time_t seconds = static_cast<std::time_t>(std::floor(now));
    std::tm fields{};
    if (!localtime_r(&seconds, &fields)) return now;
    fields.tm_mday -= kRetentionDays;
    fields.tm_isdst = -1;
    std::time_t moved = std::mktime(&fields);
    if (moved == static_cast<std::time_t>(-1)) return now;
    return static_cast<double>(moved) + (now - std::floor(now));
}

bool isKeptLogName(const std::string& name) { return name.ends_with(".log") || name.ends_with(".log.1"); }

} // namespace

std::string FenroLog::sessionHeader() {
    const auto& facts = LogIdentity::machineFacts();
    std::string header = heavyRule() + "\nFenro 会话开始\n" + lightRule() + "\n";
    header += fmt::format("  版本      : {} (build {})\n", LogIdentity::version(), LogIdentity::buildNumber());
    header += fmt::format("  系统      : {}\n", facts.osVersion);
    header += fmt::format("  型号      : {} (ID: {})\n", hardwareModelIdentifier(), machineIdentifier());
    header += fmt::format("  芯片      : {}\n", cpuBrand());
    header += fmt::format("  内存      : {} MB\n", facts.physicalMemoryBytes / 1048576);
    header += fmt::format("  PID       : {}\n", ::getpid());
    header += fmt::format("  时间      : {}\n", LogDateFormat::longTime(platform::clock().wall()));
    header += heavyRule();
    return header;
}

void FenroLog::beginSession(std::function<std::string()> compatibilitySummary) {
    FenroCrashGuard::install();
    std::string line = formatLine(Level::info, "Session", sessionHeader(), platform::clock().wall());
    bool toFile = static_cast<int>(minimumFileLevel()) <= static_cast<int>(Level::info);
    appendToFlightRecorder(line);
    if (toFile) enqueueFileLine(std::move(line));
    purgeExpiredLogFiles();
    // Later, so that surveying the other tools costs the start nothing: a timer of the main loop
    // that already runs, no thread of its own.
    if (compatibilitySummary && !RuntimeStorage::isTestProcess()) {
        (void)platform::MainLoop::shared().after(compatibilitySummaryDelay, [summary = std::move(compatibilitySummary)] {
            info("CompatRadar", summary());
        });
    }
}

void FenroLog::purgeExpiredLogFiles() {
    double now = platform::clock().wall();
    double cutoff = retentionCutoff(now);
    auto entries = platform::Files::list(logDirectory());
    if (!entries) return;
    for (const auto& entry : *entries) {
        if (!isKeptLogName(entry.name)) continue;
        if (entry.status.modificationDate < cutoff) (void)platform::Files::remove(logDirectory() / entry.name);
    }
}

void FenroLog::endSession() {
    info("Session", "— Fenro 退出 —");
    flush();
    closeLogFile();
}

} // namespace morvane
