#pragma once

#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// A formatted localized text. Goes through the list overload of L10n::tr with a const list, which
// is the overload that formats (a non-const list would pick the variadic template again).
inline std::string localizedFormat(std::string_view key, std::initializer_list<LocalizedArgument> arguments) {
    const std::vector<LocalizedArgument> list(arguments);
    return L10n::tr(key, list);
}

} // namespace morvane
