#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

struct DiagnosticsExportEnvironment;

// The one logger of the system. Every line is kept in the in-memory flight recorder, mirrored to
// the system log and appended, from the minimum file level up, to one log file per day. File
// writing runs on a private serial queue, so no caller waits for the disk (in a test process it is
// synchronous, so tests see the file complete when the call returns).
class FenroLog {
public:
    FenroLog() = delete;

    enum class Level : int { debug = 0, info = 1, warning = 2, error = 3, fault = 4 };
    static constexpr std::array<Level, 5> allLevels{Level::debug, Level::info, Level::warning, Level::error,
                                                     Level::fault};
    // The level of a raw value, or none outside 0...4.
    static std::optional<Level> level(int rawValue);
    // The five-character name in the line ("INFO " and "WARN " end in a space) and the mark.
    static std::string_view levelName(Level level);
    static std::string_view levelMark(Level level);

    static void debug(std::string_view category, std::string_view message) { log(Level::debug, category, message); }
    static void info(std::string_view category, std::string_view message) { log(Level::info, category, message); }
    static void warning(std::string_view category, std::string_view message) { log(Level::warning, category, message); }
    static void error(std::string_view category, std::string_view message) { log(Level::error, category, message); }
    static void fault(std::string_view category, std::string_view message) { log(Level::fault, category, message); }
    static void log(Level level, std::string_view category, std::string_view message) {
        write(level, category, message, true, true);
    }

    // The core writer. Every caller passes both switches on.
    static void write(Level level, std::string_view category, std::string_view message, bool mirrorToSystemLog,
                      bool recordInFlightRecorder);

    // Binds a category once.
    struct ScopedLogger {
        std::string category;
        void debug(std::string_view message) const { FenroLog::debug(category, message); }
        void info(std::string_view message) const { FenroLog::info(category, message); }
        void warning(std::string_view message) const { FenroLog::warning(category, message); }
        void error(std::string_view message) const { FenroLog::error(category, message); }
        void fault(std::string_view message) const { FenroLog::fault(category, message); }
        bool operator==(const ScopedLogger&) const = default;
    };
    static ScopedLogger scoped(std::string category) { return ScopedLogger{std::move(category)}; }

    // Lines below this level reach the ring and the system log but not the file. Default: info.
    static Level minimumFileLevel();
    static void setMinimumFileLevel(Level level);

    // ---- Flight recorder -------------------------------------------------------------------------
    static constexpr int flightRecorderCapacity = 300;
    // The newest `limit` lines of the ring, oldest first.
    static std::vector<std::string> snapshotFlightRecorder(int limit);
    // Empties the ring and forgets the last dump.
    static void clearFlightRecorder();
    // Copies up to `limit` recent ring lines into the daily file as one warning of category
    // "FlightRecorder", at most once per 5 seconds unless bypassed (always in a test process).
    static void flushFlightRecorderToDisk(std::string_view reason, int limit = 80, bool bypassCooldown = false);
    // Writes a crash report with the call stack and the ring straight to disk on the calling thread
    // (never through the file queue): to `customOutputFile`, else to today's file and
    // "Fenro_Crash_Latest.log". Returns once the report is on disk.
    static void flushCrashReportSynchronously(std::string_view reason, const std::vector<std::string>& callStack,
                                              const std::optional<std::filesystem::path>& customOutputFile = std::nullopt);

    // ---- Files -----------------------------------------------------------------------------------
    // The state folder (RuntimeStorage::stateDirectory(), $XDG_STATE_HOME/fenro): logs, crash
    // reports and flight-recorder dumps.
    static std::filesystem::path logDirectory();
    // Today's daily file in logDirectory().
    static std::filesystem::path currentFileURL();
    // "<model>_<machine>_<yyyy-MM-dd>.log" for a wall-clock time.
    static std::string logFileName(double wallSeconds);
    // Waits until every line queued so far is written, then forces the open file to disk.
    static void flush();

    // ---- Building blocks for sessions, dumps and exports -------------------------------------------
    // "HH:mm:ss.SSS [LEVEL] [Category] <mark> message" for a wall-clock time.
    static std::string formatLine(Level level, std::string_view category, std::string_view message,
                                  double wallSeconds);
    static void appendToFlightRecorder(std::string_view line);
    // Queues a finished line for the daily file; the minimum-level test is the caller's.
    static void enqueueFileLine(std::string line);
    // Closes the open log file (on the file queue, waiting for it).
    static void closeLogFile();
    // The machine's model name with everything but letters and digits turned into "_".
    static const std::string& hardwareModelIdentifier();
    // The first 8 characters of this program's identifier of the machine (derived from the
    // machine id, see SystemInfo::machineIdentifier), lower case and without dashes.
    static const std::string& machineIdentifier();
    // The pure rules behind the two identifiers above.
    static std::string sanitizedModelIdentifier(std::string_view productName);
    static std::string shortMachineIdentifier(std::string_view machineId, std::string_view hostName);

    // ---- Sessions ----------------------------------------------------------------------------------
    // Installs the crash guard, writes the session header, deletes log files older than 7 days and,
    // outside tests, has the main loop log `compatibilitySummary` (the co-resident tools and event
    // taps) on category "CompatRadar" once, `compatibilitySummaryDelay` seconds later.
    static void beginSession(std::function<std::string()> compatibilitySummary = {});
    static constexpr double compatibilitySummaryDelay = 1.8;
    // Writes the footer, then waits until the file is on disk and closed.
    static void endSession();
    // The session header text (the message of the header line).
    static std::string sessionHeader();
    // Deletes "*.log" and "*.log.1" files of the log directory last modified before 7 days ago.
    static void purgeExpiredLogFiles();
    // The processor's description.
    static std::string cpuBrand();

    // ---- Exports -----------------------------------------------------------------------------------
    // Today's log (and its rotated part) with a live diagnostic snapshot, copied to the Desktop.
    static std::optional<std::filesystem::path> exportToDesktop();
    static std::optional<std::filesystem::path> exportToDesktop(const DiagnosticsExportEnvironment& environment);
    // Every kept log file and a summary in one zip archive on the Desktop, or a folder when zipping fails.
    // Every packed file is sanitized like the log tail.
    static std::optional<std::filesystem::path> exportDiagnosticsBundle();
    static std::optional<std::filesystem::path> exportDiagnosticsBundle(const DiagnosticsExportEnvironment& environment);
    // The last important lines of today's log (warnings and up, and the key categories), with the
    // user's home path hidden.
    static std::string recentSanitizedLogTail(int maxLines);
    static std::string recentSanitizedLogTail(int maxLines, const DiagnosticsExportEnvironment& environment);
};

} // namespace morvane
