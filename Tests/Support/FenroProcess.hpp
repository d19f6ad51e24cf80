#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace morvane::testing {

// One running fenro (the program at `binary`) on `display`, with a home, XDG folders and a
// session bus address of its own under `home`, its output in `home`/fenro.out. Killed and reaped
// when the object goes.
class FenroProcess {
public:
    // Who starts it: a person who finished the quick-start guide (the walkthrough stays closed,
    // unless the home says otherwise already), or a new user, who meets the walkthrough.
    enum class User { guideFinished, newUser };
    // `extra` adds to or replaces variables of the environment built for it; `arguments` follow
    // the backend's on its command line (the addresses a file manager hands it).
    FenroProcess(const std::string& binary, const std::string& display, const std::filesystem::path& home,
                 const std::map<std::string, std::string>& extra = {}, User user = User::guideFinished,
                 const std::vector<std::string>& arguments = {});
    // Records in `home` that the quick-start guide was finished, unless it holds an answer already.
    static void markGuideFinished(const std::filesystem::path& home);
    ~FenroProcess();
    FenroProcess(const FenroProcess&) = delete;
    FenroProcess& operator=(const FenroProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Everything the program logged so far (its log files, then its output).
    std::string log() const;
    bool waitForLog(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // How many times the log holds `text` so far.
    std::size_t logCount(const std::string& text) const;
    // Waits for the exit; its status, or nothing after the time-out.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);
    // What each thread of the running program is doing, for a program that did not end in time:
    // its name, state and the kernel call it waits in, then every thread's call stack where gdb
    // is installed (a minute at most). Leaves the program running.
    std::string threadStacks() const;

private:
    std::filesystem::path home_;
    pid_t pid_ = 0;
};

// The same for any process of the program's, `pid`, with gdb's output kept in `scratch`.
std::string threadStacksOf(pid_t pid, const std::filesystem::path& scratch);

} // namespace morvane::testing
