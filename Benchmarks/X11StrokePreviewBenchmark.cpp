// The stroke's line drawn by the X server from the thread that reads the moves, on Xvfb: the
// thread's own CPU per move along strokes of 300 moves at a hand's pace (a move every 2 ms, or
// every 1 ms from a mouse that reports at 1 kHz; the line 2 px a move), without and with the badge
// beside the pointer (laid by its owner before the stroke and again partway), and how many exposes a window
// of the same size beneath the trail's receives per stroke (the program's own windows there
// repaint what is exposed, on the main thread), and the writes to the server per stroke.
// Counters: the median and the worst stroke.
#include "Platform/X11/X11StrokePreview.hpp"
#include "Support/X11SolidPicture.hpp"
#include "Support/X11TestSession.hpp"

#include <benchmark/benchmark.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

namespace {

using morvane::platform::Point;
using morvane::platform::x11::X11StrokePreview;
using morvane::testing::X11TestSession;

double threadCpuMicroseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

void sync(xcb_connection_t* c) { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

void report(benchmark::State& state, const char* name, std::vector<double> samples) {
    if (samples.empty()) return;
    std::sort(samples.begin(), samples.end());
    state.counters[std::string(name) + "_median"] = samples[samples.size() / 2];
    state.counters[std::string(name) + "_worst"] = samples.back();
}

// Args: 1 with the badge; the time between two moves in µs (2000 at a hand's pace with a mouse
// that reports at 500 Hz, 1000 with one at 1 kHz).
void BM_ServerDrawnStrokeMove(benchmark::State& state) {
    const bool withBadge = state.range(0) != 0;
    const auto pace = std::chrono::microseconds(state.range(1));
    auto session = X11TestSession::start({.windowManager = false});
    if (!session) {
        state.SkipWithError("no Xvfb");
        return;
    }
    xcb_connection_t* c = xcb_connect(session->display().c_str(), nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const std::uint16_t width = 1000, height = 400;
    // Beneath, the program's window that would repaint what the trail's shape gives back.
    const xcb_window_t below = xcb_generate_id(c);
    const std::uint32_t belowValues[] = {0xFF808080u, 1, XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, below, screen->root, 0, 0, width, height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, belowValues);
    xcb_map_window(c, below);
    // The trail's window above it, shaped to nothing between strokes.
    const xcb_window_t trail = xcb_generate_id(c);
    const std::uint32_t trailValues[] = {0xFF141A29u, 0, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, trail, screen->root, 0, 0, width, height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT, trailValues);
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, trail, 0, 0, 0, nullptr);
    xcb_map_window(c, trail);
    const std::uint32_t picture = withBadge ? morvane::testing::solidArgbPicture(c, trail, 40, 20, {0, 0xFFFF, 0, 0xFFFF}) : 0;
    sync(c);
    auto preview = X11StrokePreview::open(session->display());
    if (!preview || (withBadge && !picture)) {
        state.SkipWithError("no RENDER or SHAPE");
        xcb_disconnect(c);
        return;
    }
    X11StrokePreview::Stroke stroke;
    stroke.window = trail;
    stroke.depth = screen->root_depth;
    stroke.width = width;
    stroke.height = height;
    stroke.start = {100, 200};
    stroke.engageDistance = 25;

    std::vector<double> cpuPerMove, exposesPerStroke, writesPerStroke;
    std::uint64_t revision = 0;
    for (auto _ : state) {
        for (int n = 0; n < 5; ++n) {
            xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, trail, 0, 0, 0, nullptr);
            sync(c);
            while (auto* event = xcb_poll_for_event(c)) std::free(event);
            preview->begin(stroke);
            if (withBadge) preview->ownerLaidBadge({picture, 40, 20, 38, 18, false, {}});
            ++revision;
            std::vector<Point> points{stroke.start};
            double spent = 0;
            int drawn = 0;
            const std::uint64_t writes = preview->flushCount();
            for (int s = 1; s <= 300; ++s) {
                points.push_back({stroke.start.x + 2.0 * s, stroke.start.y});
                // The owner's frame lays the badge again while the line is drawn here (its first
                // frame of the stroke, or the rule the badge names changed).
                if (withBadge && s == 40) preview->ownerLaidBadge({picture, 40, 20, 38, 18, false, {}});
                const double before = threadCpuMicroseconds();
                const bool drew = preview->draw(revision, points);
                const double after = threadCpuMicroseconds();
                if (drew) {
                    spent += after - before;
                    ++drawn;
                }
                std::this_thread::sleep_for(pace);
            }
            // The reading thread sends what waits before it waits itself.
            X11StrokePreview::sendHeld();
            writesPerStroke.push_back(static_cast<double>(preview->flushCount() - writes));
            preview->end();
            sync(c);
            int exposes = 0;
            while (auto* event = xcb_poll_for_event(c)) {
                if ((event->response_type & 0x7F) == XCB_EXPOSE) ++exposes;
                std::free(event);
            }
            if (drawn > 0) cpuPerMove.push_back(spent / drawn);
            exposesPerStroke.push_back(exposes);
        }
    }
    report(state, "cpu_per_drawn_move_us", cpuPerMove);
    report(state, "exposes_beneath_per_stroke", exposesPerStroke);
    report(state, "writes_per_stroke", writesPerStroke);
    preview.reset();
    xcb_disconnect(c);
}
BENCHMARK(BM_ServerDrawnStrokeMove)->ArgsProduct({{0, 1}, {2000, 1000}})->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
