#pragma once

#include "MorvaneApp/AppState/Learning/ShortcutCardModel.hpp"
#include "MorvaneCore/Learning/ShortcutSuggestionTypes.hpp"
#include "Platform/Geometry.hpp"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvane::app {

class AppState;
class CloseScopePillView;
class EditorSegmentedControl;
class GestureDemoView;
class GesturePracticeCanvasView;
class GlassTextField;
class KitLabel;
class ModernCardBox;
class ModernGlassButton;
class ModernStrokePill;
class StudioCanvasView;

// The card that turns one learned shortcut into a mouse stroke: it shows what was learned,
// proposes a stroke (watch it, practise it, redraw it or take another), checks it against the
// rules and saves it into the application's or the global profile. Closes once.
//
// Owners: close the card they opened before, construct, set onSaved / onDismiss, keep the
// shared_ptr until onDismiss, then present(parent).
class ShortcutConfirmationCardController : public std::enable_shared_from_this<ShortcutConfirmationCardController> {
public:
    enum class StageTab { demo = 0, practice = 1, redraw = 2 };

    // Where the card reads and writes the configuration. `read` answers none once the
    // application state is gone; then the card does nothing any more.
    struct Environment {
        std::function<std::optional<AppConfig>()> read;
        std::function<std::optional<ConfigurationEditError>(const AppConfig& expected, const AppConfig& candidate)> compareAndSave;
        std::function<void(const std::string& feedbackKey)> recordAccepted;
        // Through the application state: its stored configuration, its checked whole commit
        // (applied at once on success) and the learning store's feedback.
        static Environment live(std::weak_ptr<AppState> state);
    };

    ShortcutConfirmationCardController(std::weak_ptr<AppState> state, ShortcutGestureCandidate candidate);
    ShortcutConfirmationCardController(Environment environment, ShortcutGestureCandidate candidate);
    ~ShortcutConfirmationCardController();
    ShortcutConfirmationCardController(const ShortcutConfirmationCardController&) = delete;
    ShortcutConfirmationCardController& operator=(const ShortcutConfirmationCardController&) = delete;

    std::function<void(const SavedShortcutGestureReceipt&)> onSaved;
    std::function<void()> onDismiss;

    // A window-modal sheet of a visible parent, else a centred window of its own.
    void present(QWidget* parent);
    void closeCard();

    // ---- Inspection (tests, gallery) -----------------------------------------------------------
    QWidget* window() const { return window_.get(); }
    const ShortcutGestureCandidate& candidate() const { return candidate_; }
    const std::string& selectedPattern() const { return selectedPattern_; }
    bool saveToApp() const { return saveToApp_; }
    StageTab currentTab() const { return currentTab_; }
    bool isClosed() const { return didNotifyDismiss_; }
    const std::optional<std::string>& saveErrorMessage() const { return saveErrorMessage_; }
    std::vector<std::string> chipIdentifiers() const;
    std::optional<std::string> emphasizedChip() const;

    // ---- The card's actions --------------------------------------------------------------------
    void selectStage(StageTab tab);
    void selectScope(bool onlyInApp);
    void chooseChip(const std::string& identifier);
    void pickFreeStroke();
    void setAllowOverwrite(bool allowed);
    void setName(const QString& name);
    void evaluateRedrawStroke(const std::vector<platform::Point>& points);
    void saveClicked();
    void cancelClicked() { closeCard(); }

private:
    void buildCard();
    void buildInfoCard(QWidget* window);
    void buildStrokeStage(QWidget* window);
    void buildConflictAndButtons(QWidget* window);
    void refreshCard();
    void adoptPattern(const std::string& pattern);
    void rebuildAltPatternButtons();
    void updateAltPatternSelection();
    void layoutConflictMessage(bool checkShown, bool buttonShown);
    GestureRule makePreviewRule() const;

    Environment environment_;
    ShortcutGestureCandidate candidate_;
    std::optional<CloseTargetScope> closeScope_;
    std::string selectedPattern_;
    bool saveToApp_ = false;
    bool allowOverwriteTargetConflict_ = false;
    StageTab currentTab_ = StageTab::demo;
    bool isSaving_ = false;
    bool didNotifyDismiss_ = false;
    std::optional<std::string> saveErrorMessage_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    std::unique_ptr<QWidget> window_;
    double contentHeight_ = 636;
    KitLabel* headerTitle_ = nullptr;
    KitLabel* appValueLabel_ = nullptr;
    CloseScopePillView* scopeBadge_ = nullptr;
    KitLabel* scopeDetailLabel_ = nullptr;
    KitLabel* sourceValueLabel_ = nullptr;
    KitLabel* ambiguityBanner_ = nullptr;
    GlassTextField* nameField_ = nullptr;
    QWidget* shortcutBadgesHost_ = nullptr;
    EditorSegmentedControl* scopeControl_ = nullptr;
    ModernStrokePill* patternPill_ = nullptr;
    QWidget* altPatternButtonsHost_ = nullptr;
    std::vector<ModernGlassButton*> altPatternButtons_;
    EditorSegmentedControl* stageTabControl_ = nullptr;
    GestureDemoView* demoView_ = nullptr;
    GesturePracticeCanvasView* practiceCanvas_ = nullptr;
    StudioCanvasView* redrawCanvas_ = nullptr;
    KitLabel* stageStatusLabel_ = nullptr;
    ModernCardBox* conflictCard_ = nullptr;
    KitLabel* conflictLabel_ = nullptr;
    ModernGlassButton* switchPatternBtn_ = nullptr;
    QWidget* overwriteCheck_ = nullptr;
    ModernGlassButton* cancelButton_ = nullptr;
    ModernGlassButton* saveButton_ = nullptr;
};

// The one card open at a time, for owners that keep no card of their own (the status menu, the
// General page, the manager window, the suggestions card). Closes the card opened before.
namespace ShortcutLearningWindows {
std::shared_ptr<ShortcutConfirmationCardController> presentShortcutGestureCard(
    std::weak_ptr<AppState> state, const ShortcutGestureCandidate& candidate, QWidget* parent,
    std::function<void(const SavedShortcutGestureReceipt&)> onSaved = {});
// The card currently open (none after it closed).
std::shared_ptr<ShortcutConfirmationCardController> activeShortcutGestureCard();
} // namespace ShortcutLearningWindows

} // namespace morvane::app
