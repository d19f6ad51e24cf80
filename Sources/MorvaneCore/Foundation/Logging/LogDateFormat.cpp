#include "MorvaneCore/Foundation/Logging/LogDateFormat.hpp"

#include <fmt/format.h>

#include <cmath>
#include <ctime>

namespace morvane {
namespace {

struct LocalTime {
    std::tm fields{};
    int milliseconds = 0;
};

LocalTime localTime(double wallSeconds) {
    double whole = std::floor(wallSeconds);
    LocalTime result;
    result.milliseconds = static_cast<int>((wallSeconds - whole) * 1000.0);
    if (result.milliseconds > 999) result.milliseconds = 999;
    // Converting to local time takes the time-zone lock and costs about a microsecond, most of a
    // line's formatting; lines come in bursts within one second, so each thread keeps its last one.
    thread_local std::time_t cachedSecond = -1;
    thread_local std::tm cachedFields{};
    std::time_t seconds = static_cast<std::time_t>(whole);
    if (seconds != cachedSecond) {
        localtime_r(&seconds, &cachedFields);
        cachedSecond = seconds;
    }
    result.fields = cachedFields;
    return result;
}

void appendDigits(std::string& text, int value, int width) {
    char digits[4];
    for (int i = width - 1; i >= 0; --i, value /= 10) digits[i] = static_cast<char>('0' + value % 10);
    text.append(digits, static_cast<std::size_t>(width));
}

} // namespace

// Formatted by hand: this runs for every log line on the caller's thread, and a general formatter
// costs several times the rest of the line.
std::string LogDateFormat::lineTime(double wallSeconds) {
    auto t = localTime(wallSeconds);
    std::string text;
    text.reserve(12);
    appendDigits(text, t.fields.tm_hour, 2);
    text += ':';
    appendDigits(text, t.fields.tm_min, 2);
    text += ':';
    appendDigits(text, t.fields.tm_sec, 2);
    text += '.';
    appendDigits(text, t.milliseconds, 3);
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
