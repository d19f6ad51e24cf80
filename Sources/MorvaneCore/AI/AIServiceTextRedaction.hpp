#pragma once

#include <string>
#include <string_view>

namespace morvane {

// Text an AI service sent back (an error body, a failure message) made safe to show: a service or
// a proxy in front of it may echo the request, Authorization header and all. Bearer and other
// credential values, values named like keys ("x-api-key: …", "api_key": "…"), and key-shaped
// strings (an "sk-" key, a long mix of letters and digits) become "[redacted]". Only ASCII is
// looked at, so the rest of the text, whatever its script, stays as it came.
namespace AIServiceTextRedaction {

inline constexpr std::string_view marker = "[redacted]";

std::string redacted(std::string_view text);

} // namespace AIServiceTextRedaction

} // namespace morvane
