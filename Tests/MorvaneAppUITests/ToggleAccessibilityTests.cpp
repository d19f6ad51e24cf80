// A switch or check box flipped by assistive technology acts as one flipped by the mouse or Space:
// its owner hears of the change once, through the click every page listens to; a program's own
// setChecked() changes the look alone. What a screen reader reads of it stays as the toolkit's.
#include "KitTestSupport.hpp"

#include "MorvaneApp/UI/Common/AccentSwitch.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/ThemedCheckBox.hpp"
#include "MorvaneApp/UI/Common/ToggleAccessibility.hpp"
#include "MorvaneApp/UI/Common/ToggleRow.hpp"
#include "MorvaneApp/UI/Menus/AppMenuBatchBindSheet.hpp"
#include "MorvaneApp/UI/Menus/RecycledRowList.hpp"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace morvane::app {
namespace {

QAccessibleActionInterface* actionsOf(QWidget* widget) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->actionInterface() : nullptr;
}

// The toggle action as the accessibility bus runs it, and what the main loop does right after.
void toggleAsAScreenReader(QWidget* widget) {
    auto* actions = actionsOf(widget);
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    actions->doAction(QAccessibleActionInterface::toggleAction());
    QApplication::processEvents();
}

TEST(ToggleAccessibility, EveryKindOfSwitchAndCheckBoxHearsEachRoadOnceAndAProgramNever) {
    ToggleAccessibility::install();
    struct Kind {
        const char* name;
        std::function<QAbstractButton*(QWidget*)> make;
    };
    const Kind kinds[] = {
        {"accent switch", [](QWidget* p) { return new ModernAccentSwitch(p); }},
        {"check box", [](QWidget* p) { return new QCheckBox(QStringLiteral("Find && Replace"), p); }},
        {"themed check box", [](QWidget* p) { return new ThemedCheckBox(QStringLiteral("Invert"), p); }},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        QWidget window;
        window.resize(300, 80);
        QAbstractButton* button = kind.make(&window);
        button->setGeometry(10, 10, 200, 24);
        int clicks = 0;
        bool lastClicked = false;
        QObject::connect(button, &QAbstractButton::clicked, [&](bool on) {
            ++clicks;
            lastClicked = on;
        });
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), QAccessible::CheckBox);
        EXPECT_TRUE(iface->state().checkable);

        // A program's own setting, as a page loading its values: the look only.
        button->setChecked(true);
        EXPECT_EQ(clicks, 0);
        EXPECT_TRUE(iface->state().checked);

        // The accessible action: the state flips and the click is heard once, with the new state.
        toggleAsAScreenReader(button);
        EXPECT_EQ(clicks, 1);
        EXPECT_FALSE(button->isChecked());
        EXPECT_FALSE(lastClicked);
        EXPECT_FALSE(iface->state().checked);
        toggleAsAScreenReader(button);
        EXPECT_EQ(clicks, 2);
        EXPECT_TRUE(button->isChecked());
        EXPECT_TRUE(lastClicked);

        // Space, as before: once.
        const int before = clicks;
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
        EXPECT_EQ(clicks, before + 1);

        // A disabled control takes no action.
        button->setEnabled(false);
        EXPECT_FALSE(actionsOf(button)->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        const bool state = button->isChecked();
        actionsOf(button)->doAction(QAccessibleActionInterface::toggleAction());
        QApplication::processEvents();
        EXPECT_EQ(button->isChecked(), state);
        EXPECT_EQ(clicks, before + 1);
    }
}

TEST(ToggleAccessibility, AScreenReaderReadsTheNameAndMarkAsTheToolkitShowsThem) {
    ToggleAccessibility::install();
    QWidget window;
    auto* box = new QCheckBox(QStringLiteral("Find && &Replace"), &window);
    auto* named = new ModernAccentSwitch(&window);
    named->setAccessibleName(QStringLiteral("Edge Drag Window Snapping"));
    named->setAccessibleDescription(QStringLiteral("Snap windows at the edges"));
    box->setCheckState(Qt::PartiallyChecked);
    box->setTristate(true);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(box)->text(QAccessible::Name), QStringLiteral("Find & Replace"));
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(box)->state().checkStateMixed);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(box)->text(QAccessible::Accelerator).isEmpty()) << "its mnemonic";
    EXPECT_EQ(QAccessible::queryAccessibleInterface(named)->text(QAccessible::Name), QStringLiteral("Edge Drag Window Snapping"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(named)->text(QAccessible::Description), QStringLiteral("Snap windows at the edges"));
}

// The kit's toggle row, as every settings page uses it: its owner's handler runs once for a
// screen reader's flip, never for the page's own setOn.
TEST(ToggleAccessibility, AToggleRowTellsItsOwnerOfAScreenReadersFlip) {
    ToggleAccessibility::install();
    QWidget page;
    page.resize(420, 60);
    auto* row = new ModernToggleRow(QRectF(0, 0, 420, 56), QStringLiteral("rectangle"), QStringLiteral("Edge Drag Window Snapping"), std::nullopt,
                                    true, true, &page);
    std::vector<bool> heard;
    row->onToggle = [&](bool on) { heard.push_back(on); };
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    row->setOn(true);
    toggleAsAScreenReader(row->toggleSwitch());
    EXPECT_EQ(heard, std::vector<bool>{false});
    row->setOn(true);
    EXPECT_EQ(heard, std::vector<bool>{false}) << "the page's own setting is not a flip";
    toggleAsAScreenReader(row->toggleSwitch());
    toggleAsAScreenReader(row->toggleSwitch());
    EXPECT_EQ(heard, (std::vector<bool>{false, false, true}));
}

// The batch menu sheet's row check box unticked by a screen reader: the command is left out of
// the rules the sheet commits.
TEST(ToggleAccessibility, ARowUntickedByAScreenReaderIsLeftOutOfTheBatchCommit) {
    ToggleAccessibility::install();
    std::vector<AppMenuItemEntry> entries;
    for (const char* title : {"Find", "Replace", "Print"})
        entries.push_back(AppMenuItemEntry::make("org.example.editor", "Editor", {"Edit", title}, title, std::nullopt, std::nullopt, true));
    const auto catalog = AppMenuFullCatalog::make("org.example.editor", "Editor", "1", 0, false, std::move(entries));
    AppConfig config;
    AppProfile app;
    app.id = UUID::random();
    app.bundleIdentifier = "org.example.editor";
    app.appName = "Editor";
    config.profiles = {app};
    std::vector<std::string> committed;
    AppMenuBatchBindModel::Options o;
    o.targetBundleId = app.bundleIdentifier;
    o.targetAppName = app.appName;
    o.currentConfigProvider = [&] { return config; };
    o.onCommitRules = [&](const std::vector<GestureRule>& rules, AppMenuBatchBindModel::CommitCompletion done) {
        for (const auto& rule : rules) committed.push_back(rule.name);
        done(ConfigurationCommitResult::saved());
    };
    o.operations.menuLoader = [catalog](const std::string&, const std::string&, bool, std::function<void(FullMenuLoadOutcome)> done) {
        done(FullMenuLoadOutcome{FullMenuLoadOutcome::Kind::live, catalog, {}, {}});
    };
    o.operations.appLauncher = [](const std::string&, std::function<void(bool)> done) { done(false); };
    o.personalBoostProvider = [](const std::string&) { return PersonalBoostMap{}; };
    AppMenuBatchBindSheet sheet(std::move(o));
    sheet.present(nullptr);
    QApplication::processEvents();
    ASSERT_EQ(sheet.model().readyCount(), 3u);
    AppMenuBatchRowCellView* find = nullptr;
    for (int row = 0; row < 3; ++row) {
        auto* cell = static_cast<AppMenuBatchRowCellView*>(sheet.table()->viewForRow(row));
        if (cell && cell->titleLabel()->text() == QStringLiteral("Find")) find = cell;
    }
    ASSERT_NE(find, nullptr);
    toggleAsAScreenReader(find->checkbox());
    EXPECT_EQ(sheet.model().readyCount(), 2u);
    sheet.commitButton()->click();
    std::sort(committed.begin(), committed.end());
    EXPECT_EQ(committed, (std::vector<std::string>{"Print", "Replace"})) << "the unticked row was added";
}

} // namespace
} // namespace morvane::app
