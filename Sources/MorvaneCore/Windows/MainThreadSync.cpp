/*
 * Passes closures to the main thread, either queued for a later pass or awaited for a bounded time
 * through the shared ask helper, whose empty result means that no answer came in time.
 */
#include "MorvaneCore/Windows/MainThreadSync.hpp"

#include "Platform/Host/MainLoop.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"

namespace morvane {

namespace MainThreadSync {

void performInCommonModes(std::function<void()> block) { platform::MainLoop::shared().post(std::move(block)); }

bool perform(double timeout, std::function<void()> job) {
    // The job is wrapped to yield true, so having a value means it finished; an empty job counts
    // as done.
    return ask(timeout, [job = std::move(job)] {
               if (job) job();
               return true;
           })
        .has_value();
}

std::optional<std::int32_t> frontmostPID(double timeout) {
    auto read = []() -> std::optional<std::int32_t> {
        const auto services = platform::services();
        if (!services->workspace) return std::nullopt;
        const auto front = services->workspace->frontmostApplication();
        if (!front) return std::nullopt;
        return front->pid;
    };
    if (platform::MainLoop::isMainThread()) return read();
    const auto answer = ask(timeout, read);
    // A time-out and a missing front application both end as none.
    return answer ? *answer : std::nullopt;
}

} // namespace MainThreadSync

void deliverOnMain(std::function<void()> block) {
    if (platform::MainLoop::isMainThread()) {
        block();
        return;
    }
    platform::MainLoop::shared().post(std::move(block));
}

} // namespace morvane
