#pragma once

#include <QAccessibleWidget>
#include <QPointer>

#include <cstddef>
#include <string>

namespace morvane::app {

class QtWindowSwitcherHUDWindow;

// The switcher panel's painted entries as accessibility elements: each a button named as its
// tool tip reads (application, title, state), selected while it is the selection, pressed to
// switch to its window. The panel lists them after its real child widgets.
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
    QPointer<QtWindowSwitcherHUDWindow> panel_;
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
