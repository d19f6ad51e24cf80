// What the welcome step's demo costs the main thread for one whole 5.8-second loop as its clock
// draws it: every tick's changed area (argument 0; the pauses draw nothing), or the whole stage at
// every tick (argument 1, for comparison).
#include "MorvaneApp/UI/Onboarding/WelcomeGestureStageView.hpp"

#include <QImage>
#include <QRegion>

#include <benchmark/benchmark.h>

namespace {

using namespace morvane::app;
using Stage = WelcomeGestureStageView;

void BM_WelcomeStageLoop(benchmark::State& state) {
    Stage view;
    view.resize(760, 230);
    const QSizeF size(view.size());
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    const bool whole = state.range(0) != 0;
    int frames = 0;
    for (auto _ : state) {
        double t = 0;
        do {
            const double next = Stage::advanced(t);
            const QRectF changed = whole ? QRectF(QPointF(0, 0), size) : Stage::changedArea(Stage::layoutAt(t, size), Stage::layoutAt(next, size), size);
            view.setPhaseTime(next);
            if (!changed.isEmpty()) {
                view.render(&image, changed.topLeft().toPoint(), QRegion(changed.toAlignedRect()), QWidget::RenderFlags());
                ++frames;
            }
            t = next;
        } while (t != 0);
    }
    state.counters["frames/loop"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WelcomeStageLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
