/*
 * Resolves a profile, looks up the rule bound to an action in it and passes both to
 * RuleEditorLauncher, which makes the editor.
 */
#include "MorvaneApp/UI/Settings/Services/GestureBindingEditor.hpp"

#include "MorvaneApp/UI/Settings/Editor/RuleEditorLauncher.hpp"

namespace morvane::app {

std::unique_ptr<GestureActionEditor> makeRuleEditor(const GestureBindingCoordinator& coordinator, const std::shared_ptr<AppState>& state,
                                                    const ActionModel& action, const std::optional<UUID>& profileID, bool autoEnableOnSave,
                                                    std::optional<double> availableScreenHeight, QWidget* parent) {
    const auto profile = coordinator.resolveProfile(profileID);
    // Callers must be ready for null, which a missing state gives too.
    if (!profile || !state) return nullptr;
    const auto binding = GestureBindingCoordinator::bindingState(*profile, action);
    RuleEditorLauncher::Request request;
    request.profileID = profile->id;
    // An action without a rule leaves request.rule at its default; the locked action is set either
    // way.
    if (const auto* rule = binding.rule()) request.rule = *rule;
    request.lockedAction = action;
    request.lockAction = true;
    request.autoEnableOnSave = autoEnableOnSave;
    request.availableScreenHeight = availableScreenHeight;
    return RuleEditorLauncher::make(state, request, parent);
}

} // namespace morvane::app
