/*
 * Provides the parts of floating panels: cached rounded masks, the choice of a panel's place
 * beside an anchor, a rounded glass container and a small icon button. Placement works in
 * coordinates whose y grows upwards from the primary screen's bottom edge; fromQtGlobal and
 * toQtGlobal convert at the border with Qt, and liveLayout gathers screens and pointer already
 * converted. The container limits its corner radius to its size in syncLayout, and both its own
 * fill and its border overlay read that limited value. The button derives its wash and icon colour
 * from a single hover flag.
 */
#include "MorvaneApp/UI/Common/HUDChrome.hpp"

#include "MorvaneApp/UI/Common/BorderOverlay.hpp"
#include "MorvaneApp/UI/Common/KitGeometry.hpp"
#include "MorvaneApp/UI/Common/SymbolRegistry.hpp"

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <map>

namespace morvane::app {

// ---- Masks ------------------------------------------------------------------------------------

namespace HUDRoundedMaskCache {

namespace {
// One map for the whole process, created on first use and without a lock, so callers have to stay
// on one thread. Entries are not evicted; the half-point radius steps keep their number low.
std::map<int, QImage>& cache() {
    static std::map<int, QImage> images;
    return images;
}
} // namespace

double quantizedRadius(double radius) {
    if (!std::isfinite(radius)) return 12;
    return std::max(std::round(radius * 2.0) / 2.0, 2.0);
}

// Keeps the radius within half the shorter side: 16 requested on 100 by 20 gives 10. While either
// side is 4 or less, as before a first layout, the size is ignored and the requested radius is
// only quantized.
double effectiveRadius(double requested, double width, double height) {
    const double limit = (width > 4 && height > 4) ? std::floor(std::min(width, height) / 2.0) : requested;
    return quantizedRadius(std::min(std::max(limit, 2.0), requested));
}

// Radii lie on half-point steps, so their keys are at least 5 apart (7.5 gives 75, 8 gives 80) and
// an integer lookup avoids comparing doubles.
int cacheKey(double radius) { return int(std::lround(10.0 * quantizedRadius(radius))); }

QImage maskImage(double cornerRadius) {
    const double r = quantizedRadius(cornerRadius);
    const int key = cacheKey(r);
    auto it = cache().find(key);
    if (it != cache().end()) return it->second;
    // Room for two corners plus a middle span that can be stretched without touching the curves.
    const int side = int(std::ceil(2 * r + stretchableCenterSpan));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRoundedRect(QRectF(0, 0, side, side), r, r);
    // The painter ends before the image is stored, since copying a QImage that is still being
    // painted forces a deep copy.
    p.end();
    cache().emplace(key, image);
    return image;
}

std::size_t cachedCount() { return cache().size(); }

// Takes size and radius in points and renders in device pixels. A scale below 1 counts as 1, and
// each side gets at least 4 pixels. The result is empty when a side is not finite, exceeds 32768
// pixels, or the image cannot be allocated.
std::optional<QImage> rasterizedStretchedMask(QSizeF size, double cornerRadius, double scale) {
    const double s = std::max(scale, 1.0);
    const double pw = std::round(size.width() * s);
    const double ph = std::round(size.height() * s);
    // This check has to come before the conversions below, because turning NaN or an infinity into
    // an int is undefined.
    if (!std::isfinite(pw) || !std::isfinite(ph) || pw > 32768 || ph > 32768) return std::nullopt;
    const int w = std::max(int(pw), 4);
    const int h = std::max(int(ph), 4);
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return std::nullopt;
    out.fill(Qt::transparent);
    const double radius = quantizedRadius(std::min(cornerRadius, std::max(std::floor(std::min(size.width(), size.height()) / 2.0), 2.0)));
    const QImage mask = maskImage(radius);
    // Nine slices: the corners keep their curve, the middle stretches.
    const double rp = radius * s;
    // Source corners are measured in mask pixels, target corners in output pixels. With radius 8,
    // scale 2 and an output 100 pixels wide, the 8 pixel mask corners are drawn 16 wide and the
    // middle column fills the remaining 68.
    const int m = int(std::ceil(radius));
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const int ms = mask.width();
    auto draw = [&](QRectF target, QRect source) { p.drawImage(target, mask, source); };
    const double cx[3] = {0, rp, w - rp};
    const double cw[3] = {rp, w - 2 * rp, rp};
    const int sx[3] = {0, m, ms - m};
    const int sw[3] = {m, ms - 2 * m, m};
    // Cells without a positive size are skipped: at scale 1, a shape 16 high with radius 8 has no
    // middle row, only the two rows of corners.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (cw[i] > 0 && (j == 1 ? h - 2 * rp : rp) > 0)
                draw(QRectF(cx[i], j == 0 ? 0 : (j == 1 ? rp : h - rp), cw[i], j == 1 ? h - 2 * rp : rp),
                     QRect(sx[i], j == 0 ? 0 : (j == 1 ? m : ms - m), sw[i], j == 1 ? ms - 2 * m : m));
    p.end();
    // Set after painting, so the slices above are placed in raw pixels while whoever draws the
    // image sees it at its size in points.
    out.setDevicePixelRatio(s);
    return out;
}

} // namespace HUDRoundedMaskCache

// ---- Anchor geometry --------------------------------------------------------------------------

namespace HUDAnchorGeometry {

namespace {
// The primary screen's bottom edge in Qt's coordinates, which is the zero line of the y-up system.
// Without a screen it is 0.
double primaryHeight() {
    auto* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() + screen->geometry().y() : 0;
}
double area(const QRectF& r) { return r.width() * r.height(); }
QRectF pointerBox(const QPointF& p) { return QRectF(p.x() - 20, p.y() - 20, 40, 40); }
bool containsRect(const QRectF& outer, const QRectF& inner) {
    return inner.left() >= outer.left() && inner.right() <= outer.right() && inner.top() >= outer.top() && inner.bottom() <= outer.bottom();
}
} // namespace

// Mirrors the rectangle about that zero line. With a primary screen 1080 high, y 100 and height
// 200 give 1080 - 100 - 200 = 780; the same step on 780 gives 100 again, which is why toQtGlobal
// can simply call this.
QRectF fromQtGlobal(const QRectF& r) { return QRectF(r.x(), primaryHeight() - r.y() - r.height(), r.width(), r.height()); }
QRectF toQtGlobal(const QRectF& r) { return fromQtGlobal(r); }

ScreenLayout liveLayout() {
    ScreenLayout layout;
    QList<QScreen*> screens = QGuiApplication::screens();
    if (auto* primary = QGuiApplication::primaryScreen()) {
        // The primary screen moves to the front because visibleFrame falls back to the first
        // entry.
        screens.removeAll(primary);
        screens.prepend(primary);
    }
    for (QScreen* s : screens) layout.screens.push_back(Screen{fromQtGlobal(s->geometry()), fromQtGlobal(s->availableGeometry())});
    const QPoint cursor = QCursor::pos();
    // A point has no height to subtract, unlike the rectangles.
    layout.pointer = QPointF(cursor.x(), primaryHeight() - cursor.y());
    return layout;
}

// Same order as liveLayout, but left in Qt's y-down coordinates. A pointer tested against these
// areas in workAreaUnder must therefore be in Qt coordinates as well.
std::vector<std::pair<QRectF, QRectF>> liveScreenAreas() {
    std::vector<std::pair<QRectF, QRectF>> areas;
    QList<QScreen*> screens = QGuiApplication::screens();
    if (auto* primary = QGuiApplication::primaryScreen()) {
        screens.removeAll(primary);
        screens.prepend(primary);
    }
    for (QScreen* s : screens) areas.emplace_back(s->geometry(), s->availableGeometry());
    return areas;
}

// The first match wins, so order matters where the grown frames overlap: a pointer on the edge
// shared by two screens belongs to the one listed first. A pointer outside them all gets the first
// screen's work area; the fallback serves only an empty list.
QRectF workAreaUnder(QPointF pointer, const std::vector<std::pair<QRectF, QRectF>>& screens, const QRectF& fallback) {
    for (const auto& [frame, visible] : screens) {
        // Edges count as inside: the screen's frame grown by 2 points on every side.
        const QRectF grown = frame.adjusted(-2, -2, 2, 2);
        if (pointer.x() >= grown.left() && pointer.x() <= grown.right() && pointer.y() >= grown.top() && pointer.y() <= grown.bottom()) {
            return visible;
        }
    }
    if (!screens.empty()) return screens.front().second;
    return fallback;
}

// Picks the screen that shares the largest area with the rectangle. The comparison is strict, so
// on a tie the earlier screen stays. Empty when the rectangle overlaps none of them.
std::optional<std::size_t> bestScreenIndex(const QRectF& rect, const std::vector<QRectF>& screenFrames) {
    std::optional<std::size_t> best;
    double bestArea = 0;
    for (std::size_t i = 0; i < screenFrames.size(); ++i) {
        const QRectF inter = screenFrames[i].intersected(rect);
        if (inter.isEmpty()) continue;
        if (area(inter) > bestArea) {
            bestArea = area(inter);
            best = i;
        }
    }
    return best;
}

namespace {
std::vector<QRectF> frames(const ScreenLayout& layout) {
    std::vector<QRectF> out;
    for (const auto& s : layout.screens) out.push_back(s.frame);
    return out;
}
} // namespace

// Replaces an anchor that is no use for placement with a 40 by 40 box around the pointer: one at
// most 2 points in both directions, one on no screen, or one covering more than 70% of the work
// area both ways. On a 1440 by 875 area, 1200 by 700 is replaced while 1200 by 300 stays, as only
// its width is over the limit.
QRectF normalizedAnchorRect(const QRectF& anchor, const ScreenLayout& layout) {
    if (anchor.width() <= 2 && anchor.height() <= 2) return pointerBox(layout.pointer);
    const auto index = bestScreenIndex(anchor, frames(layout));
    if (!index) return pointerBox(layout.pointer);
    const QRectF v = layout.screens[*index].visibleFrame;
    if (anchor.width() > 0.7 * v.width() && anchor.height() > 0.7 * v.height()) return pointerBox(layout.pointer);
    return anchor;
}

// Tries the screen under the anchor, then the one under the pointer, then the first in the list.
// The fixed rectangle is reached only when the layout holds no screens, so callers get a usable
// area in every case.
QRectF visibleFrame(const QRectF& anchor, const ScreenLayout& layout) {
    if (const auto index = bestScreenIndex(anchor, frames(layout)); index && *index < layout.screens.size())
        return layout.screens[*index].visibleFrame;
    for (const auto& s : layout.screens) {
        const QRectF grown = s.frame.adjusted(-2, -2, 2, 2);
        if (grown.contains(layout.pointer)) return s.visibleFrame;
    }
    if (!layout.screens.empty()) return layout.screens.front().visibleFrame;
    return QRectF(0, 25, 1440, 875);
}

// Tries right, left, below and above the anchor, or just below and above when verticalOnly is set,
// and returns the first place that lies wholly in the work area; failing that, the panel is
// centred there. For a 300 by 200 panel, gap 8, anchor (1200, 400) sized 100 by 40 and a work area
// ending at x 1440, the right side would reach 1608, so it goes left, to (892, 320).
QRectF panelFrame(QSizeF size, const QRectF& anchor, double gap, bool verticalOnly, const ScreenLayout& layout) {
    const QRectF a = normalizedAnchorRect(anchor, layout);
    const QRectF v = visibleFrame(a, layout);
    // A panel too large for the work area is shrunk to leave 24 points in each direction, so the
    // centred position keeps at least 12 on every side.
    const double w = std::min(v.width() - 24, size.width());
    const double h = std::min(v.height() - 24, size.height());
    std::vector<QRectF> candidates;
    const QRectF below(a.center().x() - w / 2, a.top() - gap - h, w, h); // a.top() is minY in y-up terms
    const QRectF above(a.center().x() - w / 2, a.bottom() + gap, w, h);  // a.bottom() is maxY
    if (!verticalOnly) {
        candidates.push_back(QRectF(a.right() + gap, a.center().y() - h / 2, w, h));
        candidates.push_back(QRectF(a.left() - gap - w, a.center().y() - h / 2, w, h));
    }
    candidates.push_back(below);
    candidates.push_back(above);
    const QRectF centred(v.center().x() - w / 2, v.center().y() - h / 2, w, h);
    for (const auto& c : candidates)
        if (containsRect(v, c)) return c;
    return centred;
}

} // namespace HUDAnchorGeometry

// ---- Container --------------------------------------------------------------------------------

HUDRoundedGlassContainerView::HUDRoundedGlassContainerView(QRectF frame, double cornerRadius, Material material,
                                                           std::optional<double> fixedBorderWidth, double darkBorderAlpha,
                                                           double lightBorderAlpha, bool claimsArrowCursor, QWidget* parent)
    : QWidget(parent), cornerRadius_(cornerRadius), material_(material), fixedBorderWidth_(fixedBorderWidth),
      darkBorderAlpha_(darkBorderAlpha), lightBorderAlpha_(lightBorderAlpha), claimsArrowCursor_(claimsArrowCursor) {
    setAttribute(Qt::WA_TranslucentBackground);
    setGeometry(frame.toRect());
    contentHost_ = new QWidget(this);
    contentHost_->setAttribute(Qt::WA_TranslucentBackground);
    contentHost_->setObjectName("hud.contentHost");
    // The overlay gets functions instead of values, so the setters below only have to request a
    // repaint for it to pick up new values. It takes the applied radius, so that border and fill
    // follow the same curve.
    borderOverlay_ = new BorderOverlay(this, {[this] { return borderWidth(); }, [this] { return borderColor(); },
                                              [this] { return appliedCornerRadius_; }});
    if (claimsArrowCursor_) setCursor(Qt::ArrowCursor);
    // Qt holds back the resize event while a widget is hidden, so the first layout is run by hand,
    // and only once both children that syncLayout uses exist.
    syncLayout();
}

void HUDRoundedGlassContainerView::addContent(QWidget* view) {
    view->setParent(contentHost_);
    // setParent hides a widget, so it has to be shown again.
    view->show();
    borderOverlay_->raise();
}

void HUDRoundedGlassContainerView::setCornerRadius(double radius) {
    const double before = cornerRadius_;
    cornerRadius_ = radius;
    // A change of 0.05 or less is stored without a new layout; the next syncLayout takes it into
    // account.
    if (std::abs(radius - before) > 0.05) syncLayout();
}

void HUDRoundedGlassContainerView::setFixedBorderWidth(std::optional<double> width) {
    fixedBorderWidth_ = width;
    borderOverlay_->update();
}
void HUDRoundedGlassContainerView::setDarkBorderAlpha(double alpha) {
    darkBorderAlpha_ = alpha;
    borderOverlay_->update();
}
void HUDRoundedGlassContainerView::setLightBorderAlpha(double alpha) {
    lightBorderAlpha_ = alpha;
    borderOverlay_->update();
}

// Dropping the claim unsets the cursor instead of choosing another, so the parent's cursor applies
// again.
void HUDRoundedGlassContainerView::setClaimsArrowCursor(bool claims) {
    if (claims == claimsArrowCursor_) return;
    claimsArrowCursor_ = claims;
    if (claims) setCursor(Qt::ArrowCursor);
    else unsetCursor();
}

double HUDRoundedGlassContainerView::borderWidth() const {
    if (fixedBorderWidth_) return *fixedBorderWidth_;
    return ModernTheme::hairlineBorderWidth(KitAppearance::of(this));
}

QColor HUDRoundedGlassContainerView::borderColor() const {
    return ModernTheme::isDark(this) ? QColor::fromRgbF(1, 1, 1, float(darkBorderAlpha_)) : QColor::fromRgbF(0, 0, 0, float(lightBorderAlpha_));
}

// Any material other than hudWindow is a little lighter and less see-through. The opaque flag
// changes only the alpha, so the grey level stays that of the material.
QColor HUDRoundedGlassContainerView::glassColor() const {
    const bool dark = ModernTheme::isDark(this);
    double level = dark ? 0.14 : 0.96;
    double alpha = dark ? 0.80 : 0.82;
    if (material_ != Material::hudWindow) {
        level = dark ? 0.17 : 0.98;
        alpha = dark ? 0.86 : 0.90;
    }
    if (opaque_) alpha = 1.0;
    return QColor::fromRgbF(float(level), float(level), float(level), float(alpha));
}

// Brings children and radius in line with the current size, and may be called repeatedly. For
// example, with 16 requested, shrinking from 100 by 100 to 100 by 20 takes the applied radius from
// 16 to 10 and repaints.
void HUDRoundedGlassContainerView::syncLayout() {
    const QRect bounds = rect();
    if (contentHost_->geometry() != bounds) contentHost_->setGeometry(bounds);
    if (borderOverlay_->geometry() != bounds) borderOverlay_->setGeometry(bounds);
    const double r = HUDRoundedMaskCache::effectiveRadius(cornerRadius_, bounds.width(), bounds.height());
    if (std::abs(r - appliedCornerRadius_) > 0.05) {
        appliedCornerRadius_ = r;
        // The returned image is dropped; the call is made so that the mask for this radius is
        // already in the cache.
        HUDRoundedMaskCache::maskImage(r);
        update();
    }
    borderOverlay_->raise();
}

void HUDRoundedGlassContainerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    syncLayout();
}

bool HUDRoundedGlassContainerView::event(QEvent* event) {
    if (event->type() == KitAppearance::changeEventType()) {
        borderOverlay_->update();
        update();
        // The callback comes after the container has requested its own repaints, and it is
        // optional.
        if (onAppearanceChanged_) onAppearanceChanged_();
        return true;
    }
    return QWidget::event(event);
}

void HUDRoundedGlassContainerView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(glassColor());
    p.drawRoundedRect(QRectF(rect()), appliedCornerRadius_, appliedCornerRadius_);
}

// ---- Header button ----------------------------------------------------------------------------

HUDHeaderIconButton::HUDHeaderIconButton(const QString& icon, const QString& tooltip, QWidget* parent)
    : QAbstractButton(parent), icon_(icon) {
    resize(28, 28);
    setToolTip(tooltip);
    // The button shows an icon and no text, so the tooltip doubles as its name for assistive
    // tools.
    setAccessibleName(tooltip);
    setCursor(Qt::ArrowCursor);
    setAttribute(Qt::WA_Hover);
}

// There is no wash at rest. Under the pointer, a red hover tint gets a red wash and any other tint
// a neutral one, white in the dark and black in the light.
QColor HUDHeaderIconButton::washColor() const {
    const bool dark = ModernTheme::isDark(this);
    if (!hovering_) return Qt::transparent;
    if (hoverTint_.is(KitColor::Name::systemRed))
        return ModernTheme::accentRed().withAlpha(dark ? 0.24 : 0.12).resolve(KitAppearance::of(this));
    return dark ? QColor::fromRgbF(1, 1, 1, 0.12f) : QColor::fromRgbF(0, 0, 0, 0.07f);
}

// The hover tint wins while the pointer is inside, even over a resting tint that was set.
KitColor HUDHeaderIconButton::iconTint() const { return hovering_ ? hoverTint_ : restingTint_.value_or(ModernTheme::secondaryLabel()); }

void HUDHeaderIconButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    hovering_ = true;
    update();
}

void HUDHeaderIconButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    hovering_ = false;
    update();
}

void HUDHeaderIconButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(washColor());
    p.drawRoundedRect(QRectF(rect()), cornerRadius(), cornerRadius());
    // The icon takes 55% of the shorter side: 15.4 points in the 28 point button, which leaves 6.3
    // on each side.
    const double side = std::min(width(), height()) * 0.55;
    const QImage img = SymbolRegistry::image(icon_, QSizeF(side, side), iconTint().resolve(KitAppearance::of(this)), devicePixelRatioF());
    p.drawImage(QPointF((width() - side) / 2, (height() - side) / 2), img);
}

} // namespace morvane::app
