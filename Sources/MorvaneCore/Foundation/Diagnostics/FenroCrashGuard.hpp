#pragma once

#include <filesystem>

namespace morvane {

// Makes crashes leave a trace. An uncaught C++ exception (anything that ends in std::terminate)
// writes a crash report with the flight recorder through FenroLog before the previous terminate
// handler runs; fatal signals let go of the keys and buttons the process holds down at the display
// server (where a backend set that up, MVCrashGuardSetLetGo), append a short report with a
// backtrace to the latest crash log and then end the process by the same signal. The signal handler runs on an alternate signal stack
// (the installing thread's, and that of any thread that asks for one), so a stack overflow is
// reported too.
class FenroCrashGuard {
public:
    FenroCrashGuard() = delete;

    // Only the first call has an effect. In a test process only the terminate handler is installed
    // (no log folder, no signal handlers).
    static void install();
    static bool isInstalled();

    // "Fenro_Crash_Latest.log" in the log folder (computed on each call; creates nothing).
    static std::filesystem::path latestCrashLogURL();
};

} // namespace morvane
