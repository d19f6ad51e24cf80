/*
 * Paints the practice area (a rounded well with dots, a dashed track, corner brackets, a centred
 * prompt and stroke end markers) and answers where such areas lie on screen. The painting
 * functions keep no state: size, appearance, hover and press come in as arguments.
 * drawDraftingWell fills its whole rectangle, so the prompt capsule and the stroke markers, which
 * are separate calls, go after it. The hit tester copies Qt's windows into plain PracticeWindow
 * and PracticeView data with y pointing up, then leaves the decision to PracticeSurfaces. That
 * copy is made afresh for each query, on the thread that owns the widgets.
 */
#include "MorvaneApp/UI/Common/PracticeCanvasChrome.hpp"

#include "MorvaneApp/AppState/PracticeSurfaces.hpp"
#include "MorvaneApp/UI/Common/OverlayWindow.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainterPath>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace morvane::app {

namespace PracticeCanvasChrome {

namespace {
QColor rgb(double r, double g, double b, double a) { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }
QColor accent(double alpha, bool dark) { return ModernTheme::accentBlue().withAlpha(alpha).resolve(Appearance{dark, false}); }
} // namespace

WellColors wellFillColors(bool d) {
    if (d) return {rgb(0.066, 0.086, 0.136, 0.97), rgb(0.082, 0.108, 0.168, 0.97)};
    return {rgb(0.863, 0.902, 0.961, 1), rgb(0.902, 0.935, 0.98, 1)};
}

// Positions are relative to the well's own corner, so the caller adds the offset. Dots are 22
// apart and stop 10 short of the far edges: a 100 by 60 well gets columns 14, 36, 58, 80 and rows
// 12, 34, eight dots in all.
std::vector<QPointF> dotGridPositions(double W, double H) {
    std::vector<QPointF> out;
    const double x0 = std::max(std::fmod(W, 22.0) * 0.5, 14.0);
    const double y0 = std::max(std::fmod(H, 22.0) * 0.5, 12.0);
    for (double x = x0; x < W - 10; x += 22)
        for (double y = y0; y < H - 10; y += 22) out.emplace_back(x, y);
    return out;
}

// Below a height of 88 the brackets shrink. promptGeometry and the dashed track switch at the same
// height, so change them together.
ReticleMetrics reticleMetrics(double height) {
    if (height < 88) return {7, 8.5, 2.5, 1.6};
    return {12.5, 12.5, 3.5, 1.85};
}

// Active wins over hovered, and only the resting state depends on the appearance. The two
// functions below choose in the same order.
double innerTrackAlpha(bool d, bool hovered, bool active) { return active ? 0.42 : hovered ? 0.34 : (d ? 0.18 : 0.24); }
double borderAlpha(bool d, bool hovered, bool active) { return active ? 0.82 : hovered ? 0.58 : (d ? 0.3 : 0.36); }
double reticleAlpha(bool d, bool hovered, bool active) { return active ? 0.9 : hovered ? 0.76 : (d ? 0.5 : 0.58); }

void drawDraftingWell(QPainter& p, const QRectF& B, double R, bool d, bool hovered, bool active, bool dots, bool track) {
    const double W = B.width();
    const double H = B.height();
    // Written as a negated test so that a NaN size is turned away too.
    if (!(W > 12 && H > 12)) return;
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(B, R, R);
    // This clip is still set on the painter on return, as are the last pen and brush: a caller
    // that goes on to paint outside the well saves and restores around the call.
    p.setClipPath(clip);
    const WellColors c = wellFillColors(d);
    QLinearGradient fill(QPointF(B.center().x(), B.top()), QPointF(B.center().x(), B.bottom()));
    fill.setColorAt(0, c.top);
    fill.setColorAt(1, c.bottom);
    p.fillRect(B, fill);
    // The shade under the top edge is 18% of the height, at most 10: a well 40 high gets 7.2, one
    // 100 high gets 10. The gradient and the rectangle below must use the same depth, or the fade
    // ends in a visible step.
    QLinearGradient shade(QPointF(B.center().x(), B.top()), QPointF(B.center().x(), B.top() + std::min(0.18 * H, 10.0)));
    const QColor shadeColor = d ? rgb(0, 0, 0, 0.32) : rgb(0.1, 0.22, 0.44, 0.085);
    shade.setColorAt(0, shadeColor);
    shade.setColorAt(1, Qt::transparent);
    shade.setSpread(QGradient::PadSpread);
    p.fillRect(QRectF(B.left(), B.top(), W, std::min(0.18 * H, 10.0)), shade);
    if (dots) {
        p.save();
        const QColor dot = d ? rgb(0.62, 0.78, 1.0, 0.13) : rgb(0.16, 0.31, 0.56, 0.21);
        const double diameter = d ? 2 : 2.2;
        p.setPen(Qt::NoPen);
        p.setBrush(dot);
        for (const QPointF& pt : dotGridPositions(W, H))
            p.drawEllipse(QPointF(B.left() + pt.x(), B.top() + pt.y()), diameter / 2, diameter / 2);
        p.restore();
    }
    if (track && H >= 88 && W >= 180) {
        QPen pen(accent(innerTrackAlpha(d, hovered, active), d), 1);
        pen.setDashPattern({5, 5});
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const double r = std::max(R - 4, 6.0);
        p.drawRoundedRect(B.adjusted(8, 8, -8, -8), r, r);
    }
    drawCornerReticles(p, B, d, hovered, active);
    p.setPen(QPen(accent(borderAlpha(d, hovered, active), d), 1.5));
    p.setBrush(Qt::NoBrush);
    const double r = std::max(R - 0.5, 1.0);
    // The inset is half the pen's width, so the stroke's outer edge meets the well's edge and the
    // clip cuts none of it off.
    p.drawRoundedRect(B.adjusted(0.75, 0.75, -0.75, -0.75), r, r);
}

void drawCornerReticles(QPainter& p, const QRectF& B, bool d, bool hovered, bool active) {
    if (B.width() < 80 || B.height() < 48) return;
    const ReticleMetrics k = reticleMetrics(B.height());
    const double x0 = B.left() + k.inset, x1 = B.right() - k.inset, y0 = B.top() + k.inset, y1 = B.bottom() - k.inset;
    const double l = k.arm, h = k.bend;
    QPainterPath path;
    // Draws one corner from arm end to arm end. Both control points sit on the corner, so the
    // curve bends towards it without reaching it; the moveTo keeps the four brackets unconnected
    // within the one path.
    auto bracket = [&](QPointF a, QPointF b, QPointF corner, QPointF c, QPointF e) {
        path.moveTo(a);
        path.lineTo(b);
        path.cubicTo(corner, corner, c);
        path.lineTo(e);
    };
    bracket({x0, y0 + l}, {x0, y0 + h}, {x0, y0}, {x0 + h, y0}, {x0 + l, y0});
    bracket({x1 - l, y0}, {x1 - h, y0}, {x1, y0}, {x1, y0 + h}, {x1, y0 + l});
    bracket({x0, y1 - l}, {x0, y1 - h}, {x0, y1}, {x0 + h, y1}, {x0 + l, y1});
    bracket({x1 - l, y1}, {x1 - h, y1}, {x1, y1}, {x1, y1 - h}, {x1, y1 - l});
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(accent(reticleAlpha(d, hovered, active), d), k.lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

std::optional<PromptGeometry> promptGeometry(const TextMeasurer& m, const QString& prompt, const QRectF& B) {
    const double W = B.width();
    const double H = B.height();
    if (prompt.isEmpty() || !(W > 80 && H > 36)) return std::nullopt;
    const bool compact = H < 88;
    const FontSpec font{compact ? 12.0 : 13.0, FontWeight::semibold, false};
    const double Wt = compact ? W - 44 : std::max(W - 64, 90.0);
    const double spacing = compact ? 1.5 : 3;
    const double measuredW = std::min(m.lineSize(prompt, font).width(), Wt);
    const double measuredH = std::min(m.wrappedHeight(prompt, font, Wt, spacing), std::max(H - 16, 28.0));
    const double tw = std::min(std::ceil(measuredW) + 4, Wt);
    const double th = std::ceil(measuredH) + 2;
    const double cw = std::min(tw + (compact ? 24 : 32), W - 24);
    const double ch = std::min(th + (compact ? 10 : 16), H - 12);
    const QRectF capsule(B.left() + std::floor((W - cw) * 0.5), B.top() + std::floor((H - ch) * 0.5), cw, ch);
    const QRectF text(capsule.left() + std::floor((cw - tw) * 0.5), capsule.top() + std::floor((ch - th) * 0.5) + 1, tw, th);
    return PromptGeometry{capsule, text, std::min(ch * 0.5, 14.0)};
}

void drawEmptyPromptCapsule(QPainter& p, const QString& prompt, const QRectF& B, bool d, bool hovered) {
    const auto g = promptGeometry(TextMeasurer::qt(), prompt, B);
    if (!g) return;
    const bool compact = B.height() < 88;
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(accent(hovered ? 0.42 : (d ? 0.28 : 0.24), d), 1));
    p.setBrush(d ? rgb(0.11, 0.14, 0.22, hovered ? 0.9 : 0.82) : rgb(1, 1, 1, hovered ? 0.92 : 0.84));
    p.drawRoundedRect(g->capsule, g->cornerRadius, g->cornerRadius);
    // Size and weight must match the font promptGeometry measured with, or the text wraps
    // differently from the box made for it.
    p.setFont(SafeAttributedText::systemFont(compact ? 12 : 13, FontWeight::semibold));
    p.setPen(d ? rgb(1, 1, 1, hovered ? 0.92 : 0.82) : rgb(0.12, 0.2, 0.34, hovered ? 0.94 : 0.85));
    p.drawText(g->text, Qt::AlignCenter | Qt::TextWordWrap, prompt);
}

// Either end may be absent. The last point is painted second, so it covers the first where a
// stroke closes on itself.
void drawStrokeEndpoints(QPainter& p, std::optional<QPointF> first, std::optional<QPointF> last, const QColor& strokeColor) {
    p.setRenderHint(QPainter::Antialiasing);
    if (first) {
        p.setBrush(ModernTheme::accentGreen().resolve(Appearance{}));
        p.setPen(QPen(Qt::white, 1.5));
        p.drawEllipse(QRectF(first->x() - 4.5, first->y() - 4.5, 9, 9));
    }
    if (last) {
        p.setBrush(Qt::white);
        p.setPen(QPen(strokeColor, 2.2));
        p.drawEllipse(QRectF(last->x() - 5, last->y() - 5, 10, 10));
    }
}

// The weights add up to 1: black gives 0, white 1 and a grey its own channel value. Alpha is
// ignored.
double relativeLuminance(const KitColor& color, const Appearance& appearance) {
    const QColor c = color.resolve(appearance).toRgb();
    return 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF();
}

} // namespace PracticeCanvasChrome

namespace LocalPracticeHitTester {

namespace {
// The primary screen's bottom edge in Qt's y-down coordinates, which is the line where the flipped
// y is zero; 0 without a screen.
double mainDisplayTop() {
    auto* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().y() + s->geometry().height() : 0;
}
// A Qt global rectangle (y down) in the interface's coordinates (y up).
platform::Rect toInterface(const QRect& r) {
    // A rectangle's origin becomes its lower left corner, hence the height in the sum: on a 1080
    // high screen at the origin, y 100 with height 200 becomes 1080 - 300 = 780.
    const double top = mainDisplayTop();
    return platform::Rect{{double(r.x()), top - (r.y() + r.height())}, {double(r.width()), double(r.height())}};
}

PracticeView viewOf(const QWidget* w) {
    PracticeView v;
    v.isHidden = !w->isVisible();
    v.alpha = 1.0;
    if (dynamic_cast<const LocalGesturePracticeSurface*>(w)) {
        v.isPracticeSurface = true;
        // Only the part its ancestors do not clip away.
        const QRect visible = w->visibleRegion().boundingRect();
        // A surface scrolled or clipped out of sight loses its flag as well as its rectangle, so
        // no stale or empty area is reported for it.
        if (!visible.isEmpty() && visible.width() >= 1 && visible.height() >= 1)
            v.surfaceRect = toInterface(QRect(w->mapToGlobal(visible.topLeft()), visible.size()));
        else
            v.isPracticeSurface = false;
    }
    // Child widgets that are windows of their own are skipped here, since windows() lists them
    // separately and they would otherwise count twice.
    for (QObject* child : w->children())
        if (auto* cw = qobject_cast<QWidget*>(child); cw && !cw->isWindow()) v.children.push_back(viewOf(cw));
    return v;
}

std::vector<PracticeWindow> windows(const QWidget* excluding, std::vector<const QWidget*>* order = nullptr) {
    std::vector<PracticeWindow> out;
    if (!qApp) return out;
    std::uint32_t number = 1;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == excluding) continue;
        PracticeWindow pw;
        // The native window's number where there is one (what the practice window names itself by).
        pw.windowNumber = top->internalWinId() ? static_cast<std::uint32_t>(top->internalWinId()) : number;
        ++number;
        pw.isVisible = top->isVisible();
        // A hidden or minimized window is marked as on the active desktop without asking the
        // window manager; the two flags above already tell it apart.
        pw.isMiniaturized = top->isMinimized();
        // A window left on another virtual desktop is still shown to Qt: only the window manager knows.
        pw.isOnActiveSpace = !pw.isVisible || pw.isMiniaturized || OverlayWindow::onCurrentDesktop(top);
        pw.acceptsMouseEvents = !(top->windowFlags() & Qt::WindowTransparentForInput);
        pw.alpha = top->windowOpacity();
        pw.hasAttachedSheet = false;
        // Stands for an attached sheet: a visible modal window whose direct parent is this one.
        for (QWidget* other : QApplication::topLevelWidgets())
            if (other != top && other->isVisible() && other->isModal() && other->parentWidget() == top) pw.hasAttachedSheet = true;
        // The frame includes the window manager's borders, while the content rectangle below
        // starts at the widget's own corner.
        pw.frame = toInterface(top->frameGeometry());
        pw.contentRect = toInterface(QRect(top->mapToGlobal(QPoint(0, 0)), top->size()));
        pw.content = viewOf(top);
        out.push_back(std::move(pw));
        if (order) order->push_back(top);
    }
    return out;
}
} // namespace

bool containsQuartzPoint(platform::Point point) {
    // A NaN or infinite coordinate is refused before any window is looked at.
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return false;
    return PracticeSurfaces::contains(windows(nullptr), point, !QGuiApplication::screens().isEmpty(), mainDisplayTop());
}

std::vector<platform::Rect> collectVisibleQuartzRects(const QWidget* excluding) {
    return PracticeSurfaces::rects(windows(excluding), !QGuiApplication::screens().isEmpty(), mainDisplayTop());
}

// Here the window is left out by number rather than by pointer, so all windows are gathered and
// PracticeSurfaces gets the number. It has to be the one windows() assigns: the native id where
// the window has one.
std::vector<platform::Rect> collectVisibleQuartzRects(std::optional<std::uint32_t> excludingWindowNumber) {
    return PracticeSurfaces::rects(windows(nullptr), !QGuiApplication::screens().isEmpty(), mainDisplayTop(), excludingWindowNumber);
}

} // namespace LocalPracticeHitTester

} // namespace morvane::app
