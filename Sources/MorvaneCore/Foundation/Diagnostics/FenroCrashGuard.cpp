#include "MorvaneCore/Foundation/Diagnostics/FenroCrashGuard.hpp"

#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Foundation/MainThread/MainActorSafety.hpp"
#include "MorvaneCore/Foundation/Native/CrashGuardNative.hpp"
#include "MorvaneCore/Foundation/Native/ExceptionBridge.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "Platform/Host/Files.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <execinfo.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace morvane {
namespace {

std::mutex installMutex;
bool installed = false; // guarded by installMutex
std::atomic<std::terminate_handler> previousTerminateHandler{nullptr};
std::atomic<bool> reportingTermination{false};

std::vector<std::string> currentCallStack() {
    void* frames[64];
    int count = ::backtrace(frames, 64);
    std::vector<std::string> symbols;
    std::unique_ptr<char*, decltype(&std::free)> names(::backtrace_symbols(frames, count), &std::free);
    if (!names) return symbols;
    for (int i = 0; i < count; ++i) symbols.emplace_back(names.get()[i]);
    return symbols;
}

// std::terminate runs this while the uncaught exception is still current and, as nothing caught it,
// before the stack was unwound: the call stack shows where it was thrown.
[[noreturn]] void terminateHandler() {
    if (!reportingTermination.exchange(true)) {
        std::exception_ptr exception = std::current_exception();
        std::string reason;
        if (exception) {
            auto description = ExceptionBridge::describe(exception);
            reason = fmt::format("Uncaught exception [{}]: {}", description.name, description.reason.value_or("nil"));
        } else {
            reason = "std::terminate called without an active exception";
        }
        FenroLog::flushCrashReportSynchronously(reason, currentCallStack());
    }
    if (auto previous = previousTerminateHandler.load()) previous();
    std::abort();
}

void installTerminateHandler() {
    previousTerminateHandler.store(std::set_terminate(terminateHandler));
}

} // namespace

void FenroCrashGuard::install() {
    MainActorSafety::install();
    {
        std::lock_guard lock(installMutex);
        if (installed) return;
        installed = true;
    }
    // An exception the application's event dispatch catches is reported and counted, and the run
    // goes on. Nothing is read from the preferences here: a start that hands its request over to a
    // running instance reads none of them.
    if (RuntimeStorage::isTestProcess()) {
        installTerminateHandler();
        return;
    }
    (void)platform::Files::createDirectories(FenroLog::logDirectory(), 0700);
    MVCrashGuardSetLogPath(latestCrashLogURL().c_str());
    installTerminateHandler();
    MVCrashGuardInstallFatalSignalHandlers();
}

bool FenroCrashGuard::isInstalled() {
    std::lock_guard lock(installMutex);
    return installed;
}

std::filesystem::path FenroCrashGuard::latestCrashLogURL() { return FenroLog::logDirectory() / "Fenro_Crash_Latest.log"; }

} // namespace morvane
