// The switcher panel's widget offscreen: what it draws for a selection, and how presses,
// releases and the middle button reach the controller's callbacks.
#include "KitTestSupport.hpp"

#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Switcher/QtWindowSwitcherHUDWindow.hpp"
#include "MorvaneApp/UI/Switcher/SwitcherPanelAccessibility.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <QAccessible>

#include <QApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolTip>
#include <QTest>

#include <gtest/gtest.h>

namespace morvane::app {
namespace {

std::vector<WindowSwitcherItem> items(int n) {
    std::vector<WindowSwitcherItem> out;
    for (int i = 0; i < n; ++i) {
        out.push_back({.windowID = platform::WindowID(500 + i), .pid = 40 + i, .appName = "App" + std::to_string(i), .title = "Title " + std::to_string(i)});
    }
    return out;
}

class SwitcherPanelWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        panel.layoutForScreen(QRectF(0, 0, 1440, 875));
        WindowSwitcherConfig config;
        config.layoutStyle = WindowSwitcherLayoutStyle::compactList;
        panel.callbacks.onSelectIndex = [this](std::int64_t i) { calls.push_back("select:" + std::to_string(i)); };
        panel.callbacks.onHoverIndex = [this](std::int64_t i) { calls.push_back("hover:" + std::to_string(i)); };
        panel.callbacks.onInlineActionForIndex = [this](WindowSwitcherInlineAction a, std::int64_t i) {
            calls.push_back(std::string(toString(a)) + ":" + std::to_string(i));
        };
        panel.beginPresentation({.config = config, .items = items(3), .selectedIndex = 0});
        panel.show();
    }
    void TearDown() override { testing::releaseTestMouseButtons(); }
    QPoint rowCentre(std::size_t i) const {
        // Rows are laid out in the list's document; the list starts at the body's top-left.
        const QRectF r = panel.rowFrames()[i];
        return QPoint(int(panel.metrics().outerMargin + r.center().x()), int(38 + 12 + r.center().y()));
    }
    QtWindowSwitcherHUDWindow panel;
    std::vector<std::string> calls;
};

TEST_F(SwitcherPanelWidgetTest, TheSelectedRowIsOutlinedInTheAccent) {
    ASSERT_EQ(panel.rowFrames().size(), 3u);
    const QImage image = panel.grab().toImage();
    const QRectF first = panel.rowFrames()[0].translated(panel.metrics().outerMargin, 50);
    const QColor border = image.pixelColor(int(first.center().x()), int(first.top() + 1));
    const QColor plain = image.pixelColor(int(first.center().x()), int(first.top() + 1 + panel.rowFrames()[1].top()));
    EXPECT_GT(border.blue(), border.red() + 40) << "a cyan outline on the selected row";
    EXPECT_LT(std::abs(plain.blue() - plain.red()), 30) << "none on the next";
}

TEST_F(SwitcherPanelWidgetTest, TheStripsArrowLightsUpUnderThePointerOnlyWhileItCanStep) {
    using Control = QtWindowSwitcherHUDWindow::PaintedControl;
    std::vector<WindowAppFilterPill> pills;
    for (int i = 0; i < 30; ++i) pills.push_back({.id = "app" + std::to_string(i), .appName = "Application " + std::to_string(i), .windowCount = 1});
    panel.WindowSwitcherHUDWindow::update({.config = WindowSwitcherConfig{}, .items = items(3), .selectedIndex = 0, .searchQuery = "Title",
                                          .appFilterPills = pills, .totalUnfilteredCount = 30});
    const auto local = [&](Control c) { return panel.controlScreenRect(c).translated(-QPointF(panel.mapToGlobal(QPoint(0, 0)))); };
    const QRectF left = local(Control::scrollLeft), right = local(Control::scrollRight);
    ASSERT_FALSE(left.isEmpty());
    ASSERT_FALSE(right.isEmpty());
    // A point of each arrow's plate away from its chevron.
    const auto plate = [&](const QRectF& r) { return panel.grab().toImage().pixelColor(int(r.left() + 5), int(r.center().y())); };
    const auto brightness = [](const QColor& c) { return c.red() + c.green() + c.blue(); };
    const QColor rightAtRest = plate(right), leftAtRest = plate(left);
    const auto moveTo = [&](QPointF at) {
        QMouseEvent move(QEvent::MouseMove, at, panel.mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(&panel, &move);
    };

    moveTo(right.center());
    EXPECT_GT(std::abs(brightness(plate(right)) - brightness(rightAtRest)), 6) << "the enabled arrow under the pointer is lit";
    EXPECT_EQ(plate(left), leftAtRest);

    // The left arrow can't step at the start of the strip: the pointer over it lights nothing,
    // and the right one goes back to rest.
    ASSERT_FALSE(panel.controlEnabled(Control::scrollLeft));
    moveTo(left.center());
    EXPECT_EQ(plate(left), leftAtRest);
    EXPECT_EQ(plate(right), rightAtRest);
}

TEST_F(SwitcherPanelWidgetTest, TheFirstListAfterTheLoadingViewIsPlacedAsAFreshPresentationIs) {
    WindowSwitcherConfig config;
    config.layoutStyle = WindowSwitcherLayoutStyle::compactList;
    const platform::Point pointer{700, 420};
    panel.beginPresentation({.mouseLocation = pointer, .config = config, .state = WindowSwitcherHUDState::loading(), .anchorNearCursor = true});
    ASSERT_TRUE(panel.isVisible());
    const QRect loading = panel.geometry();
    // The catalog arrives: an update in place, as the controller sends it.
    panel.WindowSwitcherHUDWindow::update({.config = config, .items = items(6), .selectedIndex = 0, .state = WindowSwitcherHUDState::normal()});
    const QRect arrived = panel.geometry();
    ASSERT_NE(arrived.height(), loading.height());
    QtWindowSwitcherHUDWindow fresh;
    fresh.layoutForScreen(QRectF(0, 0, 1440, 875));
    fresh.beginPresentation({.mouseLocation = pointer, .config = config, .items = items(6), .selectedIndex = 0, .anchorNearCursor = true});
    EXPECT_EQ(arrived, fresh.geometry()) << "the pointer stands where a fresh panel puts it, not at the loading view's middle";

    // Later updates in place keep the panel where it stands.
    panel.WindowSwitcherHUDWindow::update({.config = config, .items = items(4), .selectedIndex = 0, .state = WindowSwitcherHUDState::normal()});
    EXPECT_NEAR(panel.geometry().center().y(), arrived.center().y(), 1);
}

TEST_F(SwitcherPanelWidgetTest, TheDetailPaneShowsTheTitlesContextInAPill) {
    WindowSwitcherConfig config;
    config.layoutStyle = WindowSwitcherLayoutStyle::autoSmart;
    // Tinted pixels at the right end of the pane, where the pill stands beside the name.
    const auto tinted = [&](const std::string& title) {
        auto shown = items(12);
        shown[0].appName = "Browser";
        shown[0].bundleIdentifier = "com.google.chrome";
        shown[0].title = title;
        panel.beginPresentation({.config = config, .items = shown, .selectedIndex = 0});
        const QImage image = panel.grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = image.width() - 180; x < image.width() - 20; ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.blue() > c.red() + 30 && c.green() > c.red() + 20) ++count;
            }
        }
        return count;
    };
    const int plain = tinted("Docs - Browser"), withContext = tinted("Docs - example.com - Browser");
    EXPECT_GT(withContext, plain + 100) << "the context pill is drawn";
}


TEST_F(SwitcherPanelWidgetTest, APressSelectsAndAReleaseFivePointsAwayStillCommits) {
    // Pressed 3 points above the row's lower edge: released 5 points below the press (outside
    // the row) it commits, 7 points below it does not.
    const int bottom = int(38 + 12 + panel.rowFrames()[1].bottom());
    const QPoint press(rowCentre(1).x(), bottom - 3);
    QTest::mousePress(&panel, Qt::LeftButton, {}, press);
    QTest::mouseRelease(&panel, Qt::LeftButton, {}, press + QPoint(0, 5));
    EXPECT_EQ(calls, (std::vector<std::string>{"hover:1", "select:1"}));
    calls.clear();
    QTest::mousePress(&panel, Qt::LeftButton, {}, press);
    QTest::mouseRelease(&panel, Qt::LeftButton, {}, press + QPoint(0, 7));
    EXPECT_EQ(calls, (std::vector<std::string>{"hover:1"}));
}

// Assistive tools see each painted entry as a button named as its tool tip reads, where it is
// drawn, selected while it is the selection; pressing it switches as a click does.
TEST_F(SwitcherPanelWidgetTest, EachEntryIsAnAccessibleButton) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&panel);
    ASSERT_TRUE(accessible);
    std::vector<QAccessibleInterface*> rows;
    for (int i = 0; i < accessible->childCount(); ++i) {
        if (auto* child = accessible->child(i); child && !child->object()) rows.push_back(child);
    }
    ASSERT_EQ(rows.size(), 3u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto index = std::to_string(i);
        EXPECT_EQ(rows[i]->role(), QAccessible::Button);
        EXPECT_EQ(rows[i]->text(QAccessible::Name).toStdString(), "App" + index + " \u2014 Title " + index);
        EXPECT_EQ(static_cast<SwitcherRowAccessible*>(rows[i])->identifier(), "switcher.item." + std::to_string(40 + i) + ":" + std::to_string(500 + i));
        EXPECT_TRUE(rows[i]->rect().contains(panel.mapToGlobal(rowCentre(i)))) << i;
        EXPECT_EQ(rows[i]->state().selected, i == 0) << i;
        EXPECT_EQ(accessible->indexOfChild(rows[i]), accessible->childCount() - 3 + int(i));
    }
    auto* press = rows[2]->actionInterface();
    ASSERT_TRUE(press);
    press->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "select:2");

    // Fewer windows, fewer entries; a minimized one says so.
    auto two = items(2);
    two[1].isMinimized = true;
    panel.WindowSwitcherHUDWindow::update({.config = WindowSwitcherConfig{}, .items = two, .selectedIndex = 1});
    int entries = 0;
    for (int i = 0; i < accessible->childCount(); ++i) {
        if (auto* child = accessible->child(i); child && !child->object()) ++entries;
    }
    EXPECT_EQ(entries, 2);
    EXPECT_EQ(accessible->child(accessible->childCount() - 1)->text(QAccessible::Name).toStdString(),
              "App1 \u2014 Title 1" + WindowSwitcherHUDWindow::stateBadgeSuffix(two[1]));
}

// The painted controls are buttons named by what they do, where they are drawn: the selected row's
// minimise and close buttons (a minimised window's says restore), the clear button once there is
// a query, the filter strip's arrows once it overflows. Pressing one does what a click does; an
// arrow at the strip's end is unavailable. The pill's tip says what to type, then how to clear.
TEST_F(SwitcherPanelWidgetTest, ThePaintedControlsAreNamedButtons) {
    using Control = QtWindowSwitcherHUDWindow::PaintedControl;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&panel);
    ASSERT_TRUE(accessible);
    const auto children = [&] {
        std::vector<QAccessibleInterface*> found;
        for (int i = 0; i < accessible->childCount(); ++i) found.push_back(accessible->child(i));
        return found;
    };
    const auto panelControl = [&](Control control) -> SwitcherControlAccessible* {
        for (auto* child : children()) {
            if (auto* painted = dynamic_cast<SwitcherControlAccessible*>(child); painted && painted->control() == control) return painted;
        }
        return nullptr;
    };
    std::vector<QAccessibleInterface*> rows;
    for (auto* child : children()) {
        if (dynamic_cast<SwitcherRowAccessible*>(child)) rows.push_back(child);
    }
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_FALSE(panelControl(Control::clearSearch)) << "no clear button without a query";
    EXPECT_FALSE(panelControl(Control::scrollLeft)) << "no arrows while every pill fits";

    struct Case {
        std::size_t row;
        int child;
        std::string name;
        std::string identifier;
        bool drawn;
        std::string press;
    };
    const std::vector<Case> cases{
        {0, 0, "Minimize window: Title 0", "switcher.item.min.40:500", true, "toggleMinimize:0"},
        {0, 1, "Close window: Title 0", "switcher.item.close.40:500", true, "closeWindow:0"},
        {1, 1, "Close window: Title 1", "switcher.item.close.41:501", false, "closeWindow:1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(rows[c.row]->childCount(), 2);
        auto* button = rows[c.row]->child(c.child);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->role(), QAccessible::Button);
        EXPECT_EQ(button->text(QAccessible::Name).toStdString(), c.name);
        EXPECT_EQ(static_cast<SwitcherControlAccessible*>(button)->identifier(), c.identifier);
        EXPECT_EQ(button->parent(), rows[c.row]);
        EXPECT_EQ(rows[c.row]->indexOfChild(button), c.child);
        EXPECT_EQ(button->state().invisible, !c.drawn) << "the buttons show on the selected row";
        if (c.drawn) {
            EXPECT_TRUE(rows[c.row]->rect().contains(button->rect()));
        }
        calls.clear();
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(calls, std::vector<std::string>{c.press});
    }

    // A minimised window's button restores it; an application without windows has none.
    auto shown = items(3);
    shown[0].isMinimized = true;
    shown[2].windowID = 0;
    panel.WindowSwitcherHUDWindow::update({.config = WindowSwitcherConfig{}, .items = shown, .selectedIndex = 0});
    rows.clear();
    for (auto* child : children()) {
        if (dynamic_cast<SwitcherRowAccessible*>(child)) rows.push_back(child);
    }
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]->child(0)->text(QAccessible::Name).toStdString(), "Restore window: Title 0");
    EXPECT_EQ(rows[2]->childCount(), 0);

    // The pill's tip, over its field and over its magnifier.
    WindowSwitcherConfig config;
    config.layoutStyle = WindowSwitcherLayoutStyle::compactList;
    panel.beginPresentation({.config = config, .items = items(5), .selectedIndex = 0});
    ASSERT_TRUE(panel.isSearchPillVisible());
    EXPECT_EQ(panel.searchField()->toolTip().toStdString(), L10n::tr("switcher.search.placeholder"));
    const QPoint magnifier(panel.searchField()->geometry().left() - 12, panel.searchField()->geometry().center().y());
    QHelpEvent help(QEvent::ToolTip, magnifier, panel.mapToGlobal(magnifier));
    QApplication::sendEvent(&panel, &help);
    EXPECT_EQ(QToolTip::text().toStdString(), L10n::tr("switcher.search.placeholder"));
    QToolTip::hideText();

    // A query shows the clear button; pressing it clears, as a click does.
    int cleared = 0;
    panel.callbacks.onClearSearchRequested = [&] { ++cleared; };
    std::vector<WindowAppFilterPill> pills;
    for (int i = 0; i < 30; ++i) pills.push_back({.id = "app" + std::to_string(i), .appName = "Application " + std::to_string(i), .windowCount = 1});
    panel.WindowSwitcherHUDWindow::update({.config = WindowSwitcherConfig{}, .items = items(3), .selectedIndex = 0, .searchQuery = "Title",
                                          .appFilterPills = pills, .totalUnfilteredCount = 30});
    EXPECT_EQ(panel.searchField()->toolTip().toStdString(), L10n::tr("switcher.a11y.clear_search"));
    auto* clear = panelControl(Control::clearSearch);
    ASSERT_TRUE(clear);
    EXPECT_EQ(clear->text(QAccessible::Name).toStdString(), "Clear search text");
    EXPECT_EQ(clear->identifier(), "switcher.hud.searchClear");
    EXPECT_FALSE(clear->state().invisible);
    clear->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(cleared, 1);

    // Thirty pills overflow the strip: its arrows, the left one unavailable at the start.
    auto* left = panelControl(Control::scrollLeft);
    auto* right = panelControl(Control::scrollRight);
    ASSERT_TRUE(left && right);
    EXPECT_EQ(left->text(QAccessible::Name).toStdString(), "Scroll app filters left");
    EXPECT_EQ(right->text(QAccessible::Name).toStdString(), "Scroll app filters right");
    EXPECT_TRUE(left->state().disabled);
    EXPECT_FALSE(right->state().disabled);
    right->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(left->state().disabled) << "a step right makes room to step back";
    EXPECT_EQ(accessible->indexOfChild(right), accessible->indexOfChild(left) + 1);
    EXPECT_EQ(accessible->child(accessible->indexOfChild(clear)), clear);
}

TEST_F(SwitcherPanelWidgetTest, ADoubleClickCommitsOnItsSecondPress) {
    QTest::mouseDClick(&panel, Qt::LeftButton, {}, rowCentre(2));
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "select:2");
}

TEST_F(SwitcherPanelWidgetTest, AClickIntoTheSearchFieldAsksForTheSearch) {
    int asked = 0;
    panel.callbacks.onActivateSearchRequested = [&] { ++asked; };
    WindowSwitcherConfig config;
    config.layoutStyle = WindowSwitcherLayoutStyle::compactList;
    panel.beginPresentation({.config = config, .items = items(5), .selectedIndex = 0});
    ASSERT_TRUE(panel.isSearchPillVisible());
    ASSERT_TRUE(panel.searchField()->isVisible());
    QTest::mouseClick(panel.searchField(), Qt::LeftButton);
    EXPECT_EQ(asked, 1);
}

// The empty field shows its whole placeholder ("Type to search or Pinyin…"), not a clipped one.
TEST_F(SwitcherPanelWidgetTest, TheSearchPlaceholderFitsItsField) {
    WindowSwitcherConfig config;
    config.layoutStyle = WindowSwitcherLayoutStyle::compactList;
    panel.beginPresentation({.config = config, .items = items(5), .selectedIndex = 0});
    ASSERT_TRUE(panel.isSearchPillVisible());
    QLineEdit* field = panel.searchField();
    ASSERT_TRUE(field->isVisible());
    ASSERT_FALSE(field->placeholderText().isEmpty());
    const double needed = QFontMetricsF(field->font()).horizontalAdvance(field->placeholderText());
    // QLineEdit keeps two pixels on each side of its text.
    EXPECT_LE(needed, field->contentsRect().width() - 4) << field->placeholderText().toStdString();
}

TEST_F(SwitcherPanelWidgetTest, AMiddleClickClosesTheWindowUnderIt) {
    QTest::mousePress(&panel, Qt::MiddleButton, {}, rowCentre(2));
    QTest::mouseRelease(&panel, Qt::MiddleButton, {}, rowCentre(2));
    EXPECT_EQ(calls, (std::vector<std::string>{"closeWindow:2"}));
}

// An update in place (a toast, a list that changed) leaves the panel where it stands: its centre
// stays put however often it is updated, whether its sides measure an even or an odd number of
// pixels.
TEST_F(SwitcherPanelWidgetTest, UpdatesInPlaceKeepThePanelsCentre) {
    for (const auto style : {WindowSwitcherLayoutStyle::cards, WindowSwitcherLayoutStyle::compactList}) {
        WindowSwitcherConfig config;
        config.layoutStyle = style;
        panel.beginPresentation({.config = config, .items = items(3), .selectedIndex = 0});
        const QRect first = panel.geometry();
        WindowSwitcherHUDWindow& model = panel;
        for (int i = 0; i < 4; ++i) {
            model.update({.config = config, .items = items(3), .selectedIndex = 0,
                          .state = WindowSwitcherHUDState::success("Minimized: Title " + std::to_string(i))});
        }
        EXPECT_EQ(panel.geometry(), first) << "layout " << toString(style);
        // A shorter list narrows the panel about the same centre.
        model.update({.config = config, .items = items(2), .selectedIndex = 0, .state = WindowSwitcherHUDState::success("Closed: Title 2")});
        EXPECT_LE(std::abs(QRectF(panel.geometry()).center().x() - QRectF(first).center().x()), 0.5) << "layout " << toString(style);
        EXPECT_LE(std::abs(QRectF(panel.geometry()).center().y() - QRectF(first).center().y()), 0.5) << "layout " << toString(style);
    }
}


// The split layout's buttons in the detail pane: each title shows whole in this desktop's fonts,
// for every hold modifier's shortcut suffix and for a restore, and the row stays inside the pane
// without overlaps.
TEST_F(SwitcherPanelWidgetTest, TheDetailPanesButtonsShowTheirTitlesWhole) {
    const auto minimized = [] {
        auto shown = items(12);
        shown[0].isMinimized = true;
        return shown;
    };
    struct Case {
        WindowSwitcherPrimaryModifier modifier;
        std::vector<WindowSwitcherItem> shown;
        QRectF screen;
    };
    const std::vector<Case> cases{
        {WindowSwitcherPrimaryModifier::option, items(12), QRectF(0, 0, 1440, 875)},
        {WindowSwitcherPrimaryModifier::control, items(12), QRectF(0, 0, 1440, 875)},
        {WindowSwitcherPrimaryModifier::command, items(12), QRectF(0, 0, 1440, 875)},
        {WindowSwitcherPrimaryModifier::option, minimized(), QRectF(0, 0, 1440, 875)},
        {WindowSwitcherPrimaryModifier::option, items(12), QRectF(0, 0, 1280, 775)},
    };
    for (const auto& c : cases) {
        panel.layoutForScreen(c.screen);
        WindowSwitcherConfig config;
        config.layoutStyle = WindowSwitcherLayoutStyle::autoSmart;
        config.primaryModifier = c.modifier;
        panel.beginPresentation({.config = config, .items = c.shown, .selectedIndex = 0});
        const std::string where = std::string(toString(c.modifier)) + " on " + std::to_string(int(c.screen.width()));
        ASSERT_TRUE(panel.showsDetailPane()) << where;
        const auto& d = panel.metrics().detailPaneRect;
        const QRect pane = QRectF(d.origin.x, panel.height() - d.origin.y - d.size.height, d.size.width, d.size.height).toAlignedRect();
        QRect previous;
        for (const char* name : {"switcher.detail.activate", "switcher.detail.minimize", "switcher.detail.close"}) {
            auto* button = panel.findChild<ModernGlassButton*>(name);
            ASSERT_NE(button, nullptr) << name;
            // Minimize gives way where the three do not fit; switching and closing always show.
            if (std::string_view(name) == "switcher.detail.minimize" && !button->isVisible()) continue;
            EXPECT_TRUE(button->isVisible()) << name << " " << where;
            EXPECT_GE(button->width(), button->sizeHint().width()) << name << " shows " << button->text().toStdString() << " whole, " << where;
            EXPECT_TRUE(pane.contains(button->geometry())) << name << " " << where;
            if (!previous.isNull()) {
                EXPECT_GE(button->x(), previous.right() + 1) << name << " " << where;
            }
            previous = button->geometry();
        }
    }
}

// The header and the strip under it as they stand on the panel: the search pill right-aligned
// just before the count (10 points between), never under 196 wide with room to spare, the strip
// 2 points under the header row; the state view's buttons stay inside a narrow panel's body.
TEST_F(SwitcherPanelWidgetTest, TheHeadersPillStandsBeforeTheCountAndTheStripUnderTheHeader) {
    using Control = QtWindowSwitcherHUDWindow::PaintedControl;
    std::vector<WindowAppFilterPill> pills;
    for (int i = 0; i < 30; ++i) pills.push_back({.id = "app" + std::to_string(i), .appName = "Application " + std::to_string(i), .windowCount = 1});
    WindowSwitcherConfig config;
    config.layoutStyle = WindowSwitcherLayoutStyle::autoSmart;
    panel.WindowSwitcherHUDWindow::update({.config = config, .items = items(12), .selectedIndex = 0, .searchQuery = "Title",
                                          .appFilterPills = pills, .totalUnfilteredCount = 30});
    // The field fills the pill after its magnifier (25) up to its clear button (26 + 2).
    const QRect field = panel.searchField()->geometry();
    ASSERT_TRUE(panel.searchField()->isVisible());
    const int pillLeft = field.left() - 25, pillRight = field.right() + 1 + 2 + 26;
    EXPECT_GE(pillRight - pillLeft, 196);
    EXPECT_GE(pillRight, panel.width() - 18 - 52 - 10 - 60) << "the pill ends by the count, not after the scope";
    EXPECT_LE(pillRight, panel.width() - 18 - 52 - 10);
    EXPECT_EQ(field.top(), 11 + 3) << "the pill is 28 high, 5 inside the header row";
    const QRectF left = panel.controlScreenRect(Control::scrollLeft).translated(-QPointF(panel.mapToGlobal(QPoint(0, 0))));
    ASSERT_FALSE(left.isEmpty());
    EXPECT_EQ(left.top(), 6 + 38 + 2 + 4) << "the strip's arrows, centred in a strip 2 under the header";

    // The footer's divider is the hairline just above the footer's 52 points.
    const QImage image = panel.grab().toImage();
    const int mid = image.width() / 2, h = image.height();
    EXPECT_NE(image.pixelColor(mid, h - 53), image.pixelColor(mid, h - 51)) << "the divider";
    EXPECT_EQ(image.pixelColor(mid, h - 52), image.pixelColor(mid, h - 51)) << "the footer under it";

    // A failure with three buttons on the narrowest panel: the row shrinks to the body.
    panel.layoutForScreen(QRectF(0, 0, 360, 500));
    panel.beginPresentation({.items = items(2),
                             .state = WindowSwitcherHUDState::error("Couldn't switch", "A long explanation of what went wrong", true)});
    QRect row;
    for (const char* name : {"switcher.hud.statePrimaryBtn", "switcher.hud.stateSecondaryBtn", "switcher.hud.stateCloseBtn"}) {
        auto* button = panel.findChild<ModernGlassButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        if (!button->isVisible()) continue;
        EXPECT_GE(button->width(), 60) << name;
        row = row.isNull() ? button->geometry() : row.united(button->geometry());
    }
    ASSERT_FALSE(row.isNull());
    const double margin = panel.metrics().outerMargin;
    EXPECT_GE(row.left(), margin + 8 - 1) << "inside the body";
    EXPECT_LE(row.right() + 1, panel.width() - margin - 8 + 1) << "inside the body";
}

// The search field is read by what it takes, as its placeholder says.
TEST_F(SwitcherPanelWidgetTest, TheSearchFieldHasAName) {
    auto* field = panel.findChild<QLineEdit*>(QStringLiteral("switcher.hud.searchInput"));
    ASSERT_NE(field, nullptr);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(field);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->text(QAccessible::Name).toStdString(), L10n::tr("switcher.search.placeholder"));
}

} // namespace
} // namespace morvane::app
