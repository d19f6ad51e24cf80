/*
 * Checks the facts about machine, process and user that the program reads from the system. Parsers
 * get fixed text with known answers, while live calls are compared with what the process can ask
 * for directly, such as getpid(), or only held to bounds where the value differs by machine. The
 * directory and language tests go through a fixture that changes environment variables and puts
 * them back, because the environment belongs to the whole process and would leak into later tests.
 */
#include "Platform/Host/SystemInfo.hpp"

#include "Platform/Host/Files.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>
#include <unistd.h>

namespace SystemInfo = morvane::platform::SystemInfo;
namespace Files = morvane::platform::Files;
using morvane::testing::TemporaryDirectory;

TEST(SystemInfoTest, LiveFactsAreReadable) {
    EXPECT_FALSE(SystemInfo::hardwareModel().empty());
    EXPECT_FALSE(SystemInfo::hostName().empty());
    EXPECT_FALSE(SystemInfo::osVersion().empty());
    // The bound is 64 MiB in bytes. An answer in KiB would fail on a usual machine: 16 GiB would
    // read as 16777216, below 67108864.
    EXPECT_GT(SystemInfo::physicalMemory(), 64ull << 20);
    EXPECT_EQ(SystemInfo::processIdentifier(), ::getpid());
    // The test binary's name is longer than the 15 bytes /proc/self/comm keeps.
    EXPECT_EQ(SystemInfo::processName(), "PlatformPackageTests");
    auto exe = SystemInfo::executablePath();
    ASSERT_TRUE(exe);
    EXPECT_EQ(exe->filename(), "PlatformPackageTests");
    const std::string app = "93f07cbb50a34772b08866d508bb3904";
    // A host that yields no identifier skips these checks instead of failing.
    if (auto id = SystemInfo::machineIdentifier(app)) {
        // The form of a version 4 UUID without dashes: 32 lowercase hex digits, the 13th a 4 and
        // the 17th one of 8, 9, a or b.
        EXPECT_TRUE(std::regex_match(*id, std::regex("[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}"))) << *id;
        auto raw = Files::read("/etc/machine-id");
        if (raw) {
            EXPECT_EQ(raw->find(*id), std::string::npos) << "never the raw machine id";
        }
        EXPECT_NE(SystemInfo::machineIdentifier("00000000000000000000000000000000"), id) << "one id per application";
    }
}

// The values `systemd-id128 machine-id --app-specific=<application>` gives for that machine id.
TEST(SystemInfoTest, ApplicationSpecificIdentifierIsSystemdsDerivation) {
    const std::string machine = "0123456789abcdef0123456789abcdef";
    // Dashes and letter case don't matter: the third row is the first one's pair in dashed upper
    // case and gives the same identifier. Malformed ids give nothing: an empty one, 16 digits, a
    // "g" as last digit, 33 digits, or 32 good digits with the first dash one place too late.
    const struct {
        std::string machineId, applicationId;
        std::optional<std::string> expected;
    } cases[] = {
        {machine, "93f07cbb50a34772b08866d508bb3904", "7f210fba29ca40aa9dfb0ba223423423"},
        {machine, "00000000000000000000000000000000", "cab4ae52685f492eb3f8c6e2518cf4db"},
        {"01234567-89AB-CDEF-0123-456789ABCDEF", "93F07CBB-50A3-4772-B088-66D508BB3904", "7f210fba29ca40aa9dfb0ba223423423"},
        {"", "93f07cbb50a34772b08866d508bb3904", std::nullopt},
        {"0123456789abcdef", "93f07cbb50a34772b08866d508bb3904", std::nullopt},
        {"0123456789abcdef0123456789abcdeg", "93f07cbb50a34772b08866d508bb3904", std::nullopt},
        {"0123456789abcdef0123456789abcdef0", "93f07cbb50a34772b08866d508bb3904", std::nullopt},
        {"012345678-9abc-def0-1234-56789abcdef", "93f07cbb50a34772b08866d508bb3904", std::nullopt},
        {machine, "not an id", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SystemInfo::applicationSpecificIdentifier(c.machineId, c.applicationId), c.expected)
            << c.machineId << " / " << c.applicationId;
    }
}

TEST(SystemInfoTest, ParsesOsReleaseAndCpuInfo) {
    const char* osRelease =
        "NAME=\"Debian GNU/Linux\"\n"
        "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
        "VERSION_ID='12'\n"
        "ID=debian\n"
        "QUOTED=\"say \\\"hi\\\"\"\n";
    EXPECT_EQ(SystemInfo::osReleaseValue(osRelease, "PRETTY_NAME"), "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(SystemInfo::osReleaseValue(osRelease, "VERSION_ID"), "12");
    EXPECT_EQ(SystemInfo::osReleaseValue(osRelease, "ID"), "debian");
    EXPECT_EQ(SystemInfo::osReleaseValue(osRelease, "QUOTED"), "say \"hi\"");
    // The whole key must match: VERSION_ID begins with VERSION but is no answer for it.
    EXPECT_EQ(SystemInfo::osReleaseValue(osRelease, "VERSION"), std::nullopt);

    // The "model" line comes first and must not be taken for "model name". Of the two processors,
    // the first one's name is the answer.
    const char* cpuInfo =
        "processor\t: 0\n"
        "vendor_id\t: GenuineIntel\n"
        "model\t\t: 140\n"
        "model name\t: 11th Gen Intel(R) Core(TM) i7-1165G7 @ 2.80GHz\n"
        "processor\t: 1\n"
        "model name\t: second\n";
    EXPECT_EQ(SystemInfo::cpuInfoModelName(cpuInfo), "11th Gen Intel(R) Core(TM) i7-1165G7 @ 2.80GHz");
    EXPECT_EQ(SystemInfo::cpuInfoModelName("processor : 0\nBogoMIPS : 50\n"), std::nullopt);
}

// Offline is told by the routing tables: no default route means no address outside can answer.
TEST(SystemInfoTest, ADefaultRouteIsUpThroughAGatewayAndNotOnLoopback) {
    constexpr std::string_view v4Head = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    // The kernel writes IPv4 addresses here in hex with the bytes reversed, so the gateway
    // 0100A8C0 is 192.168.0.1. Flags 0003 join up (1) and gateway (2).
    constexpr std::string_view v4Default = "eth0\t00000000\t0100A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";
    constexpr std::string_view v4Local = "eth0\t0000A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n";
    // The same route with flags 0002: it has a gateway but isn't up, so it must not count.
    constexpr std::string_view v4DefaultDown = "eth0\t00000000\t0100A8C0\t0002\t0\t0\t100\t00000000\t0\t0\t0\n";
    // Destination and prefix length are zero as in a real default route, but the device is lo.
    constexpr std::string_view v6LoopbackReject =
        "00000000000000000000000000000000 00 00000000000000000000000000000000 00 00000000000000000000000000000000 ffffffff 00000001 00000000 00200200       lo\n";
    constexpr std::string_view v6Default =
        "00000000000000000000000000000000 00 00000000000000000000000000000000 00 fe800000000000000000000000000001 00000400 00000001 00000000 00450003     eth0\n";
    // Prefix length 40 is hex for 64: a link-local network, up but with no gateway.
    constexpr std::string_view v6Local =
        "fe800000000000000000000000000000 40 00000000000000000000000000000000 00 00000000000000000000000000000000 00000100 00000001 00000000 00000001     eth0\n";
    // A default route in either table is enough: the last row has only the header for IPv4 and is
    // online through IPv6 alone. Empty tables and a lone header line mean offline.
    const struct {
        std::string ipv4, ipv6;
        bool expected;
    } rows[] = {
        {"", "", false},
        {std::string(v4Head), "", false},
        {std::string(v4Head) + std::string(v4Default), "", true},
        {std::string(v4Head) + std::string(v4Local), std::string(v6Local), false},
        {std::string(v4Head) + std::string(v4DefaultDown), "", false},
        {std::string(v4Head), std::string(v6LoopbackReject), false},
        {std::string(v4Head), std::string(v6Local) + std::string(v6Default), true},
    };
    for (const auto& row : rows) EXPECT_EQ(SystemInfo::hasDefaultRoute(row.ipv4, row.ipv6), row.expected) << row.ipv4 << row.ipv6;
}

TEST(SystemInfoTest, ProcessLinesAndBootTime) {
    // A name may hold spaces and parentheses: the fields start after the last ")".
    const std::string line = "4321 (a) b (c)) S 17 4321 4300 34816 4321 4194560 1 2 3 4 5 6 7 8 20 0 1 0 98765 1 2 3\n";
    const auto parsed = SystemInfo::parseProcessStat(line);
    ASSERT_TRUE(parsed);
    // The start time is the 22nd field of the line with the pid as the first, so the 20th counted
    // from the state: 98765 here. Splitting the whole line at spaces would miscount, as this name
    // holds two of them.
    EXPECT_EQ(*parsed, (SystemInfo::ProcessStat{.name = "a) b (c)", .state = 'S', .parent = 17, .processGroup = 4321,
                                                .session = 4300, .startTicks = 98765}));
    // In turn: nothing at all, a name never closed, too few fields, and a parent that is no
    // number.
    for (const std::string bad : {"", "4321 (x S 1 2 3", "4321 (x) S 17 4321 4300", "4321 (x) S seventeen 4321 4300 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 0"}) {
        EXPECT_FALSE(SystemInfo::parseProcessStat(bad)) << bad;
    }
    EXPECT_EQ(SystemInfo::bootTimeOf("cpu  1 2 3\nintr 5 6 7\nctxt 99\nbtime 1767000000\nprocesses 10\n"), 1767000000.0);
    // A btime that can't be read gives no value, not a boot time of 0.
    EXPECT_FALSE(SystemInfo::bootTimeOf("cpu  1 2 3\nbtime x\n"));
    EXPECT_FALSE(SystemInfo::bootTimeOf("cpu  1 2 3\n"));

    // This process, as the system tells it.
    const auto self = SystemInfo::processStat(::getpid());
    ASSERT_TRUE(self);
    EXPECT_EQ(self->parent, ::getppid());
    EXPECT_EQ(self->session, ::getsid(0));
    // The kernel cuts this name to 15 bytes, here "PlatformPackage", while processName() above
    // must give it whole.
    EXPECT_EQ(self->name, std::string("PlatformPackageTests").substr(0, 15));
    const auto boot = SystemInfo::bootTime();
    const auto started = SystemInfo::processStartTime(::getpid());
    ASSERT_TRUE(boot);
    ASSERT_TRUE(started);
    const double now = static_cast<double>(std::time(nullptr));
    EXPECT_LT(*boot, now);
    EXPECT_GE(*started, *boot);
    // std::time() drops the fraction of the second, so a process started just now may seem to lie
    // up to a second ahead.
    EXPECT_LE(*started, now + 1);
    EXPECT_FALSE(SystemInfo::processStat(0));
    EXPECT_FALSE(SystemInfo::processStartTime(-1));
}

TEST(SystemInfoTest, LanguageTagsAndUserDirs) {
    // The underscore becomes a hyphen, and the charset after "." or the modifier after "@" is
    // dropped. C and POSIX name no language and give nothing.
    EXPECT_EQ(SystemInfo::languageTag("zh_CN.UTF-8"), "zh-CN");
    EXPECT_EQ(SystemInfo::languageTag("de_DE@euro"), "de-DE");
    EXPECT_EQ(SystemInfo::languageTag("en"), "en");
    EXPECT_EQ(SystemInfo::languageTag("C.UTF-8"), std::nullopt);
    EXPECT_EQ(SystemInfo::languageTag("POSIX"), std::nullopt);

    const char* userDirs =
        "# XDG_DESKTOP_DIR=\"$HOME/Wrong\"\n"
        "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
        "XDG_MUSIC_DIR=\"/srv/music\"\n"
        "XDG_PICTURES_DIR=\"$HOME\"\n";
    // The commented-out line above the real one must not match. $HOME is replaced by the home
    // folder passed in, and an absolute path stays as it is.
    EXPECT_EQ(SystemInfo::userDirsValue(userDirs, "XDG_DESKTOP_DIR", "/home/u"), "/home/u/Schreibtisch");
    EXPECT_EQ(SystemInfo::userDirsValue(userDirs, "XDG_MUSIC_DIR", "/home/u"), "/srv/music");
    EXPECT_EQ(SystemInfo::userDirsValue(userDirs, "XDG_PICTURES_DIR", "/home/u"), "/home/u");
    EXPECT_EQ(SystemInfo::userDirsValue(userDirs, "XDG_VIDEOS_DIR", "/home/u"), std::nullopt);
}

// Runs a body with environment variables set, restoring them afterwards.
class EnvironmentTest : public ::testing::Test {
protected:
    // A null value unsets the variable. Only the first call for a name saves its old value: the
    // directories test sets XDG_CONFIG_HOME three times, and saving each time would restore a path
    // of the test's own.
    void set(const char* name, const char* value) {
        if (!saved_.contains(name)) {
            const char* old = std::getenv(name);
            // Copied into a string at once, because the setenv() below may invalidate the pointer
            // getenv() gave.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    // GoogleTest calls this even after a failed ASSERT has left the test body, so the next test
    // still finds the old environment.
    void TearDown() override {
        for (auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }

private:
    // An empty optional stands for a variable that wasn't set, which differs from one set to an
    // empty string: the first is unset again, the second set to "".
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(EnvironmentTest, DirectoriesFollowTheXdgVariables) {
    set("HOME", "/home/u");
    set("TMPDIR", nullptr);
    set("XDG_DATA_HOME", nullptr);
    set("XDG_CONFIG_HOME", "relative/is/ignored");
    set("XDG_STATE_HOME", nullptr);
    set("XDG_CACHE_HOME", "");
    set("XDG_DESKTOP_DIR", nullptr);
    // Unset, empty and relative values all lead to the defaults: the relative XDG_CONFIG_HOME and
    // the empty XDG_CACHE_HOME count as if they weren't there.
    EXPECT_EQ(SystemInfo::temporaryDirectory(), "/tmp");
    EXPECT_EQ(SystemInfo::dataHome(), "/home/u/.local/share");
    EXPECT_EQ(SystemInfo::configHome(), "/home/u/.config");
    EXPECT_EQ(SystemInfo::stateHome(), "/home/u/.local/state");
    EXPECT_EQ(SystemInfo::cacheHome(), "/home/u/.cache");
    EXPECT_EQ(SystemInfo::desktopDirectory(), "/home/u/Desktop");

    TemporaryDirectory config;
    set("XDG_CONFIG_HOME", config.path().c_str());
    set("XDG_DESKTOP_DIR", "/srv/desk");
    EXPECT_EQ(SystemInfo::desktopDirectory(), "/srv/desk") << "no user-dirs.dirs: the variable";
    ASSERT_TRUE(Files::append(config / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/\"\n"));
    // XDG_DESKTOP_DIR still says /srv/desk, but an entry in the file comes before the variable.
    // The slash after $HOME is dropped.
    EXPECT_EQ(SystemInfo::desktopDirectory(), "/home/u") << "a Desktop turned off is home, as the tool says";
    ASSERT_TRUE(Files::replaceAtomically(config / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"));
    // The replaced file shows at the next call, so an answer must not be kept from the earlier
    // one.
    EXPECT_EQ(SystemInfo::desktopDirectory(), "/home/u/Bureau");

    set("TMPDIR", "/var/tmp");
    set("XDG_DATA_HOME", "/data");
    set("XDG_CONFIG_HOME", "/cfg");
    set("XDG_STATE_HOME", "/state");
    set("XDG_CACHE_HOME", "/cache");
    EXPECT_EQ(SystemInfo::temporaryDirectory(), "/var/tmp");
    EXPECT_EQ(SystemInfo::dataHome(), "/data");
    EXPECT_EQ(SystemInfo::configHome(), "/cfg");
    EXPECT_EQ(SystemInfo::stateHome(), "/state");
    EXPECT_EQ(SystemInfo::cacheHome(), "/cache");
}

TEST_F(EnvironmentTest, PreferredLanguagesFromLocaleVariables) {
    set("LC_ALL", nullptr);
    set("LC_MESSAGES", nullptr);
    set("LANG", "zh_CN.UTF-8");
    set("LANGUAGE", "ja_JP:en");
    // LANGUAGE comes first, in its own order, and the locale's language follows as the last
    // choice.
    EXPECT_EQ(SystemInfo::preferredLanguages(), (std::vector<std::string>{"ja-JP", "en", "zh-CN"}));
    set("LANG", "C.UTF-8");
    EXPECT_EQ(SystemInfo::preferredLanguages(), std::vector<std::string>{"en"}) << "the C locale is English; LANGUAGE counts only under a real locale";
    set("LANG", nullptr);
    EXPECT_EQ(SystemInfo::preferredLanguages(), std::vector<std::string>{"en"}) << "no locale at all is the C locale";
    set("LC_MESSAGES", "fr_FR.UTF-8");
    // LANG is still unset, so LC_MESSAGES alone supplies the real locale, and the LANGUAGE list
    // set at the start counts again.
    EXPECT_EQ(SystemInfo::preferredLanguages(), (std::vector<std::string>{"ja-JP", "en", "fr-FR"}));
}
