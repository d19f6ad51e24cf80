#pragma once

#include "MorvaneApp/AppState/ClickTeachModel.hpp"
#include "MorvaneApp/AppState/Presentation/AppWindows.hpp"

#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QCheckBox;

namespace morvane::app {

class CloseScopePillView;
class EditorSegmentedControl;
class FirstKeysHold;
class GlassTextField;
class HUDRoundedGlassContainerView;
class KitLabel;
class ModernGlassButton;
class ModernStrokePill;
class ShortcutRecorderField;
class StudioCanvasView;
class SymbolImageView;

// Where the click-teach panel sits and how its bind face's header stacks. Screen placement is in
// window-server coordinates (origin top left, y down); the header's frames are the panel's own,
// origin bottom left, y up, applied through flippedToQt.
namespace ClickTeachLayout {
inline constexpr double width = 440;
inline constexpr double waitingWidth = 420;
inline constexpr double waitingHeight = 52;
inline constexpr double headerBase = 426;

// The banner: centred on the work area, its top 12 points below the work area's top.
QPointF waitingOrigin(const QRectF& visible);
// The card: its top-left corner 18 points right of and 12 below the click, kept 12 points inside
// the work area (the left and top margins win on a work area smaller than the card).
QPointF bindOrigin(QPointF click, QSizeF size, const QRectF& visible);
// A card whose height changed keeps its top edge, inside the work area.
QPointF resizedOrigin(QPointF topLeft, double height, const std::optional<QRectF>& visible);

struct HeaderInput {
    double badgeWidth = 0;         // 0 without a close scope
    double detailHeight = 0;       // the scope detail wrapped at its width
    double detailLineHeight = 15;  // one line of it
    double actionHeight = 0;       // the action line wrapped at 404 (0 when empty)
    double appHeight = 0;          // the application line wrapped at 404
    double titleHeight = 0;        // the title wrapped at 376
    double titleLineHeight = 0;    // one line of the title font with room for CJK
    double titleSampleHeight = 0;  // one line of "汉字Ag" in the title font
};
struct HeaderFrames {
    std::optional<QRectF> badge, detail, action, app;
    QRectF title, icon;
    double height = 0;
};
HeaderFrames header(const HeaderInput& input);
} // namespace ClickTeachLayout

// The click-teach panel: a click-through banner while the engine waits for the click, then a
// glass card beside the clicked point where the stroke is drawn, the name and shortcut edited,
// the scope chosen and the rule saved. The card takes the keyboard focus while it is up and gives
// it back to the window that had it.
class QtClickTeachHUDWindow final : public ClickTeachPanel {
public:
    explicit QtClickTeachHUDWindow(std::shared_ptr<PresentationLog> log);
    ~QtClickTeachHUDWindow() override;

    void configure(std::function<AppConfig()> readConfiguration, platform::NotificationCenter* center) override;
    void showWaiting() override;
    void presentBind(const CapturedClickAction& action, platform::Point near) override;
    void dismiss(bool notify) override;
    bool isPresenting() const override { return model_.isPresenting(); }

    // Who has the keyboard now, taking it, and giving it back (the X input focus in the program).
    std::function<std::uint32_t()> currentFocus;
    std::function<void(QWidget*)> takeFocus;
    std::function<void(std::uint32_t)> restoreFocus;
    // Puts the pop-ups of other programs that cover the card (the menu the taught click opened)
    // below it; answers how many moved.
    std::function<int(QWidget*)> lowerCoveringPopups;
    // Closes the menu the taught click opened in the given process while it holds the pointer and
    // the keyboard (the pad would get nothing until it closes); answers whether it asked the menu
    // to close.
    std::function<bool(platform::ProcessID)> closeOpenedMenu;
    // The screens as (frame, visible frame) pairs, the main one first (the live ones when empty).
    std::vector<std::pair<QRectF, QRectF>> screens;
    // Where the pointer is (window-server coordinates) for the banner's screen.
    std::function<QPointF()> pointerLocation;

    QWidget& view() { return *view_; }
    // Keeps the keys typed as the card shows from the window behind it until the card has the focus.
    FirstKeysHold& firstKeys() { return *firstKeys_; }
    const ClickTeachModel& model() const { return model_; }
    bool isOrderedIn() const { return orderedIn_; }
    bool takesClicks() const { return takesClicks_; }
    // Inputs as the widgets give them (tests and the gallery drive the panel through these).
    void strokeDidUpdate(const std::vector<platform::Point>& points);
    void saveClicked();
    void scopeChanged(int segment);
    void activationChanged(bool ticked);

private:
    void buildContent();
    void applyLocalizedTexts();
    void refreshActionPresentation(bool relayout);
    void refreshBindState();
    double layoutBindHeader(bool resizeWindow);
    void layoutLowerControls(double height);
    void applyAppearanceColors();
    void orderIn(bool takesClicks);
    void keepAbovePopups();
    QRectF workAreaUnder(QPointF point) const;
    void observeConfiguration(platform::NotificationCenter* center);

    ClickTeachModel model_;
    std::unique_ptr<QWidget> view_;
    HUDRoundedGlassContainerView* container_ = nullptr;
    QWidget* waitingHost_ = nullptr;
    QWidget* bindHost_ = nullptr;
    SymbolImageView* waitingIcon_ = nullptr;
    KitLabel* waitingTitle_ = nullptr;
    KitLabel* waitingHint_ = nullptr;
    SymbolImageView* bindIcon_ = nullptr;
    KitLabel* titleLabel_ = nullptr;
    CloseScopePillView* scopeBadge_ = nullptr;
    KitLabel* appLabel_ = nullptr;
    KitLabel* actionHint_ = nullptr;
    KitLabel* scopeDetailLabel_ = nullptr;
    GlassTextField* nameField_ = nullptr;
    ShortcutRecorderField* shortcutField_ = nullptr;
    EditorSegmentedControl* scopeControl_ = nullptr;
    QCheckBox* activationToggle_ = nullptr;
    StudioCanvasView* canvasView_ = nullptr;
    ModernStrokePill* patternPill_ = nullptr;
    KitLabel* suggestionLabel_ = nullptr;
    QWidget* conflictPlate_ = nullptr;
    KitLabel* conflictLabel_ = nullptr;
    ModernGlassButton* cancelButton_ = nullptr;
    ModernGlassButton* saveButton_ = nullptr;

    FirstKeysHold* firstKeys_ = nullptr;
    platform::NotificationCenter* center_ = nullptr;
    platform::NotificationCenter::Token configurationObserver_;
    std::uint32_t previousFocus_ = 0;
    bool orderedIn_ = false;
    bool takesClicks_ = false;
    bool prepared_ = false;
    bool applying_ = false;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

} // namespace morvane::app
