// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/engine.h"
#include "store/pgconnection.h"
#include "store/rowcells.h"

#include <QByteArray>
#include <QSet>
#include <QStringList>

#include <optional>

namespace store {

/// The cells of one row of a server's result, valid while the result is, read from the
/// result's text without a query of its own.
class PgRowCells final : public RowCells {
public:
    PgRowCells(const pg_result* result, int row, int first) : m_result(result), m_row(row), m_first(first) {}

    QVariant value(int column) const override;
    void text(int column, QByteArray& out, const QByteArray& decimalPoint) const override;

private:
    const pg_result* m_result;
    int m_row;
    int m_first;
};

/// A station database on a PostgreSQL server. Rows are told apart by the server-made id;
/// every write is one transaction that names each row by its id and every value last read,
/// so another user's change is refused with a RowConflict that says who made it. A
/// connection that drops is made again at the next call, or before it on another thread
/// (reconnection()); a write cut off by it is known to have been stored or not by asking
/// the server about its transaction.
class PgEngine final : public StationEngine {
public:
    explicit PgEngine(const QString& uri, const QString& password = {});
    ~PgEngine() override;

    QString name() const override;
    bool open(const QString& what) override;
    const QStringList& columns() const override;
    QVector<EngineRow> readPage(const QString& set, qint64 after, int limit, const QString& what) override;
    QVector<qint64> readIds(const QString& set, qint64 after, const QString& what) override;
    std::optional<QVector<QVariant>> readRow(const QString& set, qint64 id, const QString& what) override;
    void readRows(const QString& set, const QVector<qint64>& ids, const std::function<bool(int, const RowCells*)>& each,
                  const QString& what) override;
    int countUnknown(const QString& set, qint64 upTo, const QVector<qint64>& known, int atMost, const QString& what) override;
    QStringList setNames(const QString& prefix, int limit, const QString& what) override;
    EngineWritten write(const QString& set, const QVector<EngineUpdate>& updates, const QVector<EngineDelete>& deletes,
                        const QVector<EngineInsert>& inserts, const QString& what) override;
    void beginSnapshot() override;
    void endSnapshot() override;
    bool writable() const override { return m_writable; }
    int notificationSocket() const override;
    QStringList takeChangedSets() override;
    bool connectionLost() const override;
    std::shared_ptr<PendingConnection> reconnection() override;
    bool adoptConnection(PendingConnection& made) override;

    /// The user the server knows this program by.
    QString user() const { return m_connection.user(); }

private:
    /// Connects when there is no connection; true when it made one.
    bool ensureConnected(const QString& what);
    void connectNow(const QString& what);
    /// Takes note of a new connection: who may write, and a connection restored, told.
    void connected(bool writable);
    /// A read, made again once on a new connection when the old one had dropped.
    pg::Result read(const char* sql, const QVector<QVariant>& params, const QString& what);
    void lost();
    EngineWritten writeOnce(const QString& set, const QVector<EngineUpdate>& updates, const QVector<EngineDelete>& deletes,
                            const QVector<EngineInsert>& inserts, const QString& what);
    /// The row as the server holds it now when it is still in the set, and who wrote it last
    /// when that is another user.
    std::optional<QVector<QVariant>> currentRow(const QString& set, qint64 id, QString* byWhom, const QString& what);
    [[noreturn]] void conflict(const QString& set, qint64 id, bool deleteItem, int item, const QString& what);
    void tell(const QString& text);

    pg::Connection m_connection;
    bool m_everOpen = false;
    bool m_writable = true;
    bool m_inSnapshot = false;
    bool m_lostTold = false;
    /// A write whose COMMIT was under way when the connection dropped: its transaction.
    QByteArray m_unsureTransaction;
};

/// The engine for a server URI (see isServerName()).
std::unique_ptr<StationEngine> makeServerEngine(const QString& uri);

} // namespace store
