#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace morvane {

// What the learning stores share of SQLite: each keeps one connection of its own to the
// configuration database file, in WAL mode, and binds every value it puts into a statement.
namespace LearningDatabase {

using Result = std::expected<void, std::string>;

// Creates the folder, opens the file read-write (creating it) in serialized mode and sets the
// busy time-out. The error names what failed.
std::expected<sqlite3*, std::string> open(const std::filesystem::path& file, int busyTimeoutMilliseconds);
// Five attempts 8 ms apart while another connection holds the file; the answer of the last try.
int enableWriteAheadLog(sqlite3* db);
// One statement text without parameters or rows; the error is SQLite's text.
Result execute(sqlite3* db, std::string_view sql);
void close(sqlite3*& db);

// The two paths name the same file once made absolute and lexically normal ("a/./b" is "a/b").
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// A prepared statement, finalized when it goes. Binding indexes start at 1; texts are copied.
class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool isValid() const { return stmt_ != nullptr; }
    // Every bind answers false once one failed; the failure stays until reset.
    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, double value);
    Statement& bind(int index, std::int64_t value);
    Statement& bindInt(int index, int value);
    bool bindingsOK() const { return bindingsOK_; }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    // Steps once and requires done.
    bool run();
    void reset();

    std::string text(int column) const; // NULL reads as empty
    bool isNull(int column) const;
    double real(int column) const;
    std::int64_t integer(int column) const;
    int integer32(int column) const;

    // "<what>: <SQLite's message>".
    std::string error(std::string_view what) const;

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    bool bindingsOK_ = true;
};

// "BEGIN IMMEDIATE TRANSACTION;" at construction; "ROLLBACK;" at destruction unless committed.
class Transaction {
public:
    explicit Transaction(sqlite3* db, std::string_view begin = "BEGIN IMMEDIATE TRANSACTION;");
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    const Result& began() const { return began_; }
    Result commit();

private:
    sqlite3* db_;
    Result began_;
    bool open_ = false;
};

} // namespace LearningDatabase

} // namespace morvane
