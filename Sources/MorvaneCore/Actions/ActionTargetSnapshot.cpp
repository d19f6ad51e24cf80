#include "MorvaneCore/Actions/ActionTargetSnapshot.hpp"

#include "Platform/Host/Semaphore.hpp"

namespace morvane {
namespace {

// Where a read from another thread leaves its answer. Shared with the main-thread work, so an
// answer that comes after the time-out is dropped with it.
struct ReadReply {
    platform::Semaphore ready{0};
    std::mutex mutex;
    std::optional<ActionTargetState> value;
};

std::optional<ActionTargetState> readOnMain(const ActionTargetEnvironment& environment, ActionTargetScope scope) {
    if (environment.isMain()) return environment.read(scope);
    auto reply = std::make_shared<ReadReply>();
    environment.enqueue([reply, read = environment.read, scope] {
        auto state = read(scope);
        {
            std::lock_guard lock(reply->mutex);
            reply->value = std::move(state);
        }
        reply->ready.signal();
    });
    if (!reply->ready.wait(environment.timeout)) return std::nullopt;
    std::lock_guard lock(reply->mutex);
    return reply->value;
}

} // namespace

ActionTargetSnapshot::ActionTargetSnapshot(ActionTargetEnvironment environment, ActionTargetState initial)
    : environment_(std::move(environment)), initial_(std::move(initial)) {}

std::shared_ptr<ActionTargetSnapshot> ActionTargetSnapshot::capture(ActionTargetEnvironment environment) {
    auto state = readOnMain(environment, ActionTargetScope::focus);
    if (!state || state->pid <= 0) return nullptr;
    return std::make_shared<ActionTargetSnapshot>(std::move(environment), std::move(*state));
}

ActionTargetScope ActionTargetSnapshot::targetScope(const ActionModel& action) {
    using Scope = ActionTargetScope;
    if (const auto* c = action.as<ActionModel::System>()) {
        return c->type == SystemActionType::switchToPreviousWindow ? Scope::window : Scope::application;
    }
    if (const auto* c = action.as<ActionModel::Window>()) {
        return c->type == WindowActionType::closeAll ? Scope::application : Scope::window;
    }
    if (const auto* c = action.as<ActionModel::Semantic>()) {
        return c->type == SemanticActionType::closeAllAppWindows || c->type == SemanticActionType::quitApp ? Scope::application
                                                                                                           : Scope::focus;
    }
    if (const auto* c = action.as<ActionModel::UIElementPress>()) {
        return c->element.role == "AXMenuBarItem" ? Scope::application : Scope::focus;
    }
    if (action.as<ActionModel::OpenURL>() || action.as<ActionModel::LaunchApp>() || action.as<ActionModel::MenuBarItem>() ||
        action.as<ActionModel::None>()) {
        return Scope::application;
    }
    return Scope::focus; // shortcut, ai, scripts, typed text
}

std::optional<std::string> ActionTargetSnapshot::rejected() const {
    std::lock_guard lock(mutex_);
    return rejected_;
}

std::optional<ActionTargetState> ActionTargetSnapshot::read(ActionTargetScope scope) const {
    return readOnMain(environment_, scope);
}

bool ActionTargetSnapshot::reject(const char* key) {
    std::lock_guard lock(mutex_);
    if (!rejected_) rejected_ = key;
    return false;
}

bool ActionTargetSnapshot::accept() {
    std::lock_guard lock(mutex_);
    return !rejected_.has_value();
}

bool ActionTargetSnapshot::validate(const ActionModel& action) {
    {
        std::lock_guard lock(mutex_);
        if (rejected_) return false;
    }
    const ActionTargetScope scope = targetScope(action);
    if (!initial_.alive()) return reject(contextChangedKey);
    const auto current = read(scope);
    if (!current) return reject(contextUnavailableKey);
    if (!current->alive() || current->pid != initial_.pid || current->process != initial_.process) {
        return reject(contextChangedKey);
    }
    if (scope == ActionTargetScope::application) return accept();

    if (!initial_.windowAlive() || !current->windowAlive()) return reject(contextChangedKey);
    if (!initial_.windowReadable || !current->windowReadable) return reject(contextUnavailableKey);
    if (initial_.window != current->window) return reject(contextChangedKey);
    if (scope == ActionTargetScope::window) return initial_.window ? accept() : reject(contextUnavailableKey);

    if (!initial_.focusAlive() || !current->focusAlive()) return reject(contextChangedKey);
    if (!initial_.focusReadable || !current->focusReadable || !initial_.documentReadable || !current->documentReadable) {
        return reject(contextUnavailableKey);
    }
    if (initial_.focus != current->focus) return reject(contextChangedKey);
    if (initial_.document != current->document || initial_.selection != current->selection) {
        return reject(contextChangedKey);
    }
    return accept();
}

} // namespace morvane
