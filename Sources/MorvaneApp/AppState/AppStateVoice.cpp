/*
 * Shows the progress and results of voice control as toasts. One observer is registered, at most
 * once, when services and voice control are enabled and the listening service offers state
 * updates. Each update then picks the toast call from the kind of state it carries.
 */
#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneApp/AppState/ActionResultTexts.hpp"

#include <type_traits>

namespace morvane::app {

void AppState::bindVoiceStateCallback() {
    if (!servicesEnabled() || hasBoundVoiceStateCallback || !lastAppliedConfiguration.voice.isEnabled) return;
    if (!listening() || !listening()->observeVoiceState) return;
    // Set before registering, so an update or a repeated call during registration cannot bind a
    // second observer.
    hasBoundVoiceStateCallback = true;
    listening()->observeVoiceState([weak = weak_from_this()](const VoiceControlState& state) {
        const auto self = weak.lock();
        if (!self) return;
        ToastWindow& toast = *self->windows().toast;
        // Settings are looked up at each update, so switching the voice HUD off later takes effect
        // without rebinding: the next update dismisses the toast.
        const auto& voice = self->lastAppliedConfiguration.voice;
        if (!self->isEnabled || !voice.isEnabled || !voice.showVoiceHUD) return toast.dismiss();
        std::visit(
            [&toast](const auto& c) {
                using Case = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<Case, VoiceControlState::Listening>) {
                    toast.showListening(c.partialText);
                } else if constexpr (std::is_same_v<Case, VoiceControlState::Executing>) {
                    toast.showExecuting(c.description);
                } else if constexpr (std::is_same_v<Case, VoiceControlState::Finished>) {
                    toast.showResult(c.description, c.verified);
                } else if constexpr (std::is_same_v<Case, VoiceControlState::Ignored>) {
                    toast.showIgnored(c.message);
                } else if constexpr (std::is_same_v<Case, VoiceControlState::Error>) {
                    // A command that ran and failed reports the action's result.
                    toast.showError(presentedActionError(c.message));
                } else {
                    // Any state not named above clears the toast.
                    toast.dismiss();
                }
            },
            state.value);
    });
}

} // namespace morvane::app
