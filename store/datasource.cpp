#include "store/datasource.h"

#include "store/database.h"

#include <QAtomicInteger>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

#include <sqlite3.h>

namespace store {

namespace {
QString nextConnectionName()
{
    static QAtomicInteger<int> counter;
    return QStringLiteral("quelvar-%1").arg(counter.fetchAndAddRelaxed(1));
}

/// A null QString binds as NULL; the program's texts (an empty set name above all)
/// are empty texts, never NULL.
QVariant bindable(const QVariant& v)
{
    if (v.typeId() == QMetaType::QString && v.toString().isNull())
        return QVariant(QStringLiteral(""));
    return v;
}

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
} // namespace

DataSource::DataSource(QObject* parent)
    : QObject(parent)
    , m_connection(nextConnectionName())
{
}

DataSource::~DataSource()
{
    if (QSqlDatabase::contains(m_connection)) {
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }
}

void DataSource::setDatabaseName(const QString& path)
{
    if (path == m_path)
        return;
    m_path = path;
    if (QSqlDatabase::contains(m_connection)) {
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }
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

void DataSource::fail(const QString& what, const QSqlError& error)
{
    // SQLite opens a file it may not write read-only and keeps it so: once the user
    // has made the file writable again, only a new connection can write to it. Not
    // when the file was moved or replaced (1032, SQLITE_READONLY_DBMOVED): the rows
    // in hand belong to the old file, and their rowids mean nothing in another.
    const int code = error.nativeErrorCode().toInt();
    if ((code & 0xff) == 8 && code != 1032) // SQLITE_READONLY
        m_reopen = true;
    throw DataError(what + QStringLiteral(":\n") + reasonFor(error) + QLatin1Char('.'));
}

void DataSource::open()
{
    QSqlDatabase db = QSqlDatabase::contains(m_connection) ? QSqlDatabase::database(m_connection, false)
                                                           : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    if (db.isOpen() && !m_reopen)
        return;
    if (db.isOpen())
        db.close();
    m_reopen = false;
    const QString where = QStringLiteral("Não foi possível abrir o banco de dados\n") + QDir::toNativeSeparators(m_path);
    if (m_path.isEmpty())
        throw DataError(QStringLiteral("Nenhum banco de dados foi indicado."));
    if (!QFileInfo(m_path).isFile())
        throw DataError(where + QStringLiteral(":\no arquivo não existe."));
    db.setDatabaseName(readWriteUri(m_path));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=1500"));
    if (!db.open())
        fail(where, db.lastError());

    // The file must hold the station table with its five columns; anything else is
    // refused here, before the grid shows an empty table that cannot be written.
    QSqlQuery info(db);
    if (!info.exec(QStringLiteral("PRAGMA table_info(quelvar)"))) {
        const QSqlError error = info.lastError();
        db.close();
        fail(where, error);
    }
    QStringList columns;
    while (info.next())
        columns << info.value(1).toString();
    if (columns.isEmpty()) {
        db.close();
        throw DataError(where + QStringLiteral(":\no arquivo não contém a tabela \"quelvar\"."));
    }
    QStringList missing;
    for (const QString& name : stationColumns()) {
        if (std::none_of(columns.begin(), columns.end(), [&](const QString& c) { return sameName(c, name); }))
            missing << name;
    }
    if (!missing.isEmpty()) {
        db.close();
        throw DataError(where + QStringLiteral(":\na tabela \"quelvar\" não tem a coluna %1.")
                                    .arg(missing.join(QStringLiteral(", "))));
    }
    m_columns = columns;
}

void DataSource::refresh()
{
    open();
    QSqlDatabase db = database();
    const QString what = QStringLiteral("Não foi possível ler o conjunto \"%1\"").arg(m_setName);
    // The rows are read through the connection's own SQLite handle: as UTF-8 and
    // straight into the row cache, without the driver's UTF-16 copies of every text.
    const QVariant handle = db.driver()->handle();
    auto* sqlite = (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0) ? *static_cast<sqlite3* const*>(handle.constData()) : nullptr;
    if (!sqlite)
        throw DataError(what + QStringLiteral(":\na conexão com o banco de dados não está aberta."));
    const auto sqliteError = [sqlite](int code) {
        return QSqlError(QString(), QString::fromUtf8(sqlite3_errmsg(sqlite)), QSqlError::StatementError, QString::number(code));
    };

    sqlite3_stmt* statement = nullptr;
    // The set name is always bound as a parameter, never spliced into the text.
    int rc = sqlite3_prepare_v2(sqlite, "SELECT rowid, * FROM quelvar WHERE nome = ?", -1, &statement, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(statement);
        fail(what, sqliteError(rc));
    }
    const QByteArray name = m_setName.toUtf8();
    sqlite3_bind_text(statement, 1, name.constData(), int(name.size()), SQLITE_STATIC);

    QVector<Row> rows;
    const int width = sqlite3_column_count(statement) - 1;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        Row r;
        r.rowid = sqlite3_column_int64(statement, 0);
        r.values.reserve(width);
        for (int c = 1; c <= width; ++c) {
            switch (sqlite3_column_type(statement, c)) {
            case SQLITE_INTEGER:
                r.values.push_back(QVariant(qlonglong(sqlite3_column_int64(statement, c))));
                break;
            case SQLITE_FLOAT:
                r.values.push_back(QVariant(sqlite3_column_double(statement, c)));
                break;
            case SQLITE_TEXT:
                r.values.push_back(QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, c)),
                                                              sqlite3_column_bytes(statement, c))));
                break;
            case SQLITE_BLOB:
                r.values.push_back(QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, c)),
                                                       sqlite3_column_bytes(statement, c))));
                break;
            default:
                r.values.push_back(QVariant());
                break;
            }
        }
        rows.push_back(std::move(r));
    }
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE)
        fail(what, sqliteError(rc));
    m_rows = std::move(rows);
    m_position = m_rows.isEmpty() ? -1 : 0;
    Q_EMIT refreshed();
    Q_EMIT positionChanged(m_position);
}

void DataSource::moveFirst()
{
    if (m_rows.isEmpty())
        throw DataError(QStringLiteral("Não há registro atual."));
    setPosition(0);
}

void DataSource::moveNext()
{
    if (eof())
        throw DataError(QStringLiteral("Não há registro atual."));
    setPosition(m_position + 1);
}

void DataSource::setPosition(int row)
{
    row = std::clamp(row, -1, int(m_rows.size()));
    if (row == m_position)
        return;
    m_position = row;
    Q_EMIT positionChanged(row);
}

QVariant DataSource::field(const QString& name) const
{
    if (bof() || eof())
        throw DataError(QStringLiteral("Não há registro atual."));
    const int c = columnIndex(name);
    if (c < 0)
        throw DataError(QStringLiteral("A coluna \"%1\" não existe.").arg(name));
    return m_rows.at(m_position).values.at(c);
}

void DataSource::begin(QSqlDatabase& db, const QString& what)
{
    QSqlQuery q(db);
    // Take the write lock up front, so a busy file is reported before anything is written.
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
        fail(what, q.lastError());
}

void DataSource::commit(QSqlDatabase& db, const QString& what)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("COMMIT"))) {
        const QSqlError error = q.lastError();
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        fail(what, error);
    }
}

int DataSource::insertRow(const QVariantMap& values)
{
    open();
    QSqlDatabase db = database();
    const QString what = QStringLiteral("Não foi possível gravar a nova linha");
    QStringList names;
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (columnIndex(it.key()) < 0)
            throw DataError(QStringLiteral("A coluna \"%1\" não existe.").arg(it.key()));
        names << quoted(it.key());
    }
    const QString sql = names.isEmpty()
        ? QStringLiteral("INSERT INTO quelvar DEFAULT VALUES")
        : QStringLiteral("INSERT INTO quelvar (%1) VALUES (%2)")
              .arg(names.join(QLatin1Char(',')), QStringList(names.size(), QStringLiteral("?")).join(QLatin1Char(',')));
    begin(db, what);
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(bindable(v));
    if (!q.exec()) {
        const QSqlError error = q.lastError();
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        fail(what, error);
    }
    const qint64 rowid = q.lastInsertId().toLongLong();
    // Read the row back so defaults of other columns are what the table holds.
    QSqlQuery back(db);
    back.prepare(QStringLiteral("SELECT * FROM quelvar WHERE rowid = ?"));
    back.addBindValue(rowid);
    Row r;
    r.rowid = rowid;
    if (back.exec() && back.next()) {
        for (int c = 0; c < m_columns.size(); ++c)
            r.values.push_back(back.value(c));
    } else {
        r.values.resize(m_columns.size());
        for (auto it = values.begin(); it != values.end(); ++it)
            r.values[columnIndex(it.key())] = it.value();
    }
    back.finish();
    commit(db, what);
    m_rows.push_back(std::move(r));
    return int(m_rows.size()) - 1;
}

void DataSource::updateRow(int index, const QVariantMap& changes)
{
    if (index < 0 || index >= m_rows.size())
        throw DataError(QStringLiteral("A linha %1 não existe.").arg(index + 1));
    if (changes.isEmpty())
        return;
    open();
    QSqlDatabase db = database();
    const QString what = QStringLiteral("Não foi possível gravar as alterações da linha");
    QStringList sets;
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (columnIndex(it.key()) < 0)
            throw DataError(QStringLiteral("A coluna \"%1\" não existe.").arg(it.key()));
        sets << quoted(it.key()) + QStringLiteral(" = ?");
    }
    begin(db, what);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE quelvar SET %1 WHERE rowid = ?").arg(sets.join(QStringLiteral(", "))));
    for (const QVariant& v : changes)
        q.addBindValue(bindable(v));
    q.addBindValue(m_rows.at(index).rowid);
    if (!q.exec()) {
        const QSqlError error = q.lastError();
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        fail(what, error);
    }
    if (q.numRowsAffected() != 1) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        throw DataError(what + QStringLiteral(":\na linha foi apagada por outro programa."));
    }
    commit(db, what);
    Row& r = m_rows[index];
    for (auto it = changes.begin(); it != changes.end(); ++it)
        r.values[columnIndex(it.key())] = it.value();
}

void DataSource::deleteRows(QList<int> indices)
{
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    if (indices.isEmpty())
        return;
    for (int i : indices) {
        if (i < 0 || i >= m_rows.size())
            throw DataError(QStringLiteral("A linha %1 não existe.").arg(i + 1));
    }
    open();
    QSqlDatabase db = database();
    const QString what = indices.size() == 1 ? QStringLiteral("Não foi possível apagar a linha")
                                             : QStringLiteral("Não foi possível apagar as linhas");
    begin(db, what);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("DELETE FROM quelvar WHERE rowid = ?"));
    for (int i : indices) {
        q.addBindValue(m_rows.at(i).rowid);
        if (!q.exec()) {
            const QSqlError error = q.lastError();
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            fail(what, error);
        }
    }
    commit(db, what);
    for (auto it = indices.rbegin(); it != indices.rend(); ++it)
        m_rows.removeAt(*it);
    if (m_position > m_rows.size())
        m_position = int(m_rows.size());
    if (m_rows.isEmpty())
        m_position = -1;
}

int DataSource::indexOfRowid(qint64 rowid) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).rowid == rowid)
            return i;
    }
    return -1;
}

QStringList DataSource::setNames()
{
    open();
    QSqlDatabase db = database();
    const QString what = QStringLiteral("Não foi possível ler os nomes das Quelvares");
    // On a large file the list takes a while: it is read again only when another
    // connection (data_version) or this one (total_changes) wrote, or the file changed.
    QSqlQuery stamp(db);
    if (!stamp.exec(QStringLiteral("SELECT (SELECT data_version FROM pragma_data_version), total_changes()")) || !stamp.next())
        fail(what, stamp.lastError());
    const QFileInfo file(m_path);
    const QVariant handle = db.driver()->handle();
    const quintptr connection = handle.isValid() ? quintptr(*static_cast<void* const*>(handle.constData())) : 0;
    const QString now = QStringLiteral("%1 %2 %3 %4 %5")
                            .arg(QString::number(connection), stamp.value(0).toString(), stamp.value(1).toString())
                            .arg(file.lastModified().toMSecsSinceEpoch())
                            .arg(file.size());
    stamp.finish();
    if (now == m_namesStamp)
        return m_names;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT DISTINCT nome FROM quelvar WHERE nome IS NOT NULL ORDER BY nome")))
        fail(what, q.lastError());
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    m_names = names;
    m_namesStamp = now;
    return names;
}

QVector<int> DataSource::writeBatch(const QVector<RowUpdate>& updates, QList<int> deletes, const QVector<QVariantMap>& inserts)
{
    std::sort(deletes.begin(), deletes.end());
    deletes.erase(std::unique(deletes.begin(), deletes.end()), deletes.end());
    for (const RowUpdate& u : updates) {
        if (u.index < 0 || u.index >= m_rows.size())
            throw DataError(QStringLiteral("A linha %1 não existe.").arg(u.index + 1));
        for (auto it = u.changes.begin(); it != u.changes.end(); ++it) {
            if (columnIndex(it.key()) < 0)
                throw DataError(QStringLiteral("A coluna \"%1\" não existe.").arg(it.key()));
        }
    }
    for (int i : deletes) {
        if (i < 0 || i >= m_rows.size())
            throw DataError(QStringLiteral("A linha %1 não existe.").arg(i + 1));
    }
    for (const QVariantMap& values : inserts) {
        for (auto it = values.begin(); it != values.end(); ++it) {
            if (columnIndex(it.key()) < 0)
                throw DataError(QStringLiteral("A coluna \"%1\" não existe.").arg(it.key()));
        }
    }
    if (updates.isEmpty() && deletes.isEmpty() && inserts.isEmpty())
        return {};
    open();
    QSqlDatabase db = database();
    const QString what = QStringLiteral("Não foi possível gravar as linhas");

    /// Rolls the transaction back unless it was committed.
    struct Transaction {
        QSqlDatabase& db;
        bool done = false;
        ~Transaction()
        {
            if (!done)
                QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        }
    };
    begin(db, what);
    Transaction transaction{db};

    // A row is touched only while the file still holds what was read for it.
    QStringList same;
    for (const QString& c : m_columns)
        same << quoted(c) + QStringLiteral(" IS ?");
    const QString unchanged = QStringLiteral("rowid = ? AND ") + same.join(QStringLiteral(" AND "));
    const auto bindRow = [](QSqlQuery& q, const Row& r) {
        q.addBindValue(r.rowid);
        for (const QVariant& v : r.values)
            q.addBindValue(bindable(v));
    };
    const auto changedElsewhere = [&](int index) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        transaction.done = true;
        throw DataError(what + QStringLiteral(":\nA linha foi alterada ou apagada por outro programa (linha %1 da tabela).\n"
                                              "Leia o conjunto de novo (Enter no nome) para ver como ela está.")
                                   .arg(index + 1));
    };

    for (const RowUpdate& u : updates) {
        if (u.changes.isEmpty())
            continue;
        QStringList sets;
        for (auto it = u.changes.begin(); it != u.changes.end(); ++it)
            sets << quoted(it.key()) + QStringLiteral(" = ?");
        QSqlQuery q(db);
        q.prepare(QStringLiteral("UPDATE quelvar SET %1 WHERE %2").arg(sets.join(QStringLiteral(", ")), unchanged));
        for (const QVariant& v : u.changes)
            q.addBindValue(bindable(v));
        bindRow(q, m_rows.at(u.index));
        if (!q.exec())
            fail(what, q.lastError());
        if (q.numRowsAffected() != 1)
            changedElsewhere(u.index);
    }
    if (!deletes.isEmpty()) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("DELETE FROM quelvar WHERE ") + unchanged);
        for (int i : deletes) {
            bindRow(q, m_rows.at(i));
            if (!q.exec())
                fail(what, q.lastError());
            if (q.numRowsAffected() != 1)
                changedElsewhere(i);
        }
    }
    QVector<Row> added;
    added.reserve(inserts.size());
    {
        QHash<QString, QSqlQuery> statements; // one prepared statement per set of columns
        QSqlQuery back(db);
        back.prepare(QStringLiteral("SELECT * FROM quelvar WHERE rowid = ?"));
        for (const QVariantMap& values : inserts) {
            QStringList names;
            for (auto it = values.begin(); it != values.end(); ++it)
                names << quoted(it.key());
            const QString key = names.join(QLatin1Char(','));
            auto found = statements.find(key);
            if (found == statements.end()) {
                QSqlQuery q(db);
                q.prepare(names.isEmpty() ? QStringLiteral("INSERT INTO quelvar DEFAULT VALUES")
                                          : QStringLiteral("INSERT INTO quelvar (%1) VALUES (%2)")
                                                .arg(key, QStringList(names.size(), QStringLiteral("?")).join(QLatin1Char(','))));
                found = statements.insert(key, q);
            }
            QSqlQuery& q = found.value();
            for (const QVariant& v : values)
                q.addBindValue(bindable(v));
            if (!q.exec())
                fail(what, q.lastError());
            Row r;
            r.rowid = q.lastInsertId().toLongLong();
            // Read the row back so defaults of other columns are what the table holds.
            back.addBindValue(r.rowid);
            if (!back.exec())
                fail(what, back.lastError());
            if (back.next()) {
                for (int c = 0; c < m_columns.size(); ++c)
                    r.values.push_back(back.value(c));
            } else {
                r.values.resize(m_columns.size());
                for (auto it = values.begin(); it != values.end(); ++it)
                    r.values[columnIndex(it.key())] = bindable(it.value());
            }
            back.finish();
            added.push_back(std::move(r));
        }
    }
    transaction.done = true;
    commit(db, what);

    for (const RowUpdate& u : updates) {
        Row& r = m_rows[u.index];
        for (auto it = u.changes.begin(); it != u.changes.end(); ++it)
            r.values[columnIndex(it.key())] = bindable(it.value());
    }
    for (auto it = deletes.rbegin(); it != deletes.rend(); ++it)
        m_rows.removeAt(*it);
    QVector<int> indices;
    indices.reserve(added.size());
    for (Row& r : added) {
        indices << int(m_rows.size());
        m_rows.push_back(std::move(r));
    }
    if (m_position > m_rows.size())
        m_position = int(m_rows.size());
    if (m_rows.isEmpty())
        m_position = -1;
    return indices;
}

} // namespace store
