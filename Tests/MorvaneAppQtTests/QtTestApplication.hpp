#pragma once

#include "MorvaneApp/FenroSafeApplication.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace morvane::app {

// The one application object of the Qt test executable: the program's own, offscreen.
inline FenroSafeApplication& application() {
    static int argc = 1;
    static char name[] = "MorvaneAppQtPackageTests";
    static char* argv[] = {name, nullptr};
    static auto* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        return new FenroSafeApplication(argc, argv);
    }();
    return *app;
}

inline void spinUntil(const std::function<bool()>& done, int milliseconds = 2000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace morvane::app
