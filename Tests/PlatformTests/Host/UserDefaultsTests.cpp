#include "Platform/Host/UserDefaults.hpp"

#include "Platform/Host/Files.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace morvane::platform;
using morvane::testing::TemporaryDirectory;
using nlohmann::json;

class UserDefaultsTest : public ::testing::Test {
protected:
    TemporaryDirectory dir;
    std::filesystem::path folder() const { return dir / "config" / "fenro"; }
};

TEST_F(UserDefaultsTest, TypedValuesSurviveAReloadFromTheDomainFile) {
    {
        UserDefaults defaults("fenro", folder());
        ASSERT_TRUE(defaults.setBool("fenro.listening.enabled", true));
        ASSERT_TRUE(defaults.setInteger("fenro.launch.count", -9007199254740993));
        ASSERT_TRUE(defaults.setDouble("fenro.update.last_check_time", 1.8e9 + 0.25));
        ASSERT_TRUE(defaults.setString("fenro.name", "笔画 ✓"));
        ASSERT_TRUE(defaults.setStringArray("AppleLanguages", {"zh-Hans", "en"}));
        ASSERT_TRUE(defaults.setData("fenro.blob", {0, 1, 254, 255}));
        ASSERT_TRUE(defaults.setObject("fenro.window", json{{"x", 10}, {"visible", false}}));
        EXPECT_EQ(defaults.filePath(), folder() / "fenro.json");
        EXPECT_EQ(Files::lstat(defaults.filePath()).value().permissions, 0600u);
    }
    UserDefaults reread("fenro", folder());
    EXPECT_EQ(reread.boolValue("fenro.listening.enabled"), true);
    EXPECT_EQ(reread.integerValue("fenro.launch.count"), -9007199254740993);
    EXPECT_EQ(reread.doubleValue("fenro.update.last_check_time"), 1.8e9 + 0.25);
    EXPECT_EQ(reread.stringValue("fenro.name"), "笔画 ✓");
    EXPECT_EQ(reread.stringArrayValue("AppleLanguages"), (std::vector<std::string>{"zh-Hans", "en"}));
    EXPECT_EQ(reread.dataValue("fenro.blob"), (std::vector<std::uint8_t>{0, 1, 254, 255}));
    EXPECT_EQ(reread.objectValue("fenro.window"), (json{{"x", 10}, {"visible", false}}));
    EXPECT_EQ(reread.stringValue("fenro.blob"), "AAH+/w==") << "data is stored as base64 text";
    auto file = json::parse(Files::read(reread.filePath()).value());
    EXPECT_TRUE(file["fenro.listening.enabled"].is_boolean());
    EXPECT_EQ(file.size(), 7u);
}

TEST_F(UserDefaultsTest, BooleansAndNumbersNeverStandInForEachOther) {
    ASSERT_TRUE(Files::createDirectories(folder()));
    ASSERT_TRUE(Files::replaceAtomically(folder() / "d.json",
                                         R"({"flag": true, "one": 1, "half": 0.5, "whole": 3.0, "text": "1", "mixed": ["a", 1]})"));
    UserDefaults defaults("d", folder());
    struct Row {
        const char* key;
        std::optional<bool> asBool;
        std::optional<std::int64_t> asInteger;
        std::optional<double> asDouble;
    };
    const Row rows[] = {
        {"flag", true, std::nullopt, std::nullopt},
        {"one", std::nullopt, 1, 1.0},
        {"half", std::nullopt, std::nullopt, 0.5},
        {"whole", std::nullopt, 3, 3.0},
        {"text", std::nullopt, std::nullopt, std::nullopt},
        {"missing", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(defaults.boolValue(row.key), row.asBool);
        EXPECT_EQ(defaults.integerValue(row.key), row.asInteger);
        EXPECT_EQ(defaults.doubleValue(row.key), row.asDouble);
    }
    EXPECT_EQ(defaults.stringValue("one"), std::nullopt);
    EXPECT_EQ(defaults.stringArrayValue("mixed"), std::nullopt);
    EXPECT_EQ(defaults.objectValue("flag"), std::nullopt);
    EXPECT_EQ(defaults.dataValue("text"), std::nullopt) << "not base64";

    ASSERT_TRUE(defaults.setBool("one", false));
    EXPECT_EQ(defaults.integerValue("one"), std::nullopt);
    EXPECT_EQ(defaults.boolValue("one"), false);
}

TEST_F(UserDefaultsTest, RegisteredDefaultsAnswerButAreNeverWritten) {
    UserDefaults defaults("fenro", folder());
    defaults.registerDefaults(json{{"NSApplicationCrashOnExceptions", true}, {"fenro.level", 2}});
    EXPECT_EQ(defaults.boolValue("NSApplicationCrashOnExceptions"), true);
    EXPECT_FALSE(Files::exists(defaults.filePath()));
    ASSERT_TRUE(defaults.setInteger("fenro.level", 5));
    EXPECT_EQ(defaults.integerValue("fenro.level"), 5);
    ASSERT_TRUE(defaults.remove("fenro.level"));
    EXPECT_EQ(defaults.integerValue("fenro.level"), 2) << "removal reveals the registered default";
    EXPECT_EQ(json::parse(Files::read(defaults.filePath()).value()), json::object());
    EXPECT_TRUE(defaults.remove("never.set"));
}

TEST_F(UserDefaultsTest, InvalidValuesAndFailedWritesChangeNothing) {
    UserDefaults defaults("fenro", folder());
    ASSERT_TRUE(defaults.setDouble("x", 1.5));
    EXPECT_EQ(defaults.setDouble("x", NAN).error().code, EINVAL);
    EXPECT_EQ(defaults.setDouble("x", INFINITY).error().code, EINVAL);
    EXPECT_EQ(defaults.setObject("x", json::array({1})).error().code, EINVAL);
    EXPECT_EQ(defaults.setObject("x", json{{"deep", {{"n", NAN}}}}).error().code, EINVAL);
    EXPECT_EQ(defaults.doubleValue("x"), 1.5);

    // A file where the folder should be makes every write fail.
    UserDefaults blocked("fenro", dir / "not-a-folder" / "fenro");
    ASSERT_TRUE(Files::append(dir / "not-a-folder", "file"));
    auto failed = blocked.setBool("y", true);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, ENOTDIR);
    EXPECT_EQ(blocked.boolValue("y"), std::nullopt) << "a change that could not be written is undone";
}

TEST_F(UserDefaultsTest, AnUnreadableFileIsKeptAsideBeforeTheFirstWrite) {
    ASSERT_TRUE(Files::createDirectories(folder()));
    ASSERT_TRUE(Files::replaceAtomically(folder() / "fenro.json", "{ broken"));
    UserDefaults defaults("fenro", folder());
    EXPECT_FALSE(defaults.contains("anything"));
    ASSERT_TRUE(defaults.setBool("fresh", true));
    EXPECT_EQ(Files::read(folder() / "fenro.json.unreadable").value(), "{ broken");
    ASSERT_TRUE(defaults.setBool("second", true));
    EXPECT_EQ(Files::read(folder() / "fenro.json.unreadable").value(), "{ broken");
    defaults.reload();
    EXPECT_EQ(defaults.boolValue("fresh"), true);
}

TEST_F(UserDefaultsTest, ConcurrentWritersAllLand) {
    UserDefaults defaults("fenro", folder());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                std::string key = "k" + std::to_string(t) + "." + std::to_string(i);
                EXPECT_TRUE(defaults.setInteger(key, i));
                EXPECT_EQ(defaults.integerValue(key), i);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    UserDefaults reread("fenro", folder());
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 10; ++i) EXPECT_EQ(reread.integerValue("k" + std::to_string(t) + "." + std::to_string(i)), i);
    }
}

TEST_F(UserDefaultsTest, StandardAndGlobalCanBePointedElsewhere) {
    auto own = std::make_shared<UserDefaults>("fenro", folder());
    auto global = std::make_shared<UserDefaults>("global", folder());
    UserDefaults::installStandard(own);
    UserDefaults::installGlobal(global);
    UserDefaults& standard = UserDefaults::standard();
    EXPECT_EQ(&standard, own.get());
    EXPECT_EQ(&UserDefaults::global(), global.get());
    ASSERT_TRUE(UserDefaults::standard().setBool("fenro.test", true));
    UserDefaults::installStandard(nullptr);
    UserDefaults::installGlobal(nullptr);
    EXPECT_EQ(standard.boolValue("fenro.test"), true) << "an earlier reference stays valid";
    EXPECT_EQ(UserDefaults::defaultDirectory().filename(), "fenro");
}
