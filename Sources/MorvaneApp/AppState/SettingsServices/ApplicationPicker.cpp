/*
 * Runs an application chooser for a screen and hands its outcome back. start() marks the run with
 * a fresh token, and the completion compares that token with the shared state, which it holds
 * weakly, so an answer to a replaced, cancelled or destroyed request is dropped.
 */
#include "MorvaneApp/AppState/SettingsServices/ApplicationPicker.hpp"

#include "Platform/Host/MainLoop.hpp"

#include <utility>

namespace morvane::app {

ApplicationPickerRequest::ApplicationPickerRequest() = default;

ApplicationPickerRequest::~ApplicationPickerRequest() {
    state_->token.reset();
    if (auto operation = std::exchange(state_->operation, std::nullopt); operation && operation->cancel) {
        // Not in place: the chooser's own completion may run from its cancel and must find no
        // request.
        platform::MainLoop::shared().post([run = std::move(operation->cancel)] { run(); });
    }
}

void ApplicationPickerRequest::start(const ApplicationPickerClient& client, HostWindowID parent, const std::string& title,
                                     std::function<void(ApplicationPickerOutcome)> completion) {
    state_->token.reset();
    // The old token is already cleared here, so a completion run from inside this cancel finds no
    // match.
    if (auto previous = std::exchange(state_->operation, std::nullopt); previous && previous->cancel) previous->cancel();
    const UUID token = UUID::random();
    state_->token = token;
    auto finished = std::make_shared<bool>(false);
    if (!client.present) {
        state_->token.reset();
        if (completion) completion(ApplicationPickerOutcome::cancelled());
        return;
    }
    std::weak_ptr<State> weak = state_;
    auto operation = client.present(parent, title, [weak, token, finished, completion](ApplicationPickerOutcome outcome) {
        const auto state = weak.lock();
        if (!state || state->token != token) return;
        *finished = true;
        state->token.reset();
        state->operation.reset();
        if (completion) completion(std::move(outcome));
    });
    // present() may answer before it returns; the token is then gone and there is nothing to
    // store. If the token changed without an answer, another start() or a cancel() ran meanwhile,
    // and the new chooser is closed.
    if (state_->token == token) {
        state_->operation = std::move(operation);
    } else if (!*finished && operation.cancel) {
        operation.cancel();
    }
}

void ApplicationPickerRequest::cancel() {
    state_->token.reset();
    if (auto operation = std::exchange(state_->operation, std::nullopt); operation && operation->cancel) operation->cancel();
}

} // namespace morvane::app
