// What the freehand pads' reading of the X connection costs the main thread: it sees every event
// Qt takes off its connection, so a pointer move (the bulk of them) must cost next to nothing; a
// press is looked up among the windows' widgets, then the release of the last button held.
#include "MorvaneApp/UI/Common/EveryMoveWhileDrawing.hpp"
#include "MorvaneApp/UI/Settings/Editor/StudioCanvasView.hpp"

#include <QWidget>

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdint>
#include <vector>

namespace {

using namespace morvane::app;

constexpr unsigned xinputOpcode = 131;

// An XInput 2 device event of `type` in `window`, with one word of buttons held before it.
std::vector<std::uint32_t> deviceEvent(std::uint16_t type, std::uint32_t window, std::uint32_t button, int x, int y, std::uint32_t held) {
    std::vector<std::uint32_t> words(sizeof(xcb_input_button_press_event_t) / 4 + 1, 0);
    auto* e = reinterpret_cast<xcb_input_button_press_event_t*>(words.data());
    e->response_type = XCB_GE_GENERIC;
    e->extension = xinputOpcode;
    e->event_type = type;
    e->detail = button;
    e->deviceid = 2; // the master pointer's, from device 4
    e->sourceid = 4;
    e->event = window;
    e->event_x = x * 65536;
    e->event_y = y * 65536;
    e->buttons_len = 1;
    words.back() = held;
    return words;
}

// A window holding the rule editor's pad and a few widgets beside it, shown offscreen.
struct PadWindow {
    QWidget window;
    std::uint32_t id = 0;
    PadWindow() {
        window.resize(600, 400);
        auto* pad = new StudioCanvasView(&window);
        pad->setGeometry(50, 40, 300, 160);
        for (int i = 0; i < 12; ++i) (new QWidget(&window))->setGeometry(20 + i * 40, 260, 36, 30);
        window.show();
        id = std::uint32_t(window.winId());
    }
};

void BM_PadReadsAMove(benchmark::State& state) {
    PadWindow pad;
    const auto move = deviceEvent(XCB_INPUT_MOTION, pad.id, 0, 120, 80, 1u << 3);
    for (auto _ : state) EveryMoveWhileDrawing::noteConnectionEvent(move.data(), xinputOpcode);
}
BENCHMARK(BM_PadReadsAMove);

// A press on the pad and the release of its button: the stroke's start and end.
void BM_PadReadsAPressAndARelease(benchmark::State& state) {
    PadWindow pad;
    const auto press = deviceEvent(XCB_INPUT_BUTTON_PRESS, pad.id, 3, 120, 80, 0);
    const auto release = deviceEvent(XCB_INPUT_BUTTON_RELEASE, pad.id, 3, 120, 80, 1u << 3);
    for (auto _ : state) {
        EveryMoveWhileDrawing::noteConnectionEvent(press.data(), xinputOpcode);
        EveryMoveWhileDrawing::noteConnectionEvent(release.data(), xinputOpcode);
    }
}
BENCHMARK(BM_PadReadsAPressAndARelease);

} // namespace
