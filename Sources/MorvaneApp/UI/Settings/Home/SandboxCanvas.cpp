/*
 * Records a mouse drag as a list of points and paints it as one line over a rounded well. Press
 * starts a new list, moves extend it and release only ends the drawing state, so a finished stroke
 * stays visible until the next press or setPoints() replaces it. Each change is stored first and
 * followed by update(), and painting works from the stored state alone. Press and move also hand
 * the whole list to onStrokeUpdated; release does not.
 */
#include "MorvaneApp/UI/Settings/Home/SandboxCanvas.hpp"

#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace morvane::app {

SandboxCanvas::SandboxCanvas(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("home.sandbox.canvas"));
    // Without tracking, Qt sends moves only while a button is held.
    setMouseTracking(false);
    // Leaves the right button free to draw: its press reaches the pad and no menu opens.
    setContextMenuPolicy(Qt::PreventContextMenu);
}

void SandboxCanvas::setPoints(std::vector<QPointF> points) {
    points_ = std::move(points);
    update();
}

void SandboxCanvas::setStrokeColor(QColor color) {
    strokeColor_ = color;
    update();
}

void SandboxCanvas::setStrokeWidth(double width) {
    strokeWidth_ = width;
    update();
}

void SandboxCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = ModernTheme::isDark(this);
    const auto well = PracticeCanvasChrome::wellFillColors(dark);
    QPainterPath shape;
    // The 1-wide border is centred on its path, so half a pixel of inset keeps it inside: a pad
    // 200 wide gets edges at 0.5 and 199.5.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    shape.addRoundedRect(bounds, 8, 8);
    p.fillPath(shape, well.top);
    p.setPen(QPen(dark ? QColor::fromRgbF(1, 1, 1, float(PracticeCanvasChrome::borderAlpha(dark, hovered_, drawing_)))
                       : QColor::fromRgbF(0, 0, 0, float(PracticeCanvasChrome::borderAlpha(dark, hovered_, drawing_))),
                  1));
    p.drawPath(shape);
    PracticeCanvasChrome::drawCornerReticles(p, bounds, dark, hovered_, drawing_);
    // A press alone gives one point, which makes no line, so the prompt stays until the first
    // move.
    if (points_.size() < 2) {
        PracticeCanvasChrome::drawEmptyPromptCapsule(p, QString::fromStdString(L10n::tr(promptKey_)), bounds, dark, hovered_);
        return;
    }
    QPainterPath stroke(points_.front());
    for (std::size_t i = 1; i < points_.size(); ++i) stroke.lineTo(points_[i]);
    // Drawing a path also fills it, even an open one, so an active brush would turn a curved
    // stroke into a solid shape.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(strokeColor_, strokeWidth_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(stroke);
    PracticeCanvasChrome::drawStrokeEndpoints(p, points_.front(), points_.back(), strokeColor_);
}

void SandboxCanvas::mousePressEvent(QMouseEvent* event) {
    drawing_ = true;
    // Assigning drops the previous stroke. A second button pressed during a drag also lands here
    // and starts over.
    points_ = {event->position()};
    update();
    if (onStrokeUpdated) onStrokeUpdated(points_);
}

void SandboxCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (!drawing_) return;
    points_.push_back(event->position());
    update();
    if (onStrokeUpdated) onStrokeUpdated(points_);
}

void SandboxCanvas::mouseReleaseEvent(QMouseEvent*) {
    // Any button's release ends the stroke, even if another is still held.
    drawing_ = false;
    update();
}

void SandboxCanvas::enterEvent(QEnterEvent*) {
    hovered_ = true;
    update();
}

void SandboxCanvas::leaveEvent(QEvent*) {
    hovered_ = false;
    update();
}

} // namespace morvane::app
