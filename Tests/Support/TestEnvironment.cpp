#include "Support/TestEnvironment.hpp"

#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "Platform/Host/Files.hpp"
#include "Platform/Host/GlobalPool.hpp"
#include "Platform/Host/UserDefaults.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace morvane::testing {
namespace {

// GoogleTest owns the environment from here on.
[[maybe_unused]] ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new TestEnvironment());

} // namespace

void TestEnvironment::SetUp() {
    folder_ = std::make_unique<TemporaryDirectory>();
    const std::pair<const char*, std::filesystem::path> variables[] = {
        {"XDG_CONFIG_HOME", *folder_ / "config"},
        {"XDG_DATA_HOME", *folder_ / "data"},
        {"XDG_STATE_HOME", *folder_ / "state"},
        {"XDG_CACHE_HOME", *folder_ / "cache"},
        {"XDG_DESKTOP_DIR", *folder_ / "Desktop"},
    };
    for (const auto& [name, path] : variables) {
        std::filesystem::create_directories(path);
        ::setenv(name, path.c_str(), 1);
    }
    // Null rebuilds both on next use in the temporary configuration folder, with the registered
    // defaults of a normal run.
    platform::UserDefaults::installStandard(nullptr);
    platform::UserDefaults::installGlobal(nullptr);
}

void TestEnvironment::TearDown() {
    // Before main returns and the exit destroys the static tables the pools' workers read.
    platform::GlobalPool::joinRetiredWorkers();
    folder_.reset();
    const std::filesystem::path& own = RuntimeStorage::testDirectory();
    if (own.empty() || !platform::Files::exists(own)) return;
    if (::testing::UnitTest::GetInstance()->Failed()) {
        std::fprintf(stderr, "A test failed: its files are kept in %s\n", own.c_str());
        return;
    }
    (void)platform::Files::removeAll(own);
}

} // namespace morvane::testing
