#include "MorvaneCore/Foundation/Localization/AppLanguage.hpp"

#include "Platform/Host/UserDefaults.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <utility>

#include <optional>
#include <string>
#include <vector>

namespace morvane {
namespace {

using namespace app_language;

TEST(AppLanguageTests, RawValuesRoundTripExactly) {
    for (AppLanguage language : allCases) EXPECT_EQ(fromString(toString(language)), language);
    EXPECT_EQ(toString(AppLanguage::zhHant), "zh-Hant");
    EXPECT_FALSE(fromString("zh-hans"));
    EXPECT_FALSE(fromString("EN"));
    EXPECT_FALSE(fromString(""));
    EXPECT_EQ(displayName(AppLanguage::ja), "日本語 (Japanese)");
    EXPECT_EQ(lprojName(AppLanguage::en), "en");
}

TEST(AppLanguageTests, ResolvesTheFirstListedLanguageOfTheFour) {
    const struct {
        std::vector<std::string> list;
        std::string expected;
    } cases[] = {
        {{"zh-TW"}, "zh-Hant"},       {{"zh-HK"}, "zh-Hant"},      {{"zh-Hant-CN"}, "zh-Hant"},
        {{"zh-Hans-US"}, "zh-Hans"},  {{"fr-FR", "ja-JP"}, "ja"},  {{"de", "fr"}, "zh-Hans"},
        {{}, "zh-Hans"},              {{"EN-gb"}, "en"},           {{"en-US", "ja"}, "en"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resolveSystemLprojName(c.list), c.expected) << ::testing::PrintToString(c.list);
    }
}

// The system's languages: the global "AppleLanguages" list when there is one, else the locale.
class SystemLanguageTests : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : variables) {
            if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
            ::unsetenv(name);
        }
        platform::UserDefaults::installGlobal(std::make_shared<platform::UserDefaults>("global", directory_.path()));
    }
    void TearDown() override {
        platform::UserDefaults::installGlobal(nullptr);
        for (const char* name : variables) ::unsetenv(name);
        for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
    }
    static constexpr const char* variables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

private:
    testing::TemporaryDirectory directory_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(SystemLanguageTests, FollowsTheLocaleVariables) {
    const struct {
        const char* language;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* expected;
    } cases[] = {
        {nullptr, nullptr, nullptr, "zh_TW.UTF-8", "zh-Hant"},
        {nullptr, nullptr, nullptr, "zh_CN", "zh-Hans"},
        {nullptr, nullptr, nullptr, "ja_JP.eucJP", "ja"},
        {nullptr, nullptr, "en_GB.UTF-8", "ja_JP.UTF-8", "en"},
        {nullptr, "zh_HK.UTF-8", "en_US", "ja_JP", "zh-Hant"},
        {"fr:ja_JP", nullptr, nullptr, "en_US.UTF-8", "ja"},
        {"de:en", nullptr, nullptr, "de_DE.UTF-8", "en"},
        // As in gettext, the list ends in the C locale's English: a desktop in a language Fenro
        // does not speak reads English, not the answer for a list with no match.
        {nullptr, nullptr, nullptr, "de_DE.UTF-8", "en"},
        {nullptr, nullptr, nullptr, "fr_FR.UTF-8", "en"},
        {"fr_FR:de", nullptr, nullptr, "fr_FR.UTF-8", "en"},
        {"zh_CN:en", nullptr, nullptr, "de_DE.UTF-8", "zh-Hans"},
        // The C and POSIX locales, and no locale at all, are English, whatever LANGUAGE says.
        {nullptr, nullptr, nullptr, "C.UTF-8", "en"},
        {nullptr, nullptr, nullptr, "C", "en"},
        {nullptr, "POSIX", nullptr, "zh_CN.UTF-8", "en"},
        {"zh_CN:ja", nullptr, nullptr, "C.UTF-8", "en"},
        {nullptr, nullptr, nullptr, nullptr, "en"},
    };
    for (const auto& c : cases) {
        const char* values[] = {c.language, c.lcAll, c.lcMessages, c.lang};
        for (std::size_t i = 0; i < 4; ++i) {
            if (values[i]) ::setenv(variables[i], values[i], 1); else ::unsetenv(variables[i]);
        }
        EXPECT_EQ(resolveSystemLprojName(), c.expected)
            << (c.language ? c.language : "-") << " / " << (c.lcAll ? c.lcAll : "-") << " / " << (c.lang ? c.lang : "-");
    }
}

TEST_F(SystemLanguageTests, TheGlobalLanguageListComesFirst) {
    ::setenv("LANG", "ja_JP.UTF-8", 1);
    ASSERT_TRUE(platform::UserDefaults::global().setStringArray("AppleLanguages", {"de-DE", "zh-Hant-TW"}));
    EXPECT_EQ(resolveSystemLprojName(), "zh-Hant");
}

} // namespace
} // namespace morvane
