// The text emitter's own work for a text of 300 letters, posting and pausing left out: each
// character is checked against the window the text began in, from a count of the desktop's focus
// notices, before it goes out. Beside it the same text where the desktop names no window (no
// check at all), and where it gives no notices (the window asked for before every character).
#include "MorvaneCore/Actions/KeySimulation.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace {

using morvane::KeyboardEventIO;
using morvane::platform::InputEvent;

enum class Focus { notices, noWindow, asked };

KeyboardEventIO quietIO(Focus focus, std::atomic<std::uint64_t>& asked) {
    KeyboardEventIO io;
    io.permitted = [] { return true; };
    io.makeKey = [](std::uint16_t code, bool down) -> std::optional<InputEvent> { return InputEvent::keyboard(code, down); };
    io.makeSystem = [](std::int32_t, bool) { return std::optional<InputEvent>(InputEvent{}); };
    io.post = [](const InputEvent& event) { benchmark::DoNotOptimize(&event); };
    io.pause = [](std::uint32_t) {};
    if (focus != Focus::noWindow) {
        io.focusedWindow = [&asked]() -> std::optional<std::uint64_t> {
            asked.fetch_add(1, std::memory_order_relaxed);
            return 7;
        };
    }
    if (focus == Focus::notices) io.focusNotices = [] { return std::optional<std::uint64_t>(3); };
    return io;
}

void BM_TypedTextFocusCheck(benchmark::State& state) {
    const auto focus = static_cast<Focus>(state.range(0));
    const std::string text(300, 'x');
    std::atomic<std::uint64_t> asked{0};
    const KeyboardEventIO io = quietIO(focus, asked);
    for (auto _ : state) benchmark::DoNotOptimize(morvane::KeySimulation::emitText(text, io));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    state.counters["asked_per_text"] = static_cast<double>(asked.load()) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TypedTextFocusCheck)->Arg(static_cast<int>(Focus::notices))->Arg(static_cast<int>(Focus::noWindow))->Arg(static_cast<int>(Focus::asked));

} // namespace
