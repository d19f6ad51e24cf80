#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace morvane::app {

// Turns SIGTERM, SIGINT, SIGHUP and SIGQUIT, and the job-control signals SIGTSTP and SIGCONT, into
// calls on the main thread: blocked in every thread from before the first one starts, they wait in the
// kernel until Qt's loop reads them from a signalfd, and it runs `onSignal` (a termination
// signal), `onStop` (SIGTSTP: the program stops itself once it has let go of what a stopped
// process must not hold; without it, it stops at once) or `onContinue` (SIGCONT, after any stop).
// No handler has to run for a signal to be seen, so none is lost to a thread that is ending or to
// a sanitizer's runtime that holds a handler back. A thread that does not block them (one a
// library started before the start) still has them through a handler that writes one byte to a
// socket pair the loop reads too. Every child the program or a library forks gets them unblocked
// again. Only one instance may exist; it restores the default actions when destroyed.
//
// Of stops and continues that come in quick turns the last one counts: they are read in the order
// they were sent, the loop answers only the latest of those it reads, and a stop is carried out
// only if no job-control signal came after the one it answers (`stopIfLatest`), so an older stop
// that is still letting go of its grabs never lands after a continue.
class TerminationSignals final : public QObject {
public:
    // Counts the job-control signals received: `onStop` is given the count of its SIGTSTP.
    using Turn = std::uint64_t;

    // A termination signal as it was read: its number and, where the kernel tells it, the process
    // that sent it (0 when not told, as for one that came through the handler).
    struct Received {
        int number = 0;
        int sender = 0;
    };
    // "received signal 15 (SIGTERM) from process 812 (systemd)", for the log.
    static std::string describe(const Received& received);

    // Async-signal-safe, in a child between its fork and its exec: the signals taken here are
    // unblocked again, as they were when the program started. Every fork runs it; a QProcess that
    // is started rather than started detached clones past the fork handlers, and must be given it
    // as its child process modifier.
    static void restoreInChild();

    // Takes the signals before the application object exists and before any thread starts, so
    // that one that comes during the start waits for the loop rather than ending the process by
    // its default action, and every thread started later has them blocked. The instance made
    // later reads what came meanwhile. Only the first call counts.
    static void takeEarly();

    // After a quit a signal asked for has let go of everything and ended the session: SIGQUIT
    // ends the process here by its default action (a core dump, an abnormal status), as the
    // person who sent it asked; any other signal returns at once, for the usual exit.
    static void endAsAsked(int number);

    explicit TerminationSignals(std::function<void(const Received&)> onSignal, std::function<void(Turn)> onStop = {},
                                std::function<void()> onContinue = {});
    ~TerminationSignals() override;

    bool isInstalled() const { return notifier_ != nullptr; }

    // Main thread: stops the process (SIGSTOP) unless a SIGTSTP or SIGCONT came after the stop of
    // `turn`; answers once the process goes on, whether it stopped.
    static bool stopIfLatest(Turn turn);

private:
    void drain();

    std::function<void(const Received&)> onSignal_;
    std::function<void(Turn)> onStop_;
    std::function<void()> onContinue_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<QSocketNotifier> signalFDNotifier_;
    Turn answered_ = 0;
};

} // namespace morvane::app
