// scripts/uninstall as a person runs it while Fenro is still running from the installed tree: the
// program is asked to quit before its files go (not removed from under it without a word), and
// the folders the install made are gone afterwards, not left empty.
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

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

TEST(UninstallScript, ARunningFenroIsAskedToQuitAndTheTreesFoldersGo) {
    testing::TemporaryDirectory home;
    const fs::path tree = home.path() / ".local/opt/fenro";
    const fs::path program = tree / "bin/fenro";
    const fs::path data = tree / "share/fenro/Resources/table.json";
    fs::create_directories(program.parent_path());
    fs::create_directories(data.parent_path());
    // A stand-in for the installed program that runs until it is told to quit.
    fs::copy_file("/bin/sleep", program);
    std::ofstream(data) << "{}";
    std::ofstream(tree / "fenro-release.json") << "{}";
    const fs::path manifest = home.path() / ".local/share/fenro/install-manifest.txt";
    fs::create_directories(manifest.parent_path());
    std::ofstream(manifest) << program.string() << "\n" << data.string() << "\n" << (tree / "fenro-release.json").string() << "\n";

    pid_t pid = 0;
    const std::string programPath = program.string();
    char* argv[] = {const_cast<char*>(programPath.c_str()), const_cast<char*>("60"), nullptr};
    ASSERT_EQ(posix_spawn(&pid, programPath.c_str(), nullptr, nullptr, argv, environ), 0);
    // The program is running from the tree before the script starts.
    for (int i = 0; i < 100 && fs::read_symlink("/proc/" + std::to_string(pid) + "/exe").string() != programPath; ++i) usleep(10000);

    const std::string out = run("env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u FENRO_INSTALL_TREE HOME='" + home.path().string() +
                                "' PREFIX='" + (home.path() / ".local").string() + "' bash '" FENRO_SOURCE_DIR "/scripts/uninstall' 2>&1");
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "asked to quit";
    EXPECT_NE(out.find("Fenro is running"), std::string::npos) << out;
    EXPECT_NE(out.find("Fenro quit"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(program)) << out;
    EXPECT_FALSE(fs::exists(tree)) << "no empty folder is left under the tree\n" << out;
}

} // namespace
} // namespace morvane
