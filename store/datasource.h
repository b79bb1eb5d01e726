// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/connection.h"
#include "store/engine.h"
#include "store/recordset.h"
#include "store/refusal.h"
#include "store/rowcache.h"
#include "store/rowcells.h"
#include "store/roworder.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;
class QThread;
class QTimer;
struct sqlite3;

namespace store {

class PackedRows;

/// The five columns the program works with, in grid order.
inline const QStringList& stationColumns()
{
    static const QStringList names{QStringLiteral("nome"), QStringLiteral("posto"), QStringLiteral("rio"),
                                   QStringLiteral("area"), QStringLiteral("vazao")};
    return names;
}

/// One row of a selection: its rowid and the value of every column of the table.
struct Row {
    qint64 rowid = 0;
    QVector<QVariant> values;
};

/// The data source of the main window: opens the station database, selects one
/// station set and keeps its rows, walks them as a recordset, and writes changes back,
/// each write in a transaction of its own.
///
/// Another program may change the file at any moment. A row is written to or deleted
/// only while the file still holds it as it was read: same rowid and the same value in
/// every column. Otherwise nothing is written and the caller is told
/// rowChangedElsewhere(). Every write goes through a fresh connection to the file now at
/// the path, and is refused when that is no longer the file the rows were read from.
/// The walk of the recordset (the export) reads each row's values as the file holds
/// them at that moment and skips the rows no longer there.
///
/// The database itself is reached through a StationEngine (engineFor() of the database
/// name): this class keeps the ids of the rows in grid order, reads them a page at a time,
/// keeps their values in a RowCache, walks them, and tells a refused write in words. A
/// write refused because another program changed the row is told as
/// rowChangedElsewhere(); when the engine can tell who changed it (a server's user), as
/// rowChangedElsewhere(byWhom): "…por outro usuário (name)".
class DataSource : public QObject, public Recordset {
    Q_OBJECT
public:
    explicit DataSource(QObject* parent = nullptr);
    ~DataSource() override;

    void setDatabaseName(const QString& path);
    QString databaseName() const { return m_path; }

    /// Makes the record source the set query for a set name; takes effect at refresh().
    void setRecordSource(const QString& setName) { m_setName = setName; }
    QString recordSource() const { return m_setName; }

    /// Opens the database when needed and runs the set query. Throws DataError with
    /// the path and the reason when the file, the table or a column is missing or the
    /// query fails; the previous rows stay when it fails. When another file now stands
    /// at the path, the rows are read from that one.
    void refresh();

    /// The message of a write refused because the row is no longer as it was read.
    static QString rowChangedElsewhere();
    /// The same, naming who changed the row when the engine can tell (empty: another program).
    static QString rowChangedElsewhere(const QString& byWhom);

    /// The rows read so far: a set is read a page at a time, as the grid scrolls down.
    int recordCount() const override { return m_order.size(); }
    /// Rows of the set per page read.
    static constexpr int PageSize = 128;
    /// Whether the set has rows not read yet.
    bool canFetchMore() const { return m_order.more(); }
    /// Reads the next page of the set's rows, after those read so far and before the
    /// rows this program added since the lookup. Throws DataError.
    void fetchMore();
    /// Reads the rest of the set at once: its rowids only; the values of a row are read
    /// when it is asked for. Throws DataError.
    void fetchAll();
    bool bof() const override { return m_order.isEmpty() || m_position < 0; }
    bool eof() const override { return m_order.isEmpty() || m_position >= m_order.size(); }
    /// Starts a walk: the first row the file still holds, with its values as they are now.
    void moveFirst() override;
    /// The next row the file still holds, read afresh; rows gone are skipped.
    void moveNext() override;
    QVariant field(const QString& name) const override;
    /// The rows the last walk skipped because another program deleted them or moved
    /// them to another set since they were read.
    int skippedRows() const { return m_skipped; }
    /// Rows of the selected set that the file holds now and this source never read: rows
    /// another program added to the set, or moved into it, since the lookup (among the
    /// rows up to the last one read; the set's later rows are still to be read). Through
    /// the reading connection, so inside a ReadSnapshot it sees the walk's state. At most
    /// `atMost` are counted. Throws DataError.
    int rowsAddedElsewhere(int atMost = 1000);

    /// Current record index, -1 before the first, recordCount() past the last.
    int position() const { return m_position; }
    void setPosition(int row);

    /// Every column of the table, in the table's order.
    const QStringList& columns() const { return m_columns; }
    /// The index of a column in columns(), its name compared as SQLite does (ASCII
    /// letters in either case); -1 when there is none.
    int columnIndex(const QString& name) const;
    /// The index in columns() of the n-th of stationColumns().
    int stationColumnIndex(int n) const { return m_stationIndex[std::size_t(n)]; }
    /// A row with its values. Only the rows near those asked for last are kept in memory
    /// (CachedPages pages of PageSize rows, plus the current record and the held row);
    /// a row dropped is read again from the file when it is asked for, as the file
    /// holds it then. A row the file no longer holds in the set reads as all NULL and
    /// can be neither written nor deleted. Never throws: when the file cannot be read,
    /// the values are NULL and are read again at the next call.
    Row row(int i) const { return Row{m_order.at(i), valuesOf(i)}; }
    /// One value of row(i), by its index in columns().
    QVariant value(int i, int column) const { return valuesOf(i).value(column); }
    /// The same without a copy (a null one past the row's columns), good until the source
    /// is used again: the grid's text of a cell.
    const QVariant& valueAt(int i, int column) const
    {
        static const QVariant none;
        const QVector<QVariant>& values = valuesOf(i);
        return column >= 0 && column < values.size() ? values.at(column) : none;
    }
    /// Rows of a set from which the grid, once the set is replaced, makes its row headers anew.
    static constexpr int BigSet = 64 * 1024;
    /// Pages of rows whose values are kept in memory at most.
    static constexpr int CachedPages = 64;
    /// Keeps a row's values as last read, whatever is read after it, until another row
    /// is held or -1 is given: the row being edited, whose writes are checked against
    /// the values it had when its editing began. A held row others deleted stays until
    /// then, and leaves (rowsAboutToGo()) once the event loop is back.
    void holdRow(int i);
    /// Rows whose values are in memory now (for tests and benchmarks).
    int cachedRows() const { return m_cache.size(); }
    /// Reads the rows at `indices` (ascending, each below recordCount()) as the file holds
    /// them now, all in one read of the file, and hands each to `each`: its index and its
    /// cells (columns in the order of columns()), or null when the file no longer holds it
    /// in the set. Stops when `each` returns false. What is kept in memory stays as it was,
    /// so a copy of a whole big set takes no room of its own here. Throws DataError.
    void readRows(const QVector<int>& indices, const std::function<bool(int, const RowCells*)>& each);

    /// Stores a new row; values are keyed by column name (missing ones stay NULL).
    /// Appends it to the selection and returns its index. Throws DataError.
    int insertRow(const QVariantMap& values);
    /// Writes changed values of an existing row. Throws DataError; when the file no
    /// longer holds the row as it was read, nothing is written, and the row's values
    /// are read again when it is still in the set (so the same change can be applied
    /// again over them).
    void updateRow(int index, const QVariantMap& changes);
    /// Deletes rows by index, all or none, on the same rule as updateRow(): a row whose
    /// values are in memory only while the file still holds those values; the others, read
    /// inside the delete, with one statement for each run of them. `removed`, when given,
    /// gets the rows deleted with their values, in index order.
    void deleteRows(QList<int> indices, QVector<Row>* removed = nullptr);
    /// The same, the rows deleted packed into `removed` (replacing what it held) as the
    /// delete reads them: a delete of a whole big set never holds every row's values unpacked.
    void deleteRows(QList<int> indices, PackedRows* removed);

    /// One change of an existing row in writeBatch(): its index and the new values.
    struct RowUpdate {
        int index = -1;
        QVariantMap changes;
    };
    /// Writes updates, deletions and new rows in one transaction, all or nothing, on
    /// the same rule as updateRow(): a row is changed or deleted only while the file
    /// still holds it as it was read. New rows are appended; returns their indices
    /// (after the deleted rows are gone). `places` may give, for each new row, the rowid
    /// it had (0 for none): the row takes it back when no row of the file holds it, and
    /// with it its place among the rows read; otherwise it gets a new one and is
    /// appended. Throws DataError.
    QVector<int> writeBatch(const QVector<RowUpdate>& updates, QList<int> deletes, const QVector<QVariantMap>& inserts,
                            const QVector<qint64>& places = {});
    /// The index of the row read with this rowid, or -1.
    int indexOfRowid(qint64 rowid) const { return m_order.indexOf(rowid); }
    /// Up to `limit` of the file's set names that begin with `prefix` (exactly, byte for
    /// byte), sorted, each once. Each name is one seek in the index on nome, so a file of
    /// a million rows answers as a small one does. Throws DataError.
    QStringList setNames(const QString& prefix = {}, int limit = 50);

    /// The reading connection of a SQLite file (null before the first refresh, and for
    /// another engine), for tests and tools.
    sqlite3* handle() const;
    /// Called with every connection to a SQLite file the source opens, before it is used
    /// (tests set limits on it).
    void setConnectionSetup(std::function<void(sqlite3*)> setup);
    /// Reads and writes through `engine` from now on instead of the one for the database
    /// name; the rows read before are forgotten at the next refresh().
    void setEngine(std::unique_ptr<StationEngine> engine);
    /// Whether this user may write the database (a server's role with SELECT only may not);
    /// known once it was opened.
    bool writable() const { return !m_engine || m_engine->writable(); }

    /// A lost connection to a server is made again by itself, on another thread: first a
    /// second after the loss, then after twice as long each time, up to this long. Once it
    /// is back, the news of others' changes are watched again and the set shown is read
    /// again as setsChangedElsewhere() reads it.
    static constexpr int LongestRetryDelay = 30000; ///< ms
    static constexpr int FirstRetryDelay = 1000;    ///< ms
    /// Stops making a lost connection again (the window closes); another database opened
    /// stops it too.
    void stopReconnecting();
    /// Whether an attempt to connect again is under way (for tests).
    bool reconnecting() const { return !m_attempt.isNull(); }

Q_SIGNALS:
    /// The selection was replaced by refresh().
    void refreshed();
    /// A row's values were read again from the file (after a refused write).
    void rowReread(int index);
    /// A write was stored, but its write-ahead log could not be folded back into the file
    /// (another program was reading it): `message` tells the user. The next write tries again.
    void logLeftBehind(const QString& message);
    /// Rows first..last (indices after the insertion) are about to be read in (a page, or
    /// rows others added), and were.
    void rowsAboutToBeFetched(int first, int last);
    void rowsFetched();
    /// Rows first..last, deleted or moved to another set by others, are about to leave the
    /// rows in hand, and left.
    void rowsAboutToGo(int first, int last);
    void rowsGone();
    /// Another user changed these sets (an engine that tells, such as a server's). When
    /// the set shown is among them, its rows in hand follow it: rows others deleted or
    /// moved away leave (rowsAboutToGo()), but the held row, which stays and whose write is
    /// refused; rows others added come in at their places by id, as a lookup shows them
    /// (rowsAboutToBeFetched()): after every row in hand for new rows. A set whose rows are
    /// not all read is looked at only up to the cursor (the rows in hand); its later rows
    /// come with its pages. Then the values of the rows in hand are read again as they are
    /// asked for, but the held row's, and rowReread() is told for each row that had them.
    void setsChangedElsewhere(const QStringList& names);

private:
    /// writeBatch(), insertRow(), updateRow() and deleteRows() alike, under `what`.
    QVector<int> write(WriteKind kind, const QString& what, const QVector<RowUpdate>& updates, QList<int> deletes,
                       const QVector<QVariantMap>& inserts, const QVector<qint64>& places, PackedRows* removed);
    /// The engine for the database name, made when first needed. Throws DataError.
    StationEngine& engine();
    /// The engine of the rows in hand; "Não há registro atual." when there is none.
    StationEngine& reading() const;
    /// Hands the engine's notices on as logLeftBehind(), and watches its news of changes.
    void watch();
    /// Watches the engine's socket as it is now (see StationEngine::notificationSocket()).
    void watchSocket();
    /// watchSocket() at the end of a scope that may connect again, on every way out, and
    /// a look for news the scope's reads took in.
    struct SocketWatch {
        DataSource& source;
        ~SocketWatch()
        {
            source.watchSocket();
            source.newsMayWait();
        }
    };
    /// Looks for news of others' changes once the event loop is back: a read of the engine
    /// may have taken them in from its socket.
    void newsMayWait() const;
    /// Takes the engine's news of sets changed by others (see setsChangedElsewhere()).
    void onNotification();
    /// Brings the rows in hand of the set shown in line with it (see followShownSet()), then
    /// drops their values, but the held row's, and tells rowReread() for each.
    void rereadShownRows();
    /// Takes out the rows in hand others deleted (but the held row) and puts in those they
    /// added, as setsChangedElsewhere() tells. Throws DataError.
    void followShownSet();
    /// Takes out the row followShownSet() found gone while it was held, once it is held no
    /// more and still gone.
    void dropHeldGone();
    /// Looks at the engine's connection: a lost one is made again later (the timer), one
    /// back has its set read again.
    void noteConnection();
    /// One attempt to connect again, on a thread of its own, unless one is under way.
    void reconnect();
    void walkFrom(int row);
    /// The values of row i, from memory or read again with the rows of its page.
    const QVector<QVariant>& valuesOf(int i) const;
    /// Reads again the rows of page `page` whose values are not in memory. Throws DataError.
    void loadPage(int page) const;
    /// Marks a page used, dropping the least recently used one when too many are kept.
    void touch(int page) const { m_cache.touch(page, m_order.ids(), currentRowid()); }
    /// Keeps a row's values, read now, and marks its page used.
    void keep(int i, QVector<QVariant> values);
    /// Drops every kept value but those of the current record and the held row.
    void dropCache() { m_cache.drop(currentRowid()); }
    /// The rowid of the current record, when there is one.
    std::optional<qint64> currentRowid() const
    {
        return m_position >= 0 && m_position < m_order.size() ? std::optional(m_order.at(m_position)) : std::nullopt;
    }
    /// Puts rows read from the set after those read before, and before the rows added.
    void insertFetched(const QVector<qint64>& rowids);

    QString m_path;
    QString m_setName;
    std::unique_ptr<StationEngine> m_engine;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer* m_retry = nullptr;
    int m_retryDelay = FirstRetryDelay;
    QPointer<QThread> m_attempt; ///< the attempt to connect again under way, if any
    bool m_down = false;          ///< the engine's connection was seen lost
    mutable bool m_newsCheck = false; ///< a look for news is due (newsMayWait())
    std::optional<qint64> m_heldGone; ///< the held row, others having deleted it
    std::function<void(sqlite3*)> m_setup;
    bool m_opened = false; ///< the engine has read the rows in hand
    QStringList m_columns;
    std::array<int, 5> m_stationIndex{};
    RowOrder m_order; ///< every row of the selection read so far, in grid order
    mutable RowCache m_cache{PageSize, CachedPages};
    mutable QVector<QVariant> m_nulls; ///< a row that could not be read
    /// The row valuesOf() gave last, while the cache has not changed since: the grid asks
    /// for each cell of a row in turn.
    struct LastValues {
        const QVector<QVariant>* values = nullptr;
        qint64 rowid = 0;
        quint64 version = 0;
    };
    mutable LastValues m_last;
    int m_position = -1;
    bool m_walking = false;
    QVector<QVariant> m_current; ///< the walk's current row, as read from the file
    int m_skipped = 0;
    friend class ReadSnapshot;
};

/// One read of the file for a walk of the set, such as the export's: while it lives the
/// rows walked are as the file held them at one moment, read under one shared lock
/// instead of taking the lock (and looking at the file) again for every row. Another
/// program can read meanwhile; its writes wait for the end of the walk (or, with a
/// write-ahead log, are not seen by it). Ends with the object, on every path.
class ReadSnapshot {
public:
    explicit ReadSnapshot(DataSource& source);
    ~ReadSnapshot();
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

private:
    DataSource& m_source;
    StationEngine* m_engine = nullptr; ///< the engine whose snapshot began, if any
};

} // namespace store
