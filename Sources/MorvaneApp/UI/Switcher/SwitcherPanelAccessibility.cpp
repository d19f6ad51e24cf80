/*
 * Exposes the painted parts of the switcher panel to assistive tools through Qt's accessibility
 * interfaces. The panel element joins its real child widgets, the painted controls shown now and
 * the entries into one child list, and an entry in turn offers its two buttons as children. Row
 * and control elements hold only a guarded panel pointer and an index or control kind, so text,
 * place and state are read from the panel at each call. Presses travel back to the panel, which
 * treats them as clicks.
 */
#include "MorvaneApp/UI/Switcher/SwitcherPanelAccessibility.hpp"
#include "MorvaneApp/UI/Common/AccessibleFactory.hpp"

#include "MorvaneApp/UI/Switcher/QtWindowSwitcherHUDWindow.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Switcher/WindowSwitcherIntelligence.hpp"

namespace morvane::app {

// An element whose row has gone gives an empty string instead of indexing past the items.
std::string SwitcherRowAccessible::identifier() const {
    if (!isValid()) return {};
    return "switcher.item." + panel_->items()[row_].id();
}

// The guarded pointer turns null when the panel is destroyed, and the row must exist both in the
// items and in the laid-out frames. With two rows, an element for row 2 is invalid.
bool SwitcherRowAccessible::isValid() const { return panel_ && row_ < panel_->items().size() && row_ < panel_->rowFrames().size(); }

QWindow* SwitcherRowAccessible::window() const { return panel_ ? panel_->windowHandle() : nullptr; }

QAccessibleInterface* SwitcherRowAccessible::parent() const {
    return panel_ ? QAccessible::queryAccessibleInterface(panel_.data()) : nullptr;
}

QString SwitcherRowAccessible::text(QAccessible::Text t) const {
    if (!isValid() || t != QAccessible::Name) return {};
    return QString::fromStdString(WindowSwitcherHUDWindow::accessibilityLabel(panel_->items()[row_]));
}

// Rounds outwards to whole pixels, so the rectangle covers the whole drawn row: edges at 10.4 and
// 20.6 become 10 and 21.
QRect SwitcherRowAccessible::rect() const {
    if (!isValid()) return {};
    return panel_->rowScreenRect(row_).toAlignedRect();
}

QAccessible::State SwitcherRowAccessible::state() const {
    QAccessible::State s;
    if (!isValid()) {
        s.invalid = true;
        return s;
    }
    s.selectable = true;
    // The row is cast to the signed type, so a negative selected index matches no row.
    s.selected = panel_->selectedIndex() == static_cast<std::int64_t>(row_);
    // A row scrolled out of the list stays among the panel's children and is only marked
    // invisible.
    s.invisible = panel_->rowScreenRect(row_).isEmpty();
    return s;
}

// An entry with window ID 0 has no window to close or minimise, so it has no child buttons.
int SwitcherRowAccessible::childCount() const { return isValid() && panel_->items()[row_].windowID != 0 ? 2 : 0; }

QAccessibleInterface* SwitcherRowAccessible::child(int index) const {
    return index >= 0 && index < childCount() ? panel_->rowControlAccessible(row_, index) : nullptr;
}

// Compares pointers, which works because the panel makes a button's element on first request and
// keeps it. Asking here can therefore create both elements.
int SwitcherRowAccessible::indexOfChild(const QAccessibleInterface* child) const {
    for (int i = 0; i < childCount(); ++i) {
        if (panel_->rowControlAccessible(row_, i) == child) return i;
    }
    return -1;
}

// The cast matters: the action interface is a second base at its own address, and Qt turns the
// returned void pointer straight back into that type.
void* SwitcherRowAccessible::interface_cast(QAccessible::InterfaceType type) {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
}

void SwitcherRowAccessible::doAction(const QString& actionName) {
    if (actionName == pressAction() && isValid()) panel_->pressRowForAccessibility(row_);
}

std::string SwitcherControlAccessible::identifier() const {
    if (!isValid()) return {};
    switch (control_) {
    case Control::rowClose: return "switcher.item.close." + panel_->items()[row_].id();
    case Control::rowMinimize: return "switcher.item.min." + panel_->items()[row_].id();
    case Control::clearSearch: return "switcher.hud.searchClear";
    case Control::scrollLeft:
    case Control::scrollRight: return {};
    }
    return {};
}

// Only row buttons depend on the row. The clear button and the arrows ignore it and stay valid
// with an empty item list.
bool SwitcherControlAccessible::isValid() const { return panel_ && (!isRowControl() || row_ < panel_->items().size()); }

QWindow* SwitcherControlAccessible::window() const { return panel_ ? panel_->windowHandle() : nullptr; }

QAccessibleInterface* SwitcherControlAccessible::parent() const {
    if (!panel_) return nullptr;
    // The parent is the entry's registered element, matching the tree that the entry's child()
    // describes. Without one, the panel itself stands in.
    if (isRowControl() && row_ < panel_->accessibleRows().size()) return QAccessible::accessibleInterface(panel_->accessibleRows()[row_]);
    return QAccessible::queryAccessibleInterface(panel_.data());
}

QString SwitcherControlAccessible::text(QAccessible::Text t) const {
    if (!isValid() || (t != QAccessible::Name && t != QAccessible::Description)) return {};
    // Call this for the row buttons only: it indexes the items, and isValid() has checked the row
    // for those two controls alone.
    const auto titled = [&](const char* key) {
        return QString::fromStdString(L10n::tr(key, WindowSwitcherIntelligence::distillTitle(panel_->items()[row_]).primaryTitle));
    };
    switch (control_) {
    case Control::rowClose: return titled("switcher.a11y.close_window_fmt");
    case Control::rowMinimize:
        return titled(panel_->items()[row_].isMinimized ? "switcher.a11y.restore_window_fmt" : "switcher.a11y.minimize_window_fmt");
    case Control::clearSearch: return QString::fromStdString(L10n::tr("switcher.a11y.clear_search"));
    case Control::scrollLeft: return QString::fromStdString(L10n::tr("switcher.a11y.scroll_left"));
    case Control::scrollRight: return QString::fromStdString(L10n::tr("switcher.a11y.scroll_right"));
    }
    return {};
}

QRect SwitcherControlAccessible::rect() const {
    if (!isValid()) return {};
    return panel_->controlScreenRect(control_, row_).toAlignedRect();
}

QAccessible::State SwitcherControlAccessible::state() const {
    QAccessible::State s;
    if (!isValid()) {
        s.invalid = true;
        return s;
    }
    s.invisible = panel_->controlScreenRect(control_, row_).isEmpty();
    s.disabled = !panel_->controlEnabled(control_);
    return s;
}

void* SwitcherControlAccessible::interface_cast(QAccessible::InterfaceType type) {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
}

void SwitcherControlAccessible::doAction(const QString& actionName) {
    // Checks again whether the control is enabled, since an arrow may have reached its end after
    // the tool last read the state.
    if (actionName == pressAction() && isValid() && panel_->controlEnabled(control_)) panel_->pressControlForAccessibility(control_, row_);
}

SwitcherPanelAccessible::SwitcherPanelAccessible(QtWindowSwitcherHUDWindow* panel) : QAccessibleWidget(panel, QAccessible::Window) {}

QtWindowSwitcherHUDWindow* SwitcherPanelAccessible::panel() const { return static_cast<QtWindowSwitcherHUDWindow*>(widget()); }

// Children: the real widgets, the painted controls drawn now, then the entries.
int SwitcherPanelAccessible::childCount() const {
    return QAccessibleWidget::childCount() + static_cast<int>(panel()->shownPanelControls().size() + panel()->accessibleRows().size());
}

// Walks the three groups in order. With 3 widgets, 1 control and 5 entries, index 3 is the
// control, 4 to 8 are the entries and 9 gives null. childCount() and indexOfChild() must keep the
// same order.
QAccessibleInterface* SwitcherPanelAccessible::child(int index) const {
    const int widgets = QAccessibleWidget::childCount();
    // Must come before the next test, which would otherwise pass a negative index on to the base
    // class.
    if (index < 0) return nullptr;
    if (index < widgets) return QAccessibleWidget::child(index);
    const auto controls = panel()->shownPanelControls();
    const auto at = static_cast<std::size_t>(index - widgets);
    if (at < controls.size()) return controls[at];
    const auto& rows = panel()->accessibleRows();
    const auto row = at - controls.size();
    return row < rows.size() ? QAccessible::accessibleInterface(rows[row]) : nullptr;
}

int SwitcherPanelAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const int widgets = QAccessibleWidget::childCount();
    const auto controls = panel()->shownPanelControls();
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (controls[i] == child) return widgets + static_cast<int>(i);
    }
    const auto& rows = panel()->accessibleRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (QAccessible::accessibleInterface(rows[i]) == child) return widgets + static_cast<int>(controls.size() + i);
    }
    // Neither a control nor an entry, so the base class looks among the real widgets, whose
    // indices come first and need no offset.
    return QAccessibleWidget::indexOfChild(child);
}

void SwitcherPanelAccessible::install() {
    installAccessibleFactoryOnce<QtWindowSwitcherHUDWindow, SwitcherPanelAccessible>();
}

} // namespace morvane::app
