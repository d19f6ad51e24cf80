#include "Platform/Host/ProcessRunner.hpp"

#include "Platform/Host/FileDescriptor.hpp"
#include "Platform/Host/Files.hpp"
#include "Platform/Host/GlobalPool.hpp"
#include "Platform/Host/SystemInfo.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

extern char** environ;

namespace morvane::platform {
namespace ProcessRunner {
namespace {

using std::unexpected;
using SteadyClock = std::chrono::steady_clock;

constexpr const char* standardPath = "/usr/local/bin:/usr/bin:/bin";
// After the child itself has ended, a background process it left in the group may still hold
// the output pipes; their remaining bytes are awaited this long, no longer.
constexpr double outputLingerSeconds = 0.25;

double secondsSince(SteadyClock::time_point start) {
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

bool isExecutableFile(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// A NULL-terminated vector of C strings over owned storage.
class CStringVector {
public:
    void add(std::string value) { storage_.push_back(std::move(value)); }
    char** data() {
        pointers_.clear();
        for (auto& s : storage_) pointers_.push_back(s.data());
        pointers_.push_back(nullptr);
        return pointers_.data();
    }

private:
    std::vector<std::string> storage_;
    std::vector<char*> pointers_;
};

struct Pipe {
    FileDescriptor read;
    FileDescriptor write;
};

PosixResult<Pipe> makePipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return unexpected(PosixError::fromErrno("pipe"));
    return Pipe{FileDescriptor(fds[0]), FileDescriptor(fds[1])};
}

// RAII holders of the posix_spawn attribute objects.
struct SpawnFileActions {
    posix_spawn_file_actions_t value;
    SpawnFileActions() { posix_spawn_file_actions_init(&value); }
    ~SpawnFileActions() { posix_spawn_file_actions_destroy(&value); }
};

// Writing to a pipe whose reader is gone raises SIGPIPE, which would end this process. While this
// guard lives SIGPIPE is blocked on the calling thread; one raised meanwhile is consumed, so the
// write fails with EPIPE only.
class SigpipeGuard {
public:
    SigpipeGuard() {
        sigemptyset(&pipeSet_);
        sigaddset(&pipeSet_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipeSet_, &previous_);
    }
    ~SigpipeGuard() {
        if (!wasPending_) {
            timespec zero{0, 0};
            while (sigtimedwait(&pipeSet_, nullptr, &zero) > 0) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }

private:
    sigset_t pipeSet_;
    sigset_t previous_;
    bool wasPending_ = false;
};

struct OutputStream {
    FileDescriptor fd;
    std::string* text;
    bool* truncated;
};

// One read per readiness, so a child that writes without pause cannot keep the loop from its
// time-out and its other pipes.
void readOnce(OutputStream& stream, std::size_t maxBytes) {
    char buffer[65536];
    ssize_t n;
    do {
        n = ::read(stream.fd.get(), buffer, sizeof buffer);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        std::size_t room = maxBytes - std::min(maxBytes, stream.text->size());
        std::size_t keep = std::min(room, static_cast<std::size_t>(n));
        stream.text->append(buffer, keep);
        if (keep < static_cast<std::size_t>(n)) *stream.truncated = true;
        return;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    stream.fd.reset(); // end of file or a read error: nothing more will come
}

void setNonBlocking(const FileDescriptor& fd) {
    int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK);
}

std::optional<std::string> environmentPath(const ProcessRequest& request) {
    if (request.environment) {
        auto it = request.environment->find("PATH");
        if (it == request.environment->end()) return std::nullopt;
        return it->second;
    }
    if (const char* path = std::getenv("PATH")) return std::string(path);
    return std::nullopt;
}

} // namespace

std::optional<std::filesystem::path> which(const std::string& name, const std::string& searchPath) {
    if (name.empty()) return std::nullopt;
    if (name.find('/') != std::string::npos) {
        if (isExecutableFile(name)) return std::filesystem::path(name);
        return std::nullopt;
    }
    std::string_view rest = searchPath;
    while (true) {
        auto colon = rest.find(':');
        std::string_view dir = rest.substr(0, colon);
        if (!dir.empty()) {
            auto candidate = std::filesystem::path(dir) / name;
            if (isExecutableFile(candidate)) return candidate;
        }
        if (colon == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(colon + 1);
    }
}

std::optional<std::filesystem::path> which(const std::string& name) {
    const char* path = std::getenv("PATH");
    return which(name, path ? path : standardPath);
}

std::filesystem::path loginShell(const std::optional<std::string>& shellVariable,
                                 const std::optional<std::string>& passwordShell,
                                 const std::filesystem::path& shellsFile) {
    auto usable = [](const std::optional<std::string>& shell) {
        return shell && shell->starts_with('/') && isExecutableFile(*shell);
    };
    // The environment can name any program: only a shell the system lists as a login shell.
    auto listed = [&](const std::string& shell) {
        const auto shells = SystemInfo::listedShells(shellsFile);
        return std::ranges::find(shells, shell) != shells.end();
    };
    if (usable(shellVariable) && listed(*shellVariable)) return *shellVariable;
    if (usable(passwordShell)) return *passwordShell;
    return "/bin/sh";
}

std::filesystem::path loginShell() {
    const char* shell = std::getenv("SHELL");
    return loginShell(shell ? std::optional<std::string>(shell) : std::nullopt, SystemInfo::passwordShell(), "/etc/shells");
}

namespace {

// The program to start: a bare name is looked up on the request's PATH.
PosixResult<std::filesystem::path> resolveProgram(const ProcessRequest& request) {
    std::filesystem::path program = request.executable;
    if (program.empty()) return unexpected(PosixError{ENOENT, "posix_spawn", ""});
    if (program.string().find('/') == std::string::npos) {
        auto found = which(program.string(), environmentPath(request).value_or(standardPath));
        if (!found) return unexpected(PosixError{ENOENT, "posix_spawn", program.string()});
        program = *found;
    }
    return program;
}

// Starts the child on the given pipe ends, in a process group of its own.
PosixResult<pid_t> spawnChild(const ProcessRequest& request, const std::filesystem::path& program, const Pipe& out, const Pipe& err,
                              const std::optional<Pipe>& in) {
    SpawnFileActions actions;
    if (in) posix_spawn_file_actions_adddup2(&actions.value, in->read.get(), STDIN_FILENO);
    else posix_spawn_file_actions_addopen(&actions.value, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions.value, out.write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions.value, request.standardErrorToOutput ? out.write.get() : err.write.get(),
                                     STDERR_FILENO);
    // Descriptors this process opened without O_CLOEXEC must not leak into the child.
    posix_spawn_file_actions_addclosefrom_np(&actions.value, STDERR_FILENO + 1);
    if (request.workingDirectory) {
        posix_spawn_file_actions_addchdir_np(&actions.value, request.workingDirectory->c_str());
    }

    // A group of its own (pgid = the child's pid), so a time-out can end everything it started.
    ChildSpawnAttributes attributes(POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(attributes.get(), 0);

    CStringVector argv;
    argv.add(request.executable.string());
    for (const auto& argument : request.arguments) argv.add(argument);
    CStringVector envp;
    char** environment = environ;
    if (request.environment) {
        for (const auto& [key, value] : *request.environment) envp.add(key + "=" + value);
        environment = envp.data();
    }

    pid_t pid = 0;
    int spawnError = ::posix_spawn(&pid, program.c_str(), &actions.value, attributes.get(), argv.data(), environment);
    if (spawnError != 0) return unexpected(PosixError{spawnError, "posix_spawn", program.string()});
    return pid;
}

} // namespace

PosixResult<ProcessResult> run(const ProcessRequest& request) {
    const auto start = SteadyClock::now();

    auto resolved = resolveProgram(request);
    if (!resolved) return unexpected(resolved.error());
    const std::filesystem::path program = std::move(*resolved);

    auto out = makePipe();
    if (!out) return unexpected(out.error());
    auto err = makePipe();
    if (!err) return unexpected(err.error());
    std::optional<Pipe> in;
    if (request.standardInput) {
        auto pipe = makePipe();
        if (!pipe) return unexpected(pipe.error());
        in = std::move(*pipe);
    }

    auto spawned = spawnChild(request, program, *out, *err, in);
    if (!spawned) return unexpected(spawned.error());
    const pid_t pid = *spawned;

    // The child holds its own copies of these ends now.
    out->write.reset();
    err->write.reset();
    if (in) in->read.reset();

    ProcessResult result;
    result.pid = pid;
    OutputStream streams[2] = {{std::move(out->read), &result.standardOutput, &result.standardOutputTruncated},
                               {std::move(err->read), &result.standardError, &result.standardErrorTruncated}};
    for (auto& stream : streams) setNonBlocking(stream.fd);
    FileDescriptor input;
    std::string_view pendingInput;
    if (in) {
        input = std::move(in->write);
        setNonBlocking(input);
        pendingInput = *request.standardInput;
        if (pendingInput.empty()) input.reset();
    }
    // Without a pidfd (old kernels) the loop wakes every 20 ms to look for the child's end.
    FileDescriptor pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));

    const bool hasTimeout = request.timeoutSeconds > 0;
    bool killPending = false; // SIGTERM sent, SIGKILL follows at killAt
    double killAt = 0;        // seconds since start
    double lingerEnd = 0;     // set once the child is reaped
    int status = 0;
    bool reaped = false;
    bool statusKnown = false;
    std::optional<SigpipeGuard> sigpipeGuard;
    if (input) sigpipeGuard.emplace();

    for (;;) {
        double now = secondsSince(start);
        if (!reaped) {
            pid_t waited = ::waitpid(pid, &status, WNOHANG);
            if (waited == pid || (waited < 0 && errno == ECHILD)) {
                // ECHILD: someone else reaped it (SIGCHLD ignored); its status is unknown.
                statusKnown = waited == pid;
                reaped = true;
                lingerEnd = now + outputLingerSeconds;
                pidfd.reset();
            }
        }
        if (hasTimeout && !reaped && !result.timedOut && now >= request.timeoutSeconds) {
            result.timedOut = true;
            ::kill(-pid, SIGTERM);
            killPending = true;
            killAt = now + std::max(0.0, request.terminationGraceSeconds);
        }
        if (killPending && (now >= killAt || (reaped && ::kill(-pid, 0) != 0))) {
            // Whatever of the group outlived SIGTERM; when the group is empty this does nothing.
            ::kill(-pid, SIGKILL);
            killPending = false;
        }
        bool outputOpen = streams[0].fd || streams[1].fd;
        if (reaped && !killPending && (!outputOpen || now >= lingerEnd)) break;

        pollfd fds[4];
        nfds_t count = 0;
        int streamIndex[2] = {-1, -1};
        for (int i = 0; i < 2; ++i) {
            if (!streams[i].fd) continue;
            streamIndex[i] = static_cast<int>(count);
            fds[count++] = pollfd{streams[i].fd.get(), POLLIN, 0};
        }
        int inputIndex = -1;
        if (input) {
            inputIndex = static_cast<int>(count);
            fds[count++] = pollfd{input.get(), POLLOUT, 0};
        }
        if (pidfd) fds[count++] = pollfd{pidfd.get(), POLLIN, 0};

        double wait = 3600;
        if (hasTimeout && !reaped && !result.timedOut) wait = std::min(wait, request.timeoutSeconds - now);
        if (killPending) wait = std::min(wait, killAt - now);
        if (reaped) wait = std::min(wait, lingerEnd - now);
        if (!pidfd && !reaped) wait = std::min(wait, 0.02);
        int waitMs = static_cast<int>(std::clamp(wait, 0.0, 3600.0) * 1000.0) + 1;
        int ready = ::poll(fds, count, waitMs);
        if (ready < 0 && errno != EINTR) {
            // Nothing can be watched any more: end the group rather than wait on it blindly.
            ::kill(-pid, SIGKILL);
            break;
        }
        if (ready <= 0) continue;

        for (int i = 0; i < 2; ++i) {
            if (streamIndex[i] >= 0 && fds[streamIndex[i]].revents != 0) readOnce(streams[i], request.maxOutputBytes);
        }
        if (inputIndex >= 0 && fds[inputIndex].revents != 0) {
            ssize_t n = ::write(input.get(), pendingInput.data(), pendingInput.size());
            if (n > 0) pendingInput.remove_prefix(static_cast<std::size_t>(n));
            bool failed = n < 0 && errno != EINTR && errno != EAGAIN;
            // The child stopped reading (EPIPE) or took everything: either way, end its input.
            if (failed || pendingInput.empty() || (fds[inputIndex].revents & (POLLERR | POLLHUP))) input.reset();
        }
    }
    if (!reaped) statusKnown = ::waitpid(pid, &status, 0) == pid; // only after poll failed outright

    if (statusKnown && WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    else if (statusKnown && WIFSIGNALED(status)) result.terminationSignal = WTERMSIG(status);
    result.durationSeconds = secondsSince(start);
    return result;
}

void runAsync(ProcessRequest request, Executor& completionQueue, Completion completion) {
    GlobalPool::userInitiated().async(
        [request = std::move(request), &completionQueue, completion = std::move(completion)]() mutable {
            auto result = std::make_shared<PosixResult<ProcessResult>>(run(request));
            completionQueue.execute([result, completion = std::move(completion)] { completion(std::move(*result)); });
        });
}

} // namespace ProcessRunner

std::map<std::string, std::string> ProcessRequest::cleanEnvironment() {
    return {{"PATH", ProcessRunner::standardPath},
            {"HOME", SystemInfo::homeDirectory().string()},
            {"LANG", "C.UTF-8"}};
}

ChildSpawnAttributes::ChildSpawnAttributes(short flags) {
    posix_spawnattr_init(&value_);
    sigset_t noSignals, allSignals;
    sigemptyset(&noSignals);
    sigfillset(&allSignals);
    posix_spawnattr_setflags(&value_, static_cast<short>(flags | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
    posix_spawnattr_setsigmask(&value_, &noSignals);
    posix_spawnattr_setsigdefault(&value_, &allSignals);
}

ChildSpawnAttributes::~ChildSpawnAttributes() { posix_spawnattr_destroy(&value_); }

std::expected<pid_t, int> launchDetached(const std::vector<std::string>& argv) { return launchDetached(argv, nullptr); }

std::expected<pid_t, int> launchDetached(const std::vector<std::string>& argv, std::function<void(std::optional<int> exitStatus)> ended) {
    return launchDetached(argv, std::move(ended), {});
}

std::expected<pid_t, int> launchDetached(const std::vector<std::string>& argv, std::function<void(std::optional<int> exitStatus)> ended,
                                         const std::map<std::string, std::string>& setEnvironment) {
    if (argv.empty() || argv.front().empty()) return std::unexpected(EINVAL);
    // The program the lookup finds is the one started, by its absolute path: the system's own
    // search would take an empty PATH element for the current folder, where anything may lie.
    const auto found = ProcessRunner::which(argv.front());
    if (!found) return std::unexpected(ENOENT);
    std::error_code error;
    const std::filesystem::path program = std::filesystem::absolute(*found, error);
    if (error) return std::unexpected(error.value());
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& arg : args) argp.push_back(arg.data());
    argp.push_back(nullptr);
    ChildSpawnAttributes attributes(POSIX_SPAWN_SETSID);
    ProcessRunner::SpawnFileActions actions;
    posix_spawn_file_actions_addopen(&actions.value, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    std::vector<std::string> variables;
    std::vector<char*> envp;
    if (!setEnvironment.empty()) {
        for (char** entry = environ; entry && *entry; ++entry) {
            const std::string_view variable(*entry);
            if (!setEnvironment.contains(std::string(variable.substr(0, variable.find('='))))) envp.push_back(*entry);
        }
        for (const auto& [name, value] : setEnvironment) variables.push_back(name + "=" + value);
        for (auto& variable : variables) envp.push_back(variable.data());
        envp.push_back(nullptr);
    }
    const int result =
        ::posix_spawn(&pid, program.c_str(), &actions.value, attributes.get(), argp.data(), setEnvironment.empty() ? environ : envp.data());
    if (result != 0) return std::unexpected(result);
    std::thread([pid, ended = std::move(ended)] {
        int status = 0;
        pid_t reaped = -1;
        do {
            reaped = waitpid(pid, &status, 0);
        } while (reaped < 0 && errno == EINTR);
        if (!ended) return;
        ended(reaped == pid && WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt);
    }).detach();
    return pid;
}

} // namespace morvane::platform
