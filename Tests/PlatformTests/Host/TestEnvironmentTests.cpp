/*
 * Checks that the settings files and user folders lie below the temporary directory, comparing
 * paths as text only.
 */
#include "Platform/Host/SystemInfo.hpp"
#include "Platform/Host/UserDefaults.hpp"

#include <gtest/gtest.h>

namespace morvane::platform {
namespace {

bool isWithin(const std::filesystem::path& path, const std::filesystem::path& folder) {
    // A path outside starts with "..": from /tmp, /tmp/a is "a" but /tmpx is "../tmpx", which a
    // plain prefix test would accept. An empty result means the two can't be related, as with a
    // relative and an absolute path.
    const auto relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
    return !relative.empty() && *relative.begin() != "..";
}

// Every test executable points the user's folders and defaults at a temporary folder.
TEST(TestEnvironment, KeepsTestsAwayFromTheUsersFiles) {
    const auto temporary = SystemInfo::temporaryDirectory();
    for (const auto& path : {UserDefaults::standard().filePath(), UserDefaults::global().filePath(),
                             SystemInfo::configHome(), SystemInfo::dataHome(), SystemInfo::stateHome(),
                             SystemInfo::cacheHome(), SystemInfo::desktopDirectory()}) {
        EXPECT_TRUE(isWithin(path, temporary)) << path;
    }
}

} // namespace
} // namespace morvane::platform
