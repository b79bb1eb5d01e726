// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

namespace store {

class RowCells;

/// A connection an engine makes again after losing its own, away from the caller's thread:
/// make() may take as long as connecting does and touches nothing the engine holds; the
/// engine takes what it made with StationEngine::adoptConnection() on its own thread.
class PendingConnection {
public:
    virtual ~PendingConnection() = default;
    virtual void make() = 0;
};

/// One row of a set as an engine reads it: its id (the file's rowid, the server's
/// generated id) and the value of every column of the table, in columns() order.
struct EngineRow {
    qint64 id = 0;
    QVector<QVariant> values;
};

/// One change of a row in StationEngine::write(). `before` holds the values the row had
/// when it was read; when the caller no longer keeps them they are empty (std::nullopt),
/// and the engine reads them inside the write (the row is then written over what the
/// database holds at that moment, and a row no longer in the set is a conflict).
/// A `before` whose every value is NULL is a row the caller read again after the database
/// had lost it (no row of a set is so): it is a conflict, whatever the database holds.
struct EngineUpdate {
    qint64 id = 0;
    std::optional<QVector<QVariant>> before;
    QVariantMap changes; ///< by column name
};

struct EngineDelete {
    qint64 id = 0;
    std::optional<QVector<QVariant>> before;
};

/// A new row in StationEngine::write(): its values by column name (missing ones stay NULL)
/// and, for a row brought back by an undo, the id it had (0 for none). The row takes that
/// id again when no row of the database holds it.
struct EngineInsert {
    QVariantMap values;
    qint64 place = 0;
};

/// What a committed write left: each updated row's values as stored, each new row with
/// its id and values as stored, and which new rows took their old id back.
struct EngineWritten {
    QVector<QVector<QVariant>> updated; ///< in the order of the updates
    QVector<EngineRow> inserted;        ///< in the order of the inserts
    QVector<bool> placed;               ///< in the order of the inserts
    QVector<QVector<QVariant>> deleted; ///< each deleted row's values as it held them, in the order of the deletes
};

/// A further delete refused in the same write as a RowConflict's (see RowConflict::alsoRefused).
struct RefusedDelete {
    int item = -1;
    std::optional<QVector<QVariant>> current;
};

/// Thrown by StationEngine::write() when a row to change or delete is no longer as it was
/// read (changed, deleted, moved to another set): nothing was written. `deleteItem` is false
/// for the update at `item`, true for the delete at `item`. `current` holds the row as the
/// database holds it now when it is still in the set. `byWhom` names who changed it when
/// the engine can tell (a server's user), empty otherwise.
struct RowConflict {
    bool deleteItem = false;
    int item = -1;
    std::optional<QVector<QVariant>> current;
    QString byWhom;
    /// When the conflict is a delete's: the later deletes of the same write refused too,
    /// in their order, each with the row as the database holds it now (an engine that
    /// stops at the first refused row leaves it empty).
    QVector<RefusedDelete> alsoRefused;
};

/// A database of station sets as the data source sees it: a SQLite file or a PostgreSQL
/// server, chosen by the database's name (see engineFor()). Every method that fails throws
/// DataError with a Portuguese text that names what failed and why; `what` is the first
/// line of that text. Set names are always bound, never spliced into a statement.
class StationEngine {
public:
    virtual ~StationEngine() = default;

    /// The database's name as the user gave it (a path, or a URI without its password).
    virtual QString name() const = 0;

    /// Opens the database when needed (again when it changed or was replaced since it was
    /// read) and checks its station table. Returns true when the connection is new: the
    /// columns may have changed, and every id and value read before belongs to the old one.
    virtual bool open(const QString& what) = 0;
    /// Every column of the table, in the table's order (valid after open()).
    virtual const QStringList& columns() const = 0;

    /// Up to `limit` rows of the set with an id greater than `after`, in id order.
    virtual QVector<EngineRow> readPage(const QString& set, qint64 after, int limit, const QString& what) = 0;
    /// The ids of every row of the set greater than `after`, in id order.
    virtual QVector<qint64> readIds(const QString& set, qint64 after, const QString& what) = 0;
    /// The row with this id as the database holds it now, when it is still in the set.
    virtual std::optional<QVector<QVariant>> readRow(const QString& set, qint64 id, const QString& what) = 0;
    /// Reads the rows with these ids (ascending) in one read and hands each to `each` in
    /// the order given: its position in `ids` and its cells, or null when the set no longer
    /// holds it. Stops when `each` returns false.
    virtual void readRows(const QString& set, const QVector<qint64>& ids,
                          const std::function<bool(int, const RowCells*)>& each, const QString& what) = 0;
    /// How many rows of the set with an id up to `upTo` are not among `known` (sorted), at most `atMost`.
    virtual int countUnknown(const QString& set, qint64 upTo, const QVector<qint64>& known, int atMost,
                             const QString& what) = 0;
    /// Up to `limit` set names that begin with `prefix`, sorted, each once.
    virtual QStringList setNames(const QString& prefix, int limit, const QString& what) = 0;

    /// Writes updates, deletions and new rows of the set in one transaction, all or nothing.
    /// A row is changed or deleted only while the database still holds it with every value
    /// as in `before`; otherwise throws RowConflict and writes nothing.
    virtual EngineWritten write(const QString& set, const QVector<EngineUpdate>& updates,
                                const QVector<EngineDelete>& deletes, const QVector<EngineInsert>& inserts,
                                const QString& what) = 0;
    /// Where writeHandingDeleted() hands each deleted row: its item in the deletes and its
    /// values as the database held them.
    using DeletedRows = std::function<void(int item, const QVector<QVariant>& values)>;
    /// write(), the values of each deleted row handed to `deleted` as the row is read or
    /// deleted, in no set order, instead of kept in EngineWritten::deleted (which stays
    /// empty): a delete of a big set holds no more than one row's values at a time. The
    /// calls come before the commit: when this throws, nothing was deleted and what
    /// `deleted` got is to be dropped. An empty `deleted` is write(). This one hands the
    /// rows on after write() returns; an engine does better by overriding it.
    virtual EngineWritten writeHandingDeleted(const QString& set, const QVector<EngineUpdate>& updates,
                                              const QVector<EngineDelete>& deletes,
                                              const QVector<EngineInsert>& inserts, const QString& what,
                                              const DeletedRows& deleted)
    {
        EngineWritten out = write(set, updates, deletes, inserts, what);
        if (deleted) {
            for (qsizetype k = 0; k < out.deleted.size(); ++k)
                deleted(int(k), out.deleted.at(k));
            out.deleted = {};
        }
        return out;
    }

    /// While a snapshot is open, reads see the database as it was at one moment (the export's walk).
    virtual void beginSnapshot() = 0;
    virtual void endSnapshot() = 0;

    /// Whether this user may write (a server role with SELECT only may not).
    virtual bool writable() const { return true; }

    /// A socket to watch for news of changes made by others (-1 when the engine has none),
    /// and the names of the sets changed since the last call, read when the socket is ready.
    /// takeChangedSets() may be called when it is not, never waiting: a read or a write may
    /// have taken the news in from the socket already.
    virtual int notificationSocket() const { return -1; }
    virtual QStringList takeChangedSets() { return {}; }

    /// Whether the engine had a connection and lost it (a server's), so that one is to be made again.
    virtual bool connectionLost() const { return false; }
    /// A new connection to make on another thread (see PendingConnection), null when
    /// nothing is to be made.
    virtual std::shared_ptr<PendingConnection> reconnection() { return {}; }
    /// Takes a connection made by reconnection()'s make(): true when the engine reads and
    /// writes through it from now on (told as a connection restored); false when it could
    /// not be made, or the engine is connected again already (it is then dropped).
    virtual bool adoptConnection(PendingConnection& made)
    {
        (void)made;
        return false;
    }

    /// Called with a text for the user after a write that was stored but left something
    /// to tell (a log not folded back, a connection restored).
    std::function<void(const QString&)> notice;
};

/// A snapshot of an engine (beginSnapshot()) for the length of a scope.
class EngineSnapshot {
public:
    explicit EngineSnapshot(StationEngine& engine) : m_engine(engine) { m_engine.beginSnapshot(); }
    ~EngineSnapshot() { m_engine.endSnapshot(); }
    EngineSnapshot(const EngineSnapshot&) = delete;
    EngineSnapshot& operator=(const EngineSnapshot&) = delete;

private:
    StationEngine& m_engine;
};

/// StationEngine::readRows() for ids in any order: one read for each run of ascending ids,
/// `each` given positions in the whole of `ids`.
void readRowsInRuns(StationEngine& engine, const QString& set, const QVector<qint64>& ids,
                    const std::function<bool(int, const RowCells*)>& each, const QString& what);

/// Whether two names of columns are the same name, compared as SQLite and PostgreSQL's
/// unquoted names compare them: ASCII letters in either case.
bool sameColumnName(const QString& a, const QString& b);

/// Whether a database name names a server (a postgresql:// or postgres:// URI) rather than a file.
bool isServerName(const QString& name);

/// The engine for a database name: a PostgreSQL server for a URI, the SQLite file otherwise.
/// Without a maker of server engines (setServerEngineMaker()) a server's name is refused.
std::unique_ptr<StationEngine> engineFor(const QString& name);

/// Makes the engine of a server from its URI.
using ServerEngineMaker = std::unique_ptr<StationEngine> (*)(const QString& uri);
/// Sets the maker engineFor() uses for a server's name. The library of the server engine
/// (store_pg) sets it by itself in every program that links it.
void setServerEngineMaker(ServerEngineMaker maker);

} // namespace store
