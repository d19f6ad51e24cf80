#pragma once

#include "MorvaneApp/AppState/Menus/AppMenuPickerModel.hpp"

#include <QRectF>
#include <QWidget>

class QLabel;

#include <functional>
#include <memory>
#include <optional>

namespace morvane::app {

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
class TextMeasurer;

// One command of the picker's list: its cleaned title, its menu path and a pill with its shortcut
// or "Menu Direct". 48 high; placed by hand, y downward.
class AppMenuPickerRowCellView : public QWidget {
    Q_OBJECT
public:
    explicit AppMenuPickerRowCellView(QWidget* parent = nullptr);
    void configure(const AppMenuItemEntry& entry, double width);
    void layoutRow(double width);
    void setSelected(bool selected);

    KitLabel* titleLabel() const { return titleLabel_; }
    KitLabel* breadcrumbLabel() const { return breadcrumbLabel_; }
    ModernBadgePill* badgePill() const { return badgePill_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    KitLabel* titleLabel_;
    KitLabel* breadcrumbLabel_;
    ModernBadgePill* badgePill_;
    ModernHairlineDivider* divider_;
    bool selected_ = false;
};

// The frames of the picker's content for its size and state (y downward), from measured heights.
struct AppMenuPickerLayout {
    QRectF refresh, popUp, icon, heading, search, filterBar, banner, bannerIcon, bannerLabel, list;
    bool bannerShown = false;
    static AppMenuPickerLayout compute(double width, double height, bool locked, double headingHeight, bool banner, double bannerLabelHeight);
};

// The app-menu picker: a popover that lists the running and configured applications, reads the
// chosen one's menus (live, from the saved snapshot, or after starting it in the background) and
// hands the picked command to its owner. 440 × 404, closed by a click outside, Escape or a pick.
class AppMenuPickerPopover : public QWidget {
    Q_OBJECT
public:
    static constexpr double contentWidth = 440;
    static constexpr double contentHeight = 404;

    // `chooseApplication`, when given, adds "Choose Another App…" to the pop-up.
    using ApplicationChooser = std::function<void(std::function<void(std::optional<std::pair<std::string, std::string>>)>)>;
    AppMenuPickerPopover(AppMenuPickerModel::Options options, ApplicationChooser chooseApplication = {}, QWidget* parent = nullptr);
    ~AppMenuPickerPopover() override;

    std::function<void(const AppMenuItemEntry&, const std::optional<AppMenuPickerModel::AppOption>&)> onSelectEntry;

    // Shows the popover below the anchor (above when there is no room), as a popup window.
    void presentRelativeTo(QWidget* anchor);
    void closePopover();

    AppMenuPickerModel& model() const { return *model_; }
    GlassPopupButton* appPopUp() const { return appPopUp_; }
    GlassTextField* searchField() const { return searchField_; }
    RecycledRowList* table() const { return table_; }
    KitLabel* stateTitleLabel() const { return stateTitleLabel_; }
    ModernGlassButton* statePrimaryButton() const { return statePrimaryButton_; }
    ModernGlassButton* stateSecondaryButton() const { return stateSecondaryButton_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void rebuildAppPopUp();
    void refresh();
    void layoutContent();
    void layoutStateContainer();

    std::shared_ptr<AppMenuPickerModel> model_;
    ApplicationChooser chooseApplication_;
    const TextMeasurer& measurer_;
    bool composing_ = false;
    bool rebuildingPopUp_ = false;
    bool escapeClosedList_ = false; // the Escape now arriving closed the application list
    SymbolImageView* appIconView_ = nullptr;
    QLabel* appIconLabel_ = nullptr; // the application's own icon, when its desktop entry names one
    KitLabel* lockedAppTitleLabel_ = nullptr;
    GlassPopupButton* appPopUp_ = nullptr;
    ModernGlassButton* refreshButton_ = nullptr;
    GlassTextField* searchField_ = nullptr;
    ModernFilterSegmentBar* filterBar_ = nullptr;
    ModernCardBox* offlineBannerView_ = nullptr;
    SymbolImageView* offlineIconView_ = nullptr;
    KitLabel* offlineLabel_ = nullptr;
    RecycledRowList* table_ = nullptr;
    QWidget* stateContainer_ = nullptr;
    QWidget* loadingSpinner_ = nullptr;
    SymbolImageView* stateIconView_ = nullptr;
    KitLabel* stateTitleLabel_ = nullptr;
    KitLabel* stateSubtitleLabel_ = nullptr;
    ModernGlassButton* statePrimaryButton_ = nullptr;
    ModernGlassButton* stateSecondaryButton_ = nullptr;
};

} // namespace morvane::app
