/*
 * Declares a dialog that binds strokes to menu commands and the row widget that stands for one
 * command in it. The dialog holds the state in a shared AppMenuBatchBindModel. A row has no link
 * to that model: it is given its data and two callbacks through configure(), and a tick or a
 * chosen stroke leaves it through those callbacks. The accessors on both classes expose the child
 * widgets and the model themselves, not copies, so a change made through them takes effect on the
 * live sheet.
 */
#pragma once

#include "MorvaneApp/AppState/Menus/AppMenuBatchBindModel.hpp"

#include <QDialog>
#include <QRectF>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;

namespace morvane::app {

// Forward declarations are enough because these types appear below as pointers; code that calls
// into them has to include their own headers.
class AppMenuStateView;
class GlassPopupButton;
class GlassTextField;
class KitLabel;
class ModernBadgePill;
class ModernCardBox;
class ModernFilterSegmentBar;
class ModernGlassButton;
class ModernHairlineDivider;
class RecycledRowList;
class SymbolImageView;

// One command of the batch sheet: check box, cleaned title, menu path, its badges and, while
// ticked, the menu of strokes it may take. 54 high; placed by hand, y downward.
class AppMenuBatchRowCellView : public QWidget {
    Q_OBJECT
public:
    explicit AppMenuBatchRowCellView(QWidget* parent = nullptr);
    // Everything that varies from one command to the next arrives in this single call, the
    // callbacks included, so a caller cannot update the texts and forget who is told of a tick. An
    // assignedPattern of std::nullopt is distinct from an empty string.
    void configure(const RankedMenuCandidate& candidate, bool isSelected, const std::optional<std::string>& assignedPattern,
                   const std::vector<std::string>& strokeChoices, double width, std::function<void(bool)> onToggleSelected,
                   std::function<void(const std::string&)> onSelectPattern);
    void layoutRow(double width);

    QCheckBox* checkbox() const { return checkbox_; }
    KitLabel* titleLabel() const { return titleLabel_; }
    ModernBadgePill* frequentBadgePill() const { return frequentBadgePill_; }
    ModernBadgePill* actionBadgePill() const { return actionBadgePill_; }
    ModernBadgePill* boundBadgePill() const { return boundBadgePill_; }
    GlassPopupButton* strokePopUp() const { return strokePopUp_; }
    // A reference into the row: it lasts no longer than the row and shows new contents once the
    // vector is refilled.
    const std::vector<std::string>& patternOptions() const { return patternOptions_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // These pointers have no default value, unlike those of the sheet below, so the constructor
    // has to set them before layoutRow() or an accessor reads one.
    QCheckBox* checkbox_;
    KitLabel* titleLabel_;
    KitLabel* breadcrumbLabel_;
    ModernBadgePill* frequentBadgePill_;
    ModernBadgePill* actionBadgePill_;
    ModernBadgePill* boundBadgePill_;
    GlassPopupButton* strokePopUp_;
    ModernHairlineDivider* divider_;
    std::vector<std::string> patternOptions_;
    // Both are empty until assigned, and calling an empty std::function throws.
    std::function<void(bool)> onToggleSelected_;
    std::function<void(const std::string&)> onSelectPattern_;
    bool configuring_ = false;
    bool frequentWanted_ = false;
};

// The batch binding sheet: binds strokes to many menu commands of one application at once.
// 640 × 500, window-modal over the rules page's window (a centred window of its own without one).
class AppMenuBatchBindSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr double contentWidth = 640;
    static constexpr double contentHeight = 500;

    explicit AppMenuBatchBindSheet(AppMenuBatchBindModel::Options options, QWidget* parent = nullptr);
    ~AppMenuBatchBindSheet() override;

    // Shows the sheet over the window (first presentation: loads the catalog).
    void present(QWidget* hostWindow);
    // Goes to the model instead of calling close() on the dialog, so the model takes part in each
    // dismissal made this way.
    void dismissSheet() { model_->dismiss(); }

    // A const sheet still hands out a model that can be changed. The reference is valid while
    // model_ or another holder keeps the model alive.
    AppMenuBatchBindModel& model() const { return *model_; }
    RecycledRowList* table() const { return table_; }
    AppMenuStateView* stateView() const { return stateView_; }
    ModernGlassButton* commitButton() const { return commitButton_; }
    ModernGlassButton* skipButton() const { return skipButton_; }
    ModernGlassButton* selectRecommendedButton() const { return selectRecommendedButton_; }
    ModernGlassButton* clearSelectionButton() const { return clearSelectionButton_; }
    KitLabel* selectionSummaryLabel() const { return selectionSummaryLabel_; }
    KitLabel* errorLabel() const { return errorLabel_; }
    GlassTextField* searchField() const { return searchField_; }
    ModernFilterSegmentBar* filterBar() const { return filterBar_; }
    // Defined out of line because ModernCardBox is incomplete here, and the compiler needs its
    // full definition to convert the pointer to QWidget*.
    QWidget* offlineBanner() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Sees events just of objects on which this sheet was installed as a filter; returning true
    // keeps the event from the watched object.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildContentViews();
    void refresh();
    void layoutContent();

    // Shared ownership means the model can outlive the sheet if someone else holds it, so a
    // callback stored in it must not rely on the sheet still existing.
    std::shared_ptr<AppMenuBatchBindModel> model_;
    bool composing_ = false;
    bool closing_ = false;
    // The widget pointers start as null, so code that can run before they are built has something
    // to test.
    SymbolImageView* appIconView_ = nullptr;
    QLabel* appIconLabel_ = nullptr; // the application's own icon, when its desktop entry names one
    KitLabel* headerTitleLabel_ = nullptr;
    KitLabel* headerSubtitleLabel_ = nullptr;
    ModernGlassButton* refreshButton_ = nullptr;
    GlassTextField* searchField_ = nullptr;
    ModernFilterSegmentBar* filterBar_ = nullptr;
    ModernCardBox* offlineBannerView_ = nullptr;
    SymbolImageView* offlineIconView_ = nullptr;
    KitLabel* offlineLabel_ = nullptr;
    ModernCardBox* listCard_ = nullptr;
    RecycledRowList* table_ = nullptr;
    AppMenuStateView* stateView_ = nullptr;
    ModernHairlineDivider* footerDivider_ = nullptr;
    KitLabel* selectionSummaryLabel_ = nullptr;
    ModernGlassButton* selectRecommendedButton_ = nullptr;
    ModernGlassButton* clearSelectionButton_ = nullptr;
    KitLabel* errorLabel_ = nullptr;
    ModernGlassButton* skipButton_ = nullptr;
    ModernGlassButton* commitButton_ = nullptr;
};

} // namespace morvane::app
