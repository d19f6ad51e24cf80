#include "MorvaneCore/Actions/ActionFailureLogLine.hpp"
#include "MorvaneCore/Actions/EngineFailureTexts.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"

#include "../Foundation/GivenLogLines.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace morvane {
namespace {

namespace fs = std::filesystem;

// Han characters or kana letters (punctuation and symbols are not words): U+3041..U+30FA,
// U+3400..U+9FFF.
bool hasEastAsianCharacter(std::string_view text) {
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c & 0xF0) != 0xE0) continue;
        const char32_t point = (char32_t(c & 0x0F) << 12) | (char32_t(static_cast<unsigned char>(text[i + 1]) & 0x3F) << 6) |
                               char32_t(static_cast<unsigned char>(text[i + 2]) & 0x3F);
        if ((point >= 0x3041 && point <= 0x30FA) || (point >= 0x3400 && point <= 0x9FFF)) return true;
    }
    return false;
}

class EngineFailureTextsTest : public ::testing::Test {
protected:
    void SetUp() override { previous_ = LocalizationManager::shared().currentLanguage(); }
    void TearDown() override { LocalizationManager::shared().setLanguage(previous_); }
    AppLanguage previous_ = AppLanguage::system;
};

// Every fixed text has what a person reads for it in all four languages: the Chinese tables keep
// the engine's own words where they are the same language, English and Japanese have their own.
TEST_F(EngineFailureTextsTest, EveryFixedTextIsPresentedInEveryLanguage) {
    std::set<std::string_view> seen;
    for (const auto& [text, key] : EngineFailureTexts::fixed) {
        SCOPED_TRACE(std::string(text));
        EXPECT_TRUE(seen.insert(text).second) << "listed twice";
        for (AppLanguage language : {AppLanguage::zhHans, AppLanguage::zhHant, AppLanguage::en, AppLanguage::ja}) {
            LocalizationManager::shared().setLanguage(language);
            const auto shown = EngineFailureTexts::presented(text);
            EXPECT_NE(shown, key) << "no text for " << key << " in " << app_language::toString(language);
            EXPECT_FALSE(shown.empty());
        }
        LocalizationManager::shared().setLanguage(AppLanguage::en);
        EXPECT_FALSE(hasEastAsianCharacter(EngineFailureTexts::presented(text))) << EngineFailureTexts::presented(text);
    }
    LocalizationManager::shared().setLanguage(AppLanguage::zhHans);
    EXPECT_EQ(EngineFailureTexts::presented(EngineFailureTexts::frameNotAccepted), "窗口未接受目标尺寸");
}

// The texts with values read back into their keys whatever the values hold.
TEST_F(EngineFailureTextsTest, TextsWithValuesArePresentedWithTheirValues) {
    LocalizationManager::shared().setLanguage(AppLanguage::en);
    const struct {
        std::string engine;
        const char* shown;
    } cases[] = {
        {EngineFailureTexts::appNotFound("Mousepad", "org.xfce.mousepad"), "Application Mousepad (org.xfce.mousepad) was not found"},
        {EngineFailureTexts::launchFailed("xterm", "Permission denied"), "Could not start xterm: Permission denied"},
        {EngineFailureTexts::scriptNotStarted(EngineFailureTexts::scriptTimedOut(EngineFailureTexts::seconds(30))),
         "The script could not start: The script ran longer than 30 s and was stopped"},
        {EngineFailureTexts::scriptNotStarted(EngineFailureTexts::scriptTimedOut(EngineFailureTexts::seconds(0.25))),
         "The script could not start: The script ran longer than 0.25 s and was stopped"},
        {EngineFailureTexts::scriptNotStarted(std::string(EngineFailureTexts::testProcessRefusal)),
         "The script could not start: System actions are not run inside a test run"},
        {EngineFailureTexts::scriptExitStatus(127), "The script exited with status 127"},
        {EngineFailureTexts::scriptFailed(1, "grep: (x): no match"), "The script failed (1): grep: (x): no match"},
        {EngineFailureTexts::schemeBlocked("javascript"), "For safety only http and https web links are opened (javascript:// was blocked)"},
        {EngineFailureTexts::textPartlyTyped(26, 31), "26 of 31 characters typed: the keyboard cannot type the others"},
        {EngineFailureTexts::textStoppedAtWindowChange(0, 2), "0 of 2 characters typed: the rest was not typed, as its window is no longer in front"},
        {EngineFailureTexts::textStoppedAtFocusChange(236, 300), "236 of 300 characters typed"},
        {"The application's own words", "The application's own words"},
    };
    for (const auto& c : cases) EXPECT_EQ(EngineFailureTexts::presented(c.engine), c.shown) << c.engine;
}

// The failure log line is the same in every interface language: the engine's text as the engine
// gave it, with its values; a private payload's message is still only its length.
TEST_F(EngineFailureTextsTest, TheFailureLogLineGivesTheEnginesTextInEveryInterfaceLanguage) {
    const auto maximize = ActionModel::window(WindowActionType::maximize);
    for (AppLanguage language : {AppLanguage::zhHans, AppLanguage::en, AppLanguage::ja}) {
        LocalizationManager::shared().setLanguage(language);
        const auto line = ActionFailureLogLine::failed(maximize, EngineFailureTexts::frameNotAccepted);
        EXPECT_EQ(line, "动作失败 action=" + maximize.displayName() + " error=窗口未接受目标尺寸");
        EXPECT_EQ(ActionFailureLogLine::unconfirmed(maximize, EngineFailureTexts::appNotFound("Mousepad", "org.xfce.mousepad")),
                  "动作结果未确认 action=" + maximize.displayName() + " detail=找不到应用 Mousepad（org.xfce.mousepad）");
    }
    const auto script = ActionModel::shellScript("echo secret");
    EXPECT_EQ(ActionFailureLogLine::failed(script, EngineFailureTexts::scriptFailed(2, "secret")),
              "动作失败 action=shellScript(length=11) error=(length=15)");
}

// ---- every fixed text of the engine is in the registry

// The string literals of a C++ source with the line each begins on (comments skipped; raw
// strings, escapes and character literals understood well enough for this code base).
std::vector<std::pair<int, std::string>> stringLiterals(const std::string& source) {
    std::vector<std::pair<int, std::string>> out;
    int line = 1;
    for (std::size_t i = 0; i < source.size();) {
        const char c = source[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (source.compare(i, 2, "//") == 0) {
            while (i < source.size() && source[i] != '\n') ++i;
        } else if (source.compare(i, 2, "/*") == 0) {
            const auto end = source.find("*/", i + 2);
            const auto stop = end == std::string::npos ? source.size() : end + 2;
            for (; i < stop; ++i)
                if (source[i] == '\n') ++line;
        } else if (c == 'R' && i + 1 < source.size() && source[i + 1] == '"' && (i == 0 || !std::isalnum(static_cast<unsigned char>(source[i - 1])) || source[i - 1] == 'u' || source[i - 1] == 'U' || source[i - 1] == '8')) {
            const auto open = source.find('(', i + 2);
            const std::string close = ")" + source.substr(i + 2, open - i - 2) + "\"";
            const auto end = source.find(close, open);
            const std::string body = source.substr(open + 1, end - open - 1);
            out.emplace_back(line, body);
            for (char b : body)
                if (b == '\n') ++line;
            i = end + close.size();
        } else if (c == '"') {
            std::string body;
            ++i;
            while (i < source.size() && source[i] != '"') {
                if (source[i] == '\\' && i + 1 < source.size()) body += source[i++];
                body += source[i++];
            }
            out.emplace_back(line, body);
            ++i;
        } else if (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(source[i - 1])) && i + 1 < source.size() && std::isxdigit(static_cast<unsigned char>(source[i + 1])))) {
            // A character literal (a digit separator, 1'000, is not one).
            ++i;
            while (i < source.size() && source[i] != '\'') i += source[i] == '\\' ? 2 : 1;
            ++i;
        } else {
            ++i;
        }
    }
    return out;
}

// The files whose East Asian literals are words the engine reads or matches (menu titles, spoken
// commands, application names as people say them, stored factory names, the AI's instructions,
// language names), never a failure it reports.
const std::set<std::string> wordTables{
    "MorvaneCore/AI/AIShortcutAssistant.cpp",
    "MorvaneCore/AppMenus/AppMenuItemFilters.cpp",
    "MorvaneCore/AppMenus/AppMenuShortcutHelper.cpp",
    "MorvaneCore/AppMenus/CloseScopeUI.cpp",
    "MorvaneCore/AppMenus/MenuBarCommandExecutor.cpp",
    "MorvaneCore/AppMenus/MenuBarReader.cpp",
    "MorvaneCore/Configuration/AppConfigFactory.cpp",
    "MorvaneCore/Configuration/AppConfigMigrations.cpp",
    "MorvaneCore/Configuration/AppProfile.cpp",
    "MorvaneCore/Configuration/AppProfile.hpp",
    "MorvaneCore/Configuration/BuiltInAppCatalogs.cpp",
    "MorvaneCore/Configuration/GestureTemplateCatalog.cpp",
    "MorvaneCore/ElementReading/AppCloseCapability.cpp",
    "MorvaneCore/ElementReading/AppMenuCommandCatalog.cpp",
    "MorvaneCore/ElementReading/ClickCoachStore.cpp",
    "MorvaneCore/ElementReading/ElementAnalysis.cpp",
    "MorvaneCore/ElementReading/ElementWordTables.cpp",
    "MorvaneCore/Foundation/Localization/AppLanguage.cpp",
    "MorvaneCore/Learning/AIShortcutProposals.cpp",
    "MorvaneCore/Learning/ClickCoachResolver.cpp",
    "MorvaneCore/Learning/ShortcutCandidateRanking.cpp",
    "MorvaneCore/Learning/ShortcutCloseScope.cpp",
    "MorvaneCore/Storage/ConfigManagerLoading.cpp",
    "MorvaneCore/Voice/AIVoiceIntentResolver.cpp",
    "MorvaneCore/Voice/VoiceCommandParser.cpp",
    "MorvaneCore/Voice/VoiceCommandText.cpp",
    "MorvaneCore/Voice/WakeWordMatcher.cpp",
    "MorvaneCore/Windows/InputMethodSurfaceCatalog.cpp",
    "MorvaneCore/Windows/WindowCapabilityProfile.cpp",
};

const std::set<std::string> registry{"MorvaneCore/Actions/EngineFailureTexts.hpp", "MorvaneCore/Actions/EngineFailureTexts.cpp"};

// A literal made of the words of log lines the program is given, and of values, is no failure a
// person is handed: it is written as given.
bool isGivenLogText(std::string literal) {
    for (const auto& line : testing::givenLogLines()) {
        for (const auto& piece : line.pieces) {
            if (!hasEastAsianCharacter(piece)) continue;
            for (auto at = literal.find(piece); at != std::string::npos; at = literal.find(piece)) literal.erase(at, piece.size());
        }
    }
    return !hasEastAsianCharacter(literal);
}

// A fixed East Asian text anywhere else in the engine or the platform layer, but for the words of
// the log lines the program is given, is one a person could be handed unpresented (in a toast, a
// card, a result line or an export): it belongs in the registry with its key, or in the tables.
TEST(EngineFixedTextsTest, NoFixedTextOutsideTheRegistryAndTheWordTables) {
    const fs::path sources = fs::path(FENRO_SOURCE_DIR) / "Sources";
    std::vector<std::string> found;
    std::set<std::string> seenTables;
    std::size_t scanned = 0;
    for (const char* layer : {"MorvaneCore", "Platform"}) {
        for (const auto& entry : fs::recursive_directory_iterator(sources / layer)) {
            const auto extension = entry.path().extension();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".hpp")) continue;
            const std::string relative = fs::relative(entry.path(), sources).generic_string();
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            ++scanned;
            for (const auto& [line, literal] : stringLiterals(text.str())) {
                if (!hasEastAsianCharacter(literal)) continue;
                if (wordTables.contains(relative)) {
                    seenTables.insert(relative);
                    continue;
                }
                if (registry.contains(relative) || isGivenLogText(literal)) continue;
                found.push_back(relative + ":" + std::to_string(line) + ": \"" + literal + "\"");
            }
        }
    }
    EXPECT_GT(scanned, 500u);
    std::string report;
    for (const auto& f : found) report += "\n  " + f;
    EXPECT_TRUE(found.empty()) << "fixed texts outside EngineFailureTexts and the tables:" << report;
    // A word table that no longer holds such words leaves the list.
    for (const auto& table : wordTables) EXPECT_TRUE(seenTables.contains(table)) << table;
}

TEST(EngineFixedTextsTest, TheLiteralReaderSkipsCommentsAndReadsRawStrings) {
    const auto literals = stringLiterals("// \"注释\"\nauto a = \"甲\"; /* \"乙\"\n */ auto b = R\"x(丙\"\n)x\"; char c = '\"'; int n = 1'000; auto d = \"\\\"丁\";");
    ASSERT_EQ(literals.size(), 3u);
    EXPECT_EQ(literals[0], (std::pair<int, std::string>{2, "甲"}));
    EXPECT_EQ(literals[1], (std::pair<int, std::string>{3, "丙\"\n"}));
    EXPECT_EQ(literals[2], (std::pair<int, std::string>{4, "\\\"丁"}));
}

} // namespace
} // namespace morvane
