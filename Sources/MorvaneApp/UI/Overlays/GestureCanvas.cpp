#include "MorvaneApp/UI/Overlays/GestureCanvas.hpp"

#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "MorvaneApp/UI/Common/TextMeasurer.hpp"
#include "MorvaneCore/Recognition/GesturePattern.hpp"

#include <QPaintEvent>
#include <QPalette>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace morvane::app {

namespace {

const FontSpec badgeFont{13, FontWeight::semibold, false};
const FontSpec badgeArrowFont{12, FontWeight::regular, false};
const FontSpec coachFont{12, FontWeight::medium, false};
const FontSpec completionFont{14, FontWeight::semibold, false};

constexpr double plateRadius = 10;
constexpr double platePaddingX = 12;
constexpr double platePaddingY = 7;
constexpr double badgeOffset = 22;
constexpr double coachOffset = 18;
constexpr double completionOffset = 28;
constexpr double coachLineGap = 4;
constexpr std::size_t coachMaxLines = 4;
// The glow drawn under the line reaches this far beyond its half width.
constexpr double glowExtra = 4;

// The dark plate every text of the canvas sits on, in any appearance.
const QColor plateColor(18, 18, 22, 225);
const QColor plateBorder(255, 255, 255, 38);

QRect clampedInto(QRectF rect, QSize canvas) {
    QRectF r = rect;
    if (r.right() > canvas.width()) r.moveRight(canvas.width());
    if (r.bottom() > canvas.height()) r.moveBottom(canvas.height());
    if (r.left() < 0) r.moveLeft(0);
    if (r.top() < 0) r.moveTop(0);
    return r.toAlignedRect();
}

QString arrowsOf(const std::string& pattern) { return QString::fromStdString(GesturePattern::displayArrows(pattern)); }

QString badgeTitle(const GestureCanvasData& data) { return QString::fromStdString(data.candidateActionName.value_or("")); }

QString coachLine(const GestureCoachSuggestion& suggestion) {
    return arrowsOf(suggestion.direction) + QStringLiteral("  ") + QString::fromStdString(suggestion.actionName);
}

std::size_t coachLineCount(const GestureCanvasData& data) { return std::min(data.coachSuggestions.size(), coachMaxLines); }

void drawPlate(QPainter& painter, const QRect& rect) {
    painter.setPen(QPen(plateBorder, 1));
    painter.setBrush(plateColor);
    painter.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), plateRadius, plateRadius);
}

QPainterPath smoothedPath(const std::vector<QPointF>& points) {
    QPainterPath path;
    if (points.empty()) return path;
    path.moveTo(points.front());
    if (points.size() == 1) {
        path.lineTo(points.front());
        return path;
    }
    // Through the midpoints, with every sample as the control point: a smooth line that stays
    // within the samples' hull, so each segment's bounds hold its stretch of the curve.
    for (std::size_t i = 1; i + 1 < points.size(); ++i) {
        const QPointF mid = (points[i] + points[i + 1]) / 2.0;
        path.quadTo(points[i], mid);
    }
    path.lineTo(points.back());
    return path;
}

} // namespace

namespace GestureCanvasLayout {

QRect strokeSegmentBounds(QPointF a, QPointF b, double width, bool glow) {
    const double grow = std::max(width, 1.0) / 2.0 + (glow ? glowExtra + 1.0 : 0.5);
    const QRectF r = QRectF(a, b).normalized().adjusted(-grow, -grow, grow, grow);
    return r.toAlignedRect();
}

std::optional<QRect> badgeRect(const GestureCanvasData& data, QSizeF textSize, QSize canvas) {
    if (!data.showsActionBadge || data.points.empty() || data.completionMessage) return std::nullopt;
    if (!data.candidateActionName || data.candidateActionName->empty()) return std::nullopt;
    const QPointF at = data.points.back() + QPointF(badgeOffset, badgeOffset);
    const QSizeF size(std::ceil(textSize.width() + 2 * platePaddingX), std::ceil(textSize.height() + 2 * platePaddingY));
    return clampedInto(QRectF(at, size), canvas);
}

std::optional<QRect> coachRect(const GestureCanvasData& data, QSizeF contentSize, QSize canvas) {
    if (!data.coachVisible || !data.coachOrigin || data.coachSuggestions.empty() || data.completionMessage) return std::nullopt;
    const QPointF at = *data.coachOrigin + QPointF(coachOffset, -coachOffset - contentSize.height() - 2 * platePaddingY);
    const QSizeF size(std::ceil(contentSize.width() + 2 * platePaddingX), std::ceil(contentSize.height() + 2 * platePaddingY));
    return clampedInto(QRectF(at, size), canvas);
}

std::optional<QRect> completionRect(const GestureCanvasData& data, QSizeF textSize, QSize canvas) {
    if (!data.completionMessage || data.completionMessage->empty()) return std::nullopt;
    const QPointF anchor = data.points.empty() ? QPointF(canvas.width() / 2.0, canvas.height() / 2.0) : data.points.back();
    const QSizeF size(std::ceil(textSize.width() + 2 * platePaddingX), std::ceil(textSize.height() + 2 * platePaddingY));
    return clampedInto(QRectF(QPointF(anchor.x() - size.width() / 2, anchor.y() + completionOffset), size), canvas);
}

} // namespace GestureCanvasLayout

GestureCanvasView::GestureCanvasView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setObjectName(QStringLiteral("gestureTrail.canvas"));
}

QSizeF GestureCanvasView::badgeTextSize(const GestureCanvasData& data) const {
    if (badgeMeasure_ && badgeMeasure_->title == data.candidateActionName && badgeMeasure_->pattern == data.pattern) return badgeMeasure_->size;
    const auto& m = TextMeasurer::qt();
    const QSizeF title = m.lineSize(badgeTitle(data), badgeFont);
    const QSizeF arrows = m.lineSize(arrowsOf(data.pattern), badgeArrowFont);
    const QSizeF size{title.width() + 8 + arrows.width(), std::max(title.height(), arrows.height())};
    badgeMeasure_ = BadgeMeasure{data.candidateActionName, data.pattern, size};
    return size;
}

QSizeF GestureCanvasView::coachContentSize(const GestureCanvasData& data) const {
    const auto& m = TextMeasurer::qt();
    double w = 0, h = 0;
    for (std::size_t i = 0; i < coachLineCount(data); ++i) {
        const QSizeF line = m.lineSize(coachLine(data.coachSuggestions[i]), coachFont);
        w = std::max(w, line.width());
        h += line.height() + (i ? coachLineGap : 0);
    }
    return {w, h};
}

QSizeF GestureCanvasView::completionTextSize(const GestureCanvasData& data) const {
    return TextMeasurer::qt().lineSize(QString::fromStdString(data.completionMessage.value_or("")), completionFont);
}

GestureCanvasView::Plates GestureCanvasView::platesFor(const GestureCanvasData& data) const {
    Plates plates;
    // Text is measured only for a plate that can show.
    const bool badge = data.showsActionBadge && !data.points.empty() && !data.completionMessage && data.candidateActionName &&
                       !data.candidateActionName->empty();
    if (badge) plates.badge = GestureCanvasLayout::badgeRect(data, badgeTextSize(data), size());
    if (data.coachVisible && data.coachOrigin && !data.coachSuggestions.empty() && !data.completionMessage)
        plates.coach = GestureCanvasLayout::coachRect(data, coachContentSize(data), size());
    if (data.completionMessage && !data.completionMessage->empty())
        plates.completion = GestureCanvasLayout::completionRect(data, completionTextSize(data), size());
    if (data.cheatSheetVisible && data.cheatSheetSnapshot && !data.completionMessage) {
        if (auto card = GestureCheatSheet::cardLayout(QSizeF(size()), *data.cheatSheetSnapshot)) {
            // With the shadow below the card.
            plates.cheatSheet = card->card.adjusted(-30, -30, 30, 42).toAlignedRect() & rect();
        }
    }
    return plates;
}

QRegion GestureCanvasView::paintedRegion() const {
    QRegion region;
    static const std::vector<QPointF> none;
    const auto& p = data_.showsStroke ? data_.points : none;
    if (p.size() == 1) region += GestureCanvasLayout::strokeSegmentBounds(p[0], p[0], data_.strokeWidth, !opaque_);
    for (std::size_t i = 1; i < p.size(); ++i) region += GestureCanvasLayout::strokeSegmentBounds(p[i - 1], p[i], data_.strokeWidth, !opaque_);
    for (const auto& plate : {plates_.badge, plates_.coach, plates_.completion, plates_.cheatSheet}) {
        if (plate) region += *plate;
    }
    return region;
}

void GestureCanvasView::setOpaque(bool opaque) {
    if (opaque_ == opaque) return;
    opaque_ = opaque;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, opaque ? QColor(plateColor.red(), plateColor.green(), plateColor.blue()) : QColor(Qt::transparent));
    setPalette(palette);
    setAutoFillBackground(opaque);
    update();
}

void GestureCanvasView::setData(GestureCanvasData data) {
    const Plates plates = platesFor(data);
    QRegion dirty;
    // A hidden stroke neither draws nor asks for a repaint.
    static const std::vector<QPointF> none;
    const auto& oldPoints = data_.showsStroke ? data_.points : none;
    const auto& newPoints = data.showsStroke ? data.points : none;
    const bool sameLook = data.strokeColor == data_.strokeColor && data.strokeWidth == data_.strokeWidth && data.showsStroke == data_.showsStroke;
    const bool grows = sameLook && !oldPoints.empty() && newPoints.size() >= oldPoints.size() &&
                       std::equal(oldPoints.begin(), oldPoints.end() - 1, newPoints.begin());
    if (grows) {
        // Only the stretch from the last old sample on changes: smoothing moves the end of the
        // old line too, so the repaint starts two samples back.
        const std::size_t from = oldPoints.size() >= 3 ? oldPoints.size() - 3 : 0;
        for (std::size_t i = from + 1; i < newPoints.size(); ++i) {
            dirty += GestureCanvasLayout::strokeSegmentBounds(newPoints[i - 1], newPoints[i], std::max(data.strokeWidth, data_.strokeWidth), !opaque_);
        }
        if (newPoints.size() == 1) dirty += GestureCanvasLayout::strokeSegmentBounds(newPoints[0], newPoints[0], data.strokeWidth, !opaque_);
    } else {
        dirty += paintedRegion();
        for (std::size_t i = 1; i < newPoints.size(); ++i) {
            dirty += GestureCanvasLayout::strokeSegmentBounds(newPoints[i - 1], newPoints[i], data.strokeWidth, !opaque_);
        }
        if (newPoints.size() == 1) dirty += GestureCanvasLayout::strokeSegmentBounds(newPoints[0], newPoints[0], data.strokeWidth, !opaque_);
    }
    const auto plateChanged = [](const std::optional<QRect>& a, const std::optional<QRect>& b) { return a != b; };
    const bool badgeText = data.candidateActionName != data_.candidateActionName || data.pattern != data_.pattern;
    if (plateChanged(plates.badge, plates_.badge) || (plates.badge && badgeText)) {
        if (plates_.badge) dirty += *plates_.badge;
        if (plates.badge) dirty += *plates.badge;
    }
    const bool coachText = data.coachSuggestions != data_.coachSuggestions;
    if (plateChanged(plates.coach, plates_.coach) || (plates.coach && coachText)) {
        if (plates_.coach) dirty += *plates_.coach;
        if (plates.coach) dirty += *plates.coach;
    }
    if (plateChanged(plates.cheatSheet, plates_.cheatSheet)) {
        if (plates_.cheatSheet) dirty += *plates_.cheatSheet;
        if (plates.cheatSheet) dirty += *plates.cheatSheet;
    }
    if (plateChanged(plates.completion, plates_.completion) || data.completionMessage != data_.completionMessage) {
        if (plates_.completion) dirty += *plates_.completion;
        if (plates.completion) dirty += *plates.completion;
    }
    data_ = std::move(data);
    plates_ = plates;
    lastDirty_ = dirty & QRegion(rect());
    if (!lastDirty_.isEmpty()) update(lastDirty_);
}

void GestureCanvasView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRegion(event->region());

    if (plates_.cheatSheet) GestureCheatSheet::drawCheatSheet(painter, QSizeF(size()), *data_.cheatSheetSnapshot, data_.strokeColor);

    if (data_.showsStroke && !data_.points.empty()) {
        // Only the stretch of the stroke that crosses the repainted area is stroked (with two
        // samples more at each end, so the smoothing there is the same): a repaint costs what
        // changed, not the whole length of the stroke.
        const QRect clip = event->region().boundingRect();
        const auto& pts = data_.points;
        std::size_t first = pts.size(), last = 0;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const QPointF a = pts[i], b = pts[i + 1 < pts.size() ? i + 1 : i];
            if (GestureCanvasLayout::strokeSegmentBounds(a, b, data_.strokeWidth, !opaque_).intersects(clip)) {
                first = std::min(first, i);
                last = i;
            }
        }
        std::vector<QPointF> stretch;
        if (first < pts.size()) {
            const std::size_t from = first >= 2 ? first - 2 : 0, to = std::min(pts.size() - 1, last + 3);
            stretch.assign(pts.begin() + std::ptrdiff_t(from), pts.begin() + std::ptrdiff_t(to) + 1);
        }
        const QPainterPath path = smoothedPath(stretch);
        QColor glow = data_.strokeColor;
        glow.setAlphaF(0.28f);
        painter.setBrush(Qt::NoBrush);
        if (!opaque_) {
            painter.setPen(QPen(glow, data_.strokeWidth + 2 * glowExtra, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPath(path);
        }
        painter.setPen(QPen(data_.strokeColor, data_.strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
    }

    if (plates_.coach) {
        drawPlate(painter, *plates_.coach);
        painter.setFont(SafeAttributedText::qtFont(coachFont));
        painter.setPen(Qt::white);
        const auto& m = TextMeasurer::qt();
        double y = plates_.coach->top() + platePaddingY;
        for (std::size_t i = 0; i < coachLineCount(data_); ++i) {
            const QString line = coachLine(data_.coachSuggestions[i]);
            const double h = m.lineSize(line, coachFont).height();
            painter.drawText(QRectF(plates_.coach->left() + platePaddingX, y, plates_.coach->width() - platePaddingX, h),
                             Qt::AlignLeft | Qt::AlignVCenter, line);
            y += h + coachLineGap;
        }
    }

    if (plates_.badge) {
        drawPlate(painter, *plates_.badge);
        const QRectF inner = QRectF(*plates_.badge).adjusted(platePaddingX, platePaddingY, -platePaddingX, -platePaddingY);
        painter.setFont(SafeAttributedText::qtFont(badgeFont));
        painter.setPen(Qt::white);
        painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, badgeTitle(data_));
        painter.setFont(SafeAttributedText::qtFont(badgeArrowFont));
        painter.setPen(QColor(255, 255, 255, 170));
        painter.drawText(inner, Qt::AlignRight | Qt::AlignVCenter, arrowsOf(data_.pattern));
    }

    if (plates_.completion) {
        drawPlate(painter, *plates_.completion);
        painter.setFont(SafeAttributedText::qtFont(completionFont));
        painter.setPen(data_.completionSucceeded ? QColor(120, 230, 140) : Qt::white);
        painter.drawText(QRectF(*plates_.completion), Qt::AlignCenter, QString::fromStdString(*data_.completionMessage));
    }
}

} // namespace morvane::app
