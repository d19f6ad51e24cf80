#include "MorvaneApp/SettingsSessions/ConfigurationEditError.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"

namespace morvane::app {

std::string_view localizationKey(ConfigurationEditError error) {
    switch (error) {
    case ConfigurationEditError::conflict: return "config.edit.conflict";
    case ConfigurationEditError::persistenceFailed: return "config.edit.save_failed";
    case ConfigurationEditError::targetRemoved: return "config.edit.target_removed";
    case ConfigurationEditError::profileDisabled: return "click_teach.profile_disabled";
    case ConfigurationEditError::activationChanged: return "click_teach.activation_changed";
    case ConfigurationEditError::busy: return "config.edit.busy";
    case ConfigurationEditError::invalidApplication: return "config.edit.invalid_application";
    case ConfigurationEditError::actionRequired: return "click_teach.bind.unknown";
    case ConfigurationEditError::duplicateTrigger: return "gestures.editor.duplicate_trigger";
    }
    return "config.edit.save_failed";
}

std::string localizedMessage(ConfigurationEditError error) { return L10n::tr(localizationKey(error)); }

} // namespace morvane::app
