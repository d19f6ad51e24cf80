/*
 * Sends key presses straight to widgets while the monitor filters the events of the whole
 * application, and counts how often its preferences callback runs. The counter is never reset, so
 * each later expectation of 1 means that nothing more was opened.
 */
#include "MorvaneApp/EmergencyKeyMonitor.hpp"

#include "QtTestApplication.hpp"

#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>
#include <gtest/gtest.h>

namespace morvane::app {
namespace {

TEST(EmergencyKeyMonitorTest, CtrlCommaOpensThePreferencesFromAnyOwnWindowAndNothingElseIsTaken) {
    application();
    // The monitor gets an empty AppState pointer, so the chord has to work without any state
    // behind it.
    EmergencyKeyMonitor monitor{std::weak_ptr<AppState>()};
    int opened = 0;
    monitor.setOpenPreferences([&] { ++opened; });
    QCoreApplication::instance()->installEventFilter(&monitor);

    QWidget window;
    auto* field = new QLineEdit(&window);
    window.show();
    field->setFocus();
    const auto press = [&](int key, Qt::KeyboardModifiers modifiers, bool autoRepeat = false) {
        // sendEvent delivers before it returns, so the counter can be checked at once.
        QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
        return QCoreApplication::sendEvent(field, &event) && event.isAccepted();
    };
    press(Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(opened, 1) << "Ctrl+, in a text field of a Fenro window";
    press(Qt::Key_Comma, Qt::ControlModifier, true);
    EXPECT_EQ(opened, 1) << "a held chord opens once";
    press(Qt::Key_Comma, Qt::ControlModifier | Qt::ShiftModifier);
    press(Qt::Key_Comma, Qt::NoModifier);
    press(Qt::Key_Period, Qt::ControlModifier);
    EXPECT_EQ(opened, 1) << "other chords are not the preferences";

    // A field that records shortcuts takes the chord for itself.
    struct Recorder final : QWidget {
        int pressed = 0;
        bool event(QEvent* e) override {
            // Accepting ShortcutOverride is how a Qt widget claims a chord as its own input.
            if (e->type() == QEvent::ShortcutOverride) {
                e->accept();
                return true;
            }
            if (e->type() == QEvent::KeyPress) {
                ++pressed;
                return true;
            }
            return QWidget::event(e);
        }
    };
    auto* recorder = new Recorder;
    recorder->setParent(&window);
    recorder->setFocusPolicy(Qt::StrongFocus);
    recorder->show();
    recorder->setFocus();
    QKeyEvent chord(QEvent::KeyPress, Qt::Key_Comma, Qt::ControlModifier);
    QCoreApplication::sendEvent(recorder, &chord);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(recorder->pressed, 1) << "the recorder got the chord";
    // Removed while the monitor still lives, so the window's teardown and later tests send nothing
    // through it.
    QCoreApplication::instance()->removeEventFilter(&monitor);
}

} // namespace
} // namespace morvane::app
