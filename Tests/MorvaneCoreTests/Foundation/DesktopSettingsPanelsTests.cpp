/*
 * Pins which settings program each Linux desktop gets for a given permission pane. The candidates
 * function turns a pane and a desktop string into an ordered list of commands, and choose walks
 * that list with an installed-check passed in, so no real program is started or looked up here.
 * Panes with no command fall back on localized guidance text, whose keys are checked against the
 * string tables.
 */
#include "MorvaneCore/Foundation/Localization/LocalizationTables.hpp"
#include "MorvaneCore/Foundation/Permissions/DesktopSettingsPanels.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace morvane {
namespace {

using DesktopSettingsPanels::Command;
using DesktopSettingsPanels::Panel;

// The order inside each expected list matters as much as its content, since choose prefers earlier
// entries. "ubuntu:GNOME" must match through one part of a colon-separated list, while "GNOMEISH"
// must not match, so a plain substring search for GNOME would fail here.
TEST(DesktopSettingsPanelsTests, EachDesktopOpensItsOwnPanel) {
    struct Case {
        Panel panel;
        const char* desktop;
        std::vector<Command> expected;
    };
    const Case cases[] = {
        {Panel::microphone, "GNOME", {{"gnome-control-center", {"sound"}}, {"pavucontrol", {"--tab=4"}}}},
        {Panel::microphone, "KDE", {{"systemsettings", {"kcm_pulseaudio"}}, {"systemsettings5", {"pulseaudio"}}, {"pavucontrol", {"--tab=4"}}}},
        {Panel::microphone, "XFCE", {{"pavucontrol", {"--tab=4"}}}},
        {Panel::accessibility, "ubuntu:GNOME", {{"gnome-control-center", {"universal-access"}}}},
        {Panel::accessibility, "KDE", {{"systemsettings", {"kcm_access"}}, {"systemsettings5", {"access"}}}},
        {Panel::accessibility, "XFCE", {{"xfce4-accessibility-settings", {}}}},
        {Panel::accessibility, "", {}},
        {Panel::accessibility, "GNOMEISH", {}},
        {Panel::screenRecording, "GNOME", {{"gnome-control-center", {"privacy"}}}},
        {Panel::inputMonitoring, "KDE", {}},
        {Panel::speechRecognition, "GNOME", {}},
    };
    // The desktop string is printed on failure because the rows share this one expectation.
    for (const Case& c : cases) EXPECT_EQ(DesktopSettingsPanels::candidates(c.panel, c.desktop), c.expected) << c.desktop;
}

TEST(DesktopSettingsPanelsTests, TheFirstInstalledPanelIsChosen) {
    const std::set<std::string> installed{"systemsettings5", "pavucontrol"};
    const auto has = [&](const std::string& name) { return installed.contains(name); };
    // For KDE the list is systemsettings, systemsettings5, pavucontrol. The first is not installed
    // and the other two are, so the earlier of those wins.
    EXPECT_EQ(DesktopSettingsPanels::choose(Panel::microphone, "KDE", has), (Command{"systemsettings5", {"pulseaudio"}}));
    // GNOME's only accessibility candidate is gnome-control-center, which is not in the set; no
    // unrelated installed program may be offered instead.
    EXPECT_EQ(DesktopSettingsPanels::choose(Panel::accessibility, "GNOME", has), std::nullopt);
}

// A panel is a program started with fixed arguments: none is an address for a link opener, and
// every pane without a panel has steps in all four languages.
TEST(DesktopSettingsPanelsTests, NoPanelIsAnAddressAndEveryPaneHasItsSteps) {
    for (const Panel panel : DesktopSettingsPanels::allPanels) {
        // Desktops without candidates simply add no commands to check; the guidance checks below
        // run for each pane regardless.
        for (const char* desktop : {"GNOME", "KDE", "XFCE", "MATE", "LXQt", "", "X-Cinnamon"}) {
            for (const auto& command : DesktopSettingsPanels::candidates(panel, desktop)) {
                // A bare program name holds no colon, slash or space, which rules out URLs, paths
                // and whole command lines.
                EXPECT_EQ(command.executable.find_first_of(":/ "), std::string::npos) << command.executable;
                for (const auto& argument : command.arguments) EXPECT_EQ(argument.find("://"), std::string::npos) << argument;
            }
        }
        for (const auto& pairs : {LocalizationTables::enPairs(), LocalizationTables::zhHansPairs(),
                                  LocalizationTables::zhHantPairs(), LocalizationTables::jaPairs()}) {
            EXPECT_TRUE(LocalizationTables::textIn(pairs, DesktopSettingsPanels::guidanceKey(panel)));
            EXPECT_TRUE(LocalizationTables::textIn(pairs, DesktopSettingsPanels::guidanceTitleKey(panel)));
        }
    }
    // The accessibility bus is turned on by a setting, given exactly as it is typed.
    for (const auto& pairs : {LocalizationTables::enPairs(), LocalizationTables::jaPairs()}) {
        const auto steps = LocalizationTables::textIn(pairs, DesktopSettingsPanels::guidanceKey(Panel::accessibility));
        // Stops before the optional is dereferenced on the next line.
        ASSERT_TRUE(steps);
        EXPECT_NE(steps->find("gsettings set org.gnome.desktop.interface toolkit-accessibility true"), std::string_view::npos);
    }
}

} // namespace
} // namespace morvane
