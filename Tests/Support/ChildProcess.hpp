#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace morvane::testing {

// Starts a background program for a test: `argv[0]` looked up on the PATH, `environment` as its
// whole environment ("NAME=value"), standard input from /dev/null, standard output and error
// appended to `log`. The pid, or 0 when it could not start. The caller ends and reaps it.
pid_t spawnLogged(const std::vector<std::string>& argv, const std::vector<std::string>& environment, const std::filesystem::path& log);

} // namespace morvane::testing
