// The rule editor and the stroke studio built for real offscreen and driven with mouse and key
// events, over the application state and a real configuration store: what the editor makes is in
// the store afterwards, an action edit keeps the stroke, Cancel stores nothing.
#include "KitTestSupport.hpp"
#include "SettingsSessionsTests/StoreSessionFixture.hpp"

#include "MorvaneApp/UI/Common/Badges.hpp"
#include "MorvaneApp/UI/Common/EveryMoveWhileDrawing.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/GlassTextField.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Common/ShortcutRecorderField.hpp"
#include "MorvaneApp/UI/Settings/Services/GestureBindingEditor.hpp"
#include "MorvaneApp/UI/Settings/Editor/EditorSegmentedControl.hpp"
#include "MorvaneApp/UI/Settings/Editor/ExpandedStrokeCanvas.hpp"
#include "MorvaneApp/UI/Settings/Editor/GestureActionEditor.hpp"
#include "MorvaneApp/UI/Settings/Editor/GestureStudioPage.hpp"
#include "MorvaneApp/UI/Settings/Editor/RuleEditorLauncher.hpp"
#include "MorvaneApp/UI/Settings/Editor/StudioCanvasView.hpp"

#include "MorvaneCore/Actions/VirtualKeyCode.hpp"
#include "MorvaneCore/Actions/WindowActionType.hpp"
#include "MorvaneCore/Configuration/GestureRuleResolver.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"
#include "Platform/Host/UserDefaults.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/Virtual/VirtualSystemControl.hpp"

#include <QApplication>
#include <QFontMetricsF>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

namespace morvane::app::testing {
namespace {

// A stroke with the given button: a press, drag steps every 6 points, a release.
void drawLine(QWidget* canvas, Qt::MouseButton button, QPoint from, QPoint to) {
    QTest::mousePress(canvas, button, {}, from);
    const int steps = std::max(std::abs(to.x() - from.x()), std::abs(to.y() - from.y())) / 6;
    for (int i = 1; i <= steps; ++i) {
        const QPoint p = from + (to - from) * i / steps;
        QMouseEvent move(QEvent::MouseMove, QPointF(p), canvas->mapToGlobal(QPointF(p)), Qt::NoButton, button, Qt::NoModifier);
        QApplication::sendEvent(canvas, &move);
    }
    QTest::mouseRelease(canvas, button, {}, to);
}

template <typename T>
T* child(QWidget* root, const char* name) {
    auto* found = root->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

class RuleEditorStoreTest : public StoreSessionTest {
protected:
    void SetUp() override {
        StoreSessionTest::SetUp();
        previous_ = LocalizationManager::shared().currentLanguage();
        LocalizationManager::shared().setLanguage(AppLanguage::en);
        (void)platform::UserDefaults::standard().setBool(RuleEditorModel::scriptRiskAcknowledgedKey, false);
        // The global profile holds one known rule.
        writeElsewhere([](AppConfig& config) {
            for (auto& p : config.profiles) {
                if (p.isGlobal()) {
                    p.rules = {GestureRule{UUID::random(), "Taken", "UR", GestureType::mouseStroke("UR"),
                                           ActionModel::window(WindowActionType::maximize), true, true}};
                }
            }
        });
        state->applyStoredConfiguration();
    }
    void TearDown() override {
        LocalizationManager::shared().setLanguage(previous_);
        StoreSessionTest::TearDown();
    }
    const AppProfile& global() {
        stored_ = manager->config();
        for (const auto& p : stored_.profiles) {
            if (p.isGlobal()) return p;
        }
        throw std::runtime_error("no global profile");
    }
    std::optional<GestureRule> storedRule(const UUID& id) {
        for (const auto& r : global().rules) {
            if (r.id == id) return r;
        }
        return std::nullopt;
    }
    // Runs the editor; `drive` acts inside its modal loop.
    // The dialog is closed afterwards whatever the driving did (a failed assertion included).
    std::optional<GestureRule> run(GestureActionEditor& editor, std::function<void()> drive) {
        QTimer::singleShot(0, &editor, [&editor, drive] {
            editor.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&editor, 2000));
            drive();
            if (editor.isVisible() && !editor.isSaveInProgress()) editor.reject();
        });
        return editor.runModal();
    }
    // Presses Save and lets the commit come back from the write queue.
    void saveAndSettle(GestureActionEditor& editor) {
        QTest::mouseClick(editor.saveButton(), Qt::LeftButton);
        EXPECT_TRUE(waitFor([&] { return !editor.isSaveInProgress(); }));
        QApplication::processEvents();
    }

    AppConfig stored_;
    AppLanguage previous_ = AppLanguage::system;
};

TEST_F(RuleEditorStoreTest, TheEditorForAnActionOpensTheRuleBoundToItOrANewOneLockedToTheAction) {
    GestureBindingCoordinator coordinator{std::weak_ptr<AppState>(state)};
    EXPECT_EQ(coordinator.bindingState(ActionModel::window(WindowActionType::maximize), std::nullopt).activeTriggerDisplay(),
              GestureType::mouseStroke("UR").compactTrigger());
    auto bound = makeRuleEditor(coordinator, state, ActionModel::window(WindowActionType::maximize), UUID::random(), false, 811, nullptr);
    ASSERT_TRUE(bound);
    EXPECT_EQ(bound->patternText(), "UR");
    auto unbound = makeRuleEditor(coordinator, state, ActionModel::window(WindowActionType::leftHalf), std::nullopt, true, 811, nullptr);
    ASSERT_TRUE(unbound);
    EXPECT_EQ(unbound->patternText(), "");
    EXPECT_EQ(child<KitLabel>(unbound.get(), "gestureEditor.lockedActionValue")->text().toStdString(), displayName(WindowActionType::leftHalf));
}

TEST_F(RuleEditorStoreTest, ARuleDrawnWithAShortcutIsStoredAndItsActionCanBeChangedAlone) {
    const auto before = global().rules;
    // A stroke no rule uses: down then left, drawn with the right button.
    auto editor = RuleEditorLauncher::make(state, {}, nullptr);
    ASSERT_TRUE(editor);
    const auto saved = run(*editor, [&] {
        // A first stroke, then a second one that replaces it: down, then left, with the middle button.
        drawLine(editor->drawCanvas(), Qt::RightButton, QPoint(100, 60), QPoint(300, 60));
        EXPECT_EQ(editor->patternText(), "R");
        QTest::mousePress(editor->drawCanvas(), Qt::MiddleButton, {}, QPoint(300, 15));
        for (int y = 21; y <= 105; y += 6) {
            QMouseEvent move(QEvent::MouseMove, QPointF(300, y), editor->drawCanvas()->mapToGlobal(QPointF(300, y)), Qt::NoButton, Qt::MiddleButton, {});
            QApplication::sendEvent(editor->drawCanvas(), &move);
        }
        for (int x = 294; x >= 180; x -= 6) {
            QMouseEvent move(QEvent::MouseMove, QPointF(x, 105), editor->drawCanvas()->mapToGlobal(QPointF(x, 105)), Qt::NoButton, Qt::MiddleButton, {});
            QApplication::sendEvent(editor->drawCanvas(), &move);
        }
        QTest::mouseRelease(editor->drawCanvas(), Qt::MiddleButton, {}, QPoint(180, 105));
        EXPECT_EQ(editor->patternText(), "DL");
        EXPECT_EQ(editor->conflictHintLabel()->text(), "✓ Available");
        // The shortcut: Ctrl+Alt+K pressed into the recorder.
        editor->categoryControl()->segmentButton(2)->click();
        QTest::mouseClick(editor->shortcutRecorder(), Qt::LeftButton);
        QTest::keyClick(editor->shortcutRecorder(), Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
        ASSERT_TRUE(editor->shortcutRecorder()->recordedShortcut());
        EXPECT_FALSE(editor->nameText().isEmpty()); // the shortcut proposed a name
        EXPECT_EQ(editor->nameText(), QStringLiteral("Ctrl+Alt+K")) << "named as the desktop writes the chord";
        saveAndSettle(*editor);
    });
    ASSERT_TRUE(saved);
    EXPECT_FALSE(editor->isPresented());
    auto stored = storedRule(saved->id);
    ASSERT_TRUE(stored) << "the saved rule is in the store";
    EXPECT_EQ(stored->pattern, "DL");
    EXPECT_EQ(stored->gestureType, GestureType::mouseStroke("DL"));
    const auto* shortcut = stored->action.as<ActionModel::Shortcut>();
    ASSERT_TRUE(shortcut);
    EXPECT_EQ(shortcut->shortcut.keyCode, VirtualKeyCode::k);
    EXPECT_EQ(stored->localizedName(), "Ctrl+Alt+K") << "the rules list's name";
    EXPECT_EQ(global().rules.size(), before.size() + 1);
    EXPECT_EQ(storedInFile(), manager->config());

    // Editing only its action: the stroke, id and name origin stay.
    RuleEditorLauncher::Request edit;
    edit.rule = stored;
    auto second = RuleEditorLauncher::make(state, edit, nullptr);
    EXPECT_EQ(second->patternText(), "DL");
    const auto edited = run(*second, [&] {
        child<ModernGlassButton>(second.get(), "gestureEditor.quickAction.maximize")->click();
        saveAndSettle(*second);
    });
    ASSERT_TRUE(edited);
    stored = storedRule(saved->id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->pattern, "DL");
    EXPECT_EQ(stored->action, ActionModel::window(WindowActionType::maximize));
    EXPECT_EQ(stored->name, "Maximize");
    EXPECT_EQ(global().rules.size(), before.size() + 1);
}

TEST_F(RuleEditorStoreTest, CancelLeavesTheStoreUnchanged) {
    const auto before = manager->config();
    const int writesBefore = databaseWrites.load();
    auto editor = RuleEditorLauncher::make(state, {}, nullptr);
    const auto result = run(*editor, [&] {
        child<ModernGlassButton>(editor.get(), "gestureEditor.dir.U")->click();
        child<ModernGlassButton>(editor.get(), "gestureEditor.quickAction.back")->click();
        EXPECT_EQ(editor->nameText(), "Back");
        QTest::mouseClick(editor->cancelButton(), Qt::LeftButton);
    });
    EXPECT_FALSE(result);
    settle();
    EXPECT_EQ(manager->config(), before);
    EXPECT_EQ(databaseWrites.load(), writesBefore);
}

TEST_F(RuleEditorStoreTest, ATakenStrokeIsRefusedInRedAndAScriptIsSavedOnlyAfterTheRiskStep) {
    const auto taken = global().rules.front();
    auto editor = RuleEditorLauncher::make(state, {}, nullptr);
    const auto saved = run(*editor, [&] {
        editor->patternField()->setFocus();
        QTest::keyClicks(editor->patternField(), QString::fromStdString(GesturePattern::normalized(taken.pattern)));
        EXPECT_EQ(editor->conflictHintLabel()->text().toStdString(), L10n::tr("gesture_editor.v2.hint_conflict_fmt", taken.localizedName()));
        editor->categoryControl()->segmentButton(3)->click();
        QTest::keyClicks(editor->commandField(), QStringLiteral("echo hi"));
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        EXPECT_EQ(editor->errorLabel()->text().toStdString(), L10n::tr("gestures.modal.duplicate_pattern_desc", GesturePattern::normalized(taken.pattern)));
        EXPECT_EQ(editor->errorLabel()->color(), ModernTheme::accentRedText());
        EXPECT_TRUE(editor->patternField()->hasFocus());
        // A tap clears the red message; U then L is free.
        child<ModernGlassButton>(editor.get(), "gestureEditor.dir.clear")->click();
        child<ModernGlassButton>(editor.get(), "gestureEditor.dir.L")->click();
        child<ModernGlassButton>(editor.get(), "gestureEditor.dir.U")->click();
        child<ModernGlassButton>(editor.get(), "gestureEditor.dir.U")->click();
        EXPECT_EQ(editor->patternText(), "LU");
        EXPECT_TRUE(editor->errorLabel()->text().isEmpty());
        // The first save of a script only warns.
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        EXPECT_EQ(editor->errorLabel()->text().toStdString(), L10n::tr("gestures.editor.script_risk.message"));
        EXPECT_FALSE(editor->isSaveInProgress());
        EXPECT_FALSE(platform::UserDefaults::standard().boolValue(RuleEditorModel::scriptRiskAcknowledgedKey).value_or(false));
        saveAndSettle(*editor);
    });
    ASSERT_TRUE(saved);
    EXPECT_EQ(storedRule(saved->id)->action, ActionModel::shellScript("echo hi"));
    EXPECT_EQ(storedRule(saved->id)->name, "Gesture LU");
    EXPECT_TRUE(platform::UserDefaults::standard().boolValue(RuleEditorModel::scriptRiskAcknowledgedKey).value_or(false));
    // Once acknowledged, the next editor saves a script at the first press.
    auto next = RuleEditorLauncher::make(state, {}, nullptr);
    const auto again = run(*next, [&] {
        child<ModernGlassButton>(next.get(), "gestureEditor.dir.R")->click();
        child<ModernGlassButton>(next.get(), "gestureEditor.dir.D")->click();
        child<ModernGlassButton>(next.get(), "gestureEditor.dir.R")->click();
        next->categoryControl()->segmentButton(3)->click();
        QTest::keyClicks(next->commandField(), QStringLiteral("true"));
        saveAndSettle(*next);
    });
    EXPECT_TRUE(again);
}

// ---- The editor without a store --------------------------------------------------------------

class RuleEditorWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = LocalizationManager::shared().currentLanguage();
        LocalizationManager::shared().setLanguage(AppLanguage::en);
    }
    void TearDown() override { LocalizationManager::shared().setLanguage(previous_); }
    AppLanguage previous_ = AppLanguage::system;
};

TEST_F(RuleEditorWidgetTest, ARejectedCommitKeepsTheDialogOpenAndASecondSaveWorks) {
    int commits = 0;
    std::vector<RuleEditorCommit::Completion> pending;
    GestureActionEditor::Options options;
    options.availableScreenHeight = 811;
    options.initialPattern.emplace("R");
    options.commit = [&](const GestureRule&, RuleEditorCommit::Completion done) {
        ++commits;
        pending.push_back(std::move(done));
    };
    GestureActionEditor editor(options);
    const bool nameWasEnabled = editor.nameField()->isEnabled();
    QTimer::singleShot(0, &editor, [&] {
        child<ModernGlassButton>(&editor, "gestureEditor.quickAction.close_tab")->click();
        editor.submit();
        editor.submit(); // a second press while saving does nothing
        EXPECT_EQ(commits, 1);
        EXPECT_FALSE(editor.nameField()->isEnabled());
        EXPECT_FALSE(editor.saveButton()->isEnabled());
        pending.back()(ConfigurationCommitResult::rejected(ConfigurationEditError::conflict));
        EXPECT_EQ(editor.errorLabel()->text().toStdString(), ConfigurationEditError::conflict.localizedMessage());
        EXPECT_EQ(editor.nameField()->isEnabled(), nameWasEnabled);
        EXPECT_TRUE(editor.saveButton()->isEnabled());
        editor.submit();
        EXPECT_EQ(commits, 2);
        pending.back()(ConfigurationCommitResult::saved());
    });
    const auto saved = editor.runModal();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->name, "Close Tab");
    EXPECT_EQ(saved->pattern, "R");
    // A late answer of the first save changes nothing.
    pending.front()(ConfigurationCommitResult::saved());
}

TEST_F(RuleEditorWidgetTest, FormFitsTheScreenHeightAndTriggersSwapTheStrokeArea) {
    GestureActionEditor::Options options;
    options.availableScreenHeight = 811;
    GestureActionEditor regular(options);
    EXPECT_EQ(regular.formHeight(), 583);
    EXPECT_EQ(regular.accessoryScrollView(), nullptr);
    // The stroke card's hint takes a line of its own under its title: the canvas gives it that.
    EXPECT_EQ(regular.drawCanvas()->height(), 115);
    options.availableScreenHeight = 700;
    GestureActionEditor small(options);
    ASSERT_NE(small.accessoryScrollView(), nullptr);
    EXPECT_EQ(small.accessoryScrollView()->height(), 472);
    EXPECT_EQ(small.formHeight(), 482);
    EXPECT_EQ(small.accessoryScrollView()->verticalScrollBar()->value(), 0);

    // Typed text survives a trip to a trackpad trigger and back, lower case included.
    regular.patternField()->setText(QStringLiteral("ur"));
    QTest::keyClick(regular.patternField(), Qt::Key_End);
    QTest::keyClicks(regular.patternField(), QStringLiteral("d"));
    EXPECT_EQ(regular.conflictHintLabel()->text(), "✓ Available"); // read as U, R, D
    QTest::keyClicks(regular.patternField(), QStringLiteral("d"));
    EXPECT_EQ(regular.conflictHintLabel()->text(), "No consecutive duplicate directions");
    QTest::keyClick(regular.patternField(), Qt::Key_Backspace);
    regular.triggerPopup()->setCurrentIndex(5);
    regular.updateTrigger();
    EXPECT_TRUE(regular.patternField()->isReadOnly());
    EXPECT_FALSE(regular.drawCanvas()->isVisibleTo(&regular));
    EXPECT_LT(regular.formHeight(), 583);
    regular.triggerPopup()->setCurrentIndex(0);
    regular.updateTrigger();
    EXPECT_EQ(regular.patternText(), "urd");
    EXPECT_EQ(regular.formHeight(), 583);
    // A tapped direction rewrites the field in normalized form.
    child<ModernGlassButton>(&regular, "gestureEditor.dir.L")->click();
    EXPECT_EQ(regular.patternText(), "URDL");
    // The preview of a typed pattern is drawn on the canvas.
    EXPECT_EQ(regular.drawCanvas()->points.size(), 5u);
}

// The stroke card's header hint at the editor's default size, in each language and state: on one
// line where it fits, else wrapped inside the header, never cut.
TEST_F(RuleEditorWidgetTest, TheStrokeHeaderHintIsWholeAtTheDefaultSize) {
    struct Row {
        AppLanguage language;
        const char* pattern; // typed into the field: none waits, a repeat is refused
    };
    const Row rows[] = {{AppLanguage::en, ""},     {AppLanguage::en, "RD"},     {AppLanguage::en, "UU"},
                        {AppLanguage::zhHans, ""}, {AppLanguage::zhHant, ""}, {AppLanguage::ja, ""}, {AppLanguage::ja, "UU"}};
    for (const Row& row : rows) {
        LocalizationManager::shared().setLanguage(row.language);
        GestureActionEditor::Options options;
        options.availableScreenHeight = 811;
        GestureActionEditor editor(options);
        if (*row.pattern) {
            editor.patternField()->setText(QString::fromLatin1(row.pattern));
            QTest::keyClick(editor.patternField(), Qt::Key_End);
            QTest::keyClicks(editor.patternField(), QStringLiteral(" "));
        }
        const KitLabel* hint = editor.conflictHintLabel();
        SCOPED_TRACE(hint->text().toStdString());
        ASSERT_TRUE(hint->isVisibleTo(&editor));
        const QRect frame = hint->geometry();
        if (hint->wraps()) {
            EXPECT_LE(hint->heightForWidth(frame.width()), frame.height()) << "every wrapped line inside the label";
        } else {
            EXPECT_LE(hint->naturalWidth(), frame.width()) << "one line, unelided";
        }
        // In the header, clear of the pill and the expand button, above the canvas.
        QWidget* card = hint->parentWidget();
        EXPECT_GE(frame.top(), 0);
        EXPECT_LE(frame.bottom(), editor.drawCanvas()->geometry().top());
        EXPECT_LE(frame.right(), card->width());
        for (const char* name : {"gestureEditor.expandCanvas", "gestureEditor.livePill"}) {
            EXPECT_FALSE(frame.intersects(child<QWidget>(card, name)->geometry())) << name;
        }
    }
}

TEST_F(RuleEditorWidgetTest, AStoredScriptForTheOtherSystemIsNamedForWhatItIsHere) {
    GestureActionEditor::Options options;
    options.availableScreenHeight = 811;
    GestureRule rule;
    rule.name = "Old script";
    rule.pattern = "R";
    rule.action = ActionModel::appleScript("tell application \"Finder\" to activate");
    options.rule = rule;
    GestureActionEditor editor(options);
    auto* popup = child<GlassPopupButton>(&editor, "gestureEditor.scriptType");
    ASSERT_EQ(popup->count(), 2);
    EXPECT_EQ(popup->currentIndex(), 1);
    EXPECT_EQ(popup->itemText(1).toStdString(), L10n::tr("action.prefix.applescript"));
    EXPECT_EQ(popup->itemText(1).toStdString().find("AppleScript"), std::string::npos);
    // Wide enough for the name: the title rectangle holds it unelided.
    EXPECT_GE(popup->titleRect().width(), QFontMetricsF(popup->font()).horizontalAdvance(popup->itemText(1)));
    // A new rule is never offered that kind.
    GestureActionEditor::Options fresh;
    fresh.availableScreenHeight = 811;
    GestureActionEditor blank(fresh);
    EXPECT_EQ(child<GlassPopupButton>(&blank, "gestureEditor.scriptType")->count(), 1);
}

// The system pop-up lists every system action; those this desktop cannot run are shown as not
// available here, with the reason, and cannot be chosen. A stored rule that holds one keeps it
// selected and tells why on the pop-up; a desktop that has them offers them.
TEST_F(RuleEditorWidgetTest, TheSystemPopUpShowsWhatThisDesktopCannotRunAsUnavailable) {
    const std::vector<std::pair<SystemActionType, const char*>> facilities{{SystemActionType::missionControl, "action.unavailable.overview"},
                                                                          {SystemActionType::launchpad, "action.unavailable.launcher"},
                                                                          {SystemActionType::screenshot, "action.unavailable.screenshot_generic"}};
    const auto indexOf = [](SystemActionType t) {
        return int(std::ranges::find(allSystemActionTypes(), t) - allSystemActionTypes().begin());
    };
    GestureActionEditor::Options options;
    options.availableScreenHeight = 811;
    GestureRule rule;
    rule.name = "Overview";
    rule.pattern = "U";
    rule.action = ActionModel::system(SystemActionType::missionControl);
    options.rule = rule;
    {
        GestureActionEditor editor(options);
        auto* popup = child<GlassPopupButton>(&editor, "gestureEditor.systemPopup");
        auto* items = qobject_cast<QStandardItemModel*>(popup->model());
        ASSERT_TRUE(items);
        ASSERT_EQ(popup->count(), int(allSystemActionTypes().size()));
        for (const auto& [type, key] : facilities) {
            const int i = indexOf(type);
            EXPECT_FALSE(items->item(i)->isEnabled()) << toString(type);
            EXPECT_EQ(popup->itemText(i).toStdString(), L10n::tr("action.unavailable.menu_item", displayName(type)));
            EXPECT_EQ(popup->itemData(i, Qt::ToolTipRole).toString().toStdString(), L10n::tr(key));
        }
        EXPECT_TRUE(items->item(indexOf(SystemActionType::showDesktop))->isEnabled());
        EXPECT_EQ(popup->currentIndex(), indexOf(SystemActionType::missionControl)) << "the stored choice keeps its place";
        EXPECT_EQ(popup->toolTip().toStdString(), L10n::tr("action.unavailable.overview"));
    }
    auto desktop = platform::VirtualDesktop::create();
    for (const auto c : {platform::SystemControl::Command::showOverview, platform::SystemControl::Command::showApplicationLauncher,
                         platform::SystemControl::Command::captureScreenshotArea})
        desktop->virtualSystemControl()->setSupported(c, true);
    desktop->install();
    {
        GestureActionEditor editor(options);
        auto* popup = child<GlassPopupButton>(&editor, "gestureEditor.systemPopup");
        auto* items = qobject_cast<QStandardItemModel*>(popup->model());
        for (const auto& [type, key] : facilities) {
            EXPECT_TRUE(items->item(indexOf(type))->isEnabled()) << toString(type);
            EXPECT_EQ(popup->itemText(indexOf(type)).toStdString(), displayName(type));
        }
        EXPECT_TRUE(popup->toolTip().isEmpty());
    }
    platform::install({});
}

TEST_F(RuleEditorWidgetTest, LockedAndActionOnlyModes) {
    GestureActionEditor::Options locked;
    locked.availableScreenHeight = 811;
    locked.lockAction = true;
    locked.lockedAction = ActionModel::window(WindowActionType::leftHalf);
    GestureActionEditor lockedEditor(locked);
    EXPECT_EQ(lockedEditor.formHeight(), 452);
    EXPECT_EQ(child<KitLabel>(&lockedEditor, "gestureEditor.lockedActionValue")->text().toStdString(), displayName(WindowActionType::leftHalf));
    EXPECT_FALSE(lockedEditor.categoryControl()->isVisibleTo(&lockedEditor));

    GestureActionEditor::Options actionOnly;
    actionOnly.availableScreenHeight = 811;
    actionOnly.actionOnly = true;
    GestureActionEditor onlyAction(actionOnly);
    EXPECT_EQ(onlyAction.formHeight(), 280);
    EXPECT_EQ(onlyAction.drawCanvas(), nullptr);
}

TEST_F(RuleEditorWidgetTest, TheExpandedPadHandsItsStrokeBack) {
    GestureActionEditor::Options options;
    options.availableScreenHeight = 811;
    options.initialPattern = std::string("U");
    GestureActionEditor editor(options);
    editor.show();
    editor.expandCanvasClicked();
    auto* pad = editor.expandedCanvas();
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->draftPattern(), "U");
    EXPECT_EQ(pad->drawCanvas()->points.size(), 2u); // the preview of "U"
    drawLine(pad->drawCanvas(), Qt::RightButton, QPoint(100, 60), QPoint(400, 60));
    EXPECT_EQ(pad->draftPattern(), "R");
    pad->undoClicked();
    EXPECT_FALSE(pad->applyButton()->isEnabled());
    drawLine(pad->drawCanvas(), Qt::LeftButton, QPoint(400, 60), QPoint(100, 60));
    pad->applyClicked();
    QApplication::processEvents();
    EXPECT_EQ(editor.patternText(), "L");
    EXPECT_EQ(editor.expandedCanvas(), nullptr);
}

TEST_F(RuleEditorWidgetTest, TheCanvasReportsEveryPressAndDragButNotTheRelease) {
    StudioCanvasView canvas;
    canvas.resize(300, 200);
    int calls = 0;
    std::size_t last = 0;
    canvas.onStrokeUpdated = [&](const std::vector<platform::Point>& points) {
        ++calls;
        last = points.size();
    };
    QTest::mousePress(&canvas, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(canvas.isActivelyDrawing());
    QTest::mouseRelease(&canvas, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(last, 1u);
    EXPECT_FALSE(canvas.isActivelyDrawing());
    drawLine(&canvas, Qt::MiddleButton, QPoint(20, 100), QPoint(80, 100));
    EXPECT_EQ(calls, 12);
    EXPECT_EQ(canvas.points.size(), 11u);
}

// The toolkit's merging of queued pointer moves is off exactly while some pad draws a stroke: until
// the last button is up, the pad is hidden or it goes away, and it comes back as it was before.
TEST_F(RuleEditorWidgetTest, ThePadsTurnMoveMergingOffOnlyWhileAStrokeIsDrawn) {
    const auto merging = [] { return QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents); };
    const bool before = merging();
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, true); // as on X11
    StudioCanvasView pad;
    pad.resize(200, 100);
    QTest::mousePress(&pad, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_FALSE(merging()) << "drawing";
    QTest::mousePress(&pad, Qt::LeftButton, {}, QPoint(20, 10));
    QTest::mouseRelease(&pad, Qt::RightButton, {}, QPoint(20, 10));
    EXPECT_FALSE(merging()) << "another button is still held";
    QTest::mouseRelease(&pad, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_TRUE(merging()) << "the last button is up";

    pad.show();
    QTest::mousePress(&pad, Qt::RightButton, {}, QPoint(10, 10));
    pad.hide();
    EXPECT_TRUE(merging()) << "hidden mid-stroke";
    QTest::mouseRelease(&pad, Qt::RightButton, {}, QPoint(10, 10));
    {
        StudioCanvasView gone;
        QTest::mousePress(&gone, Qt::RightButton, {}, QPoint(10, 10));
        EXPECT_FALSE(merging());
        {
            // Another pad's stroke while the first never saw its release: merging stays off for it.
            StudioCanvasView other;
            QTest::mousePress(&other, Qt::RightButton, {}, QPoint(10, 10));
        }
        EXPECT_FALSE(merging()) << "the first pad still draws";
    }
    EXPECT_TRUE(merging()) << "destroyed mid-stroke";
    QTest::mouseRelease(&pad, Qt::RightButton, {}, QPoint(10, 10));

    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
    QTest::mousePress(&pad, Qt::RightButton, {}, QPoint(10, 10));
    QTest::mouseRelease(&pad, Qt::RightButton, {}, QPoint(20, 10));
    EXPECT_FALSE(merging()) << "turned off before the stroke, it stays off";
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, before);
}

// On X11 the toolkit decides whether to merge a move as it takes it off its connection, before the
// press taken with it has reached any widget; so the pads read the connection's presses and
// releases themselves, as they are taken. A press on a pad turns merging off at once, a press
// beside it, a wheel notch or a hidden or disabled pad does not, and the release of the last
// button held puts merging back (the pad needs no release of its own for that).
constexpr unsigned xinputOpcode = 131;

TEST_F(RuleEditorWidgetTest, APressTakenOffTheXConnectionOntoAPadTurnsMergingOffBeforeItReachesThePad) {
    const auto merging = [] { return QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents); };
    const bool before = merging();
    QWidget window;
    window.resize(400, 300);
    auto* pad = new StudioCanvasView(&window);
    pad->setGeometry(50, 40, 200, 100);
    auto* beside = new QWidget(&window);
    beside->setGeometry(50, 200, 200, 50);
    window.show();
    const auto id = std::uint32_t(window.winId());
    // An XInput 2 button event as the connection hands it over: the fixed part, then the buttons
    // held before it, one bit each.
    // The master pointer's (device 2) unless `device` is the source itself (4): the device's own copy.
    const auto xi = [&](bool press, std::uint32_t button, int x, int y, std::vector<std::uint32_t> held, unsigned extension = xinputOpcode,
                        std::uint16_t device = 2) {
        std::vector<std::uint32_t> words(sizeof(xcb_input_button_press_event_t) / 4 + 1, 0);
        auto* e = reinterpret_cast<xcb_input_button_press_event_t*>(words.data());
        e->response_type = XCB_GE_GENERIC;
        e->extension = std::uint8_t(extension);
        e->event_type = press ? XCB_INPUT_BUTTON_PRESS : XCB_INPUT_BUTTON_RELEASE;
        e->detail = button;
        e->deviceid = device;
        e->sourceid = 4;
        e->event = id;
        e->event_x = x * 65536;
        e->event_y = y * 65536;
        e->buttons_len = 1;
        for (const auto b : held) words.back() |= std::uint32_t(1) << b;
        EveryMoveWhileDrawing::noteConnectionEvent(words.data(), xinputOpcode);
    };
    // The core protocol's form, whose state holds buttons 1 to 5 before the event.
    const auto core = [&](bool press, std::uint8_t button, int x, int y, std::uint16_t state, std::uint32_t window = 0) {
        xcb_button_press_event_t e{};
        e.response_type = press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE;
        e.detail = button;
        e.event = window ? window : id;
        e.event_x = std::int16_t(x);
        e.event_y = std::int16_t(y);
        e.state = state;
        EveryMoveWhileDrawing::noteConnectionEvent(&e, 0);
    };

    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, true);
    xi(true, 3, 100, 60, {});
    EXPECT_FALSE(merging()) << "pressed on the pad";
    xi(true, 1, 120, 60, {3});
    xi(false, 3, 120, 60, {1, 3});
    EXPECT_FALSE(merging()) << "another button is still held";
    xi(false, 1, 120, 60, {1});
    EXPECT_TRUE(merging()) << "the last button is up";
    xi(true, 3, 100, 60, {});
    xi(false, 3, 100, 60, {3}, xinputOpcode, 4);
    EXPECT_FALSE(merging()) << "the device's own copy of the release comes before the master's moves";
    xi(false, 3, 100, 60, {3});
    EXPECT_TRUE(merging());

    const struct {
        const char* what;
        std::function<void()> press;
    } elsewhere[] = {
        {"beside the pad", [&] { xi(true, 3, 100, 220, {}); }},
        {"outside every widget", [&] { xi(true, 3, 10, 10, {}); }},
        {"a wheel notch on the pad", [&] { xi(true, 4, 100, 60, {}); }},
        {"another extension's event", [&] { xi(true, 3, 100, 60, {}, xinputOpcode + 1); }},
        {"a window of no widget", [&] { core(true, 3, 100, 60, 0, id + 0x1000); }},
        {"the device's own copy of the press", [&] { xi(true, 3, 100, 60, {}, xinputOpcode, 4); }},
    };
    for (const auto& c : elsewhere) {
        c.press();
        EXPECT_TRUE(merging()) << c.what;
    }

    core(true, 3, 100, 60, 0);
    EXPECT_FALSE(merging()) << "a core press on the pad";
    core(false, 3, 100, 60, XCB_BUTTON_MASK_3 | XCB_BUTTON_MASK_1);
    EXPECT_FALSE(merging()) << "button 1 is still held";
    core(false, 1, 100, 60, XCB_BUTTON_MASK_1);
    EXPECT_TRUE(merging()) << "the last core release";

    pad->setEnabled(false);
    xi(true, 3, 100, 60, {});
    EXPECT_TRUE(merging()) << "a disabled pad";
    xi(false, 3, 100, 60, {3});
    pad->setEnabled(true);
    pad->hide();
    xi(true, 3, 100, 60, {});
    EXPECT_TRUE(merging()) << "a hidden pad";
    xi(false, 3, 100, 60, {3});
    pad->show();

    // The pad's own press comes after the connection's: one stroke, ended by either release.
    xi(true, 3, 100, 60, {});
    QTest::mousePress(pad, Qt::RightButton, {}, QPoint(50, 20));
    xi(false, 3, 100, 60, {3});
    EXPECT_TRUE(merging()) << "the connection's release ends it";
    QTest::mouseRelease(pad, Qt::RightButton, {}, QPoint(50, 20));
    EXPECT_TRUE(merging());
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, before);
}

TEST_F(RuleEditorWidgetTest, TheCanvasDrawsTheStrokeInItsColourAndThePromptWhenEmpty) {
    StudioCanvasView canvas;
    canvas.resize(300, 160);
    canvas.strokeColorOverride = QColor(255, 0, 0);
    const auto empty = renderWidget(&canvas, 1);
    const auto emptyCentre = pixelAt(empty, QPointF(150, 80));
    canvas.points = {{40, 80}, {260, 80}};
    for (double scale : {1.0, 2.0}) {
        const auto image = renderWidget(&canvas, scale);
        EXPECT_TRUE(near(pixelAt(image, QPointF(150, 80)), QColor(255, 0, 0), 40)) << scale;
        EXPECT_FALSE(near(pixelAt(image, QPointF(150, 40)), QColor(255, 0, 0), 60)) << scale;
    }
    // Empty, the prompt capsule sits in the middle instead (not the stroke colour).
    EXPECT_FALSE(near(emptyCentre, QColor(255, 0, 0), 60));
    // A stroke that leaves the pad is drawn inside it; the points stay raw.
    canvas.points = {{-100, 80}, {400, 80}};
    const auto fitted = renderWidget(&canvas, 1);
    EXPECT_TRUE(near(pixelAt(fitted, QPointF(60, 80)), QColor(255, 0, 0), 40)); // from x 16 (the end markers sit there) to 284
    EXPECT_EQ(canvas.points.front().x, -100);
}

// ---- The stroke studio ------------------------------------------------------------------------

TEST_F(RuleEditorStoreTest, TheStudioShowsTheRuleADrawingWouldRun) {
    GestureStudioPage page(state);
    page.resize(670, 580);
    page.show();
    QApplication::processEvents();
    auto* canvas = page.canvasView();
    // A free stroke offers to create a rule for it.
    drawLine(canvas, Qt::RightButton, QPoint(100, 150), QPoint(300, 150));
    EXPECT_EQ(page.evaluation().displayedPattern, "R");
    EXPECT_EQ(page.matchLabel()->text(), "No action assigned");
    EXPECT_TRUE(page.createRuleButton()->isVisible());
    EXPECT_FALSE(page.locateRuleButton()->isVisible());
    // Up then right runs the global rule.
    QTest::mousePress(canvas, Qt::MiddleButton, {}, QPoint(100, 250));
    for (int y = 244; y >= 120; y -= 6) {
        QMouseEvent move(QEvent::MouseMove, QPointF(100, y), canvas->mapToGlobal(QPointF(100, y)), Qt::NoButton, Qt::MiddleButton, {});
        QApplication::sendEvent(canvas, &move);
    }
    for (int x = 106; x <= 260; x += 6) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 120), canvas->mapToGlobal(QPointF(x, 120)), Qt::NoButton, Qt::MiddleButton, {});
        QApplication::sendEvent(canvas, &move);
    }
    QTest::mouseRelease(canvas, Qt::MiddleButton, {}, QPoint(260, 120));
    EXPECT_EQ(page.evaluation().displayedPattern, "UR");
    EXPECT_EQ(page.matchLabel()->text(), "✓ Taken");
    EXPECT_TRUE(page.locateRuleButton()->isVisible() && page.editRuleButton()->isVisible());
    std::optional<UUID> located, profile;
    page.onLocateRule = [&](const UUID& id, const std::optional<UUID>& p) { located = id, profile = p; };
    page.locateMatchedRuleClicked();
    EXPECT_EQ(located, global().rules.front().id);
    EXPECT_EQ(profile, global().id);
    // A configuration change re-evaluates the same drawing: the rule switched off no longer runs.
    writeElsewhere([](AppConfig& config) {
        for (auto& p : config.profiles) {
            if (p.isGlobal()) p.rules.front().isEnabled = false;
        }
    });
    page.configurationChanged();
    EXPECT_EQ(page.matchLabel()->text(), "No action assigned");
    page.clearCanvas();
    EXPECT_EQ(page.matchLabel()->text(), "Draw on canvas…");
    EXPECT_EQ(page.statsLabel()->text(), "Length: 0");
    EXPECT_FALSE(page.editRuleButton()->isVisible() || page.createRuleButton()->isVisible());
}

// A rule whose action the editor cannot build is kept as it is, and the card says which action
// that is.
TEST_F(RuleEditorWidgetTest, AnActionTheEditorCannotBuildIsNamedInItsCurrentActionCard) {
    const ActionModel docs = ActionModel::openURL("https://example.org/docs");
    GestureActionEditor::Options options;
    options.availableScreenHeight = 811;
    options.rule = GestureRule::make(UUID::random(), "Docs", "R", GestureType::mouseStroke("R"), docs, true, true);
    GestureActionEditor editor(options);
    auto* kept = child<KitLabel>(&editor, "gestureEditor.existingAction");
    EXPECT_FALSE(kept->isHidden());
    EXPECT_EQ(kept->text().toStdString(), L10n::tr("gestures.editor.keep_action", docs.displayName()));
    EXPECT_NE(kept->text().toStdString().find(docs.displayName()), std::string::npos) << kept->text().toStdString();
}

} // namespace
} // namespace morvane::app::testing
