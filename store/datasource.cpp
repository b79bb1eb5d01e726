// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/datasource.h"

#include "store/database.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <limits>
#include <map>

#include <sqlite3.h>

namespace store {

namespace {
/// SQLite compares names of tables and columns without regard to ASCII letter case.
bool sameName(const QString& a, const QString& b)
{
    const auto fold = [](QChar c) { return c >= u'A' && c <= u'Z' ? char16_t(c.unicode() + 32) : c.unicode(); };
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (fold(a.at(i)) != fold(b.at(i)))
            return false;
    }
    return true;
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
} // namespace

DataSource::DataSource(QObject* parent)
    : QObject(parent)
{
}

DataSource::~DataSource() = default;

void DataSource::setDatabaseName(const QString& path)
{
    if (path == m_path)
        return;
    m_path = path;
    m_walkStatement.reset();
    m_setStatement.reset();
    m_rowStatement.reset();
    m_db.reset();
    m_identity.reset();
    m_seen.reset();
}

void DataSource::setRecordSource(const QString& setName)
{
    m_setName = setName;
}

int DataSource::columnIndex(const QString& name) const
{
    for (int c = 0; c < m_columns.size(); ++c) {
        if (sameName(m_columns.at(c), name))
            return c;
    }
    return -1;
}

QString DataSource::rowChangedElsewhere()
{
    return QStringLiteral("A linha foi alterada ou apagada por outro programa");
}

void DataSource::fail(const QString& what, const EngineError& error)
{
    throw DataError(what + QStringLiteral(":\n") + reasonFor(error.code, error.text) + QLatin1Char('.'));
}

void DataSource::requireBound(int rc, const QString& what)
{
    if (rc != SQLITE_OK)
        fail(what, EngineError{rc, QString::fromUtf8(sqlite3_errstr(rc))});
}

DataSource::Opened DataSource::openChecked(const QString& what) const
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

QString DataSource::columnList() const
{
    QStringList names;
    names.reserve(m_columns.size());
    for (const QString& c : m_columns)
        names << quoted(c);
    return names.join(QLatin1Char(','));
}

void DataSource::refresh()
{
    const QString what = QStringLiteral("Não foi possível ler o conjunto \"%1\"").arg(m_setName);
    // The rows are read from the file now at the path. When its bytes changed since the
    // reading connection last read it (another program wrote, or copied another file over
    // it), a fresh connection reads it: the engine trusts its cached pages whenever the
    // file's change counter is the one it saw, and a file copied over keeps no promise.
    const std::optional<FileState> now = stateOf(m_path);
    Opened fresh;
    if (!m_db || !now || !m_seen || *now != *m_seen) {
        fresh = openChecked();
        if (!now || identityOf(m_path) != now->identity) // replaced again while it was being opened
            throw DataError(what + QStringLiteral(":\no arquivo foi substituído enquanto era aberto; tente de novo."));
    }
    sqlite3* db = fresh.db ? fresh.db : m_db.get();
    const QStringList& columns = fresh.db ? fresh.columns : m_columns;
    const QString& rowidName = fresh.db ? fresh.rowid : m_rowid;

    // The set query is prepared once per connection.
    StatementHandle prepared;
    sqlite3_stmt* statement = fresh.db ? nullptr : m_setStatement.get();
    if (!statement) {
        QStringList names;
        for (const QString& c : columns)
            names << quoted(c);
        prepared = prepare(db, QStringLiteral("SELECT %1,%2 FROM quelvar WHERE nome = ? AND %1 > ? ORDER BY %1 LIMIT %3")
                                   .arg(rowidName, names.join(QLatin1Char(',')), QString::number(PageSize)));
        if (!prepared)
            fail(what, lastError(db));
        statement = prepared.get();
    }
    QVector<Row> rows;
    readPage(db, statement, std::numeric_limits<qint64>::min(), rows, what);
    if (fresh.db) {
        m_walkStatement.reset();
        m_setStatement.reset();
        m_rowStatement.reset();
        m_db = std::move(fresh.owned);
        m_columns = std::move(fresh.columns);
        for (int n = 0; n < int(m_stationIndex.size()); ++n)
            m_stationIndex[std::size_t(n)] = columnIndex(stationColumns().at(n));
        m_rowid = std::move(fresh.rowid);
        m_integerKey = std::move(fresh.integerKey);
    }
    if (prepared)
        m_setStatement = std::move(prepared);
    m_identity = now->identity;
    m_seen = now;
    m_more = rows.size() == PageSize;
    m_cursor = rows.isEmpty() ? 0 : rows.last().rowid;
    m_loaded = int(rows.size());
    m_added.clear();
    m_values.clear();
    m_gone.clear();
    m_pageUse.clear();
    m_lastPage = -1;
    m_held.reset();
    m_nulls = QVector<QVariant>(m_columns.size());
    m_rowids = QVector<qint64>(); // a big set's rowids go back to the system
    m_rowids.reserve(rows.size());
    for (Row& r : rows) {
        m_rowids.push_back(r.rowid);
        m_values.insert(r.rowid, std::move(r.values));
    }
    if (!m_rowids.isEmpty())
        touch(0);
    m_walking = false;
    m_skipped = 0;
    m_position = m_rowids.isEmpty() ? -1 : 0;
    Q_EMIT refreshed();
}

void DataSource::readPage(sqlite3* db, sqlite3_stmt* statement, qint64 after, QVector<Row>& rows, const QString& what)
{
    // The set name is always bound as a parameter, never spliced into the text.
    const QByteArray name = m_setName.toUtf8();
    // Every way out leaves the statement reset, holding no read lock on the file and no
    // pointer to the name.
    const auto release = [](sqlite3_stmt* st) {
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    };
    const std::unique_ptr<sqlite3_stmt, decltype(release)> resetter(statement, release);
    requireBound(sqlite3_bind_text(statement, 1, name.constData(), int(name.size()), SQLITE_STATIC), what);
    requireBound(sqlite3_bind_int64(statement, 2, after), what);
    const int width = sqlite3_column_count(statement) - 1;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        Row r;
        r.rowid = sqlite3_column_int64(statement, 0);
        r.values.reserve(width);
        for (int c = 1; c <= width; ++c)
            r.values.push_back(columnValue(statement, c));
        rows.push_back(std::move(r));
    }
    if (rc != SQLITE_DONE)
        fail(what, lastError(db));
}

sqlite3* DataSource::reader()
{
    if (!m_db)
        throw DataError(QStringLiteral("Não há registro atual."));
    if (m_snapshots > 0) // the file was looked at when the snapshot began, and is held since
        return m_db.get();
    const std::optional<FileState> now = stateOf(m_path);
    if (!now || now->identity != m_identity)
        throw DataError(QStringLiteral("o arquivo foi movido ou substituído depois de lido; leia o conjunto de novo"));
    if (now != m_seen) { // written since: read it through a fresh connection
        Opened fresh = openChecked();
        m_walkStatement.reset();
        m_setStatement.reset();
        m_rowStatement.reset();
        m_db = std::move(fresh.owned);
        m_rowid = std::move(fresh.rowid);
        m_integerKey = std::move(fresh.integerKey);
        m_seen = now;
    }
    return m_db.get();
}

void DataSource::fetchMore()
{
    if (!m_more)
        return;
    const QString what = QStringLiteral("Não foi possível ler mais linhas do conjunto \"%1\"").arg(m_setName);
    sqlite3* db = reader();
    if (!m_setStatement) {
        m_setStatement = prepare(db, QStringLiteral("SELECT %1,%2 FROM quelvar WHERE nome = ? AND %1 > ? ORDER BY %1 LIMIT %3")
                                         .arg(m_rowid, columnList(), QString::number(PageSize)));
        if (!m_setStatement)
            fail(what, lastError(db));
    }
    QVector<Row> page;
    readPage(db, m_setStatement.get(), m_cursor, page, what);
    m_more = page.size() == PageSize;
    if (!page.isEmpty())
        m_cursor = page.last().rowid;
    // Rows this program added while pages were left are shown already, after the pages.
    page.erase(std::remove_if(page.begin(), page.end(), [this](const Row& r) { return m_added.contains(r.rowid); }),
               page.end());
    if (page.isEmpty())
        return;
    QVector<qint64> rowids;
    rowids.reserve(page.size());
    for (const Row& r : page)
        rowids.push_back(r.rowid);
    insertFetched(rowids);
    for (Row& r : page)
        m_values.insert(r.rowid, std::move(r.values));
    const int first = m_loaded - int(page.size());
    for (int p = first / PageSize; p <= (m_loaded - 1) / PageSize; ++p)
        touch(p);
}

void DataSource::fetchAll()
{
    if (!m_more)
        return;
    const QString what = QStringLiteral("Não foi possível ler mais linhas do conjunto \"%1\"").arg(m_setName);
    sqlite3* db = reader();
    StatementHandle statement =
        prepare(db, QStringLiteral("SELECT %1 FROM quelvar WHERE nome = ? AND %1 > ? ORDER BY %1").arg(m_rowid));
    if (!statement)
        fail(what, lastError(db));
    requireBound(bindValue(statement.get(), 1, m_setName), what);
    requireBound(sqlite3_bind_int64(statement.get(), 2, m_cursor), what);
    QVector<qint64> rowids;
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW)
        rowids.push_back(sqlite3_column_int64(statement.get(), 0));
    if (rc != SQLITE_DONE)
        fail(what, lastError(db));
    statement.reset();
    m_more = false;
    if (!rowids.isEmpty())
        m_cursor = rowids.last();
    // Rows this program added while pages were left are shown already, after the pages.
    if (!m_added.isEmpty()) {
        const QSet<qint64> added(m_added.begin(), m_added.end());
        rowids.erase(std::remove_if(rowids.begin(), rowids.end(), [&added](qint64 id) { return added.contains(id); }),
                     rowids.end());
    }
    m_added.clear();
    insertFetched(rowids);
}

void DataSource::insertFetched(const QVector<qint64>& rowids)
{
    if (rowids.isEmpty())
        return;
    const int first = m_loaded, count = int(rowids.size());
    // Rows this program added move down: what is kept is kept by rowid, but the pages
    // it was counted in are no longer theirs.
    if (first < m_rowids.size())
        dropCache();
    Q_EMIT rowsAboutToBeFetched(first, first + count - 1);
    m_rowids.insert(first, count, 0);
    std::copy(rowids.begin(), rowids.end(), m_rowids.begin() + first);
    m_loaded += count;
    if (m_position >= first)
        m_position += count;
    Q_EMIT rowsFetched();
}

QVector<int> DataSource::placeRows(const QVector<qint64>& rowids)
{
    // The rows read from pages are in rowid order, and so are the rows added after them;
    // a row goes back among the ones it was read with.
    QVector<qint64> inPages, inAdded;
    for (qint64 id : rowids)
        (id <= m_cursor ? inPages : inAdded) << id;
    std::sort(inPages.begin(), inPages.end());
    std::sort(inAdded.begin(), inAdded.end());
    const bool onRow = m_position >= 0 && m_position < m_rowids.size();
    const qint64 current = onRow ? m_rowids.at(m_position) : 0;
    const bool pastLast = m_position >= m_rowids.size();
    QVector<qint64> merged;
    merged.reserve(m_rowids.size() + rowids.size());
    const auto loadedEnd = m_rowids.cbegin() + m_loaded;
    std::merge(m_rowids.cbegin(), loadedEnd, inPages.cbegin(), inPages.cend(), std::back_inserter(merged));
    std::merge(loadedEnd, m_rowids.cend(), inAdded.cbegin(), inAdded.cend(), std::back_inserter(merged));
    m_rowids = std::move(merged);
    m_loaded += int(inPages.size());
    if (m_more)
        m_added << inAdded;
    // The current record stays the same record.
    if (onRow)
        m_position = indexOfRowid(current);
    else if (pastLast)
        m_position = int(m_rowids.size());
    dropCache(); // the rows after the first placed moved down; the current record's values stay
    QHash<qint64, int> index;
    index.reserve(rowids.size());
    for (qint64 id : rowids)
        index.insert(id, -1);
    for (int i = 0; i < m_rowids.size(); ++i) {
        if (auto it = index.find(m_rowids.at(i)); it != index.end())
            it.value() = i;
    }
    QVector<int> at;
    at.reserve(rowids.size());
    for (qint64 id : rowids)
        at << index.value(id);
    return at;
}

std::optional<QVector<QVariant>> DataSource::currentValues(sqlite3* db, const QString& rowidName, qint64 rowid) const
{
    StatementHandle statement =
        prepare(db, QStringLiteral("SELECT %1 FROM quelvar WHERE %2 = ? AND nome IS ?").arg(columnList(), rowidName));
    const QString what = QStringLiteral("Não foi possível ler a linha de novo");
    if (!statement)
        fail(what, lastError(db));
    requireBound(sqlite3_bind_int64(statement.get(), 1, rowid), what);
    requireBound(bindValue(statement.get(), 2, m_setName), what);
    const int rc = sqlite3_step(statement.get());
    if (rc == SQLITE_DONE)
        return std::nullopt;
    if (rc != SQLITE_ROW)
        fail(what, lastError(db));
    QVector<QVariant> values;
    for (int c = 0; c < m_columns.size(); ++c)
        values.push_back(columnValue(statement.get(), c));
    return values;
}

void DataSource::walkFrom(int row)
{
    reader();
    if (!m_walkStatement) {
        m_walkStatement = prepare(m_db.get(), QStringLiteral("SELECT %1 FROM quelvar WHERE %2 = ? AND nome IS ?")
                                                  .arg(columnList(), m_rowid));
        if (!m_walkStatement)
            fail(QStringLiteral("Não foi possível ler os postos"), lastError(m_db.get()));
    }
    sqlite3_stmt* statement = m_walkStatement.get();
    const QByteArray name = m_setName.toUtf8();
    m_walking = true;
    for (; row < m_rowids.size() || (row == m_loaded && m_more); ++row) {
        if (row == m_loaded && m_more) {
            fetchMore(); // may open a fresh connection: take the walk's statement again
            if (!m_walkStatement)
                return walkFrom(row);
            if (row >= m_rowids.size())
                break;
        }
        sqlite3_reset(statement); // its last step was checked
        if (int bound = sqlite3_bind_int64(statement, 1, m_rowids.at(row)); bound != SQLITE_OK
            || (bound = sqlite3_bind_text(statement, 2, name.constData(), int(name.size()), SQLITE_STATIC)) != SQLITE_OK) {
            sqlite3_clear_bindings(statement);
            requireBound(bound, QStringLiteral("Não foi possível ler os postos"));
        }
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW) {
            m_current.clear();
            for (int c = 0; c < m_columns.size(); ++c)
                m_current.push_back(columnValue(statement, c));
            sqlite3_reset(statement);
            break;
        }
        const EngineError error = lastError(m_db.get());
        sqlite3_reset(statement);
        if (rc != SQLITE_DONE)
            fail(QStringLiteral("Não foi possível ler os postos"), error);
        ++m_skipped; // deleted, or moved to another set, by another program
    }
    sqlite3_clear_bindings(statement); // the name bound is about to go
    m_position = row;
}

void DataSource::moveFirst()
{
    if (m_rowids.isEmpty())
        throw DataError(QStringLiteral("Não há registro atual."));
    m_skipped = 0;
    m_position = -1;
    walkFrom(0);
}

void DataSource::moveNext()
{
    if (eof())
        throw DataError(QStringLiteral("Não há registro atual."));
    walkFrom(m_position + 1);
}

void DataSource::setPosition(int row)
{
    row = std::clamp(row, -1, int(m_rowids.size()));
    m_walking = false;
    if (row == m_position)
        return;
    m_position = row;
    if (row >= 0 && row < m_rowids.size())
        valuesOf(row); // the current record reads from now on as it is now
}

QVariant DataSource::field(const QString& name) const
{
    if (bof() || eof())
        throw DataError(QStringLiteral("Não há registro atual."));
    const int c = columnIndex(name);
    if (c < 0)
        throw DataError(QStringLiteral("A coluna \"%1\" não existe.").arg(name));
    return m_walking ? m_current.value(c) : value(m_position, c);
}

bool DataSource::pinned(qint64 rowid) const
{
    return (m_held && *m_held == rowid)
        || (m_position >= 0 && m_position < m_rowids.size() && m_rowids.at(m_position) == rowid);
}

void DataSource::touch(int page) const
{
    if (page == m_lastPage) // still the newest: the grid asks for a page's cells in a row
        return;
    m_lastPage = page;
    m_pageUse.insert(page, ++m_tick);
    if (m_pageUse.size() <= CachedPages)
        return;
    const auto oldest = std::min_element(m_pageUse.cbegin(), m_pageUse.cend());
    const int dropped = oldest.key();
    m_pageUse.erase(oldest);
    const int last = std::min(int(m_rowids.size()), (dropped + 1) * PageSize);
    for (int i = dropped * PageSize; i < last; ++i) {
        const qint64 rowid = m_rowids.at(i);
        if (!pinned(rowid)) {
            m_values.remove(rowid);
            m_gone.remove(rowid);
        }
    }
}

void DataSource::dropCache()
{
    for (auto it = m_values.begin(); it != m_values.end();) {
        if (pinned(it.key())) {
            ++it;
        } else {
            m_gone.remove(it.key());
            it = m_values.erase(it);
        }
    }
    m_pageUse.clear();
    m_lastPage = -1;
}

void DataSource::loadPage(int page, const Opened* writing) const
{
    const QString what = QStringLiteral("Não foi possível ler as linhas do conjunto \"%1\"").arg(m_setName);
    // Inside a write, through the writing connection; otherwise through the reading one,
    // fresh when the file was written since it was read, as for a page.
    sqlite3* db = writing ? writing->db : const_cast<DataSource*>(this)->reader();
    StatementHandle own;
    if (writing || !m_rowStatement) {
        StatementHandle& target = writing ? own : m_rowStatement;
        target = prepare(db, QStringLiteral("SELECT %1 FROM quelvar WHERE %2 = ? AND nome IS ?")
                                 .arg(columnList(), writing ? writing->rowid : m_rowid));
        if (!target)
            fail(what, lastError(db));
    }
    sqlite3_stmt* statement = writing ? own.get() : m_rowStatement.get();
    const QByteArray name = m_setName.toUtf8();
    const auto release = [](sqlite3_stmt* st) {
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    };
    const std::unique_ptr<sqlite3_stmt, decltype(release)> resetter(statement, release);
    const int last = std::min(int(m_rowids.size()), (page + 1) * PageSize);
    for (int i = page * PageSize; i < last; ++i) {
        const qint64 rowid = m_rowids.at(i);
        if (m_values.contains(rowid))
            continue;
        sqlite3_reset(statement); // its last step was checked
        requireBound(sqlite3_bind_int64(statement, 1, rowid), what);
        requireBound(sqlite3_bind_text(statement, 2, name.constData(), int(name.size()), SQLITE_STATIC), what);
        const int rc = sqlite3_step(statement);
        QVector<QVariant> values;
        values.reserve(m_columns.size());
        if (rc == SQLITE_ROW) {
            for (int c = 0; c < m_columns.size(); ++c)
                values.push_back(columnValue(statement, c));
            m_gone.remove(rowid);
        } else if (rc == SQLITE_DONE) { // deleted, or moved to another set, by another program
            values.resize(m_columns.size());
            m_gone.insert(rowid);
        } else {
            fail(what, lastError(db));
        }
        m_values.insert(rowid, std::move(values));
    }
}

void DataSource::readRows(const QVector<int>& indices, const std::function<bool(int, const RowCells*)>& each)
{
    if (indices.isEmpty())
        return;
    const QString what = QStringLiteral("Não foi possível ler as linhas do conjunto \"%1\"").arg(m_setName);
    const ReadSnapshot snapshot(*this); // one look at the file and one shared lock for every row
    sqlite3* db = reader();
    const QByteArray name = m_setName.toUtf8();
    // Rows in rowid order over most of the set's rows are read in one pass of the set's
    // index, as the file gives them; the others one by one, by rowid.
    bool inOrder = true;
    for (qsizetype k = 1; k < indices.size() && inOrder; ++k)
        inOrder = m_rowids.at(indices.at(k)) > m_rowids.at(indices.at(k - 1));
    const bool dense = qint64(indices.last()) - indices.first() + 1 <= 4 * qint64(indices.size());
    if (inOrder && dense) {
        StatementHandle scan = prepare(db, QStringLiteral("SELECT %1,%2 FROM quelvar WHERE nome = ? AND %1 >= ? ORDER BY %1")
                                               .arg(m_rowid, columnList()));
        if (!scan)
            fail(what, lastError(db));
        sqlite3_stmt* statement = scan.get();
        requireBound(sqlite3_bind_text(statement, 1, name.constData(), int(name.size()), SQLITE_STATIC), what);
        requireBound(sqlite3_bind_int64(statement, 2, m_rowids.at(indices.first())), what);
        int rc = sqlite3_step(statement);
        for (const int i : indices) {
            const qint64 wanted = m_rowids.at(i);
            while (rc == SQLITE_ROW && sqlite3_column_int64(statement, 0) < wanted)
                rc = sqlite3_step(statement);
            if (rc != SQLITE_ROW && rc != SQLITE_DONE)
                fail(what, lastError(db));
            const bool found = rc == SQLITE_ROW && sqlite3_column_int64(statement, 0) == wanted;
            const RowCells cells(statement, 1);
            if (!each(i, found ? &cells : nullptr))
                return;
        }
        return;
    }
    StatementHandle byRowid
        = prepare(db, QStringLiteral("SELECT %1 FROM quelvar WHERE %2 = ? AND nome IS ?").arg(columnList(), m_rowid));
    if (!byRowid)
        fail(what, lastError(db));
    sqlite3_stmt* statement = byRowid.get();
    requireBound(sqlite3_bind_text(statement, 2, name.constData(), int(name.size()), SQLITE_STATIC), what);
    for (const int i : indices) {
        sqlite3_reset(statement);
        requireBound(sqlite3_bind_int64(statement, 1, m_rowids.at(i)), what);
        const int rc = sqlite3_step(statement);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            fail(what, lastError(db));
        const RowCells cells(statement, 0);
        if (!each(i, rc == SQLITE_ROW ? &cells : nullptr))
            return;
    }
}

QVector<QVariant> DataSource::readValues(int i, const Opened& writing) const
{
    const qint64 rowid = m_rowids.at(i);
    touch(i / PageSize);
    if (!m_values.contains(rowid))
        loadPage(i / PageSize, &writing);
    return m_values.value(rowid);
}

const QVector<QVariant>& DataSource::valuesOf(int i) const
{
    const qint64 rowid = m_rowids.at(i);
    touch(i / PageSize);
    auto it = m_values.constFind(rowid);
    if (it == m_values.cend()) {
        try {
            loadPage(i / PageSize);
        } catch (const DataError&) {
            return m_nulls; // the grid shows the row empty, and asks again at its next paint
        }
        it = m_values.constFind(rowid);
    }
    return *it;
}

void DataSource::keep(int i, QVector<QVariant> values)
{
    m_values.insert(m_rowids.at(i), std::move(values));
    m_gone.remove(m_rowids.at(i));
    touch(i / PageSize);
}

Row DataSource::row(int i) const
{
    return Row{m_rowids.at(i), valuesOf(i)};
}

QVariant DataSource::value(int i, int column) const
{
    return valuesOf(i).value(column);
}

void DataSource::holdRow(int i)
{
    if (i >= 0 && i < m_rowids.size()) {
        m_held = m_rowids.at(i);
        valuesOf(i); // from now on as they are now
    } else {
        m_held.reset();
    }
}

DataSource::Opened DataSource::writer(const QString& what) const
{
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

void DataSource::requireSameFile(const QString& what) const
{
    if (m_identity && identityOf(m_path) != m_identity)
        throw DataError(what + QStringLiteral(":\n") + replacedReason());
}

DataSource::Write::Write(DataSource& source, const QString& what)
    : m_source(source), m_what(what), m_opened(source.writer(what)), m_transaction(m_opened.db)
{
    if (!m_transaction.begun())
        fail(m_what, m_transaction.error());
    m_source.requireSameFile(m_what);
}

void DataSource::Write::commit()
{
    if (!m_transaction.commit())
        fail(m_what, m_transaction.error());
    m_source.afterWrite(m_opened.db);
}

QString DataSource::sameValues() const
{
    QString sql;
    for (const QString& c : m_columns)
        sql += QStringLiteral(" AND %1 IS ?").arg(quoted(c));
    return sql;
}

int DataSource::bindSameValues(sqlite3_stmt* statement, int first, const QVector<QVariant>& values) const
{
    for (const QVariant& v : values) {
        if (const int rc = bindValue(statement, first++, v); rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

bool DataSource::reread(const Opened& w, int index)
{
    const std::optional<QVector<QVariant>> values = currentValues(w.db, w.rowid, m_rowids.at(index));
    if (!values)
        return false;
    keep(index, *values);
    Q_EMIT rowReread(index);
    return true;
}

void DataSource::afterWrite(sqlite3* db)
{
    // With a write-ahead log, fold the log back into the file at once: a log left behind
    // would be applied by the next program to whatever file then stands at the path.
    // Without one this does nothing. The rows are stored either way: a log that stays is
    // told, not reported as a failed write, and the next write folds it back.
    const int rc = sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    if (rc == SQLITE_OK)
        return;
    const EngineError error = lastError(db);
    const QString log = QFileInfo(m_path).fileName() + QStringLiteral("-wal");
    Q_EMIT logLeftBehind(QStringLiteral("As alterações foram gravadas, mas o registro de gravações \"%1\" ficou ao lado "
                                        "do arquivo sem voltar a ele:\n%2. O Quelvar tenta de novo na próxima "
                                        "gravação; até lá, não mova nem substitua o arquivo.")
                             .arg(log, reasonFor(error.code, error.text)));
}

int DataSource::insertRow(const QVariantMap& values)
{
    const QString what = QStringLiteral("Não foi possível gravar a nova linha");
    QStringList names;
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (columnIndex(it.key()) < 0)
            throw DataError(QStringLiteral("A coluna \"%1\" não existe.").arg(it.key()));
        names << quoted(it.key());
    }
    Write write(*this, what);
    const Opened& w = write.opened();
    sqlite3* db = write.db();
    const QString sql = names.isEmpty()
        ? QStringLiteral("INSERT INTO quelvar DEFAULT VALUES")
        : QStringLiteral("INSERT INTO quelvar (%1) VALUES (%2)")
              .arg(names.join(QLatin1Char(',')), QStringList(names.size(), QStringLiteral("?")).join(QLatin1Char(',')));
    {
        StatementHandle insert = prepare(db, sql);
        if (!insert)
            fail(what, lastError(db));
        int i = 1;
        for (const QVariant& v : values)
            requireBound(bindValue(insert.get(), i++, v), what);
        if (sqlite3_step(insert.get()) != SQLITE_DONE)
            fail(what, lastError(db));
    }
    Row r;
    r.rowid = sqlite3_last_insert_rowid(db);
    // Read the row back so defaults of other columns, and the values as the columns
    // stored them, are what the row holds.
    if (std::optional<QVector<QVariant>> back = currentValues(db, w.rowid, r.rowid)) {
        r.values = std::move(*back);
    } else {
        r.values.resize(m_columns.size());
        for (auto it = values.begin(); it != values.end(); ++it)
            r.values[columnIndex(it.key())] = it.value();
    }
    write.commit();
    if (m_more)
        m_added << r.rowid;
    m_rowids.push_back(r.rowid);
    keep(int(m_rowids.size()) - 1, std::move(r.values));
    // A selection that was empty has its first record now, and is on it, as a
    // refreshed selection with rows would be: not before the first record.
    if (m_position < 0)
        setPosition(0);
    return int(m_rowids.size()) - 1;
}

void DataSource::updateRow(int index, const QVariantMap& changes)
{
    if (index < 0 || index >= m_rowids.size())
        throw DataError(QStringLiteral("A linha %1 não existe.").arg(index + 1));
    if (changes.isEmpty())
        return;
    const qint64 rowid = m_rowids.at(index);
    const QString what = QStringLiteral("Não foi possível gravar as alterações da linha");
    QStringList sets;
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (columnIndex(it.key()) < 0)
            throw DataError(QStringLiteral("A coluna \"%1\" não existe.").arg(it.key()));
        sets << quoted(it.key()) + QStringLiteral(" = ?");
    }
    Write write(*this, what);
    const Opened& w = write.opened();
    sqlite3* db = write.db();
    int changed = 0;
    // A row read again after the file had lost it is not written: nothing says what it held.
    const QVector<QVariant> before = readValues(index, w);
    if (!m_gone.contains(rowid)) {
        // The row is named by its rowid and by every value it had when it was read.
        StatementHandle update = prepare(
            db, QStringLiteral("UPDATE quelvar SET %1 WHERE %2 = ?").arg(sets.join(QStringLiteral(", ")), w.rowid) + sameValues());
        if (!update)
            fail(what, lastError(db));
        int i = 1;
        for (const QVariant& v : changes)
            requireBound(bindValue(update.get(), i++, v), what);
        requireBound(sqlite3_bind_int64(update.get(), i++, rowid), what);
        requireBound(bindSameValues(update.get(), i, before), what);
        if (sqlite3_step(update.get()) != SQLITE_DONE)
            fail(what, lastError(db));
        changed = sqlite3_changes(db);
    }
    if (changed != 1) {
        const bool stillThere = reread(w, index);
        throw DataError(what + QStringLiteral(":\n") + rowChangedElsewhere()
                        + (stillThere ? QStringLiteral(". Nada foi gravado. A linha mostra agora o que o outro programa gravou, "
                                                       "e o que você digitou continua nela: saia da linha para gravá-lo "
                                                       "por cima, ou tecle Esc para desistir.")
                                      : QStringLiteral(". Nada foi gravado. A linha não está mais no conjunto; "
                                                       "o que você digitou continua nela: tecle Esc para desistir "
                                                       "e leia o conjunto de novo.")));
    }
    std::optional<QVector<QVariant>> back = currentValues(db, w.rowid, rowid);
    write.commit();
    if (!back) { // the change moved the row to another set
        back = before;
        for (auto it = changes.begin(); it != changes.end(); ++it)
            (*back)[columnIndex(it.key())] = it.value();
    }
    keep(index, std::move(*back));
}

void DataSource::deleteRows(QList<int> indices, QVector<Row>* removed)
{
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    if (indices.isEmpty())
        return;
    for (int i : indices) {
        if (i < 0 || i >= m_rowids.size())
            throw DataError(QStringLiteral("A linha %1 não existe.").arg(i + 1));
    }
    const QString what = indices.size() == 1 ? QStringLiteral("Não foi possível apagar a linha")
                                             : QStringLiteral("Não foi possível apagar as linhas");
    Write write(*this, what);
    const Opened& w = write.opened();
    sqlite3* db = write.db();
    QList<int> refused;
    std::vector<std::pair<int, Row>> deleted; // by index, with the values deleted
    // The rows whose values are in memory, as the grid shows them, are deleted one by one,
    // each only while the file holds it with those values.
    std::vector<std::pair<qint64, int>> others; // rowid and index of the rest
    {
        StatementHandle remove = prepare(db, QStringLiteral("DELETE FROM quelvar WHERE %1 = ?").arg(w.rowid) + sameValues());
        if (!remove)
            fail(what, lastError(db));
        for (int i : indices) {
            const qint64 rowid = m_rowids.at(i);
            const auto kept = m_values.constFind(rowid);
            if (kept == m_values.cend()) {
                others.emplace_back(rowid, i);
                continue;
            }
            if (m_gone.contains(rowid)) { // read again after the file had lost it
                refused << i;
                continue;
            }
            sqlite3_reset(remove.get()); // its last step was checked
            requireBound(sqlite3_bind_int64(remove.get(), 1, rowid), what);
            requireBound(bindSameValues(remove.get(), 2, *kept), what);
            if (sqlite3_step(remove.get()) != SQLITE_DONE)
                fail(what, lastError(db));
            if (sqlite3_changes(db) != 1)
                refused << i;
            else if (removed)
                deleted.emplace_back(i, Row{rowid, *kept});
        }
    }
    // The others are read now, inside the write, as their values were dropped: one pass over
    // the set's rows in the file, and one statement for each run of them that no other row
    // of the set interrupts (the whole set when it is all selected).
    std::sort(others.begin(), others.end());
    std::vector<std::pair<qint64, qint64>> runs;
    if (!others.empty()) {
        StatementHandle scan = prepare(db, QStringLiteral("SELECT %1,%2 FROM quelvar WHERE nome = ? AND %1 >= ? ORDER BY %1")
                                               .arg(w.rowid, columnList()));
        if (!scan)
            fail(what, lastError(db));
        const QByteArray name = m_setName.toUtf8();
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
                if (removed) {
                    Row r{rowid, QVector<QVariant>(m_columns.size())};
                    for (int c = 0; c < m_columns.size(); ++c)
                        r.values[c] = columnValue(scan.get(), c + 1);
                    deleted.emplace_back(others[k].second, std::move(r));
                }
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
    if (refused.isEmpty() && !runs.empty()) {
        StatementHandle remove = prepare(db, QStringLiteral("DELETE FROM quelvar WHERE nome = ? AND %1 BETWEEN ? AND ?").arg(w.rowid));
        if (!remove)
            fail(what, lastError(db));
        const QByteArray name = m_setName.toUtf8();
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
        if (count != qint64(others.size())) // cannot be, under the write lock: nothing is kept
            throw DataError(what + QStringLiteral(":\n") + rowChangedElsewhere() + QStringLiteral(". Nenhuma linha foi apagada."));
    }
    if (!refused.isEmpty()) {
        // All or nothing: the transaction rolls back the rows already deleted.
        std::sort(refused.begin(), refused.end());
        for (int i : refused)
            reread(w, i);
        const QString rows = refused.size() == 1 ? QStringLiteral("a linha %1").arg(refused.first() + 1)
                                                 : QStringLiteral("%1 das linhas").arg(refused.size());
        throw DataError(what + QStringLiteral(":\n") + rowChangedElsewhere()
                        + QStringLiteral(" (%1). Nenhuma linha foi apagada; leia o conjunto de novo para ver o que o "
                                         "arquivo guarda agora.")
                              .arg(rows));
    }
    write.commit();
    if (removed) {
        std::sort(deleted.begin(), deleted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        removed->clear();
        removed->reserve(qsizetype(deleted.size()));
        for (auto& d : deleted)
            removed->push_back(std::move(d.second));
    }
    m_walking = false;
    int position = m_position;
    forgetRows(indices, position);
    if (m_rowids.isEmpty())
        position = -1;
    m_position = std::clamp(position, -1, int(m_rowids.size()));
    dropCache(); // the rows after the first deleted moved up; the current record's values stay
}

void DataSource::forgetRows(const QList<int>& indices, int& position)
{
    // The current record stays the same record when rows before it go; when it goes
    // itself, the next one is current (past the last when there is none).
    QVector<qint64> kept;
    kept.reserve(m_rowids.size() - indices.size());
    auto next = indices.cbegin();
    int before = 0, beforeLoaded = 0;
    for (int i = 0; i < m_rowids.size(); ++i) {
        if (next != indices.cend() && *next == i) {
            ++next;
            before += i < position ? 1 : 0;
            beforeLoaded += i < m_loaded ? 1 : 0;
            m_added.removeAll(m_rowids.at(i));
            m_values.remove(m_rowids.at(i));
            m_gone.remove(m_rowids.at(i));
        } else {
            kept.push_back(m_rowids.at(i));
        }
    }
    m_rowids = std::move(kept);
    m_loaded -= beforeLoaded;
    position -= before;
}

int DataSource::indexOfRowid(qint64 rowid) const
{
    return int(m_rowids.indexOf(rowid));
}

int DataSource::rowsAddedElsewhere(int atMost)
{
    const QString what = QStringLiteral("Não foi possível conferir as linhas do conjunto");
    sqlite3* db = reader();
    StatementHandle statement = prepare(db, QStringLiteral("SELECT %1 FROM quelvar WHERE nome = ?1 AND (?2 IS NULL OR %1 <= ?2)").arg(m_rowid));
    if (!statement)
        fail(what, lastError(db));
    requireBound(bindValue(statement.get(), 1, m_setName), what);
    requireBound(m_more ? sqlite3_bind_int64(statement.get(), 2, m_cursor) : sqlite3_bind_null(statement.get(), 2), what);
    int rc = SQLITE_OK;
    const QSet<qint64> known(m_rowids.cbegin(), m_rowids.cend());
    int added = 0;
    while (added < atMost && (rc = sqlite3_step(statement.get())) == SQLITE_ROW)
        added += !known.contains(sqlite3_column_int64(statement.get(), 0));
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        fail(what, lastError(db));
    return added;
}

QStringList DataSource::setNames(const QString& prefix, int limit)
{
    const QString what = QStringLiteral("Não foi possível ler os nomes das Quelvares");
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

QVector<int> DataSource::writeBatch(const QVector<RowUpdate>& updates, QList<int> deletes, const QVector<QVariantMap>& inserts,
                                    const QVector<qint64>& places)
{
    if (!places.isEmpty() && places.size() != inserts.size())
        throw DataError(QStringLiteral("Os lugares não correspondem às linhas novas."));
    std::sort(deletes.begin(), deletes.end());
    deletes.erase(std::unique(deletes.begin(), deletes.end()), deletes.end());
    const auto requireColumns = [this](const QVariantMap& values) {
        for (auto it = values.begin(); it != values.end(); ++it) {
            if (columnIndex(it.key()) < 0)
                throw DataError(QStringLiteral("A coluna \"%1\" não existe.").arg(it.key()));
        }
    };
    for (const RowUpdate& u : updates) {
        if (u.index < 0 || u.index >= m_rowids.size())
            throw DataError(QStringLiteral("A linha %1 não existe.").arg(u.index + 1));
        requireColumns(u.changes);
    }
    for (int i : deletes) {
        if (i < 0 || i >= m_rowids.size())
            throw DataError(QStringLiteral("A linha %1 não existe.").arg(i + 1));
    }
    for (const QVariantMap& values : inserts)
        requireColumns(values);
    if (updates.isEmpty() && deletes.isEmpty() && inserts.isEmpty())
        return {};

    const QString what = QStringLiteral("Não foi possível gravar as linhas");
    Write write(*this, what);
    const Opened& w = write.opened();
    sqlite3* db = write.db();
    const auto changedElsewhere = [&](int index) {
        // All or nothing: the transaction rolls back what was written already.
        reread(w, index);
        throw DataError(what + QStringLiteral(":\n") + rowChangedElsewhere()
                        + QStringLiteral(" (linha %1 da tabela). Nada foi gravado; a linha mostra agora o que o "
                                         "arquivo guarda.")
                              .arg(index + 1));
    };
    // Every row written is read back, so that it holds the values as the columns stored them.
    StatementHandle back = prepare(db, QStringLiteral("SELECT %1 FROM quelvar WHERE %2 = ?").arg(columnList(), w.rowid));
    if (!back)
        fail(what, lastError(db));
    const auto readBack = [&](qint64 rowid, QVector<QVariant>& values) {
        sqlite3_reset(back.get()); // its last step was checked
        requireBound(sqlite3_bind_int64(back.get(), 1, rowid), what);
        const int rc = sqlite3_step(back.get());
        if (rc == SQLITE_ROW) {
            values.clear();
            for (int c = 0; c < m_columns.size(); ++c)
                values.push_back(columnValue(back.get(), c));
        } else if (rc != SQLITE_DONE) {
            fail(what, lastError(db));
        }
    };

    QVector<QVector<QVariant>> updated;
    updated.reserve(updates.size());
    for (const RowUpdate& u : updates) {
        const qint64 rowid = m_rowids.at(u.index);
        // The values as last read, read again inside the write when they were dropped;
        // a row read again after the file had lost it is not written.
        const QVector<QVariant> before = readValues(u.index, w);
        if (m_gone.contains(rowid))
            changedElsewhere(u.index);
        QVector<QVariant> values = before;
        for (auto it = u.changes.begin(); it != u.changes.end(); ++it)
            values[columnIndex(it.key())] = it.value();
        if (!u.changes.isEmpty()) {
            QStringList sets;
            for (auto it = u.changes.begin(); it != u.changes.end(); ++it)
                sets << quoted(it.key()) + QStringLiteral(" = ?");
            StatementHandle update = prepare(
                db, QStringLiteral("UPDATE quelvar SET %1 WHERE %2 = ?").arg(sets.join(QStringLiteral(", ")), w.rowid) + sameValues());
            if (!update)
                fail(what, lastError(db));
            int i = 1;
            for (const QVariant& v : u.changes)
                requireBound(bindValue(update.get(), i++, v), what);
            requireBound(sqlite3_bind_int64(update.get(), i++, rowid), what);
            requireBound(bindSameValues(update.get(), i, before), what);
            if (sqlite3_step(update.get()) != SQLITE_DONE)
                fail(what, lastError(db));
            if (sqlite3_changes(db) != 1)
                changedElsewhere(u.index);
            readBack(rowid, values);
        }
        updated.push_back(std::move(values));
    }
    if (!deletes.isEmpty()) {
        StatementHandle remove = prepare(db, QStringLiteral("DELETE FROM quelvar WHERE %1 = ?").arg(w.rowid) + sameValues());
        if (!remove)
            fail(what, lastError(db));
        for (int i : deletes) {
            const QVector<QVariant> before = readValues(i, w);
            if (m_gone.contains(m_rowids.at(i)))
                changedElsewhere(i);
            sqlite3_reset(remove.get()); // its last step was checked
            requireBound(sqlite3_bind_int64(remove.get(), 1, m_rowids.at(i)), what);
            requireBound(bindSameValues(remove.get(), 2, before), what);
            if (sqlite3_step(remove.get()) != SQLITE_DONE)
                fail(what, lastError(db));
            if (sqlite3_changes(db) != 1)
                changedElsewhere(i);
        }
    }
    QVector<Row> added(inserts.size());
    QVector<bool> placed(inserts.size(), false); // stored again under the rowid it had
    {
        // Which rows can take their rowids back is seen before any row is stored: a row
        // given a new rowid must not take the place of one that comes back after it.
        StatementHandle move;
        if (!places.isEmpty()) {
            StatementHandle taken = prepare(db, QStringLiteral("SELECT %1 FROM quelvar WHERE %2 = ?").arg(columnList(), w.rowid));
            move = prepare(db, QStringLiteral("UPDATE quelvar SET %1 = ? WHERE %1 = ?").arg(w.rowid));
            if (!taken || !move)
                fail(what, lastError(db));
            for (qsizetype k = 0; k < inserts.size(); ++k) {
                if (places.at(k) <= 0)
                    continue;
                sqlite3_reset(taken.get()); // its last step was checked
                requireBound(sqlite3_bind_int64(taken.get(), 1, places.at(k)), what);
                const int rc = sqlite3_step(taken.get());
                if (rc != SQLITE_ROW && rc != SQLITE_DONE)
                    fail(what, lastError(db));
                placed[k] = rc == SQLITE_DONE;
                // The very row, under its own rowid: this file never lost it (a copy from
                // before was put in place), and storing it again would double it.
                if (rc == SQLITE_ROW && inserts.at(k).size() == m_columns.size()) {
                    bool same = true;
                    for (int c = 0; c < m_columns.size() && same; ++c) {
                        const QVariant held = columnValue(taken.get(), c);
                        const QVariant given = inserts.at(k).value(m_columns.at(c));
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
                if (placed.at(k) == (pass == 0))
                    order << k;
            }
        }
        std::map<QString, StatementHandle> statements; // one prepared statement per set of columns
        for (const qsizetype k : order) {
            QVariantMap values = inserts.at(k);
            const qint64 wanted = places.isEmpty() ? 0 : places.at(k);
            // A key column holds the rowid itself: a row whose rowid is taken leaves it to the engine.
            if (wanted > 0 && !placed.at(k) && !w.integerKey.isEmpty()) {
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
            Row& r = added[k];
            r.rowid = sqlite3_last_insert_rowid(db);
            if (placed.at(k) && r.rowid != wanted) {
                sqlite3_reset(move.get()); // its last step was checked
                requireBound(sqlite3_bind_int64(move.get(), 1, wanted), what);
                requireBound(sqlite3_bind_int64(move.get(), 2, r.rowid), what);
                if (sqlite3_step(move.get()) != SQLITE_DONE)
                    fail(what, lastError(db));
                r.rowid = wanted;
            }
            r.values.resize(m_columns.size());
            for (auto it = values.begin(); it != values.end(); ++it)
                r.values[columnIndex(it.key())] = it.value();
            readBack(r.rowid, r.values);
        }
    }
    back.reset();
    write.commit();

    m_walking = false;
    for (qsizetype k = 0; k < updates.size(); ++k)
        keep(updates.at(k).index, std::move(updated[k]));
    int position = m_position;
    if (!deletes.isEmpty()) {
        forgetRows(deletes, position);
        m_position = std::clamp(position, -1, int(m_rowids.size()));
        dropCache(); // the rows after the first deleted moved up; the current record's values stay
    }
    // Rows stored under their old rowids go back to their places; the others follow the
    // rows read, as every new row does.
    QVector<qint64> returning;
    for (qsizetype k = 0; k < added.size(); ++k) {
        if (placed.at(k))
            returning << added.at(k).rowid;
    }
    QVector<int> indices(added.size(), -1);
    if (!returning.isEmpty()) {
        m_position = std::clamp(position, -1, int(m_rowids.size()));
        const QVector<int> at = placeRows(returning);
        position = m_position;
        for (qsizetype k = 0, b = 0; k < added.size(); ++k) {
            if (placed.at(k))
                indices[k] = at.at(b++);
        }
    }
    for (qsizetype k = 0; k < added.size(); ++k) {
        Row& r = added[k];
        if (!placed.at(k)) {
            if (m_more)
                m_added << r.rowid;
            indices[k] = int(m_rowids.size());
            m_rowids.push_back(r.rowid);
        }
        keep(indices.at(k), std::move(r.values));
    }
    if (m_rowids.isEmpty())
        position = -1;
    else if (position < 0)
        position = 0; // a selection that was empty is on its first record now
    m_position = std::clamp(position, -1, int(m_rowids.size()));
    return indices;
}

ReadSnapshot::ReadSnapshot(DataSource& source) : m_source(source)
{
    try {
        sqlite3* db = source.reader();
        // A deferred transaction takes the shared lock at its first read and keeps it.
        m_begun = sqlite3_get_autocommit(db) != 0 && sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    } catch (const DataError&) {
        // No rows to hold: the walk itself tells the user why.
    }
    if (m_begun)
        ++source.m_snapshots;
}

ReadSnapshot::~ReadSnapshot()
{
    if (!m_begun)
        return;
    --m_source.m_snapshots;
    sqlite3* db = m_source.m_db.get();
    if (db && sqlite3_get_autocommit(db) == 0 && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

} // namespace store
