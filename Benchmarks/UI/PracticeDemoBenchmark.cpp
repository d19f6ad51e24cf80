// What the demonstration and the practice canvas cost the main thread: one frame of the playing
// demonstration (the captions, the stages' inputs and, with the argument, the repaint of the stroke
// stage, the one part every frame repaints),
// and a whole practice stroke of 300 moves on the canvas, as the mouse reports it (every move
// works the live hint out over the stroke so far; the release judges it; with the argument, a
// repaint after every move).
#include "MorvaneApp/UI/Teaching/DemoStageViews.hpp"
#include "MorvaneApp/UI/Teaching/GestureDemoView.hpp"
#include "MorvaneApp/UI/Teaching/GesturePracticeCanvasView.hpp"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include <benchmark/benchmark.h>

namespace {

using namespace morvane;
using namespace morvane::app;

GestureRule rule(const char* pattern) {
    return GestureRule::make(UUID::random(), "Close tab", pattern, GestureType::mouseStroke(pattern),
                             ActionModel::shortcut({{KeyModifier::command}, 13, "W"}), true, true);
}

void BM_DemonstrationFrame(benchmark::State& state) {
    GestureDemoView view;
    view.resize(552, 232);
    view.setReduceMotionOverride(false);
    view.configure(rule("DRU"), TriggerButtonType::rightMouse, {}, Qt::blue, std::nullopt);
    QImage target(QSize(256, 150), QImage::Format_ARGB32_Premultiplied);
    double t = 0.3;
    for (auto _ : state) {
        t += 1.0 / 60;
        if (t > 1.5) t = 0.3; // the stroke phase: the busiest frames
        view.showStill(t);
        if (state.range(0)) view.strokeStage()->render(&target);
    }
}
BENCHMARK(BM_DemonstrationFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_PracticeStrokeOf300Moves(benchmark::State& state) {
    GesturePracticeCanvasView canvas;
    canvas.resize(552, 232);
    const GestureRule target = rule("DR");
    canvas.setTargetRule(target);
    canvas.activeRules = {target};
    canvas.onLiveFeedback = [](const GesturePracticeLiveFeedback& f) { benchmark::DoNotOptimize(f.isReadyToRelease); };
    canvas.onStrokeEvaluated = [](const GesturePracticeEvaluation& e) { benchmark::DoNotOptimize(e.value.index()); };
    QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    const auto send = [&](QEvent::Type type, QPointF at) {
        QMouseEvent e(type, at, at, type == QEvent::MouseMove ? Qt::NoButton : Qt::RightButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::RightButton, {});
        QApplication::sendEvent(&canvas, &e);
        if (state.range(0)) canvas.render(&image);
    };
    for (auto _ : state) {
        send(QEvent::MouseButtonPress, {60, 20});
        for (int i = 1; i <= 150; ++i) send(QEvent::MouseMove, {60, 20 + i * 1.3});
        for (int i = 1; i <= 150; ++i) send(QEvent::MouseMove, {60 + i * 3.0, 215});
        send(QEvent::MouseButtonRelease, {510, 215});
    }
}
BENCHMARK(BM_PracticeStrokeOf300Moves)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

