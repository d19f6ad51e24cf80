/*
 * Paints the three demo stages that teach a mouse gesture: the mouse with its trigger button, the
 * stroke being drawn, and a mock-up of what the action does. The trigger and result stages work
 * out their whole picture from their public fields at each paint. The stroke stage instead keeps
 * fitted points, track, badges and cursor between paints: rebuildPaths() makes them all and ends
 * in refreshProgress(), which renews only what depends on progress. Theme colours are resolved
 * while painting, so an appearance change needs no more than a repaint.
 */
#include "MorvaneApp/UI/Teaching/DemoStageViews.hpp"

#include "MorvaneApp/UI/Common/MockWindowChrome.hpp"
#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "MorvaneApp/UI/Common/SymbolRegistry.hpp"
#include "MorvaneCore/Actions/SystemActionType.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <map>

namespace morvane::app {

namespace {

QColor white(double a) { return QColor::fromRgbF(1, 1, 1, a); }
QColor black(double a) { return QColor::fromRgbF(0, 0, 0, a); }
QColor grey(double g, double a) { return QColor::fromRgbF(g, g, g, a); }
// Replaces the alpha instead of multiplying it, so a caller that wants to dim an already
// translucent colour must pass the product itself.
QColor withAlpha(QColor c, double a) {
    c.setAlphaF(a);
    return c;
}
QString qs(const std::string& s) { return QString::fromStdString(s); }

// Leaves the painter without a pen and with this fill as its brush, so code that strokes something
// afterwards has to set its own pen first.
void fillRounded(QPainter& p, const QRectF& r, double radius, const QColor& fill) {
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, radius, radius);
}

// A repaint for every change of the widget's effective appearance.
bool isAppearanceChange(QEvent* e) {
    return e->type() == KitAppearance::changeEventType() || e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange;
}

// Entry i is the length of the path from the first point to point i, so the result starts with 0
// and ends with the total. Points (0,0), (30,0), (30,40) give 0, 30, 70.
std::vector<double> cumulativeLengths(const std::vector<QPointF>& points) {
    std::vector<double> out{0};
    for (std::size_t i = 1; i < points.size(); ++i) out.push_back(out.back() + QLineF(points[i - 1], points[i]).length());
    return out;
}

} // namespace

// ---- Trigger diagram ----------------------------------------------------------------------------------

MouseTriggerDiagramView::MouseTriggerDiagramView(QWidget* parent) : QWidget(parent) {}

// The result also answers whether the trigger is a left click with a modifier: geometry() places a
// key cap, and paintEvent() lights the left button, only when there is a text. Note that command
// maps to Ctrl and control to Super, so the enum names don't match the caps word for word.
std::optional<QString> MouseTriggerDiagramView::modifierCapText(TriggerButtonType trigger) {
    switch (trigger) {
        case TriggerButtonType::leftMouseWithOption: return QStringLiteral("Alt");
        case TriggerButtonType::leftMouseWithCommand: return QStringLiteral("Ctrl");
        case TriggerButtonType::leftMouseWithControl: return QStringLiteral("Super");
        default: return std::nullopt;
    }
}

namespace {
QFont captionFont() { return SafeAttributedText::systemFont(11, FontWeight::semibold); }
} // namespace

// One extra point above the rounded-up font height. paintEvent() passes this to geometry() and
// uses it again for the caption's box, so the room reserved and the room drawn in stay equal.
double MouseTriggerDiagramView::captionHeight() { return std::ceil(QFontMetricsF(captionFont()).height()) + 1; }

// Places every part relative to the body, which is centred across the stage. For a 200 by 120
// stage the body is 50 by 76 at y 13; with a caption height of 16 the caption block ends at 111,
// so nothing has to shrink.
MouseTriggerDiagramView::Geometry MouseTriggerDiagramView::geometry(QSizeF size, TriggerButtonType trigger, double capWidth, double captionHeight) {
    const double W = size.width(), H = size.height();
    Geometry g;
    double bodyH = std::min(0.68 * H, 76.0);
    double bodyW = std::min(0.54 * W, 50.0);
    double bodyY = std::max((H - bodyH - 18) / 2, 10.0);
    double side = 1;
    // A low stage (the learning card gives it 76) would put "Hold" / "Release" below its bottom
    // edge: there the mouse shrinks until the caption and its 6-point gap fit, stays no wider than
    // it is long, and its side buttons shrink with it so both stay beside its lower half.
    const double captionBlock = 6 + captionHeight;
    if (bodyY + bodyH + captionBlock > H) {
        // For a height of 76 and a caption height of 16, the body first came out 51.68 high at y
        // 10 and the caption would end at 83.68. It is now 76 - 10 - 22 - 4 = 40 high, and the
        // caption ends at 72. The floor of 20 keeps a body on even lower stages.
        bodyH = std::max(std::min(bodyH, H - 10 - captionBlock - 4), 20.0);
        bodyW = std::min(bodyW, bodyH);
        bodyY = std::max((H - bodyH - captionBlock) / 2, 10.0);
        // The side buttons end 28 * side below the split, and the lower part of the body is 0.58
        // of its height. For a height of 40 the factor is (23.2 - 3) / 28, about 0.72, which
        // leaves 3 points below the lower button.
        side = std::min(1.0, (0.58 * bodyH - 3) / 28);
    }
    const double bodyX = (W - bodyW) / 2;
    g.body = QRectF(bodyX, bodyY, bodyW, bodyH);
    g.splitY = bodyY + 0.42 * bodyH;
    const double midX = bodyX + bodyW / 2;
    g.wheel = QRectF(midX - 3.5, bodyY + 0.13 * bodyH, 7, 0.19 * bodyH);
    // Starts 4 points left of the body and is 5 wide, so the button overlaps the body's edge by
    // one point and looks attached.
    g.upperSide = QRectF(bodyX - 4, g.splitY + 3 * side, 5, 11 * side);
    g.lowerSide = QRectF(bodyX - 4, g.splitY + 17 * side, 5, 11 * side);
    // The cap is centred on the body's left edge and starts 2 points above its top. It stays unset
    // for triggers without a modifier.
    if (modifierCapText(trigger)) g.keyCap = QRectF(bodyX - capWidth / 2, bodyY - 2, capWidth, 18);
    g.captionTop = bodyY + bodyH + 6;
    return g;
}

bool MouseTriggerDiagramView::event(QEvent* e) {
    if (isAppearanceChange(e)) update();
    return QWidget::event(e);
}

void MouseTriggerDiagramView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!p.isActive()) return;
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance ap = KitAppearance::of(this);
    const bool dark = ap.dark;
    const double W = width(), H = height();
    fillRounded(p, QRectF(0, 0, W, H), 10, dark ? white(0.04) : black(0.03));

    const auto capText = modifierCapText(triggerButton);
    const QFont capFont = SafeAttributedText::systemFont(11, FontWeight::bold);
    // Text width plus 8 points of padding, never narrower than 20: a text 22.3 wide gives 23 + 8 =
    // 31, one 11 wide gives 20.
    const double capWidth = capText ? std::max(20.0, std::ceil(QFontMetricsF(capFont).horizontalAdvance(*capText)) + 8) : 20;
    const Geometry g = geometry(size(), triggerButton, capWidth, captionHeight());
    const double radius = 0.46 * g.body.width();
    QPainterPath body;
    body.addRoundedRect(g.body, radius, radius);
    p.fillPath(body, dark ? grey(0.16, 0.9) : grey(0.96, 1.0));

    const QColor highlight = withAlpha(ModernTheme::accentBlue().resolve(ap), isPressed ? 0.85 : 0.28);
    const double midX = g.body.center().x();
    p.save();
    // The button highlights are plain rectangles, so the clip cuts them to the body's rounded
    // corners. The restore() below lifts it again; otherwise the outline's outer half, the side
    // buttons and the key cap would be cut off too.
    p.setClipPath(body);
    const double buttonH = g.splitY - g.body.y();
    if (triggerButton == TriggerButtonType::rightMouse) p.fillRect(QRectF(midX, g.body.y(), g.body.width() / 2, buttonH), highlight);
    if (capText) p.fillRect(QRectF(g.body.x(), g.body.y(), g.body.width() / 2, buttonH), highlight);
    p.restore();

    const QColor outline = dark ? white(0.32) : black(0.24);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(outline, 1.4));
    p.drawPath(body);
    p.setPen(QPen(outline, 1));
    p.drawLine(QPointF(g.body.x() + 2, g.splitY), QPointF(g.body.right() - 2, g.splitY));
    p.drawLine(QPointF(midX, g.body.y() + 1), QPointF(midX, g.splitY));

    // Wheel and side buttons come after the outline, so they cover the divider and the body's edge
    // where they overlap.
    fillRounded(p, g.wheel, 3.5, triggerButton == TriggerButtonType::middleMouse ? highlight : (dark ? white(0.22) : black(0.18)));
    const QColor sideIdle = dark ? white(0.16) : black(0.14);
    fillRounded(p, g.upperSide, 2.5, triggerButton == TriggerButtonType::sideButtonForward ? highlight : sideIdle);
    fillRounded(p, g.lowerSide, 2.5, triggerButton == TriggerButtonType::sideButtonBack ? highlight : sideIdle);

    if (capText && g.keyCap) {
        p.setBrush(isPressed ? ModernTheme::accentBlue().resolve(ap) : ModernTheme::cardBackground().resolve(ap));
        p.setPen(QPen(outline, 0.9));
        p.drawRoundedRect(*g.keyCap, 5, 5);
        p.setFont(capFont);
        p.setPen(isPressed ? QColor(Qt::white) : ModernTheme::label().resolve(ap));
        p.drawText(*g.keyCap, Qt::AlignCenter, *capText);
    }

    const QString caption = qs(L10n::tr(isPressed ? "teaching.mouse.state_pressed" : "teaching.mouse.state_released"));
    const QFont font = captionFont();
    const QFontMetricsF fm(font);
    // Leaves 4 points at each side. On a stage 120 wide, a caption of 150 is cut to 112 and starts
    // at x 4.
    const double available = std::max(W - 8, 40.0);
    const double w = std::min(std::ceil(fm.horizontalAdvance(caption)), available);
    p.setFont(font);
    p.setPen((isPressed ? ModernTheme::accentBlueText() : ModernTheme::secondaryLabel()).resolve(ap));
    const QRectF box(std::max((W - w) / 2, 4.0), g.captionTop, w, captionHeight());
    // The half point of slack keeps rounding from putting an ellipsis into a caption that just
    // fits.
    p.drawText(box, Qt::AlignHCenter | Qt::AlignTop, fm.elidedText(caption, Qt::ElideRight, w + 0.5));
}

// ---- Stroke stage --------------------------------------------------------------------------------------

StrokeAnimationStageView::StrokeAnimationStageView(QWidget* parent) : QWidget(parent) {
    // Only a starting value from the default appearance. The field is used as it stands when
    // painting and is not resolved again there.
    strokeColor = ModernTheme::accentBlue().resolve(Appearance{});
}

// Fits the gesture into the widget's current size, so the points go out of date with every resize.
std::vector<QPointF> StrokeAnimationStageView::computeFittedPoints() const {
    std::vector<QPointF> out;
    for (const auto& pt : geometry.fittedPoints(platform::Rect{{0, 0}, {double(width()), double(height())}}, inset))
        out.emplace_back(pt.x, pt.y);
    return out;
}

void StrokeAnimationStageView::applyColors() { update(); }

// Rebuilds everything that depends on the gesture's shape, the size or the overview mode. The
// track and the badges are made only here, so a change to any of these, or to the highlighted
// segment a badge shows, needs this call and not just refreshProgress().
void StrokeAnimationStageView::rebuildPaths() {
    points_ = computeFittedPoints();
    badges_.clear();
    track_ = QPainterPath();
    // Fewer than two points make no line. What an earlier gesture left behind is cleared, and
    // paintEvent() then draws the empty panel alone.
    if (points_.size() < 2) {
        cursor_.reset();
        highlightLine_.reset();
        highlightWhole_ = false;
        update();
        return;
    }
    track_.moveTo(points_.front());
    for (std::size_t i = 1; i < points_.size(); ++i) track_.lineTo(points_[i]);
    if (isReduceMotionOverview) {
        // The overview numbers each segment at its middle: the segment from (0,0) to (30,0) has
        // badge 1 at (15,0). A circle counts as one stroke and has a single badge at its start
        // point.
        const std::size_t count = geometry.isCircle ? 1 : geometry.segments.size();
        for (std::size_t i = 0; i < count; ++i) {
            QPointF center;
            if (geometry.isCircle) {
                center = points_.front();
            } else {
                if (i + 1 >= points_.size()) continue; // the numbering keeps its gap
                center = (points_[i] + points_[i + 1]) / 2;
            }
            badges_.push_back({center, int(i) + 1, highlightedSegment && *highlightedSegment == int(i)});
        }
    }
    refreshProgress();
}

// Updates the stroke's share, its opacity, the highlight and the cursor, without touching the
// track or the badges. Highlight and cursor are cleared first, so neither survives a switch
// between the overview and the animation.
void StrokeAnimationStageView::refreshProgress() {
    points_ = computeFittedPoints();
    highlightLine_.reset();
    highlightWhole_ = false;
    cursor_.reset();
    if (isReduceMotionOverview) {
        strokeEnd_ = 1;
        // With a segment highlighted, the full stroke is dimmed to 0.35 so that the thicker
        // highlight stands out on it.
        strokeOpacity_ = highlightedSegment ? 0.35 : 0.95;
        if (highlightedSegment) {
            const int i = *highlightedSegment;
            // A circle isn't split into numbered parts, so any highlighted index lights the whole
            // path.
            if (geometry.isCircle) highlightWhole_ = points_.size() >= 2;
            else if (i >= 0 && std::size_t(i) + 1 < points_.size()) highlightLine_ = QLineF(points_[i], points_[i + 1]);
        }
    } else {
        strokeOpacity_ = 1;
        strokeEnd_ = std::clamp(currentPathFraction, 0.0, 1.0);
        if (showCursorDot) {
            // Uses the clamped share with the same rectangle and inset as the fitted points, which
            // keeps the dot and the stroke in one coordinate space.
            if (auto pt = geometry.point(strokeEnd_, platform::Rect{{0, 0}, {double(width()), double(height())}}, inset))
                cursor_ = QPointF(pt->x, pt->y);
        }
    }
    update();
}

void StrokeAnimationStageView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Points, track and badges are in widget coordinates and would keep the old size without this.
    rebuildPaths();
}

bool StrokeAnimationStageView::event(QEvent* e) {
    if (isAppearanceChange(e)) applyColors();
    return QWidget::event(e);
}

void StrokeAnimationStageView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!p.isActive()) return;
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance ap = KitAppearance::of(this);
    const bool dark = ap.dark;
    const QColor accent = ModernTheme::accentBlue().resolve(ap);
    // The panel and its border; what is drawn on it stays 22 points inside, so nothing is clipped.
    p.setPen(QPen(withAlpha(accent, dark ? 0.28 : 0.32), 1.2));
    p.setBrush(dark ? QColor::fromRgbF(0.066, 0.086, 0.136, 0.97) : QColor::fromRgbF(0.863, 0.902, 0.961, 1.0));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6), 10, 10);
    p.setBrush(Qt::NoBrush);
    // Must stay ahead of the drawing below, which takes the first point without a further check.
    if (points_.size() < 2) return;

    QPen track(dark ? white(0.22) : withAlpha(accent, 0.28), 4, Qt::CustomDashLine, Qt::RoundCap, Qt::RoundJoin);
    // Qt counts dash lengths in pen widths, so 5/4 of a 4-point pen gives dashes and gaps of 5
    // points each. A change of the pen width must change the divisor with it.
    track.setDashPattern({5.0 / 4, 5.0 / 4});
    p.setPen(track);
    p.drawPath(track_);

    // The stroke drawn so far: the polyline cut at its share of the length.
    const auto lengths = cumulativeLengths(points_);
    const double stop = strokeEnd_ * lengths.back();
    // At a share of zero nothing is drawn; a path without length would otherwise risk a dot from
    // the round cap.
    if (stop > 0.0001) {
        QPainterPath grown(points_.front());
        for (std::size_t i = 1; i < points_.size(); ++i) {
            if (lengths[i] <= stop) {
                grown.lineTo(points_[i]);
                continue;
            }
            // The segment in which the stroke ends is cut by linear interpolation. With lengths 0,
            // 30, 70 and a share of 0.5 the stop is 35, so t = (35 - 30) / 40 = 0.125 of the
            // second segment is drawn.
            const double segment = lengths[i] - lengths[i - 1];
            // Guards against dividing by zero when two neighbouring points coincide.
            const double t = segment > 0 ? (stop - lengths[i - 1]) / segment : 0;
            grown.lineTo(points_[i - 1] + (points_[i] - points_[i - 1]) * t);
            break;
        }
        p.setPen(QPen(withAlpha(strokeColor, strokeColor.alphaF() * strokeOpacity_), 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(grown);
    }
    if (highlightLine_ || highlightWhole_) {
        p.setPen(QPen(strokeColor, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (highlightLine_) p.drawLine(*highlightLine_);
        else p.drawPath(track_);
    }
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(ModernTheme::accentGreen().resolve(ap));
    p.drawEllipse(points_.front(), 5, 5);
    if (cursor_) {
        // A soft glow in the stroke colour under the dot.
        for (int r = 4; r >= 1; --r) {
            p.setPen(Qt::NoPen);
            // Four circles with radii from 10 down to 7, each at alpha 0.125. They overlap, so the
            // glow grows stronger towards the dot.
            p.setBrush(withAlpha(strokeColor, 0.5 / 4));
            p.drawEllipse(*cursor_, 6 + r, 6 + r);
        }
        p.setPen(QPen(strokeColor, 2.5));
        p.setBrush(Qt::white);
        p.drawEllipse(*cursor_, 6, 6);
    }
    const QColor idleBadge = withAlpha(accent, 0.75);
    p.setFont(SafeAttributedText::systemFont(11, FontWeight::regular));
    for (const auto& b : badges_) {
        const QRectF r(b.center.x() - 9, b.center.y() - 9, 18, 18);
        p.setPen(QPen(Qt::white, 1.2));
        p.setBrush(b.highlighted ? strokeColor : idleBadge);
        p.drawEllipse(r);
        p.setPen(Qt::white);
        p.drawText(r, Qt::AlignCenter, QString::number(b.number));
    }
}

// ---- Result stage --------------------------------------------------------------------------------------

VirtualResultStageView::VirtualResultStageView(QWidget* parent) : QWidget(parent) {}

// Worked out at each paint from the action, the application and the title, so nothing is cached
// that could go stale. The string view borrows the bundleId member and doesn't copy it.
ResultDemoMode VirtualResultStageView::currentMode() const {
    return GestureDemoScenes::resultDemoMode(action, bundleId ? std::optional<std::string_view>(*bundleId) : std::nullopt, actionTitle);
}

bool VirtualResultStageView::event(QEvent* e) {
    if (isAppearanceChange(e)) update();
    return QWidget::event(e);
}

// Gives a symbol name that the registry really has: the name itself if it is there, otherwise a
// listed relative. For example, "sun.min.fill" falls back to "sun.max". A name with neither gives
// nullopt, and the scene then shows its badge without a symbol.
std::optional<QString> VirtualResultStageView::bundledSymbol(const QString& name) {
    if (SymbolRegistry::contains(name)) return name;
    static const std::map<QString, QString> relatives = {
        {QStringLiteral("speaker.wave.3.fill"), QStringLiteral("speaker.wave.2")},
        {QStringLiteral("speaker.wave.1.fill"), QStringLiteral("speaker.wave.2")},
        {QStringLiteral("speaker.wave.2.fill"), QStringLiteral("speaker.wave.2")},
        {QStringLiteral("speaker.slash.fill"), QStringLiteral("nosign")},
        {QStringLiteral("sun.max.fill"), QStringLiteral("sun.max")},
        {QStringLiteral("sun.min.fill"), QStringLiteral("sun.max")},
        {QStringLiteral("playpause.fill"), QStringLiteral("play.circle")},
        {QStringLiteral("forward.fill"), QStringLiteral("chevron.forward")},
        {QStringLiteral("backward.fill"), QStringLiteral("chevron.backward")},
        {QStringLiteral("rectangle.3.group.fill"), QStringLiteral("macwindow.on.rectangle")},
        {QStringLiteral("square.grid.3x3.fill"), QStringLiteral("tablecells")},
        {QStringLiteral("camera.viewfinder"), QStringLiteral("plus.viewfinder")},
        {QStringLiteral("eye.slash.fill"), QStringLiteral("hand.raised.slash.fill")},
        {QStringLiteral("arrow.left.square.fill"), QStringLiteral("chevron.backward")},
        {QStringLiteral("arrow.right.square.fill"), QStringLiteral("chevron.forward")},
        {QStringLiteral("rectangle.stack.fill"), QStringLiteral("macwindow.on.rectangle")},
        {QStringLiteral("terminal.fill"), QStringLiteral("keyboard")},
        {QStringLiteral("safari.fill"), QStringLiteral("safari")},
        {QStringLiteral("app.badge"), QStringLiteral("arrow.up.forward.app")},
        {QStringLiteral("text.cursor"), QStringLiteral("text.bubble")},
        {QStringLiteral("menubar.rectangle"), QStringLiteral("list.bullet.rectangle")},
    };
    const auto it = relatives.find(name);
    // The relative is looked up too, so an entry in the table whose target the registry lacks
    // can't be returned.
    if (it != relatives.end() && SymbolRegistry::contains(it->second)) return it->second;
    return std::nullopt;
}

void VirtualResultStageView::drawCaption(QPainter& p, const QString& text, bool highlighted, double top) {
    const Appearance ap = KitAppearance::of(this);
    const double W = width(), H = height();
    const QFont font = SafeAttributedText::systemFont(11, highlighted ? FontWeight::semibold : FontWeight::medium);
    p.setFont(font);
    p.setPen((highlighted ? ModernTheme::label() : ModernTheme::secondaryLabel()).resolve(ap));
    // The height is what is left below the top less 4 points, but at least 16 and at most 34. With
    // a line height of 15.5 that allows one line at 16 and two at 34.
    const QRectF box(7, top, std::max(W - 14, 48.0), std::min(std::max(H - top - 4, 16.0), 34.0));
    // Word-wrapped, the last line that fits cut with an ellipsis.
    const QFontMetricsF fm(font);
    QStringList lines;
    QString current;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString candidate = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
        // A word wider than the box is still accepted as the first on its line, since it can't be
        // broken; it is cut with an ellipsis when drawn.
        if (fm.horizontalAdvance(candidate) <= box.width() || current.isEmpty()) current = candidate;
        else lines << current, current = word;
    }
    if (!current.isEmpty()) lines << current;
    const double lineHeight = fm.height() + 1.5;
    const int fits = std::max(1, int(box.height() / lineHeight));
    for (int i = 0; i < lines.size() && i < fits; ++i) {
        QString line = lines[i];
        // When lines remain that don't fit, an ellipsis is added before cutting, so the reader
        // sees that text is missing even if this line itself is short enough.
        if (i == fits - 1 && i + 1 < lines.size()) line = fm.elidedText(line + QStringLiteral(" …"), Qt::ElideRight, box.width());
        else line = fm.elidedText(line, Qt::ElideRight, box.width());
        p.drawText(QRectF(box.x(), box.y() + i * lineHeight, box.width(), lineHeight), Qt::AlignHCenter | Qt::AlignTop, line);
    }
}

void VirtualResultStageView::drawSymbolScene(QPainter& p, const QString& symbolName, const QString& title, bool dark) {
    const Appearance ap = KitAppearance::of(this);
    const double W = width(), H = height();
    const bool active = progress > 0.1;
    // The badge and 24 points for the caption are centred together. At a height of 120 the badge
    // runs from 26 to 70 and the caption starts at 76.
    const QRectF badge((W - 44) / 2, (H - 44 - 24) / 2, 44, 44);
    p.setPen(Qt::NoPen);
    p.setBrush(active ? withAlpha(ModernTheme::accentBlue().resolve(ap), dark ? 0.28 : 0.18) : (dark ? white(0.08) : black(0.06)));
    p.drawEllipse(badge);
    if (const auto symbol = bundledSymbol(symbolName)) {
        const QColor tint = (active ? ModernTheme::accentBlue() : ModernTheme::secondaryLabel()).resolve(ap);
        SymbolRegistry::drawCentred(p, *symbol, 20.16, QRectF(badge.center().x() - 14, badge.center().y() - 14, 28, 28), tint,
                                    devicePixelRatioF());
    }
    drawCaption(p, title, active, badge.bottom() + 6);
}

// Measures every cap with the given measurer and centres the row. If the normal size is wider than
// the stage less 14 points, all caps are measured again with a smaller font, padding and gap. The
// caller must draw with the returned font size, because the widths were made for it.
VirtualResultStageView::KeyCapRow VirtualResultStageView::keyCapRow(const TextMeasurer& m, const QStringList& labels, QSizeF size,
                                                                    bool pressed) {
    const double W = size.width(), H = size.height();
    const double limit = std::max(W - 14, 60.0);
    KeyCapRow row;
    auto widths = [&](double fontSize, double padding, double minimum) {
        std::vector<double> out;
        for (const QString& label : labels)
            out.push_back(std::max(std::ceil(m.lineSize(label, FontSpec{fontSize, FontWeight::bold}).width()) + padding, minimum));
        return out;
    };
    std::vector<double> w = widths(12.5, 12, 24);
    double gap = 5, capHeight = 26;
    // Reads the widths and the gap by reference, so the same call gives the new total once the
    // compact values are set. Three caps of 24 with gaps of 5 make 82; an empty list makes 0.
    const auto total = [&] {
        double sum = 0;
        for (double x : w) sum += x;
        return sum + gap * std::max<double>(double(w.size()) - 1, 0);
    };
    if (total() > limit) {
        row.compact = true;
        row.fontSize = 10.5;
        w = widths(10.5, 8, 20);
        gap = 3.5;
        capHeight = 23;
    }
    const double top = std::max((H - capHeight - 28) / 2, 10.0);
    // Centred, but never starting left of 7: a row of 82 on a stage 200 wide starts at 59.
    double x = std::max((W - total()) / 2, 7.0);
    // Pressed caps sink by 1.5 points. The caption below is placed from the unpressed top, so it
    // doesn't jump with them.
    const double y = pressed ? top + 1.5 : top;
    for (double cw : w) {
        row.caps.emplace_back(x, y, cw, capHeight);
        x += cw + gap;
    }
    row.captionTop = top + capHeight + 8;
    return row;
}

void VirtualResultStageView::drawShortcutScene(QPainter& p, const ShortcutAction& s, bool dark) {
    const Appearance ap = KitAppearance::of(this);
    const QStringList labels = GestureDemoScenes::keyCapLabels(s);
    const bool pressed = progress > 0.1;
    const KeyCapRow row = keyCapRow(TextMeasurer::qt(), labels, size(), pressed);
    const QColor accent = ModernTheme::accentBlue().resolve(ap);
    p.setFont(SafeAttributedText::systemFont(row.fontSize, FontWeight::bold));
    for (int i = 0; i < labels.size() && i < int(row.caps.size()); ++i) {
        const QRectF& cap = row.caps[std::size_t(i)];
        if (pressed) {
            p.setBrush(withAlpha(accent, dark ? 0.35 : 0.22));
            p.setPen(QPen(accent, 1.4));
        } else {
            p.setBrush(dark ? grey(0.2, 0.95) : grey(0.95, 0.98));
            p.setPen(QPen(ModernTheme::cardBorder().resolve(ap), 1));
        }
        p.drawRoundedRect(cap, 6, 6);
        p.setPen((pressed ? ModernTheme::accentBlueText() : ModernTheme::label()).resolve(ap));
        p.drawText(cap, Qt::AlignCenter, labels[i]);
    }
    // A custom title replaces the shortcut's own text.
    drawCaption(p, actionTitle.empty() ? qs(s.desktopText()) : qs(actionTitle), pressed, row.captionTop);
}

// Moves a mock window from a fixed starting frame to the one the action leads to, by linear
// interpolation over the progress, while its opacity goes from 1 to the target's.
void VirtualResultStageView::drawWindowScene(QPainter& p, WindowActionType action, bool dark) {
    const Appearance ap = KitAppearance::of(this);
    const QRectF F = QRectF(rect()).adjusted(12, 12, -12, -12);
    // The widget has to be more than 48 wide and 44 high; below that only the stage's background
    // shows.
    if (F.width() <= 24 || F.height() <= 20) return;
    p.setPen(QPen(dark ? white(0.16) : black(0.14), 1));
    p.setBrush(dark ? grey(0.14, 0.9) : grey(0.9, 0.9));
    p.drawRoundedRect(F, 6, 6);
    fillRounded(p, QRectF(F.x() + 1, F.y() + 1, F.width() - 2, 8), 0, dark ? white(0.08) : black(0.08));
    const QRectF A(F.x() + 4, F.y() + 12, F.width() - 8, F.height() - 16);
    // The starting frame takes 0.6 of the area's width and 0.64 of its height, with margins of 0.2
    // and 0.18, so it sits in the centre.
    const QRectF S(A.x() + 0.2 * A.width(), A.y() + 0.18 * A.height(), 0.6 * A.width(), 0.64 * A.height());
    const auto [T, targetOpacity] = GestureDemoScenes::windowTargetFrame(action, A);
    const double pr = std::clamp(progress, 0.0, 1.0);
    const QRectF C(S.x() + (T.x() - S.x()) * pr, S.y() + (T.y() - S.y()) * pr, S.width() + (T.width() - S.width()) * pr,
                   S.height() + (T.height() - S.height()) * pr);
    // With a target opacity of 0 and half the progress this is 0.5, so a window that goes away
    // fades out as it moves.
    const double o = 1 + (targetOpacity - 1) * pr;
    const QColor accent = ModernTheme::accentBlue().resolve(ap);
    // A faint mark of the destination. It is left out when the window ends nearly invisible, as
    // there is no resting place to show.
    if (pr > 0.05 && targetOpacity > 0.2) fillRounded(p, T, 4, withAlpha(accent, 0.16 * pr));
    p.setPen(QPen(withAlpha(accent, 0.95 * o), 1.3));
    p.setBrush(withAlpha(accent, (dark ? 0.45 : 0.32) * o));
    p.drawRoundedRect(C, 4, 4);
    // The title buttons are dropped once the moving window is too small or too faint for them.
    if (C.width() >= 26 && C.height() >= 16 && o > 0.25) {
        MockWindowChrome::drawButtons(p, QRectF(C.x(), C.y() + 2, C.width(), 7), 4, 2, withAlpha(dark ? white(0.85) : black(0.6), o));
    }
}

void VirtualResultStageView::drawCloseTabScene(QPainter& p, bool dark) {
    const Appearance ap = KitAppearance::of(this);
    const QRectF F = QRectF(rect()).adjusted(12, 12, -12, -12);
    // Keeps the mock page below more than 22 wide and 12 high; smaller stages show no scene.
    if (F.width() <= 34 || F.height() <= 28) return;
    p.setPen(QPen(dark ? white(0.16) : black(0.14), 1));
    p.setBrush(dark ? grey(0.14, 0.9) : grey(0.9, 0.9));
    p.drawRoundedRect(F, 6, 6);
    fillRounded(p, QRectF(F.x() + 1, F.y() + 1, F.width() - 2, 7), 0, dark ? white(0.08) : black(0.08));
    const QRectF P(F.x() + 6, F.y() + 11, F.width() - 12, F.height() - 16);
    p.setPen(QPen(dark ? white(0.28) : black(0.2), 1.2));
    p.setBrush(dark ? grey(0.2, 0.98) : grey(0.98, 0.98));
    p.drawRoundedRect(P, 5, 5);
    const double barH = std::min(std::max(0.28 * P.height(), 12.0), 15.0);
    const QRectF bar(P.x() + 1, P.y() + 1, P.width() - 2, barH);
    fillRounded(p, bar, 4, dark ? white(0.06) : black(0.05));
    MockWindowChrome::drawButtons(p, bar, 4, 2, dark ? white(0.7) : black(0.5));

    const double pr = std::clamp(progress, 0.0, 1.0);
    // Eases out: the motion is fast at first and slow at the end. Half the progress already gives
    // t of about 0.78.
    const double t = 1 - std::pow(1 - pr, 2.2);
    // The tabs run from the bar's left end to its buttons at the right.
    const double x0 = bar.x() + 6, y = bar.y() + 2;
    // Takes 24 points off for the buttons and 5 for the two gaps between three tabs. A free width
    // of 110 gives tabs of (110 - 5) / 3 = 35, each 37.5 from the next. The lower bounds keep the
    // widths positive on narrow stages.
    const double tabW = std::max((std::max(bar.right() - x0 - 24, 18.0) - 5) / 3, 8.0);
    const double tabH = std::max(barH - 4, 8.0);
    const double step = tabW + 2.5;
    const double baseAlpha = dark ? 0.14 : 0.10;
    const auto base = [&](double a) { return dark ? white(a) : black(a); };
    fillRounded(p, QRectF(x0, y, tabW, tabH), 2.5, base(baseAlpha));
    // The third tab slides left by one step as t goes to 1, ending exactly in the middle tab's
    // place, and grows stronger as if it became the active one.
    fillRounded(p, QRectF(x0 + 2 * step - step * t, y, tabW, tabH), 2.5, base(baseAlpha + t * (dark ? 0.14 : 0.08)));
    // Falls faster than t rises: at t 0.78 it is about 0.1, and it reaches 0 near t 0.87. The
    // closing tab is thus gone before its neighbour has fully arrived.
    const double fade = std::max(1 - 1.15 * t, 0.0);
    if (fade > 0.03) {
        const QColor purple = ModernTheme::accentPurple().resolve(ap);
        const QRectF closing(x0 + step, y - 3 * t, std::max(tabW * (1 - 0.85 * t), 3.0), tabH);
        p.setPen(QPen(withAlpha(purple, 0.95 * fade), 1.1));
        p.setBrush(withAlpha(purple, (dark ? 0.55 : 0.3) * fade));
        p.drawRoundedRect(closing, 2.5, 2.5);
        // The cross needs about 6 points plus its margin, so it disappears while the tab is still
        // shrinking.
        if (closing.width() >= 10) {
            const double cx = closing.right() - 4.5, cy = closing.center().y();
            p.setPen(QPen(withAlpha(purple, fade), 1.1));
            p.drawLine(QPointF(cx - 1.8, cy - 1.8), QPointF(cx + 1.8, cy + 1.8));
            p.drawLine(QPointF(cx + 1.8, cy - 1.8), QPointF(cx - 1.8, cy + 1.8));
        }
    }
    const double L = std::max(P.width() - 16, 12.0);
    const double shares[] = {0.72, 0.54, 0.82};
    for (int i = 0; i < 3; ++i) {
        const double ly = bar.bottom() + 6 + 7 * i;
        // Stops at the first text line that would come within 4 points of the page's bottom edge,
        // so a low page shows fewer than three.
        if (ly + 3 > P.bottom() - 4) break;
        fillRounded(p, QRectF(P.x() + 8, ly, shares[i] * L, 3), 1.5, base(baseAlpha));
    }
}

// Draws the background and then exactly one scene, chosen by the mode. Closing a window reuses the
// window scene with the matching window action, and whatever no branch takes ends in the symbol
// scene with a fallback symbol. A custom title goes before the action's display name.
void VirtualResultStageView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!p.isActive()) return;
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = KitAppearance::of(this).dark;
    fillRounded(p, QRectF(rect()), 10, dark ? white(0.04) : black(0.03));
    const ResultDemoMode mode = currentMode();
    if (const auto* w = mode.as<ResultDemoMode::Window>()) drawWindowScene(p, w->type, dark);
    else if (const auto* s = mode.as<ResultDemoMode::Shortcut>()) drawShortcutScene(p, s->shortcut, dark);
    else if (const auto* s = mode.as<ResultDemoMode::System>())
        drawSymbolScene(p, GestureDemoScenes::systemSymbolName(s->type), actionTitle.empty() ? qs(displayName(s->type)) : qs(actionTitle), dark);
    else if (mode.as<ResultDemoMode::CloseTab>()) drawCloseTabScene(p, dark);
    else if (mode.as<ResultDemoMode::CloseWindow>()) drawWindowScene(p, WindowActionType::closeWindow, dark);
    else drawSymbolScene(p, GestureDemoScenes::fallbackSymbolName(action), actionTitle.empty() ? qs(action.displayName()) : qs(actionTitle), dark);
}

} // namespace morvane::app
