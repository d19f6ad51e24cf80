#include "MorvaneCore/Storage/SQLiteConfigStoreError.hpp"

#include <sqlite3.h>

namespace morvane {

std::string SQLiteConfigStoreError::description() const {
    if (kind == Kind::unsupportedSchema) return "Unsupported configuration schema";
    return text;
}

bool SQLiteConfigStoreError::isCorruption() const {
    const int primary = sqliteCode & 0xff;
    return kind == Kind::message && (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB);
}

} // namespace morvane
