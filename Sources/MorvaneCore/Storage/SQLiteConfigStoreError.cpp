/*
 * Turns a stored failure into display text and sorts database failures by SQLite's primary result
 * code, so that callers can tell damage, contention and lack of space apart.
 */
#include "MorvaneCore/Storage/SQLiteConfigStoreError.hpp"

#include <sqlite3.h>

namespace morvane {

std::string SQLiteConfigStoreError::description() const {
    if (kind == Kind::unsupportedSchema) return "Unsupported configuration schema";
    if (kind == Kind::conflict) return "The stored configuration was changed by another process";
    return text;
}

bool SQLiteConfigStoreError::isCorruption() const {
    // The low byte of an extended code is its primary code: SQLITE_BUSY_SNAPSHOT (517) masks to
    // SQLITE_BUSY (5).
    const int primary = sqliteCode & 0xff;
    return kind == Kind::message && (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB);
}

bool SQLiteConfigStoreError::isBusy() const {
    const int primary = sqliteCode & 0xff;
    return kind == Kind::message && (primary == SQLITE_BUSY || primary == SQLITE_LOCKED);
}

bool SQLiteConfigStoreError::isDiskFull() const { return kind == Kind::message && (sqliteCode & 0xff) == SQLITE_FULL; }

} // namespace morvane
