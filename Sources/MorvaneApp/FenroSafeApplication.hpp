#pragma once

#include <QApplication>

#include <cstdint>

namespace morvane::app {

// The process's application object. An exception that escapes the handling of one event is
// caught here and handled as the exception-tolerant dispatch does: a crash report on disk at once
// with its summary ("[sendEvent(type:N)] name: reason"), the count, the practice window and any
// dialog over a window taken down. The event loop goes on: one faulty window or callback must not
// take listening down with it, nor leave a modal dialog nobody can answer.
class FenroSafeApplication final : public QApplication {
public:
    FenroSafeApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Ends the event loop whatever window or alert is open. (QCoreApplication::quit first asks
    // every window to close and gives up when one refuses, as a message box without a cancel
    // button does.) Open alerts are answered as cancelled on the way out.
    static void quitWhateverIsOpen(int status = 0);

    std::uint64_t recoveredExceptionCount() const;

private:
    void report(int eventType);
};

} // namespace morvane::app
