#include "MorvaneApp/SettingsSessions/ConfigurationEditError.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"

namespace morvane::app {

std::string localizedMessage(ConfigurationEditError error) {
    switch (error) {
    case ConfigurationEditError::conflict: return L10n::tr("config.edit.conflict");
    case ConfigurationEditError::persistenceFailed: return L10n::tr("config.edit.save_failed");
    case ConfigurationEditError::targetRemoved: return L10n::tr("config.edit.target_removed");
    case ConfigurationEditError::busy: return L10n::tr("config.edit.busy");
    case ConfigurationEditError::profileDisabled:
    case ConfigurationEditError::activationChanged: return L10n::tr("config.edit.conflict");
    }
    return L10n::tr("config.edit.save_failed");
}

} // namespace morvane::app
