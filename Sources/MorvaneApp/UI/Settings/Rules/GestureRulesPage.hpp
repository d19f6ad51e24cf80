#pragma once

#include "MorvaneApp/AppState/Menus/AppMenuBatchBindModel.hpp"
#include "MorvaneApp/AppState/Rules/RuleProfileExport.hpp"
#include "MorvaneApp/AppState/Rules/RulesPageLayout.hpp"
#include "MorvaneApp/AppState/Rules/RulesPageModel.hpp"
#include "MorvaneApp/UI/Common/AccentSwitch.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/GlassTextField.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/SettingsSaveFeedback.hpp"
#include "MorvaneApp/UI/Common/SymbolImageView.hpp"
#include "MorvaneApp/UI/Common/TextMeasurer.hpp"
#include "MorvaneApp/UI/Settings/SettingsSearchResultsView.hpp"
#include "MorvaneApp/AppState/AIConfigurationSession.hpp"
#include "MorvaneApp/AppState/SettingsServices/ApplicationPicker.hpp"
#include "Platform/Workspace.hpp"

#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QDialog;
class QMenu;

namespace morvane::app {

class AIGestureWizardWindowController;
class AppMenuBatchBindSheet;
class GestureRuleCard;
class StarterScenePackCard;

// What the page needs beyond the application state.
struct GestureRulesPageOptions {
    RulesPageServices services;
    // Text sizes for the layout (none: Qt's font metrics).
    const TextMeasurer* measurer = nullptr;
    // The running applications offered when a profile is added (none: the platform's workspace).
    std::function<std::vector<platform::RunningApplication>()> runningApplications;
    // Shows the chooser of applications for a new profile (none: the entry tells that it is
    // unavailable). The page owns the request: leaving the page closes a chooser still open.
    std::optional<ApplicationPickerClient> applicationPicker;
    // Where to save an exported profile (none: a save dialog); nothing when cancelled.
    std::function<std::optional<std::filesystem::path>(const QString& suggestedName)> chooseSaveLocation;
    // What an export writes (none: RuleProfileExport::encode, a configuration backup).
    std::function<std::expected<RuleProfileExportDocument, std::string>(const AppProfile&, const AppConfig&)> encodeExport;
    // How the AI gesture wizard asks the model (none: the AI client).
    std::optional<AIStreamClient> wizardStreamClient;
    // How the batch menu sheet reads menus, launches applications and weighs personal use (none:
    // the live ones).
    AppMenuDesktopOperations menuOperations;
    std::function<PersonalBoostMap(const std::string& canonicalHost)> menuBoostProvider;
};

// The gesture rules page of the settings window: profiles, starter scene packs, filters, the rule
// cards, batch operations and maintenance. Laid out by hand from RulesPageLayout on every resize;
// every change goes through the page's settings edit session and shows on its save strip.
class GestureRulesPage : public QWidget, public SettingsSearchRevealPreparing {
    Q_OBJECT
public:
    GestureRulesPage(std::shared_ptr<AppState> appState, GestureRulesPageOptions options, QWidget* parent = nullptr);
    ~GestureRulesPage() override;

    RulesPageModel& model() const { return *model_; }
    // Shows one rule (switching profile and clearing the filters) and highlights its card.
    void revealRule(const UUID& ruleID, std::optional<UUID> profileID);
    void setBatchMode(bool on);
    void setStarterPacksCollapsed(bool collapsed);
    bool isStarterPacksCollapsed() const { return packsCollapsed_; }
    // The settings search is about to outline `target`: the starter packs are shown for it (batch
    // mode left, keeping the ticks; the section opened without storing that choice).
    void prepareToRevealSearchTarget(QWidget* target) override;

    // The more-actions menu as it is built now (tests and the settings search look at it).
    QMenu* makeMoreActionsMenu();
    void importTemplateClicked();
    void exportCurrentProfile();
    void addProfileClicked();

    const std::vector<GestureRuleCard*>& cards() const { return cards_; }
    GestureRuleCard* cardFor(const UUID& ruleID) const;
    const std::vector<StarterScenePackCard*>& packCards() const { return packCards_; }
    SettingsSaveFeedback* saveStrip() const { return strip_; }
    const RulesPageLayoutResult& lastLayout() const { return layout_; }
    // The AI gesture wizard: at most one, for the profile selected when it opened; the intent text
    // typed into a wizard that was closed without saving is kept for the next one.
    void openAIWizard();
    AIGestureWizardWindowController* aiWizardController() const;
    // The batch menu sheet: for the selected application profile only; a sheet still open is
    // closed first.
    void openMenuBatchWizard();
    AppMenuBatchBindSheet* menuBatchSheet() const;
    const std::string& aiWizardDraftIntent() const { return aiWizardDraftIntent_; }

    // The user's last collapse choice of the starter packs.
    static constexpr std::string_view hideStarterPacksKey = "fenro.gestures.hideStarterPacks";

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    AIGestureWizardWindowController* makeAIWizard(const UUID& profileID);
    std::vector<GestureRule> currentRules(const UUID& profileID) const;
    void saveWizardRule(const GestureRule& rule, const UUID& profileID, std::function<void(ConfigurationCommitResult)> completion);
    void wizardDidDismiss();
    void build();
    void buildHeader();
    void buildProfileRow();
    void buildBanners();
    void buildStarterPacks();
    void buildBars();
    void buildRuleList();
    void refresh();
    void refreshProfilePopUp();
    void refreshCards();
    void refreshPacks();
    void refreshBatchBar();
    void refreshBanners();
    void relayout();
    double fitWidth(QAbstractButton* button, double minWidth, double padding) const;
    void toggleStarterPacksCollapsed();

    std::shared_ptr<AppState> appState_;
    GestureRulesPageOptions options_;
    const TextMeasurer& measurer_;
    std::shared_ptr<RulesPageModel> model_;
    bool packsCollapsed_ = false;
    bool refreshing_ = false;
    double pillSlotWidth_ = 72;
    RulesPageLayoutResult layout_;

    KitLabel* title_ = nullptr;
    KitLabel* subtitle_ = nullptr;
    ModernGlassButton* addButton_ = nullptr;
    ModernGlassButton* moreButton_ = nullptr;
    ModernGlassButton* batchButton_ = nullptr;
    GlassPopupButton* profilePopUp_ = nullptr;
    ModernGlassButton* addProfileButton_ = nullptr;
    ModernGlassButton* removeProfileButton_ = nullptr;
    ModernGlassButton* profileInfoButton_ = nullptr;
    GlassTextField* searchField_ = nullptr;
    GlassPopupButton* learningPopUp_ = nullptr;
    ModernCardBox* conflictCard_ = nullptr;
    SymbolImageView* conflictIcon_ = nullptr;
    KitLabel* conflictLabel_ = nullptr;
    ModernGlassButton* conflictAction_ = nullptr;
    ModernCardBox* optimizerCard_ = nullptr;
    SymbolImageView* optimizerIcon_ = nullptr;
    KitLabel* optimizerLabel_ = nullptr;
    ModernGlassButton* optimizerAction_ = nullptr;
    QWidget* packsSection_ = nullptr;
    ModernCardBox* packsCapsule_ = nullptr;
    SymbolImageView* packsSparkle_ = nullptr;
    KitLabel* packsTitle_ = nullptr;
    ModernGlassButton* packsClearFilter_ = nullptr;
    ModernGlassButton* packsCollapse_ = nullptr;
    std::vector<StarterScenePackCard*> packCards_;
    ModernFilterSegmentBar* filterBar_ = nullptr;
    ModernCardBox* batchBar_ = nullptr;
    ModernGlassButton* batchSelectAll_ = nullptr;
    ModernGlassButton* batchDeselectAll_ = nullptr;
    ModernGlassButton* batchCopyToGlobal_ = nullptr;
    ModernGlassButton* batchDelete_ = nullptr;
    KitLabel* batchCount_ = nullptr;
    ModernCardBox* cardContainer_ = nullptr;
    // The list's least height: two rules.
    static constexpr double minimumListHeight = 12 + 2 * 78;
    ModernOverlayScrollView* pageScroll_ = nullptr;
    QWidget* document_ = nullptr;
    ModernOverlayScrollView* scroll_ = nullptr;
    QWidget* list_ = nullptr;
    std::vector<GestureRuleCard*> cards_;
    QWidget* emptyState_ = nullptr;
    KitLabel* emptyTitle_ = nullptr;
    KitLabel* emptySubtitle_ = nullptr;
    ModernGlassButton* emptyAdd_ = nullptr;
    ModernGlassButton* emptyMenuWizard_ = nullptr;
    ModernGlassButton* emptyGlobal_ = nullptr;
    SettingsSaveFeedback* strip_ = nullptr;
    QPointer<AIGestureWizardWindowController> aiWizardController_;
    std::unique_ptr<ApplicationPickerRequest> pickerRequest_ = std::make_unique<ApplicationPickerRequest>();
    QPointer<AppMenuBatchBindSheet> menuBatchSheet_;
    std::string aiWizardDraftIntent_;
};

} // namespace morvane::app
