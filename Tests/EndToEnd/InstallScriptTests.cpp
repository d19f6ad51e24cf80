// What scripts/setup installs and what scripts/install says about the desktop's caches: a file
// manager, xdg-open and gio open find Fenro for its files only through the application cache
// update-desktop-database makes, so setup installs its package and install says so when it is
// missing instead of going on without a word.
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace morvane {
namespace {

namespace fs = std::filesystem;

std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    std::array<char, 512> chunk{};
    while (std::fgets(chunk.data(), chunk.size(), pipe)) out += chunk.data();
    pclose(pipe);
    return out;
}

TEST(SetupScript, InstallsWhatMakesTheDesktopsApplicationCache) {
    // Nothing installed: every package it would install, one a line.
    const auto missing = run("FENRO_SETUP_INSTALLED='' bash '" FENRO_SOURCE_DIR "/scripts/setup' --list");
    std::istringstream lines(missing);
    bool listed = false;
    for (std::string line; std::getline(lines, line);) listed = listed || line == "desktop-file-utils";
    EXPECT_TRUE(listed) << missing;
}

TEST(InstallScript, SaysWhenTheDesktopsCachesCannotBeMade) {
    struct Case {
        bool toolsThere;
        bool madeCache;
    };
    for (const auto& c : {Case{false, true}, Case{true, true}, Case{true, false}}) {
        SCOPED_TRACE(std::string(c.toolsThere ? "tools" : "no tools") + (c.madeCache ? ", new cache" : ", cache there"));
        testing::TemporaryDirectory home;
        const fs::path prefix = home.path() / ".local";
        const fs::path bin = home.path() / "bin";
        const fs::path manifest = home.path() / "manifest.txt";
        fs::create_directories(prefix / "share/applications");
        fs::create_directories(bin);
        std::ofstream(manifest) << "";
        if (c.toolsThere) {
            for (const char* tool : {"update-desktop-database", "update-mime-database"}) {
                const fs::path stub = bin / tool;
                std::ofstream(stub) << "#!/bin/sh\necho \"$0 $*\" >> '" << (home.path() / "ran.txt").string() << "'\n";
                fs::permissions(stub, fs::perms::owner_all);
            }
        }
        // Only the stubs on the path: the machine's own tools are not found.
        const auto out = run("PATH='" + bin.string() + "' /bin/bash -c '. \"" FENRO_SOURCE_DIR "/scripts/desktop-caches\"; refresh_desktop_caches \"" +
                             prefix.string() + "\" \"" + manifest.string() + "\" " + (c.madeCache ? "true" : "false") + "' 2>&1");
        std::ifstream manifestFile(manifest);
        const std::string listed((std::istreambuf_iterator<char>(manifestFile)), std::istreambuf_iterator<char>());
        if (c.toolsThere) {
            EXPECT_EQ(out.find("missing"), std::string::npos) << out;
            std::ifstream ran(home.path() / "ran.txt");
            const std::string calls((std::istreambuf_iterator<char>(ran)), std::istreambuf_iterator<char>());
            EXPECT_NE(calls.find("update-desktop-database -q " + (prefix / "share/applications").string()), std::string::npos) << calls;
            EXPECT_EQ(listed.find("mimeinfo.cache") != std::string::npos, c.madeCache) << "uninstall removes only a cache the install made";
        } else {
            EXPECT_NE(out.find("update-desktop-database is missing"), std::string::npos) << out;
            EXPECT_NE(out.find("desktop-file-utils"), std::string::npos) << out;
            EXPECT_NE(out.find("scripts/setup"), std::string::npos) << out;
            EXPECT_NE(out.find("update-mime-database is missing"), std::string::npos) << out;
            EXPECT_TRUE(listed.empty()) << listed;
        }
    }
}

} // namespace
} // namespace morvane
