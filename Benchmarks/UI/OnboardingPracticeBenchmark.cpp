// What the walkthrough's drawing surfaces cost the main thread for a stroke of 300 moves as the
// mouse reports it: the missions' stage (the four-way recogniser, one step per move) and the free
// practice canvas, which reads the configuration, resolves the active rules and analyses the
// whole stroke again at every move; with the argument, a repaint after every move.
#include "MorvaneApp/UI/Onboarding/GuidedGestureMissionView.hpp"
#include "MorvaneApp/UI/Onboarding/InteractiveGesturePracticeCanvas.hpp"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include <benchmark/benchmark.h>

namespace {

using namespace morvane;
using namespace morvane::app;

template <typename View>
void strokeOf300Moves(benchmark::State& state, View& view) {
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    const auto send = [&](QEvent::Type type, QPointF at) {
        QMouseEvent e(type, at, at, type == QEvent::MouseMove ? Qt::NoButton : Qt::RightButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::RightButton, {});
        QApplication::sendEvent(&view, &e);
        if (state.range(0)) view.render(&image);
    };
    for (auto _ : state) {
        send(QEvent::MouseButtonPress, {100, 40});
        for (int i = 1; i <= 150; ++i) send(QEvent::MouseMove, {100 + i * 2.0, 40});
        for (int i = 1; i <= 150; ++i) send(QEvent::MouseMove, {400, 40 + i * 1.2});
        send(QEvent::MouseButtonRelease, {400, 220});
    }
}

void BM_MissionStageStrokeOf300Moves(benchmark::State& state) {
    MissionCanvasStageView stage(false);
    stage.resize(764, 250);
    stage.configure(2, "RD");
    strokeOf300Moves(state, stage);
}
BENCHMARK(BM_MissionStageStrokeOf300Moves)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PracticeCanvasStrokeOf300Moves(benchmark::State& state) {
    InteractiveGesturePracticeCanvas canvas;
    canvas.animates = false;
    const AppConfig config = AppConfig::makeFactoryDefault();
    canvas.readConfiguration = [config] { return config; };
    canvas.resize(508, 326);
    strokeOf300Moves(state, canvas);
}
BENCHMARK(BM_PracticeCanvasStrokeOf300Moves)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
