/*
 * Sends key presses to a line edit in an active window and checks what an application-wide event
 * filter built from the main menu model does with them. The outcomes are read from a quit counter,
 * the log and the window's visibility. The press that closes the window comes last, since the
 * earlier checks need it open.
 */
#include "MorvaneApp/MainMenuShortcuts.hpp"

#include "MorvaneApp/FenroSafeApplication.hpp"

#include "QtTestApplication.hpp"

#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>

namespace morvane::app {
namespace {

// The main menu's key equivalents reach the program's windows: Ctrl+W closes the window in front
// (the settings window, the practice window...), Ctrl+Q quits, and a recorder keeps its keys.
TEST(MainMenuShortcutsTest, CtrlWClosesTheWindowInFrontAndCtrlQQuits) {
    application();
    int quits = 0;
    bool recording = false;
    MainMenuShortcuts shortcuts({.quit = [&] { ++quits; }, .isRecordingShortcut = [&] { return recording; }});
    shortcuts.setMenu(buildMainMenuModel());
    // On the application object, the filter sees each event before the field it was sent to.
    QCoreApplication::instance()->installEventFilter(&shortcuts);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Fenro"));
    auto* field = new QLineEdit(&window);
    window.show();
    window.activateWindow();
    spinUntil([&] { return QApplication::activeWindow() == &window; });
    ASSERT_EQ(QApplication::activeWindow(), &window);
    field->setFocus();
    const auto press = [&](int key, Qt::KeyboardModifiers modifiers) {
        // sendEvent delivers before it returns, so the event can live on the stack and each result
        // is checked right after the press.
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(field, &event);
    };
    FenroSafeApplication::forgetQuitForTesting();
    press(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 1);
    // The log says which key quit, in which window.
    const auto lines = FenroLog::snapshotFlightRecorder(10);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("quitting") != std::string::npos && line.find(": Ctrl+Q in the window “Fenro”") != std::string::npos;
    }));
    // One modifier too many, then none: the chord must match exactly.
    press(Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    press(Qt::Key_W, Qt::NoModifier);
    EXPECT_TRUE(window.isVisible()) << "other chords leave the window alone";
    // Captured by reference, so the filter's callback sees the new value at the next press.
    recording = true;
    press(Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(window.isVisible()) << "a shortcut recorder takes the chord";
    recording = false;
    press(Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(window.isVisible()) << "Ctrl+W closes the window";
    // Locals die in reverse order, so the filter would otherwise still be installed during the
    // window's teardown.
    QCoreApplication::instance()->removeEventFilter(&shortcuts);
}

} // namespace
} // namespace morvane::app
