#pragma once

#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Foundation/Logging/FlightRecorder.hpp"
#include "MorvaneCore/Foundation/Logging/LogFileWriter.hpp"
#include "Platform/Host/SerialQueue.hpp"

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace morvane {

// The logger's process-wide state, shared by the files that implement FenroLog. Created on first
// use, never torn down.
struct FenroLogState {
    using SystemLogMirror = std::function<void(FenroLog::Level, std::string_view category, std::string_view message)>;

    FenroLogState();

    const bool isTestProcess;
    const std::filesystem::path logDirectory;
    FlightRecorder flightRecorder;
    std::atomic<FenroLog::Level> minimumFileLevel{FenroLog::Level::info};
    // Called on the file queue, and by crash reports on the crashing thread. Replaced only by tests,
    // on the file queue, while nothing else logs.
    SystemLogMirror systemLogMirror;
    // Whether the mirror takes debug lines. The live one leaves them out: a debug line below the
    // file's level then stays in memory and wakes no thread (a click writes several).
    std::atomic<bool> systemLogMirrorTakesDebug{false};
    // Touched only on fileQueue.
    LogFileWriter fileWriter;
    // Lines come in bursts (an action's, the start's) far apart: the writer stays for the rest of a
    // burst and then ends, rather than waiting seconds for a line that seldom comes.
    static constexpr double fileWriterIdleSeconds = 0.25;
    platform::SerialQueue fileQueue;

    // Runs `work` on the file queue: asynchronously, or synchronously in a test process.
    void onFileQueue(std::function<void()> work);
};

FenroLogState& fenroLogState();

// The heavy and light rules that frame reports, headers and snapshots.
std::string heavyRule(); // 59 × "═"
std::string lightRule(); // 57 × "─"

} // namespace morvane
