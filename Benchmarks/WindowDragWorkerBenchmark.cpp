#include "MorvaneCore/Windows/WindowDragWorker.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/Virtual/VirtualPermissions.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace morvane;

// One drag step of another application's window: submitted on the calling thread (the tap
// thread in the product), applied on the worker's queue and written through accessibility to
// the virtual desktop's window. The session's elements are cached after the first step.
void BM_DragWorkerMoveSubmitToWrite(benchmark::State& state) {
    auto desktop = platform::VirtualDesktop::create();
    desktop->virtualPermissions()->grantAll();
    desktop->addDisplay({.bounds = {{0, 0}, {1440, 900}}});
    const auto app = desktop->addApplication({.bundleIdentifier = "org.example.editor", .name = "Editor"});
    const auto window = desktop->addWindow({.ownerPid = app, .title = "Doc", .frame = {{100, 100}, {600, 400}}});
    desktop->activateApplication(app);
    desktop->focusWindow(window);
    desktop->install();

    auto env = WindowDragWorker::Environment::live();
    env.ownPID = [&] { return desktop->ownPid(); };
    env.frontPID = [app] { return std::optional(app); };
    WindowDragWorker worker({}, env);
    const UUID session = UUID::random();
    const platform::Rect initial{{100, 100}, {600, 400}};
    double x = 100;
    for (auto _ : state) {
        x = x >= 700 ? 100 : x + 1;
        worker.submit({session, window, app, initial, {{x, 120}, {600, 400}}, WindowDragWorker::OperationKind::move, false});
        worker.flush();
    }
    if (desktop->window(window)->frame.minX() != x) state.SkipWithError("the last step was not written");
    worker.endSession(session);
    worker.flush();
}
BENCHMARK(BM_DragWorkerMoveSubmitToWrite);

} // namespace
