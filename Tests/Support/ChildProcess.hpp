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

// Sends signal `number` to the program `pid` (with `value`, as sigqueue does, for the second), as
// kill does: 0, or -1 with errno. Under ThreadSanitizer it goes to the program's main thread, which
// lives as long as the program. Sent to the process, the kernel may hand it to a thread that is
// about to end, and the sanitizer, which holds a signal back until that thread's next call it
// watches, then loses it (measured: about 1 in 20 while the main thread starts threads). A fault's
// signal (SIGSEGV, SIGABRT...) goes to the program's timer thread there instead (see the source).
int signalProgram(pid_t pid, int number);
int queueSignalToProgram(pid_t pid, int number, int value);

} // namespace morvane::testing
