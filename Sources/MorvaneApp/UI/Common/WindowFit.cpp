#include "MorvaneApp/UI/Common/WindowFit.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace morvane::app {

WindowFit fitWindowToArea(QSize preferred, QSize minimum, const QRect& available, QSize frame) {
    const int roomWidth = std::max(1, available.width() - frame.width());
    const int roomHeight = std::max(1, available.height() - frame.height());
    const QSize size(std::min(preferred.width(), roomWidth), std::min(preferred.height(), roomHeight));
    const QSize least(std::min(minimum.width(), size.width()), std::min(minimum.height(), size.height()));
    // The frame (client and decorations) centred in the area. A window's position is that of its
    // frame, so the title bar is inside the area too.
    const int x = available.left() + (available.width() - size.width() - frame.width()) / 2;
    const int y = available.top() + (available.height() - size.height() - frame.height()) / 2;
    return {QRect(QPoint(x, y), size), least};
}

void fitWindowToScreen(QWidget* window, QSize preferred, QSize minimum) {
    if (!window) return;
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const WindowFit fit = fitWindowToArea(preferred, minimum, screen->availableGeometry());
    window->setMinimumSize(fit.minimum);
    window->resize(fit.geometry.size());
    window->move(fit.geometry.topLeft());
}

} // namespace morvane::app
