#pragma once

#include "MorvaneApp/AppState/Settings/ListeningPresentation.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"

#include <QLineEdit>
#include <QWidget>

#include <functional>

namespace morvane::app {

class KitLabel;
class SymbolImageView;

// The theme colour of a listening tint (status pill dot, health card chip and badge).
KitColor statusTintColor(StatusTint tint);

// The background of the settings window's detail area.
class SettingsContentCanvasView : public QWidget {
public:
    explicit SettingsContentCanvasView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};

// The capsule behind a selected sidebar row or the more button.
class SidebarSelectionCapsuleView : public QWidget {
public:
    explicit SidebarSelectionCapsuleView(QWidget* parent = nullptr);
    bool isSelectedState() const { return selected_; }
    void setSelectedState(bool selected);
    QColor fillColor() const;
    // 0.5 points with increased contrast while selected, else none.
    double borderWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool selected_ = false;
};

// The look of a row or the more button: selected or not, in an active window or not.
struct SidebarRowLook {
    KitColor iconTint;
    KitColor titleColor;
    bool semiboldTitle = false;
    static SidebarRowLook of(bool selected, bool active);
};

// One sidebar navigation row (38 points high): capsule, icon, title.
class SidebarPrimaryRowView : public QWidget {
public:
    explicit SidebarPrimaryRowView(QWidget* parent = nullptr);
    void configure(const QString& title, const QString& symbolName, bool isSelected, bool isEmphasized);
    SidebarSelectionCapsuleView* capsule() const { return capsule_; }
    SymbolImageView* iconView() const { return icon_; }
    KitLabel* titleLabel() const { return title_; }
    std::function<void()> onClick;
    // Up (-1) or down (+1) from the keyboard while the row has the focus.
    std::function<void(int delta)> onArrow;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    SidebarSelectionCapsuleView* capsule_;
    SymbolImageView* icon_;
    KitLabel* title_;
};

// The compact search field of the sidebar. Arrow keys, Return and Escape go to `onCommand` first
// (it answers whether it handled them); while an input method composes they stay the editor's.
class SidebarSearchField : public QLineEdit {
public:
    enum class Command { moveDown, moveUp, insertNewline, cancel };
    explicit SidebarSearchField(QWidget* parent = nullptr);
    std::function<bool(Command)> onCommand;
    bool isComposing() const { return !preedit_.isEmpty(); }
    QColor fillColor() const;
    QColor borderColor() const;
    double borderWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyAppearance();
    QString preedit_;
};

} // namespace morvane::app
