#include "MorvaneApp/UI/StatusBar/TrayIcon.hpp"

#include "MorvaneApp/UI/Common/ModernBrandIcon.hpp"
#include "MorvaneApp/UI/Common/UncachedIcon.hpp"

#include <QPainter>

namespace morvane::app {

QPixmap trayMark(TrayIconTint tint) {
    // The program's own icon (the installed drawing), grey while paused, with an orange dot when
    // something needs attention.
    QImage mark = ModernBrandIcon::appIconImage(32, 1);
    if (tint == TrayIconTint::paused) mark = mark.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (tint == TrayIconTint::paused) {
        // Grey without its transparency lost: the grey copy drawn through the mark's own alpha.
        QImage alpha = ModernBrandIcon::appIconImage(32, 1);
        QPainter mask(&alpha);
        mask.setCompositionMode(QPainter::CompositionMode_SourceIn);
        mask.drawImage(0, 0, mark);
        mask.end();
        mark = alpha;
    }
    painter.drawImage(QPoint(0, 0), mark);
    if (tint == TrayIconTint::attention) {
        painter.setPen(QPen(Qt::white, 1.5));
        painter.setBrush(QColor(0xff, 0x95, 0x00));
        painter.drawEllipse(QRectF(20, 1, 11, 11));
    }
    if (tint == TrayIconTint::paused) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x1c, 0x1c, 0x1e));
        painter.drawRoundedRect(QRectF(17, 17, 5, 13), 1.5, 1.5);
        painter.drawRoundedRect(QRectF(25, 17, 5, 13), 1.5, 1.5);
    }
    painter.end();
    return pixmap;
}

QIcon trayIconFor(TrayIconTint tint) { return uncachedIcon({trayMark(tint)}); }

} // namespace morvane::app
