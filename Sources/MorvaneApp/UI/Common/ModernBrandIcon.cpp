#include "MorvaneApp/UI/Common/ModernBrandIcon.hpp"

#include "MorvaneApp/UI/Common/UncachedIcon.hpp"

#include <QFile>
#include <QPixmap>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <vector>

namespace morvane::app::ModernBrandIcon {

QImage appIconImage(double size, double scale) {
    const int px = std::max(1, int(std::lround(size * scale)));
    QImage out(px, px, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    // Only the copy compiled into the program is looked at.
    // The icon the desktop shows for the program (Resources/Desktop/fenro.svg).
    const QString resource = QStringLiteral(":/fenro/brand/fenro.svg");
    QSvgRenderer renderer;
    if (QFile::exists(resource) && renderer.load(resource) && renderer.isValid()) {
        renderer.render(&p, QRectF(0, 0, px, px));
    } else {
        drawFallbackMark(&p, QRectF(0, 0, px, px), px);
    }
    p.end();
    out.setDevicePixelRatio(scale);
    return out;
}

QIcon windowIcon() {
    std::vector<QPixmap> sizes;
    for (int side : {16, 24, 32, 48, 64, 128}) sizes.push_back(QPixmap::fromImage(appIconImage(side)));
    return uncachedIcon(std::move(sizes));
}

bool drawFallbackMark(QPainter* painter, const QRectF& rect, double size) {
    if (!painter) return false;
    auto& p = *painter;
    const double s = size / 1024.0;
    // The design's coordinates are y up; map a (x from left, y from bottom) pair into the rect.
    const QRectF sq = rect.adjusted(80 * s, 80 * s, -80 * s, -80 * s);
    auto at = [&](double fromLeft, double fromBottom) { return QPointF(sq.left() + fromLeft, sq.bottom() - fromBottom); };
    auto c = [](double r, double g, double b, double a = 1.0) { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); };
    QPainterPath outline;
    outline.addRoundedRect(sq, 190 * s, 190 * s);
    p.save();
    p.setClipPath(outline);
    QLinearGradient fill(QPointF(sq.center().x(), sq.top()), QPointF(sq.center().x(), sq.bottom()));
    fill.setColorAt(0, c(0.05, 0.07, 0.16));
    fill.setColorAt(0.55, c(0.09, 0.13, 0.32));
    fill.setColorAt(1, c(0.04, 0.22, 0.48));
    p.fillRect(sq, fill);
    QRadialGradient glow(QPointF(sq.center().x() + 20 * s, sq.center().y() + 10 * s), 360 * s);
    glow.setColorAt(0, c(0, 0.85, 1, 0.35));
    glow.setColorAt(0.5, c(0.2, 0.4, 1, 0.12));
    glow.setColorAt(1, c(0, 0, 0, 0));
    p.fillRect(sq, glow);
    const double w = sq.width();
    const double h = sq.height();
    QPainterPath stroke(at(160 * s, 230 * s));
    stroke.cubicTo(at(240 * s, h - 180 * s), at(w - 220 * s, h - 140 * s), at(w - 160 * s, 310 * s));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c(0, 0.85, 1, 0.55), std::max(36 * s, 1.8), Qt::SolidLine, Qt::RoundCap));
    p.drawPath(stroke);
    p.setPen(QPen(Qt::white, std::max(12 * s, 1.0), Qt::SolidLine, Qt::RoundCap));
    p.drawPath(stroke);
    const QPointF end = at(w - 160 * s, 310 * s);
    p.setPen(Qt::NoPen);
    p.setBrush(c(0.3, 0.95, 1, 0.9));
    const double r1 = std::max(26 * s, 1.6);
    p.drawEllipse(end, r1, r1);
    p.setBrush(Qt::white);
    const double r2 = std::max(14 * s, 0.9);
    p.drawEllipse(end, r2, r2);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c(1, 1, 1, 0.18), std::max(3 * s, 0.8)));
    p.drawPath(outline);
    p.restore();
    return true;
}

} // namespace morvane::app::ModernBrandIcon
