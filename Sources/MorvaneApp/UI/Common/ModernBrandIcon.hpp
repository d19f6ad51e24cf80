#pragma once

#include <QImage>
#include <QPainter>

namespace morvane::app {

// The application's icon: the image compiled into the program, else the drawn mark. It never
// reads an image from the working directory or the source tree.
namespace ModernBrandIcon {
QImage appIconImage(double size, double scale = 1.0);
// Draws the fallback mark into `rect` (y down, Qt's coordinates); false without a painter.
bool drawFallbackMark(QPainter* painter, const QRectF& rect, double size);
} // namespace ModernBrandIcon

} // namespace morvane::app
