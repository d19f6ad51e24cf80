/*
 * Draws two passing overlays: an outline over a target rectangle, and a small badge at a window's
 * edge or corner with a grip mark and the window's size. Each window class owns one view, places
 * it, shows it if it isn't already up and takes it down after a fade, with orderedIn_ telling
 * whether it is up. Both raise generation_ in show() and hide(), so a delayed hide that was
 * overtaken does nothing. Where X11 has no compositor, the windows are cut to the shape of what
 * they draw instead of being translucent. The functions in ResizeBadgeLayout hold the badge's
 * geometry, and the pill's rectangle is used for both painting and shaping.
 */
#include "MorvaneApp/UI/Overlays/WindowPreviews.hpp"

#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/HUDChrome.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Common/OverlayWindow.hpp"
#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <cmath>

namespace morvane::app {

namespace {

OverlayWindowPolicy previewPolicy() { return OverlayWindowPolicy::overlay(HUDWindowLevel::panel); }

// Halves go away from zero, also at negative screen coordinates: 2.5 gives 3 and -2.5 gives -3.
double roundHalfAway(double v) { return std::round(v); }

// Read at each show and hide rather than kept, so a compositor that starts or stops takes effect
// at the next call.
bool composited() { return !OverlayWindow::isX11() || OverlayWindow::compositorActive(); }

const QColor systemBlue(10, 132, 255);

// The outline runs 6 points inside the view, so its pen of 3 covers 4.5 to 7.5 points in from each
// straight side and isn't clipped. Without a compositor, show() leaves a ring from 4 to 9 points
// in visible; a change to the inset or the pen has to keep within it.
class SnapPreviewView final : public QWidget {
public:
    SnapPreviewView() { setObjectName(QStringLiteral("snapPreview")); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(6, 6, -6, -6);
        QColor fill = systemBlue, stroke = systemBlue;
        fill.setAlphaF(0.18f);
        stroke.setAlphaF(0.65f);
        if (testAttribute(Qt::WA_TranslucentBackground)) p.fillPath([&] {
                QPainterPath path;
                path.addRoundedRect(r, 14, 14);
                return path;
            }(), fill);
        else stroke.setAlphaF(1.0f); // opaque and shaped to its outline without a compositor
        p.setPen(QPen(stroke, 3));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, 14, 14);
    }
};

// Paints the grip mark for `anchor` and a pill with the size. The fields are plain inputs: whoever
// sets them must call update() afterwards, as show() does.
class ResizeBadgeView final : public QWidget {
public:
    ResizeBadgeView() {
        setObjectName(QStringLiteral("resizePreview.badge"));
        resize(int(ResizeBadgeLayout::width), int(ResizeBadgeLayout::height));
    }
    WindowResizeAnchor anchor = WindowResizeAnchor::bottomRight;
    int widthPoints = 0, heightPoints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        // Below this size nothing at all is painted.
        if (width() < 80 || height() < 40) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Appearance look = AppearanceProvider::shared().current();
        const bool dark = ModernTheme::isDark(this);
        const QRectF R = QRectF(rect()).adjusted(6, 6, -6, -6);
        // The glyph, in the view's own top-left coordinates: "top" is R's top edge.
        QPainterPath path;
        const double l = R.left(), r = R.right(), t = R.top(), b = R.bottom(), mx = R.center().x(), my = R.center().y();
        // A corner gets two arms of 20 points, the top and bottom a bar of 44, the sides a bar of
        // 28. QtResizePreviewWindow::show() uses the same lengths to shape the window, so both
        // places must change together.
        switch (anchor) {
        case WindowResizeAnchor::topLeft: path.moveTo(l, t + 20); path.lineTo(l, t); path.lineTo(l + 20, t); break;
        case WindowResizeAnchor::top: path.moveTo(mx - 22, t); path.lineTo(mx + 22, t); break;
        case WindowResizeAnchor::topRight: path.moveTo(r - 20, t); path.lineTo(r, t); path.lineTo(r, t + 20); break;
        case WindowResizeAnchor::left: path.moveTo(l, my - 14); path.lineTo(l, my + 14); break;
        case WindowResizeAnchor::right: path.moveTo(r, my - 14); path.lineTo(r, my + 14); break;
        case WindowResizeAnchor::bottomLeft: path.moveTo(l, b - 20); path.lineTo(l, b); path.lineTo(l + 20, b); break;
        case WindowResizeAnchor::bottom: path.moveTo(mx - 22, b); path.lineTo(mx + 22, b); break;
        case WindowResizeAnchor::bottomRight: path.moveTo(r - 20, b); path.lineTo(r, b); path.lineTo(r, b - 20); break;
        }
        QColor accent = ModernTheme::accentBlue().resolve(look);
        accent.setAlphaF(0.96f);
        p.setPen(QPen(accent, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
        // Both are 0 until the first show(), and then only the mark is drawn. shownSize() never
        // gives less than 1, so a shown badge has its pill.
        if (widthPoints <= 0 || heightPoints <= 0) return;
        const QString text = QString::fromStdString(ResizeBadgeLayout::sizeText(widthPoints, heightPoints));
        QFont font = SafeAttributedText::systemFont(11.5, FontWeight::semibold);
        font.setStyleHint(QFont::Monospace);
        const QFontMetricsF m(font);
        // Rounded up, so that the pill is never narrower than the text's measured advance plus its
        // padding.
        const QRectF pill = ResizeBadgeLayout::pillRect(anchor, std::ceil(m.horizontalAdvance(text)));
        p.setBrush(dark ? QColor::fromRgbF(0.11f, 0.12f, 0.14f, 0.92f) : QColor::fromRgbF(0.98f, 0.98f, 0.99f, 0.94f));
        p.setPen(QPen(dark ? QColor::fromRgbF(1, 1, 1, 0.15f) : QColor::fromRgbF(0, 0, 0, 0.11f), look.increasedContrast ? 1.0 : 0.5));
        p.drawRoundedRect(pill, 7, 7);
        p.setFont(font);
        const double grey = dark ? 0.95 : 0.13;
        p.setPen(QColor::fromRgbF(float(grey), float(grey), float(grey), 1));
        p.drawText(pill, Qt::AlignCenter, text);
    }
};

std::vector<ResizeBadgeLayout::ScreenArea> liveScreens() {
    std::vector<ResizeBadgeLayout::ScreenArea> out;
    for (auto* screen : QGuiApplication::screens()) out.push_back({QRectF(screen->geometry()), QRectF(screen->availableGeometry())});
    return out;
}

} // namespace

namespace ResizeBadgeLayout {

// Puts the badge so that its mark, drawn 6 points inside the view, falls on the window's own edge
// or corner. For a window at (100, 100) of 800 × 600, topLeft gives (94, 94) and bottomRight gives
// (900 - 142, 700 - 50) = (758, 650). The offsets 74 and 28 serve as half the badge's width and
// height, so they go with the size of the view.
QPointF badgeOrigin(WindowResizeAnchor anchor, const QRectF& w, const std::vector<ScreenArea>& screens) {
    using A = WindowResizeAnchor;
    double x = 0, y = 0;
    switch (anchor) {
    case A::topLeft: case A::left: case A::bottomLeft: x = w.left() - 6; break;
    case A::top: case A::bottom: x = w.center().x() - 74; break;
    case A::topRight: case A::right: case A::bottomRight: x = w.right() - 142; break;
    }
    switch (anchor) {
    case A::topLeft: case A::top: case A::topRight: y = w.top() - 6; break;
    case A::left: case A::right: y = w.center().y() - 28; break;
    case A::bottomLeft: case A::bottom: case A::bottomRight: y = w.bottom() - 50; break;
    }
    const ScreenArea* screen = nullptr;
    for (const auto& s : screens) {
        // The badge's centre decides the screen, not the window's. The margin of 40 still finds
        // one when the centre lies just off an edge; where grown frames overlap, the first in the
        // list wins.
        if (s.frame.adjusted(-40, -40, 40, 40).contains(QPointF(x + 74, y + 28))) {
            screen = &s;
            break;
        }
    }
    // A centre on no screen falls back to the first one. With an empty list the position stays
    // unclamped.
    if (!screen && !screens.empty()) screen = &screens.front();
    if (screen) {
        const QRectF V = screen->visibleFrame;
        // Keeps the badge 2 points inside the visible frame. A window at the left edge of a frame
        // starting at 0 asks for -6 and gets 2; one ending at 1920, the frame's right edge, asks
        // for 1778 and gets 1770. The mark then no longer lies exactly on the window's edge.
        if (x <= V.left() + 2) x = V.left() + 2;
        if (x > V.right() - 150) x = V.right() - 150;
        // The bottom bound first, then the top one, which wins where both apply.
        if (y >= V.bottom() - 58) y = V.bottom() - 58;
        if (y < V.top() + 2) y = V.top() + 2;
    }
    return {roundHalfAway(x), roundHalfAway(y)};
}

std::string sizeText(int width, int height) { return std::to_string(width) + " × " + std::to_string(height); }

// 799.6 is shown as 800, and anything that rounds to 0 as 1, since the view takes 0 as having no
// size to show.
std::pair<int, int> shownSize(const QRectF& window) {
    return {std::max(1, int(roundHalfAway(window.width()))), std::max(1, int(roundHalfAway(window.height())))};
}

// The text gets 9 points of padding on either side, so a width of 60 makes a pill of 78, up to a
// limit 14 points narrower than R. The pill lies inside the mark: 10 points in from a left or
// right anchor's edge, 8 from a top or bottom one, otherwise centred.
QRectF pillRect(WindowResizeAnchor anchor, double textWidth) {
    using A = WindowResizeAnchor;
    const QRectF R(6, 6, width - 12, height - 12);
    const double w = std::min(textWidth + 18, R.width() - 14);
    double x = 0, y = 0;
    switch (anchor) {
    case A::topLeft: case A::left: case A::bottomLeft: x = R.left() + 10; break;
    case A::topRight: case A::right: case A::bottomRight: x = R.right() - w - 10; break;
    case A::top: case A::bottom: x = roundHalfAway(R.center().x() - w / 2); break;
    }
    // Top-left coordinates: the bottom anchors put the pill near R's bottom edge.
    switch (anchor) {
    case A::bottomLeft: case A::bottom: case A::bottomRight: y = R.bottom() - 8 - 24; break;
    case A::left: case A::right: y = roundHalfAway(R.center().y() - 12); break;
    case A::topLeft: case A::top: case A::topRight: y = R.top() + 8; break;
    }
    return {roundHalfAway(x), roundHalfAway(y), w, 24};
}

} // namespace ResizeBadgeLayout

QtSnapPreviewWindow::QtSnapPreviewWindow(std::shared_ptr<PresentationLog> log)
    : SnapPreviewWindow(std::move(log)), view_(std::make_unique<SnapPreviewView>()) {
    OverlayWindow::prepare(view_.get(), previewPolicy());
}

// The callback captures this, so it must not stay scheduled once the window is destroyed.
QtSnapPreviewWindow::~QtSnapPreviewWindow() { fadeEnd_.cancel(); }

// May be called again while the preview is up: the window moves to the new rectangle and, with a
// compositor, fades in from 0 once more. Raising generation_ and cancelling fadeEnd_ keep an
// earlier hide() from taking it down.
void QtSnapPreviewWindow::show(platform::Rect rect) {
    record("show");
    ++generation_;
    fadeEnd_.cancel();
    if (fade_) fade_->stop();
    const QRect frame(int(std::lround(rect.origin.x)), int(std::lround(rect.origin.y)), int(std::lround(rect.size.width)),
                      int(std::lround(rect.size.height)));
    // Placed and given its opacity before it is shown, so it doesn't appear for a moment at the
    // old place or at full strength.
    view_->setGeometry(frame);
    const bool translucent = composited();
    view_->setWindowOpacity(translucent ? 0.0 : 1.0);
    if (!orderedIn_) {
        orderedIn_ = true;
        OverlayWindow::show(view_.get(), previewPolicy());
    }
    if (!translucent) {
        // Shaped to its outline: a ring 6 to 10 points in from the edges.
        const QRect outer = QRect(QPoint(0, 0), frame.size()).adjusted(4, 4, -4, -4);
        // Set at every call because the ring depends on the frame's size. For 800 × 600 the outer
        // rectangle is 792 × 592 at (4, 4) and the hole 782 × 582 at (9, 9).
        OverlayWindow::setVisibleRegion(view_.get(), QRegion(outer).subtracted(QRegion(outer.adjusted(5, 5, -5, -5))));
    }
    view_->update();
    if (translucent) {
        fade_ = OverlayWindow::fadeOpacity(view_.get(), 0.0, 1.0, fadeDuration);
    }
}

// The fade starts from the current opacity, so hiding during the fade-in doesn't jump. Without a
// compositor there is no fade, but the window still goes only after fadeDuration.
void QtSnapPreviewWindow::hide() {
    record("hide");
    const auto generation = ++generation_;
    if (fade_) fade_->stop();
    if (!orderedIn_) return;
    if (composited()) {
        fade_ = OverlayWindow::fadeOpacity(view_.get(), view_->windowOpacity(), 0.0, fadeDuration);
    }
    std::weak_ptr<int> alive = lifetime_;
    fadeEnd_ = platform::MainLoop::shared().after(fadeDuration, [this, alive, generation] {
        // Overtaken when show() or another hide() came since; orderedIn_ must then stay as that
        // later call expects it.
        if (alive.expired() || generation_ != generation) return;
        view_->hide();
        orderedIn_ = false;
    });
}

QtResizePreviewWindow::QtResizePreviewWindow(std::shared_ptr<PresentationLog> log)
    : ResizePreviewWindow(std::move(log)), view_(std::make_unique<ResizeBadgeView>()) {
    OverlayWindow::prepare(view_.get(), previewPolicy());
}

QtResizePreviewWindow::~QtResizePreviewWindow() { fadeEnd_.cancel(); }

// Made to be called over and over while a window is resized: it repaints only when the size or
// anchor shown has changed and moves only when the origin has.
void QtResizePreviewWindow::show(platform::Rect frame, WindowResizeAnchor anchor) {
    using A = WindowResizeAnchor;
    const QRectF window(frame.origin.x, frame.origin.y, frame.size.width, frame.size.height);
    // Comes before any state is touched, so a frame that isn't finite or is 16 points or less on a
    // side leaves the badge, and a pending hide, as they were.
    if (!std::isfinite(window.x()) || !std::isfinite(window.y()) || !std::isfinite(window.width()) || !std::isfinite(window.height()) ||
        window.width() <= 16 || window.height() <= 16) {
        return;
    }
    ++generation_;
    fadeEnd_.cancel();
    auto* badge = static_cast<ResizeBadgeView*>(view_.get());
    const auto [w, h] = ResizeBadgeLayout::shownSize(window);
    // The view starts with a size of 0 × 0, which shownSize() can't return, so the first call
    // always fills it in.
    if (w != badge->widthPoints || h != badge->heightPoints || anchor != badge->anchor) {
        badge->widthPoints = w;
        badge->heightPoints = h;
        badge->anchor = anchor;
        badge->update();
    }
    if (OverlayWindow::isX11() && !composited()) {
        // Without a compositor the badge is shaped to its glyph and its pill.
        QFont font = SafeAttributedText::systemFont(11.5, FontWeight::semibold);
        const double textWidth = std::ceil(QFontMetricsF(font).horizontalAdvance(QString::fromStdString(ResizeBadgeLayout::sizeText(w, h))));
        // Grown by a point all round to leave room for the pill's border, which is stroked half
        // outside the rectangle.
        QRegion shape(ResizeBadgeLayout::pillRect(anchor, textWidth).toAlignedRect().adjusted(-1, -1, 1, 1));
        const QRectF R(6, 6, ResizeBadgeLayout::width - 12, ResizeBadgeLayout::height - 12);
        // The point the mark is built around: the edge of R for an anchor on that side, its centre
        // otherwise.
        const double cx = anchor == A::topLeft || anchor == A::left || anchor == A::bottomLeft     ? R.left()
                          : anchor == A::topRight || anchor == A::right || anchor == A::bottomRight ? R.right()
                                                                                                    : R.center().x();
        const double cy = anchor == A::topLeft || anchor == A::top || anchor == A::topRight           ? R.top()
                          : anchor == A::bottomLeft || anchor == A::bottom || anchor == A::bottomRight ? R.bottom()
                                                                                                       : R.center().y();
        // The glyph's arms, 2 points either side of the line.
        const bool left = cx == R.left(), right = cx == R.right(), top = cy == R.top(), bottom = cy == R.bottom();
        // A corner passes both this test and the next and gets an L; a side or the top or bottom
        // passes just one and gets a single bar. For topLeft, cy is 6, so the upright arm runs
        // from 6 to 26 and its rectangle from 4 to 28. The 2 points spare hold half the pen's 3.2
        // and its round caps.
        if (left || right) {
            const double y0 = top ? cy : bottom ? cy - 20 : cy - 14, y1 = top ? cy + 20 : bottom ? cy : cy + 14;
            shape += QRectF(cx - 2, y0 - 2, 4, y1 - y0 + 4).toAlignedRect();
        }
        if (top || bottom) {
            const double x0 = left ? cx : right ? cx - 20 : cx - 22, x1 = left ? cx + 20 : right ? cx : cx + 22;
            shape += QRectF(x0 - 2, cy - 2, x1 - x0 + 4, 4).toAlignedRect();
        }
        OverlayWindow::setVisibleRegion(view_.get(), shape);
    }
    const bool showing = orderedIn_ && view_->windowOpacity() > 0.05;
    // A list set in `screens` takes the place of the live ones.
    const QPointF origin = ResizeBadgeLayout::badgeOrigin(anchor, window, screens.empty() ? liveScreens() : screens);
    // Compared with the last origin asked for, not with the window's real position. hide() clears
    // it, so the first show() after that always moves the badge.
    if (!lastOrigin_ || std::abs(origin.x() - lastOrigin_->x()) >= 0.5 || std::abs(origin.y() - lastOrigin_->y()) >= 0.5) {
        lastOrigin_ = origin;
        view_->move(origin.toPoint());
    }
    if (!showing) {
        if (fade_) fade_->stop();
        // Needed before showing again, since hide() takes the opacity down to 0. The badge comes
        // up at full opacity at once; only its going is faded.
        view_->setWindowOpacity(1.0);
        if (!orderedIn_) {
            orderedIn_ = true;
            OverlayWindow::show(view_.get(), previewPolicy());
        }
    }
}

// Safe to repeat: the generation rises even with nothing shown, and the rest is skipped.
void QtResizePreviewWindow::hide() {
    const auto generation = ++generation_;
    lastOrigin_.reset();
    if (fade_) fade_->stop();
    if (!orderedIn_) return;
    // With reduced motion or no compositor the badge goes at once, with no timer left to wait for.
    if (AppearanceProvider::shared().reduceMotion() || !composited()) {
        view_->setWindowOpacity(0.0);
        view_->hide();
        orderedIn_ = false;
        return;
    }
    fade_ = OverlayWindow::fadeOpacity(view_.get(), view_->windowOpacity(), 0.0, fadeDuration);
    std::weak_ptr<int> alive = lifetime_;
    fadeEnd_ = platform::MainLoop::shared().after(fadeDuration, [this, alive, generation] {
        // A show() during the fade has raised generation_, so the window is left up.
        if (alive.expired() || generation_ != generation) return;
        view_->hide();
        orderedIn_ = false;
    });
}

} // namespace morvane::app
