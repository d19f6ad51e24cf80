#include "MorvaneApp/TerminationSignals.hpp"

#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <pthread.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace morvane::app {
namespace {

int signalPipe[2] = {-1, -1};
// The six signals, blocked in the main thread before any other thread starts (so in every
// thread), are read here on the main loop. Blocked, they are kept by the kernel as it keeps them
// for any process, whichever thread it would have handed them to: a continue drops a stop not yet
// taken and a stop a continue, so what is read comes in the order the signals were sent, and the
// last one read is the last one sent. Handlers run on whichever thread the kernel picks, and two
// handlers may run in either order.
int signalFD = -1;

// The job-control signals read, and the last of them. A thread that does not block them (one a
// library started before the start, a sanitizer's) still has them through the handler, which
// counts them before it writes its byte, so the loop that reads a byte sees the count of that
// signal or a later one.
std::atomic<TerminationSignals::Turn> jobControlTurns{0};
std::atomic<int> lastJobControlSignal{0};
static_assert(std::atomic<TerminationSignals::Turn>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "read and written by a signal handler");

// Those of the six the program did not find blocked at its start: what a child gets unblocked.
sigset_t unblockedInChildren;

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

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT};

sigset_t takenSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int number : kSignals) sigaddset(&set, number);
    return set;
}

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
    const sigset_t taken = takenSignals();
    signalFD = ::signalfd(-1, &taken, SFD_NONBLOCK | SFD_CLOEXEC);
    if (signalFD < 0) return true;
    sigset_t inherited;
    ::pthread_sigmask(SIG_BLOCK, &taken, &inherited);
    sigemptyset(&unblockedInChildren);
    for (int number : kSignals) {
        if (sigismember(&inherited, number) == 0) sigaddset(&unblockedInChildren, number);
    }
    // A child gets the mask of the thread that forks it. Ours set an empty one where they are
    // spawned (ProcessRunner's attributes); one that Qt starts detached or another library forks
    // (a bus's or a sound server's launcher) gets these unblocked here.
    static const bool restoredInForks = ::pthread_atfork(nullptr, nullptr, &TerminationSignals::restoreInChild) == 0;
    (void)restoredInForks;
    return true;
}

std::string signalName(int number) {
    switch (number) {
    case SIGTERM: return "received signal 15 (SIGTERM)";
    case SIGINT: return "received signal 2 (SIGINT)";
    case SIGHUP: return "received signal 1 (SIGHUP)";
    case SIGQUIT: return "received signal 3 (SIGQUIT)";
    default: return fmt::format("received signal {}", number);
    }
}

} // namespace

void TerminationSignals::takeEarly() { (void)take(); }

void TerminationSignals::endAsAsked(int number) {
    if (number != SIGQUIT) return;
    std::fflush(nullptr);
    // Its own default action (a core dump where the person allows one), from this thread, where
    // it is let through for the moment it takes.
    ::signal(number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(number);
    ::_exit(128 + number);
}

void TerminationSignals::restoreInChild() {
    if (signalFD >= 0) ::pthread_sigmask(SIG_UNBLOCK, &unblockedInChildren, nullptr);
}

std::string TerminationSignals::describe(const Received& received) {
    std::string text = signalName(received.number);
    if (received.sender <= 0) return text;
    std::string name;
    std::ifstream(fmt::format("/proc/{}/comm", received.sender)) >> name;
    if (received.sender == ::getpid()) return text + " from the program itself";
    return name.empty() ? fmt::format("{} from process {}", text, received.sender)
                        : fmt::format("{} from process {} ({})", text, received.sender, name);
}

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

TerminationSignals::TerminationSignals(std::function<void(const Received&)> onSignal, std::function<void(Turn)> onStop,
                                       std::function<void()> onContinue)
    : onSignal_(std::move(onSignal)), onStop_(std::move(onStop)), onContinue_(std::move(onContinue)) {
    if (!take()) {
        FenroLog::error("Lifecycle", "cannot create the signal pipe; SIGTERM will end the process the default way");
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    // What came before is read once the loop runs: the notifier fires for it then.
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { drain(); });
    if (signalFD >= 0) {
        signalFDNotifier_ = std::make_unique<QSocketNotifier>(signalFD, QSocketNotifier::Read);
        QObject::connect(signalFDNotifier_.get(), &QSocketNotifier::activated, this, [this] { drain(); });
    }
}

TerminationSignals::~TerminationSignals() {
    for (int number : kSignals) ::signal(number, SIG_DFL);
    notifier_.reset();
    signalFDNotifier_.reset();
    // They stay blocked: a stop still pending would otherwise stop a process on its way out, and a
    // second SIGTERM end by its default action a quit that is already under way.
    if (signalFD >= 0) {
        ::close(signalFD);
        signalFD = -1;
    }
    for (int& fd : signalPipe) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

void TerminationSignals::drain() {
    unsigned char bytes[16];
    bool jobControl = false;
    std::vector<Received> received;
    if (signalFD >= 0) {
        signalfd_siginfo info[4];
        for (;;) {
            const auto count = ::read(signalFD, info, sizeof info);
            if (count <= 0) break;
            for (std::size_t i = 0; i < static_cast<std::size_t>(count) / sizeof info[0]; ++i) {
                const int number = static_cast<int>(info[i].ssi_signo);
                if (number == SIGTSTP || number == SIGCONT) {
                    noteJobControl(number);
                    jobControl = true;
                } else {
                    const bool sent = info[i].ssi_code == SI_USER || info[i].ssi_code == SI_QUEUE || info[i].ssi_code == SI_TKILL;
                    received.push_back({number, sent ? static_cast<int>(info[i].ssi_pid) : 0});
                }
            }
        }
    }
    for (;;) {
        const auto count = ::read(signalPipe[0], bytes, sizeof bytes);
        if (count <= 0) break;
        for (ssize_t i = 0; i < count; ++i) {
            if (bytes[i] == SIGTSTP || bytes[i] == SIGCONT) jobControl = true;
            else received.push_back({bytes[i], 0});
        }
    }
    for (const auto& signal : received) {
        if (onSignal_) onSignal_(signal);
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
