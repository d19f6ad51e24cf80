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
#include <map>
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

// Just past the closing parenthesis of the call whose arguments start at `from`, or none when it is
// not found.
std::optional<std::size_t> endOfCall(const std::string& source, std::size_t from) {
    std::size_t depth = 0;
    for (std::size_t i = from; i < source.size(); ++i) {
        const char c = source[i];
        if (c == '"' || c == '\'') {
            for (++i; i < source.size() && source[i] != c; ++i) {
                if (source[i] == '\\') ++i;
            }
        } else if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == ')' || c == ']' || c == '}') {
            if (depth == 0) return i + 1;
            --depth;
        }
    }
    return std::nullopt;
}

// Every call that looks a text up by a written key hands it as many values as the text shows: a
// text without its placeholder drops what the caller carried (the competing tools' names, the
// action a rule keeps), and one with a placeholder the caller does not fill shows a bare "%@".
TEST_F(LocalizationWordingTest, EveryCallerGivesItsTextAsManyValuesAsTheTextShows) {
    // A call that picks its text by the count rule, L10n::tr(L10n::countKey("key", n), values...),
    // hands the values after the rule's own closing parenthesis.
    const std::regex call(R"re(L10n::tr\(\s*(L10n::countKey\(\s*)?"([a-z0-9_]+(?:\.[a-z0-9_]+)+)")re");
    const auto& english = LocalizationData::enStrings();
    const auto& chinese = LocalizationData::zhHansStrings();
    std::size_t calls = 0, counted = 0;
    morvane::testing::forEachProgramSource([&](const std::filesystem::path& path, const std::string& source) {
        for (auto it = std::sregex_iterator(source.begin(), source.end(), call); it != std::sregex_iterator(); ++it) {
            const std::string key = (*it)[2].str();
            auto from = static_cast<std::size_t>(it->position() + it->length());
            if ((*it)[1].matched) {
                const auto rule = endOfCall(source, from);
                if (!rule) continue;
                from = *rule;
                ++counted;
            }
            const auto given = argumentsAfterKey(source, from);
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
    EXPECT_GT(counted, 30u) << "the calls through the count rule were read";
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

// A count before a plural noun in English ("%d rules", "%d times") reads wrongly for one unless
// the text has its singular beside it; the singular takes the very values of its plain text, in
// every language. The few without one never show exactly one, or hold two counts that each govern
// a noun of their own, which no single singular fits.
TEST_F(LocalizationWordingTest, EveryEnglishCountBeforeAPluralHasItsSingular) {
    const std::map<std::string, std::string> exempt{
        {"behavior.insight.teach_format", "shown from three teachings up"},
        {"feedback.sheet.err_too_long", "a limit, \"under N characters\""},
        {"fenropack.import.failed_count_fmt", "shown for two failed imports or more"},
        {"fenropack.import.summary_fmt", "two counts of rules: its singulars are the two-count ones"},
        {"general.backup.push_confirm_fmt", "two counts of rules: its singulars are the two-count ones"},
        {"gestures.usage.familiar_format", "a rule is familiar from five uses"},
        {"home.milestone.title_fmt", "shown from a hundred gestures"},
        {"optimizer.row.inactive_format", "a rule is inactive from thirty days"},
        {"switcher.hud.confirm_quit_multi", "shown for two windows or more"},
    };
    const std::regex countedPlural(R"re(%(\d+\$)?[hlqzj]*[diu] ([A-Za-z-]+ ){0,2}[A-Za-z-]*[^s\W]s\b)re");
    const auto shape = [](std::string_view text) {
        std::vector<std::pair<std::size_t, char>> out;
        for (const FormatConversion& c : formatConversions(text)) out.emplace_back(c.valueIndex, c.conversion);
        std::ranges::sort(out);
        return out;
    };
    const auto& english = LocalizationData::enStrings();
    std::set<std::string> keys;
    for (const auto& pair : LocalizationTables::enPairs()) keys.emplace(pair.key());
    std::size_t singulars = 0;
    for (const auto& key : keys) {
        if (key.ends_with("_one")) continue;
        // A text of two counts has a singular for each count and for both (L10n::countKey with
        // two counts); the one for the first keeps the second's plural, and so on.
        if (key.ends_with("_one_first") || key.ends_with("_one_second") || key.ends_with("_one_both")) continue;
        const std::string text(english.find(key)->second);
        const bool plural = std::regex_search(text, countedPlural);
        if (exempt.contains(key)) {
            EXPECT_TRUE(plural) << key << " is exempt but shows no count before a plural: " << text;
            EXPECT_FALSE(keys.contains(key + "_one")) << key << " is exempt (" << exempt.at(key) << ") yet has a singular";
            if (exempt.at(key).starts_with("two counts")) {
                for (const char* suffix : {"_one_first", "_one_second", "_one_both"}) EXPECT_TRUE(keys.contains(key + suffix)) << key << suffix;
            }
            continue;
        }
        if (!keys.contains(key + "_one")) {
            EXPECT_FALSE(plural) << key << " has no singular for one: " << text;
            continue;
        }
        ++singulars;
        for (const auto* table : {&LocalizationData::enStrings(), &LocalizationData::zhHansStrings(), &LocalizationData::zhHantStrings(),
                                  &LocalizationData::jaStrings()}) {
            const auto plain = table->find(key), one = table->find(key + "_one");
            if (plain == table->end() || one == table->end()) continue;
            EXPECT_EQ(shape(one->second), shape(plain->second)) << key << "_one takes other values than " << key << ": " << one->second;
        }
    }
    EXPECT_GT(singulars, 30u);
}

// What a person reads for exactly one, through the count rule: the noun in the singular, and the
// verb and pronouns that go with it.
TEST_F(LocalizationWordingTest, TheCountedTextsReadInTheSingularForOne) {
    using Values = std::vector<LocalizedArgument>;
    const struct {
        const char* key;
        Values values; // the count is the one that picks the text
        std::int64_t count;
        const char* shown;
    } rows[] = {
        {"general.backup.imported_rules", {1}, 1, "Imported 1 rule"},
        {"config.transfer.merge_summary", {1}, 1, "Add 1 rule to the global profile. Existing rules and other settings are preserved; duplicate strokes are skipped."},
        {"ai.suggestions.meta.click_format", {1}, 1, "Clicked 1 time"},
        {"ai.suggestions.meta.bound_click_format", {1}, 1, "Previously clicked 1 time"},
        {"ai.suggestions.meta.keyboard_format", {1}, 1, "Pressed 1 time in 7d"},
        {"shortcut_learning.evidence.click_format", {"Save", 1}, 1, "You clicked \"Save\" 1 time"},
        {"shortcut_learning.evidence.keyboard_format", {1, 1}, 1, "Pressed 1 time on 1 day in the last 7 days"},
        {"fenropack.import.success_toast", {"Power", 1}, 1, "Imported \"Power\" (1 rule applied)"},
        {"gestures.fenropack.export_desc_fmt", {"Editor", 1}, 1, "Editor gesture pack (1 rule)"},
        {"exchange.risk.header_fmt", {1}, 1, "1 action acts on your computer when its gesture runs. Read it before you import:"},
        {"fenropack.import.conflicts_fmt", {1}, 1, "1 rule shares a gesture stroke with your existing rules. Safe merge keeps your current rules intact."},
        {"config.transfer.replace_summary", {1, 4}, 1, "Replace current settings and gestures with 1 profile and 4 rules. Local access keys are kept, proxy passwords are not backed up, and AI data consent must be confirmed again."},
        {"behavior.prompt.counts", {1, 0, 2}, 1, "1 hit, 0 unrecognised, 2 click-to-teach."},
        {"optimizer.banner.desc", {1}, 1, "Found 1 unused rule. Disabling it reduces false triggers."},
        {"hud.cheatsheet.active_count_format", {1}, 1, "1 Active Gesture"},
        {"about.diag.rules_val", {1}, 1, "1 Gesture Rule"},
        {"ai.shortcut_assistant.more_rules_format", {1}, 1, "…and 1 more gesture"},
        {"gestures.batch.delete_confirm_message", {1}, 1, "Are you sure you want to delete the 1 selected gesture? This action cannot be undone."},
        {"gestures.ai_wizard.control_characters.confirm_message", {1}, 1, "The command holds 1 control character that does not show when it is read. Keep it only if you put it there on purpose."},
        // Two, and none, keep the plural.
        {"general.backup.imported_rules", {2}, 2, "Imported 2 rules"},
        {"general.backup.imported_rules", {0}, 0, "Imported 0 rules"},
        {"shortcut_learning.evidence.keyboard_format", {5, 1}, 5, "Pressed 5 times across 1 days in the last 7 days"},
    };
    LocalizationManager::shared().setLanguage(AppLanguage::en);
    for (const auto& row : rows) {
        EXPECT_EQ(L10n::tr(L10n::countKey(row.key, row.count), row.values), row.shown) << row.key << " for " << row.count;
    }
}

// A caller of a text that has a singular looks it up through the count rule: a bare lookup shows
// "1 rules" for one.
TEST_F(LocalizationWordingTest, EveryTextWithASingularIsLookedUpThroughTheRule) {
    std::set<std::string> keys;
    for (const auto& pair : LocalizationTables::enPairs()) keys.emplace(pair.key());
    const std::regex bare(R"re(L10n::tr\(\s*"([a-z0-9_]+(?:\.[a-z0-9_]+)+)")re");
    morvane::testing::forEachProgramSource([&](const std::filesystem::path& path, const std::string& source) {
        for (auto it = std::sregex_iterator(source.begin(), source.end(), bare); it != std::sregex_iterator(); ++it) {
            const std::string key = (*it)[1].str();
            EXPECT_FALSE(keys.contains(key + "_one")) << path.filename().string() << " shows " << key << " without the count rule";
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
// switches promise no touchpad-like, pixel-fine scrolling, in any language, and say the steps stay.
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
        // The settings page's switch and the walkthrough's device step alike.
        for (const char* key : {"general.mouse_scroll_smooth.subtitle", "onboarding.v2.s4.mouse_smooth_title", "onboarding.v2.s4.mouse_smooth_sub"}) {
            const std::string text = L10n::tr(key);
            for (const auto& word : row.promises) {
                EXPECT_EQ(text.find(word), std::string::npos) << app_language::toString(row.language) << " " << key << ": " << text;
            }
            EXPECT_NE(text.find(row.steps), std::string::npos) << app_language::toString(row.language) << " " << key << ": " << text;
        }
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
