// The X11 backend's input path on Xvfb: from the press of a declared button or key to the tap callback,
// and from the tap's decision to the frozen device's release (the client receiving the handed
// back press, or our grab receiving the release it held). Each run is 200 presses; the
// counters give the median and the worst, in microseconds.
#include "Platform/InputEvents.hpp"
#include "Platform/WindowServer.hpp"
#include "Platform/X11/X11Desktop.hpp"
#include "Platform/X11/X11InputEvents.hpp"
#include "Support/X11TestSession.hpp"

#include <benchmark/benchmark.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace {

using namespace morvane::platform;
using morvane::testing::X11TestSession;
using Clock = std::chrono::steady_clock;

std::int64_t nowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

void report(benchmark::State& state, const char* name, std::vector<double> samples) {
    if (samples.empty()) return;
    std::sort(samples.begin(), samples.end());
    state.counters[std::string(name) + "_median_us"] = samples[samples.size() / 2];
    state.counters[std::string(name) + "_worst_us"] = samples.back();
}

// A full-screen window of the user's connection that receives the clicks handed back.
xcb_window_t userWindow(xcb_connection_t* c) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t mask = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, screen->width_in_pixels, screen->height_in_pixels,
                      0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &mask);
    xcb_map_window(c, window);
    xcb_flush(c);
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        const bool mapped = (event->response_type & 0x7F) == XCB_MAP_NOTIFY;
        std::free(event);
        if (mapped) break;
    }
    return window;
}

// Waits for the next event of `type` on the user's connection.
void awaitEvent(xcb_connection_t* c, std::uint8_t type) {
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        const bool found = (event->response_type & 0x7F) == type;
        std::free(event);
        if (found) return;
    }
}

void spinUntil(const std::atomic<std::int64_t>& value) {
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    while (value.load() == 0 && Clock::now() < deadline) {
    }
}

// A private Xvfb (with openbox and `clients` fixture windows when asked) and the backend on it;
// nothing, with the run marked as failed, when either cannot start.
struct Desktop {
    std::unique_ptr<X11TestSession> session;
    Services services;
};
std::optional<Desktop> startDesktop(benchmark::State& state, bool windowManager, int clients = 0) {
    Desktop desktop;
    desktop.session = X11TestSession::start({.windowManager = windowManager});
    if (!desktop.session) {
        state.SkipWithError("Xvfb did not start");
        return std::nullopt;
    }
    for (int i = 0; i < clients; ++i) desktop.session->launchClient("Bench", 40 * i, 30 * i, 300, 200);
    auto services = morvane::platform::x11::openX11Desktop(desktop.session->display());
    if (!services) {
        state.SkipWithError(services.error().c_str());
        return std::nullopt;
    }
    desktop.services = *services;
    return desktop;
}

// What a declared press costs: from the user's press to the tap callback, and from the tap's
// decision to the user's client receiving the press handed back (pass) or to our grab receiving
// the release (swallow). `press`/`release` are the XTEST event kinds, `detail` the button or key,
// `down`/`up` the tap's event types; `between` runs after each of the 200 presses.
void timeDeclaredPresses(benchmark::State& state, x11::X11InputEvents& input, xcb_connection_t* user, std::uint8_t press, std::uint8_t release,
                         std::uint8_t detail, InputEventType down, InputEventType up, const std::function<void(int)>& between) {
    const bool swallow = state.range(0) != 0;
    std::atomic<std::int64_t> pressSeen{0}, decided{0}, releaseSeen{0};
    input.createTap({.eventsOfInterest = eventMaskBit(down) | eventMaskBit(up),
                     .callback = [&](const InputEvent& event) -> std::optional<InputEvent> {
                         if (event.type == up) {
                             releaseSeen = nowNs();
                             return event;
                         }
                         pressSeen = nowNs();
                         decided = nowNs();
                         if (swallow) return std::nullopt;
                         return event;
                     }});
    std::vector<double> pressToTap, decisionToRelease;
    for (auto _ : state) {
        for (int i = 0; i < 200; ++i) {
            pressSeen = 0;
            decided = 0;
            releaseSeen = 0;
            const std::int64_t sent = nowNs();
            xcb_test_fake_input(user, press, detail, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            if (swallow) {
                // The release waits behind the frozen press until the decision thaws the device.
                xcb_test_fake_input(user, release, detail, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
                xcb_flush(user);
                spinUntil(releaseSeen);
                decisionToRelease.push_back(static_cast<double>(releaseSeen.load() - decided.load()) / 1000.0);
            } else {
                xcb_flush(user);
                awaitEvent(user, press);
                decisionToRelease.push_back(static_cast<double>(nowNs() - decided.load()) / 1000.0);
                xcb_test_fake_input(user, release, detail, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
                xcb_flush(user);
                awaitEvent(user, release);
            }
            pressToTap.push_back(static_cast<double>(pressSeen.load() - sent) / 1000.0);
            between(i);
        }
    }
    report(state, "press_to_tap", pressToTap);
    report(state, swallow ? "swallow_to_release" : "pass_to_client", decisionToRelease);
}

void BM_X11DeclaredPress(benchmark::State& state) {
    auto desktop = startDesktop(state, false);
    if (!desktop) return;
    auto& session = desktop->session;
    auto input = std::dynamic_pointer_cast<x11::X11InputEvents>(desktop->services.inputEvents);
    xcb_connection_t* user = session->user();
    userWindow(user);
    session->moveTo(200, 200);
    input->declareGrabs({.buttons = {{.button = 1}}});
    input->waitForGrabs();
    timeDeclaredPresses(state, *input, user, XCB_BUTTON_PRESS, XCB_BUTTON_RELEASE, 3, InputEventType::rightMouseDown, InputEventType::rightMouseUp,
                        // Far enough apart that no two presses make a double click.
                        [&](int i) { session->moveTo(200 + (i % 2) * 40, 200); });
}
BENCHMARK(BM_X11DeclaredPress)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same for a declared key, handed back to the focused client or kept. Each frozen key press is
// watched until it is answered, which costs a timer on the control queue.
void BM_X11DeclaredKey(benchmark::State& state) {
    auto desktop = startDesktop(state, false);
    if (!desktop) return;
    auto& session = desktop->session;
    auto input = std::dynamic_pointer_cast<x11::X11InputEvents>(desktop->services.inputEvents);
    xcb_connection_t* user = session->user();
    const xcb_window_t window = userWindow(user);
    const std::uint32_t keys = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(user, window, XCB_CW_EVENT_MASK, &keys);
    xcb_set_input_focus(user, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    session->sync();
    const auto escape = session->keycodeOf(0xff1b);
    if (!escape) {
        state.SkipWithError("no Escape key on the layout");
        return;
    }
    input->declareGrabs({.keys = {{.keyCode = 53}}});
    input->waitForGrabs();
    timeDeclaredPresses(state, *input, user, XCB_KEY_PRESS, XCB_KEY_RELEASE, *escape, InputEventType::keyDown, InputEventType::keyUp, [](int) {});
}
BENCHMARK(BM_X11DeclaredKey)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// A plain click handed back: the tap swallows the press of a declared button and, at its
// release, posts the click; timed from the user's release to the user's window receiving the
// handed-back press, with `windows` more windows on the screen (what the server walks when an
// input selection on the root changes).
void BM_X11ClickHandedBack(benchmark::State& state) {
    auto desktop = startDesktop(state, false);
    if (!desktop) return;
    auto& session = desktop->session;
    auto input = std::dynamic_pointer_cast<x11::X11InputEvents>(desktop->services.inputEvents);
    xcb_connection_t* user = session->user();
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(user)).data;
    for (int i = 0; i < state.range(0); ++i) {
        const xcb_window_t extra = xcb_generate_id(user);
        xcb_create_window(user, XCB_COPY_FROM_PARENT, extra, screen->root, static_cast<std::int16_t>(10 + (i % 20) * 30),
                          static_cast<std::int16_t>(10 + (i / 20) * 30), 24, 24, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0,
                          nullptr);
        xcb_map_window(user, extra);
    }
    // Mapped last: above the others, it gets the clicks.
    userWindow(user);
    session->moveTo(300, 300);
    input->declareGrabs({.buttons = {{.button = 1}}, .pointerMoves = false});
    input->waitForGrabs();
    input->createTap({.eventsOfInterest = eventMaskBit(InputEventType::rightMouseDown) | eventMaskBit(InputEventType::rightMouseUp),
                      .callback = [&](const InputEvent& event) -> std::optional<InputEvent> {
                          if (event.sourcePid() != 0) return event;
                          if (event.type == InputEventType::rightMouseUp) {
                              input->post(EventTapLocation::session, InputEvent::mouse(InputEventType::rightMouseDown, event.location, 1));
                              input->post(EventTapLocation::session, InputEvent::mouse(InputEventType::rightMouseUp, event.location, 1));
                          }
                          return std::nullopt;
                      }});
    std::vector<double> samples;
    const auto changes = input->selectionChanges();
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            xcb_test_fake_input(user, XCB_BUTTON_PRESS, 3, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_flush(user);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const std::int64_t released = nowNs();
            xcb_test_fake_input(user, XCB_BUTTON_RELEASE, 3, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_flush(user);
            awaitEvent(user, XCB_BUTTON_PRESS);
            samples.push_back(static_cast<double>(nowNs() - released) / 1000.0);
            awaitEvent(user, XCB_BUTTON_RELEASE);
            // Far enough apart that no two clicks make a double click.
            session->moveTo(300 + (i % 2) * 40, 300);
        }
    }
    report(state, "release_to_client", samples);
    state.counters["selection_changes"] = static_cast<double>(input->selectionChanges() - changes);
}
BENCHMARK(BM_X11ClickHandedBack)->Arg(0)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);

// A motion outside any grab to the tap callback, its position asked of the server.
void BM_X11MotionToTap(benchmark::State& state) {
    auto desktop = startDesktop(state, false);
    if (!desktop) return;
    auto& session = desktop->session;
    auto* services = &desktop->services;
    std::atomic<std::int64_t> seen{0};
    std::atomic<double> seenX{0};
    services->inputEvents->createTap({.eventsOfInterest = eventMaskBit(InputEventType::mouseMoved),
                                      .callback = [&](const InputEvent& event) -> std::optional<InputEvent> {
                                          seenX = event.location.x;
                                          seen = nowNs();
                                          return event;
                                      }});
    xcb_connection_t* user = session->user();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(user)).data->root;
    std::vector<double> samples;
    for (auto _ : state) {
        for (int i = 0; i < 200; ++i) {
            seen = 0;
            const std::int16_t x = static_cast<std::int16_t>(100 + (i % 2) * 50);
            const std::int64_t sent = nowNs();
            xcb_test_fake_input(user, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, x, 200, 0);
            xcb_flush(user);
            spinUntil(seen);
            if (seenX.load() != x) state.SkipWithError("the tap saw another position");
            samples.push_back(static_cast<double>(seen.load() - sent) / 1000.0);
        }
    }
    report(state, "motion_to_tap", samples);
}
BENCHMARK(BM_X11MotionToTap)->Iterations(1)->Unit(benchmark::kMillisecond);

// What the press of a typed character costs the typing thread: the choice of its key, decided
// with the server grabbed against what the server maps there (one round trip), and the post.
// Arg 0: a character the layout has (a); 1: characters it lacks, on keycodes lent to them (two
// that keep theirs, and, every tenth press, one more that takes the oldest over once it is free).
// The counter is the call's time, which the server spends grabbed, in microseconds.
void BM_X11TypedCharacterPress(benchmark::State& state) {
    auto desktop = startDesktop(state, false);
    if (!desktop) return;
    auto* input = desktop->services.inputEvents.get();
    const bool lacked = state.range(0) != 0;
    std::vector<double> samples;
    for (auto _ : state) {
        for (int i = 0; i < 200; ++i) {
            const char16_t character = !lacked ? u'a' : i % 10 == 9 ? static_cast<char16_t>(0x4e00 + i) : (i % 2 ? u'\u4f60' : u'\u597d');
            InputEvent down = InputEvent::keyboard(0, true);
            down.unicodeString = std::u16string(1, character);
            InputEvent up = InputEvent::keyboard(0, false);
            up.unicodeString = down.unicodeString;
            const std::int64_t start = nowNs();
            input->post(EventTapLocation::hid, down);
            samples.push_back(static_cast<double>(nowNs() - start) / 1000.0);
            input->post(EventTapLocation::hid, up);
            // As a text is typed: 5 ms after each event.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    report(state, "press", samples);
}
BENCHMARK(BM_X11TypedCharacterPress)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// The window at a point with ten managed windows: what the start of every gesture asks.
void BM_X11WindowAtTenWindows(benchmark::State& state) {
    auto desktop = startDesktop(state, true, 10);
    if (!desktop) return;
    for (auto _ : state) benchmark::DoNotOptimize(desktop->services.windowServer->windowAt({150, 100}));
}
BENCHMARK(BM_X11WindowAtTenWindows)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
