#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace morvane::platform {

// The names under which the person's own running processes are known, windows or not, read from
// /proc: each process's command name (`comm`, which the kernel cuts to 15 bytes), the file name of
// its program (argv[0]) and, for a script run by an interpreter (python, ruby, perl, node, a
// shell), the file name of the script. Only processes of `uid` are read; one that ends meanwhile
// or cannot be read is left out. Reads only: nothing is signalled or changed.
namespace OwnProcesses {

std::vector<std::string> names(uid_t uid, const std::filesystem::path& proc = "/proc");
// This process's own uid.
std::vector<std::string> names();
// The names one process's `comm` and NUL-separated `cmdline` give.
std::vector<std::string> namesOf(std::string_view comm, std::string_view cmdline);

} // namespace OwnProcesses

} // namespace morvane::platform
