/*
 * Finds, measures, renders and draws SVG symbols by name. Each public function except the drawing
 * one asks the same lookup helper for a renderer and takes a null answer as "not in the set":
 * sizes then become square and images get the drawn mark. Drawing measures first, shrinks the
 * result to the box and has the image rendered at that final size. The renderers sit in one
 * unguarded cache, so calls belong on the main thread.
 */
#include "MorvaneApp/UI/Common/SymbolRegistry.hpp"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

namespace morvane::app {

namespace {
QString resourcePath(const QString& name) { return QStringLiteral(":/fenro/symbols/%1.svg").arg(name); }

// One renderer per symbol, made on first use (main thread, like every view).
QSvgRenderer* renderer(const QString& name) {
    // The map is made with `new` and never freed, so no renderer is destroyed during static
    // teardown at exit.
    static auto& cache = *new std::unordered_map<std::string, std::unique_ptr<QSvgRenderer>>();
    const std::string key = name.toStdString();
    auto it = cache.find(key);
    if (it != cache.end()) return it->second.get();
    std::unique_ptr<QSvgRenderer> r;
    if (QFile::exists(resourcePath(name))) {
        r = std::make_unique<QSvgRenderer>(resourcePath(name));
        if (!r->isValid()) r.reset();
    }
    // Taken before the move empties `r`. A null is cached as well, so a missing or invalid symbol
    // is looked for in the resources once only.
    auto* raw = r.get();
    cache.emplace(key, std::move(r));
    return raw;
}
} // namespace

bool SymbolRegistry::contains(const QString& name) { return renderer(name) != nullptr; }

QSizeF SymbolRegistry::naturalSize(const QString& name, double pointSize) {
    auto* r = renderer(name);
    if (!r) return QSizeF(pointSize, pointSize);
    const QSizeF box = r->viewBoxF().size();
    if (box.height() <= 0) return QSizeF(pointSize, pointSize);
    // A view box of 24 by 12 at point size 13 gives 26 by 13.
    return QSizeF(box.width() / box.height() * pointSize, pointSize);
}

QImage SymbolRegistry::image(const QString& name, QSizeF size, QColor tint, double scale) {
    // Rounded up and at least 1, so a tiny or empty size still gives an image that can be painted:
    // 13 points at scale 1.5 is 19.5, so 20 pixels.
    const QSize pixels(std::max(1, int(std::ceil(size.width() * scale))), std::max(1, int(std::ceil(size.height() * scale))));
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    {
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing);
        if (auto* r = renderer(name)) {
            r->render(&p, QRectF(QPointF(0, 0), QSizeF(pixels)));
        } else {
            // Drawn fallback: a small rounded square outline.
            const double side = std::min(pixels.width(), pixels.height());
            // For a side of 20 the pen is 2 wide and the box 14, inset by 3, so the stroke stays
            // inside the image.
            QPen pen(Qt::black, std::max(1.0, side * 0.1));
            p.setPen(pen);
            const QRectF box((pixels.width() - side) / 2 + side * 0.15, (pixels.height() - side) / 2 + side * 0.15, side * 0.7, side * 0.7);
            p.drawRoundedRect(box, side * 0.15, side * 0.15);
        }
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(out.rect(), tint);
    }
    // Set only after painting, since all the drawing above counts in device pixels.
    out.setDevicePixelRatio(scale);
    return out;
}

void SymbolRegistry::drawCentred(QPainter& painter, const QString& name, double pointSize, const QRectF& box, QColor tint, double scale) {
    QSizeF natural = naturalSize(name, pointSize);
    // The 1.0 stops enlargement: 26 by 13 in a box of 13 by 13 gives k = 0.5, so 13 by 6.5.
    const double k = std::min({1.0, box.width() / natural.width(), box.height() / natural.height()});
    natural *= k;
    painter.drawImage(QPointF(box.center().x() - natural.width() / 2, box.center().y() - natural.height() / 2), image(name, natural, tint, scale));
}

} // namespace morvane::app
