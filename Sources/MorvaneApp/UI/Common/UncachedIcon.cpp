/*
 * Draws a QIcon straight from a list of ready pixmaps, scaling one afresh at each request. bestFor
 * picks the source, actualSize shrinks its size to the request, and scaledPixmap joins the two;
 * pixmap and paint both go through scaledPixmap. Mode and state change nothing, so a disabled icon
 * looks like a normal one.
 */
#include "MorvaneApp/UI/Common/UncachedIcon.hpp"

#include <QIconEngine>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>

namespace morvane::app {
namespace {

class UncachedPixmapIconEngine final : public QIconEngine {
public:
    explicit UncachedPixmapIconEngine(std::vector<QPixmap> pixmaps) : pixmaps_(std::move(pixmaps)) {
        // With the null pixmaps dropped here, an empty list is the one case in which there is
        // nothing to draw.
        std::erase_if(pixmaps_, [](const QPixmap& p) { return p.isNull(); });
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const QPixmap* best = bestFor(size);
        if (!best) return {};
        QSize actual = best->size();
        if (actual.width() > size.width() || actual.height() > size.height()) actual.scale(size, Qt::KeepAspectRatio);
        return actual;
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override { return scaledPixmap(size, mode, state, 1.0); }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal) override {
        const QPixmap* best = bestFor(size);
        if (!best) return {};
        const QSize actual = actualSize(size, mode, state);
        // An empty request gets the full pixmap, since scaling to no size would give a null one.
        if (actual == best->size() || actual.isEmpty()) return *best;
        return best->scaled(actual, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const QPaintDevice* device = painter->device();
        const qreal ratio = device ? device->devicePixelRatio() : 1.0;
        // The request is in device pixels: a 16 by 16 rect at ratio 2 asks for 32 by 32.
        painter->drawPixmap(rect, scaledPixmap(rect.size() * ratio, mode, state, ratio));
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const auto& pixmap : pixmaps_) sizes.append(pixmap.size());
        return sizes;
    }
    bool isNull() override { return pixmaps_.empty(); }
    QIconEngine* clone() const override { return new UncachedPixmapIconEngine(pixmaps_); }
    QString key() const override { return QStringLiteral("UncachedPixmapIconEngine"); }

private:
    // The smallest pixmap at least as large (by area) as asked for, else the largest.
    const QPixmap* bestFor(const QSize& size) const {
        const auto area = [](const QSize& s) { return static_cast<long long>(s.width()) * s.height(); };
        const QPixmap* best = nullptr;
        for (const auto& pixmap : pixmaps_) {
            if (!best) {
                best = &pixmap;
                continue;
            }
            const long long wanted = area(size), a = area(best->size()), b = area(pixmap.size());
            // Asked for 24 by 24 (576) from 16, 32 and 64: 256 is too small, so 1024 wins, and
            // 4096 then loses because 1024 suffices. On equal areas the earlier one stays.
            const long long chosen = std::min(a, b) >= wanted ? std::min(a, b) : std::max(a, b);
            if (chosen == b && chosen != a) best = &pixmap;
        }
        return best;
    }

    std::vector<QPixmap> pixmaps_;
};

} // namespace

QIcon uncachedIcon(std::vector<QPixmap> pixmaps) { return QIcon(new UncachedPixmapIconEngine(std::move(pixmaps))); }

} // namespace morvane::app
