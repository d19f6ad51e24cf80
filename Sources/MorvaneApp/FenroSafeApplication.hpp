#pragma once

#include <QApplication>

#include <cstdint>
#include <string>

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
    // The same, saying in the log why (`noteQuitCause`).
    static void quitFor(const std::string& cause, int status = 0);
    // Where a quit comes from, in the log as it is asked for ("received signal 15 (SIGTERM) from
    // process 812 (systemd)", "the tray menu's Quit", "Ctrl+Q in the window “Fenro”"). Only the
    // first counts: a road that passes through another (the card's Quit through the tray menu's
    // command) or a quit asked for again adds nothing. Main thread.
    static void noteQuitCause(const std::string& cause);
    // Whether a quit was asked for: one asked for before the event loop runs (a quit read by a
    // loop the start runs for a moment) ends the program where the loop would start.
    static bool quitRequested();
    // Why, as first noted (empty where the road did not say).
    static std::string quitCause();
    // Forgets the quit asked for, for a test that asks for one again.
    static void forgetQuitForTesting();

    std::uint64_t recoveredExceptionCount() const;

protected:
    // A quit the desktop asks for (the session manager's end of the session) comes as Qt's quit
    // event: it is logged as such.
    bool event(QEvent* event) override;

private:
    void report(int eventType);
};

} // namespace morvane::app
