#include "MorvaneApp/TerminationSignals.hpp"

#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace morvane::app {
namespace {

int signalPipe[2] = {-1, -1};

// The job-control signals received, and the last of them: counted before the byte is written, so
// the loop that reads a byte sees the count of that signal or a later one.
std::atomic<TerminationSignals::Turn> jobControlTurns{0};
std::atomic<int> lastJobControlSignal{0};
static_assert(std::atomic<TerminationSignals::Turn>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "read and written by a signal handler");

void handleSignal(int signalNumber) {
    const int saved = errno;
    if (signalNumber == SIGTSTP || signalNumber == SIGCONT) {
        lastJobControlSignal.store(signalNumber);
        jobControlTurns.fetch_add(1);
    }
    const auto byte = static_cast<unsigned char>(signalNumber);
    // Async-signal-safe; a full pipe only loses a repeat of a signal already pending.
    [[maybe_unused]] auto written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGTSTP, SIGCONT};

// False when the socket pair cannot be made: the signals keep their default actions.
bool take() {
    if (signalPipe[0] >= 0) return true;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0) {
        signalPipe[0] = signalPipe[1] = -1;
        return false;
    }
    struct sigaction action {};
    action.sa_handler = handleSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : kSignals) ::sigaction(number, &action, nullptr);
    return true;
}

} // namespace

void TerminationSignals::takeEarly() { (void)take(); }

bool TerminationSignals::stopIfLatest(Turn turn) {
    // A continue whose handler would run on this thread between the look and the stop would be
    // lost under it: while this thread looks, both signals wait for another thread, or stay
    // pending where the look sees them.
    sigset_t jobControl;
    sigset_t previous;
    sigemptyset(&jobControl);
    sigaddset(&jobControl, SIGTSTP);
    sigaddset(&jobControl, SIGCONT);
    ::pthread_sigmask(SIG_BLOCK, &jobControl, &previous);
    sigset_t pending;
    sigemptyset(&pending);
    ::sigpending(&pending);
    const bool latest = jobControlTurns.load() == turn && lastJobControlSignal.load() == SIGTSTP && !sigismember(&pending, SIGCONT);
    if (latest) ::kill(::getpid(), SIGSTOP);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return latest;
}

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal, std::function<void(Turn)> onStop,
                                       std::function<void()> onContinue)
    : onSignal_(std::move(onSignal)), onStop_(std::move(onStop)), onContinue_(std::move(onContinue)) {
    if (!take()) {
        FenroLog::error("Lifecycle", "cannot create the signal pipe; SIGTERM will end the process the default way");
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    // What came before is read once the loop runs: the notifier fires for it then.
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { drain(); });
}

TerminationSignals::~TerminationSignals() {
    for (int number : kSignals) ::signal(number, SIG_DFL);
    notifier_.reset();
    for (int& fd : signalPipe) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

void TerminationSignals::drain() {
    unsigned char bytes[16];
    bool jobControl = false;
    for (;;) {
        const auto count = ::read(signalPipe[0], bytes, sizeof bytes);
        if (count <= 0) break;
        for (ssize_t i = 0; i < count; ++i) {
            if (bytes[i] == SIGTSTP || bytes[i] == SIGCONT) jobControl = true;
            else if (onSignal_) onSignal_(bytes[i]);
        }
    }
    // Only the latest stop or continue is answered, once: the bytes of earlier ones may still
    // come after it.
    const Turn turn = jobControlTurns.load();
    if (!jobControl || turn == answered_) return;
    answered_ = turn;
    if (lastJobControlSignal.load() == SIGTSTP) {
        if (onStop_) onStop_(turn);
        else (void)stopIfLatest(turn);
    } else if (onContinue_) {
        onContinue_();
    }
}

} // namespace morvane::app
