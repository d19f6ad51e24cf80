/*
 * Sends levelled, categorised messages to syslog: write opens the log on first use, builds the
 * text with entryText and picks the syslog priority from the level.
 */
#include "Platform/Host/SystemLog.hpp"

#include <mutex>
#include <syslog.h>

namespace morvane::platform::SystemLog {

int priority(Level level) {
    switch (level) {
    case Level::debug: return LOG_DEBUG;
    case Level::info: return LOG_INFO;
    case Level::warning: return LOG_WARNING;
    case Level::error: return LOG_ERR;
    case Level::fault: return LOG_CRIT;
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return LOG_NOTICE;
}

std::string entryText(std::string_view category, std::string_view message) {
    std::string text;
    // The 3 covers two brackets and a space: "net" and "down" need 3 + 4 + 3 = 10 characters.
    text.reserve(category.size() + message.size() + 3);
    text += '[';
    text += category;
    text += "] ";
    text += message;
    return text;
}

void write(Level level, std::string_view category, std::string_view message) {
    static std::once_flag opened;
    // openlog keeps the pointer: the ident must be static storage.
    std::call_once(opened, [] { ::openlog("fenro", LOG_PID, LOG_USER); });
    std::string text = entryText(category, message);
    ::syslog(priority(level), "%s", text.c_str());
}

} // namespace morvane::platform::SystemLog
