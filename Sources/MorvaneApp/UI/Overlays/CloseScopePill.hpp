#pragma once

#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneCore/Actions/CloseTargetScope.hpp"

#include <QWidget>

#include <optional>

namespace morvane::app {

class SymbolImageView;

// The scope colours: the accent of each scope, and a fixed lighter tint for dark overlay surfaces.
namespace CloseScopeColors {
KitColor tint(CloseTargetScope scope);
QColor darkHUDTint(CloseTargetScope scope);
} // namespace CloseScopeColors

// The small rounded badge (symbol and text, tinted by scope) shown beside a close action, so that
// a person binding a gesture to it knows what it will close.
class CloseScopePillView : public QWidget {
public:
    explicit CloseScopePillView(QWidget* parent = nullptr);

    // Shows the scope (hides the pill for none) at `height`; answers the width it chose (0 when
    // hidden). Only the size is set: the host places the pill.
    double configure(std::optional<CloseTargetScope> scope, double height);
    std::optional<CloseTargetScope> scope() const { return scope_; }
    QString badgeText() const { return text_; }
    double intrinsicWidth() const { return intrinsicWidth_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void layoutContent();
    void applyColors();

    SymbolImageView* icon_ = nullptr;
    QString text_;
    std::optional<CloseTargetScope> scope_;
    double intrinsicWidth_ = 0;
    QColor fill_, border_, foreground_;
    QRectF textRect_;
};

} // namespace morvane::app
