// SPDX-License-Identifier: GPL-3.0-or-later
#include "series/seriesdb.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace {

/// A station database as the program creates it, with one station row, in a fresh folder.
class SeriesDb : public testing::Test {
protected:
    void SetUp() override
    {
        // A folder of a name no one else took, on Linux and Windows alike.
        const std::filesystem::path temporary = std::filesystem::temp_directory_path();
        std::random_device random;
        // create_directory returns false when the folder already exists, and another number is
        // then tried. dir is set only after a folder was really created, so TearDown never removes
        // one that belongs to something else.
        for (int attempt = 0; dir.empty(); ++attempt) {
            ASSERT_LT(attempt, 100);
            const std::filesystem::path folder = temporary / ("quelvar-series-" + std::to_string(random()));
            if (std::filesystem::create_directory(folder))
                dir = folder.string();
        }
        path = dir + "/quelvar.mdb";
        exec("CREATE TABLE quelvar (nome TEXT, posto TEXT, rio TEXT, area REAL, vazao REAL);"
             "INSERT INTO quelvar VALUES ('paraiba', '58110002', 'Paraíba do Sul', 1400, 350.5);");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    /// Runs SQL through a connection of the test's own.
    void exec(const std::string& sql)
    {
        // A fatal assertion in this helper returns from the helper alone. The test is marked as
        // failed, but its next statements still run.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        char* message = nullptr;
        const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
        // Copied before the message is freed, since the assertion below prints it after the
        // connection has been closed. sqlite3_free accepts null, the case when the SQL succeeded.
        const std::string text = message ? message : "";
        sqlite3_free(message);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << text;
    }

    // Gives the whole result as one text: columns joined by a bar, rows by a line feed, NULL
    // spelled out. Two rows of two columns read 7|28, line feed, 8|31.
    std::string query(const std::string& sql)
    {
        sqlite3* db = nullptr;
        // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
        // Read-only opening also keeps a query from creating the file.
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        std::string out;
        sqlite3_exec(
            db, sql.c_str(),
            [](void* o, int n, char** values, char**) {
                auto* s = static_cast<std::string*>(o);
                // The first column of a row puts a line feed before itself unless the text is
                // still empty, and later columns put a bar.
                for (int i = 0; i < n; ++i)
                    *s += std::string(i ? "|" : (s->empty() ? "" : "\n")) + (values[i] ? values[i] : "NULL");
                // Any other value would make sqlite3_exec stop after this row.
                return 0;
            },
            &out, nullptr);
        sqlite3_close(db);
        return out;
    }

    // Builds one month whose day d flows flow + d. Day 3 has no flow, day 4 has no status, and the
    // level changes from 1 to 2 at day 10, so one series covers both kinds of NULL and both
    // levels.
    static series::StationSeries month(const std::string& code, int year, int m, double flow)
    {
        series::StationSeries s;
        s.code = code;
        for (int d = 1; d <= series::daysInMonth(year, m); ++d)
            s.days.push_back({series::dayNumber(year, m, d), d == 3 ? std::nullopt : std::optional<double>(flow + d),
                              d < 10 ? 1 : 2, d == 4 ? std::nullopt : std::optional<int>(1)});
        return s;
    }

    std::string dir, path;
};

TEST_F(SeriesDb, RealFileIsStoredWholeBesideTheStationTable)
{
    const std::string fixture = QUELVAR_HIDROWEB_FIXTURES "/vazoes_C_58110002.csv";
    if (!std::filesystem::exists(fixture))
        GTEST_SKIP() << "sem o arquivo " << fixture;
    const series::HidrowebResult read = series::readHidrowebFile(fixture);
    ASSERT_EQ(read.error, "");
    const series::StoreResult r = series::storeSeries(path, read.series, false);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.days, 8003u);
    EXPECT_FALSE(r.replaced);
    // count(vazao) passes over NULL, so 8003 - 7437 = 566 days are stored without a flow instead
    // of being dropped. Dates are ISO text, whose alphabetical order is the calendar order that
    // min and max need.
    EXPECT_EQ(query("SELECT count(*), count(vazao), sum(nivel = 1), min(data), max(data) FROM serie_dia"),
              "8003|7437|2524|2000-01-01|2023-03-31");
    EXPECT_EQ(query("SELECT vazao, nivel, status FROM serie_dia WHERE data = '2000-01-01'"), "139.971|2|1");
    EXPECT_EQ(query("SELECT codigo FROM serie_posto"), "58110002");
    // The station table keeps its five columns and its row.
    EXPECT_EQ(query("SELECT group_concat(name) FROM pragma_table_info('quelvar')"), "nome,posto,rio,area,vazao");
    EXPECT_EQ(query("SELECT * FROM quelvar"), "paraiba|58110002|Paraíba do Sul|1400.0|350.5");

    // The round trip must give back each field exactly, empty ones included. Flows can be compared
    // without a tolerance because SQLite keeps a REAL as the same 8-byte double.
    const series::LoadResult back = series::loadSeries(path, "58110002");
    ASSERT_EQ(back.error, "");
    ASSERT_EQ(back.series.days.size(), read.series.days.size());
    for (std::size_t i = 0; i < back.series.days.size(); ++i) {
        const series::DailyFlow &a = back.series.days[i], &b = read.series.days[i];
        ASSERT_EQ(a.day, b.day);
        ASSERT_EQ(a.flow, b.flow);
        ASSERT_EQ(a.level, b.level);
        ASSERT_EQ(a.status, b.status);
    }
}

TEST_F(SeriesDb, AStationStoredAgainIsReplacedOnlyWhenAsked)
{
    ASSERT_EQ(series::storeSeries(path, month("7", 2001, 1, 10), false).error, "");
    // The second series is for another month, so a merge would show up as extra rows. The refusal
    // has to leave the 31 days of January untouched.
    const series::StoreResult refused = series::storeSeries(path, month("7", 2001, 2, 20), false);
    EXPECT_TRUE(refused.refused);
    EXPECT_NE(refused.error.find("já tem série"), std::string::npos) << refused.error;
    EXPECT_EQ(query("SELECT count(*), min(data) FROM serie_dia"), "31|2001-01-01");

    const series::StoreResult replaced = series::storeSeries(path, month("7", 2001, 2, 20), true);
    ASSERT_EQ(replaced.error, "");
    EXPECT_TRUE(replaced.replaced);
    // 28 rows starting in February show that January was removed, not added to. The largest flow
    // is 20 + 28 = 48.
    EXPECT_EQ(query("SELECT count(*), min(data), max(vazao) FROM serie_dia"), "28|2001-02-01|48.0");
    // Another station's series stands beside it.
    ASSERT_EQ(series::storeSeries(path, month("8", 2001, 1, 0), false).error, "");
    EXPECT_EQ(query("SELECT codigo, count(*) FROM serie_dia GROUP BY codigo"), "7|28\n8|31");
    // Two stations with one empty flow and one empty status each make four rows.
    EXPECT_EQ(query("SELECT count(*) FROM serie_dia WHERE vazao IS NULL OR status IS NULL"), "4");
}

// The replacement is one transaction: a row the engine refuses halfway leaves the old
// series as it was.
TEST_F(SeriesDb, AFailedReplacementLeavesTheOldSeriesWhole)
{
    // This first store has to come before the trigger, which needs serie_dia to exist.
    ASSERT_EQ(series::storeSeries(path, month("7", 2001, 1, 10), false).error, "");
    exec("CREATE TRIGGER recusa BEFORE INSERT ON serie_dia WHEN NEW.data = '2001-02-15'"
         " BEGIN SELECT RAISE(ABORT, 'recusado'); END;");
    // Inserting 15 February fails after the replacement has begun. In SQLite, RAISE(ABORT) undoes
    // the failing statement but leaves the transaction open, so the old rows come back only if
    // storeSeries rolls back itself.
    const series::StoreResult r = series::storeSeries(path, month("7", 2001, 2, 20), true);
    EXPECT_NE(r.error.find("não foi possível gravar o dia 15/02/2001"), std::string::npos) << r.error;
    EXPECT_EQ(r.days, 0u);
    EXPECT_EQ(query("SELECT count(*), min(data), max(data) FROM serie_dia"), "31|2001-01-01|2001-01-31");
    EXPECT_EQ(query("SELECT codigo FROM serie_posto"), "7");
}

TEST_F(SeriesDb, OnlyAnExistingStationDatabaseIsWritten)
{
    const std::string missing = dir + "/outro.mdb";
    const series::StoreResult none = series::storeSeries(missing, month("7", 2001, 1, 1), false);
    EXPECT_NE(none.error.find("não existe"), std::string::npos) << none.error;
    // SQLite creates a missing file when opened with its default flags, so a mistyped path could
    // otherwise leave a new database behind.
    EXPECT_FALSE(std::filesystem::exists(missing));

    // The file is still a valid SQLite database, but without the station table it does not count
    // as a station database. No series was stored earlier in this test, so the zero below means
    // the refusal came before any table was created or kept.
    exec("DROP TABLE quelvar");
    const series::StoreResult other = series::storeSeries(path, month("7", 2001, 1, 1), false);
    EXPECT_NE(other.error.find("não é um banco de postos do Quelvar"), std::string::npos) << other.error;
    EXPECT_EQ(query("SELECT count(*) FROM sqlite_master WHERE name LIKE 'serie%'"), "0");
}

} // namespace
