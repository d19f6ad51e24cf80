#include "MorvaneCore/Storage/RuntimeStorage.hpp"
#include "Platform/Host/SystemInfo.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>

using morvane::RuntimeStorage;
namespace fs = std::filesystem;

namespace {

RuntimeStorage::EnvironmentLookup environmentOf(std::map<std::string, std::string> values) {
    return [values = std::move(values)](const std::string& name) -> std::optional<std::string> {
        auto it = values.find(name);
        if (it == values.end()) return std::nullopt;
        return it->second;
    };
}

} // namespace

TEST(RuntimeStorageTest, TestProcessRules) {
    struct Case {
        std::string name;
        std::map<std::string, std::string> environment;
        bool expected;
    };
    const Case cases[] = {
        {"xctest", {}, true},
        {"MorvaneTests", {}, true},
        {"FoundationPackageTests", {}, true},
        {"PackageTests", {}, true},
        {"FoundationPackageTestsX", {}, false}, // suffix rule only
        {"XCTest", {}, false},                  // names compare case-sensitively
        {"xctest2", {}, false},
        {"MorvaneTestsRunner", {}, false},
        {"fenro", {}, false},
        {"fenro", {{"XCTestConfigurationFilePath", ""}}, true}, // presence alone counts
        {"fenro", {{"XCTestConfigurationFilePath", "/tmp/x.xctestconfiguration"}}, true},
        {"fenro", {{"XCTESTCONFIGURATIONFILEPATH", "x"}}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RuntimeStorage::isTestProcess(c.name, environmentOf(c.environment)), c.expected) << c.name;
    }
}

TEST(RuntimeStorageTest, ThisTestExecutableIsATestProcessWithPrivateStableFolders) {
    ASSERT_TRUE(RuntimeStorage::isTestProcess());
    const fs::path& base = RuntimeStorage::testDirectory();
    EXPECT_EQ(base.parent_path(), morvane::platform::SystemInfo::temporaryDirectory());
    EXPECT_TRUE(std::regex_match(base.filename().string(),
                                 std::regex("FenroTests-[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
        << base;
    EXPECT_EQ(&RuntimeStorage::testDirectory(), &base);
    EXPECT_EQ(RuntimeStorage::dataDirectory(), base / "data");
    EXPECT_EQ(RuntimeStorage::stateDirectory(), base / "state");
    EXPECT_EQ(RuntimeStorage::cacheDirectory(), base / "cache");
}
