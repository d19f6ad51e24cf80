/*
 * Draws a line of text into an image with Qt, repacks it as a captured screen image and expects
 * the OCR engine to return exactly the same text. The comparison is exact, so the outcome depends
 * on the installed font and language data as well as on the engine.
 */
#include "MorvaneCore/AI/AIOcrEngine.hpp"
#include "QtTestApplication.hpp"

#include <QFont>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace morvane::app {
namespace {

// A line drawn by Qt's own text rendering, as a capture of the screen would hold it.
platform::CapturedImage rendered(const QString& line) {
    application();
    QImage image(900, 140, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter painter(&image);
        QFont font("DejaVu Sans");
        font.setPixelSize(44);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(image.rect().adjusted(24, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, line);
    }
    platform::CapturedImage capture{image.width(), image.height(), 1, {}};
    capture.pixels.reserve(static_cast<std::size_t>(image.width()) * image.height());
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // Qt's ARGB value is reordered to RGBA with red in the top byte, row by row: opaque
            // red 0xFFFF0000 becomes 0xFF0000FF.
            capture.pixels.push_back(static_cast<std::uint32_t>(qRed(p)) << 24 | static_cast<std::uint32_t>(qGreen(p)) << 16 |
                                     static_cast<std::uint32_t>(qBlue(p)) << 8 | static_cast<std::uint32_t>(qAlpha(p)));
        }
    }
    return capture;
}

TEST(AIOcrRenderedTextTest, ARenderedLineReadsBack) {
    const auto result = AIOcrEngine::recognizeTextSync(rendered("Fenro reads this line"), false, {"en"});
    EXPECT_EQ(result.lines, std::vector<std::string>{"Fenro reads this line"});
    EXPECT_EQ(result.full, "Fenro reads this line");
    // With both languages, as when no language is named.
    EXPECT_EQ(AIOcrEngine::recognizeTextSync(rendered("Gesture 42 opens Mail"), false, {}).full, "Gesture 42 opens Mail");
}

} // namespace
} // namespace morvane::app
