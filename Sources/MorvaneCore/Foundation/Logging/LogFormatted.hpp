#pragma once

#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <string_view>
#include <utility>

namespace morvane {

// Formats a message into a buffer on the stack and logs it: the lines a click writes cost no heap
// block for their message. `format` is a compiled format string (FMT_COMPILE), which writes the same
// text as the run-time one without reading the format at every call.
template <typename Format, typename... Args>
void logFormatted(FenroLog::Level level, std::string_view category, const Format& format, Args&&... args) {
    fmt::basic_memory_buffer<char, 256> message;
    fmt::format_to(fmt::appender(message), format, std::forward<Args>(args)...);
    FenroLog::log(level, category, std::string_view(message.data(), message.size()));
}

} // namespace morvane
