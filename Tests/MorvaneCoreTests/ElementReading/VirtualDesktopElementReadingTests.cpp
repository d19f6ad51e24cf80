// Inspection, pressing and context extraction against the virtual desktop's accessibility: real
// element trees, real messaging time-outs on the virtual clock.
#include "Platform/Virtual/VirtualWindowServer.hpp"
#include "Platform/X11/X11KeyTable.hpp"
#include "MorvaneCore/Actions/KeyboardEmissionLane.hpp"
#include "MorvaneCore/Actions/MonotonicClock.hpp"
#include "MorvaneCore/ElementReading/AppCloseCapability.hpp"
#include "MorvaneCore/AppMenus/AppMenuShortcutHelper.hpp"
#include "MorvaneCore/ElementReading/CapturedClickAction.hpp"
#include "MorvaneCore/ElementReading/ElementAttributeReader.hpp"
#include "MorvaneCore/ElementReading/ClickedProcesses.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "MorvaneCore/AppMenus/ContextExtractor.hpp"
#include "MorvaneCore/ElementReading/UIElementPress.hpp"
#include "MorvaneCore/ElementReading/UIElementReader.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Virtual/VirtualAccessibility.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/Virtual/VirtualPasteboard.hpp"
#include "Platform/Virtual/VirtualPermissions.hpp"
#include "Support/SourceFolder.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace morvane {
namespace {

using platform::AccessibilityBehavior;
using platform::AccessibilityNodeSpec;
using platform::AccessibilityValue;
using platform::Point;
using Value = AccessibilityValue;

class VirtualInspectionTest : public morvane::testing::VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        MainThreadUISnapshotCache::shared().reset();
        UIElementInspector::allowLiveAccessInTestProcess(true);
        desktop = platform::VirtualDesktop::create(500);
        desktop->addDisplay({.bounds = {{0, 0}, {1440, 900}}});
        desktop->virtualPermissions()->grantAll();
        notes = desktop->addApplication({.bundleIdentifier = "com.example.notes", .name = "Notes", .launchDate = 10});
        window = desktop->addWindow({.ownerPid = notes, .title = "Draft", .frame = {{100, 100}, {600, 400}}});
        desktop->activateApplication(notes);
        desktop->focusWindow(window);
        desktop->install();
        ax = desktop->virtualAccessibility();
        windowElement = *ax->windowElement(window);
    }
    void TearDown() override {
        UIElementInspector::allowLiveAccessInTestProcess(false);
        platform::install({});
        VirtualTimeTest::TearDown();
    }

    static AccessibilityNodeSpec button(std::string title, platform::Rect frame, std::map<std::string, Value> more = {}) {
        AccessibilityNodeSpec spec{.role = "AXButton", .actions = {"AXPress"}, .frame = frame};
        spec.attributes = std::move(more);
        spec.attributes["AXTitle"] = Value::string(std::move(title));
        spec.attributes["AXEnabled"] = Value::boolean(true);
        return spec;
    }
    platform::AccessibilityElement toolbar(std::vector<AccessibilityNodeSpec> buttons) {
        AccessibilityNodeSpec bar{.role = "AXToolbar", .frame = platform::Rect{{0, 30}, {600, 40}}};
        bar.children = std::move(buttons);
        return *ax->addElement(windowElement, bar);
    }
    double elapsed(const std::function<void()>& work) {
        const double start = monotonicNowSeconds();
        work();
        return monotonicNowSeconds() - start;
    }

    std::shared_ptr<platform::VirtualDesktop> desktop;
    std::shared_ptr<platform::VirtualAccessibility> ax;
    platform::ProcessID notes = 0;
    platform::WindowID window = 0;
    platform::AccessibilityElement windowElement;
};

TEST_F(VirtualInspectionTest, ClickTeachAndPassiveInspectionOfToolbarButtons) {
    toolbar({button("Export", {{200, 35}, {60, 30}}, {{"AXHelp", Value::string("Export (Cmd+E)")}}),
             button("Send", {{300, 35}, {60, 30}})});
    const auto exported = UIElementInspector::inspect({330, 150}, std::string("com.morvane.fenro"), std::nullopt);
    ASSERT_TRUE(exported);
    EXPECT_EQ(exported->title, "Export");
    EXPECT_EQ(exported->role, "AXButton");
    EXPECT_EQ(exported->bundleIdentifier, "com.example.notes");
    EXPECT_EQ(exported->appName, "Notes");
    EXPECT_EQ(exported->shortcutSource, ClickShortcutSource::tooltip);
    ASSERT_TRUE(exported->shortcut);
    EXPECT_EQ(exported->resolvedAction("Export"), ActionModel::shortcut(*exported->shortcut));

    const auto sent = UIElementInspector::inspect({430, 150}, std::nullopt, std::nullopt);
    ASSERT_TRUE(sent);
    EXPECT_TRUE(sent->isInteractive);
    EXPECT_EQ(sent->resolvedAction("Send"),
              ActionModel::uiElementPress(UIElementAction{"com.example.notes", "Notes", "Send", "AXButton", std::nullopt}));
    const auto passive = UIElementInspector::inspectPassiveClick({430, 150}, std::nullopt, std::nullopt);
    ASSERT_TRUE(passive);
    EXPECT_EQ(passive->identity(), "element:axbutton:send");

    // The bundle to exclude, and an application the user excluded from shortcut learning.
    EXPECT_FALSE(UIElementInspector::inspect({430, 150}, std::string("com.example.notes"), std::nullopt));
}

// A tooltip names the shortcut in this desktop's keys: the chord taken from it is the one the
// application answers to, so "Ctrl+S" is posted on X11 as Ctrl+S, not Super+S. A text in the stored
// names ("Cmd+E") still reads as it always did.
TEST_F(VirtualInspectionTest, TooltipShortcutsInTheDesktopsKeyNamesPostTheKeysTheyName) {
    namespace X = platform::x11::XModifier;
    struct Case {
        std::string help;
        std::uint16_t keyCode;
        std::uint16_t xModifiers;
    };
    const std::vector<Case> cases{
        {"Save (Ctrl+S)", 1, X::control},
        {"Find in Page - Ctrl+Shift+F", 3, X::control | X::shift},
        {"Close (Alt+F4)", 118, X::alt},
        {"Next Desk (Super+Ctrl+Right)", 124, X::super | X::control},
        {"Export (Cmd+E)", 14, X::control},
    };
    const auto posted = [](const ShortcutAction& shortcut) {
        platform::EventFlags flags = 0;
        for (const auto modifier : shortcut.modifiers) {
            switch (modifier) {
            case KeyModifier::command: flags |= platform::EventFlag::command; break;
            case KeyModifier::shift: flags |= platform::EventFlag::shift; break;
            case KeyModifier::option: flags |= platform::EventFlag::alternate; break;
            case KeyModifier::control: flags |= platform::EventFlag::control; break;
            case KeyModifier::fn: flags |= platform::EventFlag::secondaryFn; break;
            }
        }
        return platform::x11::xModifiersForFlags(flags) & X::held;
    };
    std::vector<AccessibilityNodeSpec> buttons;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        buttons.push_back(button("Tool " + std::to_string(i), {{static_cast<double>(10 + 70 * i), 35}, {60, 30}},
                                 {{"AXHelp", Value::string(cases[i].help)}}));
    }
    toolbar(std::move(buttons));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].help);
        const auto inspected = UIElementInspector::inspect({static_cast<double>(140 + 70 * i), 150}, std::nullopt, std::nullopt);
        ASSERT_TRUE(inspected);
        EXPECT_EQ(inspected->shortcutSource, ClickShortcutSource::tooltip);
        ASSERT_TRUE(inspected->shortcut);
        EXPECT_EQ(inspected->shortcut->keyCode, cases[i].keyCode);
        EXPECT_EQ(posted(*inspected->shortcut), cases[i].xModifiers);
    }
}

// A taught click on a button the application's menus also hold takes that command's shortcut.
TEST_F(VirtualInspectionTest, ATaughtClickTakesTheShortcutOfTheMenuCommandOfItsTitle) {
    AppMenuShortcutHelper::shared().invalidateAllCaches();
    ax->setMenuBar(notes, {AccessibilityNodeSpec::menuBarMenu("File", {AccessibilityNodeSpec::menuItem("Duplicate Note", "D")})});
    toolbar({button("Duplicate Note", {{300, 35}, {60, 30}})});
    const auto taught = UIElementInspector::inspect({430, 150}, std::nullopt, std::nullopt);
    ASSERT_TRUE(taught);
    EXPECT_EQ(taught->shortcutSource, ClickShortcutSource::menuCatalog);
    ASSERT_TRUE(taught->shortcut);
    EXPECT_EQ(taught->shortcut->keyCode, 2) << "the D key";
    EXPECT_EQ(taught->resolvedAction("Duplicate Note"), ActionModel::shortcut(*taught->shortcut));
    AppMenuShortcutHelper::shared().invalidateAllCaches();
}

// A menu's title taught by its click is found again on the menu bar as it is captured: one with
// nothing that opens it is marked so, and a rule made of it would not press it.
TEST_F(VirtualInspectionTest, ATaughtMenuTitleWithNothingThatOpensItIsMarked) {
    for (const bool opens : {true, false}) {
        SCOPED_TRACE(opens);
        auto view = AccessibilityNodeSpec::menuBarMenu("View", {AccessibilityNodeSpec::menuItem("Zoom In")});
        view.frame = platform::Rect{{60, 0}, {50, 22}};
        if (!opens) view.actions.clear();
        // The bar inside the window, as a toolkit draws it, and named the application's.
        AccessibilityNodeSpec bar{.role = "AXMenuBar", .frame = platform::Rect{{0, 0}, {600, 22}}};
        bar.children = {view};
        ax->addElement(windowElement, bar);
        ax->setMenuBar(notes, {view});
        const auto taught = UIElementInspector::inspect({180, 110}, std::nullopt, std::nullopt);
        ASSERT_TRUE(taught);
        EXPECT_TRUE(taught->opensMenu) << taught->role << " " << taught->title;
        EXPECT_EQ(taught->pressRefused, !opens);
        EXPECT_EQ(taught->resolvedAction("View").as<ActionModel::UIElementPress>() != nullptr, opens);
    }
    EXPECT_TRUE(ax->performedActions().empty()) << "nothing is pressed as it is captured";
}

TEST_F(VirtualInspectionTest, ContextMenusAreNotObservedButMenusOfPopUpButtonsAre) {
    AccessibilityNodeSpec menu{.role = "AXMenu", .frame = platform::Rect{{10, 100}, {200, 100}}};
    menu.children = {AccessibilityNodeSpec::menuItem("Copy")};
    menu.children.front().frame = platform::Rect{{10, 100}, {200, 20}};
    ax->addElement(windowElement, menu);
    EXPECT_FALSE(UIElementInspector::inspectPassiveClick({150, 205}, std::nullopt, std::nullopt));
    const auto taught = UIElementInspector::inspect({150, 205}, std::nullopt, std::nullopt);
    ASSERT_TRUE(taught);
    EXPECT_EQ(taught->role, "AXMenuItem");
    EXPECT_EQ(taught->title, "Copy");

    AccessibilityNodeSpec popUp{.role = "AXPopUpButton", .frame = platform::Rect{{300, 100}, {200, 200}}};
    popUp.attributes["AXTitle"] = Value::string("Size");
    AccessibilityNodeSpec popMenu{.role = "AXMenu", .frame = platform::Rect{{300, 120}, {200, 60}}};
    popMenu.children = {AccessibilityNodeSpec::menuItem("Large")};
    popMenu.children.front().frame = platform::Rect{{300, 120}, {200, 20}};
    popUp.children = {popMenu};
    ax->addElement(windowElement, popUp);
    const auto observed = UIElementInspector::inspectPassiveClick({450, 225}, std::nullopt, std::nullopt);
    ASSERT_TRUE(observed);
    EXPECT_EQ(observed->title, "Large");
}

// Where a window manager draws the window buttons, the top-left of a window that shows nothing
// there (its menu bar's File, read without the accessibility bus) is no window command.
TEST_F(VirtualInspectionTest, NoTitleBarButtonByGeometryWhereTheWindowManagerDrawsThem) {
    ax->configureWindow(window, {.buttons = {}});
    desktop->virtualWindowServer()->setWindowButtonsAtFixedTopLeft(false);
    const WindowClickHint hint{notes, {{100, 100}, {600, 400}}, true};
    for (Point at : {Point{110, 110}, Point{140, 110}, Point{160, 110}}) {
        EXPECT_FALSE(UIElementInspector::inspectPassiveClick(at, std::nullopt, hint)) << at.x;
        const auto taught = UIElementInspector::inspect(at, std::nullopt, hint);
        EXPECT_FALSE(taught && taught->windowAction) << at.x;
    }
}

// Where the desktop says where its window manager draws the buttons, a click on one is its
// window command and the top left (openbox's window menu there) is none.
TEST_F(VirtualInspectionTest, TitleBarButtonsWhereTheDesktopSaysItsWindowManagerDrawsThem) {
    ax->configureWindow(window, {.buttons = {}});
    const auto server = desktop->virtualWindowServer();
    server->setWindowButtonsAtFixedTopLeft(false);
    morvane::testing::TemporaryDirectory home;
    const auto rc = home.path() / "rc.xml";
    std::ofstream(rc) << "<openbox_config><theme><titleLayout>NLIMC</titleLayout></theme></openbox_config>\n";
    const WindowClickHint hint{notes, {{100, 100}, {600, 400}}, true};
    const auto commandAt = [&](Point at) -> std::optional<WindowActionType> {
        const auto taught = UIElementInspector::inspect(at, std::nullopt, hint);
        return taught ? taught->windowAction : std::nullopt;
    };
    // openbox's stock theme in a 20-pixel title bar; GNOME's decorations in a 37-pixel one.
    const struct {
        const char* desktop;
        std::function<void()> setUp;
        double maximizeX;
    } desktops[] = {
        {"openbox", [&] {
             server->setWindowManagerFacts(platform::WindowServer::WindowManagerFacts{"openbox", rc.string(), 1});
             server->setFrameExtents(std::array<double, 4>{1, 1, 20, 5});
         }, 670},
        {"GNOME", [&] {
             server->setWindowManagerFacts(std::nullopt);
             server->setFrameExtents(std::array<double, 4>{0, 0, 37, 0});
             WindowButtonLayout::setDesktopButtonLayout("appmenu:minimize,maximize,close");
         }, 650},
    };
    for (const auto& d : desktops) {
        SCOPED_TRACE(d.desktop);
        d.setUp();
        EXPECT_EQ(commandAt({110, 110}), std::nullopt) << "the top left is the window menu";
        EXPECT_EQ(commandAt({690, 110}), WindowActionType::closeWindow) << "the close button at the right";
        EXPECT_EQ(commandAt({d.maximizeX, 110}), WindowActionType::maximize);
        EXPECT_EQ(commandAt({690, 140}), std::nullopt) << "the window's own content below the title bar";
        const auto passive = UIElementInspector::inspectPassiveClick({690, 110}, std::nullopt, hint);
        ASSERT_TRUE(passive);
        EXPECT_EQ(passive->windowAction, WindowActionType::closeWindow);
    }
    server->setFrameExtents(std::nullopt);
    EXPECT_EQ(commandAt({690, 110}), std::nullopt) << "no title bar reported";
    server->setFrameExtents(std::array<double, 4>{0, 0, 37, 0});
    WindowButtonLayout::setDesktopButtonLayout(std::nullopt);
    EXPECT_EQ(commandAt({690, 110}), std::nullopt) << "the desktop says nothing again";
}

TEST_F(VirtualInspectionTest, TitleBarButtonsByGeometryWhenNothingIsExposed) {
    ax->configureWindow(window, {.buttons = {}});
    const WindowClickHint hint{notes, {{100, 100}, {600, 400}}, true};
    const auto close = UIElementInspector::inspect({110, 110}, std::nullopt, hint);
    ASSERT_TRUE(close);
    EXPECT_EQ(close->role, "AXButton");
    EXPECT_EQ(close->windowAction, WindowActionType::closeWindow);
    EXPECT_EQ(close->shortcutSource, ClickShortcutSource::inferredTrafficLight);
    EXPECT_EQ(close->actionScope, CloseTargetScope::windowOrWorkspace);
    EXPECT_EQ(close->title, AppCloseCapability::resolve("com.example.notes").displayTitle(CloseTargetScope::windowOrWorkspace));

    const auto minimize = UIElementInspector::inspectPassiveClick({140, 110}, std::nullopt, hint);
    ASSERT_TRUE(minimize);
    EXPECT_EQ(minimize->windowAction, WindowActionType::minimize);
    EXPECT_EQ(minimize->title, displayName(WindowActionType::minimize));
    EXPECT_EQ(minimize->actionScope, std::nullopt);
    const auto zoom = UIElementInspector::inspectPassiveClick({160, 110}, std::nullopt, hint);
    ASSERT_TRUE(zoom);
    EXPECT_EQ(zoom->windowAction, WindowActionType::maximize);

    for (Point miss : {Point{177, 110}, Point{105, 110}, Point{110, 145}}) {
        EXPECT_FALSE(UIElementInspector::inspectPassiveClick(miss, std::nullopt, hint)) << miss.x << "," << miss.y;
    }
    // A hint that is not a standard window supplies no frame.
    EXPECT_FALSE(UIElementInspector::inspectPassiveClick({110, 110}, std::nullopt, WindowClickHint{notes, hint.frame, false}));
    // The window under the point stands in for a missing hint; a narrow window never does.
    const auto hinted = UIElementInspector::windowHint({300, 300}, std::nullopt);
    ASSERT_TRUE(hinted);
    EXPECT_EQ(hinted->pid, notes);
    const auto narrow = desktop->addWindow({.ownerPid = notes, .title = "Tool", .frame = {{800, 100}, {79, 300}}});
    (void)narrow;
    EXPECT_FALSE(UIElementInspector::windowHint({820, 200}, std::nullopt));
}

TEST_F(VirtualInspectionTest, InspectionBudgetsOnTheVirtualClock) {
    // Eight nested groups under the toolbar, every message 10 ms. (Frames are relative to the window.)
    AccessibilityNodeSpec deepest = button("Deep", {{200, 35}, {60, 30}});
    for (int i = 0; i < 8; ++i) {
        AccessibilityNodeSpec group{.role = "AXGroup", .frame = platform::Rect{{0, 30}, {600, 40}}};
        group.children = {deepest};
        deepest = group;
    }
    toolbar({deepest});
    // The application's menus are catalogued already: a passive click only reads that catalog,
    // and no background menu read shares the virtual clock with the inspections measured here.
    AppMenuShortcutHelper::shared().invalidateAllCaches();
    AppMenuShortcutHelper::shared().prefetchCatalogAsync(notes, "com.example.notes", "Notes", "");
    AppMenuShortcutHelper::shared().drain();
    ax->setApplicationBehavior(notes, {.latency = 0.01});
    std::optional<PassiveClickAction> passive;
    const double passiveTime = elapsed([&] { passive = UIElementInspector::inspectPassiveClick({330, 150}, std::nullopt, std::nullopt); });
    ASSERT_TRUE(passive) << "the hit element alone still names the control";
    EXPECT_EQ(passive->title, "Deep");
    // The deadline, the one message under way when it passed, and the hit element's own read.
    EXPECT_LE(passiveTime, 0.12 + 0.01 + 0.015 + 1e-9);
    std::optional<CapturedClickAction> taught;
    const double teachTime = elapsed([&] { taught = UIElementInspector::inspect({330, 150}, std::nullopt, std::nullopt); });
    ASSERT_TRUE(taught);
    EXPECT_GT(teachTime, passiveTime);

    // A hung application costs one time-out per message, 0.22 s for click teaching.
    ax->setApplicationBehavior(notes, {.hung = true});
    const double hung = elapsed([&] { UIElementInspector::inspect({330, 150}, std::nullopt, std::nullopt); });
    EXPECT_LE(hung, 0.22 * 2 + 1e-9);
    const double hungPassive = elapsed([&] { UIElementInspector::inspectPassiveClick({330, 150}, std::nullopt, std::nullopt); });
    EXPECT_LE(hungPassive, 0.1 * 2 + 1e-9);
}

TEST_F(VirtualInspectionTest, AttributeReadingFallbacks) {
    using UIElementInspector::ReadBudget;
    AccessibilityNodeSpec item = AccessibilityNodeSpec::menuItem("Open", std::string("O"), 0);
    item.attributes["AXValue"] = Value::number(3);
    item.attributes["AXDOMClassList"] = Value::array({Value::string("x")});
    const auto itemElement = *ax->addElement(windowElement, item);
    AccessibilityNodeSpec group{.role = "AXGroup", .actions = {"AXPress"}};
    group.attributes["AXDOMClassList"] = Value::array({Value::string("tab-label")});
    AccessibilityNodeSpec label{.role = "AXStaticText"};
    label.attributes["AXValue"] = Value::string("first line\nsecond");
    label.attributes["AXTitle"] = Value::string("Name");
    const auto labelElement = *ax->addElement(windowElement, label);
    group.attributes["AXTitleUIElement"] = Value::element(labelElement);
    const auto groupElement = *ax->addElement(windowElement, group);
    AccessibilityNodeSpec plain = button("OK", {{0, 0}, {10, 10}});
    const auto buttonElement = *ax->addElement(windowElement, plain);

    auto& live = *ax;
    const ReadBudget budget{std::nullopt, 0.22};
    const auto read = UIElementInspector::readNodeInfo(live, itemElement, "AXMenuItem", budget);
    EXPECT_EQ(read.title, "Open");
    EXPECT_EQ(read.menuCmdChar, "O");
    EXPECT_EQ(read.menuCmdModifiers, 0);
    EXPECT_EQ(read.menuCmdVirtualKey, std::nullopt);
    EXPECT_EQ(read.valueText, std::nullopt) << "a number is no text";
    EXPECT_TRUE(read.domClasses.empty()) << "menu items are not asked for DOM classes";

    const auto grouped = UIElementInspector::readNodeInfo(live, groupElement, "AXGroup", budget);
    EXPECT_EQ(grouped.actionNames, std::vector<std::string>{"AXPress"});
    EXPECT_EQ(grouped.domClasses, std::vector<std::string>{"tab-label"});
    EXPECT_EQ(UIElementInspector::readTitleUIElementText(live, groupElement, 0.22), "Name");
    EXPECT_TRUE(UIElementInspector::readNodeInfo(live, buttonElement, "AXButton", budget).actionNames.empty());

    // A batch the application refuses: one attribute at a time, without menu attributes or DOM
    // classes. A batch that times out: the known role only.
    ax->setElementBehavior(itemElement, {.batchError = platform::AccessibilityError::failure});
    const auto single = UIElementInspector::readNodeInfo(live, itemElement, "AXMenuItem", budget);
    EXPECT_EQ(single.title, "Open");
    EXPECT_EQ(single.menuCmdChar, std::nullopt);
    ax->setElementBehavior(groupElement, {.batchError = platform::AccessibilityError::cannotComplete});
    const auto roleOnly = UIElementInspector::readNodeInfo(live, groupElement, "AXGroup", budget);
    EXPECT_EQ(roleOnly, (InspectedElementSnapshot::NodeInfo{.role = "AXGroup"}));
}

TEST_F(VirtualInspectionTest, WhoseClickItIs) {
    using namespace UIElementInspector;
    const auto second = desktop->addApplication({.bundleIdentifier = "com.example.notes", .name = "Notes", .launchDate = 20});
    EXPECT_EQ(excludedProcessIdentifiers(std::string("com.morvane.fenro")), std::set<platform::ProcessID>{500});
    // A window of the program under another of its identifiers is its own too, however the
    // identifier is written.
    const auto earlier = desktop->addApplication({.bundleIdentifier = "com.morvane.morvane", .name = "Morvane", .launchDate = 30});
    for (const bool cached : {false, true}) {
        if (cached) MainThreadUISnapshotCache::shared().refresh();
        ASSERT_EQ(MainThreadUISnapshotCache::shared().isInitialized(), cached);
        for (const char* own : {"com.morvane.fenro", "COM.Morvane.Fenro\n", "com.morvane.morvane"}) {
            EXPECT_EQ(excludedProcessIdentifiers(std::string(own)), (std::set<platform::ProcessID>{500, earlier})) << own << (cached ? " cached" : "");
        }
        EXPECT_EQ(excludedProcessIdentifiers(std::string("com.example.notes")), (std::set<platform::ProcessID>{500, notes, second}));
    }
    MainThreadUISnapshotCache::shared().reset();
    EXPECT_EQ(excludedProcessIdentifiers(std::string("com.example.notes")), (std::set<platform::ProcessID>{500, notes, second}));

    // Applications the user keeps out of shortcut learning are never inspected.
    toolbar({button("Send", {{300, 35}, {60, 30}})});
    ASSERT_TRUE(UIElementInspector::inspect({430, 150}, std::nullopt, std::nullopt));
    auto config = ConfigManager::shared().config();
    const auto before = config;
    config.general.keyboardLearningExcludedBundleIdentifiers = {"com.example.notes"};
    ASSERT_TRUE(ConfigManager::shared().updateConfig(config));
    EXPECT_TRUE(isIgnoredForInspection("com.example.notes", "Notes", std::nullopt));
    EXPECT_FALSE(UIElementInspector::inspect({430, 150}, std::nullopt, std::nullopt));
    EXPECT_FALSE(UIElementInspector::inspectPassiveClick({430, 150}, std::nullopt, std::nullopt));
    ASSERT_TRUE(ConfigManager::shared().updateConfig(before));

    // Front to back: an excluded window above ends the search; the shell's and a transparent one
    // are looked through; a window under 80 × 24 is never the one.
    const auto mail = desktop->addApplication({.bundleIdentifier = "com.example.mail", .name = "Mail"});
    const auto dock = desktop->addApplication({.bundleIdentifier = "com.apple.dock", .name = "Dock"});
    desktop->addWindow({.ownerPid = dock, .title = "", .frame = {{150, 150}, {300, 300}}});
    desktop->addWindow({.ownerPid = mail, .title = "Ghost", .frame = {{150, 150}, {300, 300}}, .alpha = 0.01});
    desktop->addWindow({.ownerPid = mail, .title = "Chip", .frame = {{150, 150}, {79, 300}}});
    const auto found = windowUnderPoint({200, 200}, {500});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->first, notes);
    EXPECT_EQ(windowUnderPoint({200, 200}, {500, notes}), std::nullopt);
    EXPECT_TRUE(isPointOverExcludedWindow({120, 120}, {500, notes}));
    EXPECT_FALSE(isPointOverExcludedWindow({120, 120}, {500, mail}));

}

TEST_F(VirtualInspectionTest, PressingARecordedElement) {
    toolbar({button("Send", {{300, 35}, {60, 30}})});
    const UIElementAction send{"com.example.notes", "Notes", "send", "AXButton", std::nullopt};
    EXPECT_EQ(UIElementInspector::executePress(send, notes, nullptr), ActionExecutionResult::submitted());
    const auto performed = ax->performedActions();
    ASSERT_EQ(performed.size(), 1u);
    EXPECT_EQ(performed[0].action, "AXPress");
    EXPECT_EQ(performed[0].title, "Send");

    EXPECT_EQ(UIElementInspector::executePress(UIElementAction{"com.example.mail", "Mail", "Send", "AXButton", std::nullopt}, std::nullopt,
                                               nullptr),
              pressFailure(UIElementPressFailure::application));
    EXPECT_EQ(UIElementInspector::executePress(UIElementAction{"com.example.notes", "Notes", "Archive", "AXButton", std::nullopt},
                                               std::nullopt, nullptr),
              pressFailure(UIElementPressFailure::notFound));
    // A hung application: the press gives up within its 1.5 s.
    ax->setApplicationBehavior(notes, {.hung = true});
    const double hung = elapsed([&] {
        EXPECT_EQ(UIElementInspector::executePress(send, std::nullopt, nullptr), pressFailure(UIElementPressFailure::unavailable));
    });
    EXPECT_LE(hung, 1.5);
    ax->setApplicationBehavior(notes, {});
    desktop->virtualPermissions()->revoke(platform::PermissionKind::accessibility);
    EXPECT_EQ(UIElementInspector::executePress(send, std::nullopt, nullptr), pressFailure(UIElementPressFailure::permission));
    EXPECT_EQ(ax->performedActions().size(), 1u);
}

// Asked before a rule is saved: a found element that offers no action is one a press would be
// refused; an element that has one, one not found or an application that does not answer is not
// called refused; nothing is pressed.
TEST_F(VirtualInspectionTest, APressThatWouldBeRefusedIsKnownWithoutPressing) {
    auto bare = button("Title", {{380, 35}, {60, 30}});
    bare.actions.clear();
    toolbar({button("Send", {{300, 35}, {60, 30}}), bare});
    const auto action = [](const char* title) { return UIElementAction{"com.example.notes", "Notes", title, "AXButton", std::nullopt}; };
    struct Row {
        const char* title;
        bool hung;
        bool refused;
    };
    for (const Row& row : {Row{"Send", false, false}, Row{"Title", false, true}, Row{"Archive", false, false}, Row{"Title", true, false}}) {
        SCOPED_TRACE(std::string(row.title) + (row.hung ? " hung" : ""));
        ax->setApplicationBehavior(notes, {.hung = row.hung});
        EXPECT_EQ(UIElementInspector::pressWouldBeRefused(action(row.title)), row.refused);
    }
    EXPECT_TRUE(ax->performedActions().empty());
}

// A button beside a list of a hundred thousand rows, and beside a panel that does not answer in
// time: the list is counted and only its first rows read, the panel skipped, the button pressed.
// Something absent is "not found within the search limit", not an unresponsive application.
TEST_F(VirtualInspectionTest, AButtonBesideAHugeListOrASlowPanelIsPressed) {
    AccessibilityNodeSpec list{.role = "AXList", .frame = platform::Rect{{0, 80}, {600, 300}}};
    list.children.assign(100'000, AccessibilityNodeSpec{.role = "AXRow", .frame = platform::Rect{{0, 80}, {600, 20}}});
    ax->addElement(windowElement, list);
    AccessibilityNodeSpec panel{.role = "AXGroup", .frame = platform::Rect{{0, 380}, {600, 20}}, .behavior = AccessibilityBehavior{.hung = true}};
    panel.children = {button("Hidden", {{0, 380}, {60, 20}})};
    ax->addElement(windowElement, panel);
    toolbar({button("Send", {{300, 35}, {60, 30}})});

    const UIElementAction send{"com.example.notes", "Notes", "Send", "AXButton", std::nullopt};
    EXPECT_EQ(UIElementInspector::executePress(send, notes, nullptr), ActionExecutionResult::submitted());
    const auto performed = ax->performedActions();
    ASSERT_EQ(performed.size(), 1u);
    EXPECT_EQ(performed[0].title, "Send");
    EXPECT_EQ(UIElementInspector::executePress(UIElementAction{"com.example.notes", "Notes", "Archive", "AXButton", std::nullopt}, notes,
                                               nullptr),
              pressFailure(UIElementPressFailure::searchLimit));
}

TEST_F(VirtualInspectionTest, ActiveContextAndSelectionReplacement) {
    AccessibilityNodeSpec field{.role = "AXTextArea", .settable = {"AXSelectedText"}, .frame = platform::Rect{{10, 80}, {580, 300}}};
    field.attributes["AXSelectedText"] = Value::string("  two words \n");
    const auto fieldElement = *ax->addElement(windowElement, field);
    ax->setFocusedElement(notes, fieldElement);

    const auto context = ContextExtractor::extractCurrentContext();
    EXPECT_EQ(context.appName, "Notes");
    EXPECT_EQ(context.bundleIdentifier, "com.example.notes");
    EXPECT_EQ(context.windowTitle, "Draft");
    EXPECT_EQ(context.selectedText, "  two words \n");
    const auto queued = ContextExtractor::extractCurrentContextAsync().get();
    EXPECT_EQ(queued.windowTitle, "Draft");
    EXPECT_EQ(queued.selectedText, context.selectedText);

    // Settable: written through accessibility; the clipboard is untouched.
    auto pasteboard = desktop->virtualPasteboard();
    pasteboard->clearContents();
    pasteboard->setString("kept");
    const auto count = pasteboard->changeCount();
    EXPECT_TRUE(ContextExtractor::replaceSelectedText("answer", notes));
    EXPECT_EQ(ax->attributeValue(fieldElement, "AXSelectedText")->asString() ? *ax->attributeValue(fieldElement, "AXSelectedText")->asString()
                                                                             : std::string(),
              "answer");
    EXPECT_EQ(pasteboard->changeCount(), count);

    // Another application expected in front: nothing happens.
    EXPECT_FALSE(ContextExtractor::replaceSelectedText("answer", notes + 1));
    EXPECT_EQ(pasteboard->changeCount(), count);

    // Not settable: the clipboard and the paste chord, then the earlier contents come back.
    AccessibilityNodeSpec label{.role = "AXTextArea", .frame = platform::Rect{{10, 80}, {580, 300}}};
    label.attributes["AXSelectedText"] = Value::string("   ");
    const auto readOnly = *ax->addElement(windowElement, label);
    ax->setFocusedElement(notes, readOnly);
    EXPECT_EQ(ContextExtractor::extractCurrentContext().selectedText, std::nullopt);
    desktop->clearReceivedEvents();
    EXPECT_TRUE(ContextExtractor::replaceSelectedText("pasted", std::nullopt));
    EXPECT_EQ(pasteboard->string(), "pasted");
    std::vector<platform::InputEvent> keys;
    for (const auto& event : desktop->receivedEvents(notes)) {
        if (event.type == platform::InputEventType::keyDown) keys.push_back(event);
    }
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].keyCode(), 9);
    loop().runFor(ContextExtractor::clipboardRestoreDelay + 0.1);
    EXPECT_EQ(pasteboard->string(), "kept");

    // Another keyboard emission holds the lane: on the main thread nothing waits, nothing is
    // pasted and the clipboard is given back at once.
    ASSERT_TRUE(KeyboardEmissionLane::shared().acquire(nullptr));
    desktop->clearReceivedEvents();
    EXPECT_FALSE(ContextExtractor::replaceSelectedText("late", std::nullopt));
    KeyboardEmissionLane::shared().release();
    EXPECT_EQ(pasteboard->string(), "kept");
    EXPECT_TRUE(desktop->receivedEvents(notes).empty());

    // Something copied meanwhile is not overwritten by the restoration.
    EXPECT_TRUE(ContextExtractor::replaceSelectedText("pasted", std::nullopt));
    pasteboard->clearContents();
    pasteboard->setString("copied by the user");
    loop().runFor(ContextExtractor::clipboardRestoreDelay + 0.1);
    EXPECT_EQ(pasteboard->string(), "copied by the user");

    // Without accessibility trust: the names only, and no replacement.
    desktop->virtualPermissions()->revoke(platform::PermissionKind::accessibility);
    const auto untrusted = ContextExtractor::extractCurrentContext();
    EXPECT_EQ(untrusted.appName, "Notes");
    EXPECT_EQ(untrusted.windowTitle, "");
    EXPECT_FALSE(ContextExtractor::replaceSelectedText("x", std::nullopt));
}

} // namespace
} // namespace morvane

#include "Platform/Virtual/VirtualScenario.hpp"

#include <filesystem>

namespace morvane {
namespace {

// A browser described by a scenario file: its tab strip, toolbar and web page.
class ScenarioInspectionTest : public morvane::testing::VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        MainThreadUISnapshotCache::shared().reset();
        UIElementInspector::allowLiveAccessInTestProcess(true);
        const auto file = morvane::testing::sourceFolderOf(__FILE__) / "Scenarios" / "browser-and-notes.json";
        auto made = platform::VirtualScenario::makeDesktop(file);
        ASSERT_TRUE(made) << made.error();
        desktop = *made;
        desktop->install();
    }
    void TearDown() override {
        UIElementInspector::allowLiveAccessInTestProcess(false);
        platform::install({});
        VirtualTimeTest::TearDown();
    }
    std::shared_ptr<platform::VirtualDesktop> desktop;
};

TEST_F(ScenarioInspectionTest, TabsToolbarAndWebContent) {
    const auto own = std::optional<std::string>("com.morvane.fenro");
    // The × of a tab closes the tab, titled as the browser names it.
    const auto tab = UIElementInspector::inspect({260, 18}, own, std::nullopt);
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->actionScope, CloseTargetScope::tabOrEditor);
    EXPECT_EQ(tab->windowAction, std::nullopt);
    EXPECT_EQ(tab->title, AppCloseCapability::resolve("com.google.chrome").displayTitle(CloseTargetScope::tabOrEditor));

    // The toolbar button keeps its title and takes its tooltip's shortcut; a rule made from it
    // posts the shortcut.
    const auto reload = UIElementInspector::inspectPassiveClick({25, 55}, own, std::nullopt);
    ASSERT_TRUE(reload);
    EXPECT_EQ(reload->title, "Reload");
    EXPECT_EQ(reload->identifier, "reload-button");
    EXPECT_EQ(reload->shortcutSource, ClickShortcutSource::tooltip);
    ASSERT_TRUE(reload->shortcut);

    // Text of the page is no control; the link is, through its label.
    EXPECT_FALSE(UIElementInspector::inspectPassiveClick({100, 110}, own, std::nullopt));
    const auto link = UIElementInspector::inspect({60, 150}, own, std::nullopt);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->role, "AXLink");
    EXPECT_EQ(link->title, "Documentation");

    // The recorded button is found again by its identifier even after the page renamed it.
    const auto reloadButton = desktop->virtualAccessibility()->elementWithIdentifier(1001, "reload-button");
    ASSERT_TRUE(reloadButton);
    desktop->virtualAccessibility()->changeAttribute(*reloadButton, "AXTitle", platform::AccessibilityValue::string("Refresh"));
    EXPECT_EQ(UIElementInspector::executePress(reload->elementAction(), 1001, nullptr), ActionExecutionResult::submitted());
    const auto performed = desktop->virtualAccessibility()->performedActions();
    ASSERT_EQ(performed.size(), 1u);
    EXPECT_EQ(performed[0].title, "Refresh");
}

} // namespace
} // namespace morvane
