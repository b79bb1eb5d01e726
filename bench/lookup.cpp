// SPDX-License-Identifier: GPL-3.0-or-later
// Selecting a station set: the program's data source and grid model against the same
// query through SQLite's C API alone, on the same file.

#include "bench/benchdata.h"
#include "store/database.h"
#include "store/datasource.h"
#include "ui/stationmodel.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <charconv>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

/// What the data source does on a lookup, then what the grid asks of the model: the set
/// query, the refresh that fetches and keeps every row, the record count, and the text
/// of every cell.
void lookupThroughStore(benchmark::State& state, int rows, int stations)
{
    const std::vector<QString> sets = bench::setsOf(rows, stations);
    store::DataSource source;
    ui::StationModel model(source);
    source.setDatabaseName(bench::databaseFile(rows));
    source.setRecordSource(QString()); // what the main window's load selects
    source.refresh();

    std::size_t next = 0;
    for (auto _ : state) {
        source.setRecordSource(sets[next++ % sets.size()]);
        source.refresh();
        const int count = source.recordCount();
        const int gridRows = model.rowCount();
        for (int r = 0; r < gridRows; ++r) {
            for (int c = 0; c < ui::StationModel::ColumnCount; ++c) {
                QVariant text = model.data(model.index(r, c));
                benchmark::DoNotOptimize(text);
            }
        }
        if (count != stations) {
            state.SkipWithError("the set does not hold the expected stations");
            break;
        }
    }
    state.counters["stations"] = stations;
}

/// The data source's share alone: the set query and the refresh, without the grid.
void refreshOnly(benchmark::State& state, int rows, int stations)
{
    const std::vector<QString> sets = bench::setsOf(rows, stations);
    store::DataSource source;
    source.setDatabaseName(bench::databaseFile(rows));
    source.setRecordSource(QString());
    source.refresh();

    std::size_t next = 0;
    for (auto _ : state) {
        source.setRecordSource(sets[next++ % sets.size()]);
        source.refresh();
        if (source.recordCount() != stations) {
            state.SkipWithError("the set does not hold the expected stations");
            break;
        }
    }
    state.counters["stations"] = stations;
}

/// One fetched row, held as plainly as C++ allows: the text of each of its cells.
struct BareRow {
    sqlite3_int64 rowid = 0;
    std::string nome, posto, rio, area, vazao;
};

/// The text of a cell as a C program would make it: the bytes of a text, the shortest
/// digits of a number, nothing for NULL.
std::string textOf(sqlite3_stmt* statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_FLOAT: {
        char digits[32];
        const auto end = std::to_chars(digits, digits + sizeof digits, sqlite3_column_double(statement, column)).ptr;
        return std::string(digits, end);
    }
    case SQLITE_INTEGER: {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, sqlite3_column_int64(statement, column)).ptr;
        return std::string(digits, end);
    }
    default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        return text ? std::string(text, std::size_t(sqlite3_column_bytes(statement, column))) : std::string();
    }
    }
}

/// The floor: the data source's own query (its first page, by rowid), prepared once as the
/// data source prepares it, bound and stepped, the text of every cell made; then read.
void lookupThroughSqlite(benchmark::State& state, int rows, int stations)
{
    const std::vector<QString> names = bench::setsOf(rows, stations);
    std::vector<std::string> sets;
    for (const QString& name : names)
        sets.push_back(name.toStdString());

    sqlite3* db = nullptr;
    const std::string uri = store::readWriteUri(bench::databaseFile(rows)).toStdString();
    if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_close(db);
        return;
    }
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT rowid, nome, posto, rio, area, vazao FROM quelvar WHERE nome = ? AND rowid > ? "
                       "ORDER BY rowid LIMIT 128",
                       -1, &statement, nullptr);

    std::size_t next = 0;
    std::vector<BareRow> fetched;
    for (auto _ : state) {
        const std::string& set = sets[next++ % sets.size()];
        if (sqlite3_bind_text(statement, 1, set.data(), int(set.size()), SQLITE_STATIC) != SQLITE_OK
            || sqlite3_bind_int64(statement, 2, std::numeric_limits<sqlite3_int64>::min()) != SQLITE_OK) {
            state.SkipWithError(sqlite3_errmsg(db));
            break;
        }
        fetched.clear();
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            BareRow row;
            row.rowid = sqlite3_column_int64(statement, 0);
            row.nome = textOf(statement, 1);
            row.posto = textOf(statement, 2);
            row.rio = textOf(statement, 3);
            row.area = textOf(statement, 4);
            row.vazao = textOf(statement, 5);
            fetched.push_back(std::move(row));
        }
        sqlite3_reset(statement);
        if (rc != SQLITE_DONE) {
            state.SkipWithError(sqlite3_errmsg(db));
            break;
        }
        for (const BareRow& row : fetched) {
            benchmark::DoNotOptimize(row.nome.data());
            benchmark::DoNotOptimize(row.posto.data());
            benchmark::DoNotOptimize(row.rio.data());
            benchmark::DoNotOptimize(row.area.data());
            benchmark::DoNotOptimize(row.vazao.data());
        }
        if (int(fetched.size()) != stations) {
            state.SkipWithError("the set does not hold the expected stations");
            break;
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    state.counters["stations"] = stations;
}

/// A temporary copy of a station file, for the figures that write.
class ScratchFile {
public:
    explicit ScratchFile(const QString& from)
    {
        m_path = m_dir.filePath(QStringLiteral("quelvar.mdb"));
        QFile::copy(from, m_path);
    }
    const QString& path() const { return m_path; }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

/// One edit of one row written back, as leaving an edited row does: the store opens a
/// fresh connection for every write and names the row by all of its values.
void updateThroughStore(benchmark::State& state, int rows)
{
    ScratchFile file(bench::databaseFile(rows));
    store::DataSource source;
    source.setDatabaseName(file.path());
    source.setRecordSource(bench::setsOf(rows, 10).front());
    source.refresh();
    int n = 0;
    for (auto _ : state) {
        try {
            source.updateRow(0, {{QStringLiteral("rio"), QStringLiteral("rio %1").arg(n++ % 2)}});
        } catch (const store::DataError& e) {
            state.SkipWithError(e.what());
            break;
        }
    }
}

/// The same write by rowid alone on a connection that stays open.
void updateThroughSqlite(benchmark::State& state, int rows)
{
    ScratchFile file(bench::databaseFile(rows));
    sqlite3* db = nullptr;
    const std::string uri = store::readWriteUri(file.path()).toStdString();
    if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_close(db);
        return;
    }
    int n = 0;
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        const std::string rio = "rio " + std::to_string(n++ % 2);
        const bool written = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK
            && sqlite3_prepare_v2(db, "UPDATE quelvar SET rio = ? WHERE rowid = 1", -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_bind_text(statement, 1, rio.data(), int(rio.size()), SQLITE_TRANSIENT) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_DONE;
        sqlite3_finalize(statement);
        if (!written || sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            state.SkipWithError(sqlite3_errmsg(db));
            break;
        }
    }
    sqlite3_close(db);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    QCoreApplication application(argc, argv);

    for (int rows : bench::DatabaseRows) {
        bench::databaseFolder(rows); // made before anything is timed
        for (int stations : bench::SetSizes) {
            const std::string suffix = "/" + std::to_string(rows) + "/" + std::to_string(stations);
            benchmark::RegisterBenchmark(("lookup/store" + suffix).c_str(), lookupThroughStore, rows, stations)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("lookup/sqlite" + suffix).c_str(), lookupThroughSqlite, rows, stations)
                ->Unit(benchmark::kMicrosecond);
            if (rows == bench::DatabaseRows.back())
                benchmark::RegisterBenchmark(("lookup/refresh" + suffix).c_str(), refreshOnly, rows, stations)
                    ->Unit(benchmark::kMicrosecond);
        }
    }
    const int smallest = bench::DatabaseRows.front();
    benchmark::RegisterBenchmark("update/store", updateThroughStore, smallest)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("update/sqlite", updateThroughSqlite, smallest)->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
