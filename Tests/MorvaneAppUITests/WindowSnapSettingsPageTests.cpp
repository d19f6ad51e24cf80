// The window snapping page offscreen over the real configuration store: each switch, the gap
// slider, the hold-key pop-up and the presets land in the store through the "window" session; the
// page shows pending drafts (the General page's trigger button too); a gesture bound from the
// table through the locked rule editor is a rule the resolver runs for that action; a switched-off
// one is turned back on from its row; the drawn display follows the selected row.
#include "KitTestSupport.hpp"
#include "SettingsSessionsTests/StoreSessionFixture.hpp"

#include "MorvaneApp/SettingsSessions/SettingsEditSession.hpp"
#include "MorvaneApp/UI/Common/AccentSwitch.hpp"
#include "MorvaneApp/UI/Common/Badges.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/Rows.hpp"
#include "MorvaneApp/UI/Common/ToggleRow.hpp"
#include "MorvaneApp/UI/Settings/Editor/GestureActionEditor.hpp"
#include "MorvaneApp/UI/Settings/SettingsWindow.hpp"
#include "MorvaneApp/UI/Settings/Snap/WindowSnapSettingsPage.hpp"
#include "MorvaneCore/Configuration/GestureRuleResolver.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "Platform/Host/UserDefaults.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace morvane::app::testing {
namespace {

using A = WindowActionType;

GestureRule windowRule(const std::string& pattern, A action, bool enabled) {
    return GestureRule{UUID::random(), "r", pattern, GestureType::mouseStroke(pattern), ActionModel::window(action), enabled, true};
}

class WindowSnapSettingsPageTest : public StoreSessionTest {
protected:
    void SetUp() override {
        StoreSessionTest::SetUp();
        LocalizationManager::shared().setLanguage(AppLanguage::en);
        (void)platform::UserDefaults::standard().setBool(RuleEditorModel::scriptRiskAcknowledgedKey, false);
        setGlobalRules({windowRule("U", A::maximize, true), windowRule("L", A::leftHalf, false)});
    }
    void TearDown() override {
        page.reset();
        releaseTestMouseButtons();
        LocalizationManager::shared().setLanguage(AppLanguage::system);
        StoreSessionTest::TearDown();
    }
    void setGlobalRules(std::vector<GestureRule> rules) {
        writeElsewhere([&](AppConfig& config) {
            for (auto& p : config.profiles)
                if (p.isGlobal()) p.rules = rules;
        });
        settle();
        state->applyStoredConfiguration();
    }
    // The page; `drive` acts inside the rule editor's modal loop when one opens.
    void open(double width = 900) {
        WindowSnapSettingsPage::Services services;
        services.runEditor = [this](GestureActionEditor& editor) {
            ++editorsOpened;
            QTimer::singleShot(0, &editor, [this, &editor] {
                editor.activateWindow();
                EXPECT_TRUE(QTest::qWaitForWindowActive(&editor, 2000));
                if (drive) drive(editor);
                if (editor.isVisible() && !editor.isSaveInProgress()) editor.reject();
            });
            return editor.runModal();
        };
        page = std::make_unique<WindowSnapSettingsPage>(state, std::move(services));
        page->resize(int(width), 1000);
        page->show();
        QApplication::processEvents();
    }
    GeneralSettings stored() { return manager->config().general; }
    void toggle(std::string_view key) {
        auto* row = page->toggleRow(key);
        ASSERT_NE(row, nullptr) << key;
        row->toggleSwitch()->click();
    }
    template <typename T = QAbstractButton>
    T* find(const QString& name) {
        auto* found = page->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    std::vector<GestureRule> globalRules() {
        for (const auto& p : manager->config().profiles)
            if (p.isGlobal()) return p.rules;
        return {};
    }
    // Presses Save and lets the commit come back from the write queue.
    void saveAndSettle(GestureActionEditor& editor) {
        QTest::mouseClick(editor.saveButton(), Qt::LeftButton);
        EXPECT_TRUE(waitFor([&] { return !editor.isSaveInProgress(); }));
        QApplication::processEvents();
    }

    std::unique_ptr<WindowSnapSettingsPage> page;
    std::function<void(GestureActionEditor&)> drive;
    int editorsOpened = 0;
};

TEST_F(WindowSnapSettingsPageTest, EachSwitchTheSliderThePopUpAndThePresetsLandInTheStore) {
    open();
    const GeneralSettings before = stored();
    // The IDE switch first: with the hotkeys off it takes no input.
    const char* keys[] = {"autoYieldWindowShortcutsInIDEs", "enableWindowShortcuts",    "enableWindowSnapping",
                          "enableAutoFocusOnWindowClose",   "enableAnywhereWindowDrag", "enableAnywhereWindowResize"};
    for (const char* key : keys) toggle(key);
    // Moving and resizing are on now: their dependent switches take input.
    toggle("showAnywhereResizeIndicator");
    toggle("enableAnywhereDoubleClickMaximize");
    page->gapSliderRow()->slider()->setValue(page->gapSliderRow()->slider()->maximum());
    ASSERT_TRUE(waitFor([&] { return stored().windowSnapGap == 32 && stored().enableAnywhereDoubleClickMaximize != before.enableAnywhereDoubleClickMaximize; }));
    settle();
    const GeneralSettings g = stored();
    EXPECT_EQ(g.enableWindowShortcuts, !before.enableWindowShortcuts);
    EXPECT_EQ(g.autoYieldWindowShortcutsInIDEs, !before.autoYieldWindowShortcutsInIDEs);
    EXPECT_EQ(g.enableWindowSnapping, !before.enableWindowSnapping);
    EXPECT_EQ(g.enableAutoFocusOnWindowClose, !before.enableAutoFocusOnWindowClose);
    EXPECT_EQ(g.enableAnywhereWindowDrag, !before.enableAnywhereWindowDrag);
    EXPECT_EQ(g.enableAnywhereWindowResize, !before.enableAnywhereWindowResize);
    EXPECT_EQ(g.showAnywhereResizeIndicator, !before.showAnywhereResizeIndicator);
    EXPECT_EQ(g.enableAnywhereDoubleClickMaximize, !before.enableAnywhereDoubleClickMaximize);
    EXPECT_EQ(page->gapSliderRow()->valueLabel()->text(), QStringLiteral("32 px"));

    // The slider's values are stored as whole points, halves away from zero.
    for (const auto& [raw, kept] : {std::pair{11.5, 12.0}, std::pair{12.4, 12.0}, std::pair{12.5, 13.0}}) {
        page->gapSliderChanged(raw);
        ASSERT_TRUE(waitFor([&, kept = kept] { return stored().windowSnapGap == kept; })) << raw;
    }

    // The hold key, from the pop-up and from the strip's fix.
    page->modifierPopUp()->setCurrentIndex(3);
    page->anywhereModifierChanged();
    ASSERT_TRUE(waitFor([&] { return stored().anywhereWindowDragModifier == WindowDragModifier::controlOption; }));
    page->switchCtrlCmdButton()->click();
    ASSERT_TRUE(waitFor([&] { return stored().anywhereWindowDragModifier == WindowDragModifier::controlCommand; }));
    // No Fn modifier reaches programs on this desktop: neither the pop-up nor the strip offers it.
    EXPECT_TRUE(page->switchFnButton()->isHidden());
    EXPECT_EQ(page->modifierPopUp()->findData(int(WindowDragModifier::fnGlobe)), -1);

    // A preset turns the hotkeys and edge snapping back on, and its button confirms.
    settle();
    ASSERT_FALSE(stored().enableWindowShortcuts);
    page->rectanglePresetButton()->click();
    ASSERT_TRUE(waitFor([&] { return stored().windowSnapPreset == "Rectangle"; }));
    settle();
    EXPECT_TRUE(stored().enableWindowShortcuts);
    EXPECT_TRUE(stored().enableWindowSnapping);
    EXPECT_EQ(page->activePresetName(), "Rectangle");
    EXPECT_EQ(page->rectanglePresetButton()->text().toStdString(), L10n::tr("snap.preset.applied"));
    EXPECT_TRUE(page->rectanglePresetButton()->isEmphasizedSelection());
    EXPECT_FALSE(page->magnetPresetButton()->isEmphasizedSelection());
    EXPECT_TRUE(page->snapItems()[11].keys.empty()) << "the centre third has no hotkey under Rectangle";
    // Opening the page again gives the button its own title back.
    page->hide();
    page->show();
    QApplication::processEvents();
    EXPECT_EQ(page->rectanglePresetButton()->text().toStdString(), L10n::tr("snap.preset.rectangle_btn"));
}

// The gap slider taken by the keyboard: each arrow is one whole point stored, Page Up and Down
// four, Home and End the ends; the page's sync after each write does not put the knob back.
TEST_F(WindowSnapSettingsPageTest, TheKeysOfTheFocusedGapSliderMoveTheStoredGapByWholePoints) {
    open();
    auto* slider = page->gapSliderRow()->slider();
    slider->setFocus();
    struct Case {
        Qt::Key key;
        int times;
        double gap;
    };
    for (const auto& c : {Case{Qt::Key_Right, 1, 1}, Case{Qt::Key_Right, 2, 3}, Case{Qt::Key_Left, 1, 2}, Case{Qt::Key_PageUp, 1, 6},
                          Case{Qt::Key_End, 1, 32}, Case{Qt::Key_PageDown, 1, 28}, Case{Qt::Key_Home, 1, 0}}) {
        for (int i = 0; i < c.times; ++i) {
            QTest::keyClick(slider, c.key);
            settle();
            QApplication::processEvents();
        }
        EXPECT_EQ(stored().windowSnapGap, c.gap) << int(c.key);
        EXPECT_EQ(page->gapSliderRow()->valueLabel()->text(), QStringLiteral("%1 px").arg(int(c.gap))) << int(c.key);
    }
}

// Every switch of the page ends at its row's right edge, in line within its card: the hold-key
// card's rows take the card's width; the settings card's rows end 230 points before its right
// edge, where the drawn display sits, 16 points in and centred on the card's height, over no row.
TEST_F(WindowSnapSettingsPageTest, EverySwitchSitsAtTheRightEdgeOfItsCard) {
    open();
    std::optional<int> rightEdge;
    for (const char* key : {"enableAnywhereWindowDrag", "enableAnywhereWindowResize", "showAnywhereResizeIndicator",
                            "enableAnywhereDoubleClickMaximize", "enableWindowShortcuts", "autoYieldWindowShortcutsInIDEs",
                            "enableWindowSnapping", "enableAutoFocusOnWindowClose"}) {
        SCOPED_TRACE(key);
        ModernToggleRow* row = page->toggleRow(key);
        ASSERT_TRUE(row);
        QWidget* card = row->parentWidget();
        const bool withDisplay = page->miniDisplay()->parentWidget() == card;
        EXPECT_EQ(row->x(), 0);
        EXPECT_EQ(row->width(), withDisplay ? std::max(card->width() - 204 - 26, 280) : card->width());
        const QRect inRow(row->toggleSwitch()->mapTo(row, QPoint(0, 0)), row->toggleSwitch()->size());
        const int gap = row->width() - (inRow.right() + 1);
        if (!rightEdge) rightEdge = gap;
        EXPECT_EQ(gap, *rightEdge) << "the switch ends " << gap << " from its row's edge";
        if (withDisplay) {
            const QRect display = page->miniDisplay()->geometry();
            EXPECT_EQ(display, QRect(card->width() - 204 - 16, int(std::lround((card->height() - 118) / 2.0)), 204, 118));
            EXPECT_FALSE(display.intersects(row->geometry())) << "the display covers the row";
        }
    }
}

TEST_F(WindowSnapSettingsPageTest, APresetsConfirmationLastsUntilAMomentAfterItsLastSave) {
    open();
    const QString applied = QString::fromStdString(L10n::tr("snap.preset.applied"));
    const QString classic = QString::fromStdString(L10n::tr("snap.preset.magnet_btn"));
    page->magnetPresetButton()->click();
    ASSERT_TRUE(waitFor([&] { return page->magnetPresetButton()->text() == applied; }));
    QTest::qWait(700);
    // A second save restarts the confirmation.
    page->magnetPresetButton()->click();
    ASSERT_TRUE(waitFor([&] { return !state->settingsSession("window")->inFlight() && page->magnetPresetButton()->text() == applied; }));
    QTest::qWait(700);
    EXPECT_EQ(page->magnetPresetButton()->text(), applied) << "still within 1.2 s of the second save";
    QTest::qWait(700);
    EXPECT_EQ(page->magnetPresetButton()->text(), classic);
    EXPECT_TRUE(page->magnetPresetButton()->isEmphasizedSelection());
}

TEST_F(WindowSnapSettingsPageTest, AChangeStoredElsewhereReachesThePage) {
    open();
    writeElsewhere([](AppConfig& c) {
        c.general.windowSnapGap = 20;
        c.general.enableWindowSnapping = false;
        c.general.windowSnapPreset = "Rectangle";
    });
    // As the store announces it to the application.
    state->configuration().notifications->post(std::string(ConfigManager::configChangedNotification), {}, {});
    ASSERT_TRUE(waitFor([&] { return page->activePresetName() == "Rectangle"; }));
    EXPECT_EQ(page->gapSliderRow()->valueLabel()->text(), QStringLiteral("20 px"));
    EXPECT_FALSE(page->toggleRow("enableWindowSnapping")->toggleSwitch()->isOn());
    EXPECT_EQ(page->snapItems()[0].keys, (std::vector<std::string>{"Alt", "Super", "F"}));
    EXPECT_TRUE(page->rectanglePresetButton()->isEmphasizedSelection());
}

TEST_F(WindowSnapSettingsPageTest, PendingDraftsShowAndTheTriggerButtonPendingOnTheGeneralPageAlreadyCollides) {
    open();
    failWrites = true;
    toggle("enableAnywhereWindowDrag");
    // Still pending (the write fails): the draft shows and the double click may be used.
    EXPECT_TRUE(page->displayedSettings().enableAnywhereWindowDrag);
    EXPECT_FALSE(stored().enableAnywhereWindowDrag);
    EXPECT_TRUE(page->toggleRow("enableAnywhereWindowDrag")->toggleSwitch()->isOn());
    EXPECT_TRUE(page->toggleRow("enableAnywhereDoubleClickMaximize")->toggleSwitch()->isEnabled());
    EXPECT_FALSE(page->toggleRow("showAnywhereResizeIndicator")->toggleSwitch()->isEnabled());
    const auto* dimmed = qobject_cast<QGraphicsOpacityEffect*>(page->toggleRow("showAnywhereResizeIndicator")->graphicsEffect());
    ASSERT_NE(dimmed, nullptr);
    EXPECT_DOUBLE_EQ(dimmed->opacity(), 0.65);
    EXPECT_EQ(page->toggleRow("enableAnywhereDoubleClickMaximize")->graphicsEffect(), nullptr);
    EXPECT_TRUE(page->conflictStrip()->isHidden());

    // The trigger chosen on the General page, not saved yet.
    auto general = state->settingsSession("general");
    auto field = SettingFields::forKey<TriggerButtonType>("triggerButton");
    ASSERT_TRUE(field);
    std::map<std::string, SettingsChange> changes;
    changes.emplace("triggerButton", *SettingsChange::make<TriggerButtonType>(nullptr, *field, TriggerButtonType::leftMouseWithOption, "triggerButton"));
    general->submit(std::move(changes), false, nullptr);
    page->syncCommittedControls();
    EXPECT_FALSE(page->conflictStrip()->isHidden());
    EXPECT_EQ(page->conflictLabel()->text().toStdString(), L10n::tr("snap.anywhere.conflict.message"));
    // A conflict-free key hides the strip at once, before its save.
    page->switchCtrlCmdButton()->click();
    EXPECT_EQ(page->displayedSettings().modifier, WindowDragModifier::controlCommand);
    EXPECT_TRUE(page->conflictStrip()->isHidden());
    settle();
    failWrites = false;
}

TEST_F(WindowSnapSettingsPageTest, AGestureBoundFromTheTableIsARuleTheResolverRunsForThatAction) {
    open();
    const auto& items = page->snapItems();
    ASSERT_EQ(items.size(), 19u);
    EXPECT_TRUE(items[0].bindingState.isActive());
    EXPECT_TRUE(items[1].isMatchedRuleDisabled());
    EXPECT_NE(page->findChild<QAbstractButton*>(QStringLiteral("snap.edit.maximize")), nullptr);
    EXPECT_NE(page->findChild<QAbstractButton*>(QStringLiteral("snap.enable.leftHalf")), nullptr);

    // Right half: unbound; its button opens the editor locked to that action.
    drive = [this](GestureActionEditor& editor) {
        EXPECT_EQ(editor.model().lockedAction(), std::optional(ActionModel::window(A::rightHalf)));
        for (const char* token : {"D", "R"}) editor.findChild<QAbstractButton*>(QStringLiteral("gestureEditor.dir.") + token)->click();
        EXPECT_EQ(editor.patternText(), "DR");
        saveAndSettle(editor);
    };
    find(QStringLiteral("snap.bind.rightHalf"))->click();
    EXPECT_EQ(editorsOpened, 1);
    settle();
    const AppConfig config = manager->config();
    const auto rule = GestureRuleResolver::findRule("DR", std::nullopt, config.profiles, &config.ai);
    ASSERT_TRUE(rule) << "the stored rule runs for the stroke";
    EXPECT_EQ(rule->action, ActionModel::window(A::rightHalf));
    // The row shows it, with the control that edits it.
    EXPECT_TRUE(page->snapItems()[2].bindingState.isActive());
    EXPECT_EQ(page->snapItems()[2].gesture, GestureType::mouseStroke("DR").compactTrigger());
    QApplication::processEvents();
    EXPECT_NE(page->findChild<QAbstractButton*>(QStringLiteral("snap.edit.rightHalf")), nullptr);

    // A double click on a row edits its gesture too.
    drive = [](GestureActionEditor& editor) {
        EXPECT_EQ(editor.model().lockedAction(), std::optional(ActionModel::window(A::topHalf)));
        editor.reject();
    };
    QTest::mouseDClick(page->table(), Qt::LeftButton, {}, QPoint(60, int(3 * 48 + 20)));
    EXPECT_EQ(editorsOpened, 2);
    EXPECT_EQ(page->table()->selectedRow(), 3);

    // Cancelling the editor changes nothing.
    const auto before = manager->config();
    drive = [](GestureActionEditor& editor) { editor.reject(); };
    find(QStringLiteral("snap.edit.rightHalf"))->click();
    settle();
    EXPECT_EQ(manager->config(), before);
    EXPECT_TRUE(page->bindingErrorLabel()->isHidden());
}

TEST_F(WindowSnapSettingsPageTest, ASwitchedOffGestureIsTurnedBackOnOrItsRefusalShown) {
    // Left half is off with L; maximize is on with U. A second switched-off rule takes U.
    // Bottom half is off with a stroke that is no longer valid (a direction twice in a row).
    setGlobalRules({windowRule("U", A::maximize, true), windowRule("L", A::leftHalf, false), windowRule("U", A::center, false),
                    windowRule("DD", A::bottomHalf, false)});
    open();
    find(QStringLiteral("snap.enable.leftHalf"))->click();
    settle();
    bool leftOn = false;
    for (const auto& r : globalRules())
        if (r.action == ActionModel::window(A::leftHalf)) leftOn = r.isEnabled;
    EXPECT_TRUE(leftOn);
    EXPECT_TRUE(page->snapItems()[1].bindingState.isActive());

    // Centre cannot come back on: its stroke is taken.
    EXPECT_FALSE(page->reenableSnapGesture(5));
    EXPECT_FALSE(page->bindingErrorLabel()->isHidden());
    EXPECT_EQ(page->bindingErrorLabel()->text().toStdString(), L10n::tr("gestures.modal.duplicate_pattern_desc", std::string("U")));
    EXPECT_TRUE(page->snapItems()[5].isMatchedRuleDisabled());
    // Rows that are not switched off and rows out of range are left alone.
    EXPECT_FALSE(page->reenableSnapGesture(0));
    EXPECT_FALSE(page->reenableSnapGesture(19));
    EXPECT_FALSE(page->reenableSnapGesture(-1));
    // An invalid stroke: the message, then the editor for that row to draw it again.
    drive = [](GestureActionEditor& editor) {
        EXPECT_EQ(editor.model().lockedAction(), std::optional(ActionModel::window(A::bottomHalf)));
        editor.reject();
    };
    EXPECT_FALSE(page->reenableSnapGesture(4));
    EXPECT_EQ(editorsOpened, 1);
    EXPECT_EQ(page->bindingErrorLabel()->text().toStdString(), L10n::tr("gestures.modal.invalid_pattern_desc"));
    int handedOver = -1;
    page->onInvalidPatternNeedsEditor = [&](int row) { handedOver = row; };
    EXPECT_FALSE(page->reenableSnapGesture(4));
    EXPECT_EQ(handedOver, 4);
    EXPECT_EQ(editorsOpened, 1);
    // White space alone is no message.
    page->setBindingError(std::string("  \n"));
    EXPECT_TRUE(page->bindingErrorLabel()->isHidden());
}

// The focused table moves its selection with the keys, as a list does, and the drawn display
// follows; the ends hold.
TEST_F(WindowSnapSettingsPageTest, TheFocusedTableMovesItsSelectionWithTheKeys) {
    open();
    auto* table = page->table();
    table->setFocus();
    struct Case {
        Qt::Key key;
        int row;
    };
    for (const auto& c : {Case{Qt::Key_Down, 0}, Case{Qt::Key_Down, 1}, Case{Qt::Key_Down, 2}, Case{Qt::Key_Up, 1}, Case{Qt::Key_End, 18},
                          Case{Qt::Key_Down, 18}, Case{Qt::Key_Up, 17}, Case{Qt::Key_Home, 0}, Case{Qt::Key_Up, 0}}) {
        QTest::keyClick(table, c.key);
        EXPECT_EQ(table->selectedRow(), c.row) << int(c.key);
        EXPECT_EQ(page->miniDisplay()->activeZone, page->snapItems()[std::size_t(c.row)].zone) << int(c.key);
    }
    QTest::keyClick(table, Qt::Key_End);
    QTest::keyClick(table, Qt::Key_Up);
    EXPECT_EQ(page->miniDisplay()->activeZone, SnapZone::maximize) << "the display moves light the whole screen";
    QTest::keyClick(table, Qt::Key_Home);
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(page->miniDisplay()->activeZone, SnapZone::leftHalf);
}

TEST_F(WindowSnapSettingsPageTest, TheDrawnDisplayHighlightsTheSelectedRowsZone) {
    struct Case {
        SnapZone zone;
        QRectF rect;
    };
    const Case cases[] = {{SnapZone::maximize, {11, 11, 182, 86}},       {SnapZone::rightHalf, {104, 11, 89, 86}},
                          {SnapZone::topHalf, {11, 56, 182, 41}},        {SnapZone::rightThird, {135, 11, 58, 86}},
                          {SnapZone::rightTwoThirds, {73, 11, 120, 86}}, {SnapZone::topRightSixth, {135, 56, 58, 41}},
                          {SnapZone::center, {35.5, 21.1, 133, 65.8}}};
    for (const auto& c : cases) {
        const QRectF r = MiniDisplayMockupView::zoneRect(c.zone, QSizeF(204, 118));
        EXPECT_NEAR(r.x(), c.rect.x(), 1e-9) << toString(c.zone);
        EXPECT_NEAR(r.y(), c.rect.y(), 1e-9) << toString(c.zone);
        EXPECT_NEAR(r.width(), c.rect.width(), 1e-9) << toString(c.zone);
        EXPECT_NEAR(r.height(), c.rect.height(), 1e-9) << toString(c.zone);
    }
    open();
    EXPECT_EQ(page->miniDisplay()->activeZone, SnapZone::maximize);
    for (const auto& [row, zone] : {std::pair{15, SnapZone::center}, std::pair{12, SnapZone::rightThird}, std::pair{18, SnapZone::maximize}}) {
        page->table()->selectRow(row);
        EXPECT_EQ(page->miniDisplay()->activeZone, zone) << row;
    }
    page->table()->selectRow(40);
    EXPECT_EQ(page->miniDisplay()->activeZone, SnapZone::maximize);
}

TEST_F(WindowSnapSettingsPageTest, TheColumnIsCentredBetweenItsBoundsAndTheTableReloadsOnlyWhenItsWidthChanges) {
    open(2000);
    const double W = page->presetBanner()->parentWidget()->width();
    EXPECT_EQ(page->presetBanner()->width(), 960);
    EXPECT_EQ(page->presetBanner()->x(), int(std::floor((W - 960) / 2)));
    EXPECT_EQ(page->tableCard()->height(), 12 + 19 * 48);
    const int reloads = page->tableReloads();
    page->resize(2000, 1001);
    QApplication::processEvents();
    EXPECT_EQ(page->tableReloads(), reloads) << "the same width keeps the rows";
    page->resize(700, 1000);
    QApplication::processEvents();
    EXPECT_GT(page->tableReloads(), reloads);
    EXPECT_GE(page->presetBanner()->width(), 520);
    // Every row is one 48-point line; the last has no divider.
    EXPECT_EQ(page->table()->rows.size(), 19u);
    EXPECT_EQ(page->table()->rows.back()->findChildren<ModernHairlineDivider*>().size(), 0u);
    EXPECT_EQ(page->table()->rows.front()->findChildren<ModernHairlineDivider*>().size(), 1u);
}

TEST_F(WindowSnapSettingsPageTest, TheSettingsWindowShowsThePageUnderWindows) {
    SettingsWindow window(state);
    window.switchTo(NavSpace::windows, 0, false);
    EXPECT_EQ(window.currentPageID(), SettingsSearchPage::windowSnap);
    EXPECT_NE(dynamic_cast<WindowSnapSettingsPage*>(window.currentPage()), nullptr);
}

} // namespace
} // namespace morvane::app::testing
