// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/pgengine.h"

#include "store/connection.h"
#include "store/number.h"
#include "store/pgschema.h"
#include "store/rowcells.h"

#include <libpq-fe.h>

#include <algorithm>

namespace store {

namespace {

// This order is shared by the SELECT and RETURNING lists, the parameters of inserts and updates,
// and ColumnCount, so an index means the same column in every row of values. A new column has to
// be added to all of them together.
const QStringList& stationColumns()
{
    static const QStringList columns{QStringLiteral("nome"), QStringLiteral("posto"), QStringLiteral("rio"),
                                     QStringLiteral("area"), QStringLiteral("vazao")};
    return columns;
}
constexpr int ColumnCount = 5;

// Every statement names its columns as constants; set names, ids and values are parameters.
constexpr const char* SelectPage = "SELECT id, nome, posto, rio, area, vazao FROM quelvar"
                                   " WHERE nome = $1 AND id > $2 ORDER BY id LIMIT $3";
constexpr const char* SelectIds = "SELECT id FROM quelvar WHERE nome = $1 AND id > $2 ORDER BY id";
// No id in the list, so the values start at result column 0; in the statements that return id
// first they start at 1.
constexpr const char* SelectRow = "SELECT nome, posto, rio, area, vazao FROM quelvar WHERE id = $1 AND nome = $2";
// readRows() walks the answer in step with its own ids and depends on this ORDER BY.
constexpr const char* SelectRows = "SELECT id, nome, posto, rio, area, vazao FROM quelvar"
                                   " WHERE nome = $1 AND id = ANY ($2::bigint[]) ORDER BY id";
// The LIMIT is inside the subquery, so the server stops at the $4th unknown row: with $4 = 10 and
// 5000 such rows the answer is 10. An empty array excludes nothing.
constexpr const char* CountUnknown = "SELECT count(*) FROM (SELECT 1 FROM quelvar WHERE nome = $1 AND id <= $2"
                                     " AND id <> ALL ($3::bigint[]) LIMIT $4) AS s";
// One step through the index per name, so a big table with few sets answers at once.
constexpr const char* SetNames =
    "WITH RECURSIVE s (nome) AS ("
    " (SELECT nome FROM quelvar WHERE nome >= $1::text ORDER BY nome LIMIT 1)"
    " UNION ALL"
    " SELECT (SELECT q.nome FROM quelvar AS q WHERE q.nome > s.nome ORDER BY q.nome LIMIT 1) FROM s"
    " WHERE s.nome IS NOT NULL AND starts_with(s.nome, $1::text))"
    " SELECT nome FROM s WHERE nome IS NOT NULL AND starts_with(nome, $1::text) LIMIT $2";
// alterado_por follows the five station columns, so it is at index ColumnCount, where currentRow()
// reads it.
constexpr const char* CurrentRow =
    "SELECT nome, posto, rio, area, vazao, alterado_por FROM quelvar WHERE id = $1 AND nome = $2";
constexpr const char* LockRow =
    "SELECT nome, posto, rio, area, vazao FROM quelvar WHERE id = $1 AND nome = $2 FOR UPDATE";
// IS NOT DISTINCT FROM takes two NULLs as equal; with = a row holding an empty cell would never
// match. A row changed since it was read matches nothing and returns no row, which is how
// writeOnce() notices a conflict.
constexpr const char* DeleteAsRead =
    "DELETE FROM quelvar WHERE id = $1 AND nome = $2 AND nome IS NOT DISTINCT FROM $3 AND posto IS NOT DISTINCT FROM $4"
    " AND rio IS NOT DISTINCT FROM $5 AND area IS NOT DISTINCT FROM $6 AND vazao IS NOT DISTINCT FROM $7"
    " RETURNING nome, posto, rio, area, vazao";
constexpr const char* DeleteAsHeld =
    "DELETE FROM quelvar WHERE id = $1 AND nome = $2 RETURNING nome, posto, rio, area, vazao";
// $3 to $7 are the new values and $8 to $12 the values as read, so 2 + 5 + 5 = 12 parameters have
// to be sent in exactly this order.
constexpr const char* UpdateAsRead =
    "UPDATE quelvar SET nome = $3, posto = $4, rio = $5, area = $6, vazao = $7"
    " WHERE id = $1 AND nome = $2 AND nome IS NOT DISTINCT FROM $8 AND posto IS NOT DISTINCT FROM $9"
    " AND rio IS NOT DISTINCT FROM $10 AND area IS NOT DISTINCT FROM $11 AND vazao IS NOT DISTINCT FROM $12"
    " RETURNING nome, posto, rio, area, vazao";
constexpr const char* InsertNew = "INSERT INTO quelvar (nome, posto, rio, area, vazao) VALUES ($1, $2, $3, $4, $5)"
                                  " RETURNING id, nome, posto, rio, area, vazao";
// OVERRIDING SYSTEM VALUE lets the given id stand where the server would generate one. An id
// already taken gives no row instead of an error, which would spoil the whole transaction.
constexpr const char* InsertPlaced =
    "INSERT INTO quelvar (id, nome, posto, rio, area, vazao) OVERRIDING SYSTEM VALUE VALUES ($1, $2, $3, $4, $5, $6)"
    " ON CONFLICT (id) DO NOTHING RETURNING id, nome, posto, rio, area, vazao";
constexpr const char* MayWrite = "SELECT has_table_privilege('quelvar', 'INSERT')"
                                 " AND has_table_privilege('quelvar', 'UPDATE') AND has_table_privilege('quelvar', 'DELETE')";
constexpr const char* Listen = "LISTEN quelvar_conjunto";
// The id has 64 bits and is assigned at this call if the transaction had none. TransactionStatus
// can be asked about it later, from another connection too.
constexpr const char* CurrentTransaction = "SELECT pg_current_xact_id()::text";
constexpr const char* TransactionStatus = "SELECT pg_xact_status($1::xid8)";
// LIMIT 0 fetches no rows, but the server still resolves the names, so a missing column fails here
// with 42703.
constexpr const char* CheckColumns = "SELECT nome, posto, rio, area, vazao, alterado_por FROM quelvar LIMIT 0";

// Writes the server's array literal: ids 3 and 7 give {3,7}, and an empty list gives {}.
QByteArray idArray(const QVector<qint64>& ids)
{
    QByteArray text = "{";
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i)
            text += ',';
        text += QByteArray::number(ids.at(i));
    }
    text += '}';
    return text;
}

// `first` is the result column where nome stands: 1 after an id, 0 without one.
QVector<QVariant> rowValues(const pg_result* result, int row, int first)
{
    QVector<QVariant> values;
    values.reserve(ColumnCount);
    for (int c = 0; c < ColumnCount; ++c)
        values.push_back(pg::cellValue(result, row, first + c));
    return values;
}

/// A row the caller read again after the server had lost it reads as all NULL.
bool lostRow(const QVector<QVariant>& values)
{
    // True for an empty list as well, so writeOnce() checks the number of values before it asks
    // this.
    return std::all_of(values.cbegin(), values.cend(), [](const QVariant& v) { return v.isNull(); });
}

// Valid only for statements that return id as their first column.
qint64 idAt(const pg_result* result, int row)
{
    return QByteArray(PQgetvalue(result, row, 0)).toLongLong();
}

/// The values of a new or changed row by column, in columns() order; throws for a column the table lacks.
QVector<QVariant> byColumn(const QVariantMap& values, QVector<QVariant> base, const QString& what)
{
    // Names match in any letter case. base must have ColumnCount values, and columns not named
    // keep what it holds: the row as read for an update, NULL for an insert.
    for (auto it = values.begin(); it != values.end(); ++it) {
        const qsizetype c = stationColumns().indexOf(it.key().toLower());
        if (c < 0)
            throw DataError(what + QStringLiteral(":\na tabela \"quelvar\" não tem a coluna \"%1\".").arg(it.key()));
        base[c] = it.value();
    }
    return base;
}

// exec() would turn such a value into text with toString(), so it is stopped here, before the
// statement that carries it is sent.
void checkText(const QVector<QVariant>& values, const QString& what)
{
    for (const QVariant& v : values) {
        if (v.userType() == qMetaTypeId<RawText>())
            throw DataError(what + QStringLiteral(":\num dos textos não está em UTF-8, e o servidor só guarda UTF-8."));
    }
}

} // namespace

QVariant PgRowCells::value(int column) const
{
    return pg::cellValue(m_result, m_row, m_first + column);
}

void PgRowCells::text(int column, QByteArray& out, const QByteArray& decimalPoint) const
{
    // A NULL leaves `out` empty, just as an empty text does.
    out.resize(0);
    const int c = m_first + column;
    if (PQgetisnull(m_result, m_row, c))
        return;
    const QVariant v = value(column);
    if (v.typeId() == QMetaType::QString) {
        // The server's bytes are already UTF-8, because connect() sets client_encoding, and are
        // copied as they came.
        out.append(PQgetvalue(m_result, m_row, c), PQgetlength(m_result, m_row, c));
        return;
    }
    // Only the first character of decimalPoint counts; an empty one means a point.
    const QString point = QString::fromUtf8(decimalPoint);
    out = formatValue(v, point.isEmpty() ? QLatin1Char('.') : point.at(0)).toUtf8();
}

// Nothing is connected here; open(), or the first read or write, does that through
// ensureConnected().
PgEngine::PgEngine(const QString& uri, const QString& password) : m_connection(uri, password) {}

PgEngine::~PgEngine() = default;

QString PgEngine::name() const
{
    return m_connection.name();
}

const QStringList& PgEngine::columns() const
{
    return stationColumns();
}

void PgEngine::tell(const QString& text)
{
    if (notice)
        notice(text);
}

// The server drops a snapshot with its connection, so the flag goes too. m_lostTold limits the
// notice to one per loss, until connected() resets it. m_unsureTransaction is left alone on
// purpose: write() still has to ask how that transaction ended.
void PgEngine::lost()
{
    m_connection.close();
    m_inSnapshot = false;
    if (!m_lostTold) {
        m_lostTold = true;
        tell(QStringLiteral("A conexão com o servidor %1 caiu; o Quelvar conecta de novo por si.").arg(name()));
    }
}

namespace {

/// What a new connection needs before it is used: the station table with its columns,
/// whether this user may write it, and the news of others' changes. Returns whether the
/// user may write; throws DataError, the connection dropped.
bool prepareConnection(pg::Connection& connection, const QString& name, const QString& what)
{
    // Asked first, so that a database without the table gets this advice rather than the error of
    // a failed statement. Closing makes isOpen() false, and the next call connects and looks
    // again.
    if (!pg::hasStationTable(connection, what)) {
        connection.close();
        throw DataError(what + QStringLiteral(":\no banco %1 não contém a tabela \"quelvar\" (crie-a com quelvar-db create).")
                                   .arg(name));
    }
    connection.exec(CheckColumns, {}, what);
    const pg::Result may = connection.exec(MayWrite, {}, what);
    const bool writable = PQgetvalue(may.get(), 0, 0)[0] == 't';
    // LISTEN belongs to the session, so each new connection has to ask for it again; otherwise
    // takeChangedSets() would find no news after a reconnection.
    connection.exec(Listen, {}, what);
    return writable;
}

/// A connection made again on another thread, with all prepareConnection() does.
class PgPendingConnection final : public PendingConnection {
public:
    // make() works on this object's own connection and does not touch the engine, which can go on
    // meanwhile. The engine takes over the outcome in adoptConnection().
    explicit PgPendingConnection(std::unique_ptr<pg::Connection> spare) : connection(std::move(spare)) {}

    void make() override
    {
        const QString what = QStringLiteral("Não foi possível conectar de novo");
        try {
            connection->connect(what);
            writable = prepareConnection(*connection, connection->name(), what);
            // Set last, so that adoptConnection() refuses an object whose connection or checks
            // failed.
            made = true;
        } catch (const DataError&) {
            connection->close(); // tried again later
        }
    }

    std::unique_ptr<pg::Connection> connection;
    bool made = false;
    bool writable = false;
};

} // namespace

void PgEngine::connectNow(const QString& what)
{
    m_connection.connect(what);
    // connected() is reached only when the checks passed, so no notice of a restored connection is
    // given for a server that cannot be used.
    connected(prepareConnection(m_connection, name(), what));
}

void PgEngine::connected(bool writable)
{
    // Told at the first connection and when a right held before is gone, but not at every
    // reconnection of a user who could only read all along.
    if (!writable && (m_writable || !m_everOpen)) {
        tell(QStringLiteral("O usuário \"%1\" só tem permissão de leitura em %2: os conjuntos abrem somente para leitura.")
                 .arg(m_connection.user(), name()));
    }
    m_writable = writable;
    if (m_lostTold) {
        m_lostTold = false;
        tell(QStringLiteral("A conexão com o servidor %1 foi refeita.").arg(name()));
    }
}

// A server that was never opened does not count as lost, so reconnection() offers nothing until
// open() has succeeded once.
bool PgEngine::connectionLost() const
{
    return m_everOpen && !m_connection.isOpen();
}

std::shared_ptr<PendingConnection> PgEngine::reconnection()
{
    if (!connectionLost())
        return {};
    return std::make_shared<PgPendingConnection>(m_connection.spare());
}

bool PgEngine::adoptConnection(PendingConnection& made)
{
    auto* pending = dynamic_cast<PgPendingConnection*>(&made);
    if (!pending || !pending->made || !connectionLost())
        return false; // a connection made meanwhile by a read or a write is the one kept
    // The session's LISTEN comes along with the connection. Its socket and server process are new,
    // so values taken from the old one no longer hold.
    m_connection.takeOver(*pending->connection);
    connected(pending->writable);
    return true;
}

// Returns true only when this call made the connection, which read() needs to know. A failure
// before the first open() goes to the caller without lost(), as there is no connection whose loss
// could be told.
bool PgEngine::ensureConnected(const QString& what)
{
    if (m_connection.isOpen())
        return false;
    try {
        connectNow(what);
    } catch (const pg::ServerError& e) {
        if (e.connectionLost() && m_everOpen)
            lost();
        throw;
    }
    return true;
}

bool PgEngine::open(const QString& what)
{
    ensureConnected(what);
    // The server's ids outlive a connection: only the first one is new to the caller.
    const bool first = !m_everOpen;
    // Set only after ensureConnected(), because connected() tells the first connection by this
    // flag still being false.
    m_everOpen = true;
    return first;
}

// Tries at most twice. These reads change nothing, so when an older connection turns out to be
// dead the same statement can be sent again over a new one. A connection made in this very call
// gets no second try, and a second failure goes to the caller.
pg::Result PgEngine::read(const char* sql, const QVector<QVariant>& params, const QString& what)
{
    const bool fresh = ensureConnected(what);
    try {
        return m_connection.exec(sql, params, what);
    } catch (const pg::ServerError& e) {
        if (!e.connectionLost())
            throw;
        // Copied first, because lost() clears the flag.
        const bool inSnapshot = m_inSnapshot;
        lost();
        if (fresh || inSnapshot)
            throw; // a snapshot's reads cannot go on in another one
    }
    ensureConnected(what);
    return m_connection.exec(sql, params, what);
}

// Pages go by id and not by offset: with ids 38, 41, 45, 46 and 50, after = 40 and limit = 3 give
// 41, 45 and 46, and the next page starts after 46. Rows deleted from earlier pages therefore do
// not shift later ones.
QVector<EngineRow> PgEngine::readPage(const QString& set, qint64 after, int limit, const QString& what)
{
    const pg::Result r = read(SelectPage, {set, after, limit}, what);
    QVector<EngineRow> rows;
    const int n = PQntuples(r.get());
    rows.reserve(n);
    for (int i = 0; i < n; ++i)
        rows.push_back(EngineRow{idAt(r.get(), i), rowValues(r.get(), i, 1)});
    return rows;
}

QVector<qint64> PgEngine::readIds(const QString& set, qint64 after, const QString& what)
{
    const pg::Result r = read(SelectIds, {set, after}, what);
    QVector<qint64> ids;
    const int n = PQntuples(r.get());
    ids.reserve(n);
    for (int i = 0; i < n; ++i)
        ids.push_back(idAt(r.get(), i));
    return ids;
}

// The set is part of the condition, so a row moved to another set reads as missing although its id
// still exists.
std::optional<QVector<QVariant>> PgEngine::readRow(const QString& set, qint64 id, const QString& what)
{
    const pg::Result r = read(SelectRow, {id, set}, what);
    if (PQntuples(r.get()) == 0)
        return std::nullopt;
    return rowValues(r.get(), 0, 0);
}

// Merges two ascending lists, so `ids` must be in ascending order. With ids 3, 5, 9 and only rows
// 3 and 9 on the server, `each` gets the cells of 3, a null for 5 and the cells of 9, always with
// the index into `ids`. It stops as soon as `each` returns false.
void PgEngine::readRows(const QString& set, const QVector<qint64>& ids,
                        const std::function<bool(int, const RowCells*)>& each, const QString& what)
{
    const pg::Result r = read(SelectRows, {set, QString::fromLatin1(idArray(ids))}, what);
    const int n = PQntuples(r.get());
    int row = 0;
    for (int i = 0; i < ids.size(); ++i) {
        while (row < n && idAt(r.get(), row) < ids.at(i))
            ++row;
        if (row < n && idAt(r.get(), row) == ids.at(i)) {
            // The cells point into this result and must not be kept beyond the call. row does not
            // advance on a match, so an id repeated in `ids` gets the same row again.
            const PgRowCells cells(r.get(), row, 1);
            if (!each(i, &cells))
                return;
        } else if (!each(i, nullptr)) {
            return;
        }
    }
}

int PgEngine::countUnknown(const QString& set, qint64 upTo, const QVector<qint64>& known, int atMost, const QString& what)
{
    const pg::Result r = read(CountUnknown, {set, upTo, QString::fromLatin1(idArray(known)), atMost}, what);
    return QByteArray(PQgetvalue(r.get(), 0, 0)).toInt();
}

QStringList PgEngine::setNames(const QString& prefix, int limit, const QString& what)
{
    // The statement takes the first name from the prefix on, then repeatedly the smallest name
    // above the last one. The step past the final name gives NULL, which ends the recursion and is
    // filtered out.
    const pg::Result r = read(SetNames, {prefix, limit}, what);
    QStringList names;
    for (int i = 0; i < PQntuples(r.get()); ++i)
        names << QString::fromUtf8(PQgetvalue(r.get(), i, 0));
    return names;
}

std::optional<QVector<QVariant>> PgEngine::currentRow(const QString& set, qint64 id, QString* byWhom, const QString& what)
{
    // Sent with exec() and not read(), because this runs inside the transaction of writeOnce(): a
    // reconnection and a retry would answer from outside it.
    const pg::Result r = m_connection.exec(CurrentRow, {id, set}, what);
    if (PQntuples(r.get()) != 1)
        return std::nullopt;
    const QString writer = QString::fromUtf8(PQgetvalue(r.get(), 0, ColumnCount));
    // byWhom is left untouched when the last writer has the same user name as this connection.
    if (byWhom && writer != m_connection.user())
        *byWhom = writer;
    return rowValues(r.get(), 0, 0);
}

// Does not return. `item` is the index in the updates, or in the deletes when deleteItem is true.
// The optional `current` stays empty when the row is gone from the set.
void PgEngine::conflict(const QString& set, qint64 id, bool deleteItem, int item, const QString& what)
{
    RowConflict c;
    c.deleteItem = deleteItem;
    c.item = item;
    c.current = currentRow(set, id, &c.byWhom, what);
    throw c; // the transaction rolls back on the way out
}

// Runs updates, deletes and inserts as one transaction, so an exception before the COMMIT leaves
// nothing stored. Deletes go before inserts, which lets an insert take the id of a row deleted in
// the same write. It needs an open connection and does not reconnect; write() sees to both.
EngineWritten PgEngine::writeOnce(const QString& set, const QVector<EngineUpdate>& updates,
                                  const QVector<EngineDelete>& deletes, const QVector<EngineInsert>& inserts,
                                  const QString& what)
{
    EngineWritten written;
    pg::Transaction transaction(m_connection, "BEGIN", what);
    // Fetched before any change, so that the id is at hand if the connection breaks during the
    // COMMIT.
    const pg::Result xid = m_connection.exec(CurrentTransaction, {}, what);
    const QByteArray transactionId(PQgetvalue(xid.get(), 0, 0));

    for (int k = 0; k < updates.size(); ++k) {
        const EngineUpdate& u = updates.at(k);
        QVector<QVariant> before;
        // With the values the caller read, a change by someone else in between shows up as a
        // conflict. Without them the row is locked and its present values serve as the ones read.
        if (u.before) {
            before = *u.before;
        } else {
            // The values as they are now, held against other writers until the commit.
            const pg::Result r = m_connection.exec(LockRow, {u.id, set}, what);
            if (PQntuples(r.get()) == 0)
                conflict(set, u.id, false, k, what);
            before = rowValues(r.get(), 0, 0);
        }
        // UpdateAsRead needs exactly five old values, or its parameters would shift. The check
        // also keeps an empty list from passing for a lost row below.
        if (before.size() != ColumnCount)
            throw DataError(what + QStringLiteral(":\na linha %1 foi lida com outras colunas.").arg(u.id));
        if (lostRow(before))
            conflict(set, u.id, false, k, what);
        // All five columns are sent; those the caller did not change carry the value as read.
        const QVector<QVariant> after = byColumn(u.changes, before, what);
        checkText(after, what);
        QVector<QVariant> params{u.id, set};
        params += after;
        params += before;
        const pg::Result r = m_connection.exec(UpdateAsRead, params, what);
        // No row came back: it was changed, moved to another set or deleted since it was read.
        if (PQntuples(r.get()) != 1)
            conflict(set, u.id, false, k, what);
        written.updated.push_back(rowValues(r.get(), 0, 0));
    }
    // Every delete is tried, so that a refusal names all the rows refused at once.
    written.deleted.resize(deletes.size());
    QVector<int> refused;
    for (int k = 0; k < deletes.size(); ++k) {
        const EngineDelete& d = deletes.at(k);
        pg::Result r;
        if (d.before) {
            if (d.before->size() != ColumnCount)
                throw DataError(what + QStringLiteral(":\na linha %1 foi lida com outras colunas.").arg(d.id));
            // Refused without asking the server, which no longer had this row when it was read.
            if (lostRow(*d.before)) {
                refused << k;
                continue;
            }
            QVector<QVariant> params{d.id, set};
            params += *d.before;
            r = m_connection.exec(DeleteAsRead, params, what);
        } else {
            r = m_connection.exec(DeleteAsHeld, {d.id, set}, what);
        }
        if (PQntuples(r.get()) != 1)
            refused << k;
        else
            written.deleted[k] = rowValues(r.get(), 0, 0);
    }
    // With deletes 1 and 4 refused, item is 1 and alsoRefused holds 4. Only the first one says who
    // changed the row. The deletes that did succeed are undone with the transaction.
    if (!refused.isEmpty()) {
        RowConflict c;
        c.deleteItem = true;
        c.item = refused.first();
        c.current = currentRow(set, deletes.at(c.item).id, &c.byWhom, what);
        for (qsizetype i = 1; i < refused.size(); ++i) {
            const int k = refused.at(i);
            c.alsoRefused.push_back(RefusedDelete{k, currentRow(set, deletes.at(k).id, nullptr, what)});
        }
        throw c; // the transaction rolls back on the way out
    }
    for (const EngineInsert& insert : inserts) {
        QVector<QVariant> values = byColumn(insert.values, QVector<QVariant>(ColumnCount), what);
        checkText(values, what);
        bool placed = false;
        pg::Result r;
        // A positive place asks for that id. If it is taken, the row goes in under a new id and
        // `placed` records false, so the caller must use the id returned.
        if (insert.place > 0) {
            QVector<QVariant> params{insert.place};
            params += values;
            r = m_connection.exec(InsertPlaced, params, what);
            placed = PQntuples(r.get()) == 1;
        }
        if (!placed)
            r = m_connection.exec(InsertNew, values, what);
        written.inserted.push_back(EngineRow{idAt(r.get(), 0), rowValues(r.get(), 0, 1)});
        written.placed.push_back(placed);
    }
    // From here on a lost connection leaves the outcome unknown, while one lost earlier means that
    // nothing was stored. write() tells the two apart by whether this is empty.
    m_unsureTransaction = transactionId; // until the server answers the COMMIT
    transaction.commit(what);
    m_unsureTransaction.clear();
    return written;
}

EngineWritten PgEngine::write(const QString& set, const QVector<EngineUpdate>& updates,
                              const QVector<EngineDelete>& deletes, const QVector<EngineInsert>& inserts,
                              const QString& what)
{
    if (updates.isEmpty() && deletes.isEmpty() && inserts.isEmpty())
        return {};
    // Has to come before the test of m_writable, which connected() sets anew for each connection.
    ensureConnected(what);
    if (!m_writable) {
        throw DataError(what + QStringLiteral(":\no usuário \"%1\" só tem permissão de leitura em %2. Nada foi gravado.")
                                   .arg(m_connection.user(), name()));
    }
    // A write whose COMMIT went unanswered before: stored or not, the server knows.
    if (!m_unsureTransaction.isEmpty()) {
        // A value is also left over when the server itself refused the COMMIT; its status is then
        // "aborted", and this write goes on.
        const pg::Result r = read(TransactionStatus, {QString::fromLatin1(m_unsureTransaction)}, what);
        const QByteArray status(PQgetvalue(r.get(), 0, 0));
        m_unsureTransaction.clear();
        // Going on would store the same inserts twice and check updates against rows that the
        // earlier write has changed.
        if (status == "committed") {
            throw DataError(what + QStringLiteral(":\na gravação anterior, interrompida quando a conexão caiu, foi guardada "
                                                  "pelo servidor. Nada mais foi gravado; leia o conjunto de novo."));
        }
    }
    // Two attempts at most, and only a lost connection leads to the second. A conflict or a
    // refused value leaves at once, as trying again would not help.
    for (int attempt = 0;; ++attempt) {
        try {
            return writeOnce(set, updates, deletes, inserts, what);
        } catch (const pg::ServerError& e) {
            if (!e.connectionLost())
                throw;
            // Empty when the connection broke before the COMMIT was sent.
            const QByteArray unsure = m_unsureTransaction;
            lost();
            if (attempt > 0)
                throw;
            // A new connection at once; when the server is not back, nothing is known to be stored.
            try {
                ensureConnected(what);
            } catch (const pg::ServerError&) {
                // m_unsureTransaction stays set on this way out, so the next write() asks the
                // server about it before storing anything.
                if (!unsure.isEmpty()) {
                    throw DataError(what + QStringLiteral(":\na conexão com o servidor caiu enquanto ele confirmava a "
                                                          "gravação; o Quelvar saberá se ela foi guardada quando "
                                                          "conectar de novo."));
                }
                throw DataError(what + QStringLiteral(":\na conexão com o servidor caiu; nada foi gravado. O Quelvar "
                                                      "conecta de novo por si; grave de novo em instantes."));
            }
            // The COMMIT may have arrived although its answer did not, so the server is asked
            // before anything is sent a second time.
            if (!unsure.isEmpty()) {
                const pg::Result r = m_connection.exec(TransactionStatus, {QString::fromLatin1(unsure)}, what);
                m_unsureTransaction.clear();
                if (QByteArray(PQgetvalue(r.get(), 0, 0)) == "committed") {
                    throw DataError(what + QStringLiteral(":\na conexão com o servidor caiu logo depois de gravar; a "
                                                          "gravação foi guardada. Leia o conjunto de novo."));
                }
            }
            // Nothing of the first attempt is stored: the same write again, checked against the rows as read.
        }
    }
}

// The view of the data is fixed by the first statement after BEGIN, not by BEGIN itself; later
// pages and rows are then read as of that moment, whatever others write. The flag is set only once
// BEGIN has succeeded, and it keeps read() from going on over a new connection.
void PgEngine::beginSnapshot()
{
    const QString what = QStringLiteral("Não foi possível ler o conjunto");
    ensureConnected(what);
    m_connection.exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", {}, what);
    m_inSnapshot = true;
}

// Does nothing when lost() has already ended the snapshot, so it can be called after a failed
// read. A failing COMMIT is not passed on, since a read-only transaction has nothing to store.
void PgEngine::endSnapshot()
{
    if (!m_inSnapshot)
        return;
    m_inSnapshot = false;
    try {
        m_connection.exec("COMMIT", {}, QStringLiteral("Não foi possível ler o conjunto"));
    } catch (const pg::ServerError& e) {
        if (e.connectionLost())
            lost();
    }
}

// -1 without a connection. The number can change with each reconnection, so whoever watches it has
// to ask again.
int PgEngine::notificationSocket() const
{
    return m_connection.socket();
}

// Takes in what has arrived without waiting for more, then empties libpq's queue. Each set is
// named once, in order of arrival: news of A, B and A gives A and B.
QStringList PgEngine::takeChangedSets()
{
    pg_conn* c = m_connection.raw();
    if (!c)
        return {};
    if (!PQconsumeInput(c)) {
        lost();
        return {};
    }
    QStringList sets;
    const int own = m_connection.backendPid();
    while (PGnotify* n = PQnotifies(c)) {
        // This program's own writes are known to it already.
        if (n->be_pid != own) {
            const QString set = QString::fromUtf8(n->extra);
            if (!sets.contains(set))
                sets << set;
        }
        // PQnotifies hands over ownership of each notice, so it is freed whether it was used or
        // not.
        PQfreemem(n);
    }
    return sets;
}

// No password is passed, so connect() uses one kept for this URI or leaves it to libpq to find
// one.
std::unique_ptr<StationEngine> makeServerEngine(const QString& uri)
{
    return std::make_unique<PgEngine>(uri);
}

} // namespace store
