#pragma once

namespace morvane {

// Calendar days in the user's current time zone, read at the moment of each call (a change of
// zone or a daylight-saving shift moves later keys, never stored ones). A day is keyed by the
// instant of its local midnight in seconds since 1970.
namespace LocalDay {

// The start of the local day that contains `seconds`.
double startOfDay(double seconds);
// The start of the day `days` calendar days after the day of `dayStart` (negative: before). A
// day across a daylight-saving change is 23 or 25 hours long; the result is still a midnight.
double addingDays(double dayStart, int days);
// The same local time of day `days` calendar days later (negative: earlier); `seconds` itself
// when the calendar cannot form that date.
double movingDays(double seconds, int days);
// The start of the oldest day of a window of `days` days (at least 1) that ends today: a day key
// is inside the window when it is at or after this.
double windowStart(double now, long long days);

} // namespace LocalDay

} // namespace morvane
