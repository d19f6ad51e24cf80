#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <cstdint>
#include <functional>
#include <memory>

namespace morvane::app {

// Turns SIGTERM, SIGINT and SIGHUP, and the job-control signals SIGTSTP and SIGCONT, into calls on
// the main thread: the handler only writes one byte to a socket pair, and Qt's loop reads it and
// runs `onSignal` with the signal number (a termination signal), `onStop` (SIGTSTP: the program
// stops itself once it has let go of what a stopped process must not hold; without it, it stops
// at once) or `onContinue` (SIGCONT, after any stop). Only one instance may exist; it restores the
// default actions when destroyed.
//
// Of stops and continues that come in quick turns the last one counts: they are read in the order
// they were sent, the loop answers only the latest of those it reads, and a stop is carried out
// only if no job-control signal came after the one it answers (`stopIfLatest`), so an older stop
// that is still letting go of its grabs never lands after a continue.
class TerminationSignals final : public QObject {
public:
    // Counts the job-control signals received: `onStop` is given the count of its SIGTSTP.
    using Turn = std::uint64_t;

    // Takes the signals before the application object exists, so that one that comes during the
    // start waits in the socket pair for the loop rather than ending the process by its default
    // action. The instance made later reads what came meanwhile. Only the first call counts.
    static void takeEarly();

    explicit TerminationSignals(std::function<void(int signalNumber)> onSignal, std::function<void(Turn)> onStop = {},
                                std::function<void()> onContinue = {});
    ~TerminationSignals() override;

    bool isInstalled() const { return notifier_ != nullptr; }

    // Main thread: stops the process (SIGSTOP) unless a SIGTSTP or SIGCONT came after the stop of
    // `turn`; answers once the process goes on, whether it stopped.
    static bool stopIfLatest(Turn turn);

private:
    void drain();

    std::function<void(int)> onSignal_;
    std::function<void(Turn)> onStop_;
    std::function<void()> onContinue_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<QSocketNotifier> jobControlNotifier_;
    Turn answered_ = 0;
};

} // namespace morvane::app
