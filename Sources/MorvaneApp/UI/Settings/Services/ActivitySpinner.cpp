/*
 * Paints eight fading ticks around a centre and moves the bright one on with a timer. The show and
 * hide events start and stop that timer, so a hidden spinner costs no repaints.
 */
#include "MorvaneApp/UI/Settings/Services/ActivitySpinner.hpp"

#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"

#include <QPainter>

#include <cmath>

namespace morvane::app {

ActivitySpinner::ActivitySpinner(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    timer_.setInterval(80);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Eight steps of 80 ms make one turn in 640 ms.
        step_ = (step_ + 1) % 8;
        update();
    });
}

void ActivitySpinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor base = ModernTheme::secondaryLabel().resolve(KitAppearance::of(this));
    const double side = std::min(width(), height());
    const QPointF centre(width() / 2.0, height() / 2.0);
    const double outer = side / 2 - 1, inner = outer * 0.5;
    for (int i = 0; i < 8; ++i) {
        // Taking off 90 degrees puts tick 0 at the top; y grows downwards, so the ticks run
        // clockwise.
        const double angle = (i * 45.0 - 90.0) * M_PI / 180.0;
        QColor c = base;
        // Adding 8 keeps the remainder from going negative. With step_ 3, tick 3 is faintest (0.2)
        // and tick 2 gives 7, full strength.
        c.setAlphaF(float(0.2 + 0.8 * (((i - step_) + 8) % 8) / 7.0));
        p.setPen(QPen(c, std::max(1.5, side / 9), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(centre + QPointF(std::cos(angle) * inner, std::sin(angle) * inner),
                   centre + QPointF(std::cos(angle) * outer, std::sin(angle) * outer));
    }
}

void ActivitySpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    timer_.start();
}

void ActivitySpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_.stop();
}

} // namespace morvane::app
