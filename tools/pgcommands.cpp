// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/pgcommands.h"
#include "tools/importreport.h"

#include "store/connection.h"
#include "store/pgconnection.h"
#include "store/pgschema.h"
#include "store/stationfile.h"
#include "store/stationcsv.h"

#include "series/calendar.h"

#include <QString>
#include <QVariant>
#include <QVector>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tools {

// The CSV dialects and the station rows as CSV are the store's, shared with the program.
using namespace store::csv;

namespace {

using Rows = QVector<QVector<QVariant>>;

/// A copy goes by pages of this many rows: what it holds at once, whatever the size of the database.
constexpr int PageRows = 10000;

// The series tables of a file, as the series store makes them.
constexpr const char* FileSeriesSchema =
    "CREATE TABLE IF NOT EXISTS serie_posto (codigo TEXT PRIMARY KEY NOT NULL, importado TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS serie_dia (codigo TEXT NOT NULL REFERENCES serie_posto (codigo),"
    " data TEXT NOT NULL, vazao REAL, nivel INTEGER NOT NULL CHECK (nivel IN (1, 2)), status INTEGER,"
    " PRIMARY KEY (codigo, data)) WITHOUT ROWID;";

QString text(const std::string& s)
{
    return QString::fromStdString(s);
}

std::string shown(const std::string& name)
{
    return isServerArgument(name) ? store::pg::displayUri(text(name)).toStdString() : name;
}

std::string firstLine(const store::DataError& e)
{
    // The tool's messages are one line: "what:\nreason." becomes "what: reason".
    std::string m = e.what();
    // Only the first ":\n" is joined as ": "; line ends further on become spaces, so the whole
    // message fits the one line that fail prints.
    if (const std::size_t nl = m.find(":\n"); nl != std::string::npos)
        m.replace(nl, 2, ": ");
    std::replace(m.begin(), m.end(), '\n', ' ');
    // Callers add to the message, as in "…; nada foi copiado para …", so a final dot would stand
    // in the middle.
    if (!m.empty() && m.back() == '.')
        m.pop_back();
    return m;
}

/// A failure of the database read from, and of the one written to, in the tool's words.
struct ReadFailure {
    std::string message;
};
// Thrown by a target inside the page function, so it passes through the source's walk on its way
// to copyRows; the walks catch at most DataError, around their own statements, and do not turn it
// into a ReadFailure.
struct WriteFailure {
    std::string message;
};

using Page = std::function<void(const Rows&)>;

/// Where a copy reads: the station rows in the order stored, then the series, a page at a
/// time, all as they were at one moment. Each read throws ReadFailure.
class Source {
public:
    virtual ~Source() = default;
    // The page is the source's own buffer, emptied after the call, so the function must use the
    // rows before it returns. It is not called for an empty table.
    virtual void stations(const Page& page) = 0;
    virtual bool hasSeries() = 0;
    virtual void seriesStations(const Page& page) = 0; ///< codigo, importado
    virtual void seriesDays(const Page& page) = 0;     ///< codigo, data, vazao, nivel, status
};

/// Where a copy writes, all in one transaction that only commit() ends stored. Each write
/// throws WriteFailure.
class Target {
public:
    // Leaving without commit() must undo what was written: copyRows just returns after a failure
    // and counts on this.
    virtual ~Target() = default;
    virtual void stations(const Rows& rows) = 0;
    virtual void seriesStations(const Rows& rows) = 0;
    virtual void seriesDays(const Rows& rows) = 0;
    virtual void commit() = 0;
};

// --- files ------------------------------------------------------------------------------

std::string sqliteReason(sqlite3* db)
{
    return store::stationfile::engineReason(store::stationfile::failureOf(db));
}

struct FileDb {
    store::ConnectionHandle db;
    std::string error;
};

FileDb openFile(const std::string& path, bool write)
{
    FileDb f;
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, write ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY, nullptr);
    // SQLite may hand back a handle even when the open fails, and it must be closed too, so f.db
    // takes it before rc is looked at.
    f.db.reset(raw);
    // The tests stop at the first failure, so the two settings are not tried after a failed open.
    // raw is null when SQLite had no memory for it; the reason then comes from rc. The timeout
    // lets a statement wait up to 2 seconds for another program's lock.
    if (rc != SQLITE_OK || sqlite3_extended_result_codes(raw, 1) != SQLITE_OK || sqlite3_busy_timeout(raw, 2000) != SQLITE_OK)
        f.error = "não foi possível abrir o banco \"" + path + "\": " + (raw ? sqliteReason(raw) : sqlite3_errstr(rc));
    return f;
}

bool fileHasTable(sqlite3* db, const char* table)
{
    // Views do not count, and a query that cannot be prepared or run counts as no table.
    store::StatementHandle st = store::prepare(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"));
    return st && store::bindValue(st.get(), 1, QString::fromLatin1(table)) == SQLITE_OK && sqlite3_step(st.get()) == SQLITE_ROW;
}

// open() must return an empty string before any read is asked for: it sets m_db and begins the
// transaction that the reads share. BEGIN itself takes no lock; SQLite fixes the moment at the
// first SELECT after it. Nothing ends the transaction by hand: it lasts until the connection
// closes with the object.
class FileSource final : public Source {
public:
    explicit FileSource(std::string path) : m_path(std::move(path)) {}

    std::string open()
    {
        struct stat st;
        if (::stat(m_path.c_str(), &st) != 0)
            return "o banco \"" + m_path + "\" não existe";
        FileDb f = openFile(m_path, false);
        if (!f.error.empty())
            return f.error;
        m_db = std::move(f.db);
        if (!fileHasTable(m_db.get(), "quelvar"))
            return "\"" + m_path + "\" não é um banco de postos do Quelvar (não tem a tabela \"quelvar\")";
        // One read transaction: the rows and the series as they were at one moment.
        if (sqlite3_exec(m_db.get(), "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
            return failure();
        return {};
    }

    void stations(const Page& page) override
    {
        store::StatementHandle st
            = store::prepare(m_db.get(), QStringLiteral("SELECT nome, posto, rio, area, vazao FROM quelvar ORDER BY rowid"));
        if (!st) // a table without rowid keeps the order of its key
            st = store::prepare(m_db.get(), QStringLiteral("SELECT nome, posto, rio, area, vazao FROM quelvar"));
        walk(st.get(), page);
    }
    bool hasSeries() override { return fileHasTable(m_db.get(), "serie_posto"); }
    void seriesStations(const Page& page) override
    {
        // The temporary handle lives until the end of the full expression, so the statement stays
        // valid for the whole walk.
        walk(store::prepare(m_db.get(), QStringLiteral("SELECT codigo, importado FROM serie_posto ORDER BY codigo")).get(), page);
    }
    void seriesDays(const Page& page) override
    {
        walk(store::prepare(m_db.get(), QStringLiteral("SELECT codigo, data, vazao, nivel, status FROM serie_dia"
                                                       " ORDER BY codigo, data"))
                 .get(),
             page);
    }

private:
    // Reads the connection's last error, so it must be called before any other call on m_db.
    std::string failure() const { return "não foi possível ler o banco \"" + m_path + "\": " + sqliteReason(m_db.get()); }

    // Steps through the statement and gives the rows out in pages: 25000 rows make pages of 10000,
    // 10000 and 5000. An empty result gives none.
    void walk(sqlite3_stmt* st, const Page& page)
    {
        if (!st)
            throw ReadFailure{failure()};
        Rows rows;
        rows.reserve(PageRows);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            QVector<QVariant> r;
            r.reserve(sqlite3_column_count(st));
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                r.push_back(store::columnValue(st, c));
            rows.push_back(std::move(r));
            if (rows.size() == PageRows) {
                page(rows);
                rows.clear();
            }
        }
        // The loop ends at the last row or at an error, and only SQLITE_DONE tells them apart.
        // Pages already given out are not stored, as the exception keeps copyRows from committing.
        if (rc != SQLITE_DONE)
            throw ReadFailure{failure()};
        if (!rows.isEmpty())
            page(rows);
    }

    std::string m_path;
    store::ConnectionHandle m_db;
};

// open() begins the transaction, the writes join it, and commit() ends it; an object destroyed
// before that rolls it back. Each insert is prepared at its first page and kept for the later
// ones.
class FileTarget final : public Target {
public:
    explicit FileTarget(std::string path) : m_path(std::move(path)) {}
    ~FileTarget() override
    {
        m_insertStation.reset();
        m_insertSeries.reset();
        m_insertDay.reset();
        // m_open is true from BEGIN IMMEDIATE until a successful COMMIT, so nothing is rolled back
        // when open() failed early or the copy is already stored.
        if (m_db && m_open)
            sqlite3_exec(m_db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    }

    std::string open()
    {
        struct stat st;
        if (::stat(m_path.c_str(), &st) != 0) {
            if (const std::string error = createDatabase(m_path); !error.empty())
                return error;
        }
        FileDb f = openFile(m_path, true);
        if (!f.error.empty())
            return f.error;
        m_db = std::move(f.db);
        sqlite3* db = m_db.get();
        if (!fileHasTable(db, "quelvar"))
            return "\"" + m_path + "\" não é um banco de postos do Quelvar (não tem a tabela \"quelvar\")";
        // IMMEDIATE takes the write lock now rather than at the first insert, so no other program
        // can add rows between the test for emptiness and the commit.
        if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            return failure();
        m_open = true;
        // Returns whether the query ran, and tells through any whether it found a row. The two are
        // kept apart so that a failed read is not taken for an empty table.
        const auto holds = [&](const char* sql, bool& any) {
            store::StatementHandle q = store::prepare(db, QString::fromLatin1(sql));
            const int rc = q ? sqlite3_step(q.get()) : SQLITE_ERROR;
            any = rc == SQLITE_ROW;
            return rc == SQLITE_ROW || rc == SQLITE_DONE;
        };
        bool stations = false, series = false;
        // serie_posto is queried only if it exists; otherwise the prepare would fail and a file
        // without series would be reported as unreadable.
        if (!holds("SELECT 1 FROM quelvar LIMIT 1", stations)
            || (fileHasTable(db, "serie_posto") && !holds("SELECT 1 FROM serie_posto LIMIT 1", series)))
            return "não foi possível ler o banco \"" + m_path + "\": " + sqliteReason(db);
        if (stations || series)
            return "o banco \"" + m_path + "\" já tem postos ou séries; a cópia só é feita para um banco vazio";
        return {};
    }

    void stations(const Rows& rows) override
    {
        insert(m_insertStation, "INSERT INTO quelvar (nome, posto, rio, area, vazao) VALUES (?, ?, ?, ?, ?)", rows);
    }
    void seriesStations(const Rows& rows) override
    {
        // m_insertSeries is null until the first page, so the tables are made once, and not at all
        // when the source has no series rows. They are made inside the transaction, and a ROLLBACK
        // takes them away again.
        if (!m_insertSeries && sqlite3_exec(m_db.get(), FileSeriesSchema, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw WriteFailure{failure()};
        insert(m_insertSeries, "INSERT INTO serie_posto (codigo, importado) VALUES (?, ?)", rows);
    }
    void seriesDays(const Rows& rows) override
    {
        insert(m_insertDay, "INSERT INTO serie_dia (codigo, data, vazao, nivel, status) VALUES (?, ?, ?, ?, ?)", rows);
    }
    void commit() override
    {
        m_insertStation.reset();
        m_insertSeries.reset();
        m_insertDay.reset();
        if (sqlite3_exec(m_db.get(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            throw WriteFailure{failure()};
        // Cleared only after the COMMIT succeeded; after a failed one the destructor still rolls
        // back.
        m_open = false;
    }

private:
    std::string failure() const { return "não foi possível gravar no banco \"" + m_path + "\": " + sqliteReason(m_db.get()); }

    void insert(store::StatementHandle& st, const char* sql, const Rows& rows)
    {
        if (!st)
            st = store::prepare(m_db.get(), QString::fromLatin1(sql));
        if (!st)
            throw WriteFailure{failure()};
        for (const auto& r : rows) {
            sqlite3_reset(st.get()); // its last step was checked
            for (int c = 0; c < r.size(); ++c) {
                // SQLite counts parameters from 1 and the row counts cells from 0: nome, cell 0,
                // goes to the first ?.
                if (store::bindValue(st.get(), c + 1, r.at(c)) != SQLITE_OK)
                    throw WriteFailure{failure()};
            }
            if (sqlite3_step(st.get()) != SQLITE_DONE)
                throw WriteFailure{failure()};
        }
    }

    std::string m_path;
    store::ConnectionHandle m_db;
    bool m_open = false;
    store::StatementHandle m_insertStation, m_insertSeries, m_insertDay;
};

// --- servers ----------------------------------------------------------------------------

bool serverFlag(store::pg::Connection& c, const char* sql, const QString& what)
{
    const store::pg::Result r = c.exec(sql, {}, what);
    // PostgreSQL writes a boolean as t or f. A null comes as an empty text, whose first character
    // is the ending zero, and so counts as false.
    return PQntuples(r.get()) == 1 && PQgetvalue(r.get(), 0, 0)[0] == 't';
}

/// Rows in statements of many rows each: the placeholders are the only text built.
void insertServerRows(store::pg::Connection& c, const char* head, int columns, const Rows& rows, const QString& what)
{
    // PostgreSQL takes at most 65535 parameters in a statement; 500 rows of 5 columns use 2500.
    constexpr qsizetype PerStatement = 500;
    // 1200 rows go as 500, 500 and 200. Without rows no statement is sent, which storeServerSeries
    // relies on in its last flush.
    for (qsizetype first = 0; first < rows.size(); first += PerStatement) {
        const qsizetype n = std::min(PerStatement, rows.size() - first);
        QByteArray sql(head);
        QVector<QVariant> params;
        params.reserve(n * columns);
        for (qsizetype i = 0; i < n; ++i) {
            sql += i ? ", (" : " VALUES (";
            for (int j = 0; j < columns; ++j) {
                // The number is taken before the value is added, so it matches its place in
                // params: with 2 columns and 2 rows the text is " VALUES ($1, $2), ($3, $4)".
                sql += (j ? ", $" : "$") + QByteArray::number(params.size() + 1);
                params.push_back(rows.at(first + i).value(j));
            }
            sql += ')';
        }
        c.exec(sql.constData(), params, what);
    }
}

void checkUtf8(const Rows& rows, const QString& what)
{
    for (const auto& r : rows) {
        for (const QVariant& v : r) {
            if (v.userType() == qMetaTypeId<store::RawText>())
                throw store::DataError(what + QStringLiteral(":\num dos textos não está em UTF-8, e o servidor só guarda UTF-8."));
        }
    }
}

std::string missingTable(const store::pg::Connection& c)
{
    return "o banco " + c.name().toStdString() + " não tem a tabela \"quelvar\" (crie-a com quelvar-db create)";
}

// Used like FileSource: open() first, then the reads, all inside the transaction m_t. The cursor
// in walk depends on that transaction too, as PostgreSQL keeps a plain cursor only until its
// transaction ends.
class ServerSource final : public Source {
public:
    /// `sets`, when not empty, keeps only the station rows of the sets so named.
    ServerSource(const std::string& uri, std::vector<std::string> sets)
        : m_c(text(uri)), m_what(QStringLiteral("não foi possível ler o banco %1").arg(m_c.name())), m_sets(std::move(sets))
    {
    }

    std::string open()
    {
        try {
            m_c.connect(m_what);
            if (!store::pg::hasStationTable(m_c, m_what))
                return missingTable(m_c);
            // REPEATABLE READ gives every later query the same snapshot; at READ COMMITTED each
            // would see what others committed in between.
            m_t.emplace(m_c, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", m_what);
        } catch (const store::DataError& e) {
            return firstLine(e);
        }
        return {};
    }

    void stations(const Page& page) override
    {
        QByteArray sql("SELECT nome, posto, rio, area, vazao FROM quelvar");
        QVector<QVariant> params;
        for (const std::string& set : m_sets) {
            // For the sets a and b this builds " WHERE nome = $1 OR nome = $2": the first turn
            // finds params empty, the second finds one value and numbers the next 2. The names go
            // as parameters and not as text of the query. An empty list adds no WHERE and reads
            // every row.
            sql += params.isEmpty() ? QByteArray(" WHERE nome = $1") : QByteArray(" OR nome = $") + QByteArray::number(params.size() + 1);
            params.push_back(text(set));
        }
        walk(sql + " ORDER BY id", params, page);
    }
    bool hasSeries() override
    {
        try {
            // to_regclass gives null for a missing table, where naming the table would raise an
            // error and spoil the transaction.
            return serverFlag(m_c, "SELECT to_regclass('serie_posto') IS NOT NULL", m_what);
        } catch (const store::DataError& e) {
            throw ReadFailure{firstLine(e)};
        }
    }
    void seriesStations(const Page& page) override
    {
        walk("SELECT codigo, importado FROM serie_posto ORDER BY codigo", {}, page);
    }
    void seriesDays(const Page& page) override
    {
        walk("SELECT codigo, data, vazao, nivel, status FROM serie_dia ORDER BY codigo, data", {}, page);
    }

private:
    /// The rows of a query through a cursor, a page at a time.
    void walk(const QByteArray& sql, const QVector<QVariant>& params, const Page& page)
    {
        Rows rows;
        rows.reserve(PageRows);
        const QByteArray fetch = QByteArray("FETCH ") + QByteArray::number(PageRows) + QByteArray(" FROM quelvar_leitura");
        try {
            const QByteArray declare = "DECLARE quelvar_leitura NO SCROLL CURSOR FOR " + sql;
            m_c.exec(declare.constData(), params, m_what);
        } catch (const store::DataError& e) {
            throw ReadFailure{firstLine(e)};
        }
        // Ends at the first empty fetch: 25000 rows take four, of 10000, 10000, 5000 and 0.
        for (;;) {
            rows.clear();
            try {
                const store::pg::Result r = m_c.exec(fetch.constData(), {}, m_what);
                for (int i = 0; i < PQntuples(r.get()); ++i) {
                    QVector<QVariant> row;
                    row.reserve(PQnfields(r.get()));
                    for (int j = 0; j < PQnfields(r.get()); ++j)
                        row.push_back(store::pg::cellValue(r.get(), i, j));
                    rows.push_back(std::move(row));
                }
            } catch (const store::DataError& e) {
                throw ReadFailure{firstLine(e)};
            }
            if (rows.isEmpty())
                break;
            // Outside the try blocks, so that a failure of the target is not told as one of this
            // database.
            page(rows);
        }
        try {
            // Frees the cursor's name, which the next read in the same transaction declares again.
            m_c.exec("CLOSE quelvar_leitura", {}, m_what);
        } catch (const store::DataError& e) {
            throw ReadFailure{firstLine(e)};
        }
    }

    // The order matters: m_what is built from this connection's name, and m_t, declared last, is
    // destroyed while the connection still exists.
    store::pg::Connection m_c;
    QString m_what;
    std::vector<std::string> m_sets;
    std::optional<store::pg::Transaction> m_t;
};

class ServerTarget final : public Target {
public:
    /// A copy's target (`emptyOnly`) must hold no station and no series, and gets the tables
    /// it lacks; otherwise the rows are added to the station table there is.
    ServerTarget(const std::string& uri, bool emptyOnly)
        : m_c(text(uri)), m_what(QStringLiteral("não foi possível gravar no banco %1").arg(m_c.name())), m_emptyOnly(emptyOnly)
    {
    }

    std::string open()
    {
        try {
            m_c.connect(m_what);
            // An import's target: the table must be there already, and its rows are neither looked
            // at nor locked, since new ones are simply added.
            if (!m_emptyOnly) {
                if (!store::pg::hasStationTable(m_c, m_what))
                    return missingTable(m_c);
                m_t.emplace(m_c, "BEGIN", m_what);
                return {};
            }
            // Done before the transaction below begins; the LOCK and the test for rows name both
            // tables and would fail without them.
            if (!store::pg::hasStationTable(m_c, m_what) || !serverFlag(m_c, "SELECT to_regclass('serie_posto') IS NOT NULL", m_what))
                store::pg::createSchema(m_c, true, m_what);
            // LOCK TABLE works only inside a transaction. Its mode lets others read but stops
            // their writes, and a second copy waits at its own LOCK until this one ends.
            m_t.emplace(m_c, "BEGIN", m_what);
            // Held until the commit: no row comes in between the look and the copy.
            m_c.exec("LOCK TABLE quelvar, serie_posto IN SHARE ROW EXCLUSIVE MODE", {}, m_what);
            if (serverFlag(m_c, "SELECT EXISTS (SELECT 1 FROM quelvar) OR EXISTS (SELECT 1 FROM serie_posto)", m_what))
                return "o banco " + m_c.name().toStdString() + " já tem postos ou séries; a cópia só é feita para um banco vazio";
        } catch (const store::DataError& e) {
            return firstLine(e);
        }
        return {};
    }

    // The number must equal the columns named in the text, as insertServerRows builds that many
    // placeholders for each row.
    void stations(const Rows& rows) override { insert("INSERT INTO quelvar (nome, posto, rio, area, vazao)", 5, rows); }
    void seriesStations(const Rows& rows) override { insert("INSERT INTO serie_posto (codigo, importado)", 2, rows); }
    void seriesDays(const Rows& rows) override
    {
        insert("INSERT INTO serie_dia (codigo, data, vazao, nivel, status)", 5, rows);
    }
    void commit() override
    {
        try {
            m_t->commit(m_what);
        } catch (const store::DataError& e) {
            throw WriteFailure{firstLine(e)};
        }
    }

private:
    void insert(const char* head, int columns, const Rows& rows)
    {
        try {
            checkUtf8(rows, m_what);
            insertServerRows(m_c, head, columns, rows, m_what);
        } catch (const store::DataError& e) {
            throw WriteFailure{firstLine(e)};
        }
    }

    store::pg::Connection m_c;
    QString m_what;
    bool m_emptyOnly;
    std::optional<store::pg::Transaction> m_t;
};

/// Copies every row of the source to the target a page at a time and commits; counts what
/// it copied. Returns the message of a failure, the target then left as it was.
std::string copyRows(Source& from, Target& to, std::size_t& rows, std::size_t& series)
{
    try {
        // Each page is written before the source reads the next one. rows grows even if a later
        // page fails, so callers must not report it after an error.
        from.stations([&](const Rows& page) {
            to.stations(page);
            rows += std::size_t(page.size());
        });
        if (from.hasSeries()) {
            from.seriesStations([&](const Rows& page) {
                to.seriesStations(page);
                series += std::size_t(page.size());
            });
            from.seriesDays([&](const Rows& page) { to.seriesDays(page); });
        }
        // Reached only when every read and write succeeded, as each failure leaves by an
        // exception.
        to.commit();
    } catch (const ReadFailure& f) {
        return f.message;
    } catch (const WriteFailure& f) {
        return f.message;
    }
    return {};
}

std::optional<char> optionValue(std::string_view name, std::string_view v)
{
    // The comma is good for both options. With --decimal, ";" fails and "ponto" gives '.'; with
    // --delimitador it is the other way round.
    if (v == "," || v == "virgula" || v == "vírgula")
        return ',';
    if (name == "--delimitador") {
        if (v == ";" || v == "ponto-e-virgula" || v == "ponto-e-vírgula")
            return ';';
        if (v == "\t" || v == "\\t" || v == "tab" || v == "tabulacao" || v == "tabulação")
            return '\t';
    } else if (v == "." || v == "ponto") {
        return '.';
    }
    return std::nullopt;
}

/// A folder of its own for the file the CSV is read into first, removed on every way out.
struct ScratchFolder {
    std::string path;
    ScratchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quelvar-db-XXXXXX").string();
        // mkdtemp writes the name it chose over the six X, so pattern then holds the real path.
        // The folder is open to the user alone.
        if (::mkdtemp(pattern.data()))
            path = pattern;
    }
    ~ScratchFolder()
    {
        if (!path.empty()) {
            // With an error_code remove_all reports instead of throwing, as an exception from a
            // destructor would end the program.
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }
};

} // namespace

bool isServerArgument(std::string_view argument)
{
    return argument.starts_with("postgresql://") || argument.starts_with("postgres://");
}

std::string createServerDatabase(const std::string& uri)
{
    store::pg::Connection c(text(uri));
    const QString what = QStringLiteral("não foi possível criar o banco %1").arg(c.name());
    try {
        c.connect(what);
        store::pg::createSchema(c, false, what);
    } catch (const store::DataError& e) {
        return firstLine(e);
    }
    return {};
}

// Reads the words after "import". No value means a wrong use, which main answers with the usage;
// any other end gives the exit code. The step from the scratch file to the server is the same
// copyRows that copies a whole database.
std::optional<int> runServerImport(int argc, char** argv)
{
    std::vector<std::string> positional;
    ImportOptions options;
    for (int i = 0; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (!word.starts_with("--")) {
            positional.emplace_back(word);
            continue;
        }
        std::string_view name = word, value;
        // Takes "--decimal=," and "--decimal ," alike; in the second form ++i also steps over the
        // value.
        if (const std::size_t eq = word.find('='); eq != std::string_view::npos) {
            name = word.substr(0, eq);
            value = word.substr(eq + 1);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            std::fprintf(stderr, "quelvar-db: falta o valor de %s\n", argv[i]);
            return std::nullopt;
        }
        if (name != "--delimitador" && name != "--decimal") {
            std::fprintf(stderr, "quelvar-db: opção desconhecida: %.*s\n", static_cast<int>(name.size()), name.data());
            return std::nullopt;
        }
        const std::optional<char> v = optionValue(name, value);
        if (!v) {
            std::fprintf(stderr, "quelvar-db: valor inválido para %.*s: \"%.*s\"\n", static_cast<int>(name.size()),
                         name.data(), static_cast<int>(value.size()), value.data());
            return std::nullopt;
        }
        (name == "--delimitador" ? options.delimiter : options.decimal) = v;
    }
    if (positional.size() != 2 || !isServerArgument(positional[0]))
        return std::nullopt;

    // The file is read into a file of stations first, by the very rules of an import
    // into a file; its rows then go to the server in one transaction.
    const ScratchFolder scratch;
    if (scratch.path.empty())
        return fail("não foi possível criar uma pasta temporária: " + store::stationfile::systemReason(errno));
    const std::string file = scratch.path + "/importar.mdb";
    if (const std::string error = createDatabase(file); !error.empty())
        return fail(error);
    const ImportResult result = importStationsFromFile(file, positional[1], options);
    // Before the test for an error, because a wrongly guessed character set may explain it.
    warnReading(result);
    if (!result.error.empty())
        return fail(result.error + result.optionHint);
    // Declared after scratch, so the file is closed before its folder is removed.
    FileSource rows(file);
    ServerTarget server(positional[0], false);
    std::string error = rows.open();
    if (error.empty())
        error = server.open();
    std::size_t stations = 0, series = 0;
    if (error.empty())
        error = copyRows(rows, server, stations, series);
    if (!error.empty())
        return fail(error + "; nenhuma linha foi importada");
    reportImport(result);
    return 0;
}

std::string copyDatabase(const std::string& from, const std::string& to, std::size_t& rows, std::size_t& series)
{
    rows = series = 0;
    if (from == to)
        return "ORIGEM e DESTINO são o mesmo banco";
    // The source is opened and checked before the target, so a bad ORIGEM leaves no new DESTINO
    // file behind.
    std::unique_ptr<Source> source;
    std::string error;
    if (isServerArgument(from)) {
        auto server = std::make_unique<ServerSource>(from, std::vector<std::string>{});
        error = server->open();
        source = std::move(server);
    } else {
        auto file = std::make_unique<FileSource>(from);
        error = file->open();
        source = std::move(file);
    }
    if (!error.empty())
        return error;
    std::unique_ptr<Target> target;
    if (isServerArgument(to)) {
        auto server = std::make_unique<ServerTarget>(to, true);
        error = server->open();
        target = std::move(server);
    } else {
        auto file = std::make_unique<FileTarget>(to);
        error = file->open();
        target = std::move(file);
    }
    if (error.empty())
        error = copyRows(*source, *target, rows, series);
    if (!error.empty()) {
        // Pages may have been counted before the failure, but none of them was committed.
        rows = series = 0;
        return error + "; nada foi copiado para " + shown(to);
    }
    return {};
}

LocalDatabase serverCopy(const std::string& uri, const std::vector<std::string>& sets)
{
    LocalDatabase copy;
    copy.shown = shown(uri);
    // Shared so that it can go into copy.keep; on the returns with an error it does not, and the
    // folder is removed at once.
    auto folder = std::make_shared<ScratchFolder>();
    if (folder->path.empty()) {
        copy.error = "não foi possível criar uma pasta temporária: " + store::stationfile::systemReason(errno);
        return copy;
    }
    const std::string file = folder->path + "/servidor.mdb";
    ServerSource server(uri, sets);
    std::string error = server.open();
    std::size_t rows = 0, series = 0;
    if (error.empty()) {
        // Only the station rows: the commands that read a copy read no series.
        struct StationsOnly final : Source {
            Source& all;
            explicit StationsOnly(Source& s) : all(s) {}
            void stations(const Page& page) override { all.stations(page); }
            bool hasSeries() override { return false; }
            void seriesStations(const Page&) override {}
            void seriesDays(const Page&) override {}
        } stations(server);
        // The file does not exist yet, so open() creates it. The target ends with this block,
        // which closes the file before its path is given out.
        FileTarget target(file);
        error = target.open();
        if (error.empty())
            error = copyRows(stations, target, rows, series);
    }
    if (!error.empty()) {
        copy.error = error;
        return copy;
    }
    // Set only after a success; with an error path stays empty and told() returns messages
    // unchanged.
    copy.path = file;
    // As shared_ptr<void> it still knows how to destroy a ScratchFolder, so the folder goes with
    // the last copy of this LocalDatabase.
    copy.keep = std::move(folder);
    return copy;
}

series::StoreResult storeServerSeries(const std::string& uri, const series::StationSeries& data, bool replace,
                                      std::string& name)
{
    series::StoreResult result;
    store::pg::Connection c(text(uri));
    name = c.name().toStdString();
    if (data.code.empty() || data.days.empty()) {
        result.error = "a série está vazia; nada foi gravado";
        return result;
    }
    const QString what = QStringLiteral("não foi possível gravar no banco %1").arg(c.name());
    try {
        c.connect(what);
        if (!store::pg::hasStationTable(c, what)) {
            result.error = missingTable(c);
            return result;
        }
        if (!serverFlag(c, "SELECT to_regclass('serie_posto') IS NOT NULL", what))
            store::pg::createSchema(c, true, what);
        store::pg::Transaction t(c, "BEGIN", what);
        // The station's row, locked until the commit when there is one.
        const store::pg::Result held
            = c.exec("SELECT 1 FROM serie_posto WHERE codigo = $1 FOR UPDATE", {text(data.code)}, what);
        // A row here means the station has a series. Without replace the return leaves it
        // untouched, and refused tells the caller this case from other errors.
        if (PQntuples(held.get()) > 0) {
            if (!replace) {
                result.refused = true;
                result.error = "o posto " + data.code
                    + " já tem série neste banco; nada foi gravado (substituí-la apaga a série gravada)";
                return result;
            }
            // The days go first, as they refer to the station's row.
            c.exec("DELETE FROM serie_dia WHERE codigo = $1", {text(data.code)}, what);
            c.exec("DELETE FROM serie_posto WHERE codigo = $1", {text(data.code)}, what);
            result.replaced = true;
        }
        // The moment of the import as a file keeps it: UTC, "aaaa-mm-dd hh:mm:ss".
        c.exec("INSERT INTO serie_posto (codigo, importado)"
               " VALUES ($1, to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS'))",
               {text(data.code)}, what);
        Rows days;
        days.reserve(PageRows);
        const auto flush = [&] {
            insertServerRows(c, "INSERT INTO serie_dia (codigo, data, vazao, nivel, status)", 5, days, what);
            days.clear();
        };
        for (const series::DailyFlow& d : data.days) {
            // The cells follow the order of the columns in flush; an absent flow or status is
            // stored as null.
            days.push_back({text(data.code), text(series::isoDate(d.day)), d.flow ? QVariant(*d.flow) : QVariant(),
                            QVariant(d.level), d.status ? QVariant(*d.status) : QVariant()});
            if (days.size() == PageRows)
                flush();
        }
        // Sends the rest: 12000 days are flushed at 10000 and again here with 2000. After exactly
        // 10000 the page is empty and nothing is sent.
        flush();
        t.commit(what);
    } catch (const store::DataError& e) {
        // replaced may already be true although nothing was committed, so the result starts
        // afresh.
        result = series::StoreResult{};
        result.error = firstLine(e);
        return result;
    }
    result.days = data.days.size();
    return result;
}

} // namespace tools
