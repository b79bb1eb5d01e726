// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The station file on its own: the table's definition, the handle on a file, the reasons
// of its failures in Portuguese, the creation of a new file that never replaces one, and
// the writing of rows. Plain C++ over SQLite, no Qt: the program, the Access conversion
// and quelvar-db all use it.

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace store::stationfile {

/// The station table and its columns, in the order the program and the files keep them.
inline constexpr std::string_view table = "quelvar";
inline constexpr std::array<std::string_view, 5> columns = {"nome", "posto", "rio", "area", "vazao"};

/// The statements that make the table of a new file: the five columns without a key,
/// and the index on nome that every lookup of a set uses.
inline constexpr const char* schema =
    "CREATE TABLE quelvar (nome TEXT, posto TEXT, rio TEXT, area REAL, vazao REAL);"
    "CREATE INDEX quelvar_nome ON quelvar (nome);";

/// The statement that adds one row, its values in the order of `columns`.
inline constexpr const char* insertStatement = "INSERT INTO quelvar (nome, posto, rio, area, vazao) VALUES (?, ?, ?, ?, ?)";

/// How long a handle waits for a lock another program holds before it gives up.
inline constexpr int busyTimeoutMs = 1500;

/// Closes a handle (sqlite3_close_v2: statements still open do not keep it from closing).
struct Closer {
    void operator()(sqlite3* db) const;
};
using Handle = std::unique_ptr<sqlite3, Closer>;

/// Finalizes a prepared statement.
struct Finalizer {
    void operator()(sqlite3_stmt* statement) const;
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalizer>;

/// A failure of the engine: its extended result code, the system's error number behind
/// it (0 when none), and the engine's own text.
struct Failure {
    int code = 0;
    int systemError = 0;
    std::string text;
};

/// The last failure on `db`; a null `db` is the engine out of memory.
Failure failureOf(sqlite3* db);

/// Opens the file `name` (UTF-8; a file: URI when `flags` has SQLITE_OPEN_URI) with
/// extended result codes and the busy timeout. Returns null and fills `failure` when
/// the engine refuses.
Handle open(const std::string& name, int flags, Failure& failure);

/// Closes `db` at once; false, with `failure` filled, when the engine could not.
bool close(Handle& db, Failure& failure);

/// Prepares one statement; null and `failure` filled on failure.
Statement prepare(sqlite3* db, std::string_view sql, Failure& failure);

/// Runs statements that return no rows; false and `failure` filled on failure.
bool exec(sqlite3* db, const char* sql, Failure& failure);

/// The reason of a failure of the engine in words a user understands: from its extended
/// result code, or from the system's error number behind it (a full disk); else the
/// engine's own text. One wording per cause, for the program and the tool alike.
std::string engineReason(int extendedCode, int systemError, std::string_view engineText);
std::string engineReason(const Failure& failure);

/// The reason of a failed system call's error number, in Portuguese where it is one a
/// user meets (a missing folder, no permission, a full disk); else the system's own text.
std::string systemReason(int error);

/// A write transaction that takes the write lock at once and rolls back on every way
/// out unless commit() succeeded.
class Transaction {
public:
    explicit Transaction(sqlite3* db) : m_db(db) {}
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    bool begin(Failure& failure);
    /// Commits; on failure rolls back and returns false.
    bool commit(Failure& failure);

private:
    sqlite3* m_db;
    bool m_open = false;
};

/// One value as it is written: NULL, a number or a text (UTF-8).
using Cell = std::variant<std::monostate, double, std::string_view>;

/// A text or NULL, a number or NULL.
inline Cell cell(const std::optional<std::string>& text)
{
    return text ? Cell(std::string_view(*text)) : Cell();
}
inline Cell cell(std::optional<double> number)
{
    return number ? Cell(*number) : Cell();
}

/// One station row as it is written, its values in the order of `columns`.
using Row = std::array<Cell, columns.size()>;

/// The adding of rows to table "quelvar" of an open file, inside a Transaction the
/// caller holds: the statement is prepared once, every bind and every step is checked (a
/// value the engine refuses to bind fails the row, never stored as NULL).
class RowWriter {
public:
    /// Prepares the statement.
    bool prepare(sqlite3* db, Failure& failure);
    /// Adds one row. Its texts need only outlive the call.
    bool add(const Row& row, Failure& failure);

private:
    sqlite3* m_db = nullptr;
    Statement m_insert;
};

/// How the creation of a new file ended; each caller words it its own way.
struct Creation {
    enum class Step {
        Done,      ///< the file is at its path, complete and on the disk
        Invalid,   ///< the path names no file
        Exists,    ///< something is at the path already; nothing was changed
        Temporary, ///< no file could be made beside the path (`error`)
        Fill,      ///< the engine failed while the file was built (`failure`, or `message`)
        Close,     ///< the engine could not close the new file (`failure`)
        Sync,      ///< the new file could not be flushed to the disk (`error`)
        Link,      ///< the new file could not take its name (`error`)
    };
    Step step = Step::Done;
    int error = 0;
    Failure failure;
    std::string message; ///< the filler's own words, when it gave some
    std::string folder;  ///< the folder the file goes into
};

/// Builds the content of a new file through the handle given: returns false and fills
/// either the failure or its own message (for a failure that is not the engine's).
using Filler = std::function<bool(sqlite3* db, Failure& failure, std::string& message)>;

/// The hidden name under which the new file is built in `folder`: the attempt-th try.
using TemporaryName = std::function<std::string(const std::string& folder, int attempt)>;

/// A new station file built under a hidden name beside its target (`name`, by default
/// ".NAME.PID.N.tmp"): its schema and whatever `fill` writes in one transaction, closed
/// and flushed to the disk. Removed, with its journal, when this goes out of scope
/// unless placed or released.
class NewFile {
public:
    NewFile() = default;
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    /// Builds the file for `target`; step Done when it is complete and on the disk.
    Creation build(const std::string& target, const Filler& fill = {}, const TemporaryName& name = {});
    /// Gives the built file the name `target` unless something is there (step Exists),
    /// then flushes the folder.
    Creation place(const std::string& target);
    /// Where the file is while it has no name of its own; empty before build().
    const std::string& path() const { return m_path; }
    /// Keeps the file from being removed (it was given its name some other way).
    void release() { m_path.clear(); }

private:
    std::string m_path;
};

/// Creates a new station file at `path` and never replaces anything there: NewFile's
/// build(), then place(). On any failure nothing is left behind.
Creation create(const std::string& path, const Filler& fill = {}, const TemporaryName& name = {});

/// Flushes the folder that holds `path`, so that a name just given stays after a crash.
void syncFolder(const std::string& path);

/// Flushes the file at `path` to the disk. 0 or the system's error number.
int syncFile(const std::string& path);

/// Removes a file the engine wrote and what it may have left beside it (its journal).
void removeWithJournal(const std::string& path);

/// Creates an empty station database at `path` (create() without rows), the quelvar-db
/// and first-run creation: an error message in Portuguese, empty on success.
std::string createDatabase(const std::string& path);

} // namespace store::stationfile
