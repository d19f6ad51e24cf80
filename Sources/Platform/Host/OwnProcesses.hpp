#pragma once

#include <filesystem>
#include <functional>
#include <optional>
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

// Where a process works: the X display its environment names (DISPLAY) and its login session
// (/proc's audit `sessionid`). Either is empty when it cannot be read.
struct Place {
    std::string display;
    std::string session;
};
// Whether two display names are one display: the screen number is dropped and a local host
// ("", "unix", "localhost") is one host, so ":1", ":1.0" and "unix:1" agree and ":1" and ":2" do not.
bool sameDisplay(std::string_view a, std::string_view b);
// Whether a process at `process` works on the display of `session`: it names the same display;
// one whose environment names none (or cannot be read) counts when it is of the same login session.
// A session without a display of its own counts every process.
bool worksOn(const Place& process, const Place& session);
// One variable of a NUL-separated environment block (/proc/PID/environ); nothing when absent.
std::optional<std::string> environmentValue(std::string_view environment, std::string_view name);
// This process's place.
Place ownPlace(const std::filesystem::path& proc = "/proc");

// The names of the processes of `uid` that work on the display of `session` (see worksOn); with
// `wanted`, only the names it accepts (and only the environments of processes that have one are
// read).
std::vector<std::string> names(uid_t uid, const std::filesystem::path& proc, const Place& session,
                               const std::function<bool(std::string_view)>& wanted = {});
// This process's own uid, on this process's own display: a tool of the same account working on
// another X display (another seat, a nested or virtual server) is no neighbour of this session.
std::vector<std::string> names(const std::function<bool(std::string_view)>& wanted = {});
// The names one process's `comm` and NUL-separated `cmdline` give.
std::vector<std::string> namesOf(std::string_view comm, std::string_view cmdline);

} // namespace OwnProcesses

} // namespace morvane::platform
