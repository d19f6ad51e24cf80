#include "MorvaneCore/Foundation/Localization/L10n.hpp"

namespace morvane {

// Placeholder until the text tables exist: a key found nowhere yields the key itself.
std::string L10n::tr(std::string_view key) { return std::string(key); }

std::string L10n::tr(std::string_view key, const std::vector<LocalizedArgument>&) { return std::string(key); }

} // namespace morvane
