/*
 * Storage tests get scratch folders, whole-file reads and writes, a one-shot SQLite query and a
 * credential vault here. The file and database helpers keep no state between calls and close what
 * they open before returning. Only the vault holds state, which the callbacks it hands out share.
 */
#pragma once

#include "MorvaneCore/Foundation/Identity/UUID.hpp"
#include "MorvaneCore/Storage/ConfigurationStoreEnvironment.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace morvane::testing {

// A fresh folder in the test process's own folder.
inline std::filesystem::path freshDirectory(std::string_view label) {
    // The random suffix keeps two calls with the same label in separate folders.
    auto path = RuntimeStorage::testDirectory() / (std::string(label) + "-" + UUID::random().uuidString());
    std::filesystem::create_directories(path);
    return path;
}

// A file that cannot be opened reads as an empty string, just like an empty file.
inline std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs one statement on its own connection; gives the first column of the first row as text.
inline std::optional<std::string> sqliteQuery(const std::filesystem::path& database, const std::string& sql) {
    sqlite3* db = nullptr;
    std::optional<std::string> result;
    // Without the create flag, a missing database gives nullopt and no new file.
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        // An UPDATE takes effect but yields no row, so it also gives nullopt.
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
            // SQL NULL leaves the result empty; text is copied now because finalizing frees it.
            if (const auto* text = sqlite3_column_text(stmt, 0)) result = reinterpret_cast<const char*>(text);
        }
        sqlite3_finalize(stmt);
    }
    // A failed open can still leave a handle to release.
    sqlite3_close_v2(db);
    return result;
}

// An in-memory credential vault.
struct MemoryCredentials {
    std::mutex mutex;
    std::map<std::string, std::string> items;
    bool refuseStaging = false;

    // The callbacks capture this object, so it must outlive the client.
    AICredentialClient client() {
        return {[this](const std::string& reference) -> std::optional<std::string> {
                    std::scoped_lock guard(mutex);
                    auto found = items.find(reference);
                    return found == items.end() ? std::nullopt : std::optional(found->second);
                },
                [this](const std::string& key) -> std::optional<std::string> {
                    std::scoped_lock guard(mutex);
                    if (refuseStaging) return std::nullopt;
                    // Staging one key twice gives two references, each removed separately.
                    const std::string reference = UUID::random().uuidString();
                    items[reference] = key;
                    return reference;
                },
                [this](const std::string& reference) {
                    std::scoped_lock guard(mutex);
                    items.erase(reference);
                    return true;
                }};
    }
};

} // namespace morvane::testing
