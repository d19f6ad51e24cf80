#pragma once

#include <cstddef>
#include <cstdint>

// The signal-handling half of the crash guard: plain functions over static storage, so that the
// handler itself needs no allocation, no locks and no buffered I/O.
extern "C" {

// Stores the file the signal handler appends its report to. A null or empty path, or one longer than
// 1023 bytes, clears it and disables signal reports (never a truncated path).
void MVCrashGuardSetLogPath(const char* path);

// Whether a report path is set (for callers that want to know reports are on).
bool MVCrashGuardHasLogPath(void);

// What the fatal-signal handler calls first, and again before the process ends, to let go of the
// keys and buttons the process holds down at the display server. It must be async-signal-safe
// and may be called twice. Null (the default) lets go of nothing.
typedef int (*MVCrashGuardLetGo)(void);
void MVCrashGuardSetLetGo(MVCrashGuardLetGo letGo);

// While `fd` is set (an open stream socket to a peer the process cannot outlive, such as the
// display server during the start), a fatal signal that comes once that peer has gone is the
// peer's loss, not a crash: the handler waits up to half a second for the hang-up, and when it
// comes writes `message` (at most 1023 bytes) to standard error and ends the process with
// `exitStatus`, leaving no report. While the peer is still there, the signal is reported as ever.
// A negative `fd` clears it. Set and cleared by one thread, not while a fatal signal is handled.
void MVCrashGuardSetPeerLossExit(int fd, const char* message, int exitStatus);

// Whether the peer of the stream socket `fd` has hung up, waiting up to `waitMilliseconds` for
// it. Async-signal-safe.
bool MVCrashGuardPeerHasGone(int fd, int waitMilliseconds);

// Installs the fatal-signal handler for SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGTRAP and SIGFPE, and
// captures one backtrace first so that the unwinder is loaded before any crash needs it. The
// handler runs on the crashing thread's alternate signal stack; the calling thread gets one here.
void MVCrashGuardInstallFatalSignalHandlers(void);

// Gives the calling thread an alternate signal stack (kept until the thread ends), so that a stack
// overflow on it still leaves a report. A thread of our own that may recurse deeply calls this when
// it starts. True when the thread has one (its own or one installed before).
bool MVCrashGuardInstallAlternateSignalStack(void);

// Writes one signal report to `fd`: a header line with the signal, its code and the fault address,
// the symbolised frames (at most 64), and an end line. Only async-signal-safe calls. Returns 0, or
// -1 when `fd` is negative.
int MVCrashGuardWriteReportToFD(int fd, int signalNumber, int signalCode, std::uintptr_t faultAddress,
                                void* const* frames, int frameCount);
}
