#include "MorvaneApp/AppState/ExceptionTolerantDispatch.hpp"

#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Foundation/MainThread/MainActorSafety.hpp"
#include "MorvaneCore/Foundation/Native/ExceptionBridge.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <execinfo.h>

#include <cstdlib>
#include <fmt/format.h>

namespace morvane::app {

namespace {

struct State {
    std::int64_t count = 0;
    std::optional<std::string> summary;
    std::optional<std::filesystem::path> outputURL;
    ExceptionTolerantDispatch::RecoveryHooks hooks;
};

// Touched on the main loop only.
State& state() {
    static State* s = new State();
    return *s;
}

void recover(const std::string& summary) {
    auto& s = state();
    s.count += 1;
    s.summary = summary;
    const auto hooks = s.hooks;
    if (hooks.closeActivePracticePanel) hooks.closeActivePracticePanel();
    if (hooks.sheetHost) {
        for (const auto& window : hooks.sheetHost->windows()) {
            if (!window) continue;
            // A window that throws while it is taken down is left; the others still are.
            (void)ExceptionBridge::catching([&] {
                const auto sheet = window->attachedSheet();
                if (!sheet) return;
                if (sheet->closeIfPracticePanel()) return;
                sheet->clearDelegate();
                window->endSheet(sheet);
                sheet->orderOut();
            });
        }
    }
    if (hooks.refreshLocalPracticeRects) hooks.refreshLocalPracticeRects();
}

} // namespace

void ExceptionTolerantDispatch::setRecoveryHooks(RecoveryHooks hooks) { state().hooks = std::move(hooks); }

void ExceptionTolerantDispatch::install() {
    platform::MainLoop::shared().setDispatcher([](const platform::MainLoop::Work& work) { run("mainLoop", work); });
}

void ExceptionTolerantDispatch::uninstall() { platform::MainLoop::shared().setDispatcher(nullptr); }

bool ExceptionTolerantDispatch::run(std::string_view context, const std::function<void()>& work) {
    const auto thrown = ExceptionBridge::catching(work);
    if (!thrown) return true;
    handle(context, thrown);
    return false;
}

bool ExceptionTolerantDispatch::sendAction(std::string_view action, std::string_view target, std::string_view sender,
                                           const std::function<bool()>& perform) {
    bool result = false;
    const auto thrown = ExceptionBridge::catching([&] { result = perform ? perform() : false; });
    if (!thrown) return result;
    handle(fmt::format("sendAction({}, target:{}, sender:{})", action, target, sender), thrown);
    return false;
}

void ExceptionTolerantDispatch::sendEvent(int eventType, const std::function<void()>& deliver) {
    run(fmt::format("sendEvent(type:{})", eventType), deliver);
}

void ExceptionTolerantDispatch::reportException(const std::exception_ptr& exception) {
    if (exception) handle("reportException", exception);
}

void ExceptionTolerantDispatch::handle(std::string_view context, const std::exception_ptr& exception) {
    const auto description = ExceptionBridge::describe(exception);
    const auto summary = fmt::format("[{}] {}: {}", context, description.name, description.reason.value_or("nil"));
    const auto output = MainActorSafety::evaluateOrFallback([] { return state().outputURL; },
                                                            [] { return std::optional<std::filesystem::path>(); });
    // On disk before anything else happens.
    FenroLog::flushCrashReportSynchronously(summary, currentCallStack(), output);
    MainActorSafety::perform([summary] { recover(summary); });
}

std::int64_t ExceptionTolerantDispatch::recoveredExceptionCount() { return state().count; }
std::optional<std::string> ExceptionTolerantDispatch::lastRecoveredExceptionSummary() { return state().summary; }
std::optional<std::filesystem::path> ExceptionTolerantDispatch::testCrashReportOutputURL() { return state().outputURL; }
void ExceptionTolerantDispatch::setTestCrashReportOutputURL(std::optional<std::filesystem::path> path) {
    state().outputURL = std::move(path);
}

void ExceptionTolerantDispatch::resetTestCounters() {
    auto& s = state();
    s.count = 0;
    s.summary.reset();
    s.outputURL.reset();
}

std::vector<std::string> ExceptionTolerantDispatch::currentCallStack() {
    void* frames[64];
    const int depth = backtrace(frames, 64);
    std::vector<std::string> out;
    char** symbols = backtrace_symbols(frames, depth);
    if (!symbols) return out;
    out.reserve(static_cast<std::size_t>(depth));
    for (int i = 0; i < depth; ++i) out.emplace_back(symbols[i]);
    std::free(symbols);
    return out;
}

} // namespace morvane::app
