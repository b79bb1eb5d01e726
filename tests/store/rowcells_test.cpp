// SPDX-License-Identifier: GPL-3.0-or-later
// The text of a cell as a big copy takes it from the file is the text the grid shows.
#include "store/connection.h"
#include "store/number.h"
#include "store/rowcells.h"

#include <QLocale>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace {

struct Cell {
    const char* name;
    const char* sql; ///< the value, as an SQL expression
};

class CellText : public ::testing::TestWithParam<Cell> {};

TEST_P(CellText, IsTheTextTheGridShows)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    const std::string sql = std::string("SELECT 0, ") + GetParam().sql;
    ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    const store::SqliteRowCells cells(statement, 1);
    QByteArray text = "what was there";
    for (const QLocale& locale : {QLocale(QLocale::Portuguese, QLocale::Brazil), QLocale::c()}) {
        cells.text(0, text, locale.decimalPoint().toUtf8());
        // Byte for byte: a text that is not UTF-8 is copied as the grid shows it, not as stored.
        EXPECT_EQ(text, store::formatValue(store::columnValue(statement, 1), locale).toUtf8()) << locale.name().toStdString();
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

INSTANTIATE_TEST_SUITE_P(
    RowCells, CellText,
    ::testing::Values(Cell{"Null", "NULL"}, Cell{"Integer", "-1234567890123"}, Cell{"Decimal", "1234.5"},
                      Cell{"Small", "0.0001"}, Cell{"Huge", "1e300"}, Cell{"Tiny", "1e-7"}, Cell{"NegativeZero", "-0.0"},
                      Cell{"Text", "'Ponte Alta'"}, Cell{"Accents", "'Ribeirão São João'"}, Cell{"EmptyText", "''"},
                      Cell{"NotUtf8", "CAST(x'52696265697261e36f' AS TEXT)"}, Cell{"Overlong", "CAST(x'c0af' AS TEXT)"},
                      Cell{"Surrogate", "CAST(x'eda080' AS TEXT)"}, Cell{"CutShort", "CAST(x'41e3' AS TEXT)"},
                      Cell{"FourBytes", "CAST(x'f09f8c8a' AS TEXT)"}, Cell{"Blob", "x'414243'"}),
    [](const ::testing::TestParamInfo<Cell>& row) { return std::string(row.param.name); });

} // namespace
