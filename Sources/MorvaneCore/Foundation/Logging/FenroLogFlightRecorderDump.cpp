// Dumps of the flight recorder and crash reports.
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"

#include "MorvaneCore/Foundation/Logging/FenroLogState.hpp"
#include "MorvaneCore/Foundation/Logging/LogDateFormat.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/Files.hpp"

#include <fmt/format.h>

#include <unistd.h>

namespace morvane {
namespace {

constexpr std::size_t kMaxCrashFrames = 64;
constexpr int kCrashRingEntries = 250;

// Appends the whole report with a descriptor of its own, then forces it to disk.
void appendSynchronously(const std::filesystem::path& file, std::string_view bytes) {
    auto fd = platform::Files::openForAppend(file, 0644);
    if (!fd) return;
    (void)platform::Files::writeAll(*fd, bytes); // a short or failed write still syncs and closes
    (void)::fsync(fd->get());
}

} // namespace

void FenroLog::flushFlightRecorderToDisk(std::string_view reason, int limit, bool bypassCooldown) {
    auto& state = fenroLogState();
    if (!state.flightRecorder.claimDump(platform::clock().uptime(), bypassCooldown)) return;
    auto entries = snapshotFlightRecorder(limit);
    if (entries.empty()) return;

    std::string text = fmt::format("\u2500\u2500 [FlightRecorder Dump] reason={} entries={} \u2500\u2500", reason,
                                   entries.size());
    for (const auto& entry : entries) text += "\n  " + entry;
    text += "\n\u2500\u2500 [End FlightRecorder Dump] \u2500\u2500";

    // Written to the file only: the lines are already in the ring and were mirrored once.
    std::string line = formatLine(Level::warning, "FlightRecorder", text, platform::clock().wall());
    if (static_cast<int>(minimumFileLevel()) > static_cast<int>(Level::warning)) return;
    enqueueFileLine(std::move(line));
}

void FenroLog::flushCrashReportSynchronously(std::string_view reason, const std::vector<std::string>& callStack,
                                             const std::optional<std::filesystem::path>& customOutputFile) {
    std::string time = LogDateFormat::longTime(platform::clock().wall());
    auto entries = snapshotFlightRecorder(kCrashRingEntries);

    std::string report = heavyRule();
    report += "\n\u274C [FENRO EMERGENCY EXCEPTION / CRASH REPORT]";
    report += "\nTime   : " + time;
    report += "\nReason : " + std::string(reason);
    report += "\n" + lightRule();
    report += fmt::format("\n[Call Stack ({} frames)]", callStack.size());
    for (std::size_t i = 0; i < callStack.size() && i < kMaxCrashFrames; ++i) report += "\n  " + callStack[i];
    report += "\n" + lightRule();
    report += fmt::format("\n[Flight Recorder Ring Buffer ({} entries)]", entries.size());
    if (entries.empty()) report += "\n  (empty)";
    for (const auto& entry : entries) report += "\n  " + entry;
    report += "\n" + heavyRule() + "\n";

    // Straight to the system log, not through the file queue: this path must not wait for it.
    if (auto& mirror = fenroLogState().systemLogMirror) mirror(Level::fault, "CrashGuard", reason);

    std::vector<std::filesystem::path> destinations;
    if (customOutputFile) {
        destinations.push_back(*customOutputFile);
    } else {
        destinations.push_back(currentFileURL());
        destinations.push_back(logDirectory() / "Fenro_Crash_Latest.log");
    }
    (void)platform::Files::createDirectories(logDirectory(), 0700);
    for (const auto& file : destinations) appendSynchronously(file, report);
}

} // namespace morvane
