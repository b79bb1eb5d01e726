// SPDX-License-Identifier: GPL-3.0-or-later
#include "series/seriesdb.h"

#include "store/stationfile.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include <sys/stat.h>

namespace series {

namespace {

namespace stationfile = store::stationfile;
using Db = stationfile::Handle;
using Statement = stationfile::Statement;

// Keeps station series in an SQLite database that must already hold the program's station table,
// and reads them back. Storing does its checks, the removal of an earlier series and the inserts
// in one write transaction, so a failure at any step leaves the database as it was. Loading opens
// the file read-only and rebuilds the days in date order. The helpers report failure through an
// error string, to which the callers add the step that failed.
constexpr const char* schema =
    "CREATE TABLE IF NOT EXISTS serie_posto (codigo TEXT PRIMARY KEY NOT NULL, importado TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS serie_dia (codigo TEXT NOT NULL REFERENCES serie_posto (codigo),"
    " data TEXT NOT NULL, vazao REAL, nivel INTEGER NOT NULL CHECK (nivel IN (1, 2)), status INTEGER,"
    " PRIMARY KEY (codigo, data)) WITHOUT ROWID;";

/// The reason of the last failure on `db`, worded as everywhere else in the program.
std::string reason(sqlite3* db)
{
    // SQLite keeps the state of a connection's latest call, so this is to be asked right after the
    // failure, before another call on the same connection.
    return stationfile::engineReason(stationfile::failureOf(db));
}

/// Opens an existing station database (one with the table "quelvar"); never creates a file.
Db open(const std::string& path, bool write, std::string& error)
{
    // Looking at the path first gives a missing file or a directory its own message instead of a
    // general engine error.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        error = errno == ENOENT ? "o banco \"" + path + "\" não existe" : "não foi possível abrir o banco \"" + path + "\"";
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "\"" + path + "\" não é um arquivo";
        return nullptr;
    }
    stationfile::Failure failure;
    Db db = stationfile::open(path, write ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY, failure);
    if (!db) {
        error = "não foi possível abrir o banco \"" + path + "\": " + stationfile::engineReason(failure);
        return nullptr;
    }
    sqlite3* raw = db.get();
    sqlite3_stmt* st_raw = nullptr;
    // SQLite may put off reading a file until its first statement, so a file that is not a
    // database can also be refused here, not just at the opening.
    if (sqlite3_prepare_v2(raw, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'quelvar'", -1, &st_raw,
                           nullptr)
        != SQLITE_OK) {
        error = "não foi possível ler o banco \"" + path + "\": " + reason(raw);
        return nullptr;
    }
    // From here the statement is finalized on every return. Being declared after the handle, it is
    // destroyed before a handle that closes on an error return.
    Statement check(st_raw);
    const int step = sqlite3_step(check.get());
    // A finished query without a row means a readable database of some other kind; any result
    // besides a row or the end is a read failure.
    if (step == SQLITE_DONE) {
        error = "\"" + path + "\" não é um banco de postos do Quelvar (não tem a tabela \"quelvar\")";
        return nullptr;
    }
    if (step != SQLITE_ROW) {
        error = "não foi possível ler o banco \"" + path + "\": " + reason(raw);
        return nullptr;
    }
    return db;
}

// Takes several statements in one string, which the schema needs, and touches error only on
// failure.
bool exec(sqlite3* db, const char* sql, std::string& error)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    error = reason(db);
    return false;
}

// Returns null with error set on failure and leaves error alone on success. Callers rely on this
// to tell a failed prepare from a later bind or step failure.
Statement prepare(sqlite3* db, const char* sql, std::string& error)
{
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
        // The reason is taken before finalizing, which is another call into SQLite.
        error = reason(db);
        sqlite3_finalize(raw);
        return nullptr;
    }
    return Statement(raw);
}

// SQLITE_TRANSIENT makes SQLite copy the text, so a temporary such as the result of isoDate may be
// bound.
bool bindText(sqlite3_stmt* st, int index, const std::string& text)
{
    return sqlite3_bind_text(st, index, text.data(), int(text.size()), SQLITE_TRANSIENT) == SQLITE_OK;
}

/// A write transaction that rolls back unless commit() was reached.
class Transaction {
public:
    // Starts nothing by itself; begin() must succeed before there is anything to roll back. The
    // object must be destroyed before the connection is closed, so declare it after the handle.
    explicit Transaction(sqlite3* db)
        : m_db(db)
    {
    }
    ~Transaction()
    {
        if (m_open)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    // A copy would send a second ROLLBACK for the same transaction.
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool begin(std::string& error)
    {
        // IMMEDIATE takes the write lock at once: a competing writer makes this call fail rather
        // than a later insert, and the check for an existing series stays true until the commit.
        m_open = exec(m_db, "BEGIN IMMEDIATE", error);
        return m_open;
    }
    bool commit(std::string& error)
    {
        // After a failed COMMIT m_open stays true, so the destructor still rolls back.
        if (!exec(m_db, "COMMIT", error))
            return false;
        m_open = false;
        return true;
    }

private:
    sqlite3* m_db;
    bool m_open = false;
};

/// 1 if the station has a stored series, 0 if not, -1 on failure (error set).
int stored(sqlite3* db, const std::string& code, std::string& error)
{
    sqlite3_stmt* raw = nullptr;
    // Looks for the table first, because a query on a missing table fails to prepare and would
    // give -1 where the answer is 0. A database that never received a series takes this path when
    // read.
    if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'serie_posto'", -1,
                           &raw, nullptr)
        != SQLITE_OK) {
        error = reason(db);
        return -1;
    }
    Statement tables(raw);
    const int rc = sqlite3_step(tables.get());
    if (rc == SQLITE_DONE)
        return 0;
    if (rc != SQLITE_ROW) {
        error = reason(db);
        return -1;
    }
    Statement st = prepare(db, "SELECT 1 FROM serie_posto WHERE codigo = ?", error);
    if (!st)
        return -1;
    if (!bindText(st.get(), 1, code)) {
        error = reason(db);
        return -1;
    }
    const int found = sqlite3_step(st.get());
    if (found == SQLITE_ROW)
        return 1;
    if (found == SQLITE_DONE)
        return 0;
    error = reason(db);
    return -1;
}

} // namespace

// The order matters: lock, create tables, look for the station, delete if allowed, insert the
// station, insert its days, commit. Each early return after begin() undoes everything through the
// transaction's destructor.
StoreResult storeSeries(const std::string& path, const StationSeries& series, bool replace)
{
    StoreResult result;
    // Puts the failed step in front of the reason already in result.error, and resets the count
    // and the replaced flag because the rollback makes them untrue.
    const auto failed = [&](const std::string& step) {
        result.error = step + ": " + result.error;
        result.days = 0;
        result.replaced = false;
        return result;
    };
    // Tested before the file is opened, so an empty series cannot erase a stored one.
    if (series.code.empty() || series.days.empty()) {
        result.error = "a série está vazia; nada foi gravado";
        return result;
    }
    Db db = open(path, true, result.error);
    if (!db)
        return result;
    Transaction transaction(db.get());
    if (!transaction.begin(result.error))
        return failed("não foi possível começar a gravação");
    // Table creation is part of the transaction in SQLite, so a refusal further down also takes
    // back tables made here.
    if (!exec(db.get(), schema, result.error))
        return failed("não foi possível criar as tabelas da série");
    const int exists = stored(db.get(), series.code, result.error);
    if (exists < 0)
        return failed("não foi possível ler as séries gravadas");
    // The refused flag lets the caller tell this case from a failure, and call again with replace
    // set.
    if (exists == 1 && !replace) {
        result.refused = true;
        result.error = "o posto " + series.code + " já tem série neste banco; nada foi gravado (substituí-la apaga a série gravada)";
        return result;
    }
    if (exists == 1) {
        // Days go before their station, since serie_dia refers to serie_posto; the inserts below
        // run the other way round.
        Statement del = prepare(db.get(), "DELETE FROM serie_dia WHERE codigo = ?", result.error);
        if (!del || !bindText(del.get(), 1, series.code) || sqlite3_step(del.get()) != SQLITE_DONE) {
            // prepare has already filled the error if it failed; a failed bind or step has not, so
            // the reason is fetched here.
            if (result.error.empty())
                result.error = reason(db.get());
            return failed("não foi possível apagar a série anterior");
        }
        Statement delStation = prepare(db.get(), "DELETE FROM serie_posto WHERE codigo = ?", result.error);
        if (!delStation || !bindText(delStation.get(), 1, series.code) || sqlite3_step(delStation.get()) != SQLITE_DONE) {
            if (result.error.empty())
                result.error = reason(db.get());
            return failed("não foi possível apagar a série anterior");
        }
        result.replaced = true;
    }
    Statement station = prepare(db.get(), "INSERT INTO serie_posto (codigo, importado) VALUES (?, datetime('now'))",
                                result.error);
    if (!station || !bindText(station.get(), 1, series.code) || sqlite3_step(station.get()) != SQLITE_DONE) {
        if (result.error.empty())
            result.error = reason(db.get());
        return failed("não foi possível gravar o posto");
    }
    // Prepared once and run again for each day, which spares parsing the SQL thousands of times
    // for a long series.
    Statement day = prepare(db.get(), "INSERT INTO serie_dia (codigo, data, vazao, nivel, status) VALUES (?, ?, ?, ?, ?)",
                            result.error);
    if (!day)
        return failed("não foi possível gravar a série");
    for (const DailyFlow& d : series.days) {
        sqlite3_stmt* st = day.get();
        // The reset must come before the binds, as SQLite refuses to bind to a statement that has
        // been stepped and not reset. On the first day it has no effect. A missing flow or status
        // is stored as NULL, not as 0.
        const bool bound = sqlite3_reset(st) == SQLITE_OK && bindText(st, 1, series.code)
            && bindText(st, 2, isoDate(d.day))
            && (d.flow ? sqlite3_bind_double(st, 3, *d.flow) : sqlite3_bind_null(st, 3)) == SQLITE_OK
            && sqlite3_bind_int(st, 4, d.level) == SQLITE_OK
            && (d.status ? sqlite3_bind_int(st, 5, *d.status) : sqlite3_bind_null(st, 5)) == SQLITE_OK;
        if (!bound || sqlite3_step(st) != SQLITE_DONE) {
            result.error = reason(db.get());
            return failed("não foi possível gravar o dia " + brazilianDate(d.day));
        }
        ++result.days;
    }
    if (!transaction.commit(result.error))
        return failed("não foi possível concluir a gravação");
    return result;
}

// False means either no series or a failure; error is filled only in the second case, so callers
// must look at it to tell them apart.
bool hasStoredSeries(const std::string& path, const std::string& code, std::string& error)
{
    Db db = open(path, false, error);
    return db && stored(db.get(), code, error) == 1;
}

// Fills the code and the days; the month counts are not stored, so they are not restored here.
LoadResult loadSeries(const std::string& path, const std::string& code)
{
    LoadResult result;
    Db db = open(path, false, result.error);
    if (!db)
        return result;
    const int exists = stored(db.get(), code, result.error);
    if (exists <= 0) {
        if (exists == 0)
            result.error = "o banco não tem série do posto " + code;
        return result;
    }
    // Dates written as yyyy-mm-dd sort as text in calendar order, which gives the series its date
    // order.
    Statement st = prepare(db.get(), "SELECT data, vazao, nivel, status FROM serie_dia WHERE codigo = ? ORDER BY data",
                           result.error);
    if (!st)
        return result;
    if (!bindText(st.get(), 1, code)) {
        result.error = reason(db.get());
        return result;
    }
    result.series.code = code;
    int rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
        int y = 0, m = 0, d = 0;
        // The month is tested before daysInMonth uses it. A stored "2023-02-30" parses as three
        // numbers but is refused, because 30 is more than 28.
        if (!text || std::sscanf(text, "%4d-%2d-%2d", &y, &m, &d) != 3 || m < 1 || m > 12 || d < 1
            || d > daysInMonth(y, m)) {
            result.error = "a série gravada do posto " + code + " tem uma data inválida";
            result.series = {};
            return result;
        }
        DailyFlow day;
        day.day = dayNumber(y, m, d);
        // SQLite reads NULL as 0 through the numeric accessors, so the type is asked first to keep
        // a missing flow from turning into zero flow.
        if (sqlite3_column_type(st.get(), 1) != SQLITE_NULL)
            day.flow = sqlite3_column_double(st.get(), 1);
        day.level = sqlite3_column_int(st.get(), 2);
        if (sqlite3_column_type(st.get(), 3) != SQLITE_NULL)
            day.status = sqlite3_column_int(st.get(), 3);
        result.series.days.push_back(day);
    }
    // The loop also ends on a read error; the days gathered so far are then dropped, so a
    // truncated series is not returned as a whole one.
    if (rc != SQLITE_DONE) {
        result.error = reason(db.get());
        result.series = {};
    }
    return result;
}

} // namespace series
