/*
 * Captures a stroke drawn with the mouse, has the evaluator judge it and paints it over the
 * target's guide. A press starts the point list, moves append to it, and the release ends drawing
 * and fetches the verdict, with the owner told of each stage through callbacks. Painting reads the
 * same point list together with the drawing flag and the optional verdict colour, so the handlers
 * change that state first, ask for a repaint and call the owner last. Without a target rule the
 * mouse handlers accept their events and do nothing more.
 */
#include "MorvaneApp/UI/Teaching/GesturePracticeCanvasView.hpp"

#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/EveryMoveWhileDrawing.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Recognition/GesturePracticeEvaluator.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace morvane::app {

GesturePracticeCanvasView::GesturePracticeCanvasView(QWidget* parent) : QWidget(parent) {
    strokeColor_ = ModernTheme::accentBlue().resolve(Appearance{});
    setObjectName(QStringLiteral("gesturePractice.canvas"));
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::CrossCursor);
    // Moves arrive only while a button is held, which is all a stroke needs; hover is followed
    // through the enter and leave events instead.
    setMouseTracking(false);
    setAttribute(Qt::WA_Hover);
    EveryMoveWhileDrawing::watch(this);
}

// The geometry is derived from the rule's pattern and must be rebuilt with it, or the guide would
// show the former target. Passing none empties both.
void GesturePracticeCanvasView::setTargetRule(std::optional<GestureRule> rule) {
    targetRule_ = std::move(rule);
    geometry_ = targetRule_ ? GestureTrajectoryGeometry(targetRule_->pattern) : GestureTrajectoryGeometry();
    clearUserStroke();
}

void GesturePracticeCanvasView::setStrokeColor(QColor color) {
    strokeColor_ = color;
    update();
}

void GesturePracticeCanvasView::setStrokeWidth(double width) {
    strokeWidth_ = width;
    update();
}

// Drops the stroke silently. Owners use it when they change state themselves; cancelCurrentStroke
// is the variant that reports back.
void GesturePracticeCanvasView::clearUserStroke() {
    points_.clear();
    drawing_ = false;
    outcome_.reset();
    update();
}

// Does nothing unless a stroke is under way, so a finished stroke and its verdict colour stay. The
// neutral evaluation goes out after the reset, so the owner's handler already finds isDrawing()
// false.
void GesturePracticeCanvasView::cancelCurrentStroke() {
    if (!drawing_) return;
    drawing_ = false;
    points_.clear();
    outcome_.reset();
    update();
    if (onStrokeEvaluated) onStrokeEvaluated(GesturePracticeEvaluation::neutral());
}

std::vector<platform::Point> GesturePracticeCanvasView::platformPoints() const {
    std::vector<platform::Point> out;
    out.reserve(points_.size());
    for (const auto& p : points_) out.push_back({p.x(), p.y()});
    return out;
}

void GesturePracticeCanvasView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (!targetRule_) return;
    setFocus(Qt::MouseFocusReason);
    // A second button pressed in mid-stroke comes through here too: the point list is replaced and
    // the stroke starts again from that position.
    drawing_ = true;
    outcome_.reset();
    points_ = {event->position()};
    update();
    if (onStrokeBegan) onStrokeBegan();
    if (onLiveFeedback)
        onLiveFeedback(GesturePracticeEvaluator::liveFeedback(platformPoints(), *targetRule_, activeRules, minSegmentLength));
}

void GesturePracticeCanvasView::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (!drawing_ || !targetRule_) return;
    points_.push_back(event->position());
    update();
    // The hint is worked out from the whole stroke so far, not from the last step, so the points
    // are converted again on every move.
    if (onLiveFeedback)
        onLiveFeedback(GesturePracticeEvaluator::liveFeedback(platformPoints(), *targetRule_, activeRules, minSegmentLength));
}

void GesturePracticeCanvasView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (!drawing_ || !targetRule_) return;
    // Qt reports a release for each button; the stroke ends at the first one.
    drawing_ = false;
    const auto evaluation = GesturePracticeEvaluator::evaluate(platformPoints(), *targetRule_, activeRules, minSegmentLength, false);
    const Appearance ap = KitAppearance::of(this);
    // A verdict that is neither success nor failure leaves no tint, and the stroke is then painted
    // in strokeColor_.
    if (std::get_if<GesturePracticeEvaluation::Succeeded>(&evaluation.value)) outcome_ = ModernTheme::accentGreen().resolve(ap);
    else if (std::get_if<GesturePracticeEvaluation::Failed>(&evaluation.value)) outcome_ = ModernTheme::accentOrange().resolve(ap);
    else outcome_.reset();
    update();
    if (onStrokeEvaluated) onStrokeEvaluated(evaluation);
}

void GesturePracticeCanvasView::keyPressEvent(QKeyEvent* event) {
    // The base class ignores other keys, so Qt passes them on to the parent. That is how Space and
    // R still reach the practice window while the canvas has the focus.
    if (event->key() != Qt::Key_Escape) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Escape belongs to the canvas: it cancels a stroke; when there is none it is its owner's, or
    // swallowed.
    event->accept();
    if (drawing_) cancelCurrentStroke();
    else if (onEscapeWhileIdle) onEscapeWhileIdle();
}

void GesturePracticeCanvasView::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QWidget::enterEvent(event);
}

void GesturePracticeCanvasView::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QWidget::leaveEvent(event);
}

bool GesturePracticeCanvasView::event(QEvent* e) {
    if (e->type() == KitAppearance::changeEventType()) update();
    return QWidget::event(e);
}

// Fitted anew from the present widget size on each call, so a resize needs no bookkeeping.
std::vector<QPointF> GesturePracticeCanvasView::guidePoints() const {
    std::vector<QPointF> out;
    for (const auto& p : geometry_.fittedPoints(platform::Rect{{0, 0}, {double(width()), double(height())}}, guideInset))
        out.emplace_back(p.x, p.y);
    return out;
}

// Centres the label above the start point and keeps it inside the canvas. With the point at (34,
// 34), a 60 by 14 label and a width of 552, x would be 4 and is raised to 12, while y is 34 - 14 -
// 8 = 12. The right-hand limit is applied last, so it wins when both cannot hold.
QPointF GesturePracticeCanvasView::startLabelOrigin(QPointF first, QSizeF label, double canvasWidth) {
    return QPointF(std::min(canvasWidth - label.width() - 12, std::max(12.0, first.x() - label.width() / 2)),
                   std::max(10.0, first.y() - label.height() - 8));
}

void GesturePracticeCanvasView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!p.isActive()) return;
    p.setRenderHint(QPainter::Antialiasing);
    p.save();
    const Appearance ap = KitAppearance::of(this);
    const bool dark = ap.dark;
    PracticeCanvasChrome::drawDraftingWell(p, QRectF(rect()), 12, dark, hovered_, drawing_ || points_.size() >= 2, true, true);
    const auto guide = guidePoints();
    if (guide.size() >= 2) {
        p.save();
        QPainterPath path(guide.front());
        for (std::size_t i = 1; i < guide.size(); ++i) path.lineTo(guide[i]);
        QColor guideColor = dark ? QColor::fromRgbF(1, 1, 1, 0.26) : ModernTheme::accentBlue().resolve(ap);
        if (!dark) guideColor.setAlphaF(0.32);
        QPen pen(guideColor, 4, Qt::CustomDashLine, Qt::RoundCap, Qt::RoundJoin);
        // Qt measures dash patterns in pen widths, so 6 / 4 at width 4 means 6 pixels on and 6
        // off, before the round caps lengthen each dash by 2 at either end.
        pen.setDashPattern({6.0 / 4, 6.0 / 4});
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        QColor green = ModernTheme::accentGreen().resolve(ap);
        green.setAlphaF(0.95);
        p.setBrush(green);
        p.setPen(QPen(Qt::white, 1.6));
        p.drawEllipse(QRectF(guide.front().x() - 5.5, guide.front().y() - 5.5, 11, 11));
        // The label goes as soon as the first point is down and returns once the stroke is
        // cleared.
        if (points_.empty()) {
            const QString text = QString::fromStdString(L10n::tr("teaching.practice.start_here"));
            const QFont font = SafeAttributedText::systemFont(11, FontWeight::bold);
            const QFontMetricsF fm(font);
            const QSizeF size(fm.horizontalAdvance(text), fm.height());
            const QPointF origin = startLabelOrigin(guide.front(), size, width());
            p.setFont(font);
            p.setPen(ModernTheme::accentGreenText().resolve(ap));
            p.drawText(QRectF(origin, size), Qt::AlignLeft | Qt::AlignTop, text);
        }
        p.restore();
    }
    if (points_.size() > 1) {
        const QColor c = outcome_ ? *outcome_ : strokeColor_;
        QPainterPath path(points_.front());
        for (std::size_t i = 1; i < points_.size(); ++i) path.lineTo(points_[i]);
        p.save();
        p.setBrush(Qt::NoBrush);
        QColor halo = c;
        halo.setAlphaF(0.28);
        // The halo is painted first so that the stroke covers its middle: at width 4.5 it is 10.5
        // wide and shows 3 on either side.
        p.setPen(QPen(halo, strokeWidth_ + 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
        p.setPen(QPen(c, strokeWidth_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
        p.restore();
        PracticeCanvasChrome::drawStrokeEndpoints(p, points_.front(), points_.back(), c);
    }
    p.restore();
}

} // namespace morvane::app
