// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/connection.h"
#include "store/engine.h"

#include <functional>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace store {

/// The station sets of a SQLite file. Another program may change the file at any moment:
/// the file is read again through a fresh connection when its bytes changed since it was
/// last read, and refused once another file stands at the path (moved or replaced) until
/// open() is called again. A row is written to or deleted only while the file still holds
/// it as it was read: same rowid and the same value in every column. Every write goes
/// through a fresh connection to the file now at the path, and folds a write-ahead log
/// back into the file after its commit.
///
/// A `before` whose every value is NULL is a row the caller read again after the file had
/// lost it (no row of a set is so): it is refused, whatever the file holds.
class SqliteEngine final : public StationEngine {
public:
    explicit SqliteEngine(QString path);
    ~SqliteEngine() override;

    QString name() const override { return m_path; }
    bool open(const QString& what) override;
    const QStringList& columns() const override { return m_columns; }
    QVector<EngineRow> readPage(const QString& set, qint64 after, int limit, const QString& what) override;
    QVector<qint64> readIds(const QString& set, qint64 after, const QString& what) override;
    std::optional<QVector<QVariant>> readRow(const QString& set, qint64 id, const QString& what) override;
    void readRows(const QString& set, const QVector<qint64>& ids, const std::function<bool(int, const RowCells*)>& each,
                  const QString& what) override;
    int countUnknown(const QString& set, qint64 upTo, const QVector<qint64>& known, int atMost,
                     const QString& what) override;
    QStringList setNames(const QString& prefix, int limit, const QString& what) override;
    EngineWritten write(const QString& set, const QVector<EngineUpdate>& updates, const QVector<EngineDelete>& deletes,
                        const QVector<EngineInsert>& inserts, const QString& what) override;
    EngineWritten writeHandingDeleted(const QString& set, const QVector<EngineUpdate>& updates,
                                      const QVector<EngineDelete>& deletes, const QVector<EngineInsert>& inserts,
                                      const QString& what, const DeletedRows& deleted) override;
    void beginSnapshot() override;
    void endSnapshot() override;

    /// The reading connection (null before the first open()).
    sqlite3* handle() const { return m_db.get(); }
    /// Called with every connection the engine opens, before it is used.
    void setConnectionSetup(std::function<void(sqlite3*)> setup) { m_setup = std::move(setup); }

private:
    /// A connection to the file with its table checked.
    struct Opened {
        ConnectionHandle owned; ///< null when a write uses the reading connection
        sqlite3* db = nullptr;
        QStringList columns;
        QString rowid;      ///< the name under which the table's rowid is reached, quoted
        QString integerKey; ///< the INTEGER PRIMARY KEY column, which is the rowid itself; empty when none
    };
    class Write;

    /// Opens a connection to the file at the path and checks its table. A failure is told
    /// as `what` failed, or else as the file not opened, naming it.
    Opened openChecked(const QString& what = QString()) const;
    /// A fresh connection for a write to the rows in hand, after checking that the file
    /// at the path is still the one they were read from.
    Opened writer(const QString& what);
    /// Checks, with the write lock held, that the file is still the one read.
    void requireSameFile(const QString& what) const;
    /// The reading connection, fresh when the file was written since it last read.
    sqlite3* reader();
    /// Puts a fresh reading connection in place of the old one and its statements.
    void useConnection(Opened&& fresh);
    /// Folds a write-ahead log back into the file after a commit; tells notice when it cannot.
    void afterWrite(sqlite3* db);
    QString columnList() const;

    QString m_path;
    QStringList m_columns;
    QString m_rowid;
    QString m_integerKey;
    ConnectionHandle m_db;
    std::optional<FileIdentity> m_identity; ///< the file the rows were read from
    std::optional<FileState> m_seen;        ///< the file as it was when the reading connection last read it
    std::function<void(sqlite3*)> m_setup;
    StatementHandle m_pageStatement; ///< the set query on the reading connection
    int m_pageLimit = 0;             ///< the rows of a page it reads
    StatementHandle m_rowStatement;  ///< one row by rowid in the set, on the reading connection
    QVector<bool> m_snapshots;       ///< for each snapshot open, whether it began a read transaction
    int m_begun = 0;                 ///< the snapshots that began one
    bool m_looked = false;           ///< open() has just looked at the file: the next read need not
};

} // namespace store
