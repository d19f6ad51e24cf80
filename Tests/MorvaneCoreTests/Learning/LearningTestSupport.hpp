#pragma once

#include "MorvaneCore/Configuration/AppProfile.hpp"
#include "MorvaneCoreTests/Storage/Support/StorageTestSupport.hpp"
#include "Support/StrokeRule.hpp"

#include <sqlite3.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

namespace morvane::testing {

// Sets the process's time zone for the scope (days of the learning stores are local days).
class TimeZoneScope {
public:
    explicit TimeZoneScope(const char* zone) {
        if (const char* old = std::getenv("TZ")) previous_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZoneScope() {
        if (previous_) {
            ::setenv("TZ", previous_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    TimeZoneScope(const TimeZoneScope&) = delete;
    TimeZoneScope& operator=(const TimeZoneScope&) = delete;

private:
    std::optional<std::string> previous_;
};

// Seconds since 1970 of a local wall-clock time in the current zone.
inline double localTime(int year, int month, int day, int hour, int minute = 0, int second = 0) {
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = -1;
    return static_cast<double>(std::mktime(&fields));
}

// The first column of the first row as an integer (none when there is no row).
inline std::optional<long long> sqliteInteger(const std::filesystem::path& database, const std::string& sql) {
    auto text = sqliteQuery(database, sql);
    if (!text) return std::nullopt;
    return std::stoll(*text);
}

// Runs statements on a connection of the test's own.
inline bool sqliteExecute(const std::filesystem::path& database, const std::string& sql) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK &&
              sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close_v2(db);
    return ok;
}

// A profile of `bundle` ("*": the global one) holding `rules`.
inline AppProfile profileOf(std::string bundle, std::vector<GestureRule> rules) {
    AppProfile out;
    out.id = UUID::random();
    out.appName = bundle;
    out.bundleIdentifier = std::move(bundle);
    out.rules = std::move(rules);
    return out;
}

} // namespace morvane::testing
