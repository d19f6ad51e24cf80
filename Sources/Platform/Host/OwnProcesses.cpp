#include "Platform/Host/OwnProcesses.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <unordered_set>

namespace morvane::platform {

namespace {

std::string_view fileName(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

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
    while (got < limit) {
        const auto n = ::read(fd, out.data() + got, limit - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    out.resize(got);
    return out;
}

} // namespace

std::vector<std::string> OwnProcesses::namesOf(std::string_view comm, std::string_view cmdline) {
    std::vector<std::string> out;
    const auto add = [&](std::string_view name) {
        if (!name.empty() && std::ranges::find(out, name) == out.end()) out.emplace_back(name);
    };
    while (!comm.empty() && (comm.back() == '\n' || comm.back() == '\0')) comm.remove_suffix(1);
    add(comm);
    std::vector<std::string_view> arguments;
    std::size_t start = 0;
    while (start < cmdline.size() && arguments.size() < 8) {
        const auto end = std::min(cmdline.find('\0', start), cmdline.size());
        arguments.push_back(cmdline.substr(start, end - start));
        start = end + 1;
    }
    if (arguments.empty()) return out;
    const auto program = fileName(arguments[0]);
    add(program);
    if (!isInterpreter(program)) return out;
    // The first argument that is not an option is the script ("python3 -u /usr/bin/tool").
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i].empty() || arguments[i].front() == '-') continue;
        const auto script = fileName(arguments[i]);
        if (!isInterpreter(script)) {
            add(script);
            break;
        }
    }
    return out;
}

std::vector<std::string> OwnProcesses::names(uid_t uid, const std::filesystem::path& proc) {
    std::unordered_set<std::string> seen;
    DIR* listing = ::opendir(proc.c_str());
    if (!listing) return {};
    const int root = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        const char* name = entry->d_name;
        if (*name < '1' || *name > '9') continue;
        const int directory = ::openat(root, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (directory < 0) continue;
        struct stat owner {};
        if (::fstat(directory, &owner) == 0 && owner.st_uid == uid) {
            const auto comm = readSmall(directory, "comm", 64);
            const auto cmdline = readSmall(directory, "cmdline", 1024);
            for (auto& n : namesOf(comm, cmdline)) seen.insert(std::move(n));
        }
        ::close(directory);
    }
    ::closedir(listing);
    std::vector<std::string> out(seen.begin(), seen.end());
    std::ranges::sort(out);
    return out;
}

std::vector<std::string> OwnProcesses::names() { return names(::getuid()); }

} // namespace morvane::platform
