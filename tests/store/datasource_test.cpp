#include "store/database.h"
#include "store/datasource.h"
#include "store/number.h"
#include "support/stationfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using store::DataError;
using store::DataSource;
using testsupport::makeStationFile;
using testsupport::readAll;

namespace {

std::vector<QVariant> rowOf(const DataSource& ds, int i)
{
    std::vector<QVariant> out;
    for (const QString& c : store::stationColumns())
        out.push_back(ds.row(i).values.at(ds.columnIndex(c)));
    return out;
}

class DataSourceTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("quelvar.mdb")); }
};

TEST_F(DataSourceTest, SetQuerySelectsExactlyTheRowsOfTheName)
{
    // Names that would change an SQL text if spliced into it, and their near relatives.
    const QStringList names{QStringLiteral("o'brien"), QStringLiteral("x' OR '1'='1"), QStringLiteral("a\"b"),
                            QStringLiteral("50%"), QStringLiteral("a_b"), QStringLiteral("back\\slash"),
                            QStringLiteral("--"), QStringLiteral(" espaço "), QString()};
    std::vector<testsupport::StationRow> rows;
    for (const QString& n : names)
        rows.push_back({n, n + QStringLiteral("-posto"), {}, 1.0, 2.0});
    rows.push_back({QStringLiteral("ab"), QStringLiteral("decoy"), {}, 1.0, 2.0});
    rows.push_back({QStringLiteral("espaço"), QStringLiteral("decoy"), {}, 1.0, 2.0});
    makeStationFile(path(), rows);

    DataSource ds;
    ds.setDatabaseName(path());
    for (const QString& n : names) {
        ds.setRecordSource(n);
        ds.refresh();
        ASSERT_EQ(ds.recordCount(), 1) << n.toStdString();
        EXPECT_EQ(ds.field(QStringLiteral("posto")).toString(), n + QStringLiteral("-posto"));
    }
    ds.setRecordSource(QStringLiteral("ninguém"));
    ds.refresh();
    EXPECT_EQ(ds.recordCount(), 0);
    EXPECT_TRUE(ds.bof());
    EXPECT_TRUE(ds.eof());
    EXPECT_EQ(readAll(path()).size(), rows.size()); // nothing was changed by any name
}

TEST_F(DataSourceTest, WalksFromFirstToPastLast)
{
    makeStationFile(path(), {{QStringLiteral("s"), QStringLiteral("a"), {}, 1.0, 1.0},
                             {QStringLiteral("s"), QStringLiteral("b"), {}, 2.0, 2.0}});
    DataSource ds;
    ds.setDatabaseName(path());
    ds.setRecordSource(QStringLiteral("s"));
    ds.refresh();
    EXPECT_FALSE(ds.bof());
    EXPECT_EQ(ds.field(QStringLiteral("posto")).toString(), QStringLiteral("a"));
    ds.moveNext();
    EXPECT_EQ(ds.field(QStringLiteral("area")).toDouble(), 2.0);
    ds.moveNext();
    EXPECT_TRUE(ds.eof());
    EXPECT_THROW(ds.field(QStringLiteral("area")), DataError);
    EXPECT_THROW(ds.moveNext(), DataError);
    ds.moveFirst();
    EXPECT_EQ(ds.field(QStringLiteral("posto")).toString(), QStringLiteral("a"));
    EXPECT_THROW(ds.field(QStringLiteral("nada")), DataError);
}

TEST_F(DataSourceTest, EditAndDeleteAmongIdenticalRowsTouchOneRow)
{
    const testsupport::StationRow same{QStringLiteral("s"), QStringLiteral("igual"), QStringLiteral("rio"), 10.0, 1.0};
    makeStationFile(path(), {same, same, same});
    DataSource ds;
    ds.setDatabaseName(path());
    ds.setRecordSource(QStringLiteral("s"));
    ds.refresh();
    ASSERT_EQ(ds.recordCount(), 3);

    ds.updateRow(1, {{QStringLiteral("posto"), QStringLiteral("mudado")}});
    auto all = readAll(path());
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0][2].toString(), QStringLiteral("igual"));
    EXPECT_EQ(all[1][2].toString(), QStringLiteral("mudado"));
    EXPECT_EQ(all[2][2].toString(), QStringLiteral("igual"));

    ds.deleteRows({0});
    all = readAll(path());
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0][2].toString(), QStringLiteral("mudado"));
    EXPECT_EQ(all[1][2].toString(), QStringLiteral("igual"));
    EXPECT_EQ(rowOf(ds, 0)[1].toString(), QStringLiteral("mudado"));

    const int added = ds.insertRow({{QStringLiteral("nome"), QStringLiteral("s")}, {QStringLiteral("posto"), QStringLiteral("igual")}});
    EXPECT_EQ(added, 2);
    EXPECT_EQ(readAll(path()).size(), 3u);
    ds.refresh();
    EXPECT_EQ(ds.recordCount(), 3);
}

/// Walks a selection as the chart does and returns the postos it read.
QStringList walk(DataSource& ds)
{
    QStringList postos;
    if (!ds.bof())
        ds.moveFirst();
    while (!ds.eof()) {
        postos << ds.field(QStringLiteral("posto")).toString();
        ds.moveNext();
    }
    return postos;
}

TEST_F(DataSourceTest, RowsAddedOrDeletedLeaveTheStateOfARefreshedSelection)
{
    const auto station = [](const char* posto) {
        return QVariantMap{{QStringLiteral("nome"), QStringLiteral("s")}, {QStringLiteral("posto"), QString::fromUtf8(posto)}};
    };
    struct Case {
        const char* name;
        std::vector<testsupport::StationRow> before;
        std::function<void(DataSource&)> change;
    };
    const testsupport::StationRow a{QStringLiteral("s"), QStringLiteral("a"), {}, 1.0, 1.0};
    const testsupport::StationRow b{QStringLiteral("s"), QStringLiteral("b"), {}, 2.0, 2.0};
    const Case cases[] = {
        {"appended to an empty set", {}, [&](DataSource& ds) { ds.insertRow(station("x")); ds.insertRow(station("y")); }},
        {"emptied, then appended", {a, b}, [&](DataSource& ds) { ds.deleteRows({0, 1}); ds.insertRow(station("x")); }},
        {"emptied", {a, b}, [&](DataSource& ds) { ds.deleteRows({1, 0}); }},
        {"walked to the end, then appended", {a}, [&](DataSource& ds) { walk(ds); ds.insertRow(station("x")); }},
        {"walked to the end, then the last deleted", {a, b}, [&](DataSource& ds) { walk(ds); ds.deleteRows({1}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path());
        makeStationFile(path(), c.before);
        DataSource ds;
        ds.setDatabaseName(path());
        ds.setRecordSource(QStringLiteral("s"));
        ds.refresh();
        c.change(ds);

        DataSource fresh;
        fresh.setDatabaseName(path());
        fresh.setRecordSource(QStringLiteral("s"));
        fresh.refresh();
        EXPECT_EQ(ds.recordCount(), fresh.recordCount());
        EXPECT_EQ(ds.bof(), fresh.bof());
        QStringList walked, expected;
        EXPECT_NO_THROW(walked = walk(ds));
        expected = walk(fresh);
        EXPECT_EQ(walked, expected);
    }
}

TEST_F(DataSourceTest, NeverCreatesTheFile)
{
    // Folder names that a URI would misread unless encoded.
    QDir(dir.path()).mkpath(QStringLiteral("pasta com espaço #1 ?x %20"));
    const QString folder = dir.filePath(QStringLiteral("pasta com espaço #1 ?x %20"));
    const QString missing = store::databasePath(folder);
    DataSource ds;
    ds.setDatabaseName(missing);
    try {
        ds.refresh();
        FAIL() << "a missing file must not open";
    } catch (const DataError& e) {
        EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(missing))) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("não existe"))) << e.what();
    }
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_EQ(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 0);

    // The same odd folder works once the file is there.
    makeStationFile(missing, {{QStringLiteral(""), QStringLiteral("p"), {}, 1.0, 1.0}});
    ds.refresh();
    EXPECT_EQ(ds.recordCount(), 1);
}

TEST_F(DataSourceTest, RefusesFilesThatAreNotStationDatabases)
{
    struct Case {
        const char* name;
        QByteArray bytes;      // written as the file, when no schema is given
        QString schema;        // a SQLite file with this schema instead
        const char* reason;
    };
    QByteArray access(2048, '\0');
    access.replace(4, 15, "Standard Jet DB");
    const std::vector<Case> cases{
        {"text file", "isto não é um banco de dados\n" + QByteArray(600, 'x'), {}, "não é um banco de dados"},
        {"old Access file", access, {}, "não é um banco de dados"},
        {"no table", {}, QStringLiteral("CREATE TABLE outra (x);"), "tabela \"quelvar\""},
        {"missing column", {}, QStringLiteral("CREATE TABLE quelvar (nome, posto, rio, area);"), "coluna vazao"},
    };
    for (const Case& c : cases) {
        const QString file = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".mdb"));
        if (c.schema.isEmpty()) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        } else {
            makeStationFile(file, {}, c.schema);
        }
        DataSource ds;
        ds.setDatabaseName(file);
        try {
            ds.refresh();
            ADD_FAILURE() << c.name << " opened";
        } catch (const DataError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.reason))) << c.name << ": " << e.what();
            EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(file))) << c.name;
        }
    }
}

TEST_F(DataSourceTest, ExtraColumnsAreKeptAndNewRowsStillWork)
{
    makeStationFile(path(), {}, QStringLiteral("CREATE TABLE quelvar (id INTEGER, nome TEXT, obs TEXT DEFAULT 'x', posto, rio, area REAL, vazao REAL);"
                                               "INSERT INTO quelvar VALUES (7, 's', 'nota', 'p', 'r', 1, 2);"));
    DataSource ds;
    ds.setDatabaseName(path());
    ds.setRecordSource(QStringLiteral("s"));
    ds.refresh();
    ASSERT_EQ(ds.recordCount(), 1);
    EXPECT_EQ(ds.columns().size(), 7);
    EXPECT_EQ(ds.field(QStringLiteral("obs")).toString(), QStringLiteral("nota"));
    EXPECT_EQ(ds.field(QStringLiteral("vazao")).toDouble(), 2.0);
    const int i = ds.insertRow({{QStringLiteral("nome"), QStringLiteral("s")}, {QStringLiteral("area"), 3.5}});
    EXPECT_EQ(ds.row(i).values.at(ds.columnIndex(QStringLiteral("obs"))).toString(), QStringLiteral("x"));
}

TEST(ReadWriteUri, EncodesCharactersTheUriWouldMisread)
{
    EXPECT_EQ(store::readWriteUri(QStringLiteral("/a b/c#d?e%f/quelvar.mdb")),
              QStringLiteral("file:/a%20b/c%23d%3Fe%25f/quelvar.mdb?mode=rw"));
}

TEST(ParseNumber, ReadsNumbersTheWayTheLocaleWritesThem)
{
    const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    struct Case {
        const QLocale* locale;
        const char* text;
        bool ok;
        double value;        // NaN for "no value"
        const char* problem; // part of the reason when refused
    };
    const double none = std::numeric_limits<double>::quiet_NaN();
    const char* const nan = "não é um número";
    const char* const comma = "use vírgula para os decimais";
    const char* const point = "use ponto para os decimais";
    const Case cases[] = {
        {&br, "12,5", true, 12.5, nullptr},       {&br, " 7 ", true, 7, nullptr},
        {&br, "-3", true, -3, nullptr},           {&br, "+4", true, 4, nullptr},
        {&br, "1e3", true, 1000, nullptr},        {&br, "2,5E-2", true, 0.025, nullptr},
        {&br, "", true, none, nullptr},           {&br, "   ", true, none, nullptr},
        {&br, ",5", true, 0.5, nullptr},          {&br, "1432", true, 1432, nullptr},
        {&br, "1.432", true, 1432, nullptr},      {&br, "1.234,5", true, 1234.5, nullptr},
        {&br, "12.345.678", true, 12345678, nullptr}, {&br, "-1.000", true, -1000, nullptr},
        {&br, "1.432e2", true, 143200, nullptr},
        {&br, "1.43", false, 0, comma},           {&br, "12.34.5", false, 0, comma},
        {&br, "12.5", false, 0, comma},           {&br, "1.2345", false, 0, comma},
        {&br, ".5", false, 0, comma},             {&br, "1.", false, 0, comma},
        {&br, "1,234.5", false, 0, comma},        {&br, "1.234,5.6", false, 0, comma},
        {&br, "1,2,3", false, 0, nan},            {&br, "abc", false, 0, nan},
        {&br, "1e309", false, 0, "grande demais"}, {&br, "NaN", false, 0, nan},
        {&br, "inf", false, 0, nan},              {&br, "1e", false, 0, nan},
        {&br, "-", false, 0, nan},                {&br, "1 000", false, 0, nan},
        {&br, "1-2", false, 0, nan},              {&br, "٣", false, 0, nan},
        {&en, "1.5", true, 1.5, nullptr},         {&en, "1,234.5", true, 1234.5, nullptr},
        {&en, "1,234", true, 1234, nullptr},      {&en, "12,5", false, 0, point},
        {&en, "1,23.4", false, 0, point},         {&en, "1.2.3", false, 0, nan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale->name().toStdString() + " \"" + c.text + "\"");
        const store::NumberInput n = store::parseNumber(QString::fromUtf8(c.text), *c.locale);
        ASSERT_EQ(n.ok, c.ok) << n.problem.toStdString();
        if (!c.ok) {
            EXPECT_TRUE(n.problem.contains(QString::fromUtf8(c.problem))) << n.problem.toStdString();
            EXPECT_TRUE(n.problem.contains(QString::fromUtf8(c.text))) << n.problem.toStdString();
        } else if (std::isnan(c.value)) {
            EXPECT_TRUE(n.value.isNull());
        } else {
            EXPECT_EQ(n.value.toDouble(), c.value);
        }
    }
    // "-0" is zero without its sign, which the file would not keep either.
    const store::NumberInput zero = store::parseNumber(QStringLiteral("-0"), br);
    ASSERT_TRUE(zero.ok);
    EXPECT_EQ(zero.value.toDouble(), 0.0);
    EXPECT_FALSE(std::signbit(zero.value.toDouble()));
}

TEST(FormatValue, ShowsNumbersWithTheLocaleSeparator)
{
    const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    EXPECT_EQ(store::formatValue(QVariant(1234.5), br), QStringLiteral("1234,5"));
    EXPECT_EQ(store::formatValue(QVariant(qlonglong(250)), br), QStringLiteral("250"));
    EXPECT_EQ(store::formatValue(QVariant(0.1), br), QStringLiteral("0,1"));
    EXPECT_EQ(store::formatValue(QVariant(), br), QString());
    EXPECT_EQ(store::formatValue(QVariant(QStringLiteral("texto")), br), QStringLiteral("texto"));
}

} // namespace
