#include "MorvaneApp/FenroSafeApplication.hpp"

#include "MorvaneApp/UI/Common/ModernBrandIcon.hpp"

#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"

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
}

void FenroSafeApplication::quitWhateverIsOpen(int status) { QCoreApplication::exit(status); }

bool FenroSafeApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        report(error.what());
    } catch (...) {
        report("unknown exception");
    }
    return false;
}

void FenroSafeApplication::report(const char* what) {
    const auto count = recovered_.fetch_add(1, std::memory_order_relaxed) + 1;
    FenroLog::error("Lifecycle", fmt::format("exception caught during event dispatch, recovered count={} error={}", count, what));
    FenroLog::flushFlightRecorderToDisk("recovered_exception", 80, true);
}

} // namespace morvane::app
