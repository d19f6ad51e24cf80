#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"

namespace morvane {

std::string L10n::tr(std::string_view key) { return LocalizationManager::shared().tr(key); }

std::string L10n::tr(std::string_view key, const std::vector<LocalizedArgument>& arguments) {
    return LocalizationManager::shared().tr(key, arguments);
}

} // namespace morvane
