#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::platform {

// Facts about this machine, this user and this process. Each call reads its source afresh (but
// for the boot time, which is read once); callers that need a fact often cache it. Nothing here
// fails: a fact that cannot be read has a stated fallback or is none.
namespace SystemInfo {

// The DMI product name ("ThinkPad X1 Carbon Gen 9"), else "Linux".
std::string hardwareModel();
// The machine's identifier as one application sees it, 32 lower-case hex digits: derived from
// /etc/machine-id (else /var/lib/dbus/machine-id) by applicationSpecificIdentifier, so the raw
// machine id, which is to be kept confidential, is never shown or stored. `applicationId` is the
// application's own fixed 128-bit id in 32 hex digits. None when the machine id is missing or is
// not 128 bits in hex.
std::optional<std::string> machineIdentifier(std::string_view applicationId);
// HMAC-SHA256 keyed by the 128-bit machine id over the 128-bit application id, cut to 128 bits
// and marked as a random (version 4) UUID: what systemd's application-specific machine ids are,
// so that `systemd-id128 machine-id --app-specific=<id>` answers the same. Both ids as 32 hex
// digits (a dashed UUID form is accepted too); none when either is not.
std::optional<std::string> applicationSpecificIdentifier(std::string_view machineId, std::string_view applicationId);
std::string hostName();
// The distribution's human-readable name ("Debian GNU/Linux 12 (bookworm)"); else its
// VERSION_ID; else the kernel's name and release ("Linux 6.1.0").
std::string osVersion();
// Whether this machine has a default route (IPv4 from /proc/net/route, IPv6 from
// /proc/net/ipv6_route): without one no address on the internet can be reached, whatever a
// browser is given. The texts of those two files; either may be empty.
bool hasDefaultRoute(std::string_view ipv4Routes, std::string_view ipv6Routes);
// The same, read from the running system's tables (cheap: two small files, no network traffic).
bool hasDefaultNetworkRoute();
// The running kernel's release as uname gives it ("6.1.0-13-amd64"); "unknown" when it cannot
// be read.
std::string kernelRelease();
// VERSION_ID of /etc/os-release ("12"); none when absent.
std::optional<std::string> osVersionIdentifier();
// The first "model name" of /proc/cpuinfo; none when absent (some ARM kernels).
std::optional<std::string> cpuBrand();
// The machine architecture ("x86_64", "aarch64").
std::string machineArchitecture();
// Total physical memory in bytes.
std::uint64_t physicalMemory();
std::uint32_t processorCount();

// The fields of a process's line in /proc/<pid>/stat that this program reads.
struct ProcessStat {
    std::string name; // the command name, as the kernel keeps it (short, may hold spaces)
    char state = 0;
    pid_t parent = 0;
    pid_t processGroup = 0;
    pid_t session = 0;
    // When it started, in clock ticks after the machine booted.
    unsigned long long startTicks = 0;
    bool operator==(const ProcessStat&) const = default;
};
// A process of this machine; none when it is gone (or its line cannot be read). One read of one
// small file: process walks and application lookups ask for many.
std::optional<ProcessStat> processStat(pid_t pid);
// When the machine booted, seconds since the epoch (the "btime" of /proc/stat). Read once: start
// times worked out from it stay the same for a process however the clock is set meanwhile, and
// the file is long (a line for every interrupt) and made anew at each read.
std::optional<double> bootTime();
// When a process started, seconds since the epoch; none when it is gone (or the boot time is
// unknown). The second form is for a caller that has read the process's line already.
std::optional<double> processStartTime(pid_t pid);
std::optional<double> processStartTime(const ProcessStat& stat);

pid_t processIdentifier();
// The running program (/proc/self/exe resolved), by the path it was started from also after its
// file was replaced or removed; none when unreadable.
std::optional<std::filesystem::path> executablePath();
// The program's name as started, untruncated (unlike /proc/self/comm).
std::string processName();

// $TMPDIR when set and non-empty, else /tmp.
std::filesystem::path temporaryDirectory();
// $HOME, else the password database's home, else /.
std::filesystem::path homeDirectory();
// The login shell of the user's password-database entry; none when it names none.
std::optional<std::string> passwordShell();
// The login shells a shells file (/etc/shells) lists, one path a line; blank lines and comments
// are skipped. Empty when the file cannot be read.
std::vector<std::string> listedShells(const std::filesystem::path& shellsFile);
// $XDG_DATA_HOME when absolute, else ~/.local/share.
std::filesystem::path dataHome();
// $XDG_CONFIG_HOME when absolute, else ~/.config.
std::filesystem::path configHome();
// $XDG_STATE_HOME when absolute, else ~/.local/state.
std::filesystem::path stateHome();
// $XDG_CACHE_HOME when absolute, else ~/.cache.
std::filesystem::path cacheHome();
// The Desktop folder as `xdg-user-dir DESKTOP` names it: XDG_DESKTOP_DIR of
// $XDG_CONFIG_HOME/user-dirs.dirs (read here directly rather than through a child process), else
// an absolute $XDG_DESKTOP_DIR, else ~/Desktop.
std::filesystem::path desktopDirectory();

// The user's languages from $LANGUAGE, $LC_ALL, $LC_MESSAGES and $LANG, in order of preference,
// as language tags ("zh-CN", "en"); the C and POSIX locales (or none set) give English alone.
std::vector<std::string> preferredLanguages();

// Parsers of the files above, exposed for tests.
std::optional<std::string> osReleaseValue(std::string_view osReleaseText, std::string_view key);
std::optional<std::string> cpuInfoModelName(std::string_view cpuInfoText);
std::optional<ProcessStat> parseProcessStat(std::string_view statLine);
std::optional<double> bootTimeOf(std::string_view procStatText);
std::optional<std::string> languageTag(std::string_view localeName);
// The value of `key` in a user-dirs.dirs text, with a leading "$HOME" expanded to `home`.
std::optional<std::filesystem::path> userDirsValue(std::string_view userDirsText, std::string_view key,
                                                   const std::filesystem::path& home);

} // namespace SystemInfo
} // namespace morvane::platform
