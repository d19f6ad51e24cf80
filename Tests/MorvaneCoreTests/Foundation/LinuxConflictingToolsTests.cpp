#include "MorvaneCore/Windows/GestureConflictDetector.hpp"
#include "MorvaneCore/Foundation/Conflicts/KnownConflictingTools.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationTables.hpp"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

namespace morvane {
namespace {

using D = GestureConflictDetector;

std::vector<ConflictingApplication> runningConflicts(std::vector<std::string> running) {
    return D({.runningBundleIdentifiers = [running] { return running; },
              .activeEventTapOwnerBundleIdentifiers = [] { return std::vector<std::string>{}; },
              .liveEventTaps = [] { return std::vector<LiveEventTapDescriptor>{}; }})
        .detectRunningConflicts(TriggerButtonType::rightMouse, 500);
}

// The tools that take the same strokes, buttons and keys on a Linux desktop are named when they run,
// by the names such a program has here (desktop entry id, WM_CLASS or executable); the other
// system's tools, which do not run here, are not listed.
TEST(LinuxConflictingToolsTests, TheToolsOfThisDesktopAreNamedWhenTheyRun) {
    const struct {
        const char* running;
        const char* named; // empty: not a known tool
    } cases[] = {
        {"easystroke", "Easystroke"},
        {"touchegg", "Touchégg"},
        {"com.github.joseexposito.touche", "Touchégg"},
        {"fusuma", "Fusuma"},
        {"libinput-gestures", "libinput-gestures"},
        {"input-remapper-gtk", "Input Remapper"},
        {"org.freedesktop.Piper", "Piper"},
        {"solaar", "Solaar"},
        {"imwheel", "IMWheel"},
        {"xbindkeys", "xbindkeys"},
        {"keyd", "keyd"},
        {"xremap", "xremap"},
        {"quicktile", "QuickTile"},
        {"com.hegenberg.BetterTouchTool", ""},
        {"com.caldis.Mos", ""},
        {"org.pqrs.Karabiner-Menu", ""},
        {"com.knollsoft.Rectangle", ""},
        {"com.nuebling.mac-mouse-fix", ""},
        {"org.gnome.Nautilus", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.running);
        const auto found = runningConflicts({c.running});
        EXPECT_EQ(found.empty() ? std::string() : found.front().displayName, c.named);
    }
}

// The daemons and tray tools of the table run without a window: their processes alone tell the
// detector they run, by the names the person's process list gives them; no other process does,
// and the window owners are still read beside them.
TEST(LinuxConflictingToolsTests, WindowlessToolsAreSeenByTheirProcesses) {
    const auto conflicts = [](std::vector<std::string> windowOwners, std::vector<std::string> processes) {
        return D({.runningBundleIdentifiers = [windowOwners] { return windowOwners; },
                  .activeEventTapOwnerBundleIdentifiers = [] { return std::vector<std::string>{}; },
                  .liveEventTaps = [] { return std::vector<LiveEventTapDescriptor>{}; },
                  .windowlessToolProcesses = [processes] { return processes; }})
            .detectRunningConflicts(TriggerButtonType::rightMouse, 500);
    };
    const struct {
        const char* process;
        const char* named;
    } cases[] = {
        {"imwheel", "IMWheel"},           {"keyd", "keyd"},       {"logid", "logiops"},   {"fusuma", "Fusuma"},
        {"libinput-gestures", "libinput-gestures"}, {"input-remapper-service", "Input Remapper"}, {"xbindkeys", "xbindkeys"},
        {"kmonad", "KMonad"},             {"xremap", "xremap"},   {"ratbagd", "Piper"},   {"touchegg", "Touchégg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.process);
        const auto found = conflicts({"org.gnome.Nautilus"}, {c.process});
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found.front().displayName, c.named);
    }
    const auto both = conflicts({"easystroke"}, {"imwheel"});
    ASSERT_EQ(both.size(), 2u) << "a window owner and a daemon are both reported";
    EXPECT_TRUE(conflicts({}, {"bash", "sleep", "Xvfb"}).empty());
}

// Only the tools' own names count as windowless tools: a shell, an editor or a text-to-speech
// program called like a GUI tool of the table is not read as one.
TEST(LinuxConflictingToolsTests, OnlyTheToolsDaemonNamesAreWindowless) {
    for (const char* name : {"imwheel", "keyd", "logid", "fusuma", "libinput-gestures", "input-remapper-service", "xbindkeys", "kmonad", "xremap",
                             "ratbagd"})
        EXPECT_TRUE(KnownConflictingTools::isWindowlessToolName(name)) << name;
    for (const char* name : {"piper", "quicktile", "bash", "python3", "", "imwheelx"})
        EXPECT_FALSE(KnownConflictingTools::isWindowlessToolName(name)) << name;
}

// Every row says what the tool does in each of the four languages.
TEST(LinuxConflictingToolsTests, EveryToolIsDescribedInEveryLanguage) {
    const std::span<const LocalizationTables::TextPair> tables[] = {LocalizationTables::enPairs(), LocalizationTables::zhHansPairs(),
                                                                    LocalizationTables::zhHantPairs(), LocalizationTables::jaPairs()};
    for (const auto& row : KnownConflictingTools::applications()) {
        for (const auto& table : tables) {
            const auto text = LocalizationTables::textIn(table, row.conflictDescriptionKey);
            ASSERT_TRUE(text) << row.conflictDescriptionKey;
            EXPECT_NE(text->find(row.displayName), std::string_view::npos) << *text;
        }
    }
}

} // namespace
} // namespace morvane
