// The switcher panel's widget offscreen: what it draws for a selection, and how presses,
// releases and the middle button reach the controller's callbacks.
#include "MorvaneApp/UI/Switcher/QtWindowSwitcherHUDWindow.hpp"
#include "MorvaneApp/UI/Switcher/SwitcherPanelAccessibility.hpp"

#include <QAccessible>

#include <QLineEdit>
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

} // namespace
} // namespace morvane::app
