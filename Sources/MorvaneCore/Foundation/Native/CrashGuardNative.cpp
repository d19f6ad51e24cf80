#include "MorvaneCore/Foundation/Native/CrashGuardNative.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/syscall.h>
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

// The connection whose peer's loss explains a fatal signal, and what the process then says and
// ends with (see MVCrashGuardSetPeerLossExit).
constexpr std::size_t kMessageCapacity = 1024;
std::atomic<int> gPeerLossFD{-1};
char gPeerLossMessage[kMessageCapacity];
std::atomic<int> gPeerLossStatus{1};
constexpr int kPeerLossWaitMilliseconds = 500;

// What lets go of the keys and buttons the process holds down at the display server (see
// MVCrashGuardSetLetGo).
std::atomic<MVCrashGuardLetGo> gLetGo{nullptr};
static_assert(std::atomic<MVCrashGuardLetGo>::is_always_lock_free, "read by the signal handler");

void letGo() {
    if (const MVCrashGuardLetGo release = gLetGo.load(std::memory_order_acquire)) (void)release();
}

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

// The handler's own work has a bound: the report's backtrace and file calls are not all safe in a
// handler, and one that waits for a lock the interrupted thread held would leave the process
// hanging with its windows dead. Past the bound the process ends by its signal all the same.
constexpr unsigned kHandlerSeconds = 5;
std::atomic<int> gFatalSignal{0};

// The C library's own sigaction, looked up at the start: a sanitizer's stand-in would run the
// overdue end only once the thread it interrupts reaches a point it deems safe, which a stuck
// handler never does.
using SigactionFunction = int (*)(int, const struct sigaction*, struct sigaction*);
std::atomic<SigactionFunction> gLibrarySigaction{nullptr};

// Ends the process by `signalNumber`, its default action, with system calls only: whatever a
// handler waits on may also lie behind the C library's wrappers (and a sanitizer's, which keep
// tables of their own). The signal is blocked while its handler runs; it is let through here.
[[noreturn]] void dieBy(int signalNumber) {
    // The kernel's form of an action, all zero: the default, no flags, nothing blocked.
    const unsigned long defaultAction[4] = {0, 0, 0, 0};
    ::syscall(SYS_rt_sigaction, signalNumber, defaultAction, nullptr, sizeof(unsigned long));
    const unsigned long only = 1UL << (signalNumber - 1);
    ::syscall(SYS_rt_sigprocmask, SIG_UNBLOCK, &only, nullptr, sizeof only);
    ::syscall(SYS_tgkill, ::syscall(SYS_getpid), ::syscall(SYS_gettid), signalNumber);
    ::syscall(SYS_exit_group, (128 + signalNumber) & 0xFF);
    __builtin_unreachable();
}

void handlerOverdue(int) { dieBy(gFatalSignal.load()); }

void boundTheHandler(int signalNumber) {
    gFatalSignal.store(signalNumber);
    const SigactionFunction install = gLibrarySigaction.load();
    if (!install) return;
    struct sigaction overdue {};
    overdue.sa_handler = handlerOverdue;
    sigfillset(&overdue.sa_mask);
    if (install(SIGALRM, &overdue, nullptr) != 0) return;
    // This thread too may take it: a process of one thread has no other.
    const unsigned long alarmOnly = 1UL << (SIGALRM - 1);
    ::syscall(SYS_rt_sigprocmask, SIG_UNBLOCK, &alarmOnly, nullptr, sizeof alarmOnly);
    ::alarm(kHandlerSeconds);
}

void fatalSignalHandler(int signalNumber, siginfo_t* info, void* /*context*/) {
    if (gHandlingFatalSignal.exchange(1) == 1) dieBy(signalNumber); // a second fatal signal
    boundTheHandler(signalNumber);

    // First of all: a key left down outlives the process, and the server's autorepeat types it
    // into the window in front until the person presses it.
    letGo();

    // The peer whose loss the program cannot outlive there went away: that is what this is, not
    // a fault to report.
    if (const int peer = gPeerLossFD.load(std::memory_order_acquire); peer >= 0 &&
                                                                       MVCrashGuardPeerHasGone(peer, kPeerLossWaitMilliseconds)) {
        writeText(STDERR_FILENO, gPeerLossMessage);
        // Straight to the kernel, as the signal's own end would be: nothing can be joined from a
        // handler (a pool's last retired worker waits, ended, to be joined at the exit), and a
        // sanitizer's end-of-process checks, which `_exit` runs and which take locks, have no
        // place in one; they would report those workers as leaked.
        ::syscall(SYS_exit_group, gPeerLossStatus.load(std::memory_order_relaxed));
        ::_exit(gPeerLossStatus.load(std::memory_order_relaxed));
    }

    if (gLogPathSet.load(std::memory_order_acquire)) {
        // Never through a link planted in the report's place.
        int fd = ::open(gLogPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0) {
            int code = info ? info->si_code : 0;
            auto address = info ? reinterpret_cast<std::uintptr_t>(info->si_addr) : std::uintptr_t{0};
            int count = ::backtrace(gFrames, kMaxFrames);
            MVCrashGuardWriteReportToFD(fd, signalNumber, code, address, gFrames, count);
            ::fsync(fd);
            ::close(fd);
        }
    }
    // Again, for a press another thread sent while the first releases went out.
    letGo();
    dieBy(signalNumber);
}

// The calling thread's alternate signal stack: the fatal-signal handler runs there, so a thread
// whose own stack overflowed still writes its report. Unmapped when the thread ends.
class AlternateStack {
public:
    AlternateStack() = default;
    AlternateStack(const AlternateStack&) = delete;
    AlternateStack& operator=(const AlternateStack&) = delete;
    ~AlternateStack() {
        if (!mapping_) return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        ::munmap(mapping_, size_);
    }

    bool install() {
        if (mapping_) return true;
        stack_t current{};
        // One that is already there (a sanitizer's, say) serves as well.
        if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) return true;
        const long page = ::sysconf(_SC_PAGESIZE);
        const long systemSize = ::sysconf(_SC_SIGSTKSZ);
        const std::size_t pageSize = page > 0 ? static_cast<std::size_t>(page) : 4096;
        // Room for the unwinder and the symbol lookup, above the system's own figure, in whole
        // pages, plus a guard page below it.
        std::size_t usable = kAlternateStackSize + (systemSize > 0 ? static_cast<std::size_t>(systemSize) : 0);
        usable = (usable + pageSize - 1) / pageSize * pageSize;
        const std::size_t size = usable + pageSize;
        void* mapping = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (mapping == MAP_FAILED) return false;
        ::mprotect(mapping, pageSize, PROT_NONE);
        stack_t stack{};
        stack.ss_sp = static_cast<char*>(mapping) + pageSize;
        stack.ss_size = usable;
        if (::sigaltstack(&stack, nullptr) != 0) {
            ::munmap(mapping, size);
            return false;
        }
        mapping_ = mapping;
        size_ = size;
        return true;
    }

private:
    static constexpr std::size_t kAlternateStackSize = 64 * 1024;
    void* mapping_ = nullptr;
    std::size_t size_ = 0;
};

thread_local AlternateStack tAlternateStack;

} // namespace

extern "C" {

bool MVCrashGuardInstallAlternateSignalStack(void) { return tAlternateStack.install(); }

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

void MVCrashGuardSetLetGo(MVCrashGuardLetGo letGo) { gLetGo.store(letGo, std::memory_order_release); }

void MVCrashGuardSetPeerLossExit(int fd, const char* message, int exitStatus) {
    gPeerLossFD.store(-1, std::memory_order_release);
    if (fd < 0) return;
    const std::size_t length = message ? ::strnlen(message, kMessageCapacity - 1) : 0;
    if (length > 0) std::memcpy(gPeerLossMessage, message, length);
    gPeerLossMessage[length] = '\0';
    gPeerLossStatus.store(exitStatus, std::memory_order_relaxed);
    gPeerLossFD.store(fd, std::memory_order_release);
}

bool MVCrashGuardPeerHasGone(int fd, int waitMilliseconds) {
    // Only the hang-up is asked for: data the peer sends does not end the wait.
    pollfd peer{fd, POLLRDHUP, 0};
    for (;;) {
        const int ready = ::poll(&peer, 1, waitMilliseconds < 0 ? 0 : waitMilliseconds);
        if (ready < 0 && errno == EINTR) continue;
        // A descriptor closed meanwhile (POLLNVAL) tells nothing of the peer.
        return ready > 0 && (peer.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
    }
}

void MVCrashGuardInstallFatalSignalHandlers(void) {
    // The first backtrace() loads the unwinder (and may allocate); do it now, not in a crash.
    void* warmUp[1];
    (void)::backtrace(warmUp, 1);

    (void)MVCrashGuardInstallAlternateSignalStack();
    if (void* library = ::dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD)) {
        gLibrarySigaction.store(reinterpret_cast<SigactionFunction>(::dlsym(library, "sigaction")));
        ::dlclose(library);
    }
    struct sigaction action {};
    action.sa_sigaction = fatalSignalHandler;
    // On the alternate stack of the crashing thread, where it has one.
    action.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_ONSTACK;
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
