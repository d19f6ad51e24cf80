#include "Support/FenroProcess.hpp"

#include "Support/ChildProcess.hpp"
#include "Support/X11TestSession.hpp"

#include "Platform/Host/UserDefaults.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <thread>
#include <vector>

extern char** environ;

namespace morvane::testing {

namespace fs = std::filesystem;

namespace {

std::string contents(const fs::path& file) {
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::string firstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// Each thread's name, scheduler state ('S' sleeping, 'R' running, 'D' in the disk's wait...), the
// kernel function it sleeps in and the system call it is in, then its kernel stack where this
// process may read it.
std::string kernelView(pid_t pid) {
    std::string out;
    std::error_code error;
    for (const auto& task : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", error)) {
        const std::string stat = firstLine(task.path() / "stat");
        const auto close = stat.rfind(')');
        const std::string state = close != std::string::npos && close + 2 < stat.size() ? stat.substr(close + 2, 1) : "?";
        const std::string syscall = firstLine(task.path() / "syscall");
        out += "  " + task.path().filename().string() + " " + firstLine(task.path() / "comm") + " state=" + state +
               " wchan=" + firstLine(task.path() / "wchan") + " syscall=" + syscall.substr(0, syscall.find(' ')) + "\n";
        std::string stack = contents(task.path() / "stack");
        for (std::size_t at = 0; at < stack.size();) {
            const auto end = std::min(stack.find('\n', at), stack.size());
            out += "      " + stack.substr(at, end - at) + "\n";
            at = end + 1;
        }
    }
    return out;
}

// Every thread's call stack as gdb reads it from the running process, which it leaves running.
std::string debuggerView(pid_t pid, const fs::path& output) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    // No symbol server is asked: the stacks come from the program's own line tables.
    const pid_t gdb = spawnLogged({"gdb", "-batch", "-nx", "-iex", "set debuginfod enabled off", "-p", std::to_string(pid), "-ex",
                                   "set pagination off", "-ex", "thread apply all bt"},
                                  environment, output);
    if (gdb == 0) return "(gdb is not installed: no call stacks)\n";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    int status = 0;
    while (::waitpid(gdb, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            // Killed, gdb lets the program go on as it was.
            ::kill(gdb, SIGKILL);
            ::waitpid(gdb, &status, 0);
            return contents(output) + "(gdb did not finish within a minute)\n";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return contents(output);
}

} // namespace

FenroProcess::FenroProcess(const std::string& binary, const std::string& display, const fs::path& home,
                           const std::map<std::string, std::string>& extra, User user, const std::vector<std::string>& arguments)
    : home_(home) {
    if (user == User::guideFinished) markGuideFinished(home);
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string pair(*e);
        if (const auto eq = pair.find('='); eq != std::string::npos) env[pair.substr(0, eq)] = pair.substr(eq + 1);
    }
    env["DISPLAY"] = display;
    env["HOME"] = home.string();
    env["XDG_DATA_HOME"] = (home / "data").string();
    env["XDG_CONFIG_HOME"] = (home / "config").string();
    env["XDG_STATE_HOME"] = (home / "state").string();
    env["XDG_CACHE_HOME"] = (home / "cache").string();
    env["XDG_RUNTIME_DIR"] = (home / "runtime").string();
    env["QT_QPA_PLATFORM"] = "offscreen";
    // A session bus of its own that is not there: the program never reaches the user's bus,
    // and nothing tries to start one for it (with no address at all, D-Bus would fork a
    // launcher, which can hang a sanitizer build).
    env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (home / "runtime" / "bus").string();
    // The update check it makes at start never leaves the machine: anything but loopback goes to
    // a loopback port where nothing listens.
    env["https_proxy"] = env["HTTPS_PROXY"] = "http://127.0.0.1:9";
    env["no_proxy"] = env["NO_PROXY"] = "127.0.0.1,localhost,::1";
    for (const auto& [key, value] : extra) env[key] = value;
    fs::create_directories(home / "runtime");
    fs::permissions(home / "runtime", fs::perms::owner_all);
    std::vector<std::string> strings;
    for (const auto& [k, v] : env) strings.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& s : strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string program = binary, backend = "--backend=x11";
    std::vector<std::string> rest = arguments;
    std::vector<char*> argv{program.data(), backend.data()};
    for (auto& argument : rest) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const auto out = (home / "fenro.out").string();
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
}

void FenroProcess::markGuideFinished(const fs::path& home) {
    platform::UserDefaults defaults("fenro", home / "config" / "fenro");
    if (!defaults.contains("hasCompletedQuickStartGuide")) (void)defaults.setBool("hasCompletedQuickStartGuide", true);
}

FenroProcess::~FenroProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

std::string FenroProcess::log() const {
    std::string all;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(home_ / "state" / "fenro", error)) {
        if (entry.path().extension() != ".log") continue;
        std::ifstream in(entry.path());
        all += std::string((std::istreambuf_iterator<char>(in)), {});
    }
    std::ifstream out(home_ / "fenro.out");
    return all + std::string((std::istreambuf_iterator<char>(out)), {});
}

bool FenroProcess::waitForLog(const std::string& text, std::chrono::milliseconds timeout) const {
    return eventually([&] { return log().find(text) != std::string::npos; }, timeout);
}

std::size_t FenroProcess::logCount(const std::string& text) const {
    const std::string all = log();
    std::size_t n = 0;
    for (auto at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size())) ++n;
    return n;
}

std::optional<int> FenroProcess::waitForExit(std::chrono::milliseconds timeout) {
    std::optional<int> result;
    eventually(
        [&] {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
            result = status;
            pid_ = 0;
            return true;
        },
        timeout);
    return result;
}

std::string FenroProcess::threadStacks() const {
    if (pid_ <= 0) return "(the program is not running)\n";
    return threadStacksOf(pid_, home_);
}

std::string threadStacksOf(pid_t pid, const fs::path& scratch) {
    const fs::path output = scratch / "threads.txt";
    std::error_code error;
    fs::remove(output, error);
    return "threads of fenro (pid " + std::to_string(pid) + "):\n" + kernelView(pid) + debuggerView(pid, output);
}

} // namespace morvane::testing
