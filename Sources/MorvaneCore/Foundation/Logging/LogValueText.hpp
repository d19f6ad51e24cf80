#pragma once

#include <fmt/format.h>

#include <optional>
#include <string>

namespace morvane {

// An optional value as a log line shows it: the value itself, or "nil" when there is none.
template <typename T>
std::string logValueText(const std::optional<T>& value) {
    return value ? fmt::format("{}", *value) : std::string("nil");
}

} // namespace morvane
