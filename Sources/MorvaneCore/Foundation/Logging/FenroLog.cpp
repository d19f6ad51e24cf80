#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"

#include "MorvaneCore/Foundation/Logging/FenroLogState.hpp"
#include "MorvaneCore/Foundation/Logging/LogDateFormat.hpp"
#include "MorvaneCore/Foundation/Text/AddressText.hpp"
#include "Platform/Host/Clock.hpp"

#include <fmt/format.h>

#include <cstring>

namespace morvane {
namespace {

constexpr std::string_view kLevelNames[] = {"DEBUG", "INFO ", "WARN ", "ERROR", "FAULT"};
constexpr std::string_view kLevelMarks[] = {"\u00B7", "\u2192", "\u26A0", "\u2717", "\u274C"};
// What stands before and after the category in a line of each level, the name and mark above.
constexpr std::string_view kLineHeads[] = {" [DEBUG] [", " [INFO ] [", " [WARN ] [", " [ERROR] [", " [FAULT] ["};
constexpr std::string_view kLineMarks[] = {"] \u00B7 ", "] \u2192 ", "] \u26A0 ", "] \u2717 ", "] \u274C "};

// On the file queue: the target is today's file at the moment the line is written.
void appendToDailyFile(FenroLogState& state, std::string& line) {
    line += '\n';
    state.fileWriter.append(FenroLog::currentFileURL(), line);
}

// Appends "HH:mm:ss.SSS [LEVEL] [Category] <mark> message" to `line`: sized once, then written
// piece by piece into place.
void appendLine(std::string& line, FenroLog::Level level, std::string_view category, std::string_view message,
                double wallSeconds) {
    const auto index = static_cast<std::size_t>(level);
    const std::string_view pieces[] = {kLineHeads[index], category, kLineMarks[index], message};
    std::size_t size = LogDateFormat::lineTimeSize;
    for (auto piece : pieces) size += piece.size();
    const std::size_t start = line.size();
    // The length is the one asked for, never the callback's second argument: this library passes
    // the grown capacity there when it reallocates.
    line.resize_and_overwrite(start + size, [&](char* text, std::size_t) {
        char* at = text + start;
        LogDateFormat::writeLineTime(at, wallSeconds);
        at += LogDateFormat::lineTimeSize;
        for (auto piece : pieces) {
            std::memcpy(at, piece.data(), piece.size());
            at += piece.size();
        }
        return start + size;
    });
}

// The most room a thread's format buffer keeps between lines.
constexpr std::size_t kKeptFormatRoom = 1024;

} // namespace

std::optional<FenroLog::Level> FenroLog::level(int rawValue) {
    if (rawValue < 0 || rawValue > 4) return std::nullopt;
    return static_cast<Level>(rawValue);
}

std::string_view FenroLog::levelName(Level level) { return kLevelNames[static_cast<int>(level)]; }
std::string_view FenroLog::levelMark(Level level) { return kLevelMarks[static_cast<int>(level)]; }

std::string FenroLog::formatLine(Level level, std::string_view category, std::string_view message, double wallSeconds) {
    std::string line;
    appendLine(line, level, category, message, wallSeconds);
    return line;
}

void FenroLog::write(Level level, std::string_view category, std::string_view message, bool mirrorToSystemLog,
                     bool recordInFlightRecorder) {
    auto& state = fenroLogState();
    // A name and password written into an address never reach a log.
    std::string withoutUserInfo;
    if (message.find("://") != std::string_view::npos) {
        withoutUserInfo = AddressText::withoutUserInfoInText(message);
        message = withoutUserInfo;
    }
    // Each thread formats into a buffer of its own that keeps its room; the ring copies the line
    // into its own storage, so a line kept only there (a click's debug lines) costs no heap block.
    thread_local std::string formatted;
    if (formatted.capacity() > kKeptFormatRoom) std::string().swap(formatted); // a long line's room goes
    formatted.clear();
    appendLine(formatted, level, category, message, platform::clock().wall());
    bool toFile = static_cast<int>(level) >= static_cast<int>(state.minimumFileLevel.load(std::memory_order_relaxed));
    if (recordInFlightRecorder) state.flightRecorder.append(formatted);
    if (level == Level::debug && !state.systemLogMirrorTakesDebug.load(std::memory_order_relaxed)) mirrorToSystemLog = false;
    if (!toFile && !mirrorToSystemLog) return;
    std::string line = toFile ? formatted : std::string();
    // The system log is written on the file queue too: its socket can block when the log daemon
    // falls behind, and no caller may wait for that.
    std::string mirroredCategory = mirrorToSystemLog ? std::string(category) : std::string();
    std::string mirroredMessage = mirrorToSystemLog ? std::string(message) : std::string();
    state.onFileQueue([&state, level, toFile, mirrorToSystemLog, line = std::move(line),
                       mirroredCategory = std::move(mirroredCategory),
                       mirroredMessage = std::move(mirroredMessage)]() mutable {
        if (mirrorToSystemLog && state.systemLogMirror) state.systemLogMirror(level, mirroredCategory, mirroredMessage);
        if (toFile) appendToDailyFile(state, line);
    });
}

FenroLog::Level FenroLog::minimumFileLevel() { return fenroLogState().minimumFileLevel.load(); }
void FenroLog::setMinimumFileLevel(Level level) { fenroLogState().minimumFileLevel.store(level); }

std::vector<std::string> FenroLog::snapshotFlightRecorder(int limit) {
    if (limit < 1) return {};
    return fenroLogState().flightRecorder.snapshot(limit);
}

void FenroLog::clearFlightRecorder() { fenroLogState().flightRecorder.clear(); }

void FenroLog::appendToFlightRecorder(std::string_view line) { fenroLogState().flightRecorder.append(line); }

void FenroLog::enqueueFileLine(std::string line) {
    auto& state = fenroLogState();
    state.onFileQueue([&state, line = std::move(line)]() mutable { appendToDailyFile(state, line); });
}

std::filesystem::path FenroLog::logDirectory() { return fenroLogState().logDirectory; }

std::string FenroLog::logFileName(double wallSeconds) {
    return fmt::format("{}_{}_{}.log", hardwareModelIdentifier(), machineIdentifier(),
                       LogDateFormat::fileDate(wallSeconds));
}

std::filesystem::path FenroLog::currentFileURL() { return logDirectory() / logFileName(platform::clock().wall()); }

void FenroLog::flush() {
    auto& state = fenroLogState();
    state.fileQueue.sync([&state] { state.fileWriter.synchronize(); });
}

void FenroLog::closeLogFile() {
    auto& state = fenroLogState();
    state.fileQueue.sync([&state] { state.fileWriter.close(); });
}

} // namespace morvane
