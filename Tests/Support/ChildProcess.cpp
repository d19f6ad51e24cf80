#include "Support/ChildProcess.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

namespace morvane::testing {

pid_t spawnLogged(const std::vector<std::string>& argv, const std::vector<std::string>& environment, const std::filesystem::path& log) {
    if (argv.empty()) return 0;
    std::vector<std::string> args = argv, env = environment;
    // A sanitizer's settings (its suppressions above all) hold for every program a test starts.
    for (const char* name : {"TSAN_OPTIONS", "ASAN_OPTIONS"}) {
        const std::string prefix = std::string(name) + "=";
        const bool given = std::any_of(env.begin(), env.end(), [&](const std::string& e) { return e.starts_with(prefix); });
        if (const char* value = std::getenv(name); value && !given) env.push_back(prefix + value);
    }
    std::vector<char*> argp, envp;
    for (auto& arg : args) argp.push_back(arg.data());
    argp.push_back(nullptr);
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int result = posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return result == 0 ? pid : 0;
}

#if defined(__SANITIZE_THREAD__)
namespace {

// ThreadSanitizer runs the handler of a signal a fault raises (SIGSEGV, SIGABRT and the like) at
// once, whatever the thread was doing, even inside its own runtime with one of its locks held;
// the handler's first atomic then waits for that lock for good (seen: the main thread inside the
// runtime's store of stacks, taking a sent SIGABRT). A real fault comes from the program's own
// code. Sent from outside, such a signal goes to the program's timer thread, which waits in
// poll() nearly all the time.
bool faultSignal(int number) {
    return number == SIGSEGV || number == SIGBUS || number == SIGILL || number == SIGTRAP || number == SIGABRT || number == SIGFPE ||
           number == SIGSYS;
}

pid_t threadForFault(pid_t pid) {
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name == "fenro.timers") return static_cast<pid_t>(std::stol(task.path().filename().string()));
    }
    return pid;
}

} // namespace
#endif

int signalProgram(pid_t pid, int number) {
#if defined(__SANITIZE_THREAD__)
    return static_cast<int>(::syscall(SYS_tgkill, pid, faultSignal(number) ? threadForFault(pid) : pid, number));
#else
    return ::kill(pid, number);
#endif
}

int queueSignalToProgram(pid_t pid, int number, int value) {
    sigval payload{};
    payload.sival_int = value;
#if defined(__SANITIZE_THREAD__)
    siginfo_t info{};
    info.si_signo = number;
    info.si_code = SI_QUEUE;
    info.si_pid = ::getpid();
    info.si_uid = ::getuid();
    info.si_value = payload;
    return static_cast<int>(::syscall(SYS_rt_tgsigqueueinfo, pid, pid, number, &info));
#else
    return ::sigqueue(pid, number, payload);
#endif
}

} // namespace morvane::testing
