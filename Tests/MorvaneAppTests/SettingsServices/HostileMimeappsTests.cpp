// The link router reads the desktop's mimeapps lists on the thread that clicked: a FIFO named like
// one must not hold that thread, and the lists after it still count.
#include "MorvaneApp/AppState/SettingsServices/DesktopURLHandlers.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace morvane::app {
namespace {

using morvane::testing::TemporaryDirectory;

TEST(HostileMimeapps, AFifoNamedMimeappsListNeitherHangsTheRouterNorHidesTheNextList) {
    TemporaryDirectory dir;
    std::filesystem::create_directories(dir / "apps");
    ASSERT_EQ(::mkfifo((dir / "mimeapps.list").c_str(), 0600), 0);
    std::ofstream(dir / "system-mimeapps.list") << "[Default Applications]\nx-scheme-handler/https=browser.desktop\n";
    const DesktopURLHandlers::Lookup lookup{{dir / "mimeapps.list", dir / "system-mimeapps.list"}, {dir / "apps"}, std::nullopt, true};
    auto handler = std::async(std::launch::async, [&] { return DesktopURLHandlers::handlerFor("https://fenro.app", lookup); });
    const bool answered = handler.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
    EXPECT_TRUE(answered) << "the router waits on the FIFO for a writer";
    if (!answered) {
        const int writer = ::open((dir / "mimeapps.list").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
    }
    EXPECT_EQ(handler.get(), "browser.desktop");
}

// A desktop name list of 94 kB (any process's environment can hold one) costs a link no more than
// a desktop's few names do: the lists looked for are the few desktops' ones in each folder.
TEST(HostileMimeapps, AHugeDesktopNameListAddsOnlyAFewListsToALinksLookup) {
    std::string names;
    for (int i = 0; names.size() < 94'000; ++i) names += (i % 2 ? "X-Desktop" : "GNOME") + std::to_string(i % 9000) + ":";
    const char* saved = std::getenv("XDG_CURRENT_DESKTOP");
    const std::string kept = saved ? saved : "";
    ::setenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME", 1);
    const auto ordinary = DesktopURLHandlers::mimeappsLists().size();
    ::setenv("XDG_CURRENT_DESKTOP", names.c_str(), 1);
    const auto started = std::chrono::steady_clock::now();
    const auto lists = DesktopURLHandlers::mimeappsLists();
    (void)DesktopURLHandlers::handlerFor("https://fenro.app");
    const auto took = std::chrono::steady_clock::now() - started;
    if (saved) ::setenv("XDG_CURRENT_DESKTOP", kept.c_str(), 1);
    else ::unsetenv("XDG_CURRENT_DESKTOP");
    EXPECT_LE(lists.size(), ordinary * 4) << "one list per desktop name and folder";
    EXPECT_LT(took, std::chrono::milliseconds(100));
}

} // namespace
} // namespace morvane::app
