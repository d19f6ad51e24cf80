#include "MorvaneApp/TerminationSignals.hpp"

#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace morvane::app {
namespace {

int signalPipe[2] = {-1, -1};

void handleSignal(int signalNumber) {
    const int saved = errno;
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

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal, std::function<void()> onStop,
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
    for (;;) {
        const auto count = ::read(signalPipe[0], bytes, sizeof bytes);
        if (count <= 0) break;
        for (ssize_t i = 0; i < count; ++i) {
            switch (bytes[i]) {
            case SIGTSTP:
                if (onStop_) onStop_();
                else ::kill(::getpid(), SIGSTOP);
                break;
            case SIGCONT:
                if (onContinue_) onContinue_();
                break;
            default:
                if (onSignal_) onSignal_(bytes[i]);
            }
        }
    }
}

} // namespace morvane::app
