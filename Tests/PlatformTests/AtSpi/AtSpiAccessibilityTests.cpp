/*
 * Starts an X session, an accessibility bus session and a fixture application, then reads and
 * operates that application through the platform's accessibility interface. Calls mostly enter
 * through the X11 layer, and tests reach into the AT-SPI layer below it to choose a menu source or
 * to watch how many elements it remembers. A successful return says only that a request was
 * accepted, so tests confirm effects through lines the fixture application logs or by reading the
 * state again. The test with the bus switched off does its own set-up, because the bus has to be
 * disabled before the desktop is opened.
 */
#include "Platform/Accessibility.hpp"
#include "Platform/AtSpi/AtSpiAccessibility.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/X11/X11Accessibility.hpp"
#include "Platform/X11/X11Desktop.hpp"
#include "Support/AtSpiTestSession.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

namespace morvane::platform {
namespace {

using testing::AtSpiTestSession;
using testing::X11TestSession;
using namespace std::chrono_literals;
using Error = AccessibilityError;
using Source = atspi::MenuSource;

// Set-up goes from the X session to the bus, the application and the desktop, each needing the one
// before. GoogleTest runs TearDown even when an assertion ends SetUp early, so TearDown has to
// cope with members that were never filled.
class AtSpiAccessibilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainLoop::shared().reset();
        x11_ = X11TestSession::start();
        ASSERT_TRUE(x11_);
        bus_ = AtSpiTestSession::start(*x11_);
        ASSERT_TRUE(bus_);
        app_ = bus_->launchFixture("Editor", 100, 100);
        ASSERT_NE(app_.window, 0u);
        auto services = x11::openX11Desktop(x11_->display());
        ASSERT_TRUE(services.has_value()) << services.error();
        services_ = *services;
        ax_ = services_.accessibility;
        // Holds only while the desktop's accessibility is the X11 implementation, since the result
        // of the cast is dereferenced directly.
        below_ = &std::dynamic_pointer_cast<x11::X11Accessibility>(ax_)->below();
        // The window manager places the window after it maps; its elements are found through
        // where it stands.
        ASSERT_TRUE(testing::eventually([&] { return find(window(), "AXButton", "Reset").has_value(); }, 10s));
    }
    void TearDown() override {
        // A test that stops the application and then leaves through a failed assertion would leave
        // it frozen, so it is told to continue. The pid check matters because kill with pid 0
        // signals the whole process group of the test.
        if (app_.pid > 0) kill(app_.pid, SIGCONT);
        // The accessibility objects go before the bus and the X session they talk to.
        ax_.reset();
        services_ = {};
        bus_.reset();
        x11_.reset();
        MainLoop::shared().reset();
    }

    std::string text(const AccessibilityElement& element, const char* attribute) {
        auto value = ax_->attributeValue(element, attribute);
        return value && value->asString() ? *value->asString() : std::string("<none>");
    }
    // A failed read looks like an element without children here. Tests that care about the
    // difference read the attribute themselves.
    std::vector<AccessibilityElement> children(const AccessibilityElement& element) {
        auto value = ax_->attributeValue(element, "AXChildren");
        return value && value->asElements() ? *value->asElements() : std::vector<AccessibilityElement>{};
    }
    // The first element below `from` (depth first) with this role and title.
    std::optional<AccessibilityElement> find(const AccessibilityElement& from, const std::string& role, const std::string& title,
                                             int depth = 0) {
        for (const auto& child : children(from)) {
            // The title is read only when the role matches, which saves a request for most
            // elements. A match is returned before its own children are looked at.
            if (text(child, "AXRole") == role && text(child, "AXTitle") == title) return child;
            // Children of the start are compared at depth 0, so the search reaches nine levels
            // down. The limit also ends the walk if an element turns up among its own descendants.
            if (depth < 8)
                if (auto found = find(child, role, title, depth + 1)) return found;
        }
        return std::nullopt;
    }
    // The element is put together from the pid and the X window id, so it needs no lookup and can
    // be named even while the application does not respond.
    AccessibilityElement window() const { return {app_.pid, app_.window}; }
    // The whole line has to match. This waits for something that should come, while checks that a
    // line does not come pass a short timeout of their own.
    bool logged(const std::string& line) {
        return X11TestSession::waitForLine(app_, [&](const std::string& l) { return l == line; }).has_value();
    }

    // One line per item below a menu bar: path, shortcut (character, modifiers, virtual key),
    // enabled, mark.
    std::vector<std::string> menuRows(const AccessibilityElement& bar) {
        // Flattening a menu bar to text lets one comparison cover order, shortcuts and states, and
        // a mismatch prints as a readable list.
        std::vector<std::string> rows;
        const std::vector<std::string> names{"AXTitle", "AXMenuItemCmdChar", "AXMenuItemCmdModifiers", "AXMenuItemCmdVirtualKey",
                                             "AXEnabled", "AXMenuItemMarkChar"};
        for (const auto& menu : children(bar)) {
            const std::string menuTitle = text(menu, "AXTitle");
            EXPECT_EQ(text(menu, "AXRole"), "AXMenuBarItem") << menuTitle;
            // A bar item holds an untitled menu that holds the items.
            const auto holders = children(menu);
            // A malformed menu becomes a row of its own, so the comparison in the test fails and
            // names the menu while the other menus are still listed.
            if (holders.size() != 1 || text(holders.front(), "AXRole") != "AXMenu" || text(holders.front(), "AXTitle") != "") {
                rows.push_back(menuTitle + "/<no menu>");
                continue;
            }
            // The way up has to agree with the way down, here and for each item below.
            EXPECT_EQ(ax_->attributeValue(holders.front(), "AXParent"), AccessibilityValue::element(menu));
            for (const auto& item : children(holders.front())) {
                EXPECT_EQ(ax_->attributeValue(item, "AXParent"), AccessibilityValue::element(holders.front()));
                // One batch read for each item. The values come back in the order of `names`,
                // which is what the indexes 0 to 5 below rely on.
                auto values = ax_->attributeValues(item, names, false);
                if (!values || values->size() != names.size()) {
                    rows.push_back(menuTitle + "/<unreadable>");
                    continue;
                }
                const auto& v = *values;
                const auto number = [](const AccessibilityValue& value) {
                    return value.asNumber() ? std::to_string(static_cast<int>(*value.asNumber())) : std::string("-");
                };
                // Save As… gives "File/Save As… S 1 1 enabled": title, character, modifiers,
                // virtual key, state. A missing value prints as a dash, a missing enabled state
                // counts as disabled, and the mark is added only when there is one.
                rows.push_back(menuTitle + "/" + (v[0].asString() ? *v[0].asString() : "?") + " " +
                               (v[1].asString() ? *v[1].asString() : "-") + " " + number(v[2]) + " " + number(v[3]) + " " +
                               (v[4].asBoolean().value_or(false) ? "enabled" : "disabled") +
                               (v[5].asString() ? " " + *v[5].asString() : ""));
            }
        }
        return rows;
    }

    std::unique_ptr<X11TestSession> x11_;
    std::unique_ptr<AtSpiTestSession> bus_;
    X11TestSession::Client app_;
    Services services_;
    std::shared_ptr<Accessibility> ax_;
    // Not owned: it points into the object that `ax_` holds and must not be used after that is
    // released.
    atspi::AtSpiAccessibility* below_ = nullptr;
};

TEST_F(AtSpiAccessibilityTest, MenuBarReadsLabelsShortcutsAndStatesFromEverySource) {
    const auto viaBus = below_->menuBar(app_.pid, Source::accessibilityBus);
    const auto exported = below_->menuBar(app_.pid, Source::gtkMenuModel);
    const auto best = ax_->attributeValue(AccessibilityElement::application(app_.pid), "AXMenuBar");
    ASSERT_TRUE(viaBus);
    ASSERT_TRUE(exported);
    ASSERT_TRUE(best && best->asElement());
    EXPECT_EQ(*best->asElement(), *exported) << "the exported menu comes before the accessibility bus's";
    // The two sources hand out different elements for what is the same menu to the user, so a test
    // has to keep track of which one an item came from.
    EXPECT_NE(*viaBus, *exported);
    EXPECT_EQ(text(*viaBus, "AXRole"), "AXMenuBar");

    // Control+N is the Command key with N (virtual key 45); F5/F7 have no Command (bit 8).
    const std::vector<std::string> expected{
        "File/New N 0 45 enabled",
        "File/Save As… S 1 1 enabled",
        "File/Print P 0 35 disabled",
        "File/ - - - disabled",
        "File/Quit Q 0 12 enabled",
        "View/Show Grid - 8 98 enabled \u2713",
        "View/Reload - 8 96 enabled",
    };
    // The modifiers are flags: 0 is Command alone, 1 adds Shift and 8 takes Command away. Save As…
    // thus reads as Command-Shift-S, and Show Grid as plain F7 with virtual key 98.
    EXPECT_EQ(menuRows(*exported), expected);
    // A disabled item offers the accessibility bus no action, so no key binding to read its
    // shortcut from; everything else reads the same.
    auto busExpected = expected;
    busExpected[2] = "File/Print - - - disabled";
    EXPECT_EQ(menuRows(*viaBus), busExpected);
}

TEST_F(AtSpiAccessibilityTest, AnExportedMenuThatNamesNoAcceleratorsTakesThemFromTheBus) {
    // As most applications export their menus: labels and actions, the accelerators set in code.
    const auto plain = bus_->launchFixture("Plain", 620, 100, 420, 260, {"--no-model-accels"});
    ASSERT_NE(plain.window, 0u);
    const auto exported = below_->menuBar(plain.pid, Source::gtkMenuModel);
    ASSERT_TRUE(exported);
    const std::vector<std::string> expected{
        "File/New N 0 45 enabled",
        "File/Save As… S 1 1 enabled",
        // A disabled item offers the bus no action, so no key binding.
        "File/Print - - - disabled",
        "File/ - - - disabled",
        "File/Quit Q 0 12 enabled",
        "View/Show Grid - 8 98 enabled \u2713",
        "View/Reload - 8 96 enabled",
    };
    EXPECT_EQ(menuRows(*exported), expected);
    // The exported menu still runs the items: the shortcuts are only read from the bus.
    const auto again = below_->menuBar(plain.pid, Source::gtkMenuModel);
    ASSERT_TRUE(again);
    EXPECT_EQ(menuRows(*again), expected) << "read again from what was kept";
}

TEST_F(AtSpiAccessibilityTest, PressingMenuItemsAndAButtonRunsTheirHandlers) {
    const auto viaBus = below_->menuBar(app_.pid, Source::accessibilityBus);
    ASSERT_TRUE(viaBus);
    const auto quit = find(*viaBus, "AXMenuItem", "Quit");
    ASSERT_TRUE(quit);
    EXPECT_EQ(ax_->actionNames(*quit), (std::vector<std::string>{"AXPress"}));
    // Success means that the request was taken. The logged line is the proof that the handler ran.
    EXPECT_EQ(ax_->performAction(*quit, "AXPress"), Error::success);
    EXPECT_TRUE(logged("action quit"));

    const auto exported = below_->menuBar(app_.pid, Source::gtkMenuModel);
    ASSERT_TRUE(exported);
    const auto grid = find(*exported, "AXMenuItem", "Show Grid");
    const auto saveAs = find(*exported, "AXMenuItem", "Save As…");
    const auto print = find(*exported, "AXMenuItem", "Print");
    ASSERT_TRUE(grid && saveAs && print);
    // The item starts out checked, so pressing it switches the grid off, and the logged line says
    // so.
    EXPECT_EQ(ax_->performAction(*grid, "AXPress"), Error::success);
    EXPECT_TRUE(logged("action grid off"));
    EXPECT_EQ(ax_->performAction(*saveAs, "AXPress"), Error::success);
    EXPECT_TRUE(logged("action save-as"));
    EXPECT_EQ(ax_->actionNames(*print), std::vector<std::string>{});
    // Pressing a disabled item has to be refused. Which error is returned is left open, and the
    // wait at the end of the test checks that its handler did not run either.
    EXPECT_NE(ax_->performAction(*print, "AXPress"), Error::success);
    // Read again, the check item shows its new state and keeps its element.
    const auto again = below_->menuBar(app_.pid, Source::gtkMenuModel);
    ASSERT_TRUE(again);
    EXPECT_EQ(find(*again, "AXMenuItem", "Show Grid"), grid);
    // With the check gone the attribute has no value, which is a different answer from an
    // attribute the element does not support.
    EXPECT_EQ(ax_->attributeValue(*grid, "AXMenuItemMarkChar"), std::unexpected(Error::noValue));

    const auto apply = find(window(), "AXButton", "Apply");
    ASSERT_TRUE(apply);
    EXPECT_EQ(ax_->performAction(*apply, "AXPress"), Error::success);
    EXPECT_TRUE(logged("clicked Apply"));
    // Waits 200 ms for lines that must not come: Reset would mean the press hit the wrong button,
    // and print that a disabled item ran.
    EXPECT_FALSE(X11TestSession::waitForLine(app_, [](const std::string& l) { return l == "clicked Reset" || l == "action print"; },
                                             200ms));
}

// A menu's title read from the exported menu runs no command there; pressed, it opens its menu as
// a click would, through the same title on the accessibility bus.
TEST_F(AtSpiAccessibilityTest, AMenusTitleInTheExportedMenuOpensItsMenuWhenPressed) {
    const auto exported = below_->menuBar(app_.pid, Source::gtkMenuModel);
    ASSERT_TRUE(exported);
    const auto view = find(*exported, "AXMenuBarItem", "View");
    ASSERT_TRUE(view);
    // A pop-up window of the application's is mapped on the root.
    const auto menuShown = [&] {
        xcb_connection_t* c = x11_->user();
        // The root of the first screen, as the iterator is not advanced.
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
        if (!tree) return false;
        bool shown = false;
        // The list points into `tree`, which is why the tree is freed only after the loop.
        const xcb_window_t* windows = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !shown; ++i) {
            // Both replies are allocated by xcb and owned by the caller. Either can be null when
            // the window disappears between the two requests, and freeing null does nothing.
            auto* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, windows[i]), nullptr);
            auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, windows[i]), nullptr);
            // Override-redirect is set on windows that bypass the window manager, as pop-up menus
            // do, which rules out ordinary application windows. The minimum of 20 by 20 leaves out
            // tiny helper windows.
            shown = a && g && a->override_redirect && a->map_state == XCB_MAP_STATE_VIEWABLE && g->width >= 20 && g->height >= 20;
            std::free(a);
            std::free(g);
        }
        std::free(tree);
        return shown;
    };
    // No pop-up may be there beforehand, or the one seen after the press would prove nothing.
    ASSERT_FALSE(menuShown());
    EXPECT_EQ(ax_->actionNames(*view), (std::vector<std::string>{"AXPress"}));
    EXPECT_EQ(ax_->performAction(*view, "AXPress"), Error::success);
    EXPECT_TRUE(testing::eventually(menuShown, 5s)) << "the View menu opens";
    EXPECT_FALSE(X11TestSession::waitForLine(app_, [](const std::string& l) { return l.starts_with("action "); }, 200ms))
        << "and runs none of its commands";
}

TEST_F(AtSpiAccessibilityTest, TheElementAtAButtonsPointIsThatButtonInsideItsWindow) {
    const auto apply = find(window(), "AXButton", "Apply");
    ASSERT_TRUE(apply);
    const auto position = ax_->attributeValue(*apply, "AXPosition");
    const auto size = ax_->attributeValue(*apply, "AXSize");
    // A failed read and a value of the wrong type both have to stop the test here, since the next
    // line dereferences all of it.
    ASSERT_TRUE(position && position->asPoint() && size && size->asSize());
    const Point center{position->asPoint()->x + size->asSize()->width / 2, position->asPoint()->y + size->asSize()->height / 2};
    // Asked across the whole system, and below of the application alone. Both must give the handle
    // that the walk down from the window gave.
    const auto hit = ax_->elementAtPosition(Accessibility::systemWideElement(), center);
    ASSERT_TRUE(hit);
    EXPECT_EQ(*hit, *apply);
    EXPECT_EQ(ax_->elementAtPosition(AccessibilityElement::application(app_.pid), center), *apply);

    // Its ancestors lead to the window manager's window and the application.
    std::vector<std::string> roles;
    AccessibilityElement current = *hit;
    // Ten steps at most, so parents that led round in a circle would end in a failed comparison
    // and not in an endless loop.
    for (int i = 0; i < 10 && !current.isApplication(); ++i) {
        auto parent = ax_->attributeValue(current, "AXParent");
        ASSERT_TRUE(parent && parent->asElement());
        current = *parent->asElement();
        roles.push_back(text(current, "AXRole"));
        if (roles.back() == "AXWindow") {
            // The chain has to pass through the X window's own element, so that going up from a
            // button and starting from the window meet in the same handle.
            EXPECT_EQ(current, window());
        }
    }
    EXPECT_EQ(roles, (std::vector<std::string>{"AXGroup", "AXGroup", "AXWindow", "AXApplication"}));
    EXPECT_EQ(ax_->attributeValue(*apply, "AXWindow"), AccessibilityValue::element(window()));
    // A button belongs to a window but is not one, so asking for its window number fails.
    EXPECT_EQ(ax_->windowNumber(*apply), std::unexpected(Error::failure));
    // The title bar has nothing deeper: the window itself.
    auto frame = ax_->attributeValue(window(), "AXPosition");
    ASSERT_TRUE(frame && frame->asPoint());
    EXPECT_EQ(ax_->elementAtPosition(Accessibility::systemWideElement(), {frame->asPoint()->x + 60, frame->asPoint()->y + 5}),
              window());
}

// Children are counted and read in part without fetching the whole list (what a list of a
// hundred thousand rows needs): the count and any run of them agree with the whole list.
TEST_F(AtSpiAccessibilityTest, ChildrenAreCountedAndReadInPart) {
    const auto apply = find(window(), "AXButton", "Apply");
    ASSERT_TRUE(apply);
    auto parent = ax_->attributeValue(*apply, "AXParent");
    ASSERT_TRUE(parent && parent->asElement());
    const auto group = *parent->asElement();
    const auto all = children(group);
    // The partial read below takes the second child, so there must be one.
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(ax_->attributeValueCount(group, "AXChildren"), all.size());
    // The arguments are a start index and a largest count, so 1 and 1 ask for the second child
    // alone.
    EXPECT_EQ(ax_->attributeElements(group, "AXChildren", 1, 1), std::vector<AccessibilityElement>{all[1]});
    // A count past the end is cut down to the children there are.
    EXPECT_EQ(ax_->attributeElements(group, "AXChildren", 0, 100), all);
    // Starting right behind the last child gives an empty list and no error, so a caller can page
    // on until nothing comes.
    EXPECT_EQ(ax_->attributeElements(group, "AXChildren", all.size(), 4), std::vector<AccessibilityElement>{});
    // No children is a valid count of zero, while a title is not a list at all and is refused as
    // an illegal argument.
    EXPECT_EQ(ax_->attributeValueCount(*apply, "AXChildren"), 0u);
    EXPECT_EQ(ax_->attributeValueCount(*apply, "AXTitle"), std::unexpected(Error::illegalArgument));
}

TEST_F(AtSpiAccessibilityTest, PastTheLimitTheElementsMetFirstAreForgottenAndTheRestStillAnswer) {
    // Met first: the window's own children, before the walk below them.
    const auto first = children(window());
    ASSERT_FALSE(first.empty());
    const auto apply = find(window(), "AXButton", "Apply");
    ASSERT_TRUE(apply);
    // The total includes what the search in SetUp already met, so it is read here and not assumed.
    const std::size_t met = below_->elementCount();
    // Half of at least four leaves room for two or more elements after the cut.
    ASSERT_GE(met, 4u);
    // Walking the same elements again meets no new ones.
    ASSERT_TRUE(find(window(), "AXButton", "Apply"));
    EXPECT_EQ(below_->elementCount(), met);

    // Lowering the limit takes effect at once and does not wait for the next new element, as the
    // count right after it shows.
    below_->setElementLimit(met / 2);
    EXPECT_LE(below_->elementCount(), met / 2);
    EXPECT_EQ(ax_->attributeValue(first.front(), "AXRole"), std::unexpected(Error::invalidUIElement))
        << "a forgotten element answers as one that went away";
    // Apply lies deeper than the window's own children and was met after them, so it falls in the
    // half that is kept.
    EXPECT_EQ(text(*apply, "AXTitle"), "Apply") << "one met later still answers";
    // Met again, a forgotten element gets a handle that answers, and memory stays bounded.
    const auto again = children(window());
    ASSERT_FALSE(again.empty());
    EXPECT_NE(text(again.front(), "AXRole"), "<none>");
    // No button has this title, so the search cannot stop early and goes through the tree each
    // time, meeting forgotten elements again.
    for (int walk = 0; walk < 3; ++walk) (void)find(window(), "AXButton", "No such button");
    // The count may stand one above the limit, but three walks must not let it grow further.
    EXPECT_LE(below_->elementCount(), met / 2 + 1);
}

TEST_F(AtSpiAccessibilityTest, SelectedTextOfTheFocusedFieldIsReadAndReplaced) {
    const auto app = AccessibilityElement::application(app_.pid);
    // The test has not moved the focus, so the fixture application must start with it in the text
    // field.
    const auto focused = ax_->attributeValue(app, "AXFocusedUIElement");
    ASSERT_TRUE(focused && focused->asElement());
    const AccessibilityElement field = *focused->asElement();
    EXPECT_EQ(text(field, "AXRole"), "AXTextField");
    // Asking the whole system has to lead to the same element as asking the application.
    EXPECT_EQ(ax_->attributeValue(Accessibility::systemWideElement(), "AXFocusedUIElement"), *focused);
    EXPECT_EQ(text(field, "AXValue"), "hello brave world");
    EXPECT_EQ(ax_->isAttributeSettable(field, "AXSelectedText"), true);

    // A range is a start and a length. In "hello brave world" the word "brave" starts at 6 and is
    // 5 characters long.
    ASSERT_EQ(ax_->setAttributeValue(field, "AXSelectedTextRange", AccessibilityValue::range({6, 5})), Error::success);
    EXPECT_EQ(text(field, "AXSelectedText"), "brave");
    EXPECT_EQ(ax_->attributeValue(field, "AXSelectedTextRange"), AccessibilityValue::range({6, 5}));
    ASSERT_EQ(ax_->setAttributeValue(field, "AXSelectedText", AccessibilityValue::string("calm – ok")), Error::success);
    EXPECT_EQ(text(field, "AXValue"), "hello calm – ok world");
    // The caret stands after the new text (counted in characters, the dash is one).
    EXPECT_EQ(ax_->attributeValue(field, "AXSelectedTextRange"), AccessibilityValue::range({15, 0}));
    EXPECT_EQ(text(field, "AXSelectedText"), "");
    // The attribute can be set, but only to text: a number is turned down as an illegal argument.
    EXPECT_EQ(ax_->setAttributeValue(field, "AXSelectedText", AccessibilityValue::number(3)), Error::illegalArgument);
}

TEST_F(AtSpiAccessibilityTest, FocusChangesReachTheObserver) {
    // Declared before the observer, so it is destroyed after it and the callback does not outlive
    // the list it writes to.
    std::vector<std::pair<AccessibilityElement, std::string>> seen;
    auto observer = ax_->createObserver(app_.pid, [&](const AccessibilityElement& e, const std::string& n) { seen.emplace_back(e, n); });
    ASSERT_TRUE(observer);
    // Registered on the application, so a focus change on an element inside it is reported, with
    // that element as the argument.
    ASSERT_EQ((*observer)->addNotification(AccessibilityElement::application(app_.pid), "AXFocusedUIElementChanged"),
              Error::success);
    const auto reset = find(window(), "AXButton", "Reset");
    ASSERT_TRUE(reset);
    const auto focused = ax_->attributeValue(AccessibilityElement::application(app_.pid), "AXFocusedUIElement");
    ASSERT_TRUE(focused && focused->asElement());
    const AccessibilityElement field = *focused->asElement();
    // The application starts sending once the registry has told it someone listens, which on a
    // loaded machine can come after the first move of the focus: each try moves it away and back,
    // so that every try is a change to tell.
    const bool arrived = MainLoop::shared().runUntil([&] {
        (void)ax_->setAttributeValue(field, "AXFocused", AccessibilityValue::boolean(true));
        // A move that fails only ends this try. The condition is evaluated again until it holds or
        // 15 seconds have passed.
        if (ax_->setAttributeValue(*reset, "AXFocused", AccessibilityValue::boolean(true)) != Error::success) return false;
        // Looks through all the changes seen so far, since the one for Reset may arrive during a
        // later try than the move that caused it.
        return std::any_of(seen.begin(), seen.end(), [&](const auto& s) { return s.first == *reset; });
    }, 15.0);
    EXPECT_TRUE(arrived);
    // Moving the focus away and back also reports the field, so only the notification's name is
    // checked for each entry and not its element.
    for (const auto& [element, notification] : seen) EXPECT_EQ(notification, "AXFocusedUIElementChanged");
}

TEST_F(AtSpiAccessibilityTest, AStoppedApplicationFailsEachCallWithinItsBudgetAndHoldsUpNoOneElse) {
    const auto other = bus_->launchFixture("Other", 700, 300);
    ASSERT_NE(other.window, 0u);
    const auto app = AccessibilityElement::application(app_.pid);
    // Every handle and position used below is fetched now, because the application cannot answer
    // such requests once it is stopped.
    const auto apply = find(window(), "AXButton", "Apply");
    const auto field = find(window(), "AXTextField", "");
    const auto viaBus = below_->menuBar(app_.pid, Source::accessibilityBus);
    ASSERT_TRUE(apply && field && viaBus);
    const auto menu = children(*viaBus);
    ASSERT_FALSE(menu.empty());
    const auto position = ax_->attributeValue(*apply, "AXPosition");
    ASSERT_TRUE(position && position->asPoint());
    const Point inside{position->asPoint()->x + 5, position->asPoint()->y + 5};

    constexpr double budget = 0.3;
    // The timeout is set for each element separately, so each handle the calls below start from
    // needs its own.
    for (const auto& e : {app, window(), *apply, *field, *viaBus, menu.front()})
        ASSERT_EQ(ax_->setMessagingTimeout(e, budget), Error::success);
    // A stopped process keeps its connections open and simply does not answer. The calls therefore
    // run into their timeout, where a process that had ended could fail at once.
    ASSERT_EQ(kill(app_.pid, SIGSTOP), 0);

    struct Call {
        const char* name;
        std::function<Error()> run;
    };
    // Reduces results of different types to a plain error code, so that all the calls fit into one
    // table.
    const auto error = [](const auto& result) { return result ? Error::success : result.error(); };
    const std::vector<Call> calls{
        {"title", [&] { return error(ax_->attributeValue(*apply, "AXTitle")); }},
        {"batch", [&] { return error(ax_->attributeValues(*apply, {"AXRole", "AXTitle", "AXEnabled"}, false)); }},
        {"names", [&] { return error(ax_->attributeNames(*apply)); }},
        {"actions", [&] { return error(ax_->actionNames(*apply)); }},
        {"press", [&] { return ax_->performAction(*apply, "AXPress"); }},
        {"settable", [&] { return error(ax_->isAttributeSettable(*field, "AXSelectedText")); }},
        {"replace", [&] { return ax_->setAttributeValue(*field, "AXSelectedText", AccessibilityValue::string("x")); }},
        {"focused", [&] { return error(ax_->attributeValue(app, "AXFocusedUIElement")); }},
        {"menu bar", [&] { return error(ax_->attributeValue(app, "AXMenuBar")); }},
        {"bus menu bar", [&] { return error(below_->menuBar(app_.pid, Source::accessibilityBus)); }},
        {"menu", [&] { return error(ax_->attributeValue(menu.front(), "AXChildren")); }},
        {"at point", [&] { return error(ax_->elementAtPosition(Accessibility::systemWideElement(), inside)); }},
        {"window children", [&] { return error(ax_->attributeValue(window(), "AXChildren")); }},
    };
    for (const auto& call : calls) {
        const auto start = std::chrono::steady_clock::now();
        const Error result = call.run();
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(result, Error::cannotComplete) << call.name;
        // The limit is 0.3 + 0.25 = 0.55 s. A call that sent two messages and gave each the full
        // budget would take 0.6 s and fail here, so the budget has to cover the call as a whole.
        EXPECT_LT(took, budget + 0.25) << call.name;
    }

    // While one caller waits on the stopped application with a long budget, the window
    // manager's facts and another application answer at once.
    ASSERT_EQ(ax_->setMessagingTimeout(*apply, 3.0), Error::success);
    // The async policy forces a separate thread. With the default policy the read could be put off
    // until `get`, and nothing would be waiting during the checks below.
    auto waiting = std::async(std::launch::async, [&] { return ax_->attributeValue(*apply, "AXTitle"); });
    // Gives the other thread time to send its request and start waiting.
    std::this_thread::sleep_for(100ms);
    const auto start = std::chrono::steady_clock::now();
    // This is the stopped application's own window, yet its title can be read because it comes
    // from the window manager.
    EXPECT_EQ(text(window(), "AXTitle"), "Editor");
    const auto otherApply = find({other.pid, other.window}, "AXButton", "Apply");
    EXPECT_TRUE(otherApply);
    const auto otherBar = ax_->attributeValue(AccessibilityElement::application(other.pid), "AXMenuBar");
    EXPECT_TRUE(otherBar && otherBar->asElement());
    // The waiting caller still has almost three seconds left, so reads that queued up behind it
    // could not finish within one.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
    // Without this check the reads above might have run after the wait was over, and would then
    // show nothing about blocking.
    EXPECT_EQ(waiting.wait_for(0s), std::future_status::timeout) << "the stopped application's caller is still waiting";
    EXPECT_EQ(error(waiting.get()), Error::cannotComplete);
    kill(app_.pid, SIGCONT);
    // The handle from before the stop works again, so timing out does not make an element count as
    // gone.
    EXPECT_EQ(text(*apply, "AXTitle"), "Apply");
}

// Shares nothing with the fixture above, whose set-up opens the desktop with the bus on and waits
// for a button that can be found only through it.
class AtSpiSwitchedOffTest : public ::testing::Test {};

TEST_F(AtSpiSwitchedOffTest, WithoutTheAccessibilityBusWindowsAreTheDeepestElements) {
    MainLoop::shared().reset();
    auto x11 = X11TestSession::start();
    ASSERT_TRUE(x11);
    auto bus = AtSpiTestSession::start(*x11);
    ASSERT_TRUE(bus);
    const auto app = bus->launchFixture("Editor", 100, 100);
    ASSERT_NE(app.window, 0u);
    // Switched off after the application has started but before the desktop is opened, so the
    // desktop finds the bus disabled from its first look.
    ASSERT_TRUE(bus->setEnabled(false));
    auto services = x11::openX11Desktop(x11->display());
    ASSERT_TRUE(services.has_value());
    const auto ax = services->accessibility;
    const auto application = AccessibilityElement::application(app.pid);
    // The menus the application exports on the session bus need no accessibility bus.
    const auto menuBar = ax->attributeValue(application, "AXMenuBar");
    ASSERT_TRUE(menuBar.has_value()) << "the exported menu bar is read";
    EXPECT_TRUE(menuBar->asElement().has_value());
    // The reason names the setting that is off, so a user can be told why elements are missing.
    EXPECT_NE(ax->unavailableReason().value_or("").find("IsEnabled is false"), std::string::npos);
    // A menu whose export names no accelerators has none while the bus is off.
    const auto plain = bus->launchFixture("Plain", 620, 100, 420, 260, {"--no-model-accels"});
    ASSERT_NE(plain.window, 0u);
    const auto plainBar = ax->attributeValue(AccessibilityElement::application(plain.pid), "AXMenuBar");
    ASSERT_TRUE(plainBar && plainBar->asElement());
    const auto plainMenus = ax->attributeValue(*plainBar->asElement(), "AXChildren");
    ASSERT_TRUE(plainMenus && plainMenus->asElements() && !plainMenus->asElements()->empty());
    const auto file = ax->attributeValue(plainMenus->asElements()->front(), "AXChildren");
    // The first bar item holds exactly one untitled menu, and the items are one level further
    // down.
    ASSERT_TRUE(file && file->asElements() && file->asElements()->size() == 1);
    const auto items = ax->attributeValue(file->asElements()->front(), "AXChildren");
    ASSERT_TRUE(items && items->asElements() && !items->asElements()->empty());
    const auto key = ax->attributeValue(items->asElements()->front(), "AXMenuItemCmdVirtualKey");
    // A read error and an empty value are both accepted as the absence of a shortcut.
    EXPECT_TRUE(!key || key->isNull()) << "File › New has no shortcut to tell";
    // Without the bus, focus and window children are reported as unsupported, not as a timeout, so
    // a caller can tell that asking again will not help.
    EXPECT_EQ(ax->attributeValue(application, "AXFocusedUIElement"), std::unexpected(Error::attributeUnsupported));
    EXPECT_EQ(ax->attributeValue({app.pid, app.window}, "AXChildren"), std::unexpected(Error::attributeUnsupported));
    // The point lies inside Editor's window. With nothing known below window level, the search
    // ends at the window itself and still succeeds.
    EXPECT_EQ(ax->elementAtPosition(Accessibility::systemWideElement(), {200, 200}), (AccessibilityElement{app.pid, app.window}));
    // The desktop's setting stays as it was.
    EXPECT_TRUE(bus->setEnabled(false));
    services = {};
    bus.reset();
    x11.reset();
    MainLoop::shared().reset();
}

} // namespace
} // namespace morvane::platform
