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
    std::time_t seconds = static_cast<std::time_t>(whole);
    localtime_r(&seconds, &result.fields);
    return result;
}

} // namespace

std::string LogDateFormat::lineTime(double wallSeconds) {
    auto t = localTime(wallSeconds);
    return fmt::format("{:02}:{:02}:{:02}.{:03}", t.fields.tm_hour, t.fields.tm_min, t.fields.tm_sec, t.milliseconds);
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
