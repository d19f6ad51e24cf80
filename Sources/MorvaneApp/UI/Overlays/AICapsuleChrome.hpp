#pragma once

#include <QLineEdit>
#include <QString>
#include <QWidget>

#include <functional>

class QHBoxLayout;

namespace morvane::app {

class HUDHeaderIconButton;
class HUDRoundedGlassContainerView;

// A one-line field that hands Escape to its panel instead of keeping it.
class EscapeLineEdit final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    std::function<void()> onEscape;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The top-level widget of the AI capsules: Escape closes, an appearance change re-colours.
class CapsulePanelWidget final : public QWidget {
public:
    CapsulePanelWidget();
    std::function<void()> onEscape;
    std::function<void()> onAppearanceChanged;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
};

// What the two capsules share: the rounded glass container, the row for the pills with the close
// button beside it, and the rounded well with its icon and the field.
struct CapsuleChrome {
    HUDRoundedGlassContainerView* container = nullptr;
    QWidget* pillRow = nullptr;
    QHBoxLayout* pillLayout = nullptr;
    HUDHeaderIconButton* closeButton = nullptr;
    QWidget* well = nullptr;
    EscapeLineEdit* field = nullptr;

    // `name` prefixes the object names ("ai.capsule", "ai.lens").
    static CapsuleChrome build(CapsulePanelWidget& panel, double width, const QString& name, const QString& placeholder);
    // Escape (in the panel or the field) and the close button close; Return submits; an
    // appearance change re-colours.
    void connect(CapsulePanelWidget& panel, std::function<void()> close, std::function<void()> submit, std::function<void()> restyle) const;
    // Colours the well and the given pills for the panel's appearance.
    void applyTheme(const QWidget& panel, const std::vector<QWidget*>& pills) const;
};

} // namespace morvane::app
