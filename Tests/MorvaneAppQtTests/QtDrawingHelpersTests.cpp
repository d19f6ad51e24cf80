#include "MorvaneApp/QtDrawingHelpers.hpp"
#include "QtTestApplication.hpp"

#include <QImage>
#include <QPainter>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace morvane::app {
namespace {

// Qt's helper threads in this process.
int qtHelperThreads() {
    int count = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream in(task.path() / "comm");
        std::string name;
        std::getline(in, name);
        if (name == "Thread (pooled)") ++count;
    }
    return count;
}

// A card's worth of translucent, rounded plates: fills tall enough that the raster engine splits
// them over its pool.
void drawPlates() {
    QImage image(900, 700, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 20; ++i) {
        painter.setBrush(QColor(40 + i * 5, 90, 200, 120));
        painter.drawRoundedRect(QRectF(10 + i, 10 + i, 860 - 2 * i, 660 - 2 * i), 18, 18);
    }
}

// The first frames of the card and the walkthrough started a helper per core (fifteen here),
// each kept two seconds after the last fill, so that a few seconds after the start the program
// ran ten threads instead of five. One helper now, gone soon after the drawing.
TEST(QtDrawingHelpers, DrawingUsesOneHelperThatGoesSoonAfter) {
    application();
    if (QThread::idealThreadCount() < 2) GTEST_SKIP() << "one core: Qt splits no fill";
    limitQtDrawingHelpers();
    for (int frame = 0; frame < 5; ++frame) drawPlates();
    EXPECT_LE(qtHelperThreads(), 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (qtHelperThreads() > 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(qtHelperThreads(), 0) << "a helper still runs 1.5 s after the last fill";
}

} // namespace
} // namespace morvane::app
