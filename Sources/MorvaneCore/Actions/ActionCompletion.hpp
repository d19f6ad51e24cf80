#pragma once

#include "MorvaneCore/Actions/ActionExecutionResult.hpp"

#include <functional>
#include <memory>
#include <mutex>

namespace morvane {

// Delivers one result, once, on the main thread. Completing on the main thread calls the
// callback before `complete` returns; from any other thread the call is queued on the main loop.
class ActionCompletion {
public:
    using Callback = std::function<void(const ActionExecutionResult&)>;

    static std::shared_ptr<ActionCompletion> make(Callback callback) {
        return std::make_shared<ActionCompletion>(std::move(callback));
    }
    explicit ActionCompletion(Callback callback) : callback_(std::move(callback)) {}

    // Safe from any thread, any number of times; only the first call delivers.
    void complete(const ActionExecutionResult& result);

private:
    std::mutex mutex_;
    Callback callback_;
};

using ActionCompletionPtr = std::shared_ptr<ActionCompletion>;

} // namespace morvane
