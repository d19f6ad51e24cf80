#pragma once

#include "MorvaneApp/AppState/General/GeneralPageLogic.hpp"
#include "MorvaneApp/AppState/General/GeneralSettingsEffects.hpp"

#include "MorvaneApp/UI/Settings/SettingsSearchResultsView.hpp"
#include "Platform/Host/NotificationCenter.hpp"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;

namespace morvane::app {

class AppState;
class BackupCardView;
class EditorSegmentedControl;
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
    };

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
    ModernGlassButton* clearClickCoachHistoryButton() const { return clearHistoryBtn_; }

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

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setupUI();
    void setupTopCard();
    void setupStrokeCard();
    void setupTogglesCard();
    void setupBackupCard();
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

    // Backup card.
    BackupCardView* backup_ = nullptr;
};

} // namespace morvane::app

namespace morvane::app {
// Puts the General page in its scopes into the settings window.
void registerGeneralSettingsPages();
} // namespace morvane::app
