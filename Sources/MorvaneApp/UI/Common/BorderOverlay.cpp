/*
 * Strokes a rounded outline just inside the widget's edge, asking the owner's functions again at
 * each paint.
 */
#include "MorvaneApp/UI/Common/BorderOverlay.hpp"

#include <QPainter>

#include <algorithm>

namespace morvane::app {

BorderOverlay::BorderOverlay(QWidget* owner, Look look) : QWidget(owner), look_(std::move(look)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
}

void BorderOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = look_.width();
    p.setPen(QPen(look_.color(), w));
    p.setBrush(Qt::NoBrush);
    // The pen is centred on its path, so a border 2 wide with radius 10 takes a path inset by 1
    // with radius 9.
    const double r = std::max(look_.radius() - w / 2, 0.0);
    p.drawRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), r, r);
}

} // namespace morvane::app
