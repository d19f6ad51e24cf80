#pragma once

#include "MorvaneApp/AppState/SheetHost.hpp"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::app {

// An exception that escapes while an event, an action or a piece of main-loop work is dispatched
// must neither end the process nor leave the interface stuck. Each dispatch runs inside a catcher;
// a caught exception is written to a crash report at once, counted, remembered as a one-line
// summary, and the windows that could hold the interface hostage (the practice window, attached
// sheets) are taken down. The process goes on. Class-level state, main loop only.
class ExceptionTolerantDispatch {
public:
    ExceptionTolerantDispatch() = delete;

    // What the recovery takes down and refreshes; empty members are skipped.
    struct RecoveryHooks {
        // Closes the open practice window, if any.
        std::function<void()> closeActivePracticePanel;
        // The application's windows and its activation.
        SheetHost* sheetHost = nullptr;
        // The snapshot cache's practice rectangles, no window excluded.
        std::function<void()> refreshLocalPracticeRects;
    };
    static void setRecoveryHooks(RecoveryHooks hooks);

    // Guards every piece of work of the shared main loop ("mainLoop").
    static void install();
    static void uninstall();

    // Runs `work`; an exception it throws is handled with `context` and does not propagate.
    // Answers whether the work returned normally.
    static bool run(std::string_view context, const std::function<void()>& work);
    // An action dispatch: its result, or false when it threw.
    static bool sendAction(std::string_view action, std::string_view target, std::string_view sender,
                           const std::function<bool()>& perform);
    // An event dispatch of the toolkit, by its numeric type.
    static void sendEvent(int eventType, const std::function<void()>& deliver);
    // An exception handed over for reporting ("reportException").
    static void reportException(const std::exception_ptr& exception);

    // "[context] name: reason" (reason "nil" when there is none), written, counted and recovered.
    static void handle(std::string_view context, const std::exception_ptr& exception);

    static std::int64_t recoveredExceptionCount();
    static std::optional<std::string> lastRecoveredExceptionSummary();
    static std::optional<std::filesystem::path> testCrashReportOutputURL();
    static void setTestCrashReportOutputURL(std::optional<std::filesystem::path> path);
    static void resetTestCounters();

    // The calling thread's stack, innermost first.
    static std::vector<std::string> currentCallStack();
};

} // namespace morvane::app
