#pragma once

#include <string>
#include <string_view>

namespace morvane::platform {

// The system log, through syslog(3) under the ident "fenro" (journald shows it as such).
namespace SystemLog {

enum class Level { debug, info, warning, error, fault };

// The syslog priority of a level: LOG_DEBUG, LOG_INFO, LOG_WARNING, LOG_ERR, LOG_CRIT.
int priority(Level level);
// "[Category] message", the text one entry carries.
std::string entryText(std::string_view category, std::string_view message);
// Thread-safe. The message is passed as data, never as a format.
void write(Level level, std::string_view category, std::string_view message);

} // namespace SystemLog
} // namespace morvane::platform
