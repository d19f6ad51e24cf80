#pragma once

#include <QColor>
#include <QImage>
#include <QSizeF>
#include <QString>

class QPainter;

namespace morvane::app {

// Named symbol images: the bundled SVG set (Resources/Symbols, compiled in as Qt resources),
// rendered at a size and tinted with one colour. A name the set does not hold draws a plain
// fallback mark, so a view never shows a hole; `contains` tells the two apart.
class SymbolRegistry {
public:
    static bool contains(const QString& name);
    // The symbol's natural size for a point size (its view box scaled so the height is the size).
    static QSizeF naturalSize(const QString& name, double pointSize);
    // The symbol rendered into `size` points at `scale` device pixels per point, tinted with
    // `tint` (the drawing's alpha kept, its colour replaced: CompositionMode_SourceIn). An unknown
    // name gives the drawn fallback.
    static QImage image(const QString& name, QSizeF size, QColor tint, double scale = 1.0);
    // Draws the symbol at its natural size for `pointSize`, only ever scaled down to fit `box`,
    // centred in it.
    static void drawCentred(QPainter& painter, const QString& name, double pointSize, const QRectF& box, QColor tint, double scale);
};

} // namespace morvane::app
