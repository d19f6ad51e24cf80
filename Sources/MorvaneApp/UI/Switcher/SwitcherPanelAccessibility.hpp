#pragma once

#include "MorvaneApp/UI/Switcher/QtWindowSwitcherHUDWindow.hpp"

#include <QAccessibleWidget>
#include <QPointer>

#include <cstddef>
#include <string>

namespace morvane::app {

// The switcher panel's painted entries as accessibility elements: each a button named as its
// tool tip reads (application, title, state), selected while it is the selection, pressed to
// switch to its window, with its close and minimise buttons as its children when it is a window.
// The panel lists them after its real child widgets and the painted controls it draws.
class SwitcherRowAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    SwitcherRowAccessible(QtWindowSwitcherHUDWindow* panel, std::size_t row) : panel_(panel), row_(row) {}

    // "switcher.item." and the entry's id: names the entry to the program's own tests (the
    // desktop's accessibility bus has no place for it).
    std::string identifier() const;

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<QtWindowSwitcherHUDWindow> panel_;
    std::size_t row_;
};

// A painted control as an accessibility element: a button named by what it does ("Close window:
// …", "Clear search text", "Scroll app filters left"), where it is drawn (invisible while it is
// not), unavailable where it would do nothing, pressed as a click on it.
class SwitcherControlAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    using Control = QtWindowSwitcherHUDWindow::PaintedControl;
    SwitcherControlAccessible(QtWindowSwitcherHUDWindow* panel, Control control, std::size_t row = 0)
        : panel_(panel), control_(control), row_(row) {}

    Control control() const { return control_; }
    // "switcher.item.close." or "switcher.item.min." and the entry's id, "switcher.hud.searchClear";
    // empty for the arrows.
    std::string identifier() const;

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    bool isRowControl() const { return control_ == Control::rowClose || control_ == Control::rowMinimize; }
    QPointer<QtWindowSwitcherHUDWindow> panel_;
    Control control_;
    std::size_t row_;
};

class SwitcherPanelAccessible final : public QAccessibleWidget {
public:
    explicit SwitcherPanelAccessible(QtWindowSwitcherHUDWindow* panel);
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

    // Makes Qt describe every switcher panel with this class; once per process.
    static void install();

private:
    QtWindowSwitcherHUDWindow* panel() const;
};

} // namespace morvane::app
