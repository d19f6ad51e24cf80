/*
 * Wraps the SQLite C calls that open a database file, run plain SQL, and manage statements and
 * transactions. Failures come back as values: an error text from open and execute, a result code
 * or false from a statement. The caller owns the handle from open and passes it to close, while
 * Statement and Transaction only borrow it, so the connection has to outlive both.
 */
#include "MorvaneCore/Storage/LearningDatabase.hpp"

#include <sqlite3.h>

#include <chrono>
#include <system_error>
#include <thread>

namespace morvane::LearningDatabase {

namespace {
// A connection keeps at most 256 KiB of pages in its cache.
constexpr const char* cacheBound = "PRAGMA cache_size=-256;";
} // namespace

namespace fs = std::filesystem;

std::expected<sqlite3*, std::string> open(const fs::path& file, int busyTimeoutMilliseconds) {
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    if (error) return std::unexpected("Unable to create directory: " + error.message());
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK || !db) {
        // SQLite can hand back a handle even when opening fails, and it still has to be closed to
        // free its memory.
        if (db) sqlite3_close_v2(db);
        return std::unexpected("Unable to open " + file.string());
    }
    sqlite3_busy_timeout(db, busyTimeoutMilliseconds);
    // The page cache grows with the file up to its bound (2 MB a connection unless told), and the
    // journal and the usage tables grow with every stroke: over an afternoon each connection's
    // cache crept up. These tables are read a few rows at a time; a small cache serves them.
    sqlite3_exec(db, cacheBound, nullptr, nullptr, nullptr);
    return db;
}

int enableWriteAheadLog(sqlite3* db) {
    int rc = SQLITE_OK;
    for (int attempt = 0; attempt < 5; ++attempt) {
        // The first attempt runs at once, so five attempts sleep four times: 32 ms in total, on
        // top of the connection's own busy time-out.
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(8));
        rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr);
        // Success and errors other than busy or locked end the loop, since waiting would not
        // change them.
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
    }
    return rc;
}

Result execute(sqlite3* db, std::string_view sql) {
    char* message = nullptr;
    // sqlite3_exec needs a terminated string, which a string_view does not promise.
    const std::string text(sql);
    if (sqlite3_exec(db, text.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return {};
    std::string error = message ? message : "Unknown SQLite error";
    // SQLite allocated the message, so it is released with sqlite3_free, after the text has been
    // copied.
    sqlite3_free(message);
    return std::unexpected(std::move(error));
}

void close(sqlite3*& db) {
    if (db) sqlite3_close_v2(db);
    // Clearing the caller's pointer turns a second close into a no-op.
    db = nullptr;
}

bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code error;
    const fs::path left = fs::absolute(a, error).lexically_normal();
    const fs::path right = fs::absolute(b, error).lexically_normal();
    return left == right;
}

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    // With no connection, or SQL that does not compile, stmt_ stays null; isValid then answers
    // false and binds do nothing.
    if (db_ && sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::bind(int index, std::string_view text) {
    // After one failed bind the later ones are skipped, so a chain of binds needs just one check
    // at its end.
    if (bindingsOK_ && stmt_)
        bindingsOK_ = sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) == SQLITE_OK;
    return *this;
}

Statement& Statement::bind(int index, double value) {
    if (bindingsOK_ && stmt_) bindingsOK_ = sqlite3_bind_double(stmt_, index, value) == SQLITE_OK;
    return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
    if (bindingsOK_ && stmt_) bindingsOK_ = sqlite3_bind_int64(stmt_, index, value) == SQLITE_OK;
    return *this;
}

Statement& Statement::bindInt(int index, int value) {
    if (bindingsOK_ && stmt_) bindingsOK_ = sqlite3_bind_int(stmt_, index, value) == SQLITE_OK;
    return *this;
}

int Statement::step() {
    if (!stmt_) return SQLITE_MISUSE;
    // Refuses to run with a value that was not bound, because SQLite would treat that parameter as
    // NULL.
    if (!bindingsOK_) return SQLITE_RANGE;
    return sqlite3_step(stmt_);
}

bool Statement::run() { return step() == SQLITE_DONE; }

void Statement::reset() {
    if (!stmt_) return;
    sqlite3_reset(stmt_);
    // sqlite3_reset keeps the bound values, so they are cleared separately; otherwise a parameter
    // left out next time would reuse the old one.
    sqlite3_clear_bindings(stmt_);
    bindingsOK_ = true;
}

std::string Statement::text(int column) const {
    // The text is fetched before its byte count, because the fetch may convert the value and
    // change its length.
    const auto* bytes = sqlite3_column_text(stmt_, column);
    return bytes ? std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                 : std::string();
}

bool Statement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
double Statement::real(int column) const { return sqlite3_column_double(stmt_, column); }
std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }
int Statement::integer32(int column) const { return sqlite3_column_int(stmt_, column); }

std::string Statement::error(std::string_view what) const {
    return std::string(what) + ": " + (db_ ? sqlite3_errmsg(db_) : "no connection");
}

// open_ is true only if BEGIN succeeded, so a failed start is never rolled back.
Transaction::Transaction(sqlite3* db, std::string_view begin) : db_(db), began_(execute(db, begin)) { open_ = began_.has_value(); }

Transaction::~Transaction() {
    if (open_) (void)execute(db_, "ROLLBACK;");
}

Result Transaction::commit() {
    if (!open_) return began_;
    auto committed = execute(db_, "COMMIT;");
    // A failed COMMIT leaves open_ set, so the caller may try again, and otherwise the destructor
    // rolls back.
    if (committed) open_ = false;
    return committed;
}

} // namespace morvane::LearningDatabase
