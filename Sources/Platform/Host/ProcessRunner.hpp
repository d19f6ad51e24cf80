#pragma once

#include "Platform/Host/Executor.hpp"
#include "Platform/Host/PosixError.hpp"

#include <spawn.h>
#include <sys/types.h>

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace morvane::platform {

// The spawn attributes every child of this program starts with: default dispositions for every
// signal and an empty mask, whatever this process ignores (SIGPIPE) or a thread blocks, plus the
// flags the caller adds (a process group or a session of its own).
class ChildSpawnAttributes {
public:
    explicit ChildSpawnAttributes(short flags = 0);
    ~ChildSpawnAttributes();
    ChildSpawnAttributes(const ChildSpawnAttributes&) = delete;
    ChildSpawnAttributes& operator=(const ChildSpawnAttributes&) = delete;
    posix_spawnattr_t* get() { return &value_; }

private:
    posix_spawnattr_t value_;
};

// One child process to run. The program gets `arguments` as its argument vector; nothing passes
// through a shell unless `executable` is a shell the caller chose to run.
struct ProcessRequest {
    // An absolute or relative path, or a bare name looked up on the PATH of the child's
    // environment (the parent's when the environment is inherited).
    std::filesystem::path executable;
    std::vector<std::string> arguments; // argv[1...]; argv[0] is the executable as given
    std::optional<std::filesystem::path> workingDirectory;
    // None inherits this process's environment; a map is the child's whole environment.
    std::optional<std::map<std::string, std::string>> environment;
    // None connects standard input to /dev/null; bytes are written to it, then it is closed.
    std::optional<std::string> standardInput;
    // Past this, output is read and dropped, so the child never blocks on a full pipe.
    std::size_t maxOutputBytes = 1u << 20;
    // Standard error goes into the same pipe as standard output, interleaved as the child wrote it.
    bool standardErrorToOutput = false;
    // Real seconds; 0 waits for as long as it takes. On expiry the child's whole process group gets
    // SIGTERM, and SIGKILL `terminationGraceSeconds` later if any of it is still there.
    double timeoutSeconds = 0;
    double terminationGraceSeconds = 2.0;

    // A minimal environment that depends on nothing the user set: PATH, HOME and LANG=C.UTF-8.
    static std::map<std::string, std::string> cleanEnvironment();
    bool operator==(const ProcessRequest&) const = default;
};

// Starts a program detached from us (a session of its own, standard input from /dev/null) and
// reaps it when it ends, on a thread that only waits. `argv[0]` is looked up on the PATH as
// which() does (an empty element is skipped, never the current folder) and the program found is
// started by its absolute path; nothing goes through a shell. The child starts with default signal
// dispositions and an empty signal mask. The child's pid, or the error number of the start.
std::expected<pid_t, int> launchDetached(const std::vector<std::string>& argv);
// The same, and `ended` is called on the reaping thread with the program's exit status when it
// ends (none when a signal ended it). Never called when the start fails.
std::expected<pid_t, int> launchDetached(const std::vector<std::string>& argv, std::function<void(std::optional<int> exitStatus)> ended);
// The same with these variables set in the child's environment (in place of ours of the same
// name); the rest of the environment is ours.
std::expected<pid_t, int> launchDetached(const std::vector<std::string>& argv, std::function<void(std::optional<int> exitStatus)> ended,
                                         const std::map<std::string, std::string>& setEnvironment);

struct ProcessResult {
    pid_t pid = 0;
    // One of these is set: the exit status, or the signal that ended the child. Neither is when
    // its status could not be collected (this process ignores SIGCHLD, so the kernel reaped it).
    std::optional<int> exitStatus;
    std::optional<int> terminationSignal;
    bool timedOut = false;                // the time-out ran out and the group was killed
    std::string standardOutput;
    std::string standardError;
    bool standardOutputTruncated = false;
    bool standardErrorTruncated = false;
    double durationSeconds = 0;

    bool succeeded() const { return !timedOut && exitStatus == 0; }
    bool operator==(const ProcessResult&) const = default;
};

// Runs child processes with posix_spawn in a process group of their own, capturing their output.
namespace ProcessRunner {

// Blocks until the child has ended (and its output is read); never call it on the main thread or
// the event-tap thread. Fails only when the child could not be started (the errno of spawning,
// ENOENT for a name not found on PATH).
PosixResult<ProcessResult> run(const ProcessRequest& request);

using Completion = std::function<void(PosixResult<ProcessResult>)>;
// Runs on the user-initiated pool and calls `completion` on `completionQueue`, which must outlive
// the run.
void runAsync(ProcessRequest request, Executor& completionQueue, Completion completion);

// The first executable regular file named `name` in the colon-separated `searchPath` (empty
// entries, which would mean the working directory, are skipped). A name holding "/" is checked
// as it stands.
std::optional<std::filesystem::path> which(const std::string& name, const std::string& searchPath);
// The same on this process's PATH (or the standard one when unset).
std::optional<std::filesystem::path> which(const std::string& name);

// The shell for user scripts, the user's login shell: $SHELL when it is an absolute path listed
// in /etc/shells, else the shell of the user's password-database entry, else /bin/sh. A shell
// counts only when it is an executable file.
std::filesystem::path loginShell();
// The same rules over a given $SHELL value, password-database shell and shells file.
std::filesystem::path loginShell(const std::optional<std::string>& shellVariable,
                                 const std::optional<std::string>& passwordShell,
                                 const std::filesystem::path& shellsFile);

} // namespace ProcessRunner
} // namespace morvane::platform
