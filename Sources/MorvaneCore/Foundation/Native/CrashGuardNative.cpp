#include "MorvaneCore/Foundation/Native/CrashGuardNative.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::size_t kPathCapacity = 1024; // at most 1023 bytes and the terminating zero
constexpr int kMaxFrames = 64;

char gLogPath[kPathCapacity];
std::atomic<bool> gLogPathSet{false};
std::atomic<int> gHandlingFatalSignal{0};
void* gFrames[kMaxFrames];

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handler needs lock-free atomics");

const int kFatalSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGTRAP, SIGFPE};

// Writes everything, retrying a write interrupted by a signal; any other failure or a zero-length
// write ends silently.
void writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void writeText(int fd, const char* text) { writeAll(fd, text, std::strlen(text)); }

void writeDecimal(int fd, long long value) {
    char buffer[24];
    char* end = buffer + sizeof buffer;
    char* p = end;
    // Work on the magnitude as unsigned so the most negative value does not overflow.
    unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                             : static_cast<unsigned long long>(value);
    do {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) *--p = '-';
    writeAll(fd, p, static_cast<std::size_t>(end - p));
}

void writeHex16(int fd, std::uintptr_t value) {
    char buffer[18] = {'0', 'x'};
    std::uint64_t v = value;
    for (int i = 17; i >= 2; --i) {
        buffer[i] = "0123456789abcdef"[v & 0xF];
        v >>= 4;
    }
    writeAll(fd, buffer, sizeof buffer);
}

[[noreturn]] void dieBy(int signalNumber) {
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
    // The signal is blocked while its handler runs; let it through now.
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::_exit((128 + signalNumber) & 0xFF);
}

void fatalSignalHandler(int signalNumber, siginfo_t* info, void* /*context*/) {
    if (gHandlingFatalSignal.exchange(1) == 1) dieBy(signalNumber); // a second fatal signal

    if (gLogPathSet.load(std::memory_order_acquire)) {
        int fd = ::open(gLogPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) {
            int code = info ? info->si_code : 0;
            auto address = info ? reinterpret_cast<std::uintptr_t>(info->si_addr) : std::uintptr_t{0};
            int count = ::backtrace(gFrames, kMaxFrames);
            MVCrashGuardWriteReportToFD(fd, signalNumber, code, address, gFrames, count);
            ::fsync(fd);
            ::close(fd);
        }
    }
    dieBy(signalNumber);
}

} // namespace

extern "C" {

void MVCrashGuardSetLogPath(const char* path) {
    gLogPathSet.store(false, std::memory_order_release);
    gLogPath[0] = '\0';
    if (path == nullptr || path[0] == '\0') return;
    std::size_t length = ::strnlen(path, kPathCapacity);
    if (length >= kPathCapacity) return; // too long: reports stay off
    std::memcpy(gLogPath, path, length + 1);
    gLogPathSet.store(true, std::memory_order_release);
}

bool MVCrashGuardHasLogPath(void) { return gLogPathSet.load(std::memory_order_acquire); }

void MVCrashGuardInstallFatalSignalHandlers(void) {
    // The first backtrace() loads the unwinder (and may allocate); do it now, not in a crash.
    void* warmUp[1];
    (void)::backtrace(warmUp, 1);

    struct sigaction action {};
    action.sa_sigaction = fatalSignalHandler;
    action.sa_flags = SA_SIGINFO | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : kFatalSignals) ::sigaction(signalNumber, &action, nullptr);
}

int MVCrashGuardWriteReportToFD(int fd, int signalNumber, int signalCode, std::uintptr_t faultAddress,
                                void* const* frames, int frameCount) {
    if (fd < 0) return -1;
    writeText(fd, "\n=== [FENRO FATAL POSIX SIGNAL] sig=");
    writeDecimal(fd, signalNumber);
    writeText(fd, " code=");
    writeDecimal(fd, signalCode);
    writeText(fd, " addr=");
    writeHex16(fd, faultAddress);
    writeText(fd, " ===\n");
    if (frames != nullptr && frameCount > 0) {
        ::backtrace_symbols_fd(const_cast<void* const*>(frames), frameCount < kMaxFrames ? frameCount : kMaxFrames, fd);
    }
    writeText(fd, "=== [END FATAL SIGNAL BACKTRACE] ===\n");
    return 0;
}

} // extern "C"
