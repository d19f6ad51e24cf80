// The real program in a home it can read but not write (a read-only mount), with its runtime
// folder inside that home: it runs from the configuration it reads, says once that changes cannot
// be saved and why, and never claims that another instance is running. The mount is made in a
// mount namespace of the program's own (unshare), so the test needs the right to make one.
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Storage/SQLiteConfigStore.hpp"
#include "Support/FenroProcess.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace morvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::size_t count(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
    return n;
}

TEST(ReadOnlyHomeOnXvfb, RunsFromWhatItReadsAndSaysOnceThatNothingIsSaved) {
    if (std::system("unshare -m sh -c 'mount --bind -o ro /tmp /tmp' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no right to make a mount namespace (unshare -m)";
    auto x11 = testing::X11TestSession::start({.windowManager = false});
    ASSERT_TRUE(x11);
    testing::TemporaryDirectory home;
    // A configuration the person made, stored before the home became read-only.
    AppConfig config = AppConfig::makeFactoryDefault();
    config.general.trailWidth = 9;
    const fs::path database = home.path() / "data" / "fenro" / "settings.sqlite3";
    fs::create_directories(database.parent_path());
    ASSERT_TRUE(SQLiteConfigStore(database).save(config));
    ASSERT_TRUE(SQLiteConfigStore(database).checkpoint());
    // The program, started inside a mount namespace where its home is read-only.
    const fs::path wrapper = home.path() / "read-only-fenro";
    std::ofstream(wrapper) << "#!/bin/sh\nexec unshare -m sh -c 'mount --bind -o ro \"$HOME\" \"$HOME\" && exec \"$0\" \"$@\"' "
                           << FENRO_BINARY << " \"$@\"\n";
    fs::permissions(wrapper, fs::perms::owner_all);
    testing::FenroProcess::markGuideFinished(home.path());
    fs::create_directories(home.path() / "runtime");
    fs::permissions(home.path() / "runtime", fs::perms::owner_all);

    testing::FenroProcess fenro(wrapper.string(), x11->display(), home.path(), {{"QT_QPA_PLATFORM", "offscreen"}});
    ASSERT_GT(fenro.pid(), 0);
    ASSERT_TRUE(fenro.waitForLog("changes cannot be saved", 20s)) << fenro.log();
    // Still running well after the single-instance check would have given up.
    std::this_thread::sleep_for(6s);
    EXPECT_FALSE(fenro.waitForExit(10ms)) << fenro.log();
    const std::string log = fenro.log();
    EXPECT_EQ(log.find("already running"), std::string::npos) << log;
    EXPECT_EQ(count(log, "the settings folder cannot be written"), 1u) << log;
    EXPECT_NE(log.find("Read-only file system"), std::string::npos) << log;
    // Nothing was written into the home.
    EXPECT_FALSE(fs::exists(database.string() + ".bak"));
    const auto stored = SQLiteConfigStore(database).loadReadOnly();
    ASSERT_TRUE(stored && *stored);
    EXPECT_EQ((*stored)->general.trailWidth, 9);
}

} // namespace
} // namespace morvane
