#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"

namespace morvane {

std::string L10n::tr(std::string_view key) { return LocalizationManager::shared().tr(key); }

std::string L10n::tr(std::string_view key, const std::vector<LocalizedArgument>& arguments) {
    return LocalizationManager::shared().tr(key, arguments);
}

std::string L10n::countKey(std::string_view key, std::int64_t count) {
    std::string one = std::string(key) + "_one";
    if (count == 1 && tr(one) != one) return one;
    return std::string(key);
}

} // namespace morvane
