#include "MorvaneApp/UI/Overlays/GestureCanvas.hpp"

#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "MorvaneApp/UI/Common/TextMeasurer.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <tuple>
#include <utility>

namespace morvane::app {

namespace {

// Two shared values are the same when they are one value (every record of a stroke shares it),
// else when they read the same.
template <typename T>
bool sameShared(const std::shared_ptr<const T>& a, const std::shared_ptr<const T>& b) {
    if (a == b) return true;
    if (!a || !b) return false;
    return *a == *b;
}

const FontSpec plateFont{14, FontWeight::semibold, false};
const FontSpec coachTitleFont{12.5, FontWeight::bold, false};
const FontSpec coachHintFont{10.5, FontWeight::medium, false};
const FontSpec chipFont{12, FontWeight::semibold, false};
const FontSpec chipLitFont{12, FontWeight::bold, false};

// How far the halo reaches beyond the core line on each side.
constexpr double haloExtra = 6;
// The window's own background without a compositor: the badge plate's colour.
const QColor opaqueBackground = QColor::fromRgbF(0.08f, 0.10f, 0.16f);

QColor rgb(double r, double g, double b, double a) { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }
QColor withAlpha(QColor c, double a) {
    c.setAlphaF(float(a));
    return c;
}

// The badge, plate and text, as its picture has it (and as the first press warms it).
void drawBadge(QPainter& p, const QRectF& plate, const QString& text, bool candidate) {
    p.setPen(QPen(withAlpha(Qt::white, 0.18), 1));
    p.setBrush(candidate ? rgb(0.08, 0.10, 0.16, 0.92) : rgb(0.18, 0.20, 0.24, 0.85));
    p.drawRoundedRect(plate, 8, 8);
    p.setFont(SafeAttributedText::qtFont(plateFont));
    p.setPen(Qt::white);
    p.drawText(plate.adjusted(12, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
}

// The line's pens: its core, and the halo drawn under it where the window is translucent.
QPen strokePen(const QColor& color, double width, bool halo) {
    return halo ? QPen(withAlpha(color, 0.3), width + haloExtra, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)
                : QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}
QString q(const std::string& s) { return QString::fromStdString(s); }
QString arrowsOf(const std::string& pattern) { return q(GesturePattern::displayArrows(pattern)); }

bool badgeShows(const GestureCanvasData& d) {
    return d.showsActionBadge && !d.completionMessage && !d.coachVisible && !d.cheatSheetVisible && !d.points.empty() && !d.pattern.empty();
}
bool coachShows(const GestureCanvasData& d) { return !d.cheatSheetVisible && d.coachVisible && d.coachOrigin; }

std::size_t segmentCount(const std::vector<QPointF>& p) { return p.size() >= 2 ? p.size() - 1 : 0; }

QString chipText(const GestureCoachSuggestion& s, const std::vector<GestureRule>& rules) {
    QString text = GestureCanvasLayout::chipArrow(s.direction) + QLatin1Char(' ') + q(GestureCanvasLayout::suggestionLabel(s, rules));
    if (!s.executesOnRelease) text += QChar(0x2026);
    return text;
}

} // namespace

namespace GestureCanvasLayout {

std::pair<QPointF, QPointF> segmentControls(const std::vector<QPointF>& p, std::size_t i) {
    const QPointF& before = p[i == 0 ? 0 : i - 1];
    const QPointF& a = p[i];
    const QPointF& b = p[i + 1];
    const QPointF& after = p[i + 2 < p.size() ? i + 2 : p.size() - 1];
    return {a + (b - before) / 6.0, b - (after - a) / 6.0};
}

void appendStrokePath(QPainterPath& path, const std::vector<QPointF>& p, std::size_t from, std::size_t to) {
    const std::size_t segments = segmentCount(p);
    to = std::min(to, segments);
    if (from >= to) return;
    path.moveTo(p[from]);
    if (p.size() == 2) {
        path.lineTo(p[1]);
        return;
    }
    for (std::size_t i = from; i < to; ++i) {
        const auto [c1, c2] = segmentControls(p, i);
        path.cubicTo(c1, c2, p[i + 1]);
    }
}

QPainterPath strokePath(const std::vector<QPointF>& p, std::size_t from, std::size_t to) {
    QPainterPath path;
    appendStrokePath(path, p, from, to);
    return path;
}

QRect strokeSegmentBounds(const std::vector<QPointF>& p, std::size_t i, double width, bool halo) {
    // A cubic stays inside the hull of its four control points.
    QRectF r = QRectF(p[i], p[i + 1]).normalized();
    if (p.size() > 2) {
        const auto [c1, c2] = segmentControls(p, i);
        r = r.united(QRectF(c1, c2).normalized());
    }
    const double grow = (std::max(width, 1.0) + (halo ? haloExtra : 0)) / 2.0 + 1.0;
    return r.adjusted(-grow, -grow, grow, grow).toAlignedRect();
}

QRegion strokeSegmentShape(const std::vector<QPointF>& p, std::size_t i, double width, bool halo) {
    const double line = std::max(width, 1.0) + (halo ? haloExtra : 0);
    // Half a square's side: half the line, and a pixel for its smoothed edge.
    const double reach = line / 2.0 + 1.0;
    const QPointF a = p[i];
    const QPointF b = p[i + 1];
    QPointF c1 = a;
    QPointF c2 = b;
    if (p.size() > 2) std::tie(c1, c2) = segmentControls(p, i);
    // Squares this far apart still cover the line's full width between them, whatever its
    // direction (the worst is a diagonal, where a square reaches least across it).
    const double step = std::clamp(2.0 * std::numbers::sqrt2 * reach - line - 1.0, 1.0, reach);
    const auto length = [](QPointF v) { return std::sqrt(v.x() * v.x() + v.y() * v.y()); };
    // The control polygon is at least as long as the curve.
    const double hull = length(c1 - a) + length(c2 - c1) + length(b - c2);
    const int samples = std::max(1, static_cast<int>(std::ceil(hull / step)));
    QRegion region;
    for (int k = 0; k <= samples; ++k) {
        const double t = static_cast<double>(k) / samples;
        const double u = 1 - t;
        const QPointF at = u * u * u * a + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t * b;
        region += QRectF(at.x() - reach, at.y() - reach, 2 * reach, 2 * reach).toAlignedRect();
    }
    return region;
}

QPointF coachCenter(QPointF origin, QSizeF canvas) {
    const double x = std::max(std::min(origin.x(), canvas.width() - 190), 190.0);
    const double y = std::max(std::min(origin.y(), canvas.height() - 150), 150.0);
    return {x, y};
}

namespace {
struct DirectionRow {
    std::string_view token, alternative;
    double angle;
    const char* arrow;
};
constexpr double pi = std::numbers::pi;
const std::array<DirectionRow, 9> directions{{
    {"U", "", -pi / 2, "↑"},
    {"D", "", pi / 2, "↓"},
    {"L", "", pi, "←"},
    {"R", "", 0, "→"},
    {"LU", "↖", -3 * pi / 4, "↖"},
    {"RU", "↗", -pi / 4, "↗"},
    {"LD", "↙", 3 * pi / 4, "↙"},
    {"RD", "↘", pi / 4, "↘"},
    {"CIRCLE", "", 0, "⭕"},
}};
const DirectionRow* directionRow(std::string_view direction) {
    for (const auto& row : directions) {
        if (direction == row.token || (!row.alternative.empty() && direction == row.alternative)) return &row;
    }
    return nullptr;
}
} // namespace

double coachAngle(std::string_view direction) {
    const auto* row = directionRow(direction);
    return row ? row->angle : 0;
}

QString chipArrow(std::string_view direction) {
    const auto* row = directionRow(direction);
    return QString::fromUtf8(row ? row->arrow : "•");
}

QRectF chipRect(QPointF center, double angle, QSizeF canvas) {
    const QPointF c = center + coachRingRadius * QPointF(std::cos(angle), std::sin(angle));
    const double x = std::max(std::min(c.x() - 79, canvas.width() - 158 - 12), 12.0);
    const double y = std::max(std::min(c.y() - 17, canvas.height() - 34 - 12), 12.0);
    return {x, y, 158, 34};
}

bool chipHighlighted(const std::string& pattern, const GestureCoachSuggestion& s) {
    if (pattern.empty()) return false;
    return pattern == s.direction || s.pattern.starts_with(pattern) || pattern.starts_with(s.pattern);
}

std::optional<std::string> actionGlyph(const ActionModel& action) {
    if (const auto* system = action.as<ActionModel::System>()) {
        if (system->type == SystemActionType::lockScreen) return "🔒";
        if (system->type == SystemActionType::showDesktop) return "🖥️";
        return std::nullopt;
    }
    if (action.as<ActionModel::AI>()) return "✨";
    const auto* window = action.as<ActionModel::Window>();
    if (!window) return std::nullopt;
    using W = WindowActionType;
    switch (window->type) {
    case W::maximize:
    case W::toggleFullScreen:
    case W::enterFullScreen: return "⬛";
    case W::leftHalf: return "◧";
    case W::rightHalf: return "◨";
    case W::topHalf: return "⬒";
    case W::bottomHalf: return "⬓";
    case W::topLeftQuarter: return "◰";
    case W::topRightQuarter: return "◱";
    case W::bottomLeftQuarter: return "◲";
    case W::bottomRightQuarter: return "◳";
    case W::center:
    case W::exitFullScreen: return "▣";
    case W::minimize: return "⌫";
    default: return std::nullopt;
    }
}

std::string keywordGlyphLabel(const std::string& name) {
    struct Row {
        std::vector<std::string_view> words;
        const char* symbol;
    };
    static const std::vector<Row> rows = {
        {{"左半屏", "Left Half"}, "◧"}, {{"右半屏", "Right Half"}, "◨"}, {{"上半屏", "Top Half"}, "⬒"}, {{"下半屏", "Bottom Half"}, "⬓"},
        {{"最大化", "Maximize"}, "⬛"}, {{"最小化", "Minimize"}, "⌫"},    {{"左上", "Top Left"}, "◰"},   {{"右上", "Top Right"}, "◱"},
        {{"居中", "Center"}, "▣"},      {{"桌面", "Desktop"}, "🖥️"},    {{"锁屏", "Lock"}, "🔒"},      {{"AI", "智能", "Search"}, "✨"},
    };
    for (const auto& row : rows) {
        for (auto word : row.words) {
            if (name.find(word) != std::string::npos) return std::string(row.symbol) + " " + name;
        }
    }
    return name;
}

std::string suggestionLabel(const GestureCoachSuggestion& s, const std::vector<GestureRule>& rules) {
    if (s.action) {
        if (auto glyph = actionGlyph(*s.action)) return *glyph + " " + s.actionName;
    } else {
        for (const auto& rule : rules) {
            if (rule.localizedName() != s.actionName) continue;
            if (auto glyph = actionGlyph(rule.action)) return *glyph + " " + s.actionName;
            break;
        }
    }
    for (const auto& rule : rules) {
        if (rule.localizedName() == s.actionName) return s.actionName;
    }
    return keywordGlyphLabel(s.actionName);
}

std::pair<QString, QString> coachLines(const GestureCanvasData& d) {
    if (d.pattern.empty()) {
        return {QStringLiteral("🧭 ") + q(L10n::tr("hud.coach.choose_first")), q(L10n::tr("hud.coach.hold_for_cheatsheet"))};
    }
    const QString first = QLatin1Char('[') + arrowsOf(d.pattern) + QLatin1Char(']');
    if (!d.candidateActionName) return {first, q(L10n::tr("hud.coach.continue"))};
    const QString name = GestureCheatSheet::fitTextToWidth(q(*d.candidateActionName), SafeAttributedText::qtFont(coachHintFont), 84);
    return {first, q(L10n::tr("hud.coach.release_format", name.toStdString()))};
}

QRect coachBounds(const GestureCanvasData& d, QSizeF canvas) {
    if (!d.coachOrigin) return {};
    const QPointF c = coachCenter(*d.coachOrigin, canvas);
    const double r = coachRingRadius + 1;
    QRectF bounds(c.x() - r, c.y() - r, 2 * r, 2 * r);
    for (const auto& s : d.coachSuggestions) bounds = bounds.united(chipRect(c, coachAngle(s.direction), canvas).adjusted(-1, -1, 1, 1));
    return bounds.toAlignedRect();
}

QString badgeText(const GestureCanvasData& d) {
    // The table is asked only when there is no candidate to name.
    return QLatin1Char('[') + arrowsOf(d.pattern) + QStringLiteral("]  ") +
           q(d.candidateActionName ? *d.candidateActionName : L10n::tr("hud.unrecognized"));
}

std::optional<QRectF> badgeRect(const GestureCanvasData& d, QSizeF textSize, QSizeF canvas) {
    if (!badgeShows(d)) return std::nullopt;
    const QPointF p = d.points.back();
    const double w = textSize.width() + 24, h = textSize.height() + 16;
    double x = p.x() + 18;
    if (x + w > canvas.width() - 16) x = p.x() - 18 - w;
    x = std::max(x, 16.0);
    double y = std::min(p.y() - h / 2, canvas.height() - h - 16);
    y = std::max(y, 16.0);
    return QRectF(x, y, w, h);
}

std::optional<QRectF> completionRect(const GestureCanvasData& d, QSizeF textSize, QSizeF canvas) {
    if (!d.completionMessage) return std::nullopt;
    const QPointF p = !d.points.empty() ? d.points.back() : d.coachOrigin ? *d.coachOrigin : QPointF(canvas.width() / 2, canvas.height() / 2);
    const double w = textSize.width() + 28, h = textSize.height() + 18;
    double x = p.x() + 18;
    if (x + w > canvas.width() - 16) x = p.x() - 18 - w;
    x = std::max(std::min(x, canvas.width() - w - 16), 16.0);
    double y = std::min(p.y() - h / 2, canvas.height() - h - 16);
    y = std::max(y, 16.0);
    return QRectF(x, y, w, h);
}

} // namespace GestureCanvasLayout

const std::vector<GestureRule>& GestureCanvasData::rules() const {
    static const std::vector<GestureRule> none;
    return activeRules ? *activeRules : none;
}

GestureCanvasView::GestureCanvasView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setObjectName(QStringLiteral("gestureTrail.canvas"));
}

GestureCanvasView::~GestureCanvasView() {
    repaintTimer_.cancel();
    targetPainter_.reset();
}

double GestureCanvasView::untilNextFrame() const { return lastRepaintAt_ + frameInterval - platform::clock().uptime(); }

void GestureCanvasView::requestRepaint(const QRegion& dirty) {
    pendingDirty_ += dirty;
    const double wait = untilNextFrame();
    if (wait <= frameSlack) {
        // A frame after the last one: drawn now, with what the records in between gathered.
        if (repaintArmed_) {
            repaintTimer_.cancel();
            repaintArmed_ = false;
        }
        issueRepaint();
        return;
    }
    if (repaintArmed_) return;
    repaintArmed_ = true;
    // During a stroke the next record comes before this and draws what is gathered; the timer only
    // draws it when none comes (the pointer rests), so it never wakes the main thread a second time
    // for a frame while the stroke goes on. Cancelled by the destructor on this thread, so it never
    // runs after the view is gone.
    repaintTimer_ = platform::MainLoop::shared().after(wait + frameInterval, [this] {
        repaintArmed_ = false;
        issueRepaint();
    });
}

void GestureCanvasView::drawPending() {
    if (!repaintArmed_) return;
    repaintTimer_.cancel();
    repaintArmed_ = false;
    issueRepaint();
}

void GestureCanvasView::issueRepaint() {
    lastRepaintAt_ = platform::clock().uptime();
    const QRegion region = std::exchange(pendingDirty_, QRegion());
    if (repaintListener_) repaintListener_();
    if (!target_) {
        if (!region.isEmpty()) update(region);
        return;
    }
    Frame frame;
    frame.drawn = region;
    frame.shapeAdded = std::exchange(pendingShapeAdded_, QRegion());
    frame.shapeRemoved = std::exchange(pendingShapeRemoved_, QRegion());
    frame.shapeReset = std::exchange(pendingShapeReset_, false);
    if (badgeByPresenter()) {
        frame.badgeChanged = std::exchange(badgeChanged_, false);
        if (plates_.badgeFrame && plates_.badge) {
            const double scale = target_->devicePixelRatio();
            const BadgeImage& picture = badgePicture(scale);
            const QPointF at = badgeOrigin(scale);
            frame.badge = Badge{&picture.image, picture.id, QPoint(int(std::lround(at.x() * scale)), int(std::lround(at.y() * scale))), *plates_.badge,
                                plates_.badgeFrame->size()};
        }
    }
    if (!region.isEmpty()) {
        // What changed is cleared to the window's own background and drawn again; everything
        // else of the image stays as it is.
        QPainter& painter = *targetPainter_;
        const QColor background = opaque_ ? opaqueBackground : QColor(Qt::transparent);
        const bool cleared = clearInImage(region, background);
        painter.save();
        if (!cleared) {
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            for (const QRect& r : region) painter.fillRect(r, background);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        paint(painter, region);
        painter.restore();
    }
    if (frame.drawn.isEmpty() && frame.shapeAdded.isEmpty() && frame.shapeRemoved.isEmpty() && !frame.shapeReset && !frame.badgeChanged) return;
    if (onFrame_) onFrame_(frame);
}

bool GestureCanvasView::clearInImage(const QRegion& region, const QColor& background) {
    // At one pixel a point the region's boxes are the image's pixels: they are set in place, a row
    // at a time, without a painter's state changes and brush for each box (the painter keeps its
    // own rounding at other ratios).
    if (!target_ || target_->devicePixelRatio() != 1.0) return false;
    const auto format = target_->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied) return false;
    const QRgb pixel = format == QImage::Format_RGB32 ? (background.rgba() | 0xFF000000u) : qPremultiply(background.rgba());
    const QRect bounds = target_->rect();
    // Asked once: each ask for writable pixels checks whether the image is shared.
    uchar* const pixels = target_->bits();
    const auto stride = static_cast<std::size_t>(target_->bytesPerLine());
    for (const QRect& box : region) {
        const QRect r = box & bounds;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(pixels + static_cast<std::size_t>(y) * stride) + r.left();
            std::fill(row, row + r.width(), pixel);
        }
    }
    return true;
}

void GestureCanvasView::drawInto(QImage* image, std::function<void(const Frame&)> onFrame, ImageContent content, BadgeLayer badgeLayer) {
    targetPainter_.reset();
    target_ = image;
    badgeLayer_ = badgeLayer;
    // The presenter lays the badge as the first frame has it, whatever it had before.
    badgeChanged_ = badgeByPresenter();
    if (target_) targetPainter_ = std::make_unique<QPainter>(target_);
    // Drawn into the image, Qt has nothing to paint: an expose it makes up itself (as it maps the
    // window) would fill and draw a backing store of the whole canvas and put it for nothing.
    setUpdatesEnabled(target_ == nullptr);
    onFrame_ = std::move(onFrame);
    pendingShapeAdded_ = QRegion();
    pendingShapeRemoved_ = QRegion();
    pendingShapeReset_ = false;
    if (!target_) return;
    // A new image holds nothing yet: all of it is drawn with the next frame (of a zeroed one, the
    // boxes of what the record paints; a screen's worth of pixels is not filled for nothing).
    pendingShapeReset_ = true;
    if (content == ImageContent::unknown) {
        requestRepaint(QRegion(rect()));
        return;
    }
    QRect stroke;
    for (const QRect& r : segmentBounds_) stroke |= r;
    QRegion painted(stroke);
    for (const auto& plate : {plates_.badge, plates_.coach, plates_.completion, plates_.cheatSheet}) {
        if (plate) painted += *plate;
    }
    // Asked for even when it is empty: the frame sets the window's shape.
    requestRepaint(painted & QRegion(rect()));
}

QSizeF GestureCanvasView::badgeTextSize(const QString& text) const {
    for (const auto& kept : badgeMeasures_) {
        if (kept.text == text) return kept.size;
    }
    const QSizeF size = TextMeasurer::qt().lineSize(text, plateFont);
    if (badgeMeasures_.size() == keptBadgeMeasures) badgeMeasures_.erase(badgeMeasures_.begin());
    badgeMeasures_.push_back(BadgeMeasure{text, size});
    return size;
}

void GestureCanvasView::warmFirstFrame() const {
    // The badge as badgePicture() draws it: its plate, and a text with the arrows, the words of a
    // miss and the letters most action names are written in (each glyph is rasterised once, the
    // first time it is drawn).
    const QString sample = QStringLiteral("[\u2190 \u2192 \u2191 \u2193 \u2196 \u2197 \u2198 \u2199]  ") + q(L10n::tr("hud.unrecognized")) +
                           QStringLiteral(" abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789");
    const QSizeF size = TextMeasurer::qt().lineSize(sample, plateFont);
    QImage image(size.toSize() + QSize(14, 2), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        drawBadge(p, QRectF(0.5, 0.5, size.width() + 12, size.height()), sample, true);
    }
    // A few segments of the line with its pens, into pixels of both kinds the window keeps (the
    // rasteriser and its stroker set themselves up at their first use).
    const QColor color = GestureCanvasData::systemBlue();
    QPainterPath path;
    path.moveTo(4, 4);
    path.lineTo(20, 6);
    path.lineTo(30, 24);
    for (const auto format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
        QImage line(40, 32, format);
        line.fill(opaqueBackground);
        QPainter p(&line);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::NoBrush);
        if (format == QImage::Format_ARGB32_Premultiplied) {
            p.setPen(strokePen(color, 4.5, true));
            p.drawPath(path);
        }
        p.setPen(strokePen(color, 4.5, false));
        p.drawPath(path);
    }
}

QSizeF GestureCanvasView::completionTextSize(const GestureCanvasData& data) const {
    return TextMeasurer::qt().lineSize(q(data.completionMessage.value_or("")), plateFont);
}

GestureCanvasView::Plates GestureCanvasView::platesFor(const GestureCanvasData& data) const {
    Plates plates;
    const QSizeF area(size());
    // Text is measured only for a plate that shows.
    if (badgeShows(data)) {
        // Most moves of a stroke change neither the pattern nor the candidate: the text stays (made
        // afresh once the interface language changed).
        const std::uint64_t language = LocalizationManager::shared().revision();
        if (!badgeTextOf_ || badgeTextOf_->language != language || badgeTextOf_->pattern != data.pattern ||
            badgeTextOf_->candidate != data.candidateActionName)
            badgeTextOf_ = BadgeTextOf{data.pattern, data.candidateActionName, language, GestureCanvasLayout::badgeText(data)};
        plates.badgeText = badgeTextOf_->text;
        plates.badgeFrame = GestureCanvasLayout::badgeRect(data, badgeTextSize(plates.badgeText), area);
    }
    if (data.completionMessage) plates.completionFrame = GestureCanvasLayout::completionRect(data, completionTextSize(data), area);
    if (plates.badgeFrame) plates.badge = plates.badgeFrame->toAlignedRect().adjusted(-1, -1, 1, 1);
    if (plates.completionFrame) plates.completion = plates.completionFrame->toAlignedRect().adjusted(-1, -1, 1, 1);
    if (coachShows(data)) plates.coach = GestureCanvasLayout::coachBounds(data, area) & rect();
    if (data.cheatSheetVisible) {
        if (!data.cheatSheetSnapshot) {
            // Without a prepared sheet the rules given are ranked without usage figures.
            fallbackSnapshot_ = GestureCheatSheet::makeSnapshot(data.activeAppName, std::nullopt, data.rules(), {}, data.activeAppBundleId);
        }
        const auto& snapshot = data.cheatSheetSnapshot ? *data.cheatSheetSnapshot : *fallbackSnapshot_;
        if (auto card = GestureCheatSheet::cardLayout(area, snapshot)) {
            // With the shadow below the card.
            plates.cheatSheet = card->card.adjusted(-30, -30, 30, 42).toAlignedRect() & rect();
        }
    }
    return plates;
}

QRegion GestureCanvasView::paintedRegion() const {
    // Worked out only when asked (only a window without a compositor is shaped to it): the
    // settled segments are added to their region once, the last few each time.
    const auto shapeOf = [this](std::size_t i) {
        return GestureCanvasLayout::strokeSegmentShape(data_.points, i, data_.strokeWidth, !opaque_);
    };
    for (; settledSegments_ < stableSegments_; ++settledSegments_) settledStroke_ += shapeOf(settledSegments_);
    QRegion region = settledStroke_;
    for (std::size_t i = stableSegments_; i < segmentBounds_.size(); ++i) region += shapeOf(i);
    for (const auto& plate : {plates_.badge, plates_.coach, plates_.completion, plates_.cheatSheet}) {
        if (plate) region += *plate;
    }
    return region;
}

QColor GestureCanvasView::opaqueBackgroundColor() { return opaqueBackground; }

void GestureCanvasView::setOpaque(bool opaque) {
    if (opaque_ == opaque) return;
    opaque_ = opaque;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, opaque ? opaqueBackground : QColor(Qt::transparent));
    setPalette(palette);
    setAutoFillBackground(opaque);
    // Without the glow every segment's bounds are narrower.
    updateStrokeRegion(false);
    if (target_) {
        pendingShapeReset_ = true;
        requestRepaint(QRegion(rect()));
    } else {
        update();
    }
}

void GestureCanvasView::noteShapeChange(const GestureCanvasData& data, const Plates& plates, const std::vector<QPointF>& oldPoints,
                                        const std::vector<QPointF>& newPoints) {
    if (pendingShapeReset_) return;
    const bool grows = data.strokeWidth == data_.strokeWidth && data.showsStroke == data_.showsStroke && newPoints.size() >= oldPoints.size() &&
                       (oldPoints.empty() || std::equal(oldPoints.begin(), oldPoints.end() - 1, newPoints.begin()));
    if (!grows) {
        // Another stroke, or another width: the shape is worked out whole at the frame.
        pendingShapeReset_ = true;
        return;
    }
    // Only the last segments can change shape as the last point moves or a point is added (as
    // for the dirty region); the plates that moved or went give up their place.
    // Unchanged points reshape nothing.
    const std::size_t from = newPoints == oldPoints ? segmentCount(oldPoints) : oldPoints.size() >= 3 ? oldPoints.size() - 3 : 0;
    QRegion lost, gained, kept;
    for (std::size_t i = from; i < segmentCount(oldPoints); ++i) lost += GestureCanvasLayout::strokeSegmentShape(oldPoints, i, data_.strokeWidth, false);
    for (std::size_t i = from; i < segmentCount(newPoints); ++i) gained += GestureCanvasLayout::strokeSegmentShape(newPoints, i, data.strokeWidth, false);
    const std::array<std::pair<const std::optional<QRect>*, const std::optional<QRect>*>, 4> pairs{{
        {&plates_.badge, &plates.badge}, {&plates_.coach, &plates.coach}, {&plates_.completion, &plates.completion}, {&plates_.cheatSheet, &plates.cheatSheet}}};
    for (const auto& [before, after] : pairs) {
        if (*before == *after) continue;
        if (*before) lost += **before;
        if (*after) gained += **after;
    }
    for (const auto& [before, after] : pairs) {
        if (*after) kept += **after;
    }
    kept += gained;
    lost -= kept;
    if (!lost.isEmpty()) {
        // What the rest of the line covers of the lost part stays in the shape: the segments
        // before the last ones whose bounds reach it (the one just before always touches it; an
        // earlier one when the stroke crosses itself there).
        const QRect reach = lost.boundingRect();
        for (std::size_t i = 0; i < std::min(from, segmentBounds_.size()); ++i) {
            if (segmentBounds_[i].intersects(reach)) kept += GestureCanvasLayout::strokeSegmentShape(oldPoints, i, data_.strokeWidth, false);
        }
        lost -= kept;
    }
    // Gathered with what the records before this one in the frame changed: a later loss takes
    // back an earlier gain.
    pendingShapeRemoved_ += lost;
    pendingShapeAdded_ -= lost;
    pendingShapeAdded_ += gained;
}

void GestureCanvasView::updateStrokeRegion(bool grows) {
    const auto& pts = data_.points;
    const std::size_t count = data_.showsStroke ? segmentCount(pts) : 0;
    if (!grows) {
        segmentBounds_.clear();
        stableSegments_ = 0;
        settledSegments_ = 0;
        settledStroke_ = QRegion();
    }
    // A segment's curve depends on the points on either side of it: appending a point or moving
    // the last one reshapes only the last three segments.
    segmentBounds_.resize(count);
    for (std::size_t i = std::min(stableSegments_, count); i < count; ++i)
        segmentBounds_[i] = GestureCanvasLayout::strokeSegmentBounds(pts, i, data_.strokeWidth, !opaque_);
    stableSegments_ = std::min(pts.size() > 3 ? pts.size() - 3 : 0, count);
}

void GestureCanvasView::setData(GestureCanvasData data) { exchangeData(data); }

void GestureCanvasView::exchangeData(GestureCanvasData& data) {
    const Plates plates = platesFor(data);
    QRegion dirty;
    // A hidden stroke neither draws nor asks for a repaint.
    static const std::vector<QPointF> none;
    const auto& oldPoints = data_.showsStroke ? data_.points : none;
    const auto& newPoints = data.showsStroke ? data.points : none;
    const bool sameLook = data.strokeColor == data_.strokeColor && data.strokeWidth == data_.strokeWidth && data.showsStroke == data_.showsStroke;
    const bool grows = sameLook && !oldPoints.empty() && newPoints.size() >= oldPoints.size() &&
                       std::equal(oldPoints.begin(), oldPoints.end() - 1, newPoints.begin());
    // A segment's curve depends on the points on either side of it: a new or moved last point
    // reshapes the last two segments before it as well.
    const std::size_t from = grows && oldPoints.size() >= 3 ? oldPoints.size() - 3 : 0;
    const bool halo = !opaque_;
    // The same stroke again (a record sent while the pointer rested) draws nothing new. The
    // stretches are taken as their boxes, not as a region of every segment's box: adding a box to
    // a region costs as much as the region has rectangles, so a whole stroke cleared or redrawn
    // box by box cost as much as the square of its length.
    if (!(grows && newPoints == oldPoints)) {
        QRect before, after;
        if (grows) {
            for (std::size_t i = from; i < segmentCount(oldPoints); ++i)
                before |= GestureCanvasLayout::strokeSegmentBounds(oldPoints, i, data_.strokeWidth, halo);
        } else {
            // The old stroke's boxes are known already.
            for (const QRect& r : segmentBounds_) before |= r;
        }
        for (std::size_t i = from; i < segmentCount(newPoints); ++i)
            after |= GestureCanvasLayout::strokeSegmentBounds(newPoints, i, data.strokeWidth, halo);
        if (grows) {
            dirty = QRegion(before | after);
        } else {
            dirty = QRegion(before);
            dirty += after;
        }
    }
    // Laid over by the presenter, the badge is never in the image: its moves repaint nothing.
    const bool badgeOver = badgeByPresenter();
    if (!grows) {
        if (plates_.badge && !badgeOver) dirty += *plates_.badge;
        for (const auto& plate : {plates_.coach, plates_.completion, plates_.cheatSheet}) {
            if (plate) dirty += *plate;
        }
    }
    // A plate repaints when it moves, appears or goes, or (asked only then) its content changed.
    const auto moved = [](const std::optional<QRect>& before, const std::optional<QRect>& after, auto contentChanged) {
        return before != after || (after && contentChanged());
    };
    const auto changed = [&dirty, &moved](const std::optional<QRect>& before, const std::optional<QRect>& after, auto contentChanged) {
        if (!moved(before, after, contentChanged)) return;
        if (before) dirty += *before;
        if (after) dirty += *after;
    };
    const auto badgeContentChanged = [&] {
        return plates.badgeText != plates_.badgeText || data.candidateActionName.has_value() != data_.candidateActionName.has_value();
    };
    if (badgeOver) {
        if (!grows || moved(plates_.badge, plates.badge, badgeContentChanged)) badgeChanged_ = true;
        // An opaque window shows its own background under the plate (the badge is translucent):
        // what the plate newly covers is cleared to it and the line drawn again there; under the
        // rest of it that is done already.
        if (opaque_ && plates.badge) dirty += plates_.badge ? QRegion(*plates.badge) - QRegion(*plates_.badge) : QRegion(*plates.badge);
    } else {
        changed(plates_.badge, plates.badge, badgeContentChanged);
    }
    changed(plates_.coach, plates.coach, [&] {
        return data.coachSuggestions != data_.coachSuggestions || data.pattern != data_.pattern ||
               data.candidateActionName != data_.candidateActionName || data.strokeColor != data_.strokeColor || !sameShared(data.activeRules, data_.activeRules);
    });
    changed(plates_.cheatSheet, plates.cheatSheet, [&] {
        return !sameShared(data.cheatSheetSnapshot, data_.cheatSheetSnapshot) || data.strokeColor != data_.strokeColor ||
               (!data.cheatSheetSnapshot && (!sameShared(data.activeRules, data_.activeRules) || data.activeAppName != data_.activeAppName));
    });
    changed(plates_.completion, plates.completion, [&] {
        return data.completionMessage != data_.completionMessage || data.completionSucceeded != data_.completionSucceeded;
    });
    if (target_ && opaque_) noteShapeChange(data, plates, oldPoints, newPoints);
    std::swap(data_, data);
    updateStrokeRegion(grows);
    plates_ = plates;
    lastDirty_ = dirty & QRegion(rect());
    if (!lastDirty_.isEmpty() || (badgeOver && badgeChanged_)) requestRepaint(lastDirty_);
}

const GestureCanvasView::BadgeImage& GestureCanvasView::badgePicture(double scale) const {
    // The badge follows the pointer on every move while its text rarely changes: it is drawn once
    // into a picture and only the picture is moved (laying the text out is most of a frame's cost).
    const QRectF plate = *plates_.badgeFrame;
    const QString& text = plates_.badgeText;
    const bool candidate = data_.candidateActionName.has_value();
    for (auto kept = badgeImages_.begin(); kept != badgeImages_.end(); ++kept) {
        if (kept->text != text || kept->candidate != candidate || kept->scale != scale || kept->size != plate.size()) continue;
        // The newest last: the one to drop is the one used longest ago.
        badgeImages_.splice(badgeImages_.end(), badgeImages_, kept);
        return badgeImages_.back();
    }
    QImage image((plate.size() * scale).toSize() + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    drawBadge(p, QRectF(0.5, 0.5, plate.width(), plate.height()), text, candidate);
    p.end();
    if (badgeImages_.size() == keptBadges) badgeImages_.pop_front();
    badgeImages_.push_back(BadgeImage{text, candidate, scale, plate.size(), std::move(image), ++badgePictures_});
    return badgeImages_.back();
}

QPointF GestureCanvasView::badgeOrigin(double scale) const {
    // On whole pixels of the device: a picture put at a fraction of a pixel is sampled differently
    // where a partial repaint's clip cuts it than where it is drawn whole.
    const QPointF at = plates_.badgeFrame->topLeft() - QPointF(0.5, 0.5);
    return QPointF(std::round(at.x() * scale) / scale, std::round(at.y() * scale) / scale);
}

void GestureCanvasView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    paint(painter, event->region());
}

void GestureCanvasView::paint(QPainter& painter, const QRegion& region) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRegion(region);
    const QSizeF area(size());

    // 1. The trail: only the stretch that crosses the repainted area, drawn with the control
    // points of the whole line, so a partial repaint matches the whole one.
    const auto& pts = data_.points;
    if (data_.showsStroke && segmentCount(pts) > 0) {
        const QRect clip = region.boundingRect();
        std::size_t first = segmentCount(pts), last = 0;
        for (std::size_t i = 0; i < segmentCount(pts); ++i) {
            if (segmentBounds_[i].intersects(clip)) {
                first = std::min(first, i);
                last = i;
            }
        }
        if (first <= last && first < segmentCount(pts)) {
            // The path's storage and the pens are kept from frame to frame: this runs every frame
            // of a stroke, and the pens change only with the stroke's colour or width.
            strokePathStorage_.clear();
            GestureCanvasLayout::appendStrokePath(strokePathStorage_, pts, first, last + 1);
            if (!strokePens_ || strokePens_->color != data_.strokeColor || strokePens_->width != data_.strokeWidth) {
                strokePens_ = StrokePens{data_.strokeColor, data_.strokeWidth, strokePen(data_.strokeColor, data_.strokeWidth, true),
                                         strokePen(data_.strokeColor, data_.strokeWidth, false)};
            }
            // The pen is set and given back by hand: a saved state is a copy of all of it.
            const QPen before = painter.pen();
            painter.setBrush(Qt::NoBrush);
            if (!opaque_) {
                painter.setPen(strokePens_->halo);
                painter.drawPath(strokePathStorage_);
            }
            painter.setPen(strokePens_->core);
            painter.drawPath(strokePathStorage_);
            painter.setPen(before);
        }
    }

    // 2. The cheat sheet, else the coach.
    if (plates_.cheatSheet) {
        const auto& snapshot = data_.cheatSheetSnapshot ? *data_.cheatSheetSnapshot : *fallbackSnapshot_;
        GestureCheatSheet::drawCheatSheet(painter, area, snapshot, data_.strokeColor);
    } else if (plates_.coach) {
        const QPointF c = GestureCanvasLayout::coachCenter(*data_.coachOrigin, area);
        // The two centre lines wrap to the room between the left and right chips (158 wide at the
        // ring's radius), and the inner plate grows to hold them: with this desktop's fonts
        // "Choose a direction" is wider than the plate, and the chips drawn after it cut it.
        const auto [firstLine, secondLine] = GestureCanvasLayout::coachLines(data_);
        const QFont titleQtFont = SafeAttributedText::qtFont(coachTitleFont), hintQtFont = SafeAttributedText::qtFont(coachHintFont);
        const double textWidth = 2 * (GestureCanvasLayout::coachRingRadius - 79) - 8;
        const int wrap = Qt::AlignHCenter | Qt::TextWordWrap;
        const QRectF firstBox = QFontMetricsF(titleQtFont).boundingRect(QRectF(0, 0, textWidth, 200), wrap, firstLine);
        const QRectF secondBox = QFontMetricsF(hintQtFont).boundingRect(QRectF(0, 0, textWidth, 200), wrap, secondLine);
        const double halfWidth = std::max(firstBox.width(), secondBox.width()) / 2;
        const double halfHeight = std::max(firstBox.height() + 2, secondBox.height() + 5);
        const double R = GestureCanvasLayout::coachRingRadius;
        const double r = std::max(GestureCanvasLayout::coachInnerRadius, std::hypot(halfWidth, halfHeight) + 4);
        painter.setPen(QPen(withAlpha(Qt::white, 0.08), 1));
        painter.setBrush(withAlpha(Qt::white, 0.04));
        painter.drawEllipse(c, R, R);
        QPen spoke(withAlpha(data_.strokeColor, 0.22), 1.2);
        spoke.setDashPattern({3 / 1.2, 3 / 1.2});
        painter.setPen(spoke);
        for (const auto& s : data_.coachSuggestions) {
            const double a = GestureCanvasLayout::coachAngle(s.direction);
            const QPointF u(std::cos(a), std::sin(a));
            painter.drawLine(c + r * u, c + 115 * u);
        }
        painter.setPen(QPen(withAlpha(data_.strokeColor, 0.85), 1.8));
        painter.setBrush(rgb(0.05, 0.07, 0.12, 0.95));
        painter.drawEllipse(c, r, r);
        painter.setFont(titleQtFont);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(c.x() - textWidth / 2, c.y() - firstBox.height() - 2, textWidth, firstBox.height()),
                         wrap | Qt::AlignBottom | Qt::TextDontClip, firstLine);
        painter.setFont(hintQtFont);
        painter.setPen(withAlpha(Qt::white, 0.68));
        painter.drawText(QRectF(c.x() - textWidth / 2, c.y() + 5, textWidth, secondBox.height()), wrap | Qt::AlignTop | Qt::TextDontClip,
                         secondLine);
        for (const auto& s : data_.coachSuggestions) {
            const QRectF chip = GestureCanvasLayout::chipRect(c, GestureCanvasLayout::coachAngle(s.direction), area);
            const bool lit = GestureCanvasLayout::chipHighlighted(data_.pattern, s);
            painter.setPen(lit ? QPen(withAlpha(data_.strokeColor, 0.85), 1.6) : QPen(withAlpha(Qt::white, 0.18), 1));
            painter.setBrush(rgb(0.06, 0.08, 0.14, 0.94));
            painter.drawRoundedRect(chip, 8, 8);
            const QFont font = SafeAttributedText::qtFont(lit ? chipLitFont : chipFont);
            painter.setFont(font);
            painter.setPen(lit ? rgb(0, 0.94, 1.0, 1) : QColor(Qt::white));
            painter.drawText(chip, Qt::AlignCenter, GestureCheatSheet::fitTextToWidth(chipText(s, data_.rules()), font, 142));
        }
    }

    // 3. The badge beside the pointer (laid over the kept image by its presenter instead, when
    // that image is what this draws into).
    if (plates_.badgeFrame && !(badgeByPresenter() && painter.device() == target_)) {
        const double scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        painter.drawImage(badgeOrigin(scale), badgePicture(scale).image);
    }

    // 4. The completion box.
    if (plates_.completionFrame) {
        const QRectF box = *plates_.completionFrame;
        painter.setPen(Qt::NoPen);
        painter.setBrush(data_.completionSucceeded ? rgb(0.06, 0.36, 0.20, 0.94) : rgb(0.34, 0.19, 0.08, 0.94));
        painter.drawRoundedRect(box, 9, 9);
        painter.setFont(SafeAttributedText::qtFont(plateFont));
        painter.setPen(Qt::white);
        painter.drawText(box, Qt::AlignCenter, q(*data_.completionMessage));
    }
}

} // namespace morvane::app
