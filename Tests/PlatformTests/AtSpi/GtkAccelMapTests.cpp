#include "Platform/AtSpi/GtkAccelMap.hpp"

#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

namespace morvane::platform::atspi {
namespace {

namespace fs = std::filesystem;

TEST(GtkAccelMapTest, TheMapFileNamesTheAcceleratorInForceOfEachAction) {
    // As the toolkit writes it: defaults commented out, what the person changed not.
    const auto accelerators = parseAccelMap(
        "; mousepad GtkAccelMap rc-file         -*- scheme -*-\n"
        "; this file is an automated accelerator map dump\n"
        ";\n"
        "; (gtk_accel_path \"<Actions>/win.search.find\" \"<Primary>f\")\n"
        "; (gtk_accel_path \"<Actions>/win.file.save-as\" \"<Primary><Shift>s\")\n"
        "; (gtk_accel_path \"<Actions>/win.file.save-all\" \"\")\n"
        "(gtk_accel_path \"<Actions>/win.file.new\" \"<Alt>n\")\n"
        "; (gtk_accel_path \"<Actions>/win.file.new\" \"<Primary>n\")\n"
        "(gtk_accel_path \"<Actions>/win.edit.undo\" \"\")\n"
        "; (gtk_accel_path \"<Actions>/win.edit.undo\" \"<Primary>z\")\n"
        "  (gtk_accel_path \"<Actions>/app.quote\\\"d\" \"<Primary>q\")  \n"
        "; (gtk_accel_path \"<MainWindow>/File/Open\" \"<Primary>o\")\n"
        "; (gtk_accel_path \"<Actions>/win.broken\" \"<Primary>b\"\n"
        "; (gtk_accel_path \"<Actions>/win.unclosed \"<Primary>u\")\n"
        "(gtk_accel_path \"<Actions>/\" \"<Primary>e\")\n"
        "garbage (gtk_accel_path \"<Actions>/win.hidden\" \"<Primary>h\")\n");
    const AcceleratorsByAction expected{{"win.search.find", "<Primary>f"},
                                        {"win.file.save-as", "<Primary><Shift>s"},
                                        {"win.file.new", "<Alt>n"},
                                        {"app.quote\"d", "<Primary>q"}};
    EXPECT_EQ(accelerators, expected);
    EXPECT_TRUE(parseAccelMap("").empty());
}

TEST(GtkAccelMapTest, AnApplicationsMapFileIsFoundInItsOwnFolderByItsNamesInAnyCase) {
    testing::TemporaryDirectory home;
    const auto write = [&](const fs::path& relative) {
        fs::create_directories((home.path() / relative).parent_path());
        std::ofstream(home.path() / relative) << "; (gtk_accel_path \"<Actions>/win.x\" \"<Primary>x\")\n";
    };
    write("Mousepad/accels.scm");
    write("Thunar/accels.scm");
    write("Thunar/accels");
    write("other/accels.scm");
    fs::create_directories(home.path() / "Empty");
    const struct {
        std::vector<std::string> names;
        std::vector<fs::path> files;
    } cases[] = {
        {{"mousepad"}, {home.path() / "Mousepad/accels.scm"}},
        {{"org.xfce.mousepad"}, {home.path() / "Mousepad/accels.scm"}},
        {{"thunar", "Thunar"}, {home.path() / "Thunar/accels.scm", home.path() / "Thunar/accels"}},
        {{"empty"}, {}},
        {{"galculator"}, {}},
        {{".."}, {}},
        {{"."}, {}},
        {{"../other"}, {}},
        {{""}, {}},
        {{}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(accelMapFiles(home.path(), c.names), c.files) << ::testing::PrintToString(c.names);
    EXPECT_TRUE(accelMapFiles(home.path() / "absent", {"mousepad"}).empty());
}

// A map file is what the opened file is: a link at its name (to /dev/zero), a FIFO, a folder or a
// file far over any map's size gives nothing, at once, and an ordinary file its accelerators.
TEST(GtkAccelMapTest, AMapFileThatIsNoPlainFileWithinItsBoundGivesNothingAtOnce) {
    testing::TemporaryDirectory dir;
    const auto good = dir.path() / "good.scm";
    std::ofstream(good) << "(gtk_accel_path \"<Actions>/win.x\" \"<Primary>x\")\n";
    fs::create_symlink("/dev/zero", dir.path() / "zero.scm");
    fs::create_symlink(good, dir.path() / "link.scm");
    ASSERT_EQ(::mkfifo((dir.path() / "fifo.scm").c_str(), 0600), 0);
    fs::create_directory(dir.path() / "folder.scm");
    std::ofstream(dir.path() / "huge.scm") << std::string((1u << 20) + 1, ';');
    const struct {
        const char* name;
        bool read;
    } cases[] = {{"good.scm", true}, {"zero.scm", false}, {"link.scm", false}, {"fifo.scm", false}, {"folder.scm", false}, {"huge.scm", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto started = std::chrono::steady_clock::now();
        const auto accelerators = acceleratorsOfMapFile(dir.path() / c.name);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
        EXPECT_EQ(accelerators != nullptr, c.read);
        if (accelerators && c.read) {
            EXPECT_EQ(accelerators->at("win.x"), "<Primary>x");
        }
    }
}

// Reads `dir`/accels.scm for two seconds while another thread swaps it, again and again, for a
// plain map file, a link to /dev/zero and a FIFO: 0 when every read ended with the one plain
// file's accelerators or with nothing and some read found them.
int readWhileTheMapIsSwapped(const fs::path& dir) {
    const auto map = dir / "accels.scm";
    const auto plain = dir / "plain";
    const auto zero = dir / "zero";
    const auto fifo = dir / "fifo";
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        for (unsigned round = 0; !stop; ++round) {
            std::error_code error;
            std::ofstream(plain) << "(gtk_accel_path \"<Actions>/win.x\" \"<Primary>x\")\n; round " << round << "\n";
            fs::create_symlink("/dev/zero", zero, error);
            (void)::mkfifo(fifo.c_str(), 0600);
            fs::rename(plain, map, error);
            fs::rename(zero, map, error);
            fs::rename(fifo, map, error);
        }
    });
    int read = 0;
    bool wrong = false;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2); std::chrono::steady_clock::now() < until;) {
        if (const auto accelerators = acceleratorsOfMapFile(map)) {
            wrong = wrong || accelerators->size() != 1;
            ++read;
        }
    }
    stop = true;
    swapper.join();
    return wrong ? 2 : read > 0 ? 0 : 3;
}

// The file swapped, while it is read, for a link to /dev/zero or a FIFO (as another program can):
// every read ends at once with the bytes of one plain file or with nothing, never reading on
// without end or waiting in the open. Run in a child that a stuck or growing read cannot outlive.
TEST(GtkAccelMapTest, AMapFileSwappedWhileItIsReadNeverGrowsOrBlocksTheRead) {
    testing::TemporaryDirectory dir;
    const auto child = [&] {
        ::alarm(20);
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
        const rlimit memory{512u << 20, 512u << 20};
        ::setrlimit(RLIMIT_AS, &memory);
#endif
        std::_Exit(readWhileTheMapIsSwapped(dir.path()));
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace morvane::platform::atspi
