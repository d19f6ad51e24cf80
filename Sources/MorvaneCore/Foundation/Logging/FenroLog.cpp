#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"

#include <cstdio>

namespace morvane {

// Placeholder writer until the ring, the system log and the daily file are in place.
void FenroLog::log(Level level, std::string_view category, std::string_view message) {
    static const char* names[] = {"DEBUG", "INFO ", "WARN ", "ERROR", "FAULT"};
    std::fprintf(stderr, "[%s] [%.*s] %.*s\n", names[static_cast<int>(level)], static_cast<int>(category.size()),
                 category.data(), static_cast<int>(message.size()), message.data());
}

} // namespace morvane
