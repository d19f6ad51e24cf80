#pragma once

#include "MorvaneApp/AppState/Menus/AppMenuPickerModel.hpp"
#include "MorvaneApp/AppState/SettingsServices/ApplicationPicker.hpp"
#include "MorvaneCore/Configuration/AppProfile.hpp"

#include "MorvaneApp/AppState/Editor/AdaptiveLayoutMetrics.hpp"
#include "MorvaneApp/AppState/Editor/RuleEditorCommit.hpp"
#include "MorvaneApp/AppState/Editor/RuleEditorModel.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Settings/Editor/ExpandedStrokeCanvas.hpp"
#include "Platform/Geometry.hpp"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QScrollArea;

namespace morvane::app {

class AppMenuPickerPopover;
class EditorSegmentedControl;
class ExpandedStrokeCanvas;
class GlassPopupButton;
class GlassTextField;
class KitLabel;
class ModernBadgePill;
class ModernCardBox;
class ModernGlassButton;
class ModernStrokePill;
class ShortcutRecorderField;
class StudioCanvasView;

// The modal rule editor: creates one gesture rule or edits one, in three modes (normal; locked
// action, where only the stroke or trigger and the name are chosen; action only, where the rule
// keeps its stroke). The form is laid out by hand for the screen height it has. Save checks the
// input, shows the script-risk step once, and hands the rule to the commit operation, which stores
// it before runModal() returns it. Main thread only.
class GestureActionEditor : public QDialog {
    Q_OBJECT
public:
    struct Options {
        std::optional<GestureRule> rule;
        // The rules the new or edited rule must not collide with, asked afresh at every check.
        std::function<std::vector<GestureRule>()> existingRules;
        std::function<std::optional<QString>(const ShortcutAction&)> shortcutConflictValidator;
        bool actionOnly = false;
        bool lockAction = false;
        bool autoEnableOnSave = false;
        std::optional<ActionModel> lockedAction;
        std::optional<std::string> initialPattern;
        std::optional<std::string> targetBundleIdentifier;
        std::optional<std::string> targetAppName;
        // The configured profiles the app-menu picker also offers (none: only running apps).
        std::function<std::vector<AppProfile>()> configuredProfiles;
        // The picker's menu reading and launching (none: the live ones).
        AppMenuDesktopOperations menuOperations;
        // None: the primary screen's available height (811 without a screen).
        std::optional<double> availableScreenHeight;
        // Stores the rule and answers on the main loop; none reports every rule saved unstored.
        RuleEditorCommit::Commit commit;
    };
    explicit GestureActionEditor(Options options, QWidget* parent = nullptr);
    ~GestureActionEditor() override;

    // One presentation: the rule that was saved, or none (cancelled, or already presented).
    std::optional<GestureRule> runModal();
    // The alert's message (and window title) and informative text in place of the editor's own,
    // for a caller that asks for one action in its own words (a side button's action).
    void setAlertTexts(const QString& message, const QString& informative);

    // ---- For the pages and the tests ------------------------------------------------------------
    const AdaptiveLayoutMetrics& layoutMetrics() const { return metrics_; }
    RuleEditorModel& model() { return model_; }
    QWidget* contentContainerView() const { return content_; }
    QScrollArea* accessoryScrollView() const { return scroll_; }
    StudioCanvasView* drawCanvas() const { return drawCanvas_; }
    GlassTextField* nameField() const { return nameField_; }
    GlassTextField* patternField() const { return patternField_; }
    ModernGlassButton* browseMenuButton() const { return browseMenuButton_; }
    // The chooser of the menu picker's "Choose Another App…" (by default the desktop's applications).
    void setApplicationPicker(ApplicationPickerClient client) { applicationPicker_ = std::move(client); }
    AppMenuPickerPopover* menuPicker() const;
    const std::optional<MenuBarCommandAction>& selectedMenuBarCommand() const { return selectedMenuBarCommand_; }
    GlassPopupButton* triggerPopup() const { return triggerPopup_; }
    ShortcutRecorderField* shortcutRecorder() const { return shortcutRecorder_; }
    EditorSegmentedControl* categoryControl() const { return category_; }
    GlassTextField* commandField() const { return commandField_; }
    KitLabel* errorLabel() const { return errorLabel_; }
    KitLabel* conflictHintLabel() const { return conflictHintLabel_; }
    ModernStrokePill* livePill() const { return livePill_; }
    ModernGlassButton* saveButton() const { return saveButton_; }
    ModernGlassButton* cancelButton() const { return cancelButton_; }
    ExpandedStrokeCanvas* expandedCanvas() const { return expanded_.data(); }
    bool isSaveInProgress() const { return saveID_.has_value(); }
    bool isPresented() const { return presentationID_.has_value(); }
    double formHeight() const { return formHeight_; }
    QString patternText() const;
    QString nameText() const;
    ActionControls currentControls() const;

    // The actions of the controls (also reached from the tests).
    void submit();
    void updateTrigger();
    void selectTrigger(const GestureType& type);
    void appendToken(std::string_view token);
    void undoDirectionClicked();
    void clearDirectionClicked();
    void expandCanvasClicked();
    void quickActionPresetClicked(int index);
    void categoryChanged();
    void showActionControls(bool focus);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // The engine learns where the canvas is once it is on screen, and again when it moves.
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void buildForm();
    void buildStrokeStudioCard();
    void buildQuickActionButtons();
    void buildActionDetailControls();
    void buildLockedActionCard();
    void layoutForm();
    void layoutStrokeCard();
    void refreshStrokeFeedback(bool redrawCanvas);
    void strokeUpdated(const std::vector<platform::Point>& points);
    void setPattern(const QString& text);
    void clearRedMessage();
    void showMessage(const QString& text, KitColor colour);
    void focusControl(EditorControl control);
    void proposeName(const ActionModel& action);
    void loadControls(const ActionControls& controls);
    void refreshQuickActionEmphasis();
    void refreshCloseWindowScopeTip();
    void refreshMenuSelectionSummary();
    void openMenuPicker(std::optional<AppMenuPickerModel::AppOption> chosen = std::nullopt);
    void applyPickedMenuEntry(const AppMenuItemEntry& entry, const std::optional<AppMenuPickerModel::AppOption>& app);
    void dismissExpandedCanvas();
    void finishCommit(const UUID& save, const UUID& presentation, const GestureRule& rule, const ConfigurationCommitResult& result);
    int currentCategoryID() const;
    void selectCategory(int id);
    bool isMouseStrokeInForce() const;
    std::vector<GestureRule> existingRules() const;
    static void refreshPracticeRects();

    Options options_;
    KitLabel* alertMessage_ = nullptr;
    KitLabel* alertInformative_ = nullptr;
    RuleEditorModel model_;
    AdaptiveLayoutMetrics metrics_;
    double availableScreenHeight_ = 811;
    UUID draftID_;
    std::optional<UUID> saveID_;
    std::optional<UUID> presentationID_;
    std::vector<std::pair<QPointer<QWidget>, bool>> savedControls_;
    std::optional<GestureRule> result_;
    std::optional<MenuBarCommandAction> selectedMenuBarCommand_;
    std::string mousePatternDraft_;
    bool patternEditable_ = true;
    double formHeight_ = 0;
    double fullMouseContentHeight_ = 0;
    double strokeAnchorMinY_ = 0;
    bool errorIsRed_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    // Chrome.
    QWidget* content_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    ModernGlassButton* saveButton_ = nullptr;
    ModernGlassButton* cancelButton_ = nullptr;
    // Form.
    KitLabel* errorLabel_ = nullptr;
    GlassTextField* nameField_ = nullptr;
    GlassTextField* patternField_ = nullptr;
    KitLabel* nameCaption_ = nullptr;
    KitLabel* patternCaption_ = nullptr;
    KitLabel* nameAutoHintLabel_ = nullptr;
    GlassPopupButton* triggerPopup_ = nullptr;
    KitLabel* triggerHint_ = nullptr;
    KitLabel* triggerTitleLabel_ = nullptr;
    EditorSegmentedControl* category_ = nullptr;
    QWidget* quickActionsContainer_ = nullptr;
    std::vector<ModernGlassButton*> quickActionButtons_;
    KitLabel* step2TitleLabel_ = nullptr;
    // Stroke card.
    ModernCardBox* strokeStudioCard_ = nullptr;
    KitLabel* step1TitleLabel_ = nullptr;
    ModernStrokePill* livePill_ = nullptr;
    KitLabel* conflictHintLabel_ = nullptr;
    ModernGlassButton* expandCanvasBtn_ = nullptr;
    StudioCanvasView* drawCanvas_ = nullptr;
    std::vector<ModernGlassButton*> directionButtons_;
    EditorSegmentedControl* diagonals_ = nullptr;
    ModernGlassButton* undoDirBtn_ = nullptr;
    ModernGlassButton* clearDirBtn_ = nullptr;
    QPointer<ExpandedStrokeCanvas> expanded_;
    QPointer<AppMenuPickerPopover> menuPicker_;
    // Only the latest "Choose Another App…" choice is delivered.
    std::unique_ptr<ApplicationPickerRequest> applicationRequest_ = std::make_unique<ApplicationPickerRequest>();
    std::optional<ApplicationPickerClient> applicationPicker_;
    // Details card.
    ModernCardBox* detailsCard_ = nullptr;
    GlassPopupButton* windowPopup_ = nullptr;
    GlassPopupButton* systemPopup_ = nullptr;
    GlassPopupButton* scriptTypePopup_ = nullptr;
    ShortcutRecorderField* shortcutRecorder_ = nullptr;
    GlassTextField* commandField_ = nullptr;
    KitLabel* existingActionLabel_ = nullptr;
    KitLabel* shortcutHelp_ = nullptr;
    ModernGlassButton* browseMenuButton_ = nullptr;
    ModernCardBox* menuSelectionSummaryCard_ = nullptr;
    KitLabel* menuSelectionTitleLabel_ = nullptr;
    ModernBadgePill* menuSelectionBadgePill_ = nullptr;
    ModernGlassButton* clearMenuSelectionButton_ = nullptr;
    KitLabel* closeWindowScopeTipLabel_ = nullptr;
    KitLabel* footerTipLabel_ = nullptr;
    // Locked card.
    ModernCardBox* lockedActionCard_ = nullptr;
    KitLabel* lockedActionValueLabel_ = nullptr;
    KitLabel* autoEnableHintLabel_ = nullptr;
};

} // namespace morvane::app
