#include "MorvaneApp/DesktopLossAtStart.hpp"

#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Foundation/Native/CrashGuardNative.hpp"
#include "Platform/Host/GlobalPool.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <QString>
#include <QtGlobal>

#include <xcb/xcb.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace morvane::app {
namespace {

// How long a fatal message waits for the witness to hang up: the server closes its clients one
// after another as it ends, and Qt's may go a moment before ours.
constexpr std::chrono::milliseconds kHangUpWait{500};
constexpr std::chrono::milliseconds kWarningWait{50};

// The witness is made and closed on the main thread; Qt's messages and exits may come on others,
// which see only its descriptor (-1 while nothing is watched) and the words.
xcb_connection_t* witness = nullptr;
std::atomic<int> witnessFD{-1};
std::string noServerLine; // set before witnessFD, then only read
std::string endedLine;    // set before `running`, then only read
std::atomic<bool> running{false};
std::atomic<bool> said{false};

const std::string& lineToSay() { return running.load() ? endedLine : noServerLine; }

struct HeldMessage {
    QtMsgType type;
    std::string file;
    int line;
    std::string function;
    std::string category;
    QString text;
};

std::mutex heldMutex;
bool holding = false;                // guarded by heldMutex
std::vector<HeldMessage> held;       // guarded by heldMutex
QtMessageHandler previousHandler = nullptr;

// Xlib's handler of a broken connection, as its XSetIOErrorHandler sets it. Qt's platform setup
// opens an Xlib display too; a server that goes while that display is opened meets Xlib's own
// handler, which prints its words and exits, before Qt sets one of its own.
using XlibIOErrorHandler = int (*)(void* display);
using XlibSetIOErrorHandler = XlibIOErrorHandler (*)(XlibIOErrorHandler);
XlibSetIOErrorHandler setXlibIOErrorHandler = nullptr;
XlibIOErrorHandler previousXlibIOErrorHandler = nullptr;

int onXlibIOError(void* display) {
    if (DesktopLossAtStart::serverGone(kHangUpWait)) DesktopLossAtStart::endAsNoServer();
    return previousXlibIOErrorHandler ? previousXlibIOErrorHandler(display) : 0;
}

void passOn(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (previousHandler) previousHandler(type, context, text);
}

void replayHeld() {
    std::vector<HeldMessage> messages;
    {
        std::lock_guard lock(heldMutex);
        holding = false;
        messages.swap(held);
    }
    for (const auto& message : messages) {
        const QMessageLogContext context(message.file.empty() ? nullptr : message.file.c_str(), message.line,
                                         message.function.empty() ? nullptr : message.function.c_str(),
                                         message.category.empty() ? nullptr : message.category.c_str());
        passOn(message.type, context, message.text);
    }
}

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // Qt tells of the broken connection ("The X11 connection broke") before its Xlib part prints
    // its own words and exits: the start ends here instead, as one that found no server. A warning
    // waits a moment for the witness, which the server may close a moment after Qt's connection.
    // Once the program runs, only Qt's word of the broken connection waits (any other warning must
    // cost nothing): its own exit after it would run the destructors while other threads are
    // still inside calls to the lost server.
    const bool warns = type == QtWarningMsg || type == QtCriticalMsg;
    const bool broke = text.contains(QStringLiteral("connection broke"));
    const auto wait = running.load() ? (broke ? kHangUpWait : std::chrono::milliseconds(0)) : (warns ? kWarningWait : std::chrono::milliseconds(0));
    if (DesktopLossAtStart::serverGone(wait)) DesktopLossAtStart::endAsNoServer();
    if (type == QtFatalMsg) {
        if (DesktopLossAtStart::serverGone(kHangUpWait)) DesktopLossAtStart::endAsNoServer();
        // A fatal message of its own: what was held back comes first, then the message, and Qt
        // aborts (which the crash guard reports).
        replayHeld();
        passOn(type, context, text);
        return;
    }
    {
        std::lock_guard lock(heldMutex);
        if (holding) {
            held.push_back({type, context.file ? context.file : "", context.line, context.function ? context.function : "",
                            context.category ? context.category : "", text});
            return;
        }
    }
    passOn(type, context, text);
}

} // namespace

bool DesktopLossAtStart::watch(const std::string& display, const std::string& noServerWords) {
    end();
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    witness = connection;
    noServerLine = "fenro: " + noServerWords + "\n";
    said = false;
    witnessFD = xcb_get_file_descriptor(witness);
    // An exit during the start after the server went (Xlib's on a broken connection, or the
    // start's own) runs no destructors: other threads may still be inside calls to that server.
    // Otherwise, what Qt said meanwhile is not lost.
    static const bool exitWatched = std::atexit([] {
        if (DesktopLossAtStart::serverGone(running.load() ? std::chrono::milliseconds(0) : kHangUpWait)) DesktopLossAtStart::endAsNoServer();
        replayHeld();
    }) == 0;
    (void)exitWatched;
    MVCrashGuardSetPeerLossExit(witnessFD, noServerLine.c_str(), 1);
    previousHandler = qInstallMessageHandler(handleMessage);
    // Xlib is loaded with the program's libraries; where it is not, Qt's own handler is the first.
    setXlibIOErrorHandler = reinterpret_cast<XlibSetIOErrorHandler>(::dlsym(RTLD_DEFAULT, "XSetIOErrorHandler"));
    if (setXlibIOErrorHandler) previousXlibIOErrorHandler = setXlibIOErrorHandler(onXlibIOError);
    return true;
}

bool DesktopLossAtStart::isWatching() { return witnessFD.load() >= 0; }

bool DesktopLossAtStart::serverGone(std::chrono::milliseconds wait) {
    const int fd = witnessFD.load();
    return fd >= 0 && MVCrashGuardPeerHasGone(fd, static_cast<int>(wait.count()));
}

void DesktopLossAtStart::sayNoServer() {
    const int fd = witnessFD.load();
    if (fd < 0 || said.exchange(true)) return;
    const std::string& line = lineToSay();
    for (std::size_t written = 0; written < line.size();) {
        const auto n = ::write(STDERR_FILENO, line.data() + written, line.size() - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    MVCrashGuardSetPeerLossExit(fd, "", 1);
}

void DesktopLossAtStart::endAsNoServer() {
    if (running.load()) {
        FenroLog::error("Lifecycle", "the X server connection was lost, quitting: the server went away while the program ran");
        // The logger's queue is ours; other threads may be stuck on the lost server.
        if (platform::MainLoop::isMainThread()) FenroLog::flush();
    }
    sayNoServer();
    // The workers that have ended are joined (they wait on nothing), those that end later let
    // themselves go: no thread is left finished and unjoined at the exit.
    platform::GlobalPool::joinRetiredWorkers();
    ::_exit(1);
}

void DesktopLossAtStart::keepWatchingWhileRunning(const std::string& endedWords) {
    if (!witness || running.load()) return;
    replayHeld();
    endedLine = "fenro: " + endedWords + "\n";
    running = true;
    MVCrashGuardSetPeerLossExit(witnessFD.load(), endedLine.c_str(), 1);
}

void DesktopLossAtStart::beginPlatformSetup() {
    if (!witness) return;
    std::lock_guard lock(heldMutex);
    holding = true;
}

void DesktopLossAtStart::endPlatformSetup() { replayHeld(); }

void DesktopLossAtStart::end() {
    if (!witness) return;
    witnessFD = -1;
    running = false;
    MVCrashGuardSetPeerLossExit(-1, nullptr, 1);
    replayHeld();
    qInstallMessageHandler(previousHandler);
    // Unless Qt has set its own since.
    if (setXlibIOErrorHandler) {
        if (const auto current = setXlibIOErrorHandler(previousXlibIOErrorHandler); current != onXlibIOError) setXlibIOErrorHandler(current);
    }
    xcb_disconnect(witness);
    witness = nullptr;
}

} // namespace morvane::app
