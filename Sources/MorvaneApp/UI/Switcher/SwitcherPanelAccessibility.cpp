#include "MorvaneApp/UI/Switcher/SwitcherPanelAccessibility.hpp"
#include "MorvaneApp/UI/Common/AccessibleFactory.hpp"

#include "MorvaneApp/UI/Switcher/QtWindowSwitcherHUDWindow.hpp"

namespace morvane::app {

std::string SwitcherRowAccessible::identifier() const {
    if (!isValid()) return {};
    return "switcher.item." + panel_->items()[row_].id();
}

bool SwitcherRowAccessible::isValid() const { return panel_ && row_ < panel_->items().size() && row_ < panel_->rowFrames().size(); }

QWindow* SwitcherRowAccessible::window() const { return panel_ ? panel_->windowHandle() : nullptr; }

QAccessibleInterface* SwitcherRowAccessible::parent() const {
    return panel_ ? QAccessible::queryAccessibleInterface(panel_.data()) : nullptr;
}

QString SwitcherRowAccessible::text(QAccessible::Text t) const {
    if (!isValid() || t != QAccessible::Name) return {};
    return QString::fromStdString(WindowSwitcherHUDWindow::accessibilityLabel(panel_->items()[row_]));
}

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
    s.selected = panel_->selectedIndex() == static_cast<std::int64_t>(row_);
    s.invisible = panel_->rowScreenRect(row_).isEmpty();
    return s;
}

void* SwitcherRowAccessible::interface_cast(QAccessible::InterfaceType type) {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
}

void SwitcherRowAccessible::doAction(const QString& actionName) {
    if (actionName == pressAction() && isValid()) panel_->pressRowForAccessibility(row_);
}

SwitcherPanelAccessible::SwitcherPanelAccessible(QtWindowSwitcherHUDWindow* panel) : QAccessibleWidget(panel, QAccessible::Window) {}

QtWindowSwitcherHUDWindow* SwitcherPanelAccessible::panel() const { return static_cast<QtWindowSwitcherHUDWindow*>(widget()); }

int SwitcherPanelAccessible::childCount() const {
    return QAccessibleWidget::childCount() + static_cast<int>(panel()->accessibleRows().size());
}

QAccessibleInterface* SwitcherPanelAccessible::child(int index) const {
    const int widgets = QAccessibleWidget::childCount();
    if (index < widgets) return QAccessibleWidget::child(index);
    const auto& rows = panel()->accessibleRows();
    const auto row = static_cast<std::size_t>(index - widgets);
    return row < rows.size() ? QAccessible::accessibleInterface(rows[row]) : nullptr;
}

int SwitcherPanelAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const auto& rows = panel()->accessibleRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (QAccessible::accessibleInterface(rows[i]) == child) return QAccessibleWidget::childCount() + static_cast<int>(i);
    }
    return QAccessibleWidget::indexOfChild(child);
}

void SwitcherPanelAccessible::install() {
    installAccessibleFactoryOnce<QtWindowSwitcherHUDWindow, SwitcherPanelAccessible>();
}

} // namespace morvane::app
