#include "Platform/Host/SystemInfo.hpp"

#include "Platform/Host/Files.hpp"
// The identifier is derived at every start (the log's session header), with our own digest so
// that a start never maps the crypto library (SHA256.hpp says why).
#include "Platform/Host/SHA256.hpp"

#include <errno.h> // program_invocation_short_name
#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <thread>

namespace morvane::platform::SystemInfo {
namespace {

constexpr std::string_view whitespace = " \t\r\n";

std::string_view trim(std::string_view text) {
    auto begin = text.find_first_not_of(whitespace);
    if (begin == std::string_view::npos) return {};
    auto end = text.find_last_not_of(whitespace);
    return text.substr(begin, end - begin + 1);
}

// 128 bits written as 32 hex digits, or as a UUID with dashes after digits 8, 12, 16 and 20.
std::optional<std::array<unsigned char, 16>> id128Bytes(std::string_view text) {
    const bool dashed = text.size() == 36;
    if (text.size() != 32 && !dashed) return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::array<unsigned char, 16> bytes{};
    std::size_t at = 0;
    for (std::size_t i = 0; i < 16; ++i) {
        if (dashed && (i == 4 || i == 6 || i == 8 || i == 10)) {
            if (text[at] != '-') return std::nullopt;
            ++at;
        }
        const int high = digit(text[at]), low = digit(text[at + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes[i] = static_cast<unsigned char>(high << 4 | low);
        at += 2;
    }
    return bytes;
}

std::optional<std::string> readTrimmed(const char* path) {
    auto content = Files::read(path, 1u << 20);
    if (!content) return std::nullopt;
    auto value = trim(*content);
    if (value.empty()) return std::nullopt;
    return std::string(value);
}

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

// Calls `visit(line)` for each line of `text`.
template <class Visit>
void forEachLine(std::string_view text, Visit visit) {
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (visit(line)) return;
        if (end == std::string_view::npos) return;
        text.remove_prefix(end + 1);
    }
}

// Undoes the shell quoting of an os-release or user-dirs value: "…" or '…', with \-escapes inside
// double quotes.
std::string unquote(std::string_view value) {
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
        return std::string(value.substr(1, value.size() - 2));
    }
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
        std::string out;
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '\\' && i + 1 < value.size()) ++i;
            out += value[i];
        }
        return out;
    }
    return std::string(value);
}

std::optional<std::string> osRelease(std::string_view key) {
    auto text = Files::read("/etc/os-release", 1u << 20);
    if (!text) text = Files::read("/usr/lib/os-release", 1u << 20);
    if (!text) return std::nullopt;
    return osReleaseValue(*text, key);
}

} // namespace

std::optional<std::string> osReleaseValue(std::string_view text, std::string_view key) {
    std::optional<std::string> found;
    forEachLine(text, [&](std::string_view line) {
        line = trim(line);
        if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=') {
            auto value = unquote(trim(line.substr(key.size() + 1)));
            if (!value.empty()) found = std::move(value);
            return true;
        }
        return false;
    });
    return found;
}

std::optional<std::string> cpuInfoModelName(std::string_view text) {
    std::optional<std::string> found;
    forEachLine(text, [&](std::string_view line) {
        auto colon = line.find(':');
        if (colon == std::string_view::npos || trim(line.substr(0, colon)) != "model name") return false;
        auto value = trim(line.substr(colon + 1));
        if (!value.empty()) found = std::string(value);
        return true;
    });
    return found;
}

std::optional<std::string> languageTag(std::string_view locale) {
    // language[_territory][.codeset][@modifier]
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty() || locale == "C" || locale == "POSIX") return std::nullopt;
    std::string tag(locale);
    for (char& c : tag) {
        if (c == '_') c = '-';
    }
    return tag;
}

std::optional<std::filesystem::path> userDirsValue(std::string_view text, std::string_view key,
                                                   const std::filesystem::path& home) {
    std::optional<std::filesystem::path> found;
    forEachLine(text, [&](std::string_view line) {
        line = trim(line);
        if (line.starts_with('#') || !line.starts_with(key) || line.size() <= key.size() || line[key.size()] != '=') {
            return false;
        }
        std::string value = unquote(trim(line.substr(key.size() + 1)));
        if (value == "$HOME" || value == "$HOME/") {
            found = home;
        } else if (value.starts_with("$HOME/")) {
            found = home / value.substr(6);
        } else if (value.starts_with('/')) {
            found = std::filesystem::path(value);
        }
        return true;
    });
    return found;
}

std::string hardwareModel() {
    if (auto name = readTrimmed("/sys/class/dmi/id/product_name")) return *name;
    return "Linux";
}

std::optional<std::string> machineIdentifier(std::string_view applicationId) {
    // Older systems keep the identifier only where D-Bus put it.
    auto id = readTrimmed("/etc/machine-id");
    if (!id) id = readTrimmed("/var/lib/dbus/machine-id");
    if (!id) return std::nullopt;
    return applicationSpecificIdentifier(*id, applicationId);
}

std::optional<std::string> applicationSpecificIdentifier(std::string_view machineId, std::string_view applicationId) {
    const auto key = id128Bytes(machineId);
    const auto message = id128Bytes(applicationId);
    if (!key || !message) return std::nullopt;
    // HMAC-SHA-256 (RFC 2104); the key is the 16 bytes of an id, shorter than the 64-byte block.
    if (key->size() > SHA256::blockSize) return std::nullopt;
    std::array<std::uint8_t, SHA256::blockSize> innerPad{}, outerPad{};
    for (std::size_t i = 0; i < SHA256::blockSize; ++i) {
        const unsigned char k = i < key->size() ? static_cast<unsigned char>((*key)[i]) : 0;
        innerPad[i] = static_cast<std::uint8_t>(k ^ 0x36);
        outerPad[i] = static_cast<std::uint8_t>(k ^ 0x5c);
    }
    SHA256 innerHash;
    innerHash.update(innerPad);
    innerHash.update(std::span(reinterpret_cast<const std::uint8_t*>(message->data()), message->size()));
    const SHA256::Digest inner = innerHash.finish();
    SHA256 outerHash;
    outerHash.update(outerPad);
    outerHash.update(inner);
    SHA256::Digest digest = outerHash.finish();
    digest[6] = static_cast<unsigned char>((digest[6] & 0x0F) | 0x40); // version 4
    digest[8] = static_cast<unsigned char>((digest[8] & 0x3F) | 0x80); // RFC 4122 variant
    static constexpr char hex[] = "0123456789abcdef";
    std::string result;
    result.reserve(32);
    for (int i = 0; i < 16; ++i) {
        result += hex[digest[i] >> 4];
        result += hex[digest[i] & 0x0F];
    }
    return result;
}

std::string hostName() {
    char buffer[256] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0) return "localhost";
    return buffer;
}

std::optional<std::string> osVersionIdentifier() { return osRelease("VERSION_ID"); }

std::string osVersion() {
    if (auto pretty = osRelease("PRETTY_NAME")) return *pretty;
    if (auto id = osVersionIdentifier()) return *id;
    utsname names{};
    if (::uname(&names) == 0) return std::string(names.sysname) + " " + names.release;
    return "Linux";
}

bool hasDefaultRoute(std::string_view ipv4Routes, std::string_view ipv6Routes) {
    constexpr unsigned long up = 0x0001, gateway = 0x0002, reject = 0x0200;
    const auto lines = [](std::string_view text, const auto& each) {
        while (!text.empty()) {
            const auto end = text.find('\n');
            each(text.substr(0, end));
            if (end == std::string_view::npos) break;
            text.remove_prefix(end + 1);
        }
    };
    const auto fields = [](std::string_view line) {
        std::vector<std::string_view> out;
        std::size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
            const std::size_t start = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
            if (i > start) out.push_back(line.substr(start, i - start));
        }
        return out;
    };
    const auto hex = [](std::string_view text) {
        unsigned long value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
        return error == std::errc() && end == text.data() + text.size() ? std::optional<unsigned long>(value) : std::nullopt;
    };
    bool found = false;
    // Iface Destination Gateway Flags ...: a default route is destination 0, up, through a gateway.
    lines(ipv4Routes, [&](std::string_view line) {
        const auto f = fields(line);
        if (f.size() < 4 || f[0] == "Iface" || f[1] != "00000000") return;
        const auto flags = hex(f[3]);
        if (flags && (*flags & up) && (*flags & gateway) && !(*flags & reject)) found = true;
    });
    // Destination PrefixLength Source SourcePrefix NextHop Metric RefCount Use Flags Iface: ::/0,
    // up, not a reject route and not on the loopback device (the kernel keeps one there).
    lines(ipv6Routes, [&](std::string_view line) {
        const auto f = fields(line);
        if (f.size() < 10 || f[0] != std::string_view("00000000000000000000000000000000") || f[1] != "00" || f[9] == "lo") return;
        const auto flags = hex(f[8]);
        if (flags && (*flags & up) && !(*flags & reject)) found = true;
    });
    return found;
}

bool hasDefaultNetworkRoute() {
    const auto ipv4 = Files::read("/proc/net/route", 1u << 20);
    const auto ipv6 = Files::read("/proc/net/ipv6_route", 1u << 20);
    return hasDefaultRoute(ipv4 ? *ipv4 : std::string(), ipv6 ? *ipv6 : std::string());
}

std::string kernelRelease() {
    utsname names{};
    if (::uname(&names) != 0) return "unknown";
    return names.release;
}

std::optional<std::string> cpuBrand() {
    auto text = Files::read("/proc/cpuinfo", 16u << 20);
    if (!text) return std::nullopt;
    return cpuInfoModelName(*text);
}

std::string machineArchitecture() {
    utsname names{};
    if (::uname(&names) != 0) return "unknown";
    return names.machine;
}

std::uint64_t physicalMemory() {
    struct sysinfo info {};
    if (::sysinfo(&info) != 0) return 0;
    return static_cast<std::uint64_t>(info.totalram) * info.mem_unit;
}

std::uint32_t processorCount() {
    unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

namespace {
// getpid is a system call each time, and the taps ask on every event; a forked child learns its
// own before it runs anything of ours.
std::atomic<pid_t> ownPid{0};
void forgetOwnPid() { ownPid.store(0, std::memory_order_relaxed); }
} // namespace

std::optional<ProcessStat> parseProcessStat(std::string_view line) {
    // pid (name) state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime
    // cutime cstime priority nice threads itrealvalue starttime ...: the name is in parentheses and
    // may hold anything, so the fields start after the last ')'.
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
    std::array<std::string_view, 20> fields{};
    std::size_t count = 0, at = close + 1;
    while (count < fields.size() && at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\n')) ++at;
        std::size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\n') ++end;
        if (end > at) fields[count++] = line.substr(at, end - at);
        at = end;
    }
    if (count < fields.size() || fields[0].size() != 1) return std::nullopt;
    const auto number = [](std::string_view text, auto& out) {
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
        return error == std::errc() && end == text.data() + text.size();
    };
    ProcessStat stat;
    stat.name = std::string(line.substr(open + 1, close - open - 1));
    stat.state = fields[0][0];
    if (!number(fields[1], stat.parent) || !number(fields[2], stat.processGroup) || !number(fields[3], stat.session) ||
        !number(fields[19], stat.startTicks)) {
        return std::nullopt;
    }
    return stat;
}

std::optional<ProcessStat> processStat(pid_t pid) {
    if (pid <= 0) return std::nullopt;
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // The line is a few hundred bytes; what is needed lies well inside the first kilobyte.
    char buffer[1024];
    std::size_t filled = 0;
    while (filled < sizeof buffer) {
        const ssize_t n = ::read(fd, buffer + filled, sizeof buffer - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        filled += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return parseProcessStat(std::string_view(buffer, filled));
}

std::optional<double> bootTimeOf(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        if (line.starts_with("btime ")) {
            long long seconds = 0;
            const std::string_view value = line.substr(6);
            const auto [stop, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
            if (error == std::errc() && stop != value.data() && seconds > 0) return static_cast<double>(seconds);
            return std::nullopt;
        }
        at = end + 1;
    }
    return std::nullopt;
}

std::optional<double> bootTime() {
    static const std::optional<double> boot = [] {
        const auto text = Files::read("/proc/stat", 16u << 20);
        return text ? bootTimeOf(*text) : std::nullopt;
    }();
    return boot;
}

std::optional<double> processStartTime(const ProcessStat& stat) {
    const auto boot = bootTime();
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    if (!boot || perSecond <= 0) return std::nullopt;
    return *boot + static_cast<double>(stat.startTicks) / static_cast<double>(perSecond);
}

std::optional<double> processStartTime(pid_t pid) {
    const auto stat = processStat(pid);
    return stat ? processStartTime(*stat) : std::nullopt;
}

pid_t processIdentifier() {
    pid_t pid = ownPid.load(std::memory_order_relaxed);
    if (pid != 0) return pid;
    static const bool registered = [] { return ::pthread_atfork(nullptr, nullptr, forgetOwnPid) == 0; }();
    (void)registered;
    pid = ::getpid();
    ownPid.store(pid, std::memory_order_relaxed);
    return pid;
}

std::optional<std::filesystem::path> executablePath() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || path.empty()) return std::nullopt;
    // Once the running file is replaced or removed (an upgrade, the updater swapping the install
    // tree, a rebuild), the link reads with " (deleted)" after the path. The program's path is
    // still the one without it, whether a new version stands there or nothing does; a file really
    // named with the suffix is kept as it is.
    constexpr std::string_view deleted = " (deleted)";
    const auto& text = path.native();
    if (text.ends_with(deleted) && !std::filesystem::exists(path, error)) return text.substr(0, text.size() - deleted.size());
    return path;
}

std::string processName() { return program_invocation_short_name; }

std::filesystem::path temporaryDirectory() {
    if (auto dir = environment("TMPDIR")) return *dir;
    return "/tmp";
}

namespace {

// The user's password-database entry, read into `entry` and `buffer` with getpwuid_r: no static
// storage shared with other threads.
const passwd* ownPasswordEntry(passwd& entry, std::span<char> buffer) {
    passwd* result = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) != 0) return nullptr;
    return result;
}

} // namespace

std::filesystem::path homeDirectory() {
    if (auto home = environment("HOME")) return *home;
    passwd entry{};
    char buffer[4096];
    if (const passwd* own = ownPasswordEntry(entry, buffer); own && own->pw_dir) return own->pw_dir;
    return "/";
}

std::vector<std::string> listedShells(const std::filesystem::path& shellsFile) {
    std::vector<std::string> shells;
    const auto text = Files::read(shellsFile, 1u << 20);
    if (!text) return shells;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const std::string_view line = trim(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!line.empty() && !line.starts_with('#')) shells.emplace_back(line);
    }
    return shells;
}

std::optional<std::string> passwordShell() {
    passwd entry{};
    char buffer[4096];
    if (const passwd* own = ownPasswordEntry(entry, buffer); own && own->pw_shell && *own->pw_shell) {
        return std::string(own->pw_shell);
    }
    return std::nullopt;
}

std::filesystem::path dataHome() {
    // Relative values are invalid for every XDG variable and are ignored.
    if (auto dir = environment("XDG_DATA_HOME"); dir && dir->starts_with('/')) return *dir;
    return homeDirectory() / ".local" / "share";
}

std::filesystem::path configHome() {
    if (auto dir = environment("XDG_CONFIG_HOME"); dir && dir->starts_with('/')) return *dir;
    return homeDirectory() / ".config";
}

std::filesystem::path stateHome() {
    if (auto dir = environment("XDG_STATE_HOME"); dir && dir->starts_with('/')) return *dir;
    return homeDirectory() / ".local" / "state";
}

std::filesystem::path cacheHome() {
    if (auto dir = environment("XDG_CACHE_HOME"); dir && dir->starts_with('/')) return *dir;
    return homeDirectory() / ".cache";
}

std::filesystem::path desktopDirectory() {
    // What `xdg-user-dir DESKTOP` answers: the folder user-dirs.dirs names, else an absolute
    // $XDG_DESKTOP_DIR, else ~/Desktop.
    const auto home = homeDirectory();
    // The desktop's own file: never waited on as a FIFO, read only as a plain file within its bound.
    if (auto text = Files::readRegular(configHome() / "user-dirs.dirs", 1u << 20)) {
        if (auto dir = userDirsValue(*text, "XDG_DESKTOP_DIR", home)) return *dir;
    }
    if (auto dir = environment("XDG_DESKTOP_DIR"); dir && dir->starts_with('/')) return *dir;
    return home / "Desktop";
}

std::vector<std::string> preferredLanguages() {
    std::vector<std::string> tags;
    auto add = [&](std::string_view locale) {
        if (auto tag = languageTag(locale); tag && std::find(tags.begin(), tags.end(), *tag) == tags.end()) {
            tags.push_back(*tag);
        }
    };
    // GNU's order: LANGUAGE, a colon-separated priority list, then the message locale (LC_ALL,
    // LC_MESSAGES, LANG). As gettext does, LANGUAGE counts only under a real locale: the C and POSIX
    // locales (and no locale at all, which is C) mean untranslated English text.
    std::optional<std::string> locale = environment("LC_ALL");
    if (!locale) locale = environment("LC_MESSAGES");
    if (!locale) locale = environment("LANG");
    if (!locale || !languageTag(*locale)) return {"en"};
    if (auto list = environment("LANGUAGE")) {
        std::string_view rest = *list;
        while (!rest.empty()) {
            auto colon = rest.find(':');
            add(rest.substr(0, colon));
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    add(*locale);
    // gettext falls back to the untranslated (C locale, English) text after the last entry, so a
    // German or French desktop reads English rather than whatever a caller picks for "no match".
    if (std::find(tags.begin(), tags.end(), "en") == tags.end()) tags.push_back("en");
    return tags;
}

} // namespace morvane::platform::SystemInfo
