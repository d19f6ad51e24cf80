#include "MorvaneApp/FenroSafeApplication.hpp"

#include "MorvaneApp/AppState/ExceptionTolerantDispatch.hpp"
#include "MorvaneApp/QtSheetWindows.hpp"
#include "MorvaneApp/UI/Common/KeyboardRouting.hpp"
#include "MorvaneApp/UI/Common/ModernBrandIcon.hpp"
#include "MorvaneApp/UI/Common/ToggleAccessibility.hpp"
#include "MorvaneApp/UI/Common/ToolkitPointerNotices.hpp"
#include "MorvaneApp/UI/Common/ToolkitRootNotices.hpp"
#include "MorvaneApp/UI/Teaching/GesturePracticePanelController.hpp"

#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"

#include <fmt/format.h>

#include <exception>

namespace morvane::app {

FenroSafeApplication::FenroSafeApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // What the desktop shows: the name in the tray and notifications, the class of every window
    // (WM_CLASS "fenro", "Fenro") and the desktop entry (fenro.desktop) the windows belong to.
    setApplicationName(QStringLiteral("Fenro"));
    setDesktopFileName(QStringLiteral("fenro"));
    // And the icon of every window, whether or not the desktop finds the installed one.
    setWindowIcon(ModernBrandIcon::windowIcon());
    // A click anywhere on the desktop wakes the program's main thread no more than it must.
    ToolkitPointerNotices::leaveOut();
    ToolkitRootNotices::leaveOut();
    // Every window's keys and switches behave alike on every desktop: Return presses the focused
    // button, and a switch or check box flipped by assistive technology is clicked as by the mouse.
    installReturnPressesFocusedButton();
    ToggleAccessibility::install();
    // What a caught exception takes down: the windows that would otherwise hold the interface.
    ExceptionTolerantDispatch::setRecoveryHooks({
        .closeActivePracticePanel =
            [] {
                if (auto* panel = GesturePracticePanelController::currentActivePanel()) panel->closePanel();
            },
        .sheetHost = &QtSheetHost::shared(),
        .refreshLocalPracticeRects = [] { MainThreadUISnapshotCache::shared().refreshLocalPracticeRectsNow(); },
    });
}

namespace {

// Main thread only.
struct QuitRequest {
    bool requested = false;
    std::string cause;
};
QuitRequest& quitRequest() {
    static QuitRequest request;
    return request;
}

} // namespace

void FenroSafeApplication::quitWhateverIsOpen(int status) {
    // Before the loop runs (a quit read by a loop the start runs for a moment), exit does nothing:
    // the request stays, and the loop is not entered.
    quitRequest().requested = true;
    QCoreApplication::exit(status);
}

void FenroSafeApplication::quitFor(const std::string& cause, int status) {
    noteQuitCause(cause);
    quitWhateverIsOpen(status);
}

void FenroSafeApplication::noteQuitCause(const std::string& cause) {
    auto& request = quitRequest();
    if (!request.cause.empty()) return;
    request.cause = cause;
    FenroLog::info("Lifecycle", "quitting: " + cause);
}

bool FenroSafeApplication::quitRequested() { return quitRequest().requested; }

std::string FenroSafeApplication::quitCause() { return quitRequest().cause; }

void FenroSafeApplication::forgetQuitForTesting() { quitRequest() = {}; }

bool FenroSafeApplication::event(QEvent* event) {
    if (event->type() == QEvent::Quit) {
        quitRequest().requested = true;
        noteQuitCause("the desktop session's end");
    }
    return QApplication::event(event);
}

std::uint64_t FenroSafeApplication::recoveredExceptionCount() const {
    return static_cast<std::uint64_t>(ExceptionTolerantDispatch::recoveredExceptionCount());
}

bool FenroSafeApplication::notify(QObject* receiver, QEvent* event) {
    // The type is read first: the event may not outlive what threw.
    const int type = event ? static_cast<int>(event->type()) : 0;
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        report(type);
    }
    return false;
}

void FenroSafeApplication::report(int eventType) {
    ExceptionTolerantDispatch::handle(fmt::format("sendEvent(type:{})", eventType), std::current_exception());
    FenroLog::error("Lifecycle", fmt::format("exception caught during event dispatch, recovered count={} {}",
                                             ExceptionTolerantDispatch::recoveredExceptionCount(),
                                             ExceptionTolerantDispatch::lastRecoveredExceptionSummary().value_or("")));
}

} // namespace morvane::app
