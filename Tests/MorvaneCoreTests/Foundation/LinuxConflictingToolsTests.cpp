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
