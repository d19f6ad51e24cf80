// Running a menu command over a scripted menu tree: the checks before the walk, how each path
// component is matched, when the item is pressed and when the fallback chord goes out instead.
#include "MorvaneCore/AppMenus/MenuBarCommandExecutor.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <gtest/gtest.h>

#include <map>

namespace morvane {
namespace {

using Env = MenuBarExecutionEnvironment<int>;
using Node = MenuBarExecutionNode<int>;

// A menu tree keyed by element number; element 0 is never used.
struct Tree {
    // An element missing here reads as nullopt, like one that has vanished from the application.
    std::map<int, Node> nodes;
    std::vector<int> bar;
    int next = 1;

    // Children are passed by number, so a tree is built from the leaves up. For menu("File",
    // {item("Save")}) Save gets 1, the untitled menu 2 and File 3, and the bar becomes {3}.
    int add(std::string role, std::string title, bool enabled = true, std::vector<int> children = {}) {
        const int id = next++;
        nodes[id] = Node{id, std::move(role), std::move(title), enabled, std::move(children)};
        return id;
    }
    // A bar item with its untitled menu of `items`.
    int menu(std::string title, std::vector<int> items) {
        const int holder = add("AXMenu", "", true, std::move(items));
        const int item = add("AXMenuBarItem", std::move(title), true, {holder});
        bar.push_back(item);
        return item;
    }
    // The new item belongs to no menu until its number is passed to one.
    int item(std::string title, bool enabled = true) { return add("AXMenuItem", std::move(title), enabled); }
};

// Stands in for the desktop: the fields set what the executor meets, and `pressed` and `posted`
// record what it did. Both lists and the clock carry over from one run to the next, so a test
// either expects the sum or clears them.
struct Harness {
    Tree tree;
    std::vector<int> pressed;
    std::vector<ShortcutAction> posted;
    // The front process, the default expected process and the one known identifier all agree on
    // 42, so an unchanged harness passes the checks before the walk.
    std::optional<platform::ProcessID> front = 42;
    std::map<platform::ProcessID, std::string> identifiers{{42, "com.example.editor"}};
    bool permitted = true;
    bool barReadable = true;
    bool postSucceeds = true;
    double clock = 0;
    // Only reading a node moves the clock, which makes the time budget a matter of how many nodes
    // are read.
    double tickPerRead = 0;

    // Built anew for each run, with functions that look at the harness when called, so fields may
    // be changed between runs.
    Env env() {
        Env env;
        env.isPermitted = [this] { return permitted; };
        env.frontmostPID = [this] { return front; };
        env.resolveHostPID = [](platform::ProcessID pid, std::optional<std::string>) { return pid; };
        env.bundleIDForPID = [this](platform::ProcessID pid) -> std::optional<std::string> {
            auto it = identifiers.find(pid);
            return it == identifiers.end() ? std::nullopt : std::optional(it->second);
        };
        env.menuBarChildren = [this](platform::ProcessID) -> std::optional<std::vector<int>> {
            // An unreadable bar is nullopt, distinct from a bar that was read and has no menus.
            if (!barReadable) return std::nullopt;
            return tree.bar;
        };
        env.readNode = [this](const int& element) -> std::optional<Node> {
            // Time passes before the lookup, so a read that finds no node costs as much as one
            // that does.
            clock += tickPerRead;
            auto it = tree.nodes.find(element);
            return it == tree.nodes.end() ? std::nullopt : std::optional(it->second);
        };
        env.pressElement = [this](const int& element) {
            pressed.push_back(element);
            return ActionExecutionResult::submitted();
        };
        env.postShortcut = [this](const ShortcutAction& shortcut, std::optional<platform::ProcessID>, const ActionPermitPtr&) {
            // The chord is recorded even when posting is set to fail, so `posted` counts attempts,
            // not successes.
            posted.push_back(shortcut);
            return postSucceeds;
        };
        env.now = [this] { return clock; };
        env.timeout = 0.25;
        return env;
    }

    ActionExecutionResult run(const MenuBarCommandAction& command, std::optional<platform::ProcessID> expected = 42) {
        return MenuBarCommandExecutor::execute(command, expected, nullptr, env());
    }
};

const ShortcutAction saveAsChord{{KeyModifier::command, KeyModifier::shift}, 1, "S"};

MenuBarCommandAction command(std::vector<std::string> path, std::string bundle = "com.example.editor",
                             std::optional<ShortcutAction> fallback = std::nullopt) {
    return MenuBarCommandAction::make(bundle, "Editor", path, fallback);
}

// A success gets a visible marker, so it can neither match an expected failure text nor show up as
// a blank in the test output.
std::string failure(const ActionExecutionResult& result) { return result.errorMessage().value_or("<no failure>"); }

// Each row spoils one precondition and leaves the menu usable. Rows with a fallback also show that
// the chord is no way around a failed check, and the row with process 0 shows that a bad expected
// id is refused rather than replaced by the front process, 42.
TEST(MenuBarCommandExecutorTest, TheChecksBeforeTheWalkAnswerInOrderAndPostNothing) {
    struct Row {
        const char* name;
        MenuBarCommandAction action;
        std::optional<platform::ProcessID> expected;
        std::optional<platform::ProcessID> front;
        bool permitted;
        std::string text;
    };
    const auto fallback = saveAsChord;
    const Row rows[] = {
        {"blank path, even with a fallback", MenuBarCommandAction{"com.example.editor", "Editor", {" ", ""}, fallback}, 42, 42, true,
         L10n::tr("menu_picker.exec.not_found_fmt", std::string(""))},
        {"accessibility refused", command({"File", "Save"}, "com.example.editor", fallback), 42, 42, false,
         L10n::tr("action.element.permission")},
        {"no expected and no front process", command({"File", "Save"}, "*", fallback), std::nullopt, std::nullopt, true,
         L10n::tr("action.element.application")},
        {"an expected process id of 0", command({"File", "Save"}), 0, 42, true, L10n::tr("action.element.application")},
        {"another application in front", command({"File", "Save"}, "com.example.editor", fallback), 42, 77, true,
         L10n::tr("action.element.changed")},
        {"the command belongs to another application", command({"File", "Save"}, "com.example.other", fallback), 42, 42, true,
         L10n::tr("menu_picker.exec.app_mismatch")},
    };
    for (const auto& row : rows) {
        Harness h;
        // The command could be found and pressed in this tree, so an empty `pressed` means that a
        // check stopped it.
        h.tree.menu("File", {h.tree.item("Save")});
        h.front = row.front;
        h.permitted = row.permitted;
        const auto result = h.run(row.action, row.expected);
        EXPECT_EQ(failure(result), row.text) << row.name;
        EXPECT_TRUE(h.pressed.empty()) << row.name;
        EXPECT_TRUE(h.posted.empty()) << row.name;
    }
}

TEST(MenuBarCommandExecutorTest, TargetAndApplicationChecksAcceptWhatBelongsTogether) {
    Harness h;
    const int save = h.tree.item("Save");
    h.tree.menu("File", {save});
    // An unknown front process lets the expected one stand.
    h.front = std::nullopt;
    EXPECT_TRUE(h.run(command({"File", "Save"})) == ActionExecutionResult::submitted());
    // "*" and the empty identifier skip the application check; case does not matter.
    h.front = 42;
    // The identifier now differs from the command's, so the two runs below pass only because their
    // bundle asks for no comparison.
    h.identifiers[42] = "com.other.app";
    EXPECT_TRUE(h.run(command({"File", "Save"}, "*")) == ActionExecutionResult::submitted());
    EXPECT_TRUE(h.run(command({"File", "Save"}, "")) == ActionExecutionResult::submitted());
    h.identifiers[42] = "COM.EXAMPLE.EDITOR";
    EXPECT_TRUE(h.run(command({"File", "Save"})) == ActionExecutionResult::submitted());
    // Without an expected process the front one is the target.
    EXPECT_TRUE(h.run(command({"File", "Save"}, "*"), std::nullopt) == ActionExecutionResult::submitted());
    // One press for each of the five runs above, all on the same item.
    EXPECT_EQ(h.pressed, std::vector<int>(5, save));
}

// Each row gives the titles in the menu and a path that is spelled differently or is ambiguous,
// with the index of the item that has to be pressed.
TEST(MenuBarCommandExecutorTest, ComponentsMatchByTitleCaseMatchingKeyAndToggledWording) {
    struct Row {
        const char* name;
        std::vector<std::string> items; // titles of the File menu; "!" marks a disabled item
        std::vector<std::string> path;
        int pressedIndex; // -1: nothing pressed
    };
    const Row rows[] = {
        {"exact title", {"Open", "Save"}, {"File", "Save"}, 1},
        {"ignoring case", {"save as"}, {"File", "Save As"}, 0},
        {"stored ellipsis, menu three dots", {"Save..."}, {"File", "Save…"}, 0},
        {"stored ellipsis, plain menu title", {"Save"}, {"File", "Save…"}, 0},
        {"an unread counter in the title", {"Inbox (3)"}, {"File", "Inbox"}, 0},
        {"a dash, a number and a word", {"Downloads - 3 files"}, {"File", "Downloads"}, 0},
        {"the same title twice, the first disabled", {"!Export", "Export"}, {"File", "Export"}, 1},
        {"toggled wording of an item", {"Hide Sidebar"}, {"File", "Show Sidebar"}, 0},
        {"a Chinese toggle", {"取消静音"}, {"File", "静音"}, 0},
    };
    for (const auto& row : rows) {
        Harness h;
        std::vector<int> ids;
        for (const auto& title : row.items) {
            // The mark is cut off before the item is added, so "!Export" becomes a disabled item
            // titled "Export". The ids keep the order of the row's titles, which lets pressedIndex
            // point into them.
            const bool disabled = title.starts_with("!");
            ids.push_back(h.tree.item(disabled ? title.substr(1) : title, !disabled));
        }
        h.tree.menu("File", ids);
        const auto result = h.run(command(row.path));
        ASSERT_TRUE(result == ActionExecutionResult::submitted()) << row.name << ": " << failure(result);
        // Comparing the whole list also catches a second press or one on a neighbouring item.
        EXPECT_EQ(h.pressed, std::vector<int>{ids[static_cast<std::size_t>(row.pressedIndex)]}) << row.name;
    }
}

TEST(MenuBarCommandExecutorTest, ADisabledItemIsNeverPressedNorReplacedByTheChord) {
    Harness h;
    // How well the title matches counts before whether the item is enabled. Among equal titles the
    // enabled one is taken, as in the "Export" row above, but here "print" is a weaker match than
    // "Print" and must not be pressed in its place.
    h.tree.menu("File", {h.tree.item("Print", false), h.tree.item("print")});
    // The disabled exact title wins over the enabled case-insensitive one.
    const auto result = h.run(command({"File", "Print"}, "com.example.editor", saveAsChord));
    EXPECT_EQ(failure(result), L10n::tr("menu_picker.exec.disabled_fmt", std::string("Print")));
    EXPECT_TRUE(h.pressed.empty());
    EXPECT_TRUE(h.posted.empty());
}

TEST(MenuBarCommandExecutorTest, TheFallbackChordGoesOutOnlyWhenTheMenuGaveNoWay) {
    // An unreadable bar, an empty bar, an unmatched item and an unmatched top menu: the chord.
    for (int variant = 0; variant < 4; ++variant) {
        Harness h;
        h.tree.menu("File", {h.tree.item("Save")});
        // Variant 2 changes nothing further: File is found, but its only item is "Save", so "Save
        // As" has no match.
        std::vector<std::string> path{"File", "Save As"};
        if (variant == 0) h.barReadable = false;
        if (variant == 1) h.tree.bar.clear();
        if (variant == 3) path = {"Archive", "Save"};
        EXPECT_TRUE(h.run(command(path, "com.example.editor", saveAsChord)) == ActionExecutionResult::submitted()) << variant;
        // Fatal, because the next line reads the first posted chord.
        ASSERT_EQ(h.posted.size(), 1u) << variant;
        EXPECT_EQ(h.posted[0], saveAsChord);
        EXPECT_TRUE(h.pressed.empty());
        // Without a chord the answer names the whole path; a chord not posted has its own text.
        h.posted.clear();
        EXPECT_EQ(failure(h.run(command(path))), L10n::tr("menu_picker.exec.not_found_fmt", path[0] + " › " + path[1])) << variant;
        // The chord is now the only way left, and its failure is reported as such rather than as a
        // command not found.
        h.postSucceeds = false;
        EXPECT_EQ(failure(h.run(command(path, "com.example.editor", saveAsChord))), L10n::tr("menu_picker.exec.key_not_posted"));
    }
    // A top-level menu is never matched through its toggled wording: the chord instead.
    Harness h;
    // The same kind of wording does match for an item, as "Hide Sidebar" did for "Show Sidebar";
    // at the top level it must not, so Run is never reached.
    h.tree.menu("Hide Tools", {h.tree.item("Run")});
    EXPECT_TRUE(h.run(command({"Show Tools", "Run"}, "com.example.editor", saveAsChord)) == ActionExecutionResult::submitted());
    EXPECT_TRUE(h.pressed.empty());
    EXPECT_EQ(h.posted.size(), 1u);
}

TEST(MenuBarCommandExecutorTest, TheWalkBudgetEndsTheWalkWithoutAChord) {
    // A candidate list cut short by the budget finds nothing: the chord, not the budget failure.
    Harness cut;
    cut.tree.menu("File", {cut.tree.item("Save")});
    // The first read ends at 0.2 s, within the 0.25 s budget, the second at 0.4 s, beyond it. Save
    // is therefore missing from the candidates, which counts as an item not found.
    cut.tickPerRead = 0.2;
    EXPECT_TRUE(cut.run(command({"File", "Save"}, "com.example.editor", saveAsChord)) == ActionExecutionResult::submitted());
    EXPECT_EQ(cut.posted.size(), 1u);

    Harness h;
    h.tree.menu("File", {h.tree.item("Save")});
    h.tickPerRead = 0.3; // reading the bar's items uses up the 0.25 s budget
    // The command has a chord, yet none goes out: time running out at the bar is a failure of its
    // own, not a menu without a match.
    const auto result = h.run(command({"File", "Save"}, "com.example.editor", saveAsChord));
    EXPECT_EQ(failure(result), L10n::tr("action.element.unavailable"));
    EXPECT_TRUE(h.pressed.empty());
    EXPECT_TRUE(h.posted.empty());
    // A zero budget still gets 0.05 s.
    Harness quick;
    quick.tree.menu("File", {quick.tree.item("Save")});
    // The environment is changed by hand because run() would build a fresh one with 0.25 s. The
    // clock stands still here, so the test shows that a zero timeout does not count as already
    // spent.
    auto env = quick.env();
    env.timeout = 0;
    EXPECT_TRUE(MenuBarCommandExecutor::execute(command({"File", "Save"}), 42, nullptr, env) == ActionExecutionResult::submitted());
}

TEST(MenuBarCommandExecutorTest, SeparatorsAreSkippedAndUntitledHoldersOpenedOneLevel) {
    Harness h;
    // An item with neither title nor children is what a separator looks like to the walk.
    const int separator = h.tree.add("AXMenuItem", "");
    const int save = h.tree.item("Save");
    const int group = h.tree.add("AXGroup", "", true, {save});
    // The bar item is put together without menu(), which would add an AXMenu around the children.
    // Both children are untitled, so skipping every untitled node would lose Save: the walk has to
    // pass over the separator and look inside the group.
    h.tree.bar.push_back(h.tree.add("AXMenuBarItem", "File", true, {separator, group}));
    EXPECT_TRUE(h.run(command({"File", "Save"})) == ActionExecutionResult::submitted());
    EXPECT_EQ(h.pressed, std::vector<int>{save});
}

// The titles are given in lower case, and the variants come back in the same form. The changed
// word may stand first, last or alone, and 静音 gains a prefix instead of swapping a word.
TEST(MenuBarCommandExecutorTest, ToggledTitleVariants) {
    using Set = std::set<std::string>;
    EXPECT_EQ(MenuBarCommandExecutor::toggledTitleVariants("show sidebar"), Set{"hide sidebar"});
    EXPECT_EQ(MenuBarCommandExecutor::toggledTitleVariants("hide"), Set{"show"});
    EXPECT_EQ(MenuBarCommandExecutor::toggledTitleVariants("静音"), Set{"取消静音"});
    EXPECT_EQ(MenuBarCommandExecutor::toggledTitleVariants("サイドバーを表示"), Set{"サイドバーを非表示"});
    // A title without a toggling word has no variants, so the wording rule can add no match for
    // it.
    EXPECT_EQ(MenuBarCommandExecutor::toggledTitleVariants("open"), Set{});
}

} // namespace
} // namespace morvane
