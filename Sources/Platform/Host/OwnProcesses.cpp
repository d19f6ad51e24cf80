/*
 * Collects the names of one user's running processes from /proc. A scan opens each numbered
 * directory, checks its owner, derives names from `comm` and `cmdline`, filters them and, when a
 * session is given, drops the process unless its display or login session fits. Parsing of command
 * lines, display names and environment blocks works on plain strings, apart from the scan. Names
 * are merged over the processes and come back sorted, without duplicates.
 */
#include "Platform/Host/OwnProcesses.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <string>
#include <unordered_set>

namespace morvane::platform {

namespace {

std::string_view fileName(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// An exact name such as "bash" leaves an empty rest, for which all_of is true; "python3-config"
// leaves "3-config" and fails at the dash.
bool isInterpreter(std::string_view name) {
    static constexpr std::array<std::string_view, 9> interpreters{"python", "ruby", "perl", "node", "sh", "bash", "dash", "zsh", "env"};
    // "python3.11" is python; "shotwell" is not sh.
    return std::ranges::any_of(interpreters, [&](std::string_view i) {
        if (!name.starts_with(i)) return false;
        const auto rest = name.substr(i.size());
        return std::ranges::all_of(rest, [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.'; });
    });
}

// A small file of /proc read whole (at most `limit` bytes); empty when it cannot be read.
std::string readSmall(int directory, const char* name, std::size_t limit) {
    const int fd = ::openat(directory, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string out(limit, '\0');
    std::size_t got = 0;
    // One read may return less than asked, so reading goes on to the end of file, an error or the
    // limit; what came before an error is kept.
    while (got < limit) {
        const auto n = ::read(fd, out.data() + got, limit - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    out.resize(got);
    return out;
}

// The first line of a small file, without its line break.
std::string trimmedLine(std::string text) {
    if (const auto end = text.find('\n'); end != std::string::npos) text.resize(end);
    return text;
}

} // namespace

// A `comm` of "python3" with the arguments "/usr/bin/python3", "-u", "/opt/tool" gives "python3"
// and "tool": the program's file name equals `comm` and is added once.
std::vector<std::string> OwnProcesses::namesOf(std::string_view comm, std::string_view cmdline) {
    std::vector<std::string> out;
    const auto add = [&](std::string_view name) {
        if (!name.empty() && std::ranges::find(out, name) == out.end()) out.emplace_back(name);
    };
    while (!comm.empty() && (comm.back() == '\n' || comm.back() == '\0')) comm.remove_suffix(1);
    add(comm);
    std::vector<std::string_view> arguments;
    std::size_t start = 0;
    // The last argument may lack its NUL when the block was cut, hence the min; stepping past a
    // final NUL ends the loop without an empty extra argument.
    while (start < cmdline.size() && arguments.size() < 8) {
        const auto end = std::min(cmdline.find('\0', start), cmdline.size());
        arguments.push_back(cmdline.substr(start, end - start));
        start = end + 1;
    }
    // Kernel threads have an empty cmdline: `comm` is all they give.
    if (arguments.empty()) return out;
    const auto program = fileName(arguments[0]);
    add(program);
    if (!isInterpreter(program)) return out;
    // The first argument that is not an option is the script ("python3 -u /usr/bin/tool").
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i].empty() || arguments[i].front() == '-') continue;
        const auto script = fileName(arguments[i]);
        // With "env python3 /opt/tool" the first candidate is itself an interpreter, so the search
        // moves on and finds "tool".
        if (!isInterpreter(script)) {
            add(script);
            break;
        }
    }
    return out;
}

namespace {

// The names of the processes of `uid`; with `wanted`, only those it accepts; with a session, only
// of the processes working on its display (whose environment is read only when one of their
// names is wanted: the common case reads nothing more than the names).
std::vector<std::string> listNames(uid_t uid, const std::filesystem::path& proc, const OwnProcesses::Place* session,
                                   const std::function<bool(std::string_view)>& wanted) {
    std::unordered_set<std::string> seen;
    DIR* listing = ::opendir(proc.c_str());
    if (!listing) return {};
    const int root = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        const char* name = entry->d_name;
        // Process directories are named by their pid; this skips entries such as "self" and
        // "meminfo".
        if (*name < '1' || *name > '9') continue;
        // The process's files are all read through this one descriptor, so a pid reused meanwhile
        // cannot mix two processes' data: reads for the ended one fail.
        const int directory = ::openat(root, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (directory < 0) continue;
        struct stat owner {};
        if (::fstat(directory, &owner) == 0 && owner.st_uid == uid) {
            auto names = OwnProcesses::namesOf(readSmall(directory, "comm", 64), readSmall(directory, "cmdline", 1024));
            if (wanted) std::erase_if(names, [&](const std::string& n) { return !wanted(n); });
            if (!names.empty() && session) {
                const auto environment = readSmall(directory, "environ", 64 * 1024);
                const OwnProcesses::Place place{OwnProcesses::environmentValue(environment, "DISPLAY").value_or(""),
                                                trimmedLine(readSmall(directory, "sessionid", 32))};
                // An unreadable environment gives an empty display here, which leaves the decision
                // to the session id.
                if (!OwnProcesses::worksOn(place, *session)) names.clear();
            }
            for (auto& n : names) seen.insert(std::move(n));
        }
        ::close(directory);
    }
    ::closedir(listing);
    std::vector<std::string> out(seen.begin(), seen.end());
    // The set has no fixed order; sorting makes equal scans give equal lists.
    std::ranges::sort(out);
    return out;
}

// "host:display.screen" as (local or the host, the display number).
std::pair<std::string_view, std::string_view> displayParts(std::string_view name) {
    // "far:10.0" gives ("far", "10") and "unix:1" gives ("", "1"). The results are views into the
    // text behind `name`, which must outlive them.
    const auto colon = name.rfind(':');
    if (colon == std::string_view::npos) return {name, {}};
    std::string_view host = name.substr(0, colon);
    std::string_view number = name.substr(colon + 1);
    if (const auto dot = number.find('.'); dot != std::string_view::npos) number = number.substr(0, dot);
    if (host == "unix" || host == "localhost") host = {};
    return {host, number};
}

} // namespace

std::vector<std::string> OwnProcesses::names(uid_t uid, const std::filesystem::path& proc) { return listNames(uid, proc, nullptr, {}); }

std::vector<std::string> OwnProcesses::names(uid_t uid, const std::filesystem::path& proc, const Place& session,
                                             const std::function<bool(std::string_view)>& wanted) {
    return listNames(uid, proc, &session, wanted);
}

bool OwnProcesses::sameDisplay(std::string_view a, std::string_view b) {
    const auto [hostA, numberA] = displayParts(a);
    const auto [hostB, numberB] = displayParts(b);
    // A name without a colon has no number and equals nothing, not even itself.
    return !numberA.empty() && hostA == hostB && numberA == numberB;
}

bool OwnProcesses::worksOn(const Place& process, const Place& session) {
    if (session.display.empty()) return true;
    // A display named by the process settles it alone: a matching login session does not make up
    // for a different display.
    if (!process.display.empty()) return sameDisplay(process.display, session.display);
    return !process.session.empty() && process.session == session.session;
}

std::optional<std::string> OwnProcesses::environmentValue(std::string_view environment, std::string_view name) {
    std::size_t start = 0;
    while (start < environment.size()) {
        const auto end = std::min(environment.find('\0', start), environment.size());
        const auto entry = environment.substr(start, end - start);
        // The '=' must follow at once: looking for DISPLAY, "DISPLAY_X=1" has '_' at index 7 and
        // is passed over. "DISPLAY=" gives an empty string, not nothing.
        if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') {
            return std::string(entry.substr(name.size() + 1));
        }
        start = end + 1;
    }
    return std::nullopt;
}

OwnProcesses::Place OwnProcesses::ownPlace(const std::filesystem::path& proc) {
    Place place;
    if (const char* display = std::getenv("DISPLAY")) place.display = display;
    const int self = ::open((proc / "self").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (self >= 0) {
        place.session = trimmedLine(readSmall(self, "sessionid", 32));
        ::close(self);
    }
    return place;
}

std::vector<std::string> OwnProcesses::names(const std::function<bool(std::string_view)>& wanted) {
    const Place own = ownPlace();
    // Without a display of its own every process counts: nothing more to read of theirs.
    if (own.display.empty()) return listNames(::getuid(), "/proc", nullptr, wanted);
    return names(::getuid(), "/proc", own, wanted);
}

} // namespace morvane::platform
