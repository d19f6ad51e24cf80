#include "MorvaneApp/UI/Common/KitOpacityEffect.hpp"

#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace morvane::app {

KitOpacityEffect::KitOpacityEffect(QWidget* target, double opacity) : QGraphicsOpacityEffect(target), target_(target) {
    setOpacity(opacity);
    target->setGraphicsEffect(this);
}

void KitOpacityEffect::draw(QPainter* painter) {
    const double alpha = opacity();
    if (!target_ || qFuzzyIsNull(alpha)) return;
    if (qFuzzyCompare(alpha, 1.0) || !painter->device()) {
        drawSource(painter);
        return;
    }
    // In device coordinates, as Qt's effect does for a widget: the pixmap matches the pixels it
    // covers, whatever the painter's transform.
    const QTransform toDevice = painter->worldTransform();
    const QRect area = toDevice.mapRect(QRectF(target_->rect())).toAlignedRect();
    if (area.isEmpty()) return;
    const qreal ratio = painter->device()->devicePixelRatio();
    QPixmap pixmap(area.size() * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    // Rendered from within the effect's own drawing, the widget paints plainly (no second pass
    // through the effect).
    target_->render(&pixmap, (toDevice.map(QPoint()) - area.topLeft()) / ratio, QRegion(), QWidget::DrawChildren);
    painter->save();
    painter->setOpacity(alpha);
    painter->setWorldTransform(QTransform());
    painter->drawPixmap(area.topLeft(), pixmap);
    painter->restore();
}

} // namespace morvane::app
