#include "MorvaneApp/TerminationSignals.hpp"
#include "QtTestApplication.hpp"

#include "Platform/Host/ProcessRunner.hpp"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace morvane::app {
namespace {

// Continues the process that made it after `seconds`, should it have stopped: a stop that was
// not the latest would otherwise leave the row stopped for good.
void continueLater(unsigned seconds) {
    const pid_t parent = ::getpid();
    if (::fork() == 0) {
        ::sleep(seconds);
        ::kill(parent, SIGCONT);
        std::_Exit(0);
    }
}

// 0 when the older of two stops that were read is not carried out and the newer one is; else
// which of the two went wrong.
int stopTwiceAndCarryOutTheOlderFirst() {
    application();
    std::vector<TerminationSignals::Turn> stops;
    TerminationSignals jobControl([](const TerminationSignals::Received&) {}, [&](TerminationSignals::Turn turn) { stops.push_back(turn); }, [] {});
    if (!jobControl.isInstalled()) return 10;
    // Each read before the next is sent: two stops pending together would be one.
    ::kill(::getpid(), SIGTSTP);
    spinUntil([&] { return stops.size() == 1; });
    ::kill(::getpid(), SIGTSTP);
    spinUntil([&] { return stops.size() == 2; });
    if (stops.size() != 2 || stops[0] == stops[1]) return 11;
    // The older stop lets go of its grabs last (a slow round trip): it lands on nothing.
    continueLater(2);
    if (TerminationSignals::stopIfLatest(stops[0])) return 1;
    // The newer one is carried out (and the process goes on at the continue).
    continueLater(1);
    if (!TerminationSignals::stopIfLatest(stops[1])) return 2;
    return 0;
}

// Of two stops the program has answered, the one whose letting go ends first is not always the
// newer: an older one that lands after a newer was read would stop the program before the newer
// one let go of its grabs, and one that lands after a continue would stop it while the person
// expects it to run. Only the stop of the latest job-control signal is carried out.
TEST(TerminationSignals, OnlyTheStopOfTheLatestSignalIsCarriedOut) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto child = [] {
        ::alarm(20);
        std::_Exit(stopTwiceAndCarryOutTheOlderFirst());
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

// The signals a process has blocked, from the "SigBlk:" line of what `grep SigBlk
// /proc/self/status` printed; none when it printed no such line.
std::optional<unsigned long long> blockedIn(const std::string& grepOutput) {
    const auto at = grepOutput.find("SigBlk:");
    if (at == std::string::npos) return std::nullopt;
    return std::stoull(grepOutput.substr(at + 7), nullptr, 16);
}

constexpr unsigned long long bit(int signalNumber) { return 1ULL << (signalNumber - 1); }

// 0 when every child, however it was started, has none of the six signals blocked; else the
// number of the first road (1-based) whose child had one, or 10 + it for a child that said nothing.
int childrenStartWithTheSignalsUnblocked() {
    TerminationSignals::takeEarly();
    application();
    TerminationSignals reader([](const TerminationSignals::Received&) {});
    if (!reader.isInstalled()) return 100;
    // This thread has them blocked, as every thread of the program has.
    sigset_t mask;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    if (sigismember(&mask, SIGTERM) != 1 || sigismember(&mask, SIGHUP) != 1) return 101;
    QTemporaryDir folder;
    const std::string grep = platform::ProcessRunner::which("grep").value_or("/usr/bin/grep").string();
    const std::vector<std::function<std::string()>> roads = {
        // The program's own children (scripts, helpers): posix_spawn with its attributes.
        [&] {
            platform::ProcessRequest request;
            request.executable = grep;
            request.arguments = {"SigBlk", "/proc/self/status"};
            const auto result = platform::ProcessRunner::run(request);
            return result ? result->standardOutput : std::string();
        },
        // What Qt starts detached (a tool's window, the desktop's opener of an address).
        [&] {
            const QString file = folder.filePath(QStringLiteral("detached.txt"));
            QProcess process;
            process.setProgram(QString::fromStdString(grep));
            process.setArguments({QStringLiteral("SigBlk"), QStringLiteral("/proc/self/status")});
            process.setStandardOutputFile(file);
            if (!process.startDetached()) return std::string();
            std::string said;
            for (int i = 0; i < 200 && said.find('\n') == std::string::npos; ++i) {
                ::usleep(10'000);
                std::ifstream in(file.toStdString());
                said.assign(std::istreambuf_iterator<char>(in), {});
            }
            return said;
        },
        // A library's own fork and exec (a sound server's or a bus's launcher).
        [&] {
            int out[2];
            if (::pipe(out) != 0) return std::string();
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::dup2(out[1], 1);
                ::execl(grep.c_str(), "grep", "SigBlk", "/proc/self/status", static_cast<char*>(nullptr));
                ::_exit(127);
            }
            ::close(out[1]);
            std::string said;
            char buffer[256];
            for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
            ::close(out[0]);
            ::waitpid(pid, nullptr, 0);
            return said;
        },
    };
    constexpr unsigned long long taken = bit(SIGTERM) | bit(SIGINT) | bit(SIGHUP) | bit(SIGQUIT) | bit(SIGTSTP) | bit(SIGCONT);
    for (std::size_t road = 0; road < roads.size(); ++road) {
        const auto blocked = blockedIn(roads[road]());
        if (!blocked) return 10 + static_cast<int>(road) + 1;
        if ((*blocked & taken) != 0) return static_cast<int>(road) + 1;
    }
    return 0;
}

// The program blocks the termination and job-control signals in all its threads, to read them on
// its loop; a child that kept them blocked could be neither ended nor stopped from its terminal.
// Every child starts with them unblocked: the program's own, what Qt starts detached, and one a
// library forks.
TEST(TerminationSignals, EveryChildStartsWithTheSignalsUnblocked) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto child = [] {
        ::alarm(20);
        std::_Exit(childrenStartWithTheSignalsUnblocked());
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace morvane::app
