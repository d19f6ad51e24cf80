// Menus of a running application on the virtual desktop: read into commands, and a command run
// through the live environment presses the item, refuses a disabled one and posts its fallback
// chord only when the menu bar gave no way to it and a process is known to be in front.
#include "MorvaneCore/AppMenus/MenuBarCommandExecutor.hpp"
#include "MorvaneCore/AppMenus/MenuBarReader.hpp"
#include "MorvaneCore/ElementReading/UIElementReader.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "Platform/Virtual/VirtualAccessibility.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/Virtual/VirtualPermissions.hpp"
#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

using platform::AccessibilityNodeSpec;
using Spec = AccessibilityNodeSpec;
using Type = platform::InputEventType;

// Every test starts from the same desktop: one display, one editor process in front with a focused
// window, and two menus. The titles, shortcuts and enabled flags given in SetUp are the data that
// the expectations refer to, so a change to the menu bar there changes the results of several
// tests.
class MenuCommandsOnVirtualDesktopTest : public morvane::testing::VirtualTimeTest {
protected:
    // The snapshot cache, the live-access switch and the installed platform outlive a single test.
    // SetUp therefore empties or sets each of them, and the desktop is filled with its display,
    // permissions, application and window before it is installed.
    void SetUp() override {
        VirtualTimeTest::SetUp();
        MainThreadUISnapshotCache::shared().reset();
        UIElementInspector::allowLiveAccessInTestProcess(true);
        desktop = platform::VirtualDesktop::create(500);
        desktop->addDisplay({.bounds = {{0, 0}, {1440, 900}}});
        desktop->virtualPermissions()->grantAll();
        editor = desktop->addApplication({.bundleIdentifier = "com.example.editor", .name = "Editor", .launchDate = 10});
        const auto window = desktop->addWindow({.ownerPid = editor, .title = "Draft", .frame = {{100, 100}, {600, 400}}});
        desktop->activateApplication(editor);
        desktop->focusWindow(window);
        desktop->install();
        ax = desktop->virtualAccessibility();
        // Each item stands for one case: Save As… has an extra modifier and a real ellipsis
        // character, Print has a shortcut but is disabled, notes.txt has a shortcut but lies under
        // the recent documents, Page Setup has none, and Zoom In lies one level deeper than the
        // others.
        ax->setMenuBar(editor, {Spec::menuBarMenu("File", {Spec::menuItem("New", "N"), Spec::menuItem("Save As…", "S", 1),
                                                           Spec::menuItem("Print", "P", 0, false),
                                                           Spec::submenu("Open Recent", {Spec::menuItem("notes.txt", "1")}),
                                                           Spec::menuItem("Page Setup")}),
                                Spec::menuBarMenu("View", {Spec::submenu("Zoom", {Spec::menuItem("Zoom In", "=", 0)})})});
    }
    // Live access is switched off and the virtual platform is replaced by an empty one, so that a
    // later test in the same process does not reach this desktop. The base class is torn down
    // last, the reverse of SetUp.
    void TearDown() override {
        UIElementInspector::allowLiveAccessInTestProcess(false);
        platform::install({});
        VirtualTimeTest::TearDown();
    }

    // The titles come in the order the actions were performed and add up over the whole test, so a
    // later expectation counts the earlier presses too.
    std::vector<std::string> pressedTitles() const {
        std::vector<std::string> out;
        for (const auto& action : ax->performedActions()) out.push_back(action.title);
        return out;
    }
    // Counts only key-down events that reached the editor, so one chord adds one, whatever other
    // events come with it. Like the pressed titles, this is a running total.
    std::size_t keyDowns() const {
        std::size_t count = 0;
        for (const auto& event : desktop->receivedEvents(editor)) count += event.type == Type::keyDown;
        return count;
    }
    // Runs a command for the editor's bundle identifier. The path names the menu first and the
    // item last; without a fallback there is no chord to post, and without an expected process the
    // rule is not tied to one.
    ActionExecutionResult run(std::vector<std::string> path, std::optional<ShortcutAction> fallback = std::nullopt,
                              std::optional<platform::ProcessID> expected = std::nullopt) {
        return MenuBarCommandExecutor::execute(MenuBarCommandAction::make("com.example.editor", "Editor", path, fallback),
                                               expected, nullptr);
    }

    std::shared_ptr<platform::VirtualDesktop> desktop;
    std::shared_ptr<platform::VirtualAccessibility> ax;
    platform::ProcessID editor = 0;
};

// The process whose menu bar an application shows: a regular process is its own host; a helper or
// agent is hosted by the regular process of its application, else by a regular parent within four
// levels, else by itself.
TEST_F(MenuCommandsOnVirtualDesktopTest, AProcessWithoutAMenuBarOfItsOwnIsHostedByItsApplication) {
    using platform::ActivationPolicy;
    using MenuBarReader::resolveMenuHostPID;
    const auto code = desktop->addApplication({.bundleIdentifier = "com.microsoft.VSCode", .name = "Code", .launchDate = 11});
    // This process has ended before the agent with the same identifier starts, so no regular
    // process is left that could host the agent.
    const auto gone = desktop->addApplication({.bundleIdentifier = "com.example.viewer", .name = "Viewer (ended)"});
    ASSERT_TRUE(desktop->terminateApplication(gone));
    const auto viewerAgent = desktop->addApplication(
        {.bundleIdentifier = "com.example.viewer", .name = "Viewer Agent", .activationPolicy = ActivationPolicy::accessory});
    // The helper's identifier extends that of the application above, while its parent is the
    // editor. The row for it expects the application, which shows that the identifier is tried
    // before the parents.
    const auto codeHelper = desktop->addApplication({.bundleIdentifier = "com.microsoft.VSCode.helper", .name = "Code Helper",
                                                     .activationPolicy = ActivationPolicy::prohibited, .parentPid = editor});
    const auto nameless = desktop->addApplication({.name = "worker", .activationPolicy = ActivationPolicy::prohibited, .parentPid = editor});
    // Each of these processes is the child of the one before, starting at the editor. From d4 the
    // steps are d3, d2, d1, editor, so the editor is the fourth and is still found; from d5 it
    // would be the fifth, and d5 hosts itself.
    const auto deep1 = desktop->addApplication({.name = "d1", .activationPolicy = ActivationPolicy::prohibited, .parentPid = editor});
    const auto deep2 = desktop->addApplication({.name = "d2", .activationPolicy = ActivationPolicy::prohibited, .parentPid = deep1});
    const auto deep3 = desktop->addApplication({.name = "d3", .activationPolicy = ActivationPolicy::prohibited, .parentPid = deep2});
    const auto deep4 = desktop->addApplication({.name = "d4", .activationPolicy = ActivationPolicy::prohibited, .parentPid = deep3});
    const auto deep5 = desktop->addApplication({.name = "d5", .activationPolicy = ActivationPolicy::prohibited, .parentPid = deep4});
    const auto orphan = desktop->addApplication({.name = "orphan", .activationPolicy = ActivationPolicy::accessory});
    const struct {
        const char* what;
        platform::ProcessID pid;
        std::optional<std::string> hint;
        platform::ProcessID host;
    } rows[] = {
        {"no process", 0, std::nullopt, 0},
        {"a negative id", -4, std::nullopt, -4},
        {"a regular application", editor, std::nullopt, editor},
        {"a regular application, whatever the hint", editor, "com.microsoft.VSCode", editor},
        {"a helper of an application that runs", codeHelper, std::nullopt, code},
        {"the hint before the process's own identifier", codeHelper, "com.example.editor", editor},
        {"an agent whose application ended: its parent's line", viewerAgent, std::nullopt, viewerAgent},
        {"no identifier: a regular parent", nameless, std::nullopt, editor},
        {"an empty hint: a regular parent", nameless, "", editor},
        {"a regular ancestor four levels up", deep4, std::nullopt, editor},
        {"none within four levels", deep5, std::nullopt, deep5},
        {"a parent of 1 ends the walk", orphan, std::nullopt, orphan},
    };
    // The check does not stop at a failure, so one run reports every row that is wrong, named by
    // its text.
    for (const auto& row : rows) EXPECT_EQ(resolveMenuHostPID(row.pid, row.hint), row.host) << row.what;
}

TEST_F(MenuCommandsOnVirtualDesktopTest, TheMenuBarBecomesItsShortcutCommands) {
    // The commands come in menu order, depth first, which the fixed indexes below rely on.
    const auto commands = MenuBarReader::readMenuBarCommands(editor, "com.example.editor", "Editor", "1.0", "us");
    std::vector<std::string> titles;
    for (const auto& command : commands) titles.push_back(command.title);
    // Items without a shortcut and the recent-documents submenu are not listed.
    EXPECT_EQ(titles, (std::vector<std::string>{"New", "Save As…", "Print", "Zoom In"}));
    // Stops here if the number is wrong, since the lines below index the list directly.
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[1].menuPath, (std::vector<std::string>{"File", "Save As…"}));
    // The second number holds the modifiers: New, with command alone, has 1 further down, and
    // adding shift makes 3.
    EXPECT_EQ(commands[1].canonicalKey, CanonicalShortcutKey(1, 3)); // ⇧⌘S
    EXPECT_EQ(commands[1].shortcutDisplay, "⌘⇧S");
    // A disabled item is still listed with its shortcut; only its flag tells that it cannot be run
    // now.
    EXPECT_FALSE(commands[2].isEnabled);
    EXPECT_EQ(commands[3].menuPath, (std::vector<std::string>{"View", "Zoom", "Zoom In"}));
    // The identifier is built from the application, the path and the shortcut alone, so neither
    // the version nor the keyboard layout passed to the reader changes it.
    EXPECT_EQ(commands[0].commandID, AppMenuCommand::makeStableCommandID("com.example.editor", {"File", "New"}, CanonicalShortcutKey(45, 1)));
    EXPECT_EQ(commands[0].keyboardLayoutID, "us");
    // Process 0 gives an empty list, not an error.
    EXPECT_TRUE(MenuBarReader::readMenuBarCommands(0, "", "", "", "").empty());
}

TEST_F(MenuCommandsOnVirtualDesktopTest, ACommandPressesItsItemAndADisabledOneIsRefused) {
    // The path need not match the title letter for letter: three dots find the single ellipsis
    // character, and lower-case "zoom in" on the next line finds "Zoom In".
    EXPECT_EQ(run({"File", "Save As..."}), ActionExecutionResult::submitted());
    EXPECT_EQ(run({"View", "Zoom", "zoom in"}), ActionExecutionResult::submitted());
    EXPECT_EQ(pressedTitles(), (std::vector<std::string>{"Save As…", "Zoom In"}));

    // The command carries a usable chord on purpose. The item is found but disabled, so the
    // refusal must win and the chord must not be posted as a way around it.
    const ShortcutAction chord{{KeyModifier::command}, 35, "P"};
    EXPECT_EQ(run({"File", "Print"}, chord).errorMessage(), L10n::tr("menu_picker.exec.disabled_fmt", std::string("Print")));
    // Still the two presses from above, so Print added none.
    EXPECT_EQ(pressedTitles().size(), 2u);
    EXPECT_EQ(keyDowns(), 0u);
}

TEST_F(MenuCommandsOnVirtualDesktopTest, TheFallbackChordGoesToTheFrontApplicationOnlyWhenTheItemIsMissing) {
    // Revert is in neither menu of the fixture, so looking it up fails and only the chord is left.
    const ShortcutAction chord{{KeyModifier::command}, 15, "R"};
    // The item is gone from the menu: the chord goes to the editor in front.
    EXPECT_EQ(run({"File", "Revert"}, chord, editor), ActionExecutionResult::submitted());
    EXPECT_EQ(keyDowns(), 1u);
    EXPECT_TRUE(pressedTitles().empty());
    // Without an expected process (a rule of every application) the front one gets it too.
    EXPECT_EQ(run({"File", "Revert"}, chord), ActionExecutionResult::submitted());
    EXPECT_EQ(keyDowns(), 2u);

    // With no application in front nothing is posted anywhere, even for an expected process
    // whose menu bar is gone.
    desktop->terminateApplication(editor);
    // The two calls fail with different messages: without an expected process the missing
    // application is named, with one the key is reported as not posted.
    EXPECT_EQ(run({"File", "Revert"}, chord).errorMessage(), L10n::tr("action.element.application"));
    EXPECT_EQ(run({"File", "Revert"}, chord, editor).errorMessage(), L10n::tr("menu_picker.exec.key_not_posted"));
    // The total is unchanged from before the editor ended, so neither of the failed calls
    // delivered a key to it.
    EXPECT_EQ(keyDowns(), 2u);
}

} // namespace
} // namespace morvane
