// The factory configuration and the templates as a Linux desktop needs them: the applications
// the factory profiles name are found under their Linux names, and their chords mean on Linux
// what they mean in the design.
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Actions/FactoryChordTable.hpp"
#include "MorvaneCore/Configuration/GestureTemplateCatalog.hpp"
#include "MorvaneCore/Voice/VoiceCommandParser.hpp"
#include "Platform/Host/ApplicationIdentityTable.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace morvane {
namespace {

using platform::ApplicationIdentityTable;

// Each factory profile and the Linux programs that must land on it; an empty list is a program
// with no Linux form.
TEST(LinuxForm, EveryFactoryProfileWithALinuxFormIsReachedByItsLinuxPrograms) {
    const std::map<std::string, std::vector<platform::LinuxApplicationTraits>> expected{
        {"com.apple.finder",
         {{.desktopEntryId = "org.gnome.Nautilus"}, {.wmClassInstance = "dolphin", .wmClass = "dolphin"}, {.wmClass = "Thunar"},
          {.wmClass = "Nemo"}, {.wmClass = "Caja"}, {.wmClass = "Pcmanfm"}}},
        {"org.mozilla.firefox", {{.wmClassInstance = "Navigator", .wmClass = "firefox"}, {.desktopEntryId = "firefox-esr"}}},
        {"com.google.Chrome", {{.wmClassInstance = "google-chrome", .wmClass = "Google-chrome"}, {.desktopEntryId = "com.google.Chrome"}}},
        {"org.chromium.Chromium", {{.wmClassInstance = "chromium", .wmClass = "Chromium"}, {.desktopEntryId = "chromium"}}},
        {"com.microsoft.VSCode", {{.wmClassInstance = "code", .wmClass = "Code"}, {.desktopEntryId = "code"}}},
        {"com.todesktop.230313mzl4w4u92", {{.wmClassInstance = "cursor", .wmClass = "Cursor"}}},
    };
    const auto& table = ApplicationIdentityTable::shared();
    std::set<std::string> seen;
    for (const AppProfile& profile : AppConfig::makeFactoryDefault().profiles) {
        if (profile.bundleIdentifier == AppProfile::globalBundleIdentifier) continue;
        seen.insert(profile.bundleIdentifier);
        const auto row = expected.find(profile.bundleIdentifier);
        ASSERT_NE(row, expected.end()) << "a factory profile this test does not know: " << profile.bundleIdentifier;
        for (const auto& traits : row->second) {
            EXPECT_EQ(table.bundleIdentifier(traits), profile.bundleIdentifier) << traits.desktopEntryId << traits.wmClass;
        }
        const bool inTable = std::ranges::any_of(table.rows(), [&](const auto& r) { return r.identifier == profile.bundleIdentifier; });
        EXPECT_EQ(inTable, !row->second.empty()) << profile.bundleIdentifier;
    }
    EXPECT_EQ(seen.size(), expected.size());
    // The browsers and the agent IDE of the templates and the later factory profile.
    EXPECT_EQ(table.bundleIdentifier({.wmClassInstance = "Navigator", .wmClass = "firefox-esr"}), "org.mozilla.firefox");
    EXPECT_EQ(table.bundleIdentifier({.wmClassInstance = "chromium", .wmClass = "Chromium"}), "org.chromium.Chromium");
    EXPECT_EQ(table.bundleIdentifier({.wmClassInstance = "gnome-terminal-server", .wmClass = "Gnome-terminal"}), "com.apple.Terminal");
    EXPECT_EQ(table.bundleIdentifier({.desktopEntryId = "antigravity"}), AppConfig::antigravityIDEFactoryProfile().bundleIdentifier);
}

// Every row names an identifier the configuration uses and stands for a program that exists on Linux.
TEST(LinuxForm, EveryIdentityRowNamesAnIdentifierTheConfigurationKnows) {
    std::set<std::string> known;
    for (const AppProfile& profile : AppConfig::makeFactoryDefault().profiles) known.insert(profile.bundleIdentifier);
    known.insert(AppConfig::antigravityIDEFactoryProfile().bundleIdentifier);
    // Those of the built-in catalogs that are not profiles or templates (the browser list of the
    // canvas bypass, the protected applications, the terminals whose windows size in cells).
    for (const char* id : {"org.chromium.Chromium", "com.operasoftware.Opera", "org.mozilla.nightly", "app.zen-browser.zen",
                           "com.vscodium", "dev.zed.Zed", "net.kovidgoyal.kitty", "org.alacritty", "com.github.wez.wezterm",
                           "com.mitchellh.ghostty", "dev.warp.Warp-Stable", "co.zeit.hyper", "com.raphaelamorim.rio",
                           "com.apple.Terminal", "org.blenderfoundation.blender", "org.freecad.freecad",
                           "com.moonlight-stream.moonlight", "com.realvnc.vncviewer"}) {
        known.insert(id);
    }
    // The applications the built-in spoken names start.
    for (const auto& [spoken, target] : VoiceCommandParser::defaultAppAliases()) known.insert(target.bundleId);
    for (const auto& row : ApplicationIdentityTable::shared().rows()) {
        const bool templated = !GestureTemplateCatalog::rules(row.identifier).empty();
        EXPECT_TRUE(templated || known.contains(row.identifier)) << row.identifier;
    }
}

std::vector<std::pair<std::string, GestureRule>> everyFactoryAndTemplateRule() {
    std::vector<std::pair<std::string, GestureRule>> all;
    for (const AppProfile& profile : AppConfig::makeFactoryDefault().profiles) {
        for (const GestureRule& rule : profile.rules) all.emplace_back(profile.bundleIdentifier, rule);
    }
    for (const GestureRule& rule : AppConfig::antigravityIDEFactoryProfile().rules) all.emplace_back("com.google.antigravity-ide", rule);
    for (const char* id : {"*", "com.apple.Safari", "com.google.Chrome", "com.microsoft.edgemac", "com.brave.Browser", "com.vivaldi.Vivaldi",
                           "org.mozilla.firefox", "org.mozilla.firefoxdeveloperedition", "company.thebrowser.Browser", "com.figma.Desktop",
                           "notion.id", "md.obsidian", "com.tencent.xinWeChat", "com.kingsoft.wpsoffice.mac", "com.microsoft.VSCode",
                           "com.todesktop.230313mzl4w4u92", "com.google.antigravity-ide", "com.google.antigravity", "com.jingmo.QSpacePro"}) {
        for (const GestureRule& rule : GestureTemplateCatalog::rules(id)) all.emplace_back(std::string("template ") + id, rule);
    }
    return all;
}

ShortcutAction chord(std::vector<KeyModifier> modifiers, std::uint16_t key) { return {std::move(modifiers), key, ""}; }

bool sameChord(const ActionModel& action, const ShortcutAction& expected) {
    const auto* s = action.as<ActionModel::Shortcut>();
    if (!s || s->shortcut.keyCode != expected.keyCode) return false;
    return std::set(s->shortcut.modifiers.begin(), s->shortcut.modifiers.end()) ==
           std::set(expected.modifiers.begin(), expected.modifiers.end());
}

TEST(LinuxForm, FactoryRulesAndTemplatesCarryTheLinuxChordOfTheirMeaning) {
    using M = KeyModifier;
    const auto all = everyFactoryAndTemplateRule();
    // Chords that mean something else, or nothing, on a Linux desktop never ship.
    const std::vector<ShortcutAction> designOnly{chord({M::command}, 33), chord({M::command}, 30),             // back, forward
                                                 chord({M::control}, 48), chord({M::control, M::shift}, 48), // Super+Tab
                                                 chord({M::control}, 27), chord({M::control, M::shift}, 27)};
    for (const auto& [where, rule] : all) {
        for (const auto& bad : designOnly) EXPECT_FALSE(sameChord(rule.action, bad)) << where << " " << rule.name << " " << rule.pattern;
    }
    // What the rules mean, by name and application.
    const struct {
        std::string where;
        std::string pattern;
        ShortcutAction expected;
    } cases[] = {
        {"*", "L", chord({M::option}, 123)},                                       // Back: Alt+Left
        {"*", "R", chord({M::option}, 124)},                                       // Forward: Alt+Right
        {"com.google.Chrome", "L", chord({M::option}, 123)},
        {"com.apple.finder", "L", chord({M::option}, 126)},                        // parent folder: Alt+Up
        {"com.apple.finder", "R", chord({}, 36)},                                  // open: Return
        {"com.apple.finder", "UD", chord({M::command}, 4)},                        // hidden files: Ctrl+H
        {"com.microsoft.VSCode", "L", chord({M::command, M::option}, 27)},         // go back: Ctrl+Alt+-
        {"com.microsoft.VSCode", "R", chord({M::command, M::shift}, 27)},          // go forward: Ctrl+Shift+-
        {"com.google.antigravity-ide", "L", chord({M::command, M::option}, 27)},
        {"org.chromium.Chromium", "L", chord({M::option}, 123)},
        {"template *", "ULR", chord({M::command, M::shift}, 48)},                  // previous tab: Ctrl+Shift+Tab
        {"template *", "ULU", chord({M::command}, 115)},                           // top: Ctrl+Home
        {"template com.google.Chrome", "ULR", chord({M::command}, 116)},           // previous tab: Ctrl+PageUp
        {"template com.google.Chrome", "LRU", chord({M::command}, 4)},             // history: Ctrl+H
        {"template com.google.Chrome", "RUL", chord({M::command}, 38)},            // downloads: Ctrl+J
        {"template org.mozilla.firefox", "L", chord({M::option}, 123)},
        {"template org.mozilla.firefox", "DLR", chord({M::command}, 121)},         // next tab: Ctrl+PageDown
        {"template md.obsidian", "L", chord({M::command, M::option}, 123)},        // its own Ctrl+Alt+Left, unchanged
        {"template com.microsoft.VSCode", "DUR", chord({M::command}, 119)},        // end of file: Ctrl+End
    };
    for (const auto& c : cases) {
        const auto found = std::ranges::find_if(all, [&](const auto& entry) { return entry.first == c.where && entry.second.pattern == c.pattern; });
        ASSERT_NE(found, all.end()) << c.where << " " << c.pattern;
        EXPECT_TRUE(sameChord(found->second.action, c.expected)) << c.where << " " << c.pattern;
    }
    // Profiles that share a set still share the very same rules.
    const auto profiles = AppConfig::makeFactoryDefault().profiles;
    EXPECT_EQ(profiles[2].rules, profiles[3].rules);
    EXPECT_EQ(profiles[5].rules, profiles[6].rules);
}

// Every row of the table changes at least one factory rule or template: a row that matches
// nothing has a wrong key code or application.
TEST(LinuxForm, EveryChordRowIsUsed) {
    const auto& table = FactoryChordTable::shared();
    ASSERT_FALSE(table.rows().empty());
    const auto all = everyFactoryAndTemplateRule();
    for (const auto& row : table.rows()) {
        const bool used = std::ranges::any_of(all, [&](const auto& entry) { return sameChord(entry.second.action, row.to); });
        EXPECT_TRUE(used) << row.meaning;
    }
}

TEST(LinuxForm, OnlyShortcutsOfTheNamedApplicationsChange) {
    const auto table = FactoryChordTable::parse(R"({"chords": [
      {"meaning": "m", "applications": ["com.a"], "from": {"modifiers": ["shift", "cmd"], "keyCode": 1, "keyDisplay": "s"},
       "to": {"modifiers": ["option"], "keyCode": 2, "keyDisplay": "d"}}]})");
    ASSERT_TRUE(table) << table.error();
    const auto recorded = ActionModel::shortcut({{KeyModifier::command, KeyModifier::shift}, 1, "S"});
    EXPECT_EQ(table->linuxForm(recorded, "com.a"), ActionModel::shortcut({{KeyModifier::option}, 2, "d"})) << "modifiers in any order";
    EXPECT_EQ(table->linuxForm(recorded, "com.b"), recorded);
    EXPECT_EQ(table->linuxForm(ActionModel::shortcut({{KeyModifier::command}, 1, "s"}), "com.a"), ActionModel::shortcut({{KeyModifier::command}, 1, "s"}));
    const auto window = ActionModel::window(WindowActionType::maximize);
    EXPECT_EQ(table->linuxForm(window, "com.a"), window);
    for (const char* broken : {"{}", R"({"chords": [{"applications": []}]})",
                               R"({"chords": [{"applications": ["*"], "from": {"keyCode": "x"}, "to": {}}]})"}) {
        EXPECT_FALSE(FactoryChordTable::parse(broken)) << broken;
    }
}

} // namespace
} // namespace morvane
