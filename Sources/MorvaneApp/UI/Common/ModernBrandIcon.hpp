#pragma once

#include <QIcon>
#include <QImage>
#include <QPainter>

namespace morvane::app {

// The application's icon: the image compiled into the program, else the drawn mark. It never
// reads an image from the working directory or the source tree.
namespace ModernBrandIcon {
QImage appIconImage(double size, double scale = 1.0);
// The icon every window of the program carries (_NET_WM_ICON on X11), so that window lists, the
// panel and the program's own switcher show its mark rather than a generic one.
QIcon windowIcon();
// Draws the fallback mark into `rect` (y down, Qt's coordinates); false without a painter.
bool drawFallbackMark(QPainter* painter, const QRectF& rect, double size);
} // namespace ModernBrandIcon

} // namespace morvane::app
