#pragma once

#include <QApplication>

#include <cstdlib>

namespace morvane::app {

// One Qt application for the executable, able to show widgets without a display (offscreen).
inline QApplication& qtTestApplication() {
    static QApplication* app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "MorvaneAppQtPackageTests";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

} // namespace morvane::app
