// The program's own icons (every window's, the tray's mark in each tint): drawn as Qt's icon of
// the same pixmaps would be, at every size asked for, and leaving nothing in Qt's pixmap cache,
// whose trimming timer would wake the idle program half a minute after the start.
#include "MorvaneApp/UI/Common/ModernBrandIcon.hpp"
#include "MorvaneApp/UI/Common/UncachedIcon.hpp"
#include "MorvaneApp/UI/StatusBar/TrayIcon.hpp"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace morvane::app::testing {
namespace {

struct IconCase {
    std::string name;
    QIcon qtOwn; // Qt's icon of the same pixmaps
    QIcon ours;
};

std::vector<IconCase> programIcons() {
    std::vector<IconCase> cases;
    QIcon window;
    for (int side : {16, 24, 32, 48, 64, 128}) window.addPixmap(QPixmap::fromImage(ModernBrandIcon::appIconImage(side)));
    cases.push_back({"window icon", window, ModernBrandIcon::windowIcon()});
    for (const auto& [tint, name] : {std::pair{TrayIconTint::normal, "tray"}, std::pair{TrayIconTint::attention, "tray, attention"},
                                     std::pair{TrayIconTint::paused, "tray, paused"}}) {
        cases.push_back({name, QIcon(trayMark(tint)), trayIconFor(tint)});
    }
    return cases;
}

// Smaller than a pixmap, a pixmap's own size, between two, larger than all (a tall panel), not square.
const QSize askedSizes[] = {{16, 16}, {20, 20}, {22, 22}, {24, 24}, {32, 32}, {40, 40}, {48, 48}, {100, 100}, {256, 256}, {24, 20}};

QImage painted(const QIcon& icon, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    icon.paint(&painter, QRect(QPoint(0, 0), size));
    painter.end();
    return image;
}

std::string sizeName(QSize size) { return std::to_string(size.width()) + "x" + std::to_string(size.height()); }

TEST(UncachedIcon, LooksAsQtsIconOfTheSamePixmapsAtEverySize) {
    for (const auto& icon : programIcons()) {
        EXPECT_EQ(icon.ours.availableSizes(), icon.qtOwn.availableSizes()) << icon.name;
        for (const QSize size : askedSizes) {
            SCOPED_TRACE(icon.name + " at " + sizeName(size));
            EXPECT_EQ(icon.ours.actualSize(size), icon.qtOwn.actualSize(size));
            EXPECT_EQ(painted(icon.ours, size), painted(icon.qtOwn, size));
            EXPECT_EQ(icon.ours.pixmap(size).toImage(), icon.qtOwn.pixmap(size).toImage());
        }
    }
    EXPECT_TRUE(uncachedIcon({}).isNull());
    EXPECT_TRUE(uncachedIcon({}).pixmap(QSize(16, 16)).isNull());
}

// A probe that fills a small cache is pushed out by any pixmap filed there after it.
TEST(UncachedIcon, DrawingItFilesNothingInQtsPixmapCache) {
    const int defaultLimit = QPixmapCache::cacheLimit();
    const auto probeSurvives = [](const std::function<void()>& draw) {
        QPixmapCache::clear();
        QPixmapCache::setCacheLimit(8); // KB, all of it the probe's; the smallest pixmap drawn here costs 1
        QPixmap probe(46, 46);
        probe.fill(Qt::red);
        EXPECT_TRUE(QPixmapCache::insert(QStringLiteral("probe"), probe));
        draw();
        QPixmap found;
        return QPixmapCache::find(QStringLiteral("probe"), &found);
    };
    for (const auto& icon : programIcons()) {
        EXPECT_FALSE(probeSurvives([&] { (void)icon.qtOwn.pixmap(QSize(22, 22)); })) << icon.name << ": the probe must notice a pixmap filed";
        for (const QSize size : askedSizes) {
            SCOPED_TRACE(icon.name + " at " + sizeName(size));
            // A tray window paints the icon; a window's frame and a tray on the session bus ask for pixmaps.
            EXPECT_TRUE(probeSurvives([&] { (void)painted(icon.ours, size); }));
            EXPECT_TRUE(probeSurvives([&] { (void)icon.ours.pixmap(size); }));
        }
    }
    QPixmapCache::clear();
    QPixmapCache::setCacheLimit(defaultLimit);
}

} // namespace
} // namespace morvane::app::testing
