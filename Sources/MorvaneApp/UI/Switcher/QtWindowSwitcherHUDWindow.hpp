#pragma once

#include "MorvaneApp/AppState/Switcher/WindowSwitcherHUDWindow.hpp"

#include <QAccessible>
#include <QImage>
#include <QRectF>
#include <QWidget>

#include <array>
#include <deque>
#include <optional>
#include <unordered_map>

class QLineEdit;

namespace morvane::app {

class ModernGlassButton;

// The switcher panel on screen: a frameless panel above every window and on every desktop that
// never takes the focus, except while its search field needs the keyboard (an input method needs
// real focus), when it takes the input focus and gives it back afterwards. Draws what its model
// holds: the header with the search pill, the filter pills, cards or rows, the detail pane, the
// state view and the footer.
class QtWindowSwitcherHUDWindow final : public QWidget, public WindowSwitcherHUDWindow {
    Q_OBJECT
public:
    QtWindowSwitcherHUDWindow();
    ~QtWindowSwitcherHUDWindow() override;

    bool isVisible() const override { return QWidget::isVisible(); }
    void orderOut() override;
    void orderFrontRegardless() override;
    // Lays the panel out for a screen of that visible frame (window-server coordinates), without
    // showing it: for renders.
    void layoutForScreen(const QRectF& visibleFrame);
    const WindowSwitcherLayoutMetrics& metrics() const { return metrics_; }
    // The header row of the last layout pass; its spans start at the left margin, 6 below the top.
    const WindowSwitcherHeaderLayout& headerLayout() const { return header_; }
    // The search pill on the panel (origin top-left); empty while it is not shown.
    QRectF searchPillFrame() const { return searchRect_; }
    // The filter strip's visible part on the panel; empty while it is not shown.
    QRectF filterStripFrame() const { return stripRect_; }
    // Row frames in panel coordinates (origin top-left), in item order.
    const std::vector<QRectF>& rowFrames() const { return rowFrames_; }
    QLineEdit* searchField() const { return search_; }
    // Re-applies the colours of the current appearance (light or dark) and repaints.
    void refreshAppearance();
    // The entries' accessibility elements (registered with Qt), in item order; rebuilt with the items.
    const std::vector<QAccessible::Id>& accessibleRows() const { return accessibleRows_; }
    // Where an entry is on screen, clipped to the visible list (empty when scrolled away).
    QRectF rowScreenRect(std::size_t row) const;
    // An assistive tool's press of an entry: as a click on it.
    void pressRowForAccessibility(std::size_t row);

    // The painted controls besides the entries, for assistive tools: a row's close and minimise
    // buttons, the search's clear button and the filter strip's arrows.
    enum class PaintedControl { rowClose, rowMinimize, clearSearch, scrollLeft, scrollRight };
    // Where the control is drawn on screen; empty while it is not drawn.
    QRectF controlScreenRect(PaintedControl control, std::size_t row = 0) const;
    // An arrow at the end of its strip is drawn faded and does nothing.
    bool controlEnabled(PaintedControl control) const;
    // An assistive tool's press of the control: as a click on it.
    void pressControlForAccessibility(PaintedControl control, std::size_t row = 0);
    // The accessibility elements of a window row's two buttons (made when first asked for, with
    // the row's), and those of the panel's controls drawn now (the clear button, the arrows).
    QAccessibleInterface* rowControlAccessible(std::size_t row, int index);
    std::vector<QAccessibleInterface*> shownPanelControls() const;
    // The search pill's tip: what to type, or how to clear what was typed.
    QString searchPillToolTip() const;

protected:
    void viewRefresh(const Refresh& refresh) override;
    void viewRowFlagsChanged(const std::vector<std::size_t>& rows) override;
    void viewRevealSelection() override;
    Hit viewHitTest(platform::Point screenPoint) const override;
    void viewSetSearchFocus(bool focused) override;
    void viewThumbnailChanged(platform::WindowID) override { QWidget::update(); }
    platform::Point viewPointerLocation() const override;
    void viewIconCachePurge() override;
    void viewApplicationIconsChanged() override;

    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct Pill {
        std::optional<std::string> id;
        QString title;
        QRectF frame;
    };
    QRectF targetVisibleFrame() const;
    void layoutPanel(bool reposition);
    void applyOutline();
    QRectF pillOnPanel(std::size_t index) const;
    void tileItems();
    void layoutStateView();
    void layoutDetailButtons();
    void rebuildPills();
    QImage appIcon(const WindowSwitcherItem& item);
    std::optional<std::size_t> rowAt(QPointF local) const;
    QRectF closeButtonRect(std::size_t row) const;
    QRectF minimizeButtonRect(std::size_t row) const;
    bool buttonsShown(std::size_t row) const;
    void paintRow(QPainter& p, std::size_t row, bool dark);
    void paintDetailPane(QPainter& p, bool dark);
    void paintHeader(QPainter& p, bool dark);
    void paintFooter(QPainter& p, bool dark);
    // The footer's hint lines for a panel width, and its height (the divider to the bottom edge),
    // measured with the fonts it is drawn in.
    struct FooterLayout {
        std::vector<std::string> hintLines;
        double height = 52;
    };
    FooterLayout footerLayout(double panelWidth) const;

    WindowSwitcherLayoutMetrics metrics_;
    WindowSwitcherHeaderLayout header_;
    QRectF bodyRect_, contentRect_, detailRect_, stripRect_, searchRect_, clearRect_, stepLeftRect_, stepRightRect_;
    double stripOffset_ = 0;
    // The strip's arrow under the pointer (-1 left, +1 right, 0 none): an enabled one lights up.
    int hoveredStep_ = 0;
    // The last layout pass showed the loading, empty or failure view.
    bool wasShowingPlaceholderState_ = false;
    double stripContentWidth_ = 0;
    std::vector<QRectF> rowFrames_;
    std::vector<QAccessible::Id> accessibleRows_;
    // Per row its close and minimise buttons' elements, 0 until asked for.
    std::vector<std::array<QAccessible::Id, 2>> accessibleRowControls_;
    // The clear button and the two arrows.
    std::array<QAccessible::Id, 3> accessiblePanelControls_{};
    void rebuildAccessibleRows();
    void deleteAccessibleRows();
    void clearSearchByButton();
    void stepStrip(int direction);
    bool stepEnabled(bool left) const;
    double scrollOffset_ = 0;
    double contentHeight_ = 0;
    std::vector<Pill> pills_;
    QLineEdit* search_ = nullptr;
    ModernGlassButton* statePrimary_ = nullptr;
    ModernGlassButton* stateSecondary_ = nullptr;
    ModernGlassButton* stateClose_ = nullptr;
    ModernGlassButton* detailActivate_ = nullptr;
    ModernGlassButton* detailMinimize_ = nullptr;
    ModernGlassButton* detailClose_ = nullptr;
    std::optional<QRectF> forcedScreen_;
    // Press state of a row.
    std::optional<std::size_t> pressedRow_;
    std::optional<QPointF> pressScreenPoint_;
    std::optional<std::size_t> middlePressedRow_;
    // The window that had the input focus before the search took it.
    std::uint32_t previousFocus_ = 0;
    bool applyingQuery_ = false;
    std::unordered_map<std::string, QImage> iconCache_;
    std::deque<std::string> iconCacheOrder_;
};

} // namespace morvane::app
