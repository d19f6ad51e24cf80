#pragma once

#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace morvane::testing {

// Runs this test executable again as a child process with only `testName` selected and
// `variables` added to its environment; its output goes to `log`. Gives the child's pid, or -1.
inline pid_t spawnTestChild(const std::string& testName, const std::vector<std::pair<std::string, std::string>>& variables,
                            const std::filesystem::path& log) {
    // The child's temporary folder lies inside this process's own test folder: a child that is
    // killed never removes its own folders, and this way they go with the parent's.
    const std::filesystem::path temporary = RuntimeStorage::testDirectory() / "children";
    std::error_code error;
    std::filesystem::create_directories(temporary, error);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        if (!std::string_view(*entry).starts_with("TMPDIR=")) environment.emplace_back(*entry);
    }
    environment.push_back("TMPDIR=" + temporary.string());
    for (const auto& [name, value] : variables) environment.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=" + testName;
    char* argv[] = {program.data(), filter.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// The child's wait status.
inline int waitForChild(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

// The value of an environment variable that marks this process as a spawned child, or empty.
inline std::string childVariable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace morvane::testing
