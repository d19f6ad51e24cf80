#pragma once

#include "MorvaneCore/Actions/ActionModel.hpp"
#include "MorvaneCore/Actions/ActionTargetEnvironment.hpp"
#include "MorvaneCore/Actions/ActionTargetState.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace morvane {

// Records, when a command begins, which application, window and input focus it is aimed at, and
// later answers whether they are still the same as far as the command's action depends on them.
// Callable from any thread: reads hop to the main thread and wait at most the environment's
// time-out; a read on the main thread happens at once.
class ActionTargetSnapshot {
public:
    static constexpr const char* contextChangedKey = "voice.error.context_changed";
    static constexpr const char* contextUnavailableKey = "voice.error.context_unavailable";

    // None when the target cannot be read.
    static std::shared_ptr<ActionTargetSnapshot> capture(ActionTargetEnvironment environment);
    static ActionTargetScope targetScope(const ActionModel& action);

    // True when the target is unchanged for this action; otherwise `rejected` holds the key.
    bool validate(const ActionModel& action);

    platform::ProcessID processIdentifier() const { return initial_.pid; }
    // The localization key of the first rejection.
    std::optional<std::string> rejected() const;

    ActionTargetSnapshot(ActionTargetEnvironment environment, ActionTargetState initial);

private:
    bool reject(const char* key);
    bool accept();
    std::optional<ActionTargetState> read(ActionTargetScope scope) const;

    const ActionTargetEnvironment environment_;
    const ActionTargetState initial_;
    mutable std::mutex mutex_;
    std::optional<std::string> rejected_;
};

} // namespace morvane
