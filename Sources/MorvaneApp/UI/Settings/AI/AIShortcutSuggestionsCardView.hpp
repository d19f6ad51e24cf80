/*
 * Declares the widget that shows a ShortcutSuggestionsCardModel and passes the user's actions on
 * to it. Several public actions go straight to the model, while requests that concern other parts
 * of the app leave through std::function hooks that the card's owner fills in. The card shares
 * ownership of its model but holds the app state and the two controllers by weak pointer, so it
 * keeps none of those three alive. Frames are worked out by hand, with one layout routine taking a
 * flag for whether to apply them, and the height is offered to Qt as a function of the width.
 */
#pragma once

#include "MorvaneApp/AppState/AISettings/ShortcutSuggestionsCardModel.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "Platform/Host/NotificationCenter.hpp"

#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;

namespace morvane::app {

// Names are enough here because the header holds these types only through pointers. Code that
// calls into a widget returned by an accessor must include that widget's own header.
class ActivitySpinner;
class AppState;
class CandidateRowView;
class EditorSegmentedControl;
class KitLabel;
class ModernGlassButton;
class SemanticStatusBannerView;
class ShortcutConfirmationCardController;
class ShortcutLearningManagerWindowController;
class SymbolImageView;
class TonalSubsurfaceView;

// The card of the AI page that proposes repeated actions worth a mouse stroke: "To Add" and
// "Saved" lists of suggestion rows, their empty states, local-only mode, dismissals with undo, the
// AI's choice of strokes after a review of what is sent, and "Set Gesture" through the confirmation
// card with a one-step undo. Its height follows its width; the page lays it out at that height.
class AIShortcutSuggestionsCardView : public ModernCardBox {
    Q_OBJECT
public:
    // Both constructors take the state weakly, so passing it in does not extend its life, and it
    // has to be locked and tested at each use. The second form lets the caller supply the model's
    // Environment.
    explicit AIShortcutSuggestionsCardView(std::weak_ptr<AppState> state, QWidget* parent = nullptr);
    AIShortcutSuggestionsCardView(std::weak_ptr<AppState> state, ShortcutSuggestionsCardModel::Environment environment,
                                  QWidget* parent = nullptr);
    ~AIShortcutSuggestionsCardView() override;

    double fittingHeight(double width);
    // Returning true makes a Qt layout ask heightForWidth() for the height instead of relying on
    // the size hint alone.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // ---- Hooks ------------------------------------------------------------------------------------
    std::function<void(const ShortcutGestureCandidate&)> onOpenConfirmationCard;
    // The hooks start out empty. Calling an empty std::function throws std::bad_function_call, so
    // each one must be tested before it is called.
    std::function<void()> onOpenRecordManager;
    std::function<void()> onHeightChanged;
    std::function<void()> onNavigateToAIConfig;
    std::function<void()> onOpenKeyboardLearning;

    // ---- Actions (also the tests' entry points) -------------------------------------------------
    void reloadLocalCandidates() { model_->reloadLocalCandidates(); }
    // Like its neighbours, this forwards without testing model_, which has no default target. The
    // pointer therefore has to be set during construction, before any action can arrive.
    void requestAISuggestions() { model_->requestAISuggestions(); }
    void cancelActiveAIRequest() { model_->cancelActiveAIRequest(); }
    void undoLastSavedGesture() { model_->undoLastSavedGesture(); }
    void acceptCandidate(const ShortcutGestureCandidate& candidate);
    void addManualShortcut(const std::string& appBundleId, const std::string& appName, const std::string& title,
                           const ShortcutAction& shortcut);
    void openRecordManagerClicked();
    void statusActionClicked() { model_->statusActionClicked(); }

    // ---- Reading ----------------------------------------------------------------------------------
    ShortcutSuggestionsCardModel& model() const { return *model_; }
    // This is the live list, not a copy. Rows are made anew when the list changes, so fetch a row
    // again after a change rather than keeping its pointer.
    const std::vector<CandidateRowView*>& rowViews() const { return rowViews_; }
    EditorSegmentedControl* bucketSegmentedControl() const { return bucketSegmentedControl_; }
    ModernGlassButton* aiSortButton() const { return aiSortButton_; }
    ModernGlassButton* refreshButton() const { return refreshButton_; }
    ModernGlassButton* manualRecordButton() const { return manualRecordButton_; }
    QCheckBox* localOnlyCheckbox() const { return localOnlyCheckbox_; }
    SemanticStatusBannerView* statusBanner() const { return statusBanner_; }
    KitLabel* statusLabel() const { return statusLabel_; }
    ModernGlassButton* statusActionButton() const { return statusActionButton_; }
    TonalSubsurfaceView* emptyBox() const { return emptyBox_; }
    KitLabel* emptyTitleLabel() const { return emptyTitleLabel_; }
    KitLabel* emptyBodyLabel() const { return emptyBodyLabel_; }
    ModernGlassButton* emptyEnableLearningButton() const { return emptyEnableLearningButton_; }
    ModernGlassButton* emptyViewBoundButton() const { return emptyViewBoundButton_; }
    ModernGlassButton* emptyRecordButton() const { return emptyRecordButton_; }
    // Gives null when no confirmation card was recorded or when the recorded one is gone. A caller
    // that stores the result keeps the controller alive, so hold it briefly.
    std::shared_ptr<ShortcutConfirmationCardController> activeConfirmationCard() const { return activeConfirmationCard_.lock(); }
    std::shared_ptr<ShortcutLearningManagerWindowController> activeRecordManager() const { return activeRecordManager_.lock(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildCard();
    void observe();
    void modelChanged();
    void rebuildRows();
    void keepFocusOffCancellingControls(bool aiEnabled);
    void updateEmptyState();
    void refreshBucketSegments();
    // The flag comes first here, while CandidateRowView::layoutRow takes the width first. bool and
    // double convert to each other silently, so swapped arguments would still compile.
    double layoutContent(bool apply, double width);

    std::weak_ptr<AppState> state_;
    std::shared_ptr<ShortcutSuggestionsCardModel> model_;
    // Held by shared pointer so that a copy of the pointer can outlive the card itself.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // The AI button held the focus when a request disabled it; the card keeps it until the button is back.
    bool aiButtonFocusParked_ = false;
    std::weak_ptr<ShortcutConfirmationCardController> activeConfirmationCard_;
    std::weak_ptr<ShortcutLearningManagerWindowController> activeRecordManager_;
    platform::NotificationCenter* configurationCenter_ = nullptr;
    // Members are destroyed in reverse order of declaration, so these three tokens go before
    // alive_, model_ and state_. Keep them below those members if the order is changed.
    platform::NotificationCenter::Token configObserver_;
    platform::NotificationCenter::Token storeObserver_;
    platform::NotificationCenter::Token clickStoreObserver_;
    bool inLayout_ = false;

    QWidget* contentView_ = nullptr;
    SymbolImageView* titleIcon_ = nullptr;
    KitLabel* titleLabel_ = nullptr;
    KitLabel* subtitleLabel_ = nullptr;
    EditorSegmentedControl* bucketSegmentedControl_ = nullptr;
    ModernGlassButton* aiSortButton_ = nullptr;
    ModernGlassButton* refreshButton_ = nullptr;
    ModernGlassButton* manualRecordButton_ = nullptr;
    QCheckBox* localOnlyCheckbox_ = nullptr;
    ActivitySpinner* spinner_ = nullptr;
    SemanticStatusBannerView* statusBanner_ = nullptr;
    KitLabel* statusLabel_ = nullptr;
    ModernGlassButton* statusActionButton_ = nullptr;
    QWidget* rowsContainer_ = nullptr;
    // Plain pointers: clearing this vector does not delete any row widget.
    std::vector<CandidateRowView*> rowViews_;
    TonalSubsurfaceView* emptyBox_ = nullptr;
    SymbolImageView* emptyIconView_ = nullptr;
    KitLabel* emptyTitleLabel_ = nullptr;
    KitLabel* emptyBodyLabel_ = nullptr;
    ModernGlassButton* emptyEnableLearningButton_ = nullptr;
    ModernGlassButton* emptyViewBoundButton_ = nullptr;
    ModernGlassButton* emptyRecordButton_ = nullptr;
};

} // namespace morvane::app
