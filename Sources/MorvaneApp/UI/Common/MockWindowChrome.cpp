#include "MorvaneApp/UI/Common/MockWindowChrome.hpp"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace morvane::app::MockWindowChrome {

Buttons layout(const QRectF& bar, double size, double gap) {
    const double y = bar.center().y() - size / 2;
    const double closeX = bar.right() - gap - size;
    return {QRectF(closeX - 2 * (size + gap), y, size, size), QRectF(closeX - (size + gap), y, size, size), QRectF(closeX, y, size, size)};
}

void drawButtons(QPainter& p, const QRectF& bar, double size, double gap, const QColor& glyph) {
    const Buttons b = layout(bar, size, gap);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(glyph, std::max(0.8, size / 7), Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
    const double inset = size * 0.22;
    const QRectF m = b.minimise.adjusted(inset, inset, -inset, -inset);
    p.drawLine(QPointF(m.left(), m.bottom()), QPointF(m.right(), m.bottom()));
    p.drawRect(b.maximise.adjusted(inset, inset, -inset, -inset));
    const QRectF c = b.close.adjusted(inset, inset, -inset, -inset);
    p.drawLine(c.topLeft(), c.bottomRight());
    p.drawLine(c.topRight(), c.bottomLeft());
    p.restore();
}

} // namespace morvane::app::MockWindowChrome
