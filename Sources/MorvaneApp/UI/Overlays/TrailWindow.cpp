#include "MorvaneApp/UI/Overlays/TrailWindow.hpp"

#include "MorvaneApp/UI/Common/ApplicationIconImage.hpp"
#include "MorvaneApp/UI/Common/HUDChrome.hpp"
#include "MorvaneApp/UI/Common/OverlayWindow.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"
#include "MorvaneCore/EventTap/GestureTrailSink.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/X11/X11StrokePreview.hpp"
#include "Platform/X11/X11WindowSurface.hpp"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>
#include <QPropertyAnimation>
#include <QScreen>

#include <xcb/xcb.h>

#include <cctype>
#include <cmath>

namespace morvane::app {

namespace {

OverlayWindowPolicy trailPolicy() { return OverlayWindowPolicy::overlay(HUDWindowLevel::trail); }

bool isHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

using SurfaceRect = platform::x11::X11WindowSurface::Rect;

QColor strokeColorOf(const GestureTrailWindow::StrokeStyle& style) {
    return colorFromHexString(style.colorHex).value_or(GestureCanvasData::systemBlue());
}

// A region of the canvas in the window's pixels.
std::vector<SurfaceRect> devicePixels(const QRegion& region, double ratio) {
    std::vector<SurfaceRect> rects;
    rects.reserve(static_cast<std::size_t>(region.rectCount()));
    for (const QRect& r : region) {
        const QRect d = ratio == 1.0 ? r : QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio).toAlignedRect();
        rects.push_back({d.x(), d.y(), d.width(), d.height()});
    }
    return rects;
}

} // namespace

std::optional<QColor> colorFromHexString(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    std::string rest;
    for (char c : text.substr(begin, end - begin)) {
        if (c != '#') rest.push_back(c);
    }
    // As a hexadecimal scanner reads: leading white space, an optional 0x, digits up to the first
    // other character; too many digits saturate.
    std::size_t i = 0;
    while (i < rest.size() && std::isspace(static_cast<unsigned char>(rest[i]))) ++i;
    if (i + 2 < rest.size() && rest[i] == '0' && (rest[i + 1] == 'x' || rest[i + 1] == 'X') && isHexDigit(rest[i + 2])) {
        i += 2;
    }
    std::uint64_t value = 0;
    bool any = false;
    for (; i < rest.size() && isHexDigit(rest[i]); ++i) {
        any = true;
        const int digit = std::isdigit(static_cast<unsigned char>(rest[i])) ? rest[i] - '0' : (std::tolower(static_cast<unsigned char>(rest[i])) - 'a' + 10);
        value = value > (UINT64_MAX >> 4) ? UINT64_MAX : (value << 4) | static_cast<std::uint64_t>(digit);
    }
    if (!any) return std::nullopt;
    const auto byte = [&](int shift) { return static_cast<int>((value >> shift) & 0xFF); };
    if (rest.size() == 6) return QColor(byte(16), byte(8), byte(0), 255);
    if (rest.size() == 8) return QColor(byte(24), byte(16), byte(8), byte(0));
    return std::nullopt;
}

// Sees the X server's exposes before Qt does (on the main thread) and keeps back those of the
// trail that its own frames draw.
class QtGestureTrailWindow::ExposeFilter final : public QAbstractNativeEventFilter {
public:
    explicit ExposeFilter(QtGestureTrailWindow& owner) : owner_(owner) {}
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_EXPOSE) return false;
        const auto* expose = reinterpret_cast<const xcb_expose_event_t*>(event);
        return owner_.absorbsExpose(expose->window, QRect(expose->x, expose->y, expose->width, expose->height));
    }

private:
    QtGestureTrailWindow& owner_;
};

// The engine's sink over the server-drawn preview: the engine calls it on the tap thread.
class QtGestureTrailWindow::LineSink final : public GestureTrailSink {
public:
    explicit LineSink(std::unique_ptr<platform::x11::X11StrokePreview> preview) : preview_(std::move(preview)) {}
    bool strokeMoved(std::uint64_t revision, std::span<const platform::Point> points) override { return preview_->draw(revision, points); }
    bool drawsFrom(platform::Point newest) const override { return preview_->drawsFrom(newest); }
    platform::x11::X11StrokePreview& preview() { return *preview_; }

private:
    std::unique_ptr<platform::x11::X11StrokePreview> preview_;
};

QtGestureTrailWindow::QtGestureTrailWindow(std::shared_ptr<PresentationLog> log)
    : GestureTrailWindow(std::move(log)), canvas_(std::make_unique<GestureCanvasView>()) {
    canvas_->setObjectName(QStringLiteral("gestureTrail"));
    QRect initial(0, 0, 1920, 1080);
    if (auto* screen = QGuiApplication::primaryScreen()) initial = screen->geometry();
    canvas_->setGeometry(initial);
    canvas_->setRepaintListener([this] { updateShape(); });
    OverlayWindow::prepare(canvas_.get(), trailPolicy());
    if (OverlayWindow::isX11() && QCoreApplication::instance()) {
        exposeFilter_ = std::make_unique<ExposeFilter>(*this);
        QCoreApplication::instance()->installNativeEventFilter(exposeFilter_.get());
        // Its connection is opened once, here, not at each stroke.
        if (auto preview = platform::x11::X11StrokePreview::open(qEnvironmentVariable("DISPLAY").toStdString()))
            lineSink_ = std::make_shared<LineSink>(std::move(preview));
    }
}

std::shared_ptr<GestureTrailSink> QtGestureTrailWindow::trailSink() const { return lineSink_; }

void QtGestureTrailWindow::offerStrokeToSink(bool showsStroke, QRgb color, double width) {
    if (!lineSink_) return;
    // Drawn directly into an opaque window shaped to the line, at one device pixel a point: the
    // server draws the same line there as the moves come. Else this window's frames draw it all.
    const bool drawable = strokeHeld_ && surface_ && orderedIn_ && !composited_ && showsStroke && surfaceImage_.devicePixelRatio() == 1.0 && currentScreen_;
    if (!drawable) {
        takeStrokeFromSink();
        return;
    }
    if (previewOffered_ && offeredColor_ == color && offeredWidth_ == width) return;
    platform::x11::X11StrokePreview::Stroke stroke;
    stroke.window = surface_->window();
    stroke.depth = surface_->format() == platform::x11::X11WindowSurface::PixelFormat::argb32Premultiplied ? 32 : 24;
    stroke.originX = int(std::lround(currentScreen_->origin.x));
    stroke.originY = int(std::lround(currentScreen_->origin.y));
    stroke.width = surface_->width();
    stroke.height = surface_->height();
    stroke.lineWidth = width;
    stroke.lineColor = color;
    stroke.backgroundColor = GestureCanvasView::opaqueBackgroundColor().rgba();
    // Near its start the coach and the cheat sheet may show: those frames stay this window's.
    stroke.start = strokeStart_;
    stroke.engageDistance = revealRadius;
    // Beyond the reveal radius neither the coach nor the cheat sheet shows: their timers are
    // called off as the server starts drawing, so the main thread is not woken for them mid-stroke.
    if (coachTimer_ || cheatSheetTimer_) {
        stroke.engaged = std::make_shared<const std::function<void()>>([coach = coachTimer_, cheatSheet = cheatSheetTimer_] {
            coach.cancel();
            cheatSheet.cancel();
            platform::MainLoop::shared().timersCancelled();
        });
    }
    lineSink_->preview().begin(stroke);
    // No badge until a frame of this stroke lays one.
    lineSink_->preview().ownerLaidBadge({});
    previewOffered_ = true;
    offeredColor_ = color;
    offeredWidth_ = width;
}

bool QtGestureTrailWindow::strokeLeftStartOnServer() const {
    // The server draws the line only beyond the reveal radius: once it drew, the stroke had left
    // the start, though the records that say so stay with the engine while the server draws.
    return previewOffered_ && lineSink_->preview().drewThisStroke();
}

void QtGestureTrailWindow::takeStrokeFromSink() {
    strokeHeld_ = false;
    if (!previewOffered_) return;
    previewOffered_ = false;
    auto& preview = lineSink_->preview();
    preview.end();
    // What the server drew is a preview of the line: the next frame sets the shape whole and puts
    // all that is drawn, as this window's own pixels have it.
    if (preview.drewThisStroke()) shapeSent_ = false;
}

QtGestureTrailWindow::~QtGestureTrailWindow() {
    if (exposeFilter_ && QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(exposeFilter_.get());
    // The surface speaks on Qt's connection, which is gone with the application: left as it is
    // then (the process is ending and the server lets go of what it held).
    if (QCoreApplication::instance()) {
        dropSurface();
    } else {
        (void)surface_.release();
    }
    dropPendingUpdate();
    clearTimers();
    cancelDelayedHide();
    fadeEnd_.cancel();
}

void QtGestureTrailWindow::clearTimers() {
    coachTimer_.cancel();
    coachTimer_ = {};
    cheatSheetTimer_.cancel();
    cheatSheetTimer_ = {};
}

void QtGestureTrailWindow::cancelDelayedHide() {
    delayedHide_.cancel();
    delayedHide_ = {};
}

void QtGestureTrailWindow::write(GestureCanvasData data) {
    canvas_->setData(std::move(data));
    // A repaint gathered for the next frame shapes the window when it is drawn.
    if (!canvas_->isRepaintPending()) updateShape();
}

std::uint64_t QtGestureTrailWindow::presentCount() const { return surface_ ? surface_->presentCount() : 0; }

void QtGestureTrailWindow::ensureSurface() {
    xcb_connection_t* c = OverlayWindow::x11Connection();
    if (!c) return;
    const double ratio = canvas_->devicePixelRatioF();
    const QSize pixels = (QSizeF(canvas_->size()) * ratio).toSize();
    const auto window = static_cast<xcb_window_t>(canvas_->winId());
    if (surface_ && surface_->window() == window && surface_->width() == pixels.width() && surface_->height() == pixels.height()) return;
    dropSurface();
    surface_ = platform::x11::X11WindowSurface::create(c, window, pixels.width(), pixels.height());
    // Without one (a visual whose pixels are not 32-bit words) Qt draws the frames, as it did.
    if (!surface_) return;
    const auto format = surface_->format() == platform::x11::X11WindowSurface::PixelFormat::argb32Premultiplied ? QImage::Format_ARGB32_Premultiplied
                                                                                                            : QImage::Format_RGB32;
    surfaceImage_ = QImage(surface_->pixels(), surface_->width(), surface_->height(), surface_->stride(), format);
    surfaceImage_.setDevicePixelRatio(ratio);
    shapeSent_ = false;
    // Every frame puts what it makes visible and a map is followed by a put of the whole window:
    // the exposes the server would send for them (one for each frame of a stroke, as its shape
    // grows) would only wake Qt's event reader and the main thread for nothing.
    surface_->setExposesReported(false);
    overlayPicture_ = 0;
    shownBadge_.reset();
    lastBadge_.reset();
    // The badge moves with the pointer at every frame: the server keeps its picture and lays it
    // at its place, so a frame neither clears nor draws the plates it leaves and takes.
    canvas_->drawInto(&surfaceImage_, [this](const GestureCanvasView::Frame& frame) { presentFrame(frame); },
                      GestureCanvasView::ImageContent::zeroed,
                      surface_->supportsOverlay() ? GestureCanvasView::BadgeLayer::byPresenter : GestureCanvasView::BadgeLayer::inImage);
}

void QtGestureTrailWindow::dropSurface() {
    if (!surface_) return;
    surface_->setExposesReported(true);
    surface_->present();
    canvas_->drawInto(nullptr, {});
    surfaceImage_ = QImage();
    surface_.reset();
    shapeSent_ = false;
    // Qt draws again, all of it.
    canvas_->update();
}

void QtGestureTrailWindow::put(const QRegion& region) {
    if (region.isEmpty()) return;
    // The ratio the kept pixels were made at (the widget's own is looked up through its screen,
    // at a cost, every time it is asked).
    const auto rects = devicePixels(region, surfaceImage_.devicePixelRatio());
    surface_->put(rects);
}

bool QtGestureTrailWindow::layBadge(const QRegion& put, bool changed) {
    // Whatever a put covered of the badge lost it (the kept pixels never hold it): it is laid
    // again, above, in the same write.
    if (!lastBadge_ || !(changed || put.intersects(lastBadge_->plate))) return false;
    if (lastBadge_->picture != overlayPicture_) {
        const QImage& picture = *lastBadge_->image;
        surface_->setOverlay(picture.constBits(), picture.width(), picture.height(), int(picture.bytesPerLine()));
        overlayPicture_ = lastBadge_->picture;
    }
    surface_->drawOverlay(lastBadge_->at.x(), lastBadge_->at.y());
    shownBadge_ = lastBadge_->plate;
    return true;
}

void QtGestureTrailWindow::presentFrame(const GestureCanvasView::Frame& frame) {
    // The badge the canvas shows now (laid over by this window), and where the server shows the
    // one before: that place gets the kept pixels back.
    std::optional<QRect> badgeLeft;
    if (frame.badgeChanged) {
        badgeLeft = shownBadge_;
        shownBadge_.reset();
        lastBadge_ = frame.badge;
    }
    // Nothing of the window shows while it is ordered out: what is drawn meanwhile is put when it
    // shows again (its shape is then set whole, or the map exposes it).
    if (!orderedIn_ || !surface_) return;
    QRegion toPut = frame.drawn;
    if (badgeLeft) toPut += *badgeLeft;
    if (!composited_) {
        // The shape grows by what the frame drew and loses what it no longer draws: the server
        // hears of the new segment's squares and the plates that moved, never the whole stroke
        // again. What becomes visible is put in the same frame, so the exposes it brings carry
        // nothing new.
        const double ratio = surfaceImage_.devicePixelRatio();
        QRegion added;
        if (!shapeSent_ || frame.shapeReset) {
            added = canvas_->paintedRegion();
            surface_->setShape(devicePixels(added, ratio));
            shapeSent_ = true;
        } else {
            if (!frame.shapeRemoved.isEmpty()) surface_->subtractFromShape(devicePixels(frame.shapeRemoved, ratio));
            if (!frame.shapeAdded.isEmpty()) surface_->addToShape(devicePixels(frame.shapeAdded, ratio));
            added = frame.shapeAdded;
        }
        toPut += added;
        const double now = platform::clock().uptime();
        if (now - addedAt_ > 0.1) recentlyAdded_ = QRegion();
        recentlyAdded_ += added;
        addedAt_ = now;
    }
    // The server-drawn preview moves the badge between these frames and takes its plate out of
    // the shape where it leaves it: the plate laid now is shaped and put whole.
    if (previewOffered_ && frame.badgeChanged && lastBadge_) {
        const QRegion plate(lastBadge_->plate);
        surface_->addToShape(devicePixels(plate, surfaceImage_.devicePixelRatio()));
        toPut += plate;
    }
    toPut &= QRegion(canvas_->rect());
    put(toPut);
    const bool laid = layBadge(toPut, frame.badgeChanged);
    // One write to the server for the whole frame.
    surface_->present();
    if (previewOffered_) tellSinkOfFrame(laid || frame.badgeChanged);
}

void QtGestureTrailWindow::tellSinkOfFrame(bool badgeLaid) {
    auto& preview = lineSink_->preview();
    // Put over what the server drew since: it sends that stretch again.
    preview.ownerDrew(canvas_->data().points.size());
    if (!badgeLaid) return;
    // Where this frame laid the badge, and what the server lays for it between frames.
    platform::x11::X11StrokePreview::Badge badge;
    if (lastBadge_ && surface_->overlayPictureId()) {
        badge.picture = surface_->overlayPictureId();
        badge.pictureWidth = surface_->overlayWidth();
        badge.pictureHeight = surface_->overlayHeight();
        badge.plateWidth = lastBadge_->size.width();
        badge.plateHeight = lastBadge_->size.height();
    }
    if (shownBadge_) {
        badge.shown = true;
        badge.shownPlate = {static_cast<std::int16_t>(shownBadge_->x()), static_cast<std::int16_t>(shownBadge_->y()),
                            static_cast<std::uint16_t>(shownBadge_->width()), static_cast<std::uint16_t>(shownBadge_->height())};
    }
    preview.ownerLaidBadge(badge);
}

void QtGestureTrailWindow::updateShape() {
    // Without a compositor the window is shaped to what is drawn, so nothing else of the screen
    // is covered. Set only when it changes, and without asking the server again whether a
    // compositor runs (show() did): this runs for each frame of a stroke. (Drawn directly, each
    // frame shapes the window itself.)
    if (!orderedIn_ || composited_ || surface_) return;
    QRegion shape = canvas_->paintedRegion();
    if (shape_ && shape == *shape_) return;
    QRegion added = shape_ ? shape - *shape_ : shape;
    if (shape_) {
        // A growing stroke adds its new segment (and the badge moves): only what changed goes to
        // the server, and only what was added is exposed and drawn.
        OverlayWindow::changeBoundingShape(canvas_.get(), *shape_ - shape, added);
    } else {
        OverlayWindow::setBoundingShape(canvas_.get(), shape);
    }
    // The frame asking for this shape paints all of it that was added: the exposes the server
    // sends for it bring nothing new. Older gains are forgotten after a few frames.
    const double now = platform::clock().uptime();
    if (now - addedAt_ > 0.1) recentlyAdded_ = QRegion();
    recentlyAdded_ += added;
    addedAt_ = now;
    shape_ = std::move(shape);
}

bool QtGestureTrailWindow::absorbsExpose(std::uint32_t window, const QRect& rect) {
    const double ratio = canvas_->devicePixelRatioF();
    const QRect local = ratio == 1.0 ? rect : QRectF(rect.x() / ratio, rect.y() / ratio, rect.width() / ratio, rect.height() / ratio).toAlignedRect();
    if (surface_ && window == surface_->window()) {
        // Drawn directly, Qt never paints the window: an expose is answered from the kept pixels
        // (the map of a translucent window, another window going from above it), except where the
        // shape just grew and the frame that grew it put it.
        if (!orderedIn_) return true;
        const QRegion uncovered = (QRegion(local) - recentlyAdded_) & QRegion(canvas_->rect());
        if (!uncovered.isEmpty()) {
            put(uncovered);
            layBadge(uncovered, false);
            surface_->present();
        }
        return true;
    }
    if (!orderedIn_ || composited_ || !shape_ || window != static_cast<std::uint32_t>(canvas_->winId())) return false;
    // Until Qt has seen the window exposed once (after each map) every expose goes to it.
    const QWindow* handle = canvas_->windowHandle();
    if (!handle || !handle->isExposed()) return false;
    const QRegion uncovered = (QRegion(local) & *shape_) - recentlyAdded_;
    if (!uncovered.isEmpty()) canvas_->update(uncovered);
    return true;
}

void QtGestureTrailWindow::setStrokeVisible(bool visible) {
    GestureTrailWindow::setStrokeVisible(visible);
    strokeVisible_ = visible;
    if (canvas_->data().showsStroke == visible) return;
    auto next = canvas_->data();
    next.showsStroke = visible;
    write(std::move(next));
}

const std::string& QtGestureTrailWindow::ruleName(const GestureRule& rule) const {
    const auto& data = canvas_->data();
    const std::uint64_t language = LocalizationManager::shared().revision();
    if (lastNamed_ && lastNamed_->language == language && lastNamed_->rule == rule && lastNamed_->bundle == data.activeAppBundleId &&
        lastNamed_->app == data.activeAppName)
        return lastNamed_->name;
    auto name = GestureCheatSheet::resolvedDisplayName(rule, data.activeAppBundleId, data.activeAppName);
    if (name.empty()) name = rule.action.displayName();
    lastNamed_ = NamedRule{rule, data.activeAppBundleId, data.activeAppName, language, std::move(name)};
    return lastNamed_->name;
}

void QtGestureTrailWindow::prepareForStrokes() {
    if (preparedForStrokes_ || orderedIn_) return;
    preparedForStrokes_ = true;
    // Making and mapping the window, its shared pixels, loading the badge's font and glyphs and
    // the first drawing of a plate and a line take the main thread a few milliseconds, once: at
    // the press, 40 ms or more before the stroke's first record, rather than in the run that draws
    // the line's start.
    const bool composited = !OverlayWindow::isX11() || OverlayWindow::compositorActive();
    // Before the kept pixels are made: made for another look, they would all be drawn again.
    canvas_->setOpaque(!composited);
    if (!composited && !canvas_->isVisible()) {
        OverlayWindow::setBoundingShape(canvas_.get(), QRegion());
        OverlayWindow::show(canvas_.get(), trailPolicy());
        keptMappedShaped_ = true;
    }
    ensureSurface();
    canvas_->warmFirstFrame();
    // The stroke's show() asks again: its answer is on its way by then.
    OverlayWindow::askCompositorAhead();
}

void QtGestureTrailWindow::show(const Presentation& presentation) {
    record("show", presentation.appBundleID.value_or(""));
    dropPendingUpdate();
    takeStrokeFromSink();
    strokeStart_ = presentation.startPoint;
    strokeHeld_ = true;
    ++generation_;
    cancelDelayedHide();
    clearTimers();
    fadeEnd_.cancel();
    fadeEnd_ = {};
    stopFade();
    coachWasShown_ = false;
    cheatSheetWasShown_ = false;

    std::optional<platform::Rect> screen;
    if (presentation.screen.size.width > 0 && presentation.screen.size.height > 0) {
        screen = presentation.screen;
    } else if (auto* primary = QGuiApplication::primaryScreen()) {
        const QRect g = primary->geometry();
        screen = platform::Rect{{double(g.x()), double(g.y())}, {double(g.width()), double(g.height())}};
    }
    if (!screen) return;
    currentScreen_ = screen;
    const QRect frame(int(std::lround(screen->origin.x)), int(std::lround(screen->origin.y)), int(std::lround(screen->size.width)),
                      int(std::lround(screen->size.height)));
    if (canvas_->geometry() != frame) canvas_->setGeometry(frame);
    canvas_->setWindowOpacity(1.0);
    composited_ = !OverlayWindow::isX11() || OverlayWindow::compositorActive();
    // Left mapped and shaped to nothing by the last stroke, when a compositor has come since: the
    // whole window is its shape again.
    if (composited_ && keptMappedShaped_ && canvas_->isVisible()) OverlayWindow::setBoundingShape(canvas_.get(), QRegion(canvas_->rect()));
    const bool shapedToNothing = keptMappedShaped_ && canvas_->isVisible();
    keptMappedShaped_ = false;
    canvas_->setOpaque(!composited_);
    bool mapped = false;
    // Sent afresh once per stroke, whatever the window had before.
    shape_.reset();
    shapeSent_ = false;
    if (!orderedIn_) {
        orderedIn_ = true;
        // Shaped to nothing until something is drawn (as the last stroke left it, if it did). The
        // server was asked about a compositor just above: not a second time.
        if (!composited_ && !shapedToNothing) OverlayWindow::setBoundingShape(canvas_.get(), QRegion());
        // Without a compositor the window stays mapped between strokes, shaped to nothing: mapping
        // it again would expose, repaint and present the whole screen's worth of it each stroke.
        if (composited_ || !canvas_->isVisible()) {
            OverlayWindow::show(canvas_.get(), trailPolicy());
            mapped = true;
        }
    }
    // Unmanaged, the window stays above only until the window manager raises another one.
    canvas_->raise();
    // After the window is made (and, the first time, mapped): the kept pixels are of its size.
    ensureSurface();

    GestureCanvasData data;
    data.showsStroke = strokeVisible_;
    data.showsActionBadge = presentation.coachEnabled;
    data.coachOrigin = QPointF(presentation.startPoint.x - screen->origin.x, presentation.startPoint.y - screen->origin.y);
    data.coachSuggestions = presentation.suggestions;
    data.activeRules = std::make_shared<const std::vector<GestureRule>>(presentation.activeRules);
    if (!presentation.appName.empty()) data.activeAppName = presentation.appName;
    // The header's icon as the presentation service holds it (read in the background the first time).
    // Drawn once per application, not at every stroke (an icon's picture is rasterised from its
    // file's data each time it is asked for).
    std::optional<QImage> appIcon;
    if (presentation.appBundleID && !presentation.appBundleID->empty()) {
        const double scale = canvas_->devicePixelRatioF();
        if (headerIcon_ && headerIcon_->bundle == *presentation.appBundleID && headerIcon_->name == presentation.appName && headerIcon_->scale == scale) {
            appIcon = headerIcon_->image;
        } else {
            appIcon = ApplicationIconImage::cachedOrRead({*presentation.appBundleID, 0, ""}, presentation.appName, 30, scale);
            if (appIcon) headerIcon_ = HeaderIcon{*presentation.appBundleID, presentation.appName, scale, *appIcon};
        }
    }
    data.cheatSheetSnapshot = std::make_shared<const GestureCheatSheetSnapshot>(GestureCheatSheet::makeSnapshot(
        data.activeAppName, std::move(appIcon), presentation.activeRules, presentation.usage, presentation.appBundleID));
    data.activeAppBundleId = presentation.appBundleID;
    write(std::move(data));
    if (surface_ && mapped) {
        // Drawn directly, nothing answers the map's expose: the whole window is put once, as this
        // stroke's first frame has it (a translucent window's new pixels are undefined; an opaque
        // one is shaped to nothing yet and puts what its shape gains).
        surface_->setExposesReported(false);
        canvas_->drawPending();
        if (composited_) {
            put(QRegion(canvas_->rect()));
            layBadge(QRegion(canvas_->rect()), false);
        }
        surface_->present();
    }

    drawsNextRecordAtOnce_ = true;
    if (presentation.coachEnabled && !presentation.suggestions.empty()) {
        std::weak_ptr<int> alive = lifetime_;
        coachTimer_ = platform::MainLoop::shared().after(coachRevealDelay, [this, alive] {
            if (alive.expired()) return;
            if (strokeLeftStartOnServer()) {
                clearTimers();
                return;
            }
            coachWasShown_ = true;
            auto next = canvas_->data();
            next.coachVisible = true;
            write(std::move(next));
        });
        if (!presentation.activeRules.empty()) {
            cheatSheetTimer_ = platform::MainLoop::shared().after(cheatSheetRevealDelay, [this, alive] {
                if (alive.expired()) return;
                if (strokeLeftStartOnServer()) {
                    clearTimers();
                    return;
                }
                cheatSheetWasShown_ = true;
                auto next = canvas_->data();
                next.coachVisible = false;
                next.cheatSheetVisible = true;
                write(std::move(next));
            });
        }
    }
}

void QtGestureTrailWindow::update(const std::vector<platform::Point>& points, const std::string& pattern,
                                  const std::optional<GestureRule>& candidate, const StrokeStyle& style) {
    // The engine sends a record every few moves, several in a frame, each with the whole stroke so
    // far: one that comes before its frame is due is only kept (the newest replaces the one kept,
    // its storage reused), and the frame's first record after that is handled with everything
    // before it. The record, its regions and its plates are then worked out once a frame, not once
    // a record. A kept record no other follows is handled a frame later.
    //
    // The stroke's first record comes in the same run as its show(), right after that frame: it
    // is drawn at once, so the badge shows with the line's start, and the main thread is not
    // woken a frame later only to draw it.
    if (std::exchange(drawsNextRecordAtOnce_, false)) {
        dropPendingUpdate();
        apply(points, pattern, candidate, style);
        canvas_->drawPending();
        return;
    }
    const double wait = canvas_->untilNextFrame();
    if (wait > GestureCanvasView::frameSlack) {
        // A coach or cheat sheet not yet revealed stays hidden once the stroke has left the start,
        // kept record or not (its reveal would count the stroke as assisted).
        const auto& origin = canvas_->data().coachOrigin;
        if (origin && currentScreen_ && !points.empty() && (coachTimer_ || cheatSheetTimer_)) {
            const double dx = points.back().x - currentScreen_->origin.x - origin->x();
            const double dy = points.back().y - currentScreen_->origin.y - origin->y();
            if (std::hypot(dx, dy) > revealRadius) clearTimers();
        }
        // The server starts drawing the line now, not with the record's frame: a frame the
        // stroke no longer needs is one the main thread does not draw.
        offerStrokeToSink(canvas_->data().showsStroke, strokeColorOf(style).rgba(), style.width);
        pending_.points.assign(points.begin(), points.end());
        pending_.pattern = pattern;
        pending_.candidate = candidate;
        pending_.style = style;
        if (!hasPending_) {
            hasPending_ = true;
            std::weak_ptr<int> alive = lifetime_;
            pendingTimer_ = platform::MainLoop::shared().after(wait + GestureCanvasView::frameInterval, [this, alive] {
                if (alive.expired()) return;
                pendingTimer_ = {};
                flushPendingUpdate();
            });
        }
        return;
    }
    dropPendingUpdate();
    apply(points, pattern, candidate, style);
}

void QtGestureTrailWindow::dropPendingUpdate() {
    if (!hasPending_) return;
    hasPending_ = false;
    pendingTimer_.cancel();
    pendingTimer_ = {};
}

void QtGestureTrailWindow::flushPendingUpdate() {
    if (!hasPending_) return;
    dropPendingUpdate();
    apply(pending_.points, pending_.pattern, pending_.candidate, pending_.style);
}

const GestureCanvasData& QtGestureTrailWindow::canvasData() {
    flushPendingUpdate();
    return canvas_->data();
}

void QtGestureTrailWindow::apply(const std::vector<platform::Point>& points, const std::string& pattern,
                                 const std::optional<GestureRule>& candidate, const StrokeStyle& style) {
    ++appliedUpdates_;
    std::optional<platform::Rect> screen = currentScreen_;
    if (!screen) {
        if (auto* primary = QGuiApplication::primaryScreen()) {
            const QRect g = primary->geometry();
            screen = platform::Rect{{double(g.x()), double(g.y())}, {double(g.width()), double(g.height())}};
        }
    }
    if (!screen) return;
    // Copied into the storage of the record before (its points, texts and proposals), given back
    // by the canvas as this one replaces it.
    auto& next = spareRecord_;
    next = canvas_->data();
    next.strokeColor = strokeColorOf(style);
    next.points.clear();
    next.points.reserve(points.size());
    for (const auto& p : points) next.points.emplace_back(p.x - screen->origin.x, p.y - screen->origin.y);
    if (next.coachOrigin && !next.points.empty()) {
        const QPointF d = next.points.back() - *next.coachOrigin;
        if (std::hypot(d.x(), d.y()) > revealRadius) {
            clearTimers();
            next.coachVisible = false;
            next.cheatSheetVisible = false;
        } else {
            next.coachVisible = coachWasShown_;
            next.cheatSheetVisible = cheatSheetWasShown_;
        }
    }
    next.pattern = pattern;
    if (candidate) {
        next.candidateActionName = ruleName(*candidate);
    } else {
        next.candidateActionName.reset();
    }
    next.strokeWidth = style.width;
    next.showsActionBadge = style.showsActionBadge;
    next.coachSuggestions = style.suggestions;
    next.completionMessage.reset();
    next.completionSucceeded = false;
    offerStrokeToSink(next.showsStroke, next.strokeColor.rgba(), next.strokeWidth);
    // Raised when it is shown, not on each move: on X11 each raise is a restacking request.
    canvas_->exchangeData(next);
    if (!canvas_->isRepaintPending()) updateShape();
}

void QtGestureTrailWindow::complete(const std::string& pattern, const std::optional<GestureRule>& matched,
                                    const std::optional<GestureRule>& suggested, bool showsActionBadge, bool instantDismiss) {
    record("complete", pattern + (matched ? " matched" : "") + (suggested ? " suggested=" + suggested->pattern : ""));
    drawsNextRecordAtOnce_ = false;
    // The next stroke's start reads the answer instead of waiting for the server (it often comes
    // before this stroke's result is taken away).
    OverlayWindow::askCompositorAhead();
    takeStrokeFromSink();
    // The stroke's last points, kept for the next frame, are drawn with the result.
    flushPendingUpdate();
    clearTimers();
    if (!showsActionBadge || pattern.empty()) {
        hide(true);
        return;
    }
    if (instantDismiss && matched) {
        hide(false);
        return;
    }
    const std::string arrows = GesturePattern::displayArrows(pattern);
    std::string text;
    if (matched) {
        text = L10n::tr("hud.matched_format", ruleName(*matched), arrows);
    } else if (suggested) {
        text = L10n::tr("hud.unrecognized_suggest_format", arrows, GesturePattern::displayArrows(suggested->pattern), ruleName(*suggested));
    } else {
        text = L10n::tr("hud.unrecognized_format", arrows);
    }
    auto next = canvas_->data();
    next.pattern = pattern;
    next.candidateActionName = matched ? std::optional<std::string>(ruleName(*matched)) : std::nullopt;
    next.coachSuggestions.clear();
    next.coachVisible = false;
    next.cheatSheetVisible = false;
    next.completionMessage = text;
    next.completionSucceeded = matched.has_value();
    write(std::move(next));
    // The action may just have brought a window forward: the result is drawn above it.
    if (orderedIn_) canvas_->raise();
    scheduleHide(suggested && !matched ? resultWithSuggestionHideDelay : resultHideDelay);
}

void QtGestureTrailWindow::cancel(bool showsActionBadge) {
    record("cancel");
    drawsNextRecordAtOnce_ = false;
    OverlayWindow::askCompositorAhead();
    takeStrokeFromSink();
    flushPendingUpdate();
    clearTimers();
    cancelDelayedHide();
    if (!showsActionBadge) {
        hide(false);
        return;
    }
    auto next = canvas_->data();
    next.candidateActionName.reset();
    next.strokeColor = GestureCanvasData::systemRed();
    next.coachSuggestions.clear();
    next.coachVisible = false;
    next.cheatSheetVisible = false;
    next.completionMessage = L10n::tr("hud.gesture_cancelled");
    next.completionSucceeded = false;
    write(std::move(next));
    scheduleHide(cancelHideDelay);
}

void QtGestureTrailWindow::scheduleHide(double delay) {
    const auto generation = generation_;
    std::weak_ptr<int> alive = lifetime_;
    // Replaces, without cancelling, an earlier one: that one finds its generation gone.
    delayedHide_ = platform::MainLoop::shared().after(delay, [this, alive, generation] {
        if (alive.expired() || generation_ != generation) return;
        hide(true);
    });
}

void QtGestureTrailWindow::stopFade() {
    if (fade_) fade_->stop();
    fade_.clear();
}

void QtGestureTrailWindow::orderOut() {
    dropPendingUpdate();
    takeStrokeFromSink();
    stopFade();
    if (orderedIn_) {
        if (composited_ || !OverlayWindow::isX11()) {
            canvas_->hide();
        } else {
            // Shown nowhere, still mapped: the next stroke only shapes it again.
            OverlayWindow::setBoundingShape(canvas_.get(), QRegion());
            shape_ = QRegion();
            keptMappedShaped_ = true;
        }
    }
    orderedIn_ = false;
    // The next stroke's start reads the answer instead of waiting for the server.
    OverlayWindow::askCompositorAhead();
    GestureCanvasData cleared;
    cleared.showsStroke = strokeVisible_;
    write(std::move(cleared));
}

void QtGestureTrailWindow::hide(bool animated) {
    clearTimers();
    cancelDelayedHide();
    if (!animated) {
        fadeEnd_.cancel();
        fadeEnd_ = {};
        orderOut();
        return;
    }
    const auto generation = generation_;
    stopFade();
    if (composited_ && orderedIn_) {
        fade_ = OverlayWindow::fadeOpacity(canvas_.get(), canvas_->windowOpacity(), 0.0, fadeDuration);
    }
    std::weak_ptr<int> alive = lifetime_;
    // The end of the fade is timed on the main loop's clock, so it follows the same clock as
    // every other delay of the window; a newer presentation makes it do nothing.
    fadeEnd_ = platform::MainLoop::shared().after(fadeDuration, [this, alive, generation] {
        if (alive.expired() || generation_ != generation) return;
        orderOut();
        canvas_->setWindowOpacity(1.0);
    });
}

void QtGestureTrailWindow::hideInstantly() {
    record("hideInstantly");
    drawsNextRecordAtOnce_ = false;
    clearTimers();
    cheatSheetWasShown_ = false;
    cancelDelayedHide();
    fadeEnd_.cancel();
    fadeEnd_ = {};
    orderOut();
    canvas_->setWindowOpacity(1.0);
}

} // namespace morvane::app
