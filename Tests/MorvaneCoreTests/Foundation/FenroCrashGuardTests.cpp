#include "MorvaneCore/Foundation/Diagnostics/FenroCrashGuard.hpp"
#include "MorvaneCore/Foundation/Native/CrashGuardNative.hpp"
#include "MorvaneCore/Foundation/Native/ExceptionBridge.hpp"
#include "MorvaneCoreTests/Foundation/FenroLogTestSupport.hpp"
#include "MorvaneCoreTests/Storage/Support/ChildProcess.hpp"

#include <fmt/format.h>

#include <csignal>
#include <cstdint>
#include <execinfo.h>
#include <fcntl.h>
#include <stdexcept>
#include <thread>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using morvane::ExceptionBridge;
using morvane::FenroCrashGuard;
using morvane::FenroLog;
namespace fs = std::filesystem;

namespace {
[[noreturn, gnu::noinline]] void throwBoom() { throw std::runtime_error("boom"); }

volatile bool gStopRecursing = false;

// Recurses until the stack runs out; the work after the call keeps it from becoming a loop.
[[gnu::noinline]] int recurseWithoutEnd(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (gStopRecursing) return frame[0];
    return recurseWithoutEnd(depth + 1) + frame[0];
}
} // namespace

class FenroCrashGuardTest : public morvane::testing::FenroLogTest {
protected:
    // Runs `child` in a forked process and returns its wait status.
    template <typename Child>
    static int runForked(Child child) {
        pid_t pid = ::fork();
        if (pid == 0) {
            // A child must never fall back into the test runner.
            try {
                child();
            } catch (...) {
                ::_exit(98);
            }
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return status;
    }

    static std::string reportFor(int signalNumber, int code, std::uintptr_t address, void* const* frames, int count) {
        fs::path file = fs::temp_directory_path() / fmt::format("fenro-signal-report-{}.txt", ::getpid());
        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_EQ(MVCrashGuardWriteReportToFD(fd, signalNumber, code, address, frames, count), 0);
        ::close(fd);
        std::string text = readFile(file);
        fs::remove(file);
        return text;
    }
};

TEST_F(FenroCrashGuardTest, ForkedChildThatCrashesWritesTheReportAndStillDiesByItsSignal) {
    fs::path log = fs::temp_directory_path() / fmt::format("fenro-crash-{}.log", ::getpid());
    fs::remove(log);
    int status = runForked([&] {
        MVCrashGuardSetLogPath(log.c_str());
        MVCrashGuardInstallFatalSignalHandlers();
        volatile std::uintptr_t address = 16;
        *reinterpret_cast<volatile int*>(address) = 1;
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    std::string report = readFile(log);
    EXPECT_TRUE(report.starts_with("\n=== [FENRO FATAL POSIX SIGNAL] sig=11 code=1 addr=0x0000000000000010 ===\n"))
        << report;
    EXPECT_TRUE(report.ends_with("=== [END FATAL SIGNAL BACKTRACE] ===\n"));
    EXPECT_GT(occurrences(report, "\n"), 3u); // the backtrace lines between header and end
    fs::remove(log);

    // Without a report path the handler still ends the process by its signal.
    status = runForked([] {
        MVCrashGuardSetLogPath("");
        MVCrashGuardInstallFatalSignalHandlers();
        std::abort();
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
}

// A fatal signal after the peer of the watched connection went (the display server during the
// start) ends the process with the status asked for and its words, leaving no report; while the
// peer is there, or once the watch is cleared, the signal is reported and ends the process as ever.
TEST_F(FenroCrashGuardTest, AFatalSignalAfterTheWatchedPeerWentIsThatLossNotACrash) {
    const struct {
        bool peerGone;
        bool watchCleared;
        int signalNumber;
    } cases[] = {
        {true, false, SIGABRT}, {true, false, SIGSEGV}, {false, false, SIGABRT}, {false, false, SIGSEGV}, {true, true, SIGABRT},
    };
    const fs::path log = fs::temp_directory_path() / fmt::format("fenro-peer-loss-{}.log", ::getpid());
    const fs::path said = fs::temp_directory_path() / fmt::format("fenro-peer-loss-{}.stderr", ::getpid());
    for (const auto& c : cases) {
        fs::remove(log);
        fs::remove(said);
        const int status = runForked([&] {
            int pair[2];
            if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) ::_exit(97);
            const int out = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, STDERR_FILENO);
            MVCrashGuardSetLogPath(log.c_str());
            MVCrashGuardInstallFatalSignalHandlers();
            MVCrashGuardSetPeerLossExit(pair[0], "fenro: the peer went\n", 1);
            if (c.watchCleared) MVCrashGuardSetPeerLossExit(-1, nullptr, 1);
            if (c.peerGone) ::close(pair[1]);
            ::raise(c.signalNumber);
        });
        const std::string row = fmt::format("peer gone {}, watch cleared {}, signal {}", c.peerGone, c.watchCleared, c.signalNumber);
        if (c.peerGone && !c.watchCleared) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << row << ": status " << status;
            EXPECT_FALSE(fs::exists(log)) << row;
            EXPECT_EQ(readFile(said), "fenro: the peer went\n") << row;
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signalNumber) << row << ": status " << status;
            EXPECT_NE(readFile(log).find("[FENRO FATAL POSIX SIGNAL] sig=" + std::to_string(c.signalNumber)), std::string::npos) << row;
            EXPECT_EQ(readFile(said), "") << row;
        }
    }
    fs::remove(log);
    fs::remove(said);
}

constexpr const char* peerLossChildVariable = "FENRO_TEST_PEER_LOSS_CHILD";

// Runs only inside a child spawned by the test below: a thread of its own has ended and waits,
// unjoined, as a pool's last retired worker waits to be joined at the exit; then the peer goes
// and a fatal signal comes (a toolkit that aborts once its display is gone).
TEST(CrashGuardPeerLossChild, EndsWhileAThreadThatEndedWaitsToBeJoined) {
    if (morvane::testing::childVariable(peerLossChildVariable).empty()) GTEST_SKIP() << "runs only as the child of the test below";
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    MVCrashGuardInstallFatalSignalHandlers();
    MVCrashGuardSetPeerLossExit(pair[0], "fenro: the peer went\n", 1);
    auto* ended = new std::thread([] {});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::close(pair[1]);
    (void)ended;
    ::abort();
}

// The end for a lost peer says its words and exits 1, and leaves no sanitizer report of the
// threads it could not join from the handler.
TEST_F(FenroCrashGuardTest, AnEndForALostPeerLeavesNoReportOfAThreadItCouldNotJoin) {
    const fs::path log = fs::temp_directory_path() / fmt::format("fenro-peer-loss-child-{}.log", ::getpid());
    fs::remove(log);
    const pid_t child = morvane::testing::spawnTestChild("CrashGuardPeerLossChild.EndsWhileAThreadThatEndedWaitsToBeJoined",
                                                         {{peerLossChildVariable, "1"}}, log);
    ASSERT_GT(child, 0);
    const int status = morvane::testing::waitForChild(child);
    const std::string said = readFile(log);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status << "\n" << said;
    EXPECT_NE(said.find("fenro: the peer went"), std::string::npos) << said;
    EXPECT_EQ(said.find("ThreadSanitizer"), std::string::npos) << said;
    fs::remove(log);
}

// A handler that cannot finish its work (here its let-go never returns, as one waiting for a lock
// the interrupted thread held would not) still ends the process, by its own signal, a few seconds
// on: a process that hangs after a crash holds its windows and its keys' grabs dead until killed.
TEST_F(FenroCrashGuardTest, AHandlerThatCannotFinishStillEndsTheProcessByItsSignal) {
    const fs::path log = fs::temp_directory_path() / fmt::format("fenro-stuck-handler-{}.log", ::getpid());
    for (const int signalNumber : {SIGSEGV, SIGABRT}) {
        const std::string row = strsignal(signalNumber);
        fs::remove(log);
        const auto started = std::chrono::steady_clock::now();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            MVCrashGuardSetLogPath(log.c_str());
            MVCrashGuardInstallFatalSignalHandlers();
            MVCrashGuardSetLetGo([]() -> int {
                for (;;) ::usleep(100000);
            });
            ::raise(signalNumber);
            ::_exit(0);
        }
        int status = 0;
        pid_t ended = 0;
        while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() - started < std::chrono::seconds(20))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (ended == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            ADD_FAILURE() << "the process still ran 20 s after its fatal signal, " << row;
            continue;
        }
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << "status " << status << ", " << row;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << row;
    }
    fs::remove(log);
}

TEST_F(FenroCrashGuardTest, AChildThatOverflowsItsStackLeavesACrashReport) {
    fs::path log = fs::temp_directory_path() / fmt::format("fenro-overflow-{}.log", ::getpid());
    fs::remove(log);
    int status = runForked([&] {
        // A small stack, so the overflow comes quickly whatever limit the tests run under.
        rlimit limit{};
        ::getrlimit(RLIMIT_STACK, &limit);
        limit.rlim_cur = 1u << 20;
        ::setrlimit(RLIMIT_STACK, &limit);
        MVCrashGuardSetLogPath(log.c_str());
        MVCrashGuardInstallFatalSignalHandlers();
        ::_exit(recurseWithoutEnd(0) == 0 ? 4 : 5);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    std::string report = readFile(log);
    EXPECT_TRUE(report.starts_with("\n=== [FENRO FATAL POSIX SIGNAL] sig=11 ")) << report;
    EXPECT_TRUE(report.ends_with("=== [END FATAL SIGNAL BACKTRACE] ===\n")) << report;
    EXPECT_GT(occurrences(report, "\n"), 10u) << "the frames of the recursion";
    fs::remove(log);

#if !defined(__SANITIZE_THREAD__) // ThreadSanitizer starts no thread in a child of a threaded process
    // A thread of its own asks for its alternate stack.
    status = runForked([&] {
        MVCrashGuardSetLogPath(log.c_str());
        MVCrashGuardInstallFatalSignalHandlers();
        std::thread worker([] {
            if (!MVCrashGuardInstallAlternateSignalStack()) ::_exit(6);
            ::_exit(recurseWithoutEnd(0) == 0 ? 4 : 5);
        });
        worker.join();
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_TRUE(readFile(log).starts_with("\n=== [FENRO FATAL POSIX SIGNAL] sig=11 ")) << readFile(log);
    fs::remove(log);
#endif
}

TEST_F(FenroCrashGuardTest, SignalReportFields) {
    std::string noInfo = reportFor(SIGBUS, 0, 0, nullptr, 0);
    EXPECT_EQ(noInfo, "\n=== [FENRO FATAL POSIX SIGNAL] sig=7 code=0 addr=0x0000000000000000 ===\n"
                      "=== [END FATAL SIGNAL BACKTRACE] ===\n");
    EXPECT_TRUE(reportFor(SIGTRAP, -6, 0xdeadbeef, nullptr, 0).starts_with(
        "\n=== [FENRO FATAL POSIX SIGNAL] sig=5 code=-6 addr=0x00000000deadbeef ===\n"));

    void* one[1];
    ASSERT_EQ(::backtrace(one, 1), 1);
    std::vector<void*> frames(100, one[0]);
    std::string many = reportFor(SIGSEGV, 1, 16, frames.data(), 100);
    EXPECT_EQ(occurrences(many, "\n"), 1u + 1u + 64u + 1u); // empty line, header, 64 frames, end

    EXPECT_EQ(MVCrashGuardWriteReportToFD(-1, SIGSEGV, 0, 0, nullptr, 0), -1);
}

TEST_F(FenroCrashGuardTest, LogPathLimits) {
    MVCrashGuardSetLogPath(std::string(1023, 'a').c_str());
    EXPECT_TRUE(MVCrashGuardHasLogPath());
    MVCrashGuardSetLogPath(std::string(1024, 'a').c_str());
    EXPECT_FALSE(MVCrashGuardHasLogPath());
    MVCrashGuardSetLogPath("/tmp/x.log");
    MVCrashGuardSetLogPath("");
    EXPECT_FALSE(MVCrashGuardHasLogPath());
    MVCrashGuardSetLogPath(nullptr);
    EXPECT_FALSE(MVCrashGuardHasLogPath());
}

TEST_F(FenroCrashGuardTest, UncaughtExceptionWritesOneCrashReportThenEndsTheProcess) {
    FenroLog::info("Test", "breadcrumb before the crash");
    fs::path latest = FenroCrashGuard::latestCrashLogURL();
    fs::path daily = FenroLog::currentFileURL();
    int status = runForked([] {
        FenroCrashGuard::install();
        auto handler = std::get_terminate();
        FenroCrashGuard::install(); // a second install must not chain the guard to itself
        if (std::get_terminate() != handler) ::_exit(3);
        // Escapes a noexcept frame, so nothing (not even the test framework) catches it.
        []() noexcept { throwBoom(); }();
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGABRT);

    std::string report = readFile(latest);
    EXPECT_EQ(occurrences(report, "[FENRO EMERGENCY EXCEPTION / CRASH REPORT]"), 1u);
    EXPECT_NE(report.find("Reason : Uncaught exception [std::runtime_error]: boom\n"), std::string::npos) << report;
    EXPECT_NE(report.find("[Flight Recorder Ring Buffer (1 entries)]\n  "), std::string::npos);
    EXPECT_NE(report.find("breadcrumb before the crash"), std::string::npos);
    EXPECT_NE(readFile(daily).find("[FENRO EMERGENCY EXCEPTION / CRASH REPORT]"), std::string::npos);
    EXPECT_FALSE(FenroCrashGuard::isInstalled()); // only the child installed it
}

TEST(ExceptionBridgeTest, CatchingHandsBackWhatTheBodyThrew) {
    auto caught = ExceptionBridge::catching([] { throw std::out_of_range("index 7"); });
    ASSERT_TRUE(caught);
    EXPECT_EQ(ExceptionBridge::describe(caught), (ExceptionBridge::Description{"std::out_of_range", "index 7"}));
    EXPECT_EQ(ExceptionBridge::describe(ExceptionBridge::catching([] { throw 42; })),
              (ExceptionBridge::Description{"int", std::nullopt}));
    bool ran = false;
    EXPECT_FALSE(ExceptionBridge::catching([&] { ran = true; }));
    EXPECT_TRUE(ran);
    EXPECT_FALSE(ExceptionBridge::catching(nullptr));
}
