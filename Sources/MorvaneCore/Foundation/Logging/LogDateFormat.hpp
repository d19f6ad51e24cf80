#pragma once

#include <cstddef>
#include <string>

namespace morvane {

// The three date forms of the log, in the local time zone, from wall-clock seconds since 1970.
class LogDateFormat {
public:
    LogDateFormat() = delete;
    // "HH:mm:ss.SSS", the time at the head of every line (milliseconds truncated).
    static std::string lineTime(double wallSeconds);
    // The same written to `into`, which has room for its lineTimeSize characters: the head of a
    // line being built.
    static constexpr std::size_t lineTimeSize = 12;
    static void writeLineTime(char* into, double wallSeconds);
    // "yyyy-MM-dd", the date in the daily file's name.
    static std::string fileDate(double wallSeconds);
    // "yyyy-MM-dd HH:mm:ss", used in session headers, crash reports and exports.
    static std::string longTime(double wallSeconds);
};

} // namespace morvane
