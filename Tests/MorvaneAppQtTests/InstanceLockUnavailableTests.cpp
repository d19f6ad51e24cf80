// A launch whose instance lock cannot be made at all (its folder is read-only or gone) is not
// told that another instance "does not answer": nobody holds anything there, so it runs without
// the guard at once.
#include "MorvaneApp/AppLaunchGuard.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace morvane::app {
namespace {

TEST(InstanceLockUnavailable, ALockThatCannotBeMadeRunsUnguardedAtOnce) {
    struct Case {
        const char* name;
        std::function<std::string(const std::filesystem::path& folder)> socket;
    };
    const Case cases[] = {
        {"the lock's folder is gone", [](const std::filesystem::path& folder) { return (folder / "gone" / "fenro.instance").string(); }},
        {"the lock's name is a folder",
         [](const std::filesystem::path& folder) {
             std::filesystem::create_directories(folder / "fenro.lock");
             return (folder / "fenro.instance").string();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TemporaryDirectory folder;
        const std::string socket = c.socket(folder.path());
        const AppLaunchGuard::Timing patient{0.2, 3.0, 0.05};
        const auto start = std::chrono::steady_clock::now();
        const auto claim = AppLaunchGuard::claimInstance({}, false, socket, {}, patient);
        EXPECT_EQ(claim.decision, AppLaunchGuard::Decision::runUnguarded);
        EXPECT_FALSE(claim.instanceLock);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "waited for an instance that is not there";
        bool cannotBeMade = false;
        EXPECT_FALSE(AppLaunchGuard::tryLockInstance(socket, cannotBeMade));
        EXPECT_TRUE(cannotBeMade);
    }
    // A lock another launch holds is not one that cannot be made.
    testing::TemporaryDirectory folder;
    const std::string socket = (folder.path() / "fenro.instance").string();
    auto held = AppLaunchGuard::tryLockInstance(socket);
    ASSERT_TRUE(held);
    bool cannotBeMade = true;
    EXPECT_FALSE(AppLaunchGuard::tryLockInstance(socket, cannotBeMade));
    EXPECT_FALSE(cannotBeMade);
}

// A link planted where the instance lock belongs is never followed, and is not taken for a lock
// that cannot be made: with nobody answering, a launch does not run beside whatever instance may
// hold the lock it replaced, whether none runs or one still holds the old lock's file.
TEST(InstanceLockUnavailable, ALinkInTheLocksPlaceLetsNoSecondCopyRun) {
    for (const bool instanceHoldsTheOldLock : {false, true}) {
        SCOPED_TRACE(instanceHoldsTheOldLock ? "an instance holds the lock the link replaced" : "no instance runs");
        testing::TemporaryDirectory folder;
        const std::string socket = (folder.path() / "fenro.instance").string();
        const std::filesystem::path lock = AppLaunchGuard::instanceLockPath(socket);
        platform::FileDescriptor held;
        if (instanceHoldsTheOldLock) {
            held = AppLaunchGuard::tryLockInstance(socket);
            ASSERT_TRUE(held);
            std::filesystem::remove(lock);
        }
        const std::filesystem::path target = folder.path() / "elsewhere";
        std::filesystem::create_symlink(target, lock);
        const AppLaunchGuard::Timing patient{0.2, 3.0, 0.05};
        const auto claim = AppLaunchGuard::claimInstance({}, false, socket, {}, patient);
        EXPECT_EQ(claim.decision, AppLaunchGuard::Decision::lockIsALink);
        EXPECT_FALSE(claim.instanceLock);
        EXPECT_FALSE(std::filesystem::exists(target)) << "the lock was made through the link";
        bool cannotBeMade = true;
        EXPECT_FALSE(AppLaunchGuard::tryLockInstance(socket, cannotBeMade));
        EXPECT_FALSE(cannotBeMade);
    }
}

} // namespace
} // namespace morvane::app
