// What the main thread spends on one stroke update of the trail: the new record, its dirty region
// and the repaint of that region, along a 300-sample stroke over a 1440 × 900 screen.
#include "MorvaneApp/UI/Overlays/TrailWindow.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

namespace {

using namespace morvane;
using namespace morvane::app;

std::vector<platform::Point> strokePoints(int count) {
    std::vector<platform::Point> points;
    for (int i = 0; i < count; ++i) points.push_back({300 + i * 2.0, 400 + 60 * std::sin(i / 30.0)});
    return points;
}

void BM_TrailUpdateAlongAStroke(benchmark::State& state) {
    auto clock = std::make_shared<platform::VirtualClock>();
    platform::installClock(clock);
    QtGestureTrailWindow trail(nullptr);
    GestureTrailWindow::Presentation presentation;
    presentation.screen = {{0, 0}, {1440, 900}};
    presentation.startPoint = {300, 400};
    presentation.coachEnabled = true;
    const auto all = strokePoints(300);
    QImage backing(1440, 900, QImage::Format_ARGB32_Premultiplied);
    GestureTrailWindow::StrokeStyle style;
    std::size_t n = 1;
    const bool shaped = state.range(0) == 2;
    for (auto _ : state) {
        if (n == 1) {
            trail.show(presentation);
            if (shaped) trail.canvas().setOpaque(true);
        }
        std::vector<platform::Point> points(all.begin(), all.begin() + std::ptrdiff_t(n));
        // A frame apart, so that every update is drawn at once (the most a stroke costs).
        clock->advance(GestureCanvasView::frameInterval);
        trail.update(points, "R", std::nullopt, style);
        // The repaint of what changed, as the window's paint event would do it.
        const QRegion dirty = trail.canvas().lastDirtyRegion();
        if (state.range(0) == 1) trail.canvas().render(&backing, dirty.boundingRect().topLeft(), dirty, QWidget::DrawChildren);
        // Without a compositor the window is shaped to what is drawn, each frame.
        if (shaped) benchmark::DoNotOptimize(trail.canvas().paintedRegion().rectCount());
        n = n == all.size() ? 1 : n + 1;
    }
    platform::MainLoop::shared().reset();
    platform::installClock(nullptr);
}
// Argument 0: the record and its dirty region only; 1: with the repaint; 2: with the shape a window
// without a compositor takes.
BENCHMARK(BM_TrailUpdateAlongAStroke)->Arg(0)->Arg(1)->Arg(2);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
