// The learned-shortcut manager's manual entry row and privacy note, on the worked widths: the
// recorder always ends 8 before the add button while there is room, and the floors hold when
// there is none.
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Learning/ShortcutLearningManagerWindowController.hpp"
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace morvane::app {
namespace {

using Manager = ShortcutLearningManagerWindowController;

TEST(ShortcutLearningManagerLayoutTest, TheManualRowOnTheWorkedWidths) {
    struct Row {
        double windowWidth, popUpTitleWidth, addFitted;
        QRectF popUp, name, recorder, add;
    };
    // A pop-up title of 60 gives the minimum 126; of 200 the maximum 210.
    const Row rows[] = {
        {840, 60, 82, {14, 38, 126, 30}, {148, 38, 380, 30}, {536, 38, 152, 30}, {696, 38, 82, 30}},
        {680, 60, 82, {14, 38, 126, 30}, {148, 38, 236, 30}, {392, 38, 136, 30}, {536, 38, 82, 30}},
        {680, 200, 82, {14, 38, 210, 30}, {232, 38, 196, 30}, {436, 38, 136, 30}, {536, 38, 82, 30}},
        // A long add title stops at 124.
        {840, 60, 200, {14, 38, 126, 30}, {148, 38, 338, 30}, {494, 38, 152, 30}, {654, 38, 124, 30}},
    };
    for (const auto& row : rows) {
        const auto f = Manager::manualRowFrames(row.windowWidth - 48, row.popUpTitleWidth, row.addFitted, 17);
        EXPECT_EQ(f.popUp, row.popUp) << row.windowWidth << " " << row.popUpTitleWidth;
        EXPECT_EQ(f.nameField, row.name) << row.windowWidth << " " << row.popUpTitleWidth;
        EXPECT_EQ(f.recorder, row.recorder) << row.windowWidth << " " << row.popUpTitleWidth;
        EXPECT_EQ(f.addButton, row.add) << row.windowWidth << " " << row.popUpTitleWidth;
        EXPECT_EQ(f.title, QRectF(14, 8, row.windowWidth - 48 - 28, 17));
    }
    // A placeholder wider than the row's recorder widens it, out of the name field's room down to
    // the field's floor; one that fits changes nothing.
    EXPECT_EQ(Manager::manualRowFrames(792, 60, 82, 17, 170).recorder, QRectF(536 - 42, 38, 194, 30));
    EXPECT_EQ(Manager::manualRowFrames(792, 60, 82, 17, 170).nameField, QRectF(148, 38, 338, 30));
    EXPECT_EQ(Manager::manualRowFrames(632, 200, 82, 17, 170).recorder, QRectF(436, 38, 136, 30)) << "the name field at its floor";
    EXPECT_EQ(Manager::manualRowFrames(792, 60, 82, 17, 100).recorder, QRectF(536, 38, 152, 30));
}

// The window opens at 840 by 660 and is never made smaller than the 680 by 560 its rows are
// worked for; it is resized or maximised, not minimised.
TEST(ShortcutLearningManagerLayoutTest, TheWindowKeepsTheSizeItsRowsAreWorkedFor) {
    Manager manager(Manager::Environment{});
    EXPECT_EQ(manager.window()->size(), QSize(840, 660));
    EXPECT_EQ(manager.window()->minimumSize(), QSize(680, 560));
    // The button hints count only for a customised title bar.
    EXPECT_TRUE(manager.window()->windowFlags().testFlag(Qt::CustomizeWindowHint));
    EXPECT_FALSE(manager.window()->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(manager.window()->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(manager.window()->windowFlags().testFlag(Qt::WindowCloseButtonHint));
}

// Shown on its own, it opens within the screen's available area, frame and title bar included,
// its minimum yielding to that area.
TEST(ShortcutLearningManagerLayoutTest, OnItsOwnItOpensWithinTheScreen) {
    Manager manager(Manager::Environment{});
    manager.present(nullptr);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QWidget* window = manager.window();
    EXPECT_GE(window->x(), area.left());
    EXPECT_GE(window->y(), area.top());
    EXPECT_LE(window->x() + window->width() + 16, area.right() + 1);
    EXPECT_LE(window->y() + window->height() + 40, area.bottom() + 1);
    EXPECT_LE(window->minimumWidth(), window->width());
    EXPECT_LE(window->minimumHeight(), window->height());
    manager.closeManager();
}

TEST(ShortcutLearningManagerLayoutTest, ThePrivacyNoteIsTwoPointsOverItsTextBetween18And34) {
    const std::pair<double, double> rows[] = {{0, 18}, {14.2, 18}, {16, 18}, {16.5, 19}, {28, 30}, {31.1, 34}, {32, 34}, {60, 34}};
    for (const auto& [measured, height] : rows) EXPECT_EQ(Manager::privacyNoteHeight(measured), height) << measured;
}

// An empty list says what is true of the settings in force: with learning on it never asks to
// turn learning on; the Clicked view says how clicks are counted, or which switch counts them.
TEST(ShortcutLearningManagerLayoutTest, AnEmptyListSaysWhatIsTrueOfTheLearningSettings) {
    LocalizationManager::shared().setLanguage(AppLanguage::en);
    struct Row {
        bool learning, clicks;
        int sourceFilter; // 0 all, 1 clicked, 2 keyboard
        const char* key;
    };
    const Row rows[] = {
        {true, true, 0, "shortcut_learning.empty.learning_on"},  {true, true, 1, "shortcut_learning.empty.clicked"},
        {true, true, 2, "shortcut_learning.empty.learning_on"},  {false, true, 1, "shortcut_learning.empty.clicked"},
        {false, false, 0, "shortcut_learning.empty"},            {true, false, 1, "shortcut_learning.empty.clicks_off"},
        {false, false, 2, "shortcut_learning.empty"},
    };
    for (const auto& row : rows) {
        AppConfig config = AppConfig::makeFactoryDefault();
        config.general.enableKeyboardShortcutLearning = row.learning;
        config.general.enablePassiveClickCoach = row.clicks;
        Manager::Environment environment;
        environment.readConfiguration = [config] { return std::optional<AppConfig>(config); };
        Manager manager(environment);
        manager.sourceFilterChanged(row.sourceFilter);
        const auto* label = manager.window()->findChild<KitLabel*>(QStringLiteral("shortcutManager.emptyLabel"));
        ASSERT_TRUE(label);
        EXPECT_EQ(label->text().toStdString(), L10n::tr(row.key)) << row.learning << row.clicks << row.sourceFilter;
        if (row.learning) {
            EXPECT_EQ(label->text().indexOf(QStringLiteral("enable shortcut learning")), -1) << row.sourceFilter;
        }
    }
    LocalizationManager::shared().setLanguage(AppLanguage::system);
}

} // namespace
} // namespace morvane::app
