/*
 * Collects one stroke at a time from mouse events and paints it. A press starts a new list, moves
 * extend it while drawing_ is set, and each of them asks for a repaint before calling the owner.
 * The finished stroke stays visible after the release, until the next press or until the owner
 * replaces the points.
 */
#include "MorvaneApp/UI/Settings/Editor/StudioCanvasView.hpp"

#include "MorvaneApp/AppState/Editor/StrokePreview.hpp"
#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/EveryMoveWhileDrawing.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace morvane::app {

StudioCanvasView::StudioCanvasView(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::CrossCursor);
    // Without tracking, Qt delivers moves only while a button is held.
    setMouseTracking(false);
    setAttribute(Qt::WA_Hover);
    EveryMoveWhileDrawing::watch(this);
}

QColor StudioCanvasView::resolvedStrokeColor() const {
    // A configured colour wins; otherwise the theme colour is resolved at each call for the
    // current appearance, so none is cached.
    if (strokeColorOverride) return *strokeColorOverride;
    return strokeColor.resolve(KitAppearance::of(this));
}

void StudioCanvasView::mousePressEvent(QMouseEvent* event) {
    // Every button draws alike.
    drawing_ = true;
    // Assigned, not appended: a press drops the previous stroke, and so does a second button
    // pressed during one.
    points = {{event->position().x(), event->position().y()}};
    update();
    if (onStrokeUpdated) onStrokeUpdated(points);
    event->accept();
}

void StudioCanvasView::mouseMoveEvent(QMouseEvent* event) {
    if (!drawing_) return;
    points.push_back({event->position().x(), event->position().y()});
    update();
    if (onStrokeUpdated) onStrokeUpdated(points);
    event->accept();
}

void StudioCanvasView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->buttons() != Qt::NoButton) return; // another button still held
    drawing_ = false;
    update();
    event->accept();
}

void StudioCanvasView::enterEvent(QEnterEvent*) {
    hovered_ = true;
    update();
}

void StudioCanvasView::leaveEvent(QEvent*) {
    hovered_ = false;
    update();
}

bool StudioCanvasView::event(QEvent* event) {
    // Colours are resolved while painting, so a new appearance needs only a repaint.
    if (event->type() == KitAppearance::changeEventType()) update();
    return QWidget::event(event);
}

void StudioCanvasView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.save();
    const bool dark = ModernTheme::isDark(this);
    const QRectF bounds = rect();
    PracticeCanvasChrome::drawDraftingWell(p, bounds, cornerRadius, dark, hovered_, drawing_ || points.size() > 1, true, true);
    // A single point, as after a mere click, makes no line, so the prompt stays.
    if (points.size() < 2) {
        const auto key = customGuidePromptKey ? *customGuidePromptKey : std::string("studio.canvas.guide");
        PracticeCanvasChrome::drawEmptyPromptCapsule(p, QString::fromStdString(L10n::tr(key)), bounds, dark, hovered_);
        p.restore();
        return;
    }
    // Fitted for display only; points keeps the raw positions that the owner evaluates.
    const auto shown = StrokePreview::fittedDisplayPoints(points, {{0, 0}, {bounds.width(), bounds.height()}});
    QPainterPath path(QPointF(shown.front().x, shown.front().y));
    for (std::size_t i = 1; i < shown.size(); ++i) path.lineTo(QPointF(shown[i].x, shown[i].y));
    const QColor colour = resolvedStrokeColor();
    // The glow: a wider, fainter line under the stroke (a blurred shadow has no cheap form here).
    QColor glow = colour;
    glow.setAlphaF(dark ? 0.38f : 0.26f);
    p.setPen(QPen(glow, strokeWidth + 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // Drawn first so that the stroke covers its middle: a width of 4.5 gets a glow of 11.5,
    // showing 3.5 on each side.
    p.drawPath(path);
    p.setPen(QPen(colour, strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    PracticeCanvasChrome::drawStrokeEndpoints(p, QPointF(shown.front().x, shown.front().y), QPointF(shown.back().x, shown.back().y), colour);
    p.restore();
}

} // namespace morvane::app
