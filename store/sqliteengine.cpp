// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/sqliteengine.h"

#include "store/database.h"
#include "store/datasource.h"
#include "store/rowcells.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <map>
#include <utility>

#include <sqlite3.h>

namespace store {

namespace {
/// SQLite compares names of tables and columns without regard to ASCII letter case.
bool sameName(const QString& a, const QString& b)
{
    return sameColumnName(a, b);
}

QString quoted(const QString& identifier)
{
    QString s = identifier;
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

QString replacedReason()
{
    return QStringLiteral("o arquivo foi movido ou substituído depois de lido; nada foi gravado. "
                          "Leia o conjunto de novo para ver o que o arquivo guarda agora.");
}

[[noreturn]] void fail(const QString& what, const EngineError& error)
{
    throw DataError(what + QStringLiteral(":\n") + reasonFor(error.code, error.text) + QLatin1Char('.'));
}

/// Throws under `what` unless the engine took a bound value (`rc` is SQLITE_OK): a value
/// it refused stands as NULL in the statement, and must never be written so.
void requireBound(int rc, const QString& what)
{
    if (rc != SQLITE_OK)
        fail(what, EngineError{rc, QString::fromUtf8(sqlite3_errstr(rc))});
}

/// Every way out leaves a statement reset, holding no read lock on the file and no
/// pointer to a bound name.
struct Release {
    void operator()(sqlite3_stmt* st) const
    {
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    }
};
using Resetter = std::unique_ptr<sqlite3_stmt, Release>;

/// A row the caller read again after the file had lost it reads as all NULL.
bool lost(const QVector<QVariant>& values)
{
    return std::all_of(values.cbegin(), values.cend(), [](const QVariant& v) { return v.isNull(); });
}

QVector<QVariant> rowValues(sqlite3_stmt* statement, int first, int width)
{
    QVector<QVariant> values;
    values.reserve(width);
    for (int c = 0; c < width; ++c)
        values.push_back(columnValue(statement, first + c));
    return values;
}

} // namespace

/// One write to the file: a connection to the file the rows were read from, a write
/// transaction on it, and the check of the file again with the write lock held. Nothing
/// is kept unless commit() is called; every failure throws DataError under `what`.
class SqliteEngine::Write {
public:
    Write(SqliteEngine& engine, const QString& what)
        : m_engine(engine), m_what(what), m_opened(engine.writer(what)), m_transaction(m_opened.db)
    {
        if (!m_transaction.begun())
            fail(m_what, m_transaction.error());
        m_engine.requireSameFile(m_what);
    }
    Write(const Write&) = delete;
    Write& operator=(const Write&) = delete;
    const Opened& opened() const { return m_opened; }
    /// Commits, then folds a write-ahead log back into the file (see afterWrite()).
    void commit()
    {
        if (!m_transaction.commit())
            fail(m_what, m_transaction.error());
        m_engine.afterWrite(m_opened.db);
    }

private:
    SqliteEngine& m_engine;
    const QString m_what;
    const Opened m_opened;
    WriteTransaction m_transaction;
};

SqliteEngine::SqliteEngine(QString path) : m_path(std::move(path)) {}

SqliteEngine::~SqliteEngine()
{
    // The statements go before their connection.
    m_pageStatement.reset();
    m_rowStatement.reset();
}

QString SqliteEngine::columnList() const
{
    QStringList names;
    names.reserve(m_columns.size());
    for (const QString& c : m_columns)
        names << quoted(c);
    return names.join(QLatin1Char(','));
}

SqliteEngine::Opened SqliteEngine::openChecked(const QString& what) const
{
    const QString where =
        what.isEmpty() ? QStringLiteral("Não foi possível abrir o banco de dados\n") + QDir::toNativeSeparators(m_path) : what;
    if (m_path.isEmpty())
        throw DataError(QStringLiteral("Nenhum banco de dados foi indicado."));
    if (const QFileInfo info(m_path); !info.isFile()) {
        throw DataError(where + (info.isDir() ? QStringLiteral(":\né uma pasta, e não um arquivo.")
                                              : QStringLiteral(":\no arquivo não existe.")));
    }
    Opened o;
    EngineError error;
    o.owned = openConnection(m_path, error);
    if (!o.owned)
        fail(where, error);
    sqlite3* db = o.db = o.owned.get();
    if (m_setup)
        m_setup(db);

    // The file must hold the station table with its five columns; anything else is
    // refused here, before the grid shows an empty table that cannot be written.
    StatementHandle info = prepare(db, QStringLiteral("PRAGMA table_info(quelvar)"));
    if (!info)
        fail(where, lastError(db));
    QStringList columns;
    QString integerKey; // the one INTEGER PRIMARY KEY column, which is the rowid itself
    int keys = 0;
    int rc;
    while ((rc = sqlite3_step(info.get())) == SQLITE_ROW) {
        const QString name = columnValue(info.get(), 1).toString();
        columns << name;
        if (sqlite3_column_int(info.get(), 5) > 0) {
            ++keys;
            if (columnValue(info.get(), 2).toString().compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
                integerKey = name;
        }
    }
    if (rc != SQLITE_DONE)
        fail(where, lastError(db));
    info.reset();
    if (columns.isEmpty())
        throw DataError(where + QStringLiteral(":\no arquivo não contém a tabela \"quelvar\"."));
    QStringList missing;
    for (const QString& name : stationColumns()) {
        if (std::none_of(columns.begin(), columns.end(), [&](const QString& c) { return sameName(c, name); }))
            missing << name;
    }
    if (!missing.isEmpty()) {
        throw DataError(where + QStringLiteral(":\na tabela \"quelvar\" não tem a coluna %1.")
                                    .arg(missing.join(QStringLiteral(", "))));
    }
    // The table has no key of its own: rows are told apart by their rowid, under the
    // first of its three names that no column has taken.
    for (const char* name : {"rowid", "_rowid_", "oid"}) {
        const QString candidate = QLatin1String(name);
        if (std::none_of(columns.begin(), columns.end(), [&](const QString& c) { return sameName(c, candidate); })) {
            o.rowid = candidate;
            break;
        }
    }
    if (o.rowid.isEmpty() && keys == 1 && !integerKey.isEmpty())
        o.rowid = quoted(integerKey);
    if (o.rowid.isEmpty()) {
        throw DataError(where + QStringLiteral(":\na tabela \"quelvar\" tem colunas chamadas rowid, _rowid_ e oid, "
                                               "e o Quelvar não consegue distinguir as suas linhas."));
    }
    if (keys == 1)
        o.integerKey = integerKey;
    // A view reads like a table but takes no writes; a table made WITHOUT ROWID has no
    // rowid to tell its rows apart by.
    StatementHandle kind = prepare(db, QStringLiteral("SELECT type FROM sqlite_schema WHERE lower(name) = 'quelvar'"));
    if (!kind)
        fail(where, lastError(db));
    if ((rc = sqlite3_step(kind.get())) == SQLITE_ROW && columnValue(kind.get(), 0).toString() == QLatin1String("view")) {
        throw DataError(where + QStringLiteral(":\n\"quelvar\" é uma visão (view) do banco, e não uma tabela; o Quelvar "
                                               "só mostra e grava as linhas de uma tabela."));
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        fail(where, lastError(db));
    kind.reset();
    if (!prepare(db, QStringLiteral("SELECT %1 FROM quelvar LIMIT 0").arg(o.rowid))) {
        throw DataError(where + QStringLiteral(":\na tabela \"quelvar\" foi criada sem rowid (WITHOUT ROWID), e o "
                                               "Quelvar não consegue distinguir as suas linhas."));
    }
    o.columns = std::move(columns);
    return o;
}

void SqliteEngine::useConnection(Opened&& fresh)
{
    m_pageStatement.reset();
    m_rowStatement.reset();
    m_db = std::move(fresh.owned);
    m_rowid = std::move(fresh.rowid);
    m_integerKey = std::move(fresh.integerKey);
}

bool SqliteEngine::open(const QString& what)
{
    // The rows are read from the file now at the path. When its bytes changed since the
    // reading connection last read it (another program wrote, or copied another file over
    // it), a fresh connection reads it: the engine trusts its cached pages whenever the
    // file's change counter is the one it saw, and a file copied over keeps no promise.
    const std::optional<FileState> now = stateOf(m_path);
    bool fresh = false;
    if (!m_db || !now || !m_seen || *now != *m_seen) {
        Opened opened = openChecked();
        if (!now || identityOf(m_path) != now->identity) // replaced again while it was being opened
            throw DataError(what + QStringLiteral(":\no arquivo foi substituído enquanto era aberto; tente de novo."));
        m_columns = std::move(opened.columns);
        useConnection(std::move(opened));
        fresh = true;
    }
    m_identity = now->identity;
    m_seen = now;
    m_looked = true;
    return fresh;
}

sqlite3* SqliteEngine::reader()
{
    if (!m_db)
        throw DataError(QStringLiteral("Não há registro atual."));
    // The file was looked at when the snapshot began, and is held since; or by open(), just now.
    if (m_begun > 0 || std::exchange(m_looked, false))
        return m_db.get();
    const std::optional<FileState> now = stateOf(m_path);
    if (!now || now->identity != m_identity)
        throw DataError(QStringLiteral("o arquivo foi movido ou substituído depois de lido; leia o conjunto de novo"));
    if (now != m_seen) { // written since: read it through a fresh connection, with the columns read before
        useConnection(openChecked());
        m_seen = now;
    }
    return m_db.get();
}

QVector<EngineRow> SqliteEngine::readPage(const QString& set, qint64 after, int limit, const QString& what)
{
    sqlite3* db = reader();
    // The set query is prepared once per connection.
    if (!m_pageStatement || m_pageLimit != limit) {
        m_pageStatement = prepare(db, QStringLiteral("SELECT %1,%2 FROM quelvar WHERE nome = ? AND %1 > ? ORDER BY %1 LIMIT %3")
                                          .arg(m_rowid, columnList(), QString::number(limit)));
        if (!m_pageStatement)
            fail(what, lastError(db));
        m_pageLimit = limit;
    }
    sqlite3_stmt* statement = m_pageStatement.get();
    // The set name is always bound as a parameter, never spliced into the text.
    const QByteArray name = set.toUtf8();
    const Resetter resetter(statement);
    requireBound(sqlite3_bind_text(statement, 1, name.constData(), int(name.size()), SQLITE_STATIC), what);
    requireBound(sqlite3_bind_int64(statement, 2, after), what);
    const int width = sqlite3_column_count(statement) - 1;
    QVector<EngineRow> rows;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        rows.push_back(EngineRow{sqlite3_column_int64(statement, 0), rowValues(statement, 1, width)});
    if (rc != SQLITE_DONE)
        fail(what, lastError(db));
    return rows;
}

QVector<qint64> SqliteEngine::readIds(const QString& set, qint64 after, const QString& what)
{
    sqlite3* db = reader();
    StatementHandle statement =
        prepare(db, QStringLiteral("SELECT %1 FROM quelvar WHERE nome = ? AND %1 > ? ORDER BY %1").arg(m_rowid));
    if (!statement)
        fail(what, lastError(db));
    requireBound(bindValue(statement.get(), 1, set), what);
    requireBound(sqlite3_bind_int64(statement.get(), 2, after), what);
    QVector<qint64> ids;
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW)
        ids.push_back(sqlite3_column_int64(statement.get(), 0));
    if (rc != SQLITE_DONE)
        fail(what, lastError(db));
    return ids;
}

std::optional<QVector<QVariant>> SqliteEngine::readRow(const QString& set, qint64 id, const QString& what)
{
    sqlite3* db = reader();
    if (!m_rowStatement) {
        m_rowStatement =
            prepare(db, QStringLiteral("SELECT %1 FROM quelvar WHERE %2 = ? AND nome IS ?").arg(columnList(), m_rowid));
        if (!m_rowStatement)
            fail(what, lastError(db));
    }
    sqlite3_stmt* statement = m_rowStatement.get();
    const QByteArray name = set.toUtf8();
    const Resetter resetter(statement);
    requireBound(sqlite3_bind_int64(statement, 1, id), what);
    requireBound(sqlite3_bind_text(statement, 2, name.constData(), int(name.size()), SQLITE_STATIC), what);
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE) // deleted, or moved to another set, by another program
        return std::nullopt;
    if (rc != SQLITE_ROW)
        fail(what, lastError(db));
    return rowValues(statement, 0, int(m_columns.size()));
}

void SqliteEngine::readRows(const QString& set, const QVector<qint64>& ids,
                            const std::function<bool(int, const RowCells*)>& each, const QString& what)
{
    if (ids.isEmpty())
        return;
    const EngineSnapshot snapshot(*this); // one look at the file and one shared lock for every row
    sqlite3* db = reader();
    const QByteArray name = set.toUtf8();
    // Rows in rowid order are read in one pass of the set's index, as the file gives them,
    // while the pass steps over few rows not asked for; the others one by one, by rowid.
    qsizetype k = 0;
    if (std::is_sorted(ids.cbegin(), ids.cend())) {
        StatementHandle scan = prepare(db, QStringLiteral("SELECT %1,%2 FROM quelvar WHERE nome = ? AND %1 >= ? ORDER BY %1")
                                               .arg(m_rowid, columnList()));
        if (!scan)
            fail(what, lastError(db));
        sqlite3_stmt* statement = scan.get();
        requireBound(sqlite3_bind_text(statement, 1, name.constData(), int(name.size()), SQLITE_STATIC), what);
        requireBound(sqlite3_bind_int64(statement, 2, ids.first()), what);
        const SqliteRowCells cells(statement, 1);
        const qint64 passed = 4 * qint64(ids.size()); // rows of the set not asked for that the pass may step over
        qint64 over = 0;
        int rc = sqlite3_step(statement);
        for (; k < ids.size() && over <= passed; ++k) {
            const qint64 wanted = ids.at(k);
            while (rc == SQLITE_ROW && sqlite3_column_int64(statement, 0) < wanted && ++over <= passed)
                rc = sqlite3_step(statement);
            if (over > passed)
                break;
            if (rc != SQLITE_ROW && rc != SQLITE_DONE)
                fail(what, lastError(db));
            const bool found = rc == SQLITE_ROW && sqlite3_column_int64(statement, 0) == wanted;
            if (!each(int(k), found ? &cells : nullptr))
                return;
        }
        if (k == ids.size())
            return;
    }
    StatementHandle byRowid =
        prepare(db, QStringLiteral("SELECT %1 FROM quelvar WHERE %2 = ? AND nome IS ?").arg(columnList(), m_rowid));
    if (!byRowid)
        fail(what, lastError(db));
    sqlite3_stmt* statement = byRowid.get();
    requireBound(sqlite3_bind_text(statement, 2, name.constData(), int(name.size()), SQLITE_STATIC), what);
    const SqliteRowCells cells(statement, 0);
    for (; k < ids.size(); ++k) {
        sqlite3_reset(statement);
        requireBound(sqlite3_bind_int64(statement, 1, ids.at(k)), what);
        const int rc = sqlite3_step(statement);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            fail(what, lastError(db));
        if (!each(int(k), rc == SQLITE_ROW ? &cells : nullptr))
            return;
    }
}

int SqliteEngine::countUnknown(const QString& set, qint64 upTo, const QVector<qint64>& known, int atMost,
                               const QString& what)
{
    sqlite3* db = reader();
    StatementHandle statement = prepare(db, QStringLiteral("SELECT %1 FROM quelvar WHERE nome = ?1 AND %1 <= ?2").arg(m_rowid));
    if (!statement)
        fail(what, lastError(db));
    requireBound(bindValue(statement.get(), 1, set), what);
    requireBound(sqlite3_bind_int64(statement.get(), 2, upTo), what);
    int rc = SQLITE_OK;
    int unknown = 0;
    while (unknown < atMost && (rc = sqlite3_step(statement.get())) == SQLITE_ROW)
        unknown += !std::binary_search(known.cbegin(), known.cend(), sqlite3_column_int64(statement.get(), 0));
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        fail(what, lastError(db));
    return unknown;
}

QStringList SqliteEngine::setNames(const QString& prefix, int limit, const QString& what)
{
    const Opened o = openChecked();
    // The first name from the prefix on, then each time the next name after the last one
    // found: one index seek each, however many rows a set has.
    StatementHandle from = prepare(o.db, QStringLiteral("SELECT nome FROM quelvar WHERE nome >= ?1 ORDER BY nome LIMIT 1"));
    StatementHandle next = prepare(o.db, QStringLiteral("SELECT nome FROM quelvar WHERE nome > ?1 ORDER BY nome LIMIT 1"));
    if (!from || !next)
        fail(what, lastError(o.db));
    const QByteArray start = prefix.toUtf8();
    QStringList names;
    QByteArray last = start;
    sqlite3_stmt* statement = from.get();
    while (names.size() < limit) {
        sqlite3_reset(statement);
        if (sqlite3_bind_text(statement, 1, last.constData(), int(last.size()), SQLITE_TRANSIENT) != SQLITE_OK)
            fail(what, lastError(o.db));
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            fail(what, lastError(o.db));
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        last = QByteArray(text ? text : "", sqlite3_column_bytes(statement, 0));
        if (!last.startsWith(start))
            break; // past the names that begin with the prefix
        names << QString::fromUtf8(last);
        statement = next.get();
    }
    sqlite3_reset(statement);
    return names;
}

SqliteEngine::Opened SqliteEngine::writer(const QString& what)
{
    m_looked = false; // what was looked at is about to change
    // A write starts from the file at the path now, on a connection of its own: no page
    // the engine kept from before can be written back over a file copied into place.
    const std::optional<FileIdentity> now = identityOf(m_path);
    if (m_identity && now && now != m_identity)
        throw DataError(what + QStringLiteral(":\n") + replacedReason());
    // The user is told which write failed, not that the file they have open was not opened.
    Opened w = openChecked(what);
    requireSameFile(what);
    // The system checks the rights when a file is opened: a file made read-only after
    // the program opened it is still written through the connection that read it, as
    // on Windows, after the engine has dropped every page it kept from before.
    if (sqlite3_db_readonly(w.db, "main") == 1 && m_db && sqlite3_db_readonly(m_db.get(), "main") == 0) {
        sqlite3_db_release_memory(m_db.get());
        return Opened{nullptr, m_db.get(), m_columns, m_rowid, m_integerKey};
    }
    return w;
}

void SqliteEngine::requireSameFile(const QString& what) const
{
    if (m_identity && identityOf(m_path) != m_identity)
        throw DataError(what + QStringLiteral(":\n") + replacedReason());
}

void SqliteEngine::afterWrite(sqlite3* db)
{
    // With a write-ahead log, fold the log back into the file at once: a log left behind
    // would be applied by the next program to whatever file then stands at the path.
    // Without one this does nothing. The rows are stored either way: a log that stays is
    // told, not reported as a failed write, and the next write folds it back.
    const int rc = sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    if (rc == SQLITE_OK || !notice)
        return;
    const EngineError error = lastError(db);
    const QString log = QFileInfo(m_path).fileName() + QStringLiteral("-wal");
    notice(QStringLiteral("As alterações foram gravadas, mas o registro de gravações \"%1\" ficou ao lado "
                          "do arquivo sem voltar a ele:\n%2. O Quelvar tenta de novo na próxima "
                          "gravação; até lá, não mova nem substitua o arquivo.")
               .arg(log, reasonFor(error.code, error.text)));
}

EngineWritten SqliteEngine::write(const QString& set, const QVector<EngineUpdate>& updates,
                                  const QVector<EngineDelete>& deletes, const QVector<EngineInsert>& inserts,
                                  const QString& what)
{
    return writeHandingDeleted(set, updates, deletes, inserts, what, {});
}

EngineWritten SqliteEngine::writeHandingDeleted(const QString& set, const QVector<EngineUpdate>& updates,
                                                const QVector<EngineDelete>& deletes,
                                                const QVector<EngineInsert>& inserts, const QString& what,
                                                const DeletedRows& deleted)
{
    EngineWritten out;
    if (updates.isEmpty() && deletes.isEmpty() && inserts.isEmpty())
        return out;
    Write write(*this, what);
    const Opened& w = write.opened();
    sqlite3* db = w.db;
    const int width = int(m_columns.size());
    const auto columnOf = [this](const QString& name) {
        for (int c = 0; c < m_columns.size(); ++c) {
            if (sameName(m_columns.at(c), name))
                return c;
        }
        return -1;
    };
    const QString columns = columnList();
    // " AND "c1" IS ? AND ..." over every column: a row is named by its rowid and by every
    // value it had when it was read.
    QString sameValues;
    for (const QString& c : m_columns)
        sameValues += QStringLiteral(" AND %1 IS ?").arg(quoted(c));
    const auto bindSameValues = [&](sqlite3_stmt* statement, int first, const QVector<QVariant>& values) {
        for (const QVariant& v : values)
            requireBound(bindValue(statement, first++, v), what);
    };

    // Every row written is read back, so that it holds the values as the columns stored them.
    StatementHandle back = prepare(db, QStringLiteral("SELECT %1 FROM quelvar WHERE %2 = ?").arg(columns, w.rowid));
    StatementHandle inSet = prepare(db, QStringLiteral("SELECT %1 FROM quelvar WHERE %2 = ? AND nome IS ?").arg(columns, w.rowid));
    if (!back || !inSet)
        fail(what, lastError(db));
    const auto readBack = [&](qint64 rowid, QVector<QVariant>& values) {
        sqlite3_reset(back.get()); // its last step was checked
        requireBound(sqlite3_bind_int64(back.get(), 1, rowid), what);
        const int rc = sqlite3_step(back.get());
        if (rc == SQLITE_ROW)
            values = rowValues(back.get(), 0, width);
        else if (rc != SQLITE_DONE)
            fail(what, lastError(db));
    };
    // The row as the file holds it now inside the write, when it is still in the set.
    const auto current = [&](qint64 rowid, const QString& reading) -> std::optional<QVector<QVariant>> {
        sqlite3_reset(inSet.get()); // its last step was checked
        requireBound(sqlite3_bind_int64(inSet.get(), 1, rowid), reading);
        requireBound(bindValue(inSet.get(), 2, set), reading);
        const int rc = sqlite3_step(inSet.get());
        if (rc == SQLITE_DONE)
            return std::nullopt;
        if (rc != SQLITE_ROW)
            fail(reading, lastError(db));
        return rowValues(inSet.get(), 0, width);
    };
    const QString again = QStringLiteral("Não foi possível ler a linha de novo");
    const QString reading = QStringLiteral("Não foi possível ler as linhas do conjunto \"%1\"").arg(set);
    // All or nothing: the transaction rolls back what was written already.
    const auto refuseUpdate = [&](int k) {
        RowConflict conflict;
        conflict.item = k;
        conflict.current = current(updates.at(k).id, again);
        throw conflict;
    };

    out.updated.reserve(updates.size());
    for (int k = 0; k < updates.size(); ++k) {
        const EngineUpdate& u = updates.at(k);
        // The values as read, read inside the write when the caller no longer has them.
        QVector<QVariant> before;
        if (u.before) {
            if (lost(*u.before))
                refuseUpdate(k);
            before = *u.before;
        } else if (std::optional<QVector<QVariant>> now = current(u.id, reading)) {
            before = std::move(*now);
        } else {
            refuseUpdate(k);
        }
        QVector<QVariant> values = before;
        for (auto it = u.changes.begin(); it != u.changes.end(); ++it)
            values[columnOf(it.key())] = it.value();
        if (!u.changes.isEmpty()) {
            QStringList sets;
            for (auto it = u.changes.begin(); it != u.changes.end(); ++it)
                sets << quoted(it.key()) + QStringLiteral(" = ?");
            StatementHandle update = prepare(
                db, QStringLiteral("UPDATE quelvar SET %1 WHERE %2 = ?").arg(sets.join(QStringLiteral(", ")), w.rowid) + sameValues);
            if (!update)
                fail(what, lastError(db));
            int i = 1;
            for (const QVariant& v : u.changes)
                requireBound(bindValue(update.get(), i++, v), what);
            requireBound(sqlite3_bind_int64(update.get(), i++, u.id), what);
            bindSameValues(update.get(), i, before);
            if (sqlite3_step(update.get()) != SQLITE_DONE)
                fail(what, lastError(db));
            if (sqlite3_changes(db) != 1)
                refuseUpdate(k);
            readBack(u.id, values);
        }
        out.updated.push_back(std::move(values));
    }

    if (!deletes.isEmpty()) {
        // Each deleted row's values, kept or handed on as soon as they are known.
        if (!deleted)
            out.deleted.resize(deletes.size());
        const auto found = [&](int k, QVector<QVariant> values) {
            if (deleted)
                deleted(k, values);
            else
                out.deleted[k] = std::move(values);
        };
        QVector<int> refused;
        // The rows whose values the caller has are deleted one by one, each only while the
        // file holds it with those values.
        std::vector<std::pair<qint64, int>> others; // id and item of the rest
        {
            StatementHandle remove = prepare(db, QStringLiteral("DELETE FROM quelvar WHERE %1 = ?").arg(w.rowid) + sameValues);
            if (!remove)
                fail(what, lastError(db));
            for (int k = 0; k < deletes.size(); ++k) {
                const EngineDelete& d = deletes.at(k);
                if (!d.before) {
                    others.emplace_back(d.id, k);
                    continue;
                }
                if (lost(*d.before)) {
                    refused << k;
                    continue;
                }
                sqlite3_reset(remove.get()); // its last step was checked
                requireBound(sqlite3_bind_int64(remove.get(), 1, d.id), what);
                bindSameValues(remove.get(), 2, *d.before);
                if (sqlite3_step(remove.get()) != SQLITE_DONE)
                    fail(what, lastError(db));
                if (sqlite3_changes(db) != 1)
                    refused << k;
                else
                    found(k, *d.before);
            }
        }
        // The others are read now, inside the write: one pass over the set's rows in the
        // file, and one statement for each run of them that no other row of the set
        // interrupts (the whole set when it is all selected).
        std::sort(others.begin(), others.end());
        std::vector<std::pair<qint64, qint64>> runs;
        if (!others.empty()) {
            StatementHandle scan = prepare(db, QStringLiteral("SELECT %1,%2 FROM quelvar WHERE nome = ? AND %1 >= ? ORDER BY %1")
                                                   .arg(w.rowid, columns));
            if (!scan)
                fail(what, lastError(db));
            const QByteArray name = set.toUtf8();
            requireBound(sqlite3_bind_text(scan.get(), 1, name.constData(), int(name.size()), SQLITE_STATIC), what);
            requireBound(sqlite3_bind_int64(scan.get(), 2, others.front().first), what);
            std::size_t k = 0;
            bool inRun = false;
            int rc = SQLITE_DONE;
            while (k < others.size() && (rc = sqlite3_step(scan.get())) == SQLITE_ROW) {
                const qint64 rowid = sqlite3_column_int64(scan.get(), 0);
                for (; k < others.size() && others[k].first < rowid; ++k) // gone from the set
                    refused << others[k].second;
                if (k < others.size() && others[k].first == rowid) {
                    if (inRun)
                        runs.back().second = rowid;
                    else
                        runs.emplace_back(rowid, rowid);
                    inRun = true;
                    found(others[k].second, rowValues(scan.get(), 1, width));
                    ++k;
                } else {
                    inRun = false; // a row of the set that stays
                }
            }
            if (k == others.size())
                rc = SQLITE_DONE;
            if (rc != SQLITE_DONE)
                fail(what, lastError(db));
            for (; k < others.size(); ++k)
                refused << others[k].second;
        }
        if (!refused.isEmpty()) {
            std::sort(refused.begin(), refused.end());
            RowConflict conflict;
            conflict.deleteItem = true;
            conflict.item = refused.first();
            conflict.current = current(deletes.at(refused.first()).id, again);
            for (qsizetype r = 1; r < refused.size(); ++r)
                conflict.alsoRefused.push_back(RefusedDelete{refused.at(r), current(deletes.at(refused.at(r)).id, again)});
            throw conflict;
        }
        if (!runs.empty()) {
            StatementHandle remove =
                prepare(db, QStringLiteral("DELETE FROM quelvar WHERE nome = ? AND %1 BETWEEN ? AND ?").arg(w.rowid));
            if (!remove)
                fail(what, lastError(db));
            const QByteArray name = set.toUtf8();
            qint64 count = 0;
            for (const auto& [low, high] : runs) {
                sqlite3_reset(remove.get());
                requireBound(sqlite3_bind_text(remove.get(), 1, name.constData(), int(name.size()), SQLITE_STATIC), what);
                requireBound(sqlite3_bind_int64(remove.get(), 2, low), what);
                requireBound(sqlite3_bind_int64(remove.get(), 3, high), what);
                if (sqlite3_step(remove.get()) != SQLITE_DONE)
                    fail(what, lastError(db));
                count += sqlite3_changes64(db);
            }
            if (count != qint64(others.size())) { // cannot be, under the write lock: nothing is kept
                throw DataError(what + QStringLiteral(":\n") + DataSource::rowChangedElsewhere()
                                + QStringLiteral(". Nenhuma linha foi apagada."));
            }
        }
    }

    out.inserted.resize(inserts.size());
    out.placed = QVector<bool>(inserts.size(), false); // stored again under the rowid it had
    {
        // Which rows can take their rowids back is seen before any row is stored: a row
        // given a new rowid must not take the place of one that comes back after it.
        StatementHandle move;
        if (std::any_of(inserts.cbegin(), inserts.cend(), [](const EngineInsert& i) { return i.place > 0; })) {
            StatementHandle taken = prepare(db, QStringLiteral("SELECT %1 FROM quelvar WHERE %2 = ?").arg(columns, w.rowid));
            move = prepare(db, QStringLiteral("UPDATE quelvar SET %1 = ? WHERE %1 = ?").arg(w.rowid));
            if (!taken || !move)
                fail(what, lastError(db));
            for (qsizetype k = 0; k < inserts.size(); ++k) {
                const EngineInsert& insert = inserts.at(k);
                if (insert.place <= 0)
                    continue;
                sqlite3_reset(taken.get()); // its last step was checked
                requireBound(sqlite3_bind_int64(taken.get(), 1, insert.place), what);
                const int rc = sqlite3_step(taken.get());
                if (rc != SQLITE_ROW && rc != SQLITE_DONE)
                    fail(what, lastError(db));
                out.placed[k] = rc == SQLITE_DONE;
                // The very row, under its own rowid: this file never lost it (a copy from
                // before was put in place), and storing it again would double it.
                if (rc == SQLITE_ROW && insert.values.size() == width) {
                    bool same = true;
                    for (int c = 0; c < width && same; ++c) {
                        const QVariant held = columnValue(taken.get(), c);
                        const QVariant given = insert.values.value(m_columns.at(c));
                        same = held.isNull() == given.isNull()
                            && (held.isNull() || (held.typeId() == given.typeId() && held == given));
                    }
                    if (same) {
                        throw DataError(what + QStringLiteral(":\no arquivo já guarda, no mesmo lugar, uma linha que voltaria: "
                                                              "ele não é aquele em que ela foi apagada (foi substituído, por "
                                                              "exemplo por uma cópia de segurança). Nada foi gravado."));
                    }
                }
            }
        }
        QVector<qsizetype> order; // the rows coming back to their places first
        order.reserve(inserts.size());
        for (int pass = 0; pass < 2; ++pass) {
            for (qsizetype k = 0; k < inserts.size(); ++k) {
                if (out.placed.at(k) == (pass == 0))
                    order << k;
            }
        }
        std::map<QString, StatementHandle> statements; // one prepared statement per set of columns
        for (const qsizetype k : order) {
            QVariantMap values = inserts.at(k).values;
            const qint64 wanted = inserts.at(k).place;
            // A key column holds the rowid itself: a row whose rowid is taken leaves it to the engine.
            if (wanted > 0 && !out.placed.at(k) && !w.integerKey.isEmpty()) {
                for (auto it = values.begin(); it != values.end();)
                    it = sameName(it.key(), w.integerKey) ? values.erase(it) : std::next(it);
            }
            const QString key = values.keys().join(QLatin1Char(','));
            auto found = statements.find(key);
            if (found == statements.end()) {
                QStringList names;
                for (auto it = values.begin(); it != values.end(); ++it)
                    names << quoted(it.key());
                StatementHandle insert = prepare(db, names.isEmpty() ? QStringLiteral("INSERT INTO quelvar DEFAULT VALUES")
                                                                     : QStringLiteral("INSERT INTO quelvar (%1) VALUES (%2)")
                                                                           .arg(names.join(QLatin1Char(',')),
                                                                                QStringList(names.size(), QStringLiteral("?"))
                                                                                    .join(QLatin1Char(','))));
                if (!insert)
                    fail(what, lastError(db));
                found = statements.emplace(key, std::move(insert)).first;
            }
            sqlite3_stmt* insert = found->second.get();
            sqlite3_reset(insert); // its last step was checked
            int i = 1;
            for (const QVariant& v : values)
                requireBound(bindValue(insert, i++, v), what);
            if (sqlite3_step(insert) != SQLITE_DONE)
                fail(what, lastError(db));
            EngineRow& r = out.inserted[k];
            r.id = sqlite3_last_insert_rowid(db);
            if (out.placed.at(k) && r.id != wanted) {
                sqlite3_reset(move.get()); // its last step was checked
                requireBound(sqlite3_bind_int64(move.get(), 1, wanted), what);
                requireBound(sqlite3_bind_int64(move.get(), 2, r.id), what);
                if (sqlite3_step(move.get()) != SQLITE_DONE)
                    fail(what, lastError(db));
                r.id = wanted;
            }
            r.values.resize(width);
            for (auto it = values.begin(); it != values.end(); ++it)
                r.values[columnOf(it.key())] = it.value();
            readBack(r.id, r.values);
        }
    }
    back.reset();
    inSet.reset();
    write.commit();
    return out;
}

void SqliteEngine::beginSnapshot()
{
    bool begun = false;
    try {
        sqlite3* db = reader();
        // A deferred transaction takes the shared lock at its first read and keeps it.
        begun = sqlite3_get_autocommit(db) != 0 && sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    } catch (const DataError&) {
        // No rows to hold: the reads themselves tell the user why.
    }
    m_snapshots.push_back(begun);
    if (begun)
        ++m_begun;
}

void SqliteEngine::endSnapshot()
{
    if (m_snapshots.isEmpty() || !m_snapshots.takeLast())
        return;
    --m_begun;
    sqlite3* db = m_db.get();
    if (db && sqlite3_get_autocommit(db) == 0 && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

} // namespace store
