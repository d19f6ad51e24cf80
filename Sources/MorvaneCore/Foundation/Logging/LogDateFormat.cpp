#include "MorvaneCore/Foundation/Logging/LogDateFormat.hpp"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <cstring>
#include <ctime>

namespace morvane {
namespace {

struct LocalTime {
    std::tm fields{};
    int milliseconds = 0;
};

// The local time of the last second this thread formatted, and its "HH:mm:ss." text. Converting
// to local time takes the time-zone lock and costs about a microsecond, most of a line's
// formatting; lines come in bursts within one second, so each thread keeps its last one.
struct SecondMemo {
    std::time_t second = -1;
    std::tm fields{};
    std::array<char, 9> clock{};
};

void writeDigits(char* into, int value, int width) {
    for (int i = width - 1; i >= 0; --i, value /= 10) into[i] = static_cast<char>('0' + value % 10);
}

const SecondMemo& secondMemo(std::time_t seconds) {
    thread_local SecondMemo memo;
    if (seconds != memo.second) {
        localtime_r(&seconds, &memo.fields);
        memo.second = seconds;
        writeDigits(&memo.clock[0], memo.fields.tm_hour, 2);
        memo.clock[2] = ':';
        writeDigits(&memo.clock[3], memo.fields.tm_min, 2);
        memo.clock[5] = ':';
        writeDigits(&memo.clock[6], memo.fields.tm_sec, 2);
        memo.clock[8] = '.';
    }
    return memo;
}

int truncatedMilliseconds(double wallSeconds, double whole) {
    int milliseconds = static_cast<int>((wallSeconds - whole) * 1000.0);
    return milliseconds > 999 ? 999 : milliseconds;
}

LocalTime localTime(double wallSeconds) {
    double whole = std::floor(wallSeconds);
    LocalTime result;
    result.milliseconds = truncatedMilliseconds(wallSeconds, whole);
    result.fields = secondMemo(static_cast<std::time_t>(whole)).fields;
    return result;
}

} // namespace

// Formatted by hand: this runs for every log line on the caller's thread, and a general formatter
// costs several times the rest of the line.
void LogDateFormat::writeLineTime(char* into, double wallSeconds) {
    double whole = std::floor(wallSeconds);
    const auto& memo = secondMemo(static_cast<std::time_t>(whole));
    std::memcpy(into, memo.clock.data(), memo.clock.size());
    writeDigits(into + memo.clock.size(), truncatedMilliseconds(wallSeconds, whole), 3);
}

std::string LogDateFormat::lineTime(double wallSeconds) {
    std::string text(lineTimeSize, '\0');
    writeLineTime(text.data(), wallSeconds);
    return text;
}

std::string LogDateFormat::fileDate(double wallSeconds) {
    auto t = localTime(wallSeconds);
    return fmt::format("{:04}-{:02}-{:02}", t.fields.tm_year + 1900, t.fields.tm_mon + 1, t.fields.tm_mday);
}

std::string LogDateFormat::longTime(double wallSeconds) {
    auto t = localTime(wallSeconds);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", t.fields.tm_year + 1900, t.fields.tm_mon + 1,
                       t.fields.tm_mday, t.fields.tm_hour, t.fields.tm_min, t.fields.tm_sec);
}

} // namespace morvane
