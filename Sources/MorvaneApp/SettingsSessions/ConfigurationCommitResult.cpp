/*
 * Translates an edit error by its localization key alone, without passing its payload along.
 */
#include "MorvaneApp/SettingsSessions/ConfigurationCommitResult.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"

namespace morvane::app {

std::string localizedMessage(ConfigurationEditError error) { return L10n::tr(localizationKey(error)); }

} // namespace morvane::app
