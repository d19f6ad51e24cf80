#include "MorvaneApp/UI/Overlays/CloseScopePill.hpp"

#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "MorvaneApp/UI/Common/SymbolImageView.hpp"
#include "MorvaneApp/UI/Common/TextMeasurer.hpp"
#include "MorvaneCore/AppMenus/CloseScopeUI.hpp"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace morvane::app {

namespace {

const FontSpec pillFont{11.5, FontWeight::semibold, false};
constexpr double iconSize = 12;
constexpr double iconGap = 5;

} // namespace

namespace CloseScopeColors {

KitColor tint(CloseTargetScope scope) {
    switch (scope) {
    case CloseTargetScope::tabOrEditor: return ModernTheme::accentPurple();
    case CloseTargetScope::windowOrWorkspace: return ModernTheme::accentBlue();
    case CloseTargetScope::allWindows: return ModernTheme::accentOrange();
    }
    return ModernTheme::accentBlue();
}

QColor darkHUDTint(CloseTargetScope scope) {
    switch (scope) {
    case CloseTargetScope::tabOrEditor: return QColor::fromRgbF(0.76f, 0.60f, 1.00f, 0.96f);
    case CloseTargetScope::windowOrWorkspace: return QColor::fromRgbF(0.46f, 0.78f, 1.00f, 0.96f);
    case CloseTargetScope::allWindows: return QColor::fromRgbF(1.00f, 0.68f, 0.34f, 0.96f);
    }
    return QColor::fromRgbF(0.46f, 0.78f, 1.00f, 0.96f);
}

} // namespace CloseScopeColors

CloseScopePillView::CloseScopePillView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    icon_ = new SymbolImageView(this);
    icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

double CloseScopePillView::configure(std::optional<CloseTargetScope> scope, double height) {
    scope_ = scope;
    if (!scope) {
        hide();
        text_.clear();
        icon_->setSymbol(QString(), iconSize);
        intrinsicWidth_ = 0;
        setToolTip(QString());
        return 0;
    }
    text_ = QString::fromStdString(CloseScopeUI::badgeText(*scope));
    icon_->setSymbol(QString::fromStdString(CloseScopeUI::symbolName(*scope)), 11);
    const double width = std::max(ModernUI::naturalSingleLineWidth(TextMeasurer::qt(), text_, pillFont, 0) + 17 + 16, 64.0);
    intrinsicWidth_ = width;
    resize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
    setToolTip(text_);
    setAccessibleName(text_);
    show();
    applyColors();
    layoutContent();
    return width;
}

void CloseScopePillView::layoutContent() {
    const double W = width(), H = height();
    const double natural = ModernUI::naturalSingleLineWidth(TextMeasurer::qt(), text_, pillFont, 0);
    const double labelWidth = std::min(std::max(W - 16 - 12 - 5, 10.0), natural);
    const double content = iconSize + iconGap + labelWidth;
    const double iconX = std::max(std::floor((W - content) * 0.5), 8.0);
    icon_->setGeometry(QRectF(iconX, std::floor((H - iconSize) * 0.5), iconSize, iconSize).toRect());
    const double lineHeight = std::ceil(TextMeasurer::qt().lineSize(text_, pillFont).height());
    textRect_ = QRectF(iconX + iconSize + iconGap, std::floor((H - lineHeight) * 0.5), labelWidth, lineHeight);
}

void CloseScopePillView::applyColors() {
    if (!scope_) return;
    const bool dark = ModernTheme::isDark(this);
    const Appearance appearance = KitAppearance::of(this);
    const KitColor tint = CloseScopeColors::tint(*scope_);
    QColor base = tint.resolve(appearance);
    fill_ = base;
    fill_.setAlphaF(dark ? 0.2f : 0.12f);
    border_ = base;
    border_.setAlphaF(dark ? 0.34f : 0.24f);
    const KitColor foreground = ModernTheme::highContrastTextColor(tint, dark);
    foreground_ = foreground.resolve(appearance);
    icon_->setTint(foreground);
    update();
}

void CloseScopePillView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutContent();
}

bool CloseScopePillView::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::PaletteChange || event->type() == static_cast<QEvent::Type>(KitAppearance::changeEventType())) applyColors();
    return handled;
}

void CloseScopePillView::paintEvent(QPaintEvent*) {
    if (!scope_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4);
    const double radius = height() * 0.5;
    painter.setPen(QPen(border_, 0.8));
    painter.setBrush(fill_);
    painter.drawRoundedRect(bounds, radius, radius);
    painter.setFont(SafeAttributedText::qtFont(pillFont));
    painter.setPen(foreground_);
    painter.drawText(textRect_, Qt::AlignLeft | Qt::AlignVCenter, text_);
}

} // namespace morvane::app
