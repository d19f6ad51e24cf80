/*
 * Draws an application's icon into a transparent square, trying the scalable data first, then the
 * captured pixels, then the letter tile. Painting happens in device pixels at ratio 1, and the
 * real scale is stamped on the finished image, so coordinates here are pixels, not points. The
 * service-backed entry points differ in when they read: load asks on the calling thread, cached
 * looks only at what is held, and cachedOrRead leaves the read to a background pool.
 */
#include "MorvaneApp/UI/Common/ApplicationIconImage.hpp"

#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "Platform/Host/GlobalPool.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <functional>

namespace morvane::app::ApplicationIconImage {
namespace {

// The packed value carries red in its top byte and alpha in its lowest, so 0xFF8000C0 becomes red
// 255, green 128, blue 0, alpha 192. The colour is taken as not premultiplied.
QImage fromPixels(const platform::CapturedImage& image) {
    QImage out(image.width, image.height, QImage::Format_ARGB32);
    for (int y = 0; y < image.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < image.width; ++x) {
            const auto p = image.pixel(x, y);
            line[x] = qRgba(int(p >> 24) & 0xFF, int(p >> 16) & 0xFF, int(p >> 8) & 0xFF, int(p) & 0xFF);
        }
    }
    return out;
}

QImage blank(int pixels, double scale) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(scale);
    return image;
}

// Side 32 at scale 1.5 gives 48. The lower bounds keep a zero or negative scale from producing a
// null image.
int pixelsOf(int side, double scale) { return std::max(1, static_cast<int>(std::lround(side * std::max(scale, 0.1)))); }

} // namespace

QImage letterTile(const std::string& name, int side, double scale) {
    const int pixels = pixelsOf(side, scale);
    QImage image = blank(pixels, 1.0);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The tile fills 56 of 64: the margin a drawn application icon usually keeps.
    const double unit = pixels / 64.0;
    const QRectF tile(4 * unit, 4 * unit, 56 * unit, 56 * unit);
    // Equal names get equal hues within one run; std::hash promises nothing beyond that.
    const auto hue = int(std::hash<std::string>{}(name) % 360);
    p.setBrush(QColor::fromHsl(hue, 140, 120));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(tile, 13 * unit, 13 * unit);
    p.setPen(Qt::white);
    QFont font = SafeAttributedText::systemFont(30, FontWeight::semibold);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(30 * unit))));
    p.setFont(font);
    p.drawText(tile, Qt::AlignCenter, QString::fromStdString(name).left(1).toUpper());
    p.end();
    image.setDevicePixelRatio(scale);
    return image;
}

QImage render(const platform::ApplicationIcon& icon, const std::string& name, int side, double scale) {
    const int pixels = pixelsOf(side, scale);
    if (!icon.scalableData.empty()) {
        // From the text the service read, never from the disk here (the renderer unpacks .svgz).
        QSvgRenderer renderer(QByteArray(icon.scalableData.data(), static_cast<qsizetype>(icon.scalableData.size())));
        // Data that does not parse falls through to the captured pixels below.
        if (renderer.isValid()) {
            QImage image = blank(pixels, 1.0);
            QPainter p(&image);
            // A drawing without a default size fills the square. One of 200 by 100 in 64 pixels
            // becomes 64 by 32, placed 16 down.
            QSizeF size = renderer.defaultSize().isEmpty() ? QSizeF(pixels, pixels) : QSizeF(renderer.defaultSize());
            size.scale(pixels, pixels, Qt::KeepAspectRatio);
            renderer.render(&p, QRectF((pixels - size.width()) / 2, (pixels - size.height()) / 2, size.width(), size.height()));
            p.end();
            image.setDevicePixelRatio(scale);
            return image;
        }
    }
    if (icon.image && icon.image->width > 0 && icon.image->height > 0) {
        const QImage source = fromPixels(*icon.image).scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QImage image = blank(pixels, 1.0);
        QPainter p(&image);
        p.drawImage(QPointF((pixels - source.width()) / 2.0, (pixels - source.height()) / 2.0), source);
        p.end();
        image.setDevicePixelRatio(scale);
        return image;
    }
    return letterTile(name, side, scale);
}

QImage load(const platform::ApplicationSubject& subject, const std::string& name, int side, double scale) {
    return render(platform::ApplicationPresentation::shared().icon(subject, side, scale), name, side, scale);
}

QImage cached(const platform::ApplicationSubject& subject, const std::string& name, int side, double scale, bool* found) {
    const auto icon = platform::ApplicationPresentation::shared().cachedIcon(subject, side, scale);
    // True means only that the service held an entry; render can still end in the letter tile when
    // that entry has nothing drawable.
    if (found) *found = icon.has_value();
    return icon ? render(*icon, name, side, scale) : letterTile(name, side, scale);
}

std::optional<QImage> cachedOrRead(const platform::ApplicationSubject& subject, const std::string& name, int side, double scale,
                                   std::function<void()> ready) {
    // With neither an identity nor a window there is nothing to look up, so no read is queued and
    // `ready` never runs.
    if (subject.identity.empty() && subject.window == 0) return std::nullopt;
    if (const auto icon = platform::ApplicationPresentation::shared().cachedIcon(subject, side, scale)) return render(*icon, name, side, scale);
    // The job holds copies, as it can outlive the caller. `ready` is posted whatever the read
    // returned and may run after the asking view has gone, so it must guard what it captures.
    platform::GlobalPool::userInitiated().async([subject, side, scale, ready = std::move(ready)] {
        (void)platform::ApplicationPresentation::shared().icon(subject, side, scale);
        if (ready) platform::MainLoop::shared().post(ready);
    });
    return std::nullopt;
}

} // namespace morvane::app::ApplicationIconImage
