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

} // namespace
} // namespace morvane::app
