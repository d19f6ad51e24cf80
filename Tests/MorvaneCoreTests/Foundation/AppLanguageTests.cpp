#include "MorvaneCore/Foundation/Localization/AppLanguage.hpp"

#include <gtest/gtest.h>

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
        EXPECT_EQ(resolveSystemLprojName(c.list), c.expected) << testing::PrintToString(c.list);
    }
}

TEST(AppLanguageTests, ReadsPreferredLanguagesFromTheLocaleVariables) {
    using V = std::optional<std::string_view>;
    const struct {
        V language, lcAll, lcMessages, lang;
        std::vector<std::string> expected;
        std::string lproj;
    } cases[] = {
        {{}, {}, {}, "zh_TW.UTF-8", {"zh-TW"}, "zh-Hant"},
        {{}, {}, {}, "zh_CN", {"zh-CN"}, "zh-Hans"},
        {{}, {}, {}, "ja_JP.eucJP@euro", {"ja-JP"}, "ja"},
        {{}, {}, "en_GB.UTF-8", "ja_JP.UTF-8", {"en-GB"}, "en"},
        {{}, "zh_HK.UTF-8", "en_US", "ja_JP", {"zh-HK"}, "zh-Hant"},
        {{}, "", "", "ja_JP", {"ja-JP"}, "ja"},
        {"fr:ja_JP", {}, {}, "en_US.UTF-8", {"fr", "ja-JP", "en-US"}, "ja"},
        {{}, {}, {}, "C.UTF-8", {}, "zh-Hans"},
        {{}, "POSIX", {}, "en_US", {}, "zh-Hans"},
        {{}, {}, {}, {}, {}, "zh-Hans"},
    };
    for (const auto& c : cases) {
        const auto list = preferredLanguagesFromLocale(c.language, c.lcAll, c.lcMessages, c.lang);
        EXPECT_EQ(list, c.expected) << c.lang.value_or("-");
        EXPECT_EQ(resolveSystemLprojName(list), c.lproj) << c.lang.value_or("-");
    }
}

} // namespace
} // namespace morvane
