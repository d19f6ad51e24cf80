/*
 * Takes the callback out under the lock and runs it after unlocking, so later calls find nothing
 * and a callback that completes again cannot deadlock.
 */
#include "MorvaneCore/Actions/ActionCompletion.hpp"

#include "Platform/Host/MainLoop.hpp"

#include <utility>

namespace morvane {

void ActionCompletion::complete(const ActionExecutionResult& result) {
    Callback callback;
    {
        std::lock_guard lock(mutex_);
        callback = std::exchange(callback_, nullptr);
    }
    if (!callback) return;
    if (platform::MainLoop::isMainThread()) {
        callback(result);
    } else {
        platform::MainLoop::shared().post([callback = std::move(callback), result] { callback(result); });
    }
}

} // namespace morvane
