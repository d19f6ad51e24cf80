// What the main thread spends on one stroke update of the trail: the new record, its dirty region
// and the drawing of that region, along a 300-sample stroke over a 1440 × 900 screen.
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

// A stroke's presentation on a 1440x900 screen, its coach on.
GestureTrailWindow::Presentation strokePresentation() {
    GestureTrailWindow::Presentation presentation;
    presentation.screen = {{0, 0}, {1440, 900}};
    presentation.startPoint = {300, 400};
    presentation.coachEnabled = true;
    return presentation;
}

void BM_TrailUpdateAlongAStroke(benchmark::State& state) {
    auto clock = std::make_shared<platform::VirtualClock>();
    platform::installClock(clock);
    QtGestureTrailWindow trail(nullptr);
    auto presentation = strokePresentation();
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

std::vector<GestureRule> manyRules(int count) {
    std::vector<GestureRule> rules;
    const char* patterns[] = {"L", "R", "U", "D", "LR", "RL", "UD", "DU", "LU", "RD"};
    for (int i = 0; i < count; ++i) {
        const std::string pattern = std::string(patterns[i % 10]) + std::string(std::size_t(i / 10), 'U');
        rules.push_back(GestureRule::make(UUID::random(), "Rule " + std::to_string(i), pattern, GestureType::mouseStroke(pattern),
                                          ActionModel::window(WindowActionType::maximize), true, true));
    }
    return rules;
}

// One record of a stroke over an application with many rules (the cheat sheet made from them once
// per stroke): what a record costs must not grow with the rules. Argument 0: the rules (0, 20,
// 100); 1: the records the engine sends in a frame (1: each is handled; 4: three are kept and
// replaced, the fourth handled with all their points).
void BM_TrailUpdateWithRules(benchmark::State& state) {
    auto clock = std::make_shared<platform::VirtualClock>();
    platform::installClock(clock);
    QtGestureTrailWindow trail(nullptr);
    auto presentation = strokePresentation();
    presentation.activeRules = manyRules(int(state.range(0)));
    const auto perFrame = std::size_t(state.range(1));
    const auto all = strokePoints(300);
    GestureTrailWindow::StrokeStyle style;
    const auto candidate = presentation.activeRules.empty() ? std::nullopt : std::optional<GestureRule>(presentation.activeRules[1]);
    std::size_t n = 1;
    std::vector<platform::Point> points;
    for (auto _ : state) {
        if (n == 1) {
            // A stroke's start (its cheat sheet made from the rules) is not a record's cost.
            state.PauseTiming();
            trail.show(presentation);
            state.ResumeTiming();
        }
        points.assign(all.begin(), all.begin() + std::ptrdiff_t(n));
        // The frame's first record comes a frame after the last drawing, the others within it.
        clock->advance(n % perFrame == 0 ? GestureCanvasView::frameInterval : GestureCanvasView::frameInterval / 16);
        trail.update(points, "R", candidate, style);
        n = n == all.size() ? 1 : n + 1;
    }
    state.counters["handled/record"] = benchmark::Counter(double(trail.appliedUpdateCount()), benchmark::Counter::kAvgIterations);
    platform::MainLoop::shared().reset();
    platform::installClock(nullptr);
}
BENCHMARK(BM_TrailUpdateWithRules)->ArgsProduct({{0, 20, 100}, {1, 4}});

// One frame of the same stroke drawn into the kept image, as the trail draws on X11: the new stretch
// (and the badge's move) cleared and drawn on top of what is drawn, and handed on to be presented.
// Argument 0: a translucent window (with a compositor); 1: an opaque one shaped to the line (without
// one), with the change of its shape. Argument 1: the points a frame adds (7: a mouse's moves every
// 2-3 ms gathered into one frame).
void BM_KeptImageFrameAlongAStroke(benchmark::State& state) {
    auto clock = std::make_shared<platform::VirtualClock>();
    platform::installClock(clock);
    const bool shaped = state.range(0) == 1;
    GestureCanvasView canvas;
    canvas.resize(1440, 900);
    canvas.setOpaque(shaped);
    QImage kept(1440, 900, shaped ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    std::size_t frames = 0, pixels = 0, shapeRects = 0;
    canvas.drawInto(&kept, [&](const GestureCanvasView::Frame& frame) {
        ++frames;
        for (const QRect& r : frame.drawn) pixels += std::size_t(r.width()) * std::size_t(r.height());
        shapeRects += std::size_t(frame.shapeAdded.rectCount() + frame.shapeRemoved.rectCount());
    }, GestureCanvasView::ImageContent::unknown, state.range(2) == 1 ? GestureCanvasView::BadgeLayer::byPresenter : GestureCanvasView::BadgeLayer::inImage);
    const auto all = strokePoints(300);
    GestureCanvasData data;
    data.pattern = "R";
    data.candidateActionName = "Close tab";
    std::size_t n = 1;
    clock->advance(GestureCanvasView::frameInterval);
    canvas.setData(data);
    frames = pixels = shapeRects = 0;
    const auto perFrame = std::size_t(state.range(1));
    for (auto _ : state) {
        if (n == 1) data.points.clear();
        for (std::size_t k = 0; k < perFrame && n <= all.size(); ++k, ++n) data.points.emplace_back(all[n - 1].x, all[n - 1].y);
        clock->advance(GestureCanvasView::frameInterval);
        canvas.setData(data);
        if (n > all.size()) n = 1;
    }
    canvas.drawInto(nullptr, {});
    state.counters["pixels/frame"] = frames ? double(pixels) / double(frames) : 0;
    state.counters["shape rects/frame"] = frames ? double(shapeRects) / double(frames) : 0;
    platform::MainLoop::shared().reset();
    platform::installClock(nullptr);
}
// The third argument: 1 when the badge is laid over by the presenter rather than drawn into the image.
BENCHMARK(BM_KeptImageFrameAlongAStroke)->ArgsProduct({{0, 1}, {1, 7}, {0, 1}});

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
