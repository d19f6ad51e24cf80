#pragma once

#include "MorvaneCore/Foundation/Localization/LocalizedArgument.hpp"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace morvane::SafeLocalizedFormat {

// The template unchanged when no argument is given; otherwise the sanitised template formatted over
// the arguments by our own printf-style formatter ("%@" takes any argument).
std::string format(std::string_view templateText, std::span<const LocalizedArgument> arguments);

// Turns every conversion that would read past `argumentCount` arguments, and every "%" that starts
// no conversion, into literal text, so the result never reads a missing argument. Logs each
// neutralised conversion.
std::string sanitizeTemplate(std::string_view templateText, std::size_t argumentCount);

// "%%" → "%": the literal form of a text that is shown without being formatted.
std::string unescapePercents(std::string_view text);

} // namespace morvane::SafeLocalizedFormat
