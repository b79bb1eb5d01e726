// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/pgcommands.h"
#include "tools/importreport.h"

#include "store/connection.h"
#include "store/pgconnection.h"
#include "store/pgschema.h"
#include "store/stationfile.h"
#include "store/stationcsv.h"

#include <QString>
#include <QVariant>
#include <QVector>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tools {

// The CSV dialects and the station rows as CSV are the store's, shared with the program.
using namespace store::csv;

namespace {

std::string sqliteReason(sqlite3* db)
{
    return store::stationfile::engineReason(store::stationfile::failureOf(db));
}


using Rows = QVector<QVector<QVariant>>;

/// Everything a copy carries: the station rows in the order stored, and the series.
struct Dataset {
    Rows stations;       ///< nome, posto, rio, area, vazao
    Rows seriesStations; ///< codigo, importado
    Rows seriesDays;     ///< codigo, data, vazao, nivel, status
};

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

// --- files ------------------------------------------------------------------------------

struct FileDb {
    store::ConnectionHandle db;
    std::string error;
};

FileDb openFile(const std::string& path, bool write)
{
    FileDb f;
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, write ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY, nullptr);
    f.db.reset(raw);
    if (rc != SQLITE_OK || sqlite3_extended_result_codes(raw, 1) != SQLITE_OK || sqlite3_busy_timeout(raw, 2000) != SQLITE_OK)
        f.error = "não foi possível abrir o banco \"" + path + "\": " + (raw ? sqliteReason(raw) : sqlite3_errstr(rc));
    return f;
}

bool fileHasTable(sqlite3* db, const char* table)
{
    store::StatementHandle st = store::prepare(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"));
    return st && store::bindValue(st.get(), 1, QString::fromLatin1(table)) == SQLITE_OK && sqlite3_step(st.get()) == SQLITE_ROW;
}

bool readFileRows(sqlite3* db, const char* sql, Rows& rows, std::string& error, const std::string& path)
{
    store::StatementHandle st = store::prepare(db, QString::fromLatin1(sql));
    if (!st) {
        error = "não foi possível ler o banco \"" + path + "\": " + sqliteReason(db);
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
        QVector<QVariant> r;
        for (int c = 0; c < sqlite3_column_count(st.get()); ++c)
            r.push_back(store::columnValue(st.get(), c));
        rows.push_back(std::move(r));
    }
    if (rc != SQLITE_DONE) {
        error = "não foi possível ler o banco \"" + path + "\": " + sqliteReason(db);
        return false;
    }
    return true;
}

std::string readFile(const std::string& path, Dataset& data)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return "o banco \"" + path + "\" não existe";
    FileDb f = openFile(path, false);
    if (!f.error.empty())
        return f.error;
    sqlite3* db = f.db.get();
    if (!fileHasTable(db, "quelvar"))
        return "\"" + path + "\" não é um banco de postos do Quelvar (não tem a tabela \"quelvar\")";
    // One read transaction: the rows and the series as they were at one moment.
    if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        return "não foi possível ler o banco \"" + path + "\": " + sqliteReason(db);
    std::string error;
    if (!readFileRows(db, "SELECT nome, posto, rio, area, vazao FROM quelvar ORDER BY rowid", data.stations, error, path)) {
        // A table without rowid keeps the order of its key.
        data.stations.clear();
        error.clear();
        if (!readFileRows(db, "SELECT nome, posto, rio, area, vazao FROM quelvar", data.stations, error, path))
            return error;
    }
    if (fileHasTable(db, "serie_posto")
        && (!readFileRows(db, "SELECT codigo, importado FROM serie_posto ORDER BY codigo", data.seriesStations, error, path)
            || !readFileRows(db, "SELECT codigo, data, vazao, nivel, status FROM serie_dia ORDER BY codigo, data",
                             data.seriesDays, error, path)))
        return error;
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    return {};
}

bool insertFileRows(sqlite3* db, const char* sql, const Rows& rows, std::string& error, const std::string& path)
{
    store::StatementHandle st = store::prepare(db, QString::fromLatin1(sql));
    if (!st) {
        error = "não foi possível gravar no banco \"" + path + "\": " + sqliteReason(db);
        return false;
    }
    for (const auto& r : rows) {
        sqlite3_reset(st.get()); // its last step was checked
        for (int c = 0; c < r.size(); ++c) {
            if (store::bindValue(st.get(), c + 1, r.at(c)) != SQLITE_OK) {
                error = "não foi possível gravar no banco \"" + path + "\": " + sqliteReason(db);
                return false;
            }
        }
        if (sqlite3_step(st.get()) != SQLITE_DONE) {
            error = "não foi possível gravar no banco \"" + path + "\": " + sqliteReason(db);
            return false;
        }
    }
    return true;
}

std::string writeFile(const std::string& path, const Dataset& data)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        if (const std::string error = createDatabase(path); !error.empty())
            return error;
    }
    FileDb f = openFile(path, true);
    if (!f.error.empty())
        return f.error;
    sqlite3* db = f.db.get();
    if (!fileHasTable(db, "quelvar"))
        return "\"" + path + "\" não é um banco de postos do Quelvar (não tem a tabela \"quelvar\")";
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return "não foi possível gravar no banco \"" + path + "\": " + sqliteReason(db);
    std::string error;
    Rows held;
    const bool hasSeries = fileHasTable(db, "serie_posto");
    if (!readFileRows(db, "SELECT 1 FROM quelvar LIMIT 1", held, error, path)
        || (hasSeries && !readFileRows(db, "SELECT 1 FROM serie_posto LIMIT 1", held, error, path))) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return error;
    }
    if (!held.isEmpty()) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return "o banco \"" + path + "\" já tem postos ou séries; a cópia só é feita para um banco vazio";
    }
    const bool ok = insertFileRows(db, "INSERT INTO quelvar (nome, posto, rio, area, vazao) VALUES (?, ?, ?, ?, ?)",
                                   data.stations, error, path)
        && (data.seriesStations.isEmpty()
            || (sqlite3_exec(db, FileSeriesSchema, nullptr, nullptr, nullptr) == SQLITE_OK
                && insertFileRows(db, "INSERT INTO serie_posto (codigo, importado) VALUES (?, ?)", data.seriesStations, error, path)
                && insertFileRows(db, "INSERT INTO serie_dia (codigo, data, vazao, nivel, status) VALUES (?, ?, ?, ?, ?)",
                                  data.seriesDays, error, path)));
    if (!ok || sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        if (error.empty())
            error = "não foi possível gravar no banco \"" + path + "\": " + sqliteReason(db);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return error;
    }
    return {};
}

// --- servers ----------------------------------------------------------------------------

Rows serverRows(store::pg::Connection& c, const char* sql, const QString& what)
{
    const store::pg::Result r = c.exec(sql, {}, what);
    Rows rows;
    rows.reserve(PQntuples(r.get()));
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        QVector<QVariant> row;
        for (int j = 0; j < PQnfields(r.get()); ++j)
            row.push_back(store::pg::cellValue(r.get(), i, j));
        rows.push_back(std::move(row));
    }
    return rows;
}

bool serverFlag(store::pg::Connection& c, const char* sql, const QString& what)
{
    const store::pg::Result r = c.exec(sql, {}, what);
    return PQntuples(r.get()) == 1 && PQgetvalue(r.get(), 0, 0)[0] == 't';
}

/// Rows in statements of many rows each: the placeholders are the only text built.
void insertServerRows(store::pg::Connection& c, const char* head, int columns, const Rows& rows, const QString& what)
{
    constexpr qsizetype PerStatement = 500;
    for (qsizetype first = 0; first < rows.size(); first += PerStatement) {
        const qsizetype n = std::min(PerStatement, rows.size() - first);
        QByteArray sql(head);
        QVector<QVariant> params;
        params.reserve(n * columns);
        for (qsizetype i = 0; i < n; ++i) {
            sql += i ? ", (" : " VALUES (";
            for (int j = 0; j < columns; ++j) {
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

std::string firstLine(const store::DataError& e)
{
    // The tool's messages are one line: "what:\nreason." becomes "what: reason".
    std::string m = e.what();
    if (const std::size_t nl = m.find(":\n"); nl != std::string::npos)
        m.replace(nl, 2, ": ");
    std::replace(m.begin(), m.end(), '\n', ' ');
    if (!m.empty() && m.back() == '.')
        m.pop_back();
    return m;
}

std::string readServer(const std::string& uri, Dataset& data)
{
    store::pg::Connection c(text(uri));
    const QString what = QStringLiteral("não foi possível ler o banco %1").arg(c.name());
    try {
        c.connect(what);
        if (!store::pg::hasStationTable(c, what))
            return "o banco " + c.name().toStdString() + " não tem a tabela \"quelvar\" (crie-a com quelvar-db create)";
        store::pg::Transaction t(c, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", what);
        data.stations = serverRows(c, "SELECT nome, posto, rio, area, vazao FROM quelvar ORDER BY id", what);
        if (serverFlag(c, "SELECT to_regclass('serie_posto') IS NOT NULL", what)) {
            data.seriesStations = serverRows(c, "SELECT codigo, importado FROM serie_posto ORDER BY codigo", what);
            data.seriesDays
                = serverRows(c, "SELECT codigo, data, vazao, nivel, status FROM serie_dia ORDER BY codigo, data", what);
        }
        t.commit(what);
    } catch (const store::DataError& e) {
        return firstLine(e);
    }
    return {};
}

std::string writeServer(const std::string& uri, const Dataset& data, bool mustBeEmpty)
{
    store::pg::Connection c(text(uri));
    const QString what = QStringLiteral("não foi possível gravar no banco %1").arg(c.name());
    try {
        c.connect(what);
        const bool stations = store::pg::hasStationTable(c, what);
        if (!stations && !mustBeEmpty)
            return "o banco " + c.name().toStdString() + " não tem a tabela \"quelvar\" (crie-a com quelvar-db create)";
        if (mustBeEmpty && (!stations || !serverFlag(c, "SELECT to_regclass('serie_posto') IS NOT NULL", what)))
            store::pg::createSchema(c, true, what);
        checkUtf8(data.stations, what);
        checkUtf8(data.seriesStations, what);
        checkUtf8(data.seriesDays, what);
        store::pg::Transaction t(c, "BEGIN", what);
        if (mustBeEmpty) {
            // Held until the commit: no row comes in between the look and the copy.
            c.exec("LOCK TABLE quelvar, serie_posto IN SHARE ROW EXCLUSIVE MODE", {}, what);
            if (serverFlag(c, "SELECT EXISTS (SELECT 1 FROM quelvar) OR EXISTS (SELECT 1 FROM serie_posto)", what))
                return "o banco " + c.name().toStdString() + " já tem postos ou séries; a cópia só é feita para um banco vazio";
        }
        insertServerRows(c, "INSERT INTO quelvar (nome, posto, rio, area, vazao)", 5, data.stations, what);
        insertServerRows(c, "INSERT INTO serie_posto (codigo, importado)", 2, data.seriesStations, what);
        insertServerRows(c, "INSERT INTO serie_dia (codigo, data, vazao, nivel, status)", 5, data.seriesDays, what);
        t.commit(what);
    } catch (const store::DataError& e) {
        return firstLine(e);
    }
    return {};
}

std::optional<char> optionValue(std::string_view name, std::string_view v)
{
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
        if (::mkdtemp(pattern.data()))
            path = pattern;
    }
    ~ScratchFolder()
    {
        if (!path.empty()) {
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
    warnReading(result);
    if (!result.error.empty())
        return fail(result.error + result.optionHint);
    Dataset data;
    if (const std::string error = readFile(file, data); !error.empty())
        return fail(error);
    if (const std::string error = writeServer(positional[0], data, false); !error.empty())
        return fail(error + "; nenhuma linha foi importada");
    reportImport(result);
    return 0;
}

std::string copyDatabase(const std::string& from, const std::string& to, std::size_t& rows, std::size_t& series)
{
    rows = series = 0;
    if (from == to)
        return "ORIGEM e DESTINO são o mesmo banco";
    Dataset data;
    if (const std::string error = isServerArgument(from) ? readServer(from, data) : readFile(from, data); !error.empty())
        return error;
    const std::string error = isServerArgument(to) ? writeServer(to, data, true) : writeFile(to, data);
    if (!error.empty())
        return error + "; nada foi copiado para " + shown(to);
    rows = std::size_t(data.stations.size());
    series = std::size_t(data.seriesStations.size());
    return {};
}

} // namespace tools
