#pragma once

#include <fmt/compile.h>
#include <fmt/format.h>

#include <optional>
#include <string>

namespace morvane {

// An optional value as a log line shows it: the value itself, or "nil" when there is none. The
// format is compiled: a press writes several of these.
template <typename T>
std::string logValueText(const std::optional<T>& value) {
    return value ? fmt::format(FMT_COMPILE("{}"), *value) : std::string("nil");
}

} // namespace morvane
