/*
 * Forwards lookups to the process-wide manager and picks singular variants of a key by probing it:
 * a lookup that gives back its own key counts as no text.
 */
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

std::string L10n::countKey(std::string_view key, std::int64_t first, std::int64_t second) {
    if (first != 1 && second != 1) return std::string(key);
    // The early return leaves at least one count equal to 1, so counts 3 and 1 reach "_one_second"
    // and 1 and 1 reach "_one_both".
    std::string variant = std::string(key) + (first != 1 ? "_one_second" : second != 1 ? "_one_first" : "_one_both");
    if (tr(variant) != variant) return variant;
    return std::string(key);
}

} // namespace morvane
