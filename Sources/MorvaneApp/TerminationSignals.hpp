#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace morvane::app {

// Turns SIGTERM, SIGINT and SIGHUP, and the job-control signals SIGTSTP and SIGCONT, into calls on
// the main thread: the handler only writes one byte to a socket pair, and Qt's loop reads it and
// runs `onSignal` with the signal number (a termination signal), `onStop` (SIGTSTP: the program
// stops itself once it has let go of what a stopped process must not hold; without it, it stops
// at once) or `onContinue` (SIGCONT, after any stop). Only one instance may exist; it restores the
// default actions when destroyed.
class TerminationSignals final : public QObject {
public:
    // Takes the signals before the application object exists, so that one that comes during the
    // start waits in the socket pair for the loop rather than ending the process by its default
    // action. The instance made later reads what came meanwhile. Only the first call counts.
    static void takeEarly();

    explicit TerminationSignals(std::function<void(int signalNumber)> onSignal, std::function<void()> onStop = {},
                                std::function<void()> onContinue = {});
    ~TerminationSignals() override;

    bool isInstalled() const { return notifier_ != nullptr; }

private:
    void drain();

    std::function<void(int)> onSignal_;
    std::function<void()> onStop_;
    std::function<void()> onContinue_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace morvane::app
