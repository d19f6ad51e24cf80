// One rule for "does this running application's window belong to the stored identifier X": every
// place that compares a stored identifier (profiles, exclusions, menu commands, the switcher's
// exclusions) accepts each name the window is known by, in any case, and nothing else.
#include "MorvaneCore/AppMenus/MenuBarCommandExecutor.hpp"
#include "MorvaneCore/Configuration/AppProfile.hpp"
#include "MorvaneCore/Configuration/GeneralSettings.hpp"
#include "Platform/ApplicationIdentifier.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace morvane {
namespace {

using platform::KnownApplicationNames::forgetAll;
using platform::KnownApplicationNames::remember;

class ApplicationIdentityRule : public ::testing::Test {
protected:
    // The window of mousepad as the workspace names it: its desktop entry id stands for it, and it
    // carries its GTK application id and WM_CLASS ("mousepad", "Mousepad").
    void SetUp() override {
        forgetAll();
        remember("org.xfce.mousepad", {"org.xfce.mousepad", "org.xfce.mousepad", "mousepad", "Mousepad"});
        remember("galculator", {"galculator", "", "galculator", "Galculator"});
    }
    void TearDown() override { forgetAll(); }
};

struct Row {
    const char* stored;
    bool names;
};

// The stored identifiers a person or an import may have written for mousepad.
constexpr Row rows[] = {
    {"org.xfce.mousepad", true}, {"ORG.XFCE.Mousepad", true}, {"Mousepad", true},   {"mousepad", true},
    {"MOUSEPAD", true},          {"galculator", false},       {"Galculator", false}, {"mousepad2", false},
    {"org.xfce", false},         {"", false},                 {"*", false},
};

TEST_F(ApplicationIdentityRule, EveryComparisonOfAStoredIdentifierAcceptsTheSameNames) {
    const std::string running = "org.xfce.mousepad";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored);
        EXPECT_EQ(platform::sameApplicationIdentifier(running, row.stored), row.names);
        EXPECT_EQ(platform::sameApplicationIdentifier(row.stored, running), row.names) << "either order";

        // A profile written with the name.
        AppProfile global;
        global.bundleIdentifier = "*";
        AppProfile own;
        own.bundleIdentifier = row.stored;
        EXPECT_EQ(AppProfile::indexMatching(running, {global, own}, true).has_value(), row.names && std::string_view(row.stored) != "*");

        // An exclusion written with it, seen through the identifier alone (no process name).
        GeneralSettings general;
        general.ignoredBundleIdentifiers = {row.stored};
        EXPECT_EQ(general.isBundleIgnored(running, std::nullopt, std::nullopt), row.names && std::string_view(row.stored) != "*");
        EXPECT_EQ(general.isFeatureIgnored(AppExclusionFeature::windowAndTrackpad, running, std::nullopt, std::nullopt),
                  row.names && std::string_view(row.stored) != "*")
            << "the switcher's window tracking follows the exclusions";

        // A menu command whose target application is the name.
        if (*row.stored != '\0' && std::string_view(row.stored) != "*") {
            EXPECT_EQ(MenuBarCommandExecutor::identifierMatches(running, row.stored), row.names);
        }
    }
}

TEST_F(ApplicationIdentityRule, AMenuCommandForTheWindowClassRunsInTheApplication) {
    MenuBarExecutionEnvironment<int> env;
    bool pressed = false;
    env.isPermitted = [] { return true; };
    env.frontmostPID = [] { return std::optional<platform::ProcessID>(42); };
    env.resolveHostPID = [](platform::ProcessID pid, std::optional<std::string>) { return pid; };
    env.bundleIDForPID = [](platform::ProcessID) { return std::optional<std::string>("org.xfce.mousepad"); };
    env.menuBarChildren = [](platform::ProcessID) { return std::optional(std::vector<int>{1}); };
    env.readNode = [](const int& element) -> std::optional<MenuBarExecutionNode<int>> {
        if (element == 1) return MenuBarExecutionNode<int>{1, "AXMenuBarItem", "Search", true, {2}};
        return MenuBarExecutionNode<int>{2, "AXMenuItem", "Find", true, {}};
    };
    env.pressElement = [&](const int&) {
        pressed = true;
        return ActionExecutionResult::submitted();
    };
    env.postShortcut = [](const ShortcutAction&, std::optional<platform::ProcessID>, const ActionPermitPtr&) { return false; };
    const auto command = MenuBarCommandAction::make("Mousepad", "Mousepad", {"Search", "Find"}, std::nullopt);
    EXPECT_TRUE(MenuBarCommandExecutor::execute(command, 42, nullptr, env) == ActionExecutionResult::submitted());
    EXPECT_TRUE(pressed);
}

TEST_F(ApplicationIdentityRule, NamesSharedByTwoProgramsNeverTakeAnotherProgramsOwnIdentifier) {
    // Two programs whose windows share one WM_CLASS instance: the shared name goes to the one seen
    // last, but neither program's own identifier is ever taken by the other.
    remember("org.example.Writer", {"soffice", "libreoffice-writer"});
    remember("org.example.Calc", {"soffice", "org.example.Writer"});
    EXPECT_TRUE(platform::sameApplicationIdentifier("org.example.Calc", "soffice"));
    EXPECT_FALSE(platform::sameApplicationIdentifier("org.example.Writer", "org.example.Calc"));
    EXPECT_FALSE(platform::sameApplicationIdentifier("org.example.Calc", "org.example.Writer"));
    EXPECT_TRUE(platform::sameApplicationIdentifier("libreoffice-writer", "org.example.Writer"));
    EXPECT_EQ(platform::namesOfApplication("Mousepad"), (std::vector<std::string>{"Mousepad", "org.xfce.mousepad"}));
    EXPECT_EQ(platform::namesOfApplication("unknown"), std::vector<std::string>{"unknown"});
    EXPECT_TRUE(platform::namesOfApplication("").empty());
}

// A log line names an application as this desktop knows it: an xterm whose window the identity
// table gives another desktop's terminal identifier is "xterm" there, and rules still match it by
// that identifier; a program known by its own name keeps it.
TEST_F(ApplicationIdentityRule, TheOwnNameIsTheDesktopsNotTheTablesIdentifier) {
    using platform::KnownApplicationNames::ownName;
    remember("com.apple.Terminal", {"", "", "xterm", "XTerm"});
    remember("org.gnome.Nautilus", {"org.gnome.Nautilus", "", "org.gnome.Nautilus", "Org.gnome.Nautilus"});
    remember("galculator", {"", "", "galculator", "Galculator"});
    EXPECT_EQ(ownName("com.apple.Terminal"), "xterm");
    EXPECT_TRUE(platform::sameApplicationIdentifier("com.apple.Terminal", "xterm"));
    EXPECT_EQ(ownName("org.gnome.Nautilus"), "org.gnome.Nautilus");
    EXPECT_EQ(ownName("galculator"), "galculator");
    EXPECT_EQ(ownName("org.example.NeverSeen"), "org.example.NeverSeen");
    EXPECT_EQ(ownName(""), "");
    EXPECT_EQ(platform::namesOfApplication("galculator"), std::vector<std::string>{"galculator"}) << "each name once";
}

// A workspace read on a pool thread may still name a window while the program exits (a second
// start that hands over and ends at once): the names it reads and writes are never destroyed under
// it. A sanitizer's build sees a table freed by the exit; the exit code tells.
TEST(KnownApplicationNamesDeathTest, NamesReadAndWrittenWhileTheProcessExitsStayValid) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::thread([] {
                for (unsigned i = 0;; ++i) {
                    remember("org.example.App" + std::to_string(i % 64), {"app" + std::to_string(i % 512)});
                    (void)platform::sameApplicationIdentifier("org.example.App1", "app1");
                }
            }).detach();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace morvane
