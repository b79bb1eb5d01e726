#pragma once

#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <optional>

#include <sys/types.h>

struct sqlite3;
struct sqlite3_stmt;

namespace store {

/// Closes a connection the program opened itself.
struct ConnectionCloser {
    void operator()(sqlite3* db) const;
};
using ConnectionHandle = std::unique_ptr<sqlite3, ConnectionCloser>;

/// Finalizes a prepared statement.
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const;
};
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

/// A failure of the engine: its extended result code and its own text.
struct EngineError {
    int code = 0;
    QString text;
};

/// Opens an existing station file read-write through a file: URI, never creating it,
/// and waits up to 1.5 s for a lock another program holds. Returns null and fills
/// `error` when the engine refuses.
ConnectionHandle openConnection(const QString& path, EngineError& error);

/// The last failure on a connection.
EngineError lastError(sqlite3* db);

/// Prepares one statement; null on failure (see lastError()).
StatementHandle prepare(sqlite3* db, const QString& sql);

/// Binds a value as the program holds it: a null QVariant as NULL, integers as
/// integers, doubles as doubles, bytes as a blob, anything else as UTF-8 text.
void bindValue(sqlite3_stmt* statement, int position, const QVariant& value);

/// A column of the current result row, with the type the file gives it.
QVariant columnValue(sqlite3_stmt* statement, int column);

/// A write transaction that takes the write lock at once and rolls back on every way
/// out unless commit() succeeded.
class WriteTransaction {
public:
    explicit WriteTransaction(sqlite3* db);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    /// Whether BEGIN succeeded; when it did not, error() says why.
    bool begun() const { return m_begun; }
    /// Commits; on failure rolls back and returns false, with error() telling why.
    bool commit();
    const EngineError& error() const { return m_error; }

private:
    sqlite3* m_db;
    bool m_begun = false;
    bool m_done = false;
    EngineError m_error;
};

/// Which file a path names at a moment: its device and inode after following every
/// symbolic link (a link pointed elsewhere, or another file renamed into place, gives
/// another pair). On Windows, the volume's serial number and the file's index.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

/// The identity of the file at `path` now; nothing when there is none.
std::optional<FileIdentity> identityOf(const QString& path);

/// A file's identity with the time of its last change and its size: what tells that
/// its bytes were changed, by any program, in any way.
struct FileState {
    FileIdentity identity;
    qint64 modified = 0; ///< nanoseconds
    qint64 size = 0;
    friend bool operator==(const FileState&, const FileState&) = default;
};
std::optional<FileState> stateOf(const QString& path);

} // namespace store
