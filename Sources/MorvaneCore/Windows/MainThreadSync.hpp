#pragma once

#include "Platform/Host/MainThreadQuery.hpp"

#include <functional>
#include <optional>

namespace morvane {

// Hands work to the main thread from any thread and waits for the answer for a bounded time. An
// answer that comes after the waiter gave up is dropped, and work that had not started by then
// never runs.
namespace MainThreadSync {

// Runs the block on a later pass of the main loop (which also runs while modal dialogs are up).
void performInCommonModes(std::function<void()> block);

// The answer of `job` run on the main thread, or none when it did not come within `timeout`
// seconds; on the main thread the job runs at once.
template <class Job>
auto ask(double timeout, Job&& job) {
    return platform::queryMainThread(timeout < 0 ? 0.0 : timeout, std::forward<Job>(job));
}

// Runs a job without result; false when it did not finish within `timeout` seconds.
bool perform(double timeout, std::function<void()> job);

// The frontmost application's pid; none when there is none or the main thread did not answer.
std::optional<std::int32_t> frontmostPID(double timeout);

} // namespace MainThreadSync

// Runs the closure at once on the main thread, else queues it on the main loop; never waits.
void deliverOnMain(std::function<void()> block);

} // namespace morvane
