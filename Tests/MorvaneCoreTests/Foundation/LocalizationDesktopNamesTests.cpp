#include "MorvaneCore/Foundation/Localization/LocalizationTables.hpp"
#include "OtherDesktopNames.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {
namespace {

using LocalizationTables::TextPair;

// Keys never shown on this desktop: the flows they belong to do not exist here.
const std::set<std::string_view> neverShownHere{
    // Login items needing approval in the background: an autostart entry needs none.
    "general.login.approval_banner",
    // Moving the program out of a downloaded disk image or a quarantine folder: nothing is moved here.
    "launch.relocate.failed_message",
    "launch.relocate.message_dmg",
    "launch.relocate.message_translocated",
    // The first walkthrough's permission steps of the other desktop; this one has its own texts.
    "onboarding.v2.s2.guide_path",
    "onboarding.v2.s3.btn_open",
    "onboarding.v2.s3.guide_path",
    "onboarding.v2.s3.reopen_tip",
    "onboarding.v2.s3.wait_auth_hint",
    "permission.macos27_split_hint",
};

// Keys shown here whose text keeps a matched word for what it is, not for the other system.
const std::set<std::string_view> keepsTheWord{
    // The maker's mail address, whose domain ends in ".app".
    "about.feedback.email",
};

// The first name of the other desktop the text holds as a word.
std::string_view namedIn(std::string_view text) { return testing::otherDesktopNameIn(text); }

TEST(LocalizationDesktopNamesTests, TheMatcherFindsNamesAsWordsOnly) {
    struct Case {
        std::string_view text;
        std::string_view found;
    };
    const Case cases[] = {{"Open System Settings › Privacy", "System Settings"},
                          {"Keep Fenro in the Dock", "Dock"},
                          {"请打开访达", "访达"},
                          {"Press ⌘W", "⌘"},
                          {"AppleScript", "AppleScript"},
                          {"some adapters and docks block it", ""},
                          {"Dockerfile", ""},
                          {"Show Desktop", ""},
                          {"Trackpad Pinch In", "Trackpad"},
                          {"External AltTab.app is running", ".app"},
                          {"Machine learning", ""},
                          {"Mac Mouse Fix", "Mac"},
                          {"", ""}};
    for (const Case& c : cases) EXPECT_EQ(namedIn(c.text), c.found) << c.text;
}

TEST(LocalizationDesktopNamesTests, NoShownTextNamesTheOtherDesktop) {
    const std::pair<const char*, std::span<const TextPair>> tables[] = {{"en", LocalizationTables::enPairs()},
                                                                        {"zh-Hans", LocalizationTables::zhHansPairs()},
                                                                        {"zh-Hant", LocalizationTables::zhHantPairs()},
                                                                        {"ja", LocalizationTables::jaPairs()}};
    for (const auto& [language, pairs] : tables) {
        for (const TextPair& pair : pairs) {
            const std::string_view name = namedIn(pair.text());
            if (name.empty()) continue;
            EXPECT_TRUE(neverShownHere.contains(pair.key()) || keepsTheWord.contains(pair.key())) << language << " " << pair.key() << " names " << name << ": " << pair.text();
        }
    }
}

// Words of the other desktop that name no facility: a microphone or a speech engine here is there
// or missing, not granted; a cheat sheet is two words.
TEST(LocalizationDesktopNamesTests, DevicesAreThereOrMissingAndACheatSheetIsTwoWords) {
    const std::pair<std::span<const TextPair>, std::vector<std::string_view>> tables[] = {
        {LocalizationTables::enPairs(), {"granted", "Granted", "CheatSheet"}},
        {LocalizationTables::zhHansPairs(), {"授权"}},
        {LocalizationTables::zhHantPairs(), {"授權"}},
        {LocalizationTables::jaPairs(), {"許可"}}};
    const std::set<std::string_view> keys{"voice.mic_granted", "voice.mic_denied", "voice.speech_granted", "voice.speech_denied", "hud.cheatsheet.title",
                                          "hud.coach.hold_for_cheatsheet"};
    for (const auto& [pairs, words] : tables) {
        std::size_t seen = 0;
        for (const TextPair& pair : pairs) {
            if (!keys.contains(pair.key())) continue;
            ++seen;
            for (std::string_view word : words) EXPECT_EQ(pair.text().find(word), std::string_view::npos) << pair.key() << ": " << pair.text();
        }
        EXPECT_EQ(seen, keys.size());
    }
}

// A key left out of the check above must really be unused: a text the program looks up by name is shown.
TEST(LocalizationDesktopNamesTests, NoKeyLeftOutOfTheCheckIsLookedUpByTheProgram) {
    std::set<std::string> used;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::filesystem::path(FENRO_SOURCE_DIR) / "Sources")) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        for (std::string_view key : neverShownHere)
            if (text.str().find("\"" + std::string(key) + "\"") != std::string::npos) used.insert(std::string(key) + " in " + entry.path().filename().string());
    }
    EXPECT_TRUE(used.empty()) << ::testing::PrintToString(used);
}

} // namespace
} // namespace morvane
