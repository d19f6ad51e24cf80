/*
 * Runs real child processes to pin down how a request turns into a result: captured output and its
 * bound, exit status or signal, time-outs that reach the whole process group, environment, working
 * directory and program lookup. Detached starts are tested beside the awaited ones; as they return
 * no output, their scripts leave marks in temporary files which the tests poll for. Some tests
 * change PATH, the current folder or signal settings of the test process itself and have to put
 * them back before the next test runs.
 */
#include "Platform/Host/ProcessRunner.hpp"

#include "Platform/Host/Files.hpp"
#include "Platform/Host/SerialQueue.hpp"
#include "Platform/Host/SystemInfo.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace morvane::platform;
using morvane::testing::TemporaryDirectory;

namespace {

// Only the program and its arguments are set; time-out, output bound and the rest keep the
// request's defaults until a test changes them.
ProcessRequest shell(std::string script) {
    ProcessRequest request;
    request.executable = "/bin/sh";
    request.arguments = {"-c", std::move(script)};
    return request;
}

// True once the process is gone or a zombie nobody reaped yet (it no longer runs either way).
bool hasEnded(pid_t pid) {
    // The command name stands in parentheses and may itself contain spaces or a closing
    // parenthesis, so the search runs from the end. In "12 (a) b) Z 1" the last one is followed by
    // a space and then the state letter, hence the offset of 2.
    auto stat = Files::read("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    auto close = stat->rfind(')');
    return close != std::string::npos && close + 2 < stat->size() && (*stat)[close + 2] == 'Z';
}

// Polls every 10 ms and looks once more after the deadline, so a process that ended during the
// last sleep still counts.
bool endsWithin(pid_t pid, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (hasEnded(pid)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return hasEnded(pid);
}

} // namespace

TEST(ProcessRunnerTest, CapturesOutputsExitStatusAndSignal) {
    // value() holds even though the script exits with 3: a child that ran and failed is a result,
    // while an error is kept for a child that could not be started.
    auto result = ProcessRunner::run(shell("echo out; echo err >&2; exit 3")).value();
    EXPECT_EQ(result.standardOutput, "out\n");
    EXPECT_EQ(result.standardError, "err\n");
    EXPECT_EQ(result.exitStatus, 3);
    EXPECT_FALSE(result.terminationSignal);
    EXPECT_FALSE(result.succeeded());

    // $$ is the shell's own process id, so the direct child dies by the signal. Exit status and
    // termination signal exclude each other.
    auto killed = ProcessRunner::run(shell("kill -KILL $$")).value();
    EXPECT_FALSE(killed.exitStatus);
    EXPECT_EQ(killed.terminationSignal, SIGKILL);

    // Arguments reach the program as they are: no shell interprets them.
    ProcessRequest echo{.executable = "echo", .arguments = {"$HOME", "a b", ";", "`id`"}};
    auto echoed = ProcessRunner::run(echo).value();
    EXPECT_EQ(echoed.standardOutput, "$HOME a b ; `id`\n");
    EXPECT_TRUE(echoed.succeeded());

    auto silent = ProcessRunner::run(shell("cat")).value();
    EXPECT_EQ(silent.standardOutput, "") << "standard input is /dev/null";
}

TEST(ProcessRunnerTest, LargeOutputAndInputDoNotDeadlockAndOutputIsBounded) {
    // Both pipes fill far beyond their 64 KiB buffers while the child also waits to write its input
    // back: reading one pipe at a time, or writing all input first, would hang here.
    std::string input(3'000'000, 'i');
    auto echoed = shell("cat; head -c 2000000 /dev/zero >&2");
    echoed.standardInput = input;
    // 8u << 20 is 8388608 bytes, above both the 3000000 on standard output and the 2000000 on
    // standard error, so nothing may be cut.
    echoed.maxOutputBytes = 8u << 20;
    echoed.timeoutSeconds = 20;
    auto result = ProcessRunner::run(echoed).value();
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.standardOutput.size(), input.size());
    // Compared as a truth value so that a failure does not print both texts of three million
    // characters.
    EXPECT_TRUE(result.standardOutput == input);
    EXPECT_EQ(result.standardError.size(), 2'000'000u);
    EXPECT_FALSE(result.standardOutputTruncated);

    // Only 1000 of the 5000000 bytes are kept, but the rest must still be read and dropped: with a
    // full pipe nobody empties, head would block and "done" would never be written.
    auto bounded = shell("head -c 5000000 /dev/zero; echo done >&2");
    bounded.maxOutputBytes = 1000;
    bounded.timeoutSeconds = 20;
    result = ProcessRunner::run(bounded).value();
    EXPECT_EQ(result.standardOutput.size(), 1000u);
    EXPECT_TRUE(result.standardOutputTruncated);
    EXPECT_EQ(result.standardError, "done\n") << "the child ran to its end";
    EXPECT_EQ(result.exitStatus, 0);

    // A child that never stops writing still meets its time-out. The time-out leaves a loaded
    // machine's shell time to start the writer, so that the bound is reached before it.
    auto endless = shell("yes");
    endless.maxOutputBytes = 1000;
    endless.timeoutSeconds = 1;
    result = ProcessRunner::run(endless).value();
    EXPECT_TRUE(result.timedOut);
    EXPECT_TRUE(result.standardOutputTruncated);
    EXPECT_LT(result.durationSeconds, 5.0);

    auto closedEarly = shell("exec true");
    // Far more than a pipe holds, and the child exits without reading it, so the writer meets a
    // broken pipe, which must not turn into an error or a fatal SIGPIPE.
    closedEarly.standardInput = std::string(1'000'000, 'x');
    EXPECT_EQ(ProcessRunner::run(closedEarly).value().exitStatus, 0) << "a child not reading its input is no failure";
}

TEST(ProcessRunnerTest, TimeoutKillsTheWholeGroupIncludingGrandchildren) {
    struct Case {
        const char* script;
        int expectedSignal;
    };
    // Each script prints the process id of its background sleep. The first shell dies of SIGTERM;
    // the second ignores it and ends only when SIGKILL follows after the grace time.
    const Case cases[] = {
        {"sleep 30 & echo $!; wait", SIGTERM},
        // Ignoring SIGTERM (the background child inherits that) only delays SIGKILL.
        {"trap '' TERM; sleep 30 & echo $!; wait; wait", SIGKILL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        auto request = shell(c.script);
        request.timeoutSeconds = 0.3;
        // Time-out and grace together come to about 0.6 s, so the 5 s bound below leaves room for
        // a slow machine and still catches waiting for the 30 s sleep.
        request.terminationGraceSeconds = 0.3;
        auto result = ProcessRunner::run(request).value();
        EXPECT_TRUE(result.timedOut);
        EXPECT_FALSE(result.succeeded());
        EXPECT_EQ(result.terminationSignal, c.expectedSignal);
        EXPECT_LT(result.durationSeconds, 5.0);
        // Output written before the kill has to be in the result, as this is the only place the
        // grandchild's id comes from.
        pid_t grandchild = std::stoi(result.standardOutput);
        // The sleep is not a child of this process and cannot be waited for, so its end is read
        // from /proc.
        EXPECT_TRUE(endsWithin(grandchild, 5.0)) << "grandchild " << grandchild << " survived";
    }
}

TEST(ProcessRunnerTest, EnvironmentAndWorkingDirectory) {
    TemporaryDirectory dir;
    // ${NAME-unset} prints "unset" only when the variable does not exist. HOME missing from the
    // output shows that the given map replaces the inherited environment instead of adding to it.
    auto request = shell("pwd; echo \"${FOO-unset}\"; echo \"${HOME-unset}\"");
    request.workingDirectory = dir.path();
    request.environment = std::map<std::string, std::string>{{"FOO", "bar"}};
    auto result = ProcessRunner::run(request).value();
    EXPECT_EQ(result.standardOutput, dir.path().string() + "\nbar\nunset\n");

    request.environment = ProcessRequest::cleanEnvironment();
    result = ProcessRunner::run(request).value();
    // The first line is the folder, so the six characters after its newline are the FOO line: five
    // letters and a newline.
    EXPECT_EQ(result.standardOutput.substr(result.standardOutput.find('\n') + 1, 6), "unset\n");
    EXPECT_EQ(request.environment->at("LANG"), "C.UTF-8");

    request.workingDirectory = dir / "missing";
    EXPECT_FALSE(ProcessRunner::run(request)) << "a missing working directory fails the start";
}

TEST(ProcessRunnerTest, LookupAndStartFailures) {
    auto missing = ProcessRunner::run({.executable = "/nonexistent/tool"});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ENOENT);
    EXPECT_EQ(ProcessRunner::run({.executable = "no-such-tool-anywhere"}).error().code, ENOENT);

    TemporaryDirectory dir;
    ASSERT_TRUE(Files::replaceAtomically(dir / "tool", "#!/bin/sh\necho found\n", 0755));
    ASSERT_TRUE(Files::replaceAtomically(dir / "plain", "not executable", 0644));
    // Two empty elements and a folder that does not exist come before the right one, so the lookup
    // has to pass over them and go on.
    const std::string path = "::" + (dir / "none").string() + ":" + dir.path().string();
    EXPECT_EQ(ProcessRunner::which("tool", path), dir / "tool");
    // The file is in a searched folder, but mode 0644 has no execute bit, so it is no match.
    EXPECT_EQ(ProcessRunner::which("plain", path), std::nullopt);
    EXPECT_EQ(ProcessRunner::which((dir / "tool").string(), ""), dir / "tool");
    EXPECT_TRUE(ProcessRunner::which("sh"));

    // The folder is on the PATH of the request only, so a search along this process's own PATH
    // would not find the tool.
    ProcessRequest request{.executable = "tool", .environment = std::map<std::string, std::string>{{"PATH", path}}};
    EXPECT_EQ(ProcessRunner::run(request).value().standardOutput, "found\n") << "looked up on the child's PATH";
}

TEST(ProcessRunnerTest, ScriptsRunInTheLoginShell) {
    TemporaryDirectory dir;
    const auto listedShell = (dir / "listed").string(), unlisted = (dir / "unlisted").string(),
               accountShell = (dir / "account").string(), plain = (dir / "plain").string();
    for (const auto& shell : {listedShell, unlisted, accountShell}) {
        ASSERT_TRUE(Files::replaceAtomically(shell, "#!/bin/sh\n", 0755));
    }
    ASSERT_TRUE(Files::replaceAtomically(plain, "not executable", 0644));
    const auto shells = dir / "shells";
    // Holds a comment, a blank line, an entry with spaces around it and one that is not
    // executable, so the reader has to skip and trim.
    ASSERT_TRUE(Files::replaceAtomically(shells, "# login shells\n/bin/sh\n  " + listedShell + " \n\n" + plain + "\n"));

    // The variable wins if it is listed and executable; next comes the account's shell, which need
    // not be listed but must be an executable file; /bin/sh is the last resort. With {unlisted,
    // plain} both fail, which leaves /bin/sh.
    const struct {
        std::optional<std::string> variable, account;
        std::string expected;
    } cases[] = {
        {listedShell, accountShell, listedShell},
        {unlisted, accountShell, accountShell},       // $SHELL not in the shells file
        {"listed", accountShell, accountShell},       // not an absolute path
        {plain, accountShell, accountShell},          // listed but not executable
        {std::nullopt, accountShell, accountShell},
        {std::nullopt, std::nullopt, "/bin/sh"},
        {unlisted, plain, "/bin/sh"},
        {unlisted, dir.path().string(), "/bin/sh"},   // a folder is no shell
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProcessRunner::loginShell(c.variable, c.account, shells), c.expected)
            << c.variable.value_or("(unset)") << " / " << c.account.value_or("(none)");
    }
    EXPECT_EQ(ProcessRunner::loginShell(listedShell, std::nullopt, dir / "missing"), "/bin/sh") << "no shells file";
    // The list keeps the entry that is not executable: reading the file does not check the
    // programs, loginShell does.
    EXPECT_EQ(SystemInfo::listedShells(shells), (std::vector<std::string>{"/bin/sh", listedShell, plain}));
}

TEST(ProcessRunnerTest, AsyncRunCompletesOnTheGivenQueue) {
    SerialQueue queue("fenro.test.process-completion");
    std::promise<std::pair<bool, std::string>> done;
    ProcessRunner::runAsync(shell("echo async"), queue, [&](PosixResult<ProcessResult> result) {
        // Whether the queue is current can only be asked from inside the completion, so the answer
        // travels to the test thread together with the output.
        done.set_value({queue.isCurrent(), result ? result->standardOutput : "failed"});
    });
    auto future = done.get_future();
    // The limit turns a completion that never comes into a failed test instead of a hang.
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    auto [onQueue, output] = future.get();
    EXPECT_TRUE(onQueue);
    EXPECT_EQ(output, "async\n");
}

namespace {

// Sets PATH and the current folder for the life of the object (the tests run one at a time).
class PathAndFolder {
public:
    PathAndFolder(const std::string& path, const std::filesystem::path& folder) : folder_(std::filesystem::current_path()) {
        // Copied into a string at once, because the setenv that follows may invalidate the pointer
        // getenv returned.
        if (const char* old = std::getenv("PATH")) path_ = old;
        ::setenv("PATH", path.c_str(), 1);
        std::filesystem::current_path(folder);
    }
    ~PathAndFolder() {
        if (path_) ::setenv("PATH", path_->c_str(), 1);
        else ::unsetenv("PATH");
        std::filesystem::current_path(folder_);
    }

private:
    // Empty when PATH was not set at all, in which case the destructor removes the variable again.
    std::optional<std::string> path_;
    std::filesystem::path folder_;
};

// The shell creates the file before the command writes to it, so existing is not enough: the
// newline at the end marks text that has arrived. Gives none when the time runs out.
std::optional<std::string> awaitFile(const std::filesystem::path& file, double seconds = 5) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto text = Files::read(file); text && text->ends_with("\n")) return *text;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

} // namespace

// An empty element of PATH is the current folder to the system's own search, and nothing to the
// lookup that checks a program: a detached start runs the program the lookup found, or none.
TEST(ProcessRunnerTest, ADetachedStartNeverRunsAProgramPlantedInTheCurrentFolder) {
    TemporaryDirectory installed, planted, marks;
    // Both scripts write to the same file, so its text tells which of the two programs ran.
    const std::string real = "#!/bin/sh\necho installed > " + (marks / "ran").string() + "\n";
    const std::string fake = "#!/bin/sh\necho planted > " + (marks / "ran").string() + "\n";
    ASSERT_TRUE(Files::replaceAtomically(installed / "fenro-probe-tool", real, 0755));
    ASSERT_TRUE(Files::replaceAtomically(planted / "fenro-probe-tool", fake, 0755));
    ASSERT_TRUE(Files::replaceAtomically(planted / "fenro-only-here", fake, 0755));
    // The empty element comes first in one PATH, through the leading colon, and in the middle of
    // the other, through the double colon.
    for (const std::string& path : {":" + installed.path().string(), installed.path().string() + "::/usr/bin"}) {
        SCOPED_TRACE(path);
        // Without this the second round would read the mark left by the first and pass whatever
        // was started.
        std::filesystem::remove(marks / "ran");
        // Lives for one round, so the old folder is current again before the temporary ones are
        // deleted.
        PathAndFolder scope(path, planted.path());
        EXPECT_EQ(ProcessRunner::which("fenro-probe-tool"), installed / "fenro-probe-tool");
        ASSERT_TRUE(launchDetached({"fenro-probe-tool"}));
        EXPECT_EQ(awaitFile(marks / "ran"), "installed\n");
        // Found only in the current folder: not found at all.
        const auto onlyHere = launchDetached({"fenro-only-here"});
        ASSERT_FALSE(onlyHere);
        EXPECT_EQ(onlyHere.error(), ENOENT);
    }
}

// A detached start told to hear the end gets the program's exit status from the thread that
// reaps it, success or failure alike, and none for a program a signal ended; the caller does not
// wait for it.
TEST(ProcessRunnerTest, ADetachedStartHearsTheExitStatus) {
    struct Row {
        const char* script;
        std::optional<int> status;
    };
    for (const Row& row : {Row{"exit 0", 0}, Row{"exit 4", 4}, Row{"sleep 0.3; exit 1", 1}, Row{"kill -TERM $$", std::nullopt}}) {
        SCOPED_TRACE(row.script);
        std::mutex mutex;
        std::condition_variable ended;
        // The outer optional says whether the callback has come, the inner one whether there was
        // an exit status. A single optional could not tell "ended by a signal" from "not heard
        // yet".
        std::optional<std::optional<int>> heard;
        const auto start = std::chrono::steady_clock::now();
        const auto pid = launchDetached({"/bin/sh", "-c", row.script}, [&](std::optional<int> status) {
            std::lock_guard lock(mutex);
            // status is itself an optional, so even an empty one gives heard a value and lets the
            // wait below finish.
            heard = status;
            // Notifying under the lock keeps the test from waking, leaving the round and
            // destroying the condition variable while this call still uses it.
            ended.notify_all();
        });
        ASSERT_TRUE(pid);
        // The third script sleeps for 300 ms, so a start that waited for its end could not stay
        // under 200 ms.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200)) << "the start waited for the end";
        std::unique_lock lock(mutex);
        // The predicate also covers a callback that ran before this wait began, whose notification
        // would otherwise be missed.
        ASSERT_TRUE(ended.wait_for(lock, std::chrono::seconds(5), [&] { return heard.has_value(); }));
        EXPECT_EQ(*heard, row.status);
    }
}

// This process ignores SIGPIPE and a thread may block signals: no child inherits either.
TEST(ProcessRunnerTest, ChildrenStartWithDefaultSignalsAndAnEmptyMask) {
    TemporaryDirectory marks;
    struct sigaction previous {};
    struct sigaction ignore {};
    // An ignored signal stays ignored across exec, unlike one with a handler, and the mask set
    // below is inherited too, so a child gets defaults only if the start restores them.
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &previous);
    sigset_t blocked, before;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &before);
    // The program's own state, not the shell's (which blocks signals while it waits).
    const auto state = [&](const std::string& name) { return "exec grep -E '^Sig(Ign|Blk)' /proc/self/status > " + (marks / name).string(); };
    const auto detached = launchDetached({"/bin/sh", "-c", state("detached")});
    const auto waited = ProcessRunner::run(shell(state("waited")));
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ::sigaction(SIGPIPE, &previous, nullptr);
    // Checked only after the mask and the SIGPIPE action are restored: a failed ASSERT leaves the
    // test at once and would pass the changed state on to later tests.
    ASSERT_TRUE(detached);
    ASSERT_TRUE(waited);
    for (const char* name : {"detached", "waited"}) {
        SCOPED_TRACE(name);
        const auto text = awaitFile(marks / name);
        ASSERT_TRUE(text);
        const auto mask = [&](const std::string& field) {
            const auto at = text->find(field + ":");
            // A missing field reads as all bits set, so the checks below fail instead of passing
            // on absent data.
            return at == std::string::npos ? ~0ULL : std::stoull(text->substr(at + field.size() + 1), nullptr, 16);
        };
        // Signal n is bit n - 1 of the hexadecimal mask: SIGPIPE is 13 on Linux, so its bit is 1
        // << 12, or 0x1000.
        EXPECT_EQ(mask("SigIgn") & (1ULL << (SIGPIPE - 1)), 0u) << *text;
        EXPECT_EQ(mask("SigBlk") & (1ULL << (SIGUSR2 - 1)), 0u) << *text;
    }
}
