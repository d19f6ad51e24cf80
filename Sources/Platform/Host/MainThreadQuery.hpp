#pragma once

#include <functional>
#include <optional>
#include <memory>
#include <type_traits>

namespace morvane::platform {

namespace detail {
// Runs `work` on the main loop and waits at most `timeoutSeconds` real seconds for it to finish;
// true when it did. Work that has not started when the time runs out never runs. Inline (and
// true) on the main thread.
bool runOnMainWaiting(double timeoutSeconds, std::function<void()> work);
} // namespace detail

// Asks the main thread for a value: `work` runs on the main loop and its answer comes back, or
// none when it did not arrive within `timeoutSeconds` of real time. The caller never waits longer
// than that, whatever the main thread is doing. On the main thread `work` runs inline.
template <class Work>
auto queryMainThread(double timeoutSeconds, Work&& work) -> std::optional<std::invoke_result_t<Work&>> {
    using Value = std::invoke_result_t<Work&>;
    // The slot outlives a time-out: work already running when the caller gave up still writes here.
    auto slot = std::make_shared<std::optional<Value>>();
    bool answered = detail::runOnMainWaiting(
        timeoutSeconds, [slot, work = std::forward<Work>(work)]() mutable { slot->emplace(work()); });
    if (!answered) return std::nullopt;
    return std::move(*slot);
}

} // namespace morvane::platform
