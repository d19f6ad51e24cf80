#pragma once

#include "MorvaneApp/UI/Settings/Editor/GestureActionEditor.hpp"
#include "MorvaneApp/AppState/General/GeneralPageLogic.hpp"
#include "MorvaneApp/AppState/General/GeneralSettingsEffects.hpp"
#include "MorvaneApp/AppState/General/MouseScrollLogic.hpp"
#include "MorvaneCore/EventTap/HotCornerConflictDetector.hpp"
#include "MorvaneApp/AppState/SettingsServices/ApplicationPicker.hpp"

#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Settings/SettingsSearchResultsView.hpp"
#include "Platform/Host/NotificationCenter.hpp"

#include <QAbstractButton>
#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QFileSystemWatcher;
class QTimer;

namespace morvane::app {

class AppState;
class BackupCardView;
class ExcludedAppsListView;
class EditorSegmentedControl;
class HelpInfoButton;
class HotCornerConflictBannerView;
class ScrollFeelPreviewView;
class SideButtonDetectSlotView;
class KitLabel;
class ModernCardBox;
class ModernDisclosurePillButton;
class ModernGlassButton;
class ModernHairlineDivider;
class ModernOverlayScrollView;
class ModernSliderRow;
class ModernToggleRow;
class SettingsEditSession;
class SettingsSaveFeedback;
class SymbolImageView;

// A round colour swatch of the stroke card: the colour, ringed in the label colour when selected.
class TrailColorSwatchButton : public QAbstractButton {
    Q_OBJECT
public:
    TrailColorSwatchButton(QColor color, bool selected, QWidget* parent = nullptr);
    bool isSwatchSelected() const { return selected_; }
    void setSwatchSelected(bool selected);
    QColor swatchColor() const { return color_; }
    QSize sizeHint() const override { return QSize(28, 28); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    bool selected_ = false;
};

// The excluded applications, one 32-point row each (icon, name, policy summary); one row selected
// at a time by a click.
class ExcludedAppsListView : public QWidget {
    Q_OBJECT
public:
    struct Row {
        QString name;
        QString toolTip;
        QString summary;
        KitColor summaryColor;
    };
    explicit ExcludedAppsListView(QWidget* parent = nullptr);
    void setRows(std::vector<Row> rows);
    int rowCount() const { return int(rows_.size()); }
    const std::vector<Row>& rows() const { return rows_; }
    int selectedRow() const { return selected_; }
    void selectRow(int row);
    std::function<void()> onSelectionChanged;
    static constexpr int rowHeight = 32;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    std::vector<Row> rows_;
    int selected_ = -1;
};

// The General page: one page in four scopes (mouse and scroll, trigger and feedback, excluded
// applications, general and backup), its cards built once and shown by scope. Every control
// writes through the "general" settings edit session and shows the stored value, or the draft
// while its write is pending. Main thread only.
class GeneralSettingsPage : public QWidget, public SettingsSearchRevealPreparing {
    Q_OBJECT
public:
    struct Options {
        // The live operations when left empty; the journal confirmation, when empty, asks in a
        // dialog over this page.
        std::optional<GeneralSettingsEffects> effects;
        // Opens the learned-shortcuts manager; the page's button shows only when it is given.
        std::function<void(QWidget* page)> openShortcutLearningManager;
        // The backup card (none: the live one over the application state).
        std::function<BackupCardView*(QWidget* parent)> makeBackupCard;
        // The last other application that was frontmost (none: the process-wide tracker's).
        std::function<std::optional<ApplicationSelection>()> recentApplication;
        // The application chooser (none: the desktop's applications in a dialog).
        std::optional<ApplicationPickerClient> applicationPicker;
        // The desktop's hot corners (none: read from the running desktop).
        std::optional<HotCornerConflictDetector> hotCornerDetector;
        // The desktop named as XDG_CURRENT_DESKTOP names it (none: this session's).
        std::optional<std::string> currentDesktop;
        // Starts a settings tool and tells whether it started (none: started detached).
        std::function<bool(const CornerControls::SettingsTool&)> launchSettingsTool;
        // Puts an instruction on the clipboard (none: the application's clipboard).
        std::function<void(const QString&)> copyText;
        // Edits a side button's custom action (none: the action editor in a dialog); the action
        // chosen, or none when cancelled.
        std::function<std::optional<ActionModel>(int button, const std::optional<ActionModel>& existing)> editSideButtonAction;
        // The program in the background (General & Backup): brings its control-centre card
        // forward and quits it; whether the card lives in a small window of its own (no tray).
        // The row shows only when both commands are given.
        std::function<void()> showControlCentre;
        std::function<void()> quit;
        std::function<bool()> cardStandsInForTray;

        // The running program's, as the settings window opens the pages: the learned-shortcuts
        // manager over the page's window; everything else live.
        static Options live(std::weak_ptr<AppState> state);
        // Names each hook for a look over the running program's composition (HookAudit).
        void auditHooks(HookAudit& audit) const;
    };

    // The live operations with the journal confirmation asked in a box over `page`.
    static GeneralSettingsEffects liveEffects(const std::shared_ptr<AppState>& state, QWidget* page);

    GeneralSettingsPage(std::weak_ptr<AppState> state, GeneralPageScope scope, Options options = {}, QWidget* parent = nullptr);
    ~GeneralSettingsPage() override;

    GeneralPageScope pageScope() const { return scope_; }
    const GeneralSettingsEffects& effects() const { return effects_; }
    std::shared_ptr<SettingsEditSession> edits() const { return edits_; }

    // Copies the stored configuration (or pending drafts) into every control.
    void syncCommittedControls();
    void relayoutCurrentView();
    // Opens the collapsed section holding a settings-search target.
    void prepareToRevealSearchTarget(QWidget* view) override;

    bool isMouseAdvancedExpanded() const { return mouseExpanded_; }
    bool isStrokeAdvancedExpanded() const { return strokeExpanded_; }
    bool isFeedbackAdvancedExpanded() const { return feedbackExpanded_; }
    bool isLearningAdvancedExpanded() const { return learningExpanded_; }
    void toggleMouseAdvancedDisclosure();
    void toggleStrokeAdvancedDisclosure();
    void toggleFeedbackAdvancedDisclosure();
    void toggleLearningAdvancedDisclosure();

    // ---- Reading (tests and the gallery) ----------------------------------------------------
    ModernCardBox* card(GeneralCard card) const;
    SettingsSaveFeedback* feedback() const { return feedback_; }
    QWidget* documentView() const { return document_; }
    ModernToggleRow* toggleRow(std::string_view key) const;
    ModernSliderRow* sliderRow(std::string_view key) const;
    EditorSegmentedControl* feelPresetSegment() const { return feelSegment_; }
    EditorSegmentedControl* trailPresetSegment() const { return trailSegment_; }
    KitLabel* feelPresetDescLabel() const { return feelDesc_; }
    const std::vector<TrailColorSwatchButton*>& colorButtons() const { return colorButtons_; }
    QComboBox* languagePopUp() const { return languagePopUp_; }
    QComboBox* triggerPopUp() const { return triggerPopUp_; }
    ModernGlassButton* manageShortcutRecordsButton() const { return manageRecordsBtn_; }
    // The row of the program in the background (General & Backup with its commands given).
    QWidget* backgroundButtons() const { return backgroundButtons_; }
    KitLabel* backgroundSubtitle() const { return backgroundSub_; }
    ModernGlassButton* clearClickCoachHistoryButton() const { return clearHistoryBtn_; }
    ExcludedAppsListView* excludedList() const { return ignoredList_; }
    const std::vector<std::string>& ignoredBundles() const { return ignoredBundles_; }
    ModernGlassButton* addRecentButton() const { return addFrontAppBtn_; }
    ModernGlassButton* chooseAppButton() const { return chooseAppBtn_; }
    ModernGlassButton* removeAppButton() const { return removeAppBtn_; }
    KitLabel* ignoredStatusLabel() const { return ignoredStatus_; }
    KitLabel* ignoredPolicyTitle() const { return policyTitle_; }
    ModernGlassButton* gamePresetButton() const { return gamePresetBtn_; }
    ModernGlassButton* blockAllButton() const { return blockAllBtn_; }
    QCheckBox* policyCheck(AppExclusionFeature feature) const;
    KitLabel* policyHintLabel() const { return policyHint_; }
    // Corner scrolling.
    ModernGlassButton* cornerPresetButton() const { return edgeScrollPresetBtn_; }
    ModernGlassButton* cornerClearButton() const { return edgeScrollClearBtn_; }
    QComboBox* cornerPopUp(ScreenCorner corner) const { return cornerPopUps_[std::size_t(corner)]; }
    ModernSliderRow* cornerZoneSizeRow() const { return cornerZoneSizeRow_; }
    QCheckBox* cornerInvertCheck() const { return cornerInvertCheck_; }
    KitLabel* cornerHintLabel() const { return cornerScrollHintLabel_; }
    HotCornerConflictBannerView* cornerConflictBanner() const { return cornerConflictBanner_; }
    KitLabel* cornerConflictFeedbackLabel() const { return cornerConflictFeedbackLabel_; }
    // Side buttons.
    const std::vector<ModernGlassButton*>& sideButtonQuickPresetButtons() const { return sideButtonQuickPresetButtons_; }
    SideButtonDetectSlotView* sideButtonDetectSlot() const { return sideButtonDetectSlot_; }
    QComboBox* sideButtonPopUp(int number) const;
    QCheckBox* sideButtonGestureCheck(int number) const;
    ScrollFeelPreviewView* scrollFeelPreview() const { return scrollPreview_; }

    // The handlers the controls call.
    void submitBool(std::string_view key, bool value);
    void submitDouble(std::string_view key, double value);
    void journalToggled(bool on);
    void loginToggled(bool on);
    void smoothScrollToggled(bool on);
    void edgeScrollToggled(bool on);
    void shortcutLearningToggled(bool on);
    void colorPresetClicked(std::size_t index);
    void feelPresetChanged(int index);
    void trailPresetChanged(int index);
    void languageChanged(int index);
    void triggerChanged(int index);
    void clearClickCoachHistory();
    void addFrontmostAppClicked();
    void chooseAppClicked();
    void removeAppClicked();
    void addIgnoredApplication(const ApplicationSelection& selection);
    void ignoredPolicyFeatureToggled(AppExclusionFeature feature, bool on);
    void commitSelectedIgnoredAppPolicy(const AppExclusionPolicy& policy);
    void updateIgnoredAppsEmptyState(std::optional<std::string> select = std::nullopt);
    void updateRecentApplication();
    // Corner scrolling.
    GeneralSettings displayedGeneralForCornerControls() const;
    void cornerScrollActionChanged(std::string_view identifier, int index);
    void cornerInvertDirectionChanged(bool on);
    void applyClassicCornerPresetClicked();
    void clearAllCornersClicked();
    void autoAvoidCornerConflictsClicked();
    void openSystemHotCornersSettingsClicked();
    void showCornerConflictFeedback(const QString& message, bool isError);
    void clearCornerConflictFeedback(bool relayout);
    // Side buttons.
    void applyExternalMouseQuickPresetClicked(int tag);
    void sideButtonPresetChanged(std::string_view identifier, int index);
    void sideButtonGestureChanged(std::string_view identifier, bool on);
    void highlightDetectedSideButton(int number);
    // The custom-action editor of a side button, in the page's own words, committing through the
    // page's session against the action it was opened with.
    std::unique_ptr<GestureActionEditor> makeSideButtonEditor(int number, const std::optional<ActionModel>& existing);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setupUI();
    void setupTopCard();
    void setupBackgroundRow(QWidget* card);
    void setupStrokeCard();
    void setupTogglesCard();
    void setupCornerSection(QWidget* card, const GeneralSettings& g);
    void setupSideButtonsCard();
    void updateCornerScrollControls(bool enabled, const CornerScrollPreferences& corners);
    void refreshHotCornerConflicts(bool enabled, const CornerScrollPreferences& corners, bool busy);
    void reloadHotCorners();
    void watchDesktopHotCorners();
    double layoutCornerSection(double y, double width);
    double layoutSideButtonsCard(double width);
    double layoutScrollPreview(double y, double width);
    void setupBackupCard();
    void setupExcludedAppsCard();
    double layoutExcludedAppsCard(double width);
    void refreshSelectedIgnoredAppPolicyPanel();
    void showIgnoredStatus(const QString& message, bool isError);
    // Hands an excluded-list edit to the session; the status line reports its outcome.
    void submitIgnoredEdit(SettingsChange change, QString success, std::optional<std::string> select);
    std::optional<std::string> selectedIgnoredIdentifier() const;
    void installObservers();
    void refreshDependentControls();
    void updateClickCoachHintControl(const GeneralSettings& settings);
    void updateLoginApprovalBanner(LoginItemState state);
    std::optional<AppConfig> readStored() const;
    template <typename T>
    void submitValue(std::string_view key, T value);
    void submitChange(std::optional<SettingsChange> change);

    void layoutAllCards(double contentWidth, double contentX, double documentWidth, double viewportHeight);
    double layoutTopCard(double width);
    double layoutStrokeCard(double width);
    double layoutTogglesCard(double width);
    double layoutBackupCard(double width);
    double layoutHistoryRow(double y, double width);
    ModernToggleRow* makeToggle(const char* key, const char* icon, const char* titleKey, const char* subtitleKey, bool on, QWidget* parent);

    std::weak_ptr<AppState> state_;
    GeneralPageScope scope_;
    Options options_;
    GeneralSettingsEffects effects_;
    std::shared_ptr<SettingsEditSession> edits_;
    platform::NotificationCenter* configurationCenter_ = nullptr;
    platform::NotificationCenter::Token configToken_;
    std::vector<platform::NotificationCenter::Token> tokens_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool refreshingDependents_ = false;

    bool mouseExpanded_ = false, strokeExpanded_ = false, feedbackExpanded_ = false, learningExpanded_ = false;
    ModernDisclosurePillButton* mouseDisclosure_ = nullptr;
    ModernDisclosurePillButton* strokeDisclosure_ = nullptr;
    ModernDisclosurePillButton* feedbackDisclosure_ = nullptr;
    ModernDisclosurePillButton* learningDisclosure_ = nullptr;

    SettingsSaveFeedback* feedback_ = nullptr;
    ModernOverlayScrollView* scroll_ = nullptr;
    QWidget* document_ = nullptr;
    KitLabel* title_ = nullptr;
    KitLabel* subtitle_ = nullptr;
    std::map<GeneralCard, ModernCardBox*> cards_;

    // Top card.
    SymbolImageView* langIcon_ = nullptr;
    KitLabel* langTitle_ = nullptr;
    KitLabel* langSub_ = nullptr;
    QComboBox* languagePopUp_ = nullptr;
    ModernHairlineDivider* topDivider_ = nullptr;
    SymbolImageView* trigIcon_ = nullptr;
    KitLabel* trigTitle_ = nullptr;
    KitLabel* trigSub_ = nullptr;
    QComboBox* triggerPopUp_ = nullptr;
    // The program in the background: where its card is, the ways to it and to Quit.
    ModernHairlineDivider* backgroundDivider_ = nullptr;
    KitLabel* backgroundTitle_ = nullptr;
    KitLabel* backgroundSub_ = nullptr;
    QWidget* backgroundButtons_ = nullptr;

    // Stroke card.
    ModernToggleRow* trailVisibilityRow_ = nullptr;
    KitLabel* colorTitle_ = nullptr;
    std::vector<TrailColorSwatchButton*> colorButtons_;
    ModernHairlineDivider* strokeDivider1_ = nullptr;
    KitLabel* feelTitle_ = nullptr;
    EditorSegmentedControl* feelSegment_ = nullptr;
    KitLabel* feelDesc_ = nullptr;
    ModernSliderRow* thresholdRow_ = nullptr;
    ModernHairlineDivider* strokeDivider2_ = nullptr;
    KitLabel* trailTitle_ = nullptr;
    EditorSegmentedControl* trailSegment_ = nullptr;
    ModernSliderRow* widthRow_ = nullptr;

    // Toggles card.
    std::map<std::string, ModernToggleRow*, std::less<>> toggles_;
    ModernSliderRow* pointerSpeedRow_ = nullptr;
    KitLabel* pointerScopeNote_ = nullptr;
    ModernSliderRow* scrollSpeedRow_ = nullptr;
    ModernHairlineDivider* togglesDivider1_ = nullptr;
    ModernHairlineDivider* togglesDivider2_ = nullptr;
    ModernGlassButton* manageRecordsBtn_ = nullptr;
    KitLabel* historyLabel_ = nullptr;
    ModernGlassButton* clearHistoryBtn_ = nullptr;

    // Corner section of the toggles card.
    HotCornerConflictDetector hotCornerDetector_;
    // The desktop's hot corners as last read, and what tells when to read them again.
    std::vector<HotCornerBinding> hotCorners_;
    bool hotCornersRead_ = false;
    QFileSystemWatcher* hotCornerWatcher_ = nullptr;
    QString hotCornerFile_;
    QDateTime hotCornerStamp_;
    ModernGlassButton* edgeScrollPresetBtn_ = nullptr;
    ModernGlassButton* edgeScrollClearBtn_ = nullptr;
    std::array<KitLabel*, 4> cornerScrollLabels_{};
    std::array<QComboBox*, 4> cornerPopUps_{};
    ModernSliderRow* cornerZoneSizeRow_ = nullptr;
    QCheckBox* cornerInvertCheck_ = nullptr;
    KitLabel* cornerScrollHintLabel_ = nullptr;
    HotCornerConflictBannerView* cornerConflictBanner_ = nullptr;
    // The banner has conflicts to show (the layout places it then).
    bool cornerBannerShown_ = false;
    KitLabel* cornerConflictFeedbackLabel_ = nullptr;
    QTimer* cornerConflictFeedbackTimer_ = nullptr;
    ScrollFeelPreviewView* scrollPreview_ = nullptr;

    // Side-buttons card.
    KitLabel* sideButtonsTitle_ = nullptr;
    HelpInfoButton* sideButtonsInfoBtn_ = nullptr;
    KitLabel* sideButtonsSub_ = nullptr;
    std::vector<ModernGlassButton*> sideButtonQuickPresetButtons_;
    SideButtonDetectSlotView* sideButtonDetectSlot_ = nullptr;
    std::array<KitLabel*, 4> sideButtonLabels_{};
    std::array<QComboBox*, 4> sideButtonPopUps_{};
    std::array<QCheckBox*, 4> sideButtonGestureChecks_{};
    KitLabel* sideButtonsHint_ = nullptr;

    // Backup card.
    BackupCardView* backup_ = nullptr;
    bool relayingOutBackup_ = false;

    // Excluded-applications card.
    KitLabel* excludedTitle_ = nullptr;
    KitLabel* excludedSub_ = nullptr;
    QWidget* ignoredFrame_ = nullptr;
    ExcludedAppsListView* ignoredList_ = nullptr;
    KitLabel* emptyIgnored_ = nullptr;
    ModernGlassButton* addFrontAppBtn_ = nullptr;
    ModernGlassButton* chooseAppBtn_ = nullptr;
    ModernGlassButton* removeAppBtn_ = nullptr;
    KitLabel* recentApp_ = nullptr;
    KitLabel* ignoredStatus_ = nullptr;
    ModernHairlineDivider* policyDivider_ = nullptr;
    KitLabel* policyTitle_ = nullptr;
    ModernGlassButton* gamePresetBtn_ = nullptr;
    ModernGlassButton* blockAllBtn_ = nullptr;
    std::map<AppExclusionFeature, QCheckBox*> policyChecks_;
    KitLabel* policyHint_ = nullptr;
    std::vector<std::string> ignoredBundles_;
    std::unique_ptr<ApplicationPickerRequest> pickerRequest_;
};

} // namespace morvane::app

namespace morvane::app {
// Puts the General page in its scopes into the settings window.
void registerGeneralSettingsPages();
} // namespace morvane::app
