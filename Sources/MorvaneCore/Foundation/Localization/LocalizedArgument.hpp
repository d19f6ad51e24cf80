#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace morvane {

// One argument of a printf-style localized format: "%@" takes text, "%d"/"%ld" take integers.
using LocalizedArgument = std::variant<std::string, std::int64_t, double>;

} // namespace morvane
