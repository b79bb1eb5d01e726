// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the companion tool's whole import, store::csv::importStations, into one temporary
// station database: all rows or none, and the file always sound. What it imported is
// exported and imported again into a second database, which must end up the same.
#include "check.h"
#include "store/csv.h"
#include "store/stationcsv.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string g_database, g_copy;

void removeFolder()
{
    std::filesystem::remove_all(std::filesystem::path(g_database).parent_path());
}

/// The first column of the first row of a query, as a number and, if asked, as text.
long long query(const char* sql, std::string* text = nullptr, const std::string& path = g_database)
{
    sqlite3* db = nullptr;
    FUZZ_CHECK(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    FUZZ_CHECK(sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK);
    long long value = 0;
    if (sqlite3_step(st) == SQLITE_ROW) {
        value = sqlite3_column_int64(st, 0);
        if (text)
            *text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return value;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Memory-backed when there is /dev/shm: each import is a transaction with fsyncs.
    const std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string folder = (base / "quelvar-fuzz-XXXXXX").string();
    FUZZ_CHECK(::mkdtemp(folder.data()) != nullptr);
    g_database = folder + "/quelvar.mdb";
    FUZZ_CHECK(store::csv::createDatabase(g_database).empty());
    g_copy = folder + "/copia.mdb";
    FUZZ_CHECK(store::csv::createDatabase(g_copy).empty());
    std::atexit(removeFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static int runs = 0;
    const std::string_view csv(reinterpret_cast<const char*>(data), size);
    const long long before = query("SELECT count(*) FROM quelvar");
    const store::csv::ImportResult result = store::csv::importStations(g_database, csv);
    const long long after = query("SELECT count(*) FROM quelvar");
    if (result.error.empty()) {
        const store::csv::DecodedText decoded = store::csv::decodeText(csv);
        FUZZ_CHECK(!decoded.error);
        const store::csv::CsvResult parsed = store::csv::parseCsv(decoded.utf8, result.dialect.delimiter);
        FUZZ_CHECK(!parsed.error && !parsed.records.empty());
        FUZZ_CHECK(result.loweredRows <= result.imported);
        FUZZ_CHECK(result.loweredNames.size() <= result.loweredRows);
        FUZZ_CHECK(result.imported == parsed.records.size() - 1);
        FUZZ_CHECK(after - before == static_cast<long long>(result.imported));

        const store::csv::ExportResult out = store::csv::exportStations(g_database, std::nullopt, result.dialect);
        FUZZ_CHECK(out.error.empty() && out.warnings.empty());
        FUZZ_CHECK(out.exported == static_cast<std::size_t>(after));
        query("DELETE FROM quelvar", nullptr, g_copy);
        const store::csv::ImportResult back = store::csv::importStations(g_copy, out.csv);
        FUZZ_CHECK(back.error.empty() && back.imported == out.exported && back.loweredRows == 0);
        FUZZ_CHECK(store::csv::exportStations(g_copy, std::nullopt, result.dialect).csv == out.csv);
    } else {
        FUZZ_CHECK(result.imported == 0);
        FUZZ_CHECK(after == before);
    }
    if (++runs % 500 == 0) {
        std::string verdict;
        query("PRAGMA integrity_check", &verdict);
        FUZZ_CHECK(verdict == "ok");
        query("DELETE FROM quelvar");
    }
    return 0;
}
