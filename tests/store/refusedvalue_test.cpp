// SPDX-License-Identifier: GPL-3.0-or-later

// A value the engine refuses to bind (longer than the connection's length limit) or a
// statement past its limit of values: the engine would store NULL in the place of a
// refused value, so every write that meets one writes nothing and says why.

#include "store/datasource.h"
#include "support/qtprint.h"
#include "support/stationfile.h"
#include "store/stationcsv.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

using store::DataError;
using store::DataSource;
using testsupport::readAll;

namespace {

// The two arguments handed to sqlite3_limit: which limit to lower and what to lower it to. Being a
// plain value, it can be copied into the connection setup and into everyConnection.
struct Limit {
    int id = SQLITE_LIMIT_LENGTH;
    int value = 0;
};

Limit everyConnection; // the limit the tool's connections get, through the hook below

// Has the signature of an SQLite extension entry point, which carries no user data, so the limit
// has to come from everyConnection. A result other than SQLITE_OK would make the opening of the
// connection itself fail.
int limitConnection(sqlite3* db, const char**, const sqlite3_api_routines*)
{
    sqlite3_limit(db, everyConnection.id, everyConnection.value);
    return SQLITE_OK;
}

// 2000 ASCII characters take at least 2000 bytes when bound, twice the 1000 that lengthLimit
// allows, while the other texts in the rows stay far below it.
const QString longText(2000, QLatin1Char('x'));
const Limit lengthLimit{SQLITE_LIMIT_LENGTH, 1000};
// The rows have five columns, so four is one too few to insert a full row, or to name an existing
// one by all its values.
const Limit valueLimit{SQLITE_LIMIT_VARIABLE_NUMBER, 4};

const QString tooLong = QStringLiteral("um dos valores é longo demais para o banco de dados");
const QString tooManyValues = QStringLiteral("a operação tem valores demais para o banco de dados de uma só vez");

/// The data source on the file, its set read before the limit is set, and the file's path.
struct Program {
    QString path;
    DataSource& source;
};

// One write and the exact text expected from it. The name also becomes part of the test's name, so
// it must be unique and hold only letters, digits or underscores.
struct RefusedCase {
    const char* name;
    Limit limit;
    /// The write under the limit; what it tells the user.
    std::function<QString(const Program&)> write;
    QString told;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be shown as
// a dump of the struct's bytes.
void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

// Turns the outcome of a write into text that can be compared with told. A write that wrongly
// succeeds gives the placeholder, which matches no case; an exception of another type passes
// through and fails the test.
QString errorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const DataError& e) {
        return e.message();
    }
    return QStringLiteral("(nenhum erro)");
}

// The import is given only the path, so the data source's connection setup can't reach its
// connection. The hook is registered just around the call and reset before returning, so that
// connections opened later, such as those that check the file, have no lowered limit.
QString imported(const Program& p, const std::string& csv)
{
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&limitConnection));
    const store::csv::ImportResult result = store::csv::importStations(p.path.toStdString(), csv);
    sqlite3_reset_auto_extension();
    return QString::fromStdString(result.error);
}

const std::string csvHeader = "nome,posto,rio,area,vazao\r\n";

const RefusedCase refusedCases[] = {
    {"InsertOfALongText", lengthLimit,
     [](const Program& p) {
         return errorOf([&] { p.source.insertRow({{QStringLiteral("nome"), QStringLiteral("s")}, {QStringLiteral("posto"), longText}}); });
     },
     QStringLiteral("Não foi possível gravar a nova linha:\n") + tooLong + QLatin1Char('.')},
    {"UpdateToALongText", lengthLimit,
     [](const Program& p) { return errorOf([&] { p.source.updateRow(0, {{QStringLiteral("posto"), longText}}); }); },
     QStringLiteral("Não foi possível gravar as alterações da linha:\n") + tooLong + QLatin1Char('.')},
    // The row is named by every value it holds, the long one too.
    {"DeleteOfARowHoldingALongText", lengthLimit,
     [](const Program& p) { return errorOf([&] { p.source.deleteRows({0, 2}); }); },
     QStringLiteral("Não foi possível apagar as linhas:\n") + tooLong + QLatin1Char('.')},
    {"PasteOfNewRowsOneTooLong", lengthLimit,
     [](const Program& p) {
         return errorOf([&] {
             // The first new row would be accepted alone. It must not stay in the file when the
             // second is refused.
             p.source.writeBatch({}, {}, {{{QStringLiteral("nome"), QStringLiteral("s")}, {QStringLiteral("posto"), QStringLiteral("Nova")}},
                                          {{QStringLiteral("nome"), QStringLiteral("s")}, {QStringLiteral("posto"), longText}}});
         });
     },
     QStringLiteral("Não foi possível gravar as linhas:\n") + tooLong + QLatin1Char('.')},
    {"PasteOverRowsOneTooLong", lengthLimit,
     [](const Program& p) {
         return errorOf([&] {
             // Row 0 gets a short value and row 1 the long one, so the change to row 0 must not
             // survive either.
             p.source.writeBatch({{0, {{QStringLiteral("rio"), QStringLiteral("Grande")}}}, {1, {{QStringLiteral("posto"), longText}}}},
                                 {}, {});
         });
     },
     QStringLiteral("Não foi possível gravar as linhas:\n") + tooLong + QLatin1Char('.')},
    {"ImportOfALongText", lengthLimit,
     [](const Program& p) {
         return imported(p, csvHeader + "s,Nova,Doce,1,2\r\ns," + longText.toStdString() + ",Doce,3,4\r\n");
     },
     QStringLiteral("erro do SQLite; nada foi importado: ") + tooLong},
    {"InsertPastTheLimitOfValues", valueLimit,
     [](const Program& p) {
         return errorOf([&] {
             // Five values against a limit of four, each of them short, so only their number can
             // be the cause.
             p.source.insertRow({{QStringLiteral("nome"), QStringLiteral("s")}, {QStringLiteral("posto"), QStringLiteral("a")},
                                 {QStringLiteral("rio"), QStringLiteral("b")}, {QStringLiteral("area"), 1.0},
                                 {QStringLiteral("vazao"), 2.0}});
         });
     },
     QStringLiteral("Não foi possível gravar a nova linha:\n") + tooManyValues + QLatin1Char('.')},
    {"UpdatePastTheLimitOfValues", valueLimit,
     [](const Program& p) { return errorOf([&] { p.source.updateRow(0, {{QStringLiteral("posto"), QStringLiteral("Nova")}}); }); },
     QStringLiteral("Não foi possível gravar as alterações da linha:\n") + tooManyValues + QLatin1Char('.')},
    {"DeletePastTheLimitOfValues", valueLimit,
     [](const Program& p) { return errorOf([&] { p.source.deleteRows({0}); }); },
     QStringLiteral("Não foi possível apagar a linha:\n") + tooManyValues + QLatin1Char('.')},
    {"PastePastTheLimitOfValues", valueLimit,
     [](const Program& p) {
         // The change sets just one value, but naming row 0 by its five values as well already
         // passes four.
         return errorOf([&] { p.source.writeBatch({{0, {{QStringLiteral("rio"), QStringLiteral("Grande")}}}}, {1}, {}); });
     },
     QStringLiteral("Não foi possível gravar as linhas:\n") + tooManyValues + QLatin1Char('.')},
    {"ImportPastTheLimitOfValues", valueLimit,
     [](const Program& p) { return imported(p, csvHeader + "s,Nova,Doce,1,2\r\n"); },
     QStringLiteral("erro do SQLite; nada foi importado: ") + tooManyValues},
};

class RefusedValue : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedValue, WritesNothingAndTellsWhy)
{
    const RefusedCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quelvar.mdb"));
    // Written before any limit is lowered, since the third row holds the long text. That row is
    // index 2, the one the delete case picks together with the harmless row 0.
    testsupport::makeStationFile(path, {{QStringLiteral("s"), QStringLiteral("Ponte"), QStringLiteral("Doce"), 1.0, 2.0},
                                        {QStringLiteral("s"), QStringLiteral("Barra"), QStringLiteral("Doce"), 3.0, 4.0},
                                        {QStringLiteral("s"), longText, QStringLiteral("Doce"), 5.0, 6.0}});
    const auto before = readAll(path);
    DataSource source;
    source.setDatabaseName(path);
    source.setRecordSource(QStringLiteral("s"));
    source.refresh();
    // An assertion that stops the test, because the writes address rows by index up to 2.
    ASSERT_EQ(source.recordCount(), 3);

    // The limit on every connection the write opens: the data source's through its setup,
    // the tool's through the engine's hook for new connections.
    everyConnection = c.limit;
    // Set only after refresh, as reading the third row under a 1000-byte limit would fail before
    // the write under test began.
    source.setConnectionSetup([limit = c.limit](sqlite3* db) { sqlite3_limit(db, limit.id, limit.value); });
    EXPECT_EQ(c.write(Program{path, source}), c.told);
    source.setConnectionSetup({});

    EXPECT_EQ(readAll(path), before) << "read through a connection of its own";
    EXPECT_EQ(testsupport::integrity(path), QStringLiteral("ok"));
    EXPECT_EQ(source.recordCount(), 3);
    // The set in memory must be unchanged too: had the refused update been kept there, row 0 would
    // now show the new posto although the file still holds Ponte.
    EXPECT_EQ(source.row(0).values.at(source.columnIndex(QStringLiteral("posto"))).toString(), QStringLiteral("Ponte"));
}

// Names each instance after its case, as in
// Writes/RefusedValue.WritesNothingAndTellsWhy/InsertOfALongText, instead of by its index.
INSTANTIATE_TEST_SUITE_P(Writes, RefusedValue, ::testing::ValuesIn(refusedCases),
                         [](const ::testing::TestParamInfo<RefusedCase>& row) { return std::string(row.param.name); });

} // namespace
