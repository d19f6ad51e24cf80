// The process's icon-theme reader fed by a watcher the program keeps on the portal anyway: it
// answers what it was given, tells its observers, and starts no thread or bus of its own.
#include "Platform/Host/DesktopSettingsPortal.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iterator>

using morvane::platform::DesktopSettingsPortal;

namespace {
std::size_t threadCount() {
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}
} // namespace

TEST(DesktopSettingsPortalFed, TheSharedReaderFedByTheWatcherAnswersWithNoThreadOfItsOwn) {
    const std::size_t before = threadCount();
    ASSERT_TRUE(DesktopSettingsPortal::feedSharedFromWatcher());
    DesktopSettingsPortal& shared = DesktopSettingsPortal::shared();
    int told = 0;
    const auto token = shared.observeIconTheme([&] { ++told; });
    EXPECT_FALSE(shared.iconThemeName());
    shared.publishIconTheme("Papirus");
    EXPECT_TRUE(shared.waitUntilRead(std::chrono::milliseconds(0)));
    EXPECT_EQ(shared.iconThemeName(), "Papirus");
    shared.publishIconTheme("Papirus");
    shared.publishIconTheme(std::nullopt);
    EXPECT_FALSE(shared.iconThemeName());
    EXPECT_EQ(told, 2);
    shared.removeObserver(token);
    EXPECT_EQ(threadCount(), before);
}
