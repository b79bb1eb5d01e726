// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/stationfile.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <optional>

#include <sys/types.h>

struct sqlite3;
struct sqlite3_stmt;

namespace store {

/// Closes a connection the program opened itself: the station file's handle.
using ConnectionCloser = stationfile::Closer;
using ConnectionHandle = stationfile::Handle;

/// Finalizes a prepared statement.
using StatementFinalizer = stationfile::Finalizer;
using StatementHandle = stationfile::Statement;

/// A failure of the engine: its extended result code and its own text.
struct EngineError {
    int code = 0;
    QString text;
};

/// Opens an existing station file read-write through a file: URI, never creating it,
/// and waits up to stationfile::busyTimeoutMs for a lock another program holds. Returns null and fills
/// `error` when the engine refuses.
ConnectionHandle openConnection(const QString& path, EngineError& error);

/// The last failure on a connection.
EngineError lastError(sqlite3* db);

/// Prepares one statement; null on failure (see lastError()).
StatementHandle prepare(sqlite3* db, const QString& sql);

/// A text the file holds whose bytes are not UTF-8 (another program wrote them so): kept
/// byte for byte, so that a write can name its row by what the row holds; shown, and
/// converted to QString, with U+FFFD for the bytes that are not UTF-8.
struct RawText {
    QByteArray bytes;
    friend bool operator==(const RawText&, const RawText&) = default;
};

/// Binds a value as the program holds it: a null QVariant as NULL, integers as
/// integers, doubles as doubles, bytes as a blob, a RawText as text of its own bytes,
/// anything else as UTF-8 text. Returns the engine's result: anything but SQLITE_OK (a
/// text longer than the connection's length limit, a position the statement lacks) left
/// NULL in its place.
[[nodiscard]] int bindValue(sqlite3_stmt* statement, int position, const QVariant& value);

/// A column of the current result row, with the type the file gives it; a text that is
/// not UTF-8 as a RawText.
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

/// What tells one database file from another that took its place: its identity, and
/// the change counter in its header, which the engine raises at every write (in
/// rollback-journal mode) and which a copy put over the file brings back to the copy's.
struct FileMark {
    FileIdentity identity;
    quint32 changeCounter = 0;
    friend bool operator==(const FileMark&, const FileMark&) = default;
    /// Whether `now` can be this file later on: the same file, not replaced by another
    /// or by an older copy of itself.
    bool continuedBy(const FileMark& now) const
    {
        return now.identity == identity && now.changeCounter >= changeCounter;
    }
};
/// The mark of the file at `path` now; nothing when there is no file or no header.
std::optional<FileMark> markOf(const QString& path);

} // namespace store

Q_DECLARE_METATYPE(store::RawText)
