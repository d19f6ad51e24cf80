#include "MorvaneApp/TerminationSignals.hpp"

#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace morvane::app {
namespace {

int signalPipe[2] = {-1, -1};
// SIGTSTP and SIGCONT, blocked in the main thread before any other thread starts (so in every
// thread), are read here on the main loop. Blocked, they are kept by the kernel as it keeps them
// for any process: a continue drops a stop not yet taken and a stop a continue, so what is read
// comes in the order the signals were sent, and the last one read is the last one sent. Handlers
// run on whichever thread the kernel picks, and two handlers may run in either order.
int jobControlFD = -1;

// The job-control signals read, and the last of them. A thread that does not block them (one a
// library started before the start, a sanitizer's) still has them through the handler, which
// counts them before it writes its byte, so the loop that reads a byte sees the count of that
// signal or a later one.
std::atomic<TerminationSignals::Turn> jobControlTurns{0};
std::atomic<int> lastJobControlSignal{0};
static_assert(std::atomic<TerminationSignals::Turn>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "read and written by a signal handler");

void noteJobControl(int signalNumber) {
    lastJobControlSignal.store(signalNumber);
    jobControlTurns.fetch_add(1);
}

void handleSignal(int signalNumber) {
    const int saved = errno;
    if (signalNumber == SIGTSTP || signalNumber == SIGCONT) noteJobControl(signalNumber);
    const auto byte = static_cast<unsigned char>(signalNumber);
    // Async-signal-safe; a full pipe only loses a repeat of a signal already pending.
    [[maybe_unused]] auto written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGTSTP, SIGCONT};

sigset_t jobControlSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigaddset(&set, SIGCONT);
    return set;
}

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
    const sigset_t jobControl = jobControlSignals();
    jobControlFD = ::signalfd(-1, &jobControl, SFD_NONBLOCK | SFD_CLOEXEC);
    if (jobControlFD >= 0) {
        ::pthread_sigmask(SIG_BLOCK, &jobControl, nullptr);
        // A child gets the mask of the thread that forks it: ours set an empty one where they are
        // spawned (ProcessRunner), as Qt does for its processes; one that another library forks
        // without doing so gets these two unblocked here.
        static const bool unblockedInChildren = ::pthread_atfork(nullptr, nullptr, [] {
            const sigset_t inChild = jobControlSignals();
            ::pthread_sigmask(SIG_UNBLOCK, &inChild, nullptr);
        }) == 0;
        (void)unblockedInChildren;
    }
    return true;
}

} // namespace

void TerminationSignals::takeEarly() { (void)take(); }

bool TerminationSignals::stopIfLatest(Turn turn) {
    // Blocked on this thread while it looks, a signal not yet read stays pending, where the look
    // sees it (on the main thread, also one sent to that thread alone).
    const sigset_t jobControl = jobControlSignals();
    sigset_t previous;
    ::pthread_sigmask(SIG_BLOCK, &jobControl, &previous);
    sigset_t pending;
    sigemptyset(&pending);
    ::sigpending(&pending);
    const bool latest = jobControlTurns.load() == turn && lastJobControlSignal.load() == SIGTSTP && !sigismember(&pending, SIGCONT) &&
                        !sigismember(&pending, SIGTSTP);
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
    if (jobControlFD >= 0) {
        jobControlNotifier_ = std::make_unique<QSocketNotifier>(jobControlFD, QSocketNotifier::Read);
        QObject::connect(jobControlNotifier_.get(), &QSocketNotifier::activated, this, [this] { drain(); });
    }
}

TerminationSignals::~TerminationSignals() {
    for (int number : kSignals) ::signal(number, SIG_DFL);
    notifier_.reset();
    jobControlNotifier_.reset();
    // They stay blocked: one still pending would otherwise stop a process on its way out.
    if (jobControlFD >= 0) {
        ::close(jobControlFD);
        jobControlFD = -1;
    }
    for (int& fd : signalPipe) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

void TerminationSignals::drain() {
    unsigned char bytes[16];
    bool jobControl = false;
    if (jobControlFD >= 0) {
        signalfd_siginfo info[4];
        for (;;) {
            const auto count = ::read(jobControlFD, info, sizeof info);
            if (count <= 0) break;
            for (std::size_t i = 0; i < static_cast<std::size_t>(count) / sizeof info[0]; ++i) {
                noteJobControl(static_cast<int>(info[i].ssi_signo));
                jobControl = true;
            }
        }
    }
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
