// What a click means, decided from element snapshots: the control chosen, its title, shortcut,
// window command and close scope.
#include "MorvaneCore/ElementReading/AppCloseCapability.hpp"
#include "MorvaneCore/ElementReading/ElementWordTables.hpp"
#include "MorvaneCore/ElementReading/UIElementReader.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

using Node = InspectedElementSnapshot::NodeInfo;
using UIElementInspector::analyzeSnapshot;
using UIElementInspector::chooseActionableNode;

// A node starts with a role and perhaps a title; the fields left alone keep their defaults, so a
// test shows just what matters to it.
Node node(std::string role, std::optional<std::string> title = std::nullopt) {
    Node n;
    n.role = std::move(role);
    n.title = std::move(title);
    return n;
}
// Takes the node by value and returns the changed copy, so a shared node passed in stays as it
// was.
Node with(Node n, const std::function<void(Node&)>& change) {
    change(n);
    return n;
}

// The chain runs from the element hit outwards to its ancestors. It must hold at least one node,
// since the first one is taken without a check and the others become the ancestors.
InspectedElementSnapshot snapshot(std::vector<Node> chain, std::string bundle = "com.example.notes") {
    InspectedElementSnapshot s;
    s.bundleIdentifier = std::move(bundle);
    s.appName = "Notes";
    s.hit = chain.front();
    s.ancestors.assign(chain.begin() + 1, chain.end());
    return s;
}

// Shared by the tests below, which copy it into their chains. It marks where the search for a
// control ends.
const Node window = with(node("AXWindow", "Doc"), [](Node& n) { n.subrole = "AXStandardWindow"; });
const Node application = node("AXApplication", "Notes");

TEST(ElementAnalysisTest, ActionableNodeChoice) {
    // A group that can be pressed but has a role saying little, so its description decides whether
    // it counts as a control.
    const auto group = [](std::optional<std::string> description) {
        return with(node("AXGroup"), [&](Node& n) {
            n.actionNames = {"AXPress"};
            n.description = description;
        });
    };
    struct Case {
        const char* what;
        std::vector<Node> nodes;
        // The number is the index in the chain, 0 being the element hit, and the flag tells
        // whether a control was found. In the cases without one the choice stays on the element
        // hit, {0, false}.
        UIElementInspector::ActionableChoice expected;
    };
    // Label and button differ by one step: the text at 0 is hit, but the button at 1 is what gets
    // pressed. A window in between stops that climb, so the button beyond it is not taken.
    const std::vector<Case> cases{
        {"a label inside a button", {node("AXStaticText", "Save"), node("AXButton", "Save"), window}, {1, true}},
        {"a window-control subrole", {with(node("AXImage"), [](Node& n) { n.subrole = "AXCloseButton"; }), window}, {0, true}},
        {"an interactive subrole", {with(node("AXGroup"), [](Node& n) { n.subrole = "AXTabButton"; }), window}, {0, true}},
        {"a press group with a generic description", {group("button"), window}, {0, false}},
        {"a press group with a meaningful description", {group("Send"), window}, {0, true}},
        {"nothing above the window counts", {node("AXStaticText", "x"), window, node("AXButton", "y")}, {0, false}},
        {"a web wrapper is skipped for the link above it",
         {node("AXStaticText", "Docs"), node("AXLink", "Docs"), node("AXWebArea"), window},
         {1, true}},
        {"a plain static text in a web page", {node("AXStaticText", "Body"), node("AXGroup"), node("AXWebArea"), window}, {0, false}},
    };
    // The cases share this one line, so the text is what tells which of them failed.
    for (const auto& c : cases) EXPECT_EQ(chooseActionableNode(c.nodes), c.expected) << c.what;
}

TEST(ElementAnalysisTest, TitlesBadgesAndLengths) {
    using ElementWordTables::strippingBadges;
    // The result is in lower case, for comparing and not for showing. A count or state at the end
    // is cut off in round, full-width or square brackets, after a dash or after a middle dot.
    EXPECT_EQ(strippingBadges("Inbox (3)"), "inbox");
    EXPECT_EQ(strippingBadges("收件箱（12 条）"), "收件箱");
    EXPECT_EQ(strippingBadges("Updates - 2 pending"), "updates");
    EXPECT_EQ(strippingBadges("Tasks [empty]"), "tasks");
    EXPECT_EQ(strippingBadges("Build · 4"), "build");
    // A number after a plain space belongs to the name and stays, or "Version 2" and "Version 3"
    // would become the same title.
    EXPECT_EQ(strippingBadges("Version 2"), "version 2");

    // The button described by its label child when it has no title of its own.
    const auto labelled = analyzeSnapshot(snapshot({node("AXStaticText", "Export"), node("AXButton"), window, application}),
                                          InspectionMenuLookups::empty());
    ASSERT_TRUE(labelled);
    // Role and title come from different nodes: the role from the button at index 1, the text from
    // the label at index 0.
    EXPECT_EQ(labelled->role, "AXButton");
    EXPECT_EQ(labelled->title, "Export");
    EXPECT_TRUE(labelled->isInteractive);

    // One character over the limit of 48. The button has no other text to be named by, so the
    // click gets no description at all.
    const std::string long49(49, 'a');
    EXPECT_FALSE(analyzeSnapshot(snapshot({node("AXButton", long49), window}), InspectionMenuLookups::empty()));
    // Menu items may have longer titles than buttons: 60 characters pass here where 49 failed
    // above.
    const std::string item60(60, 'm');
    const auto item = analyzeSnapshot(snapshot({node("AXMenuItem", item60), node("AXMenu"), node("AXMenuBarItem", "File"),
                                                node("AXMenuBar"), application}),
                                      InspectionMenuLookups::empty());
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title, item60);
    // The path keeps only titles of up to 48 characters.
    EXPECT_EQ(item->menuPath, (std::vector<std::string>{"File"}));

    // Text in a web page names no control; a link there does.
    EXPECT_FALSE(analyzeSnapshot(snapshot({node("AXStaticText", "Body text"), node("AXGroup"), node("AXWebArea"), window}),
                                 InspectionMenuLookups::empty()));
    // The same chain as in the check before, with a link in place of the group. That alone turns
    // the text into part of a control.
    const auto link = analyzeSnapshot(snapshot({node("AXStaticText", "Docs"), node("AXLink", "Docs"), node("AXWebArea"), window}),
                                      InspectionMenuLookups::empty());
    ASSERT_TRUE(link);
    EXPECT_EQ(link->role, "AXLink");
}

TEST(ElementAnalysisTest, ShortcutSources) {
    // The menu item's own shortcut, with its path from the top menu down.
    const auto menuItem = with(node("AXMenuItem", "Save"), [](Node& n) {
        // The character with modifiers 0 stands for Command and S, because Command is implied
        // unless the number takes it away.
        n.menuCmdChar = "S";
        n.menuCmdModifiers = 0;
    });
    const auto fromMenu = analyzeSnapshot(snapshot({menuItem, node("AXMenu"), node("AXMenuBarItem", "File"), node("AXMenuBar"), application}),
                                          InspectionMenuLookups::empty());
    ASSERT_TRUE(fromMenu);
    EXPECT_EQ(fromMenu->shortcutSource, ClickShortcutSource::axMenu);
    ASSERT_TRUE(fromMenu->shortcut);
    EXPECT_EQ(fromMenu->shortcut->modifiers, std::vector{KeyModifier::command});
    // The ancestors are stored from the inside out, so the path has to be turned round. The menu
    // and the menu bar have no title and leave no gap in it, and the item itself comes last.
    EXPECT_EQ(fromMenu->menuPath, (std::vector<std::string>{"File", "Save"}));

    // A toolbar button whose help ends in a shortcut keeps its own title.
    const auto tooltip = analyzeSnapshot(
        snapshot({with(node("AXButton", "Reload"), [](Node& n) { n.help = "Reload this page (Cmd+R)"; }), node("AXToolbar"), window}),
        InspectionMenuLookups::empty());
    ASSERT_TRUE(tooltip);
    // The catalog is empty here, so the help text is the one place the shortcut can come from. The
    // longer wording in the help does not replace "Reload".
    EXPECT_EQ(tooltip->shortcutSource, ClickShortcutSource::tooltip);
    EXPECT_EQ(tooltip->title, "Reload");
    ASSERT_TRUE(tooltip->shortcut);

    // A title carrying its shortcut loses it.
    const auto inTitle = analyzeSnapshot(snapshot({node("AXButton", "Find (Cmd+F)"), window}), InspectionMenuLookups::empty());
    ASSERT_TRUE(inTitle);
    EXPECT_EQ(inTitle->title, "Find");
    // A shortcut cut out of the title is reported with the same source as one from the help text.
    EXPECT_EQ(inTitle->shortcutSource, ClickShortcutSource::tooltip);

    // The menus by title; a two-stroke chord in the help suppresses that lookup.
    const ShortcutAction cmdE{{KeyModifier::command}, 14, "E"};
    // The entry holds the path, the title and the shortcut. Its title ends in an ellipsis and the
    // button's does not, and the two must still match.
    AppMenuCommandCatalog catalog{{{{"Edit", "Export…"}, "Export…", CanonicalShortcutKey(cmdE)}}};
    const auto byTitle = analyzeSnapshot(snapshot({node("AXButton", "Export"), window}), InspectionMenuLookups::over(catalog));
    ASSERT_TRUE(byTitle);
    EXPECT_EQ(byTitle->shortcutSource, ClickShortcutSource::menuCatalog);
    EXPECT_EQ(byTitle->shortcut.has_value(), true);
    EXPECT_EQ(byTitle->menuPath, (std::vector<std::string>{"Edit", "Export…"}));
    const auto chord = analyzeSnapshot(
        snapshot({with(node("AXButton", "Export"), [](Node& n) { n.help = "Export (Ctrl+K Ctrl+E)"; }), window}),
        InspectionMenuLookups::over(catalog));
    ASSERT_TRUE(chord);
    // The same title and catalog gave Command and E just before. Two strokes cannot be held in one
    // shortcut, and taking the menu's instead would contradict the help, so none is reported.
    EXPECT_FALSE(chord->shortcut);
    EXPECT_EQ(chord->shortcutSource, ClickShortcutSource::none);

    // A generic title with a count badge is matched to the menu command by its shortcut.
    const ShortcutAction cmdR{{KeyModifier::command}, 15, "R"};
    // The badge is cut from "reload (2)", and Cmd+R from the help leads to this entry. The click
    // then takes the entry's path and its title, "Reload Page".
    AppMenuCommandCatalog reload{{{{"View", "Reload Page"}, "Reload Page", CanonicalShortcutKey(cmdR)}}};
    const auto generic = analyzeSnapshot(
        snapshot({with(node("AXButton", "reload (2)"), [](Node& n) { n.help = "Cmd+R"; }), window}), InspectionMenuLookups::over(reload));
    ASSERT_TRUE(generic);
    EXPECT_EQ(generic->menuPath, (std::vector<std::string>{"View", "Reload Page"}));
    EXPECT_EQ(generic->title, "Reload Page");
}

TEST(ElementAnalysisTest, AMenuTitleOpensItsMenuAndIsNoCommand) {
    // "Search" would find Find by its title among the commands; the bar item only opens the menu.
    const ShortcutAction ctrlF{{KeyModifier::command}, 3, "F"};
    // The menu's name is part of the path while the command's title is "Find"; a lookup for
    // "Search" must not turn a click on the bar into that command.
    AppMenuCommandCatalog catalog{{{{"Search", "Find"}, "Find", CanonicalShortcutKey(ctrlF)}}};
    const auto bar = analyzeSnapshot(snapshot({node("AXMenuBarItem", "Search"), node("AXMenuBar"), window, application}),
                                     InspectionMenuLookups::over(catalog));
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->opensMenu);
    EXPECT_FALSE(bar->shortcut);
    EXPECT_EQ(bar->title, "Search");
    EXPECT_EQ(bar->role, "AXMenuBarItem") << "the release still knows a menu was opened";

    // An item with a submenu below it, and the item of that submenu.
    auto opener = snapshot({node("AXMenuItem", "Convert"), node("AXMenu"), node("AXMenuBarItem", "Edit"), node("AXMenuBar"), application});
    // The menu below it is what marks this item as an opener. Its ancestors look just like those
    // of an ordinary item, so without the child it would count as a command.
    opener.directChildren = {node("AXMenu")};
    const auto nested = analyzeSnapshot(opener, InspectionMenuLookups::over(catalog));
    ASSERT_TRUE(nested);
    EXPECT_TRUE(nested->opensMenu);
    const auto upper = with(node("AXMenuItem", "To Uppercase"), [](Node& n) {
        n.menuCmdChar = "U";
        n.menuCmdModifiers = 0;
    });
    // Here "Convert" is an ancestor and the item hit has no menu of its own. An opener further up
    // the chain must not make the item an opener too.
    const auto item = analyzeSnapshot(
        snapshot({upper, node("AXMenu"), node("AXMenuItem", "Convert"), node("AXMenu"), node("AXMenuBarItem", "Edit"), node("AXMenuBar"), application}),
        InspectionMenuLookups::over(catalog));
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->opensMenu);
    ASSERT_TRUE(item->shortcut);
    // Both menus are in the path, the outer one first.
    EXPECT_EQ(item->menuPath, (std::vector<std::string>{"Edit", "Convert", "To Uppercase"}));
}

TEST(ElementAnalysisTest, WindowCommandsAndCloseScopes) {
    // Titles and shortcuts are compared with what this lookup gives for the application, so the
    // test does not depend on their wording.
    const auto standard = AppCloseCapability::resolve("com.example.notes");
    // Nothing but the window at the point: its close button by geometry.
    auto bare = snapshot({window, application});
    // The guess by position needs both the window's frame and the point. The click is 10 right of
    // and 10 below the frame's corner, inside the close button.
    bare.windowFrame = platform::Rect{{100, 100}, {600, 400}};
    bare.clickPoint = platform::Point{110, 110};
    const auto traffic = analyzeSnapshot(bare, InspectionMenuLookups::empty());
    ASSERT_TRUE(traffic);
    EXPECT_EQ(traffic->windowAction, WindowActionType::closeWindow);
    // The element hit is the window, yet the record describes the button that was guessed, with
    // the role of a button and a title taken from the application's close wording.
    EXPECT_EQ(traffic->role, "AXButton");
    EXPECT_EQ(traffic->shortcutSource, ClickShortcutSource::inferredTrafficLight);
    EXPECT_EQ(traffic->actionScope, CloseTargetScope::windowOrWorkspace);
    EXPECT_EQ(traffic->title, standard.displayTitle(CloseTargetScope::windowOrWorkspace));
    // The menus are empty, so the shortcut comes from what is known about the application.
    EXPECT_EQ(traffic->equivalentMenuShortcut, standard.closeWindowShortcut);
    // Moving the click to 40 from the left edge puts it on the minimize button; nothing else in
    // the snapshot changes.
    bare.clickPoint = platform::Point{140, 110};
    const auto minimize = analyzeSnapshot(bare, InspectionMenuLookups::empty());
    ASSERT_TRUE(minimize);
    EXPECT_EQ(minimize->windowAction, WindowActionType::minimize);
    // The close scope says what gets closed, so a minimize click has none.
    EXPECT_EQ(minimize->actionScope, std::nullopt);

    // A close button by subrole, with the application's close-window menu shortcut.
    const auto closeButton = with(node("AXButton"), [](Node& n) { n.subrole = "AXCloseButton"; });
    const ShortcutAction cmdW{{KeyModifier::command}, 13, "W"};
    AppMenuCommandCatalog menus{{{{"File", "Close Window"}, "Close Window", CanonicalShortcutKey(cmdW)}}};
    const auto closing = analyzeSnapshot(snapshot({closeButton, window}), InspectionMenuLookups::over(menus));
    ASSERT_TRUE(closing);
    EXPECT_EQ(closing->windowAction, WindowActionType::closeWindow);
    EXPECT_EQ(closing->actionScope, CloseTargetScope::windowOrWorkspace);
    // The source is the same as for the guess by position, although here the subrole gave the
    // command.
    EXPECT_EQ(closing->shortcutSource, ClickShortcutSource::inferredTrafficLight);
    ASSERT_TRUE(closing->equivalentMenuShortcut);
    // The catalog stores shortcuts in this canonical form, so both sides are brought to it before
    // they are compared.
    EXPECT_EQ(CanonicalShortcutKey(*closing->equivalentMenuShortcut), CanonicalShortcutKey(cmdW));

    // The × of a browser tab exposed as web content: the tab, never the window.
    const auto tabClose = analyzeSnapshot(
        snapshot({node("AXButton", "×"), with(node("AXGroup"), [](Node& n) { n.domClasses = {"tab"}; }), node("AXWebArea"), window},
                 "com.google.chrome"),
        InspectionMenuLookups::empty());
    ASSERT_TRUE(tabClose);
    EXPECT_EQ(tabClose->actionScope, CloseTargetScope::tabOrEditor);
    // The scope alone is not enough: a window command set here would close the whole window with
    // all its tabs.
    EXPECT_EQ(tabClose->windowAction, std::nullopt);
    // "×" is no readable name, so the title is replaced by the browser's wording for closing a
    // tab.
    EXPECT_EQ(tabClose->title, AppCloseCapability::resolve("com.google.chrome").displayTitle(CloseTargetScope::tabOrEditor));

    // An editor's close icon known only by its DOM class, inside a tab strip.
    const auto codicon = analyzeSnapshot(
        snapshot({with(node("AXButton"), [](Node& n) { n.domClasses = {"codicon-close"}; }), node("AXTabGroup"), window},
                 "com.microsoft.vscode"),
        InspectionMenuLookups::empty());
    ASSERT_TRUE(codicon);
    // The button has no title, so its class tells that it closes and the tab group around it tells
    // what.
    EXPECT_EQ(codicon->actionScope, CloseTargetScope::tabOrEditor);

    const auto closeAll = analyzeSnapshot(snapshot({node("AXButton", "Close ALL"), window}), InspectionMenuLookups::empty());
    ASSERT_TRUE(closeAll);
    // The words are matched without regard to case, and the scope for all windows keeps the
    // button's own spelling as its title.
    EXPECT_EQ(closeAll->actionScope, CloseTargetScope::allWindows);
    EXPECT_EQ(closeAll->title, "Close ALL");

    // An IDE button titled "close" whose shortcut is the IDE's close-tab shortcut: the command found
    // for the shortcut names it.
    const ShortcutAction ideW{{KeyModifier::command}, 13, "W"};
    // The button's title says just "close". The Cmd+W in its help matches this entry, which
    // supplies both the title and the path, while the tab scope follows from the application's
    // close-tab shortcut.
    AppMenuCommandCatalog ide{{{{"File", "Close Active File"}, "Close Active File", CanonicalShortcutKey(ideW)}}};
    const auto editor = analyzeSnapshot(
        snapshot({with(node("AXButton", "close"), [](Node& n) { n.help = "Cmd+W"; }), window}, "com.microsoft.vscode"),
        InspectionMenuLookups::over(ide));
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->actionScope, CloseTargetScope::tabOrEditor);
    EXPECT_EQ(editor->title, "Close Active File");
    EXPECT_EQ(editor->menuPath, (std::vector<std::string>{"File", "Close Active File"}));

    // An unrelated browser button whose shortcut is not the close-tab one: no scope.
    const auto other = analyzeSnapshot(
        snapshot({with(node("AXButton", "Downloads"), [](Node& n) { n.help = "Cmd+Shift+J"; }), window}, "com.google.chrome"),
        InspectionMenuLookups::empty());
    ASSERT_TRUE(other);
    // The button is still described; having a shortcut in a browser does not by itself make a
    // click a close.
    EXPECT_EQ(other->actionScope, std::nullopt);

    // The system shell is never described.
    EXPECT_FALSE(analyzeSnapshot(snapshot({node("AXButton", "Trash"), window}, "com.apple.dock"), InspectionMenuLookups::empty()));
}

} // namespace
} // namespace morvane
