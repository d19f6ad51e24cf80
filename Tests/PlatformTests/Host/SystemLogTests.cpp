/*
 * Checks how levels become syslog priorities, how an entry's text is put together, and that a
 * message full of percent signs can be written.
 */
#include "Platform/Host/SystemLog.hpp"

#include <gtest/gtest.h>

#include <syslog.h>

namespace SystemLog = morvane::platform::SystemLog;

TEST(SystemLogTest, LevelsMapToPrioritiesAndTheEntryNamesItsCategory) {
    using Level = SystemLog::Level;
    // Syslog numbers fall as severity rises, so fault gets a lower number than error.
    const std::pair<Level, int> table[] = {
        {Level::debug, LOG_DEBUG}, {Level::info, LOG_INFO}, {Level::warning, LOG_WARNING},
        {Level::error, LOG_ERR},   {Level::fault, LOG_CRIT},
    };
    for (auto [level, priority] : table) EXPECT_EQ(SystemLog::priority(level), priority);
    EXPECT_EQ(SystemLog::entryText("EventTap", "tap enabled"), "[EventTap] tap enabled");
    // Format directives in the message are text, not directives.
    SystemLog::write(Level::debug, "Test", "100% %s %n done");
}
