#include "MorvaneCore/Foundation/Localization/FormatConversion.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationData.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationTables.hpp"

#include "SourceFileScan.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace morvane {
namespace {

class LocalizationWordingTest : public ::testing::Test {
protected:
    void SetUp() override { previous_ = LocalizationManager::shared().currentLanguage(); }
    void TearDown() override { LocalizationManager::shared().setLanguage(previous_); }
    AppLanguage previous_ = AppLanguage::system;
};

// Each text of the tables, in each of the interface's languages.
void forEveryTextInEveryLanguage(const std::function<void(AppLanguage, const std::string& key, const std::string& text)>& each) {
    std::set<std::string> keys;
    for (const auto& pair : LocalizationTables::enPairs()) keys.emplace(pair.key());
    for (AppLanguage language : {AppLanguage::en, AppLanguage::zhHans, AppLanguage::zhHant, AppLanguage::ja}) {
        LocalizationManager::shared().setLanguage(language);
        for (const auto& key : keys) each(language, key, L10n::tr(key));
    }
}

// How many values a text takes: the highest argument index its conversions read.
std::size_t valuesTaken(std::string_view text) {
    std::size_t most = 0;
    for (const FormatConversion& c : formatConversions(text)) {
        most = std::max({most, c.valueIndex, c.widthIndex.value_or(0), c.precisionIndex.value_or(0)});
    }
    return most;
}

// The number of arguments after the key of a call whose key literal ends at `from`, or none when
// the call's closing parenthesis is not found. Commas inside brackets, string and character
// literals do not count.
std::optional<std::size_t> argumentsAfterKey(const std::string& source, std::size_t from) {
    std::size_t depth = 0, commas = 0;
    for (std::size_t i = from; i < source.size(); ++i) {
        const char c = source[i];
        if (c == '"' || c == '\'') {
            for (++i; i < source.size() && source[i] != c; ++i) {
                if (source[i] == '\\') ++i;
            }
        } else if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == ')' || c == ']' || c == '}') {
            if (depth == 0) return commas;
            --depth;
        } else if (c == ',' && depth == 0) {
            ++commas;
        }
    }
    return std::nullopt;
}

// Every call that looks a text up by a written key hands it as many values as the text shows: a
// text without its placeholder drops what the caller carried (the competing tools' names, the
// action a rule keeps), and one with a placeholder the caller does not fill shows a bare "%@".
TEST_F(LocalizationWordingTest, EveryCallerGivesItsTextAsManyValuesAsTheTextShows) {
    const std::regex call(R"re(L10n::tr\(\s*"([a-z0-9_]+(?:\.[a-z0-9_]+)+)")re");
    const auto& english = LocalizationData::enStrings();
    const auto& chinese = LocalizationData::zhHansStrings();
    std::size_t calls = 0;
    morvane::testing::forEachProgramSource([&](const std::filesystem::path& path, const std::string& source) {
        for (auto it = std::sregex_iterator(source.begin(), source.end(), call); it != std::sregex_iterator(); ++it) {
            const std::string key = (*it)[1].str();
            const auto given = argumentsAfterKey(source, static_cast<std::size_t>(it->position() + it->length()));
            if (!given) continue;
            // The English table lacks a few keys; the Simplified Chinese one holds them all.
            const auto found = chinese.find(key);
            if (found == chinese.end()) continue; // a key no table holds shows as itself
            const auto shown = english.find(key);
            const std::string_view sample = shown != english.end() ? shown->second : found->second;
            ++calls;
            EXPECT_EQ(valuesTaken(sample), *given)
                << path.filename().string() << " gives " << key << " " << *given << " values: " << sample;
        }
    });
    EXPECT_GT(calls, 500u) << "the sources were read";
}

// One rule for counts in every language: the singular text for exactly one where the tables have
// one, the plain text otherwise (and for zero, two, or a negative count).
TEST_F(LocalizationWordingTest, TheSingularIsChosenForExactlyOne) {
    for (AppLanguage language : {AppLanguage::en, AppLanguage::zhHans, AppLanguage::zhHant, AppLanguage::ja}) {
        LocalizationManager::shared().setLanguage(language);
        EXPECT_EQ(L10n::countKey("status_bar.bento.weekly_label", 1), "status_bar.bento.weekly_label_one");
        for (std::int64_t n : {0, 2, 11, -1}) EXPECT_EQ(L10n::countKey("status_bar.bento.weekly_label", n), "status_bar.bento.weekly_label");
        EXPECT_EQ(L10n::countKey("status_bar.bento.saved_label", 1), "status_bar.bento.saved_label") << "no singular in the tables";
    }
    LocalizationManager::shared().setLanguage(AppLanguage::en);
    EXPECT_EQ(L10n::tr(L10n::countKey("status_bar.bento.weekly_label", 1)), "Gesture (7d)");
    EXPECT_EQ(L10n::tr(L10n::countKey("status_bar.header.stats_seconds_fmt", 1), 1, 2), "1 gesture · 2s saved");
    EXPECT_EQ(L10n::tr(L10n::countKey("status_bar.header.stats_seconds_fmt", 3), 3, 5), "3 gestures · 5s saved");
}

// Every singular text has its plain text beside it, and no caller picks a singular by hand: the
// rule above is the only one.
TEST_F(LocalizationWordingTest, EverySingularHasItsPluralAndOnlyTheRuleChoosesIt) {
    std::set<std::string> keys;
    for (const auto& pair : LocalizationTables::enPairs()) keys.emplace(pair.key());
    for (const auto& key : keys) {
        if (key.ends_with("_one")) {
            EXPECT_TRUE(keys.contains(key.substr(0, key.size() - 4))) << key;
        }
    }
    const std::regex byHand(R"re("[a-z_.]+_one")re");
    morvane::testing::forEachProgramSource([&](const std::filesystem::path& path, const std::string& source) {
        for (auto it = std::sregex_iterator(source.begin(), source.end(), byHand); it != std::sregex_iterator(); ++it) {
            ADD_FAILURE() << path.filename().string() << " picks " << it->str() << " by hand";
        }
    });
}

// The sync folder's errors are shown on the backup card, beside the button that chooses a folder:
// they name that button as it reads, not the page the person is already on.
TEST_F(LocalizationWordingTest, TheSyncFolderErrorsNameTheCardsOwnButton) {
    for (AppLanguage language : {AppLanguage::en, AppLanguage::zhHans, AppLanguage::zhHant, AppLanguage::ja}) {
        LocalizationManager::shared().setLanguage(language);
        const std::string page = L10n::tr("settings.subtab.more_general");
        const std::string button = L10n::tr("general.backup.btn_open_icloud_settings");
        for (const char* key : {"config.transfer.cloud_drive_disabled", "config.transfer.cloud_not_signed_in"}) {
            const std::string text = L10n::tr(key);
            EXPECT_NE(text.find(button), std::string::npos) << app_language::toString(language) << " " << key << ": " << text;
            EXPECT_EQ(text.find(page), std::string::npos) << app_language::toString(language) << " " << key << ": " << text;
        }
    }
}

// An ellipsis is one character, "…", in every text of every language: three full stops beside it
// ("Preferences..." above "Manage Gestures…") read as two hands.
TEST_F(LocalizationWordingTest, AnEllipsisIsOneCharacterEverywhere) {
    forEveryTextInEveryLanguage([](AppLanguage language, const std::string& key, const std::string& text) {
        EXPECT_EQ(text.find("..."), std::string::npos) << app_language::toString(language) << " " << key << ": " << text;
    });
}

// A settings tab opens a page headed with the tab's own name.
TEST_F(LocalizationWordingTest, TheTriggerTabAndItsPageHaveOneName) {
    for (AppLanguage language : {AppLanguage::en, AppLanguage::zhHans, AppLanguage::zhHant, AppLanguage::ja}) {
        LocalizationManager::shared().setLanguage(language);
        EXPECT_EQ(L10n::tr("settings.subtab.mouse_trigger"), L10n::tr("general.page.trigger.title")) << app_language::toString(language);
    }
}

// Smooth scrolling here paces whole wheel steps (the X server has no finer scrolling): its
// switch promises no touchpad-like, pixel-fine scrolling, in any language, and says the steps stay.
TEST_F(LocalizationWordingTest, SmoothScrollingPromisesOnlyWhatWholeWheelStepsCanDo) {
    const struct {
        AppLanguage language;
        std::vector<std::string> promises; // words the text must not hold
        std::string steps;                 // the word for the wheel's steps, which it names
    } rows[] = {
        {AppLanguage::en, {"touchpad", "trackpad", "pixel"}, "step"},
        {AppLanguage::zhHans, {"触控板", "像素"}, "格"},
        {AppLanguage::zhHant, {"觸控板", "像素"}, "格"},
        {AppLanguage::ja, {"タッチパッド", "トラックパッド", "ピクセル"}, "段"},
    };
    for (const auto& row : rows) {
        LocalizationManager::shared().setLanguage(row.language);
        const std::string text = L10n::tr("general.mouse_scroll_smooth.subtitle");
        for (const auto& word : row.promises) EXPECT_EQ(text.find(word), std::string::npos) << app_language::toString(row.language) << ": " << text;
        EXPECT_NE(text.find(row.steps), std::string::npos) << app_language::toString(row.language) << ": " << text;
    }
}

// The program's name is never the unit of a count: what is counted is gestures. Nor is it a verb,
// but in the home page's greeting, which is given with the name as its verb ("Just Fenro").
TEST_F(LocalizationWordingTest, TheProgramsNameIsNeverAUnitOrAVerb) {
    const std::regex asUnit(R"re((fenros|%d fenro|Fenro \(7d\)|Fenro 总次数|Fenro 總次數|Fenro の合計))re", std::regex::icase);
    const std::regex asVerb(R"re((Just Fenro|Fenro 一下|Fenro する))re", std::regex::icase);
    forEveryTextInEveryLanguage([&](AppLanguage language, const std::string& key, const std::string& text) {
        EXPECT_FALSE(std::regex_search(text, asUnit)) << app_language::toString(language) << " " << key << ": " << text;
        if (key != "home.header.title") {
            EXPECT_FALSE(std::regex_search(text, asVerb)) << app_language::toString(language) << " " << key << ": " << text;
        }
    });
}

// Texts the program is given that this desktop has no cause to change read word for word.
TEST_F(LocalizationWordingTest, GivenTextsThatNeedNoDesktopsWordsStandAsGiven) {
    const std::pair<const char*, const char*> given[] = {
        {"home.header.title", "Welcome Back — Just Fenro"},
        {"general.edge_scroll.empty_hint",
         "All four corners are currently off. Click the preset button above for Top-Right Brightness & Bottom-Right Volume, or pick any corner below."},
        {"ai.error.tls_failed_proxy_hint", "Secure connection failed (if using an overseas service, try enabling 'Network Proxy' below)"},
        {"ai.toggle.proxy", "Enable Network Proxy (faster overseas access):"},
        {"onboarding.v2.s3.privacy_title", "Privacy Promise: 100% Offline on This Computer, Zero Keylogging"},
    };
    LocalizationManager::shared().setLanguage(AppLanguage::en);
    for (const auto& [key, text] : given) EXPECT_EQ(L10n::tr(key), text) << key;
}

} // namespace
} // namespace morvane
