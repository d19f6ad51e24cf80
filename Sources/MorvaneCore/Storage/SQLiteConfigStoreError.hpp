#pragma once

#include <string>

namespace morvane {

// A failure of the configuration database or of the payload it holds.
struct SQLiteConfigStoreError {
    enum class Kind {
        message,           // a database failure; `text` says which step, `sqliteCode` what SQLite reported
        unsupportedSchema, // the row was written in a schema version this build does not accept
        decoding,          // the payload is not a configuration this build can read (or write)
        conflict,          // the stored row is no longer the one this process last read or wrote
    };

    Kind kind = Kind::message;
    std::string text;
    // SQLite's extended result code of the failing call; 0 when the failure is not SQLite's.
    int sqliteCode = 0;

    static SQLiteConfigStoreError message(std::string text, int sqliteCode = 0) {
        return {Kind::message, std::move(text), sqliteCode};
    }
    static SQLiteConfigStoreError unsupportedSchema() { return {Kind::unsupportedSchema, {}, 0}; }
    static SQLiteConfigStoreError decoding(std::string text) { return {Kind::decoding, std::move(text), 0}; }
    static SQLiteConfigStoreError conflict() { return {Kind::conflict, {}, 0}; }

    std::string description() const;
    // The file itself is damaged (not a database, or a corrupt page): the only failures for which
    // setting the file aside is right. Busy, locked, I/O, permission and payload failures are not.
    bool isCorruption() const;
    // Another connection (another program) holds the database's write lock past the wait.
    bool isBusy() const;
    // The disk or the quota has no room for the write.
    bool isDiskFull() const;

    bool operator==(const SQLiteConfigStoreError&) const = default;
};

} // namespace morvane
