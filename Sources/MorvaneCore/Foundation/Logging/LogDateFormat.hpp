#pragma once

#include <string>

namespace morvane {

// The three date forms of the log, in the local time zone, from wall-clock seconds since 1970.
class LogDateFormat {
public:
    LogDateFormat() = delete;
    // "HH:mm:ss.SSS", the time at the head of every line (milliseconds truncated).
    static std::string lineTime(double wallSeconds);
    // The same appended to `text`, the head of a line being built.
    static void appendLineTime(std::string& text, double wallSeconds);
    // "yyyy-MM-dd", the date in the daily file's name.
    static std::string fileDate(double wallSeconds);
    // "yyyy-MM-dd HH:mm:ss", used in session headers, crash reports and exports.
    static std::string longTime(double wallSeconds);
};

} // namespace morvane
