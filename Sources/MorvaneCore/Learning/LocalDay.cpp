#include "MorvaneCore/Learning/LocalDay.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <ctime>
#include <mutex>

namespace morvane::LocalDay {
namespace {

// The C library serialises its time-zone state with a lock of its own that the thread sanitizer
// cannot see; one lock of ours around every conversion keeps the stores' threads visibly ordered.
std::mutex& conversionMutex() {
    static std::mutex mutex;
    return mutex;
}

// Midnight of the calendar date in `fields` moved by `days`; none when the C library cannot
// form it. tm_isdst -1 lets mktime find whether daylight saving is in force at that midnight.
bool midnight(std::tm fields, int days, double& out) {
    std::scoped_lock guard(conversionMutex());
    fields.tm_mday += days;
    fields.tm_hour = 0;
    fields.tm_min = 0;
    fields.tm_sec = 0;
    fields.tm_isdst = -1;
    const std::time_t moved = std::mktime(&fields);
    if (moved == static_cast<std::time_t>(-1)) return false;
    // A zone whose clocks jump over midnight has no 00:00 that day: mktime then gives the first
    // instant after the gap, which is the day's start all the same.
    out = static_cast<double>(moved);
    return true;
}

bool fieldsOf(double seconds, std::tm& fields) {
    if (!std::isfinite(seconds)) return false;
    const std::time_t whole = static_cast<std::time_t>(std::floor(seconds));
    std::scoped_lock guard(conversionMutex());
    return localtime_r(&whole, &fields) != nullptr;
}

} // namespace

double startOfDay(double seconds) {
    std::tm fields{};
    double out = 0;
    if (!fieldsOf(seconds, fields) || !midnight(fields, 0, out)) return seconds;
    return out;
}

double addingDays(double dayStart, int days) {
    std::tm fields{};
    double out = 0;
    // Noon of the day, so that a key stored as midnight lands on its own date in any zone shift.
    if (!fieldsOf(dayStart + 12 * 3600.0, fields) || !midnight(fields, days, out)) return dayStart;
    return out;
}

double movingDays(double seconds, int days) {
    std::tm fields{};
    if (!fieldsOf(seconds, fields)) return seconds;
    const double fraction = seconds - std::floor(seconds);
    fields.tm_mday += days;
    fields.tm_isdst = -1;
    std::time_t moved;
    {
        std::scoped_lock guard(conversionMutex());
        moved = std::mktime(&fields);
    }
    if (moved == static_cast<std::time_t>(-1)) return seconds;
    return static_cast<double>(moved) + fraction;
}

double windowStart(double now, long long days) {
    const long long span = std::clamp<long long>(days, 1, INT_MAX / 2);
    return addingDays(startOfDay(now), static_cast<int>(1 - span));
}

} // namespace morvane::LocalDay
