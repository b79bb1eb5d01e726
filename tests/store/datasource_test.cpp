// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/database.h"
#include "store/datasource.h"
#include "support/qtprint.h"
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
#include <ostream>
#include <string>

using store::DataError;
using store::DataSource;
using testsupport::makeStationFile;
using testsupport::readAll;

namespace {

// Looks each column up by name, so the result has the order of stationColumns() even when the file
// has its columns in another order.
std::vector<QVariant> rowOf(const DataSource& ds, int i)
{
    std::vector<QVariant> out;
    for (const QString& c : store::stationColumns())
        out.push_back(ds.row(i).values.at(ds.columnIndex(c)));
    return out;
}

/// The message of the DataError that `call` throws, or a text saying it threw none.
QString errorOf(const std::function<void()>& call)
{
    // Catches DataError alone; an exception of another type goes through and fails the test.
    try {
        call();
    } catch (const DataError& e) {
        return e.message();
    }
    return QStringLiteral("(nenhum erro)");
}

// Each test gets a temporary folder of its own, removed when the test ends.
class DataSourceTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Only a name: no file is there until makeStationFile() writes one.
    QString path() const { return dir.filePath(QStringLiteral("quelvar.mdb")); }
};

struct SetName {
    const char* name;
    QString text;
};

void PrintTo(const SetName& c, std::ostream* out) { *out << c.name; }

// Names that would change an SQL text if spliced into it, and their near relatives.
const SetName setNames[] = {
    {"Apostrophe", QStringLiteral("o'brien")},   {"AlwaysTrue", QStringLiteral("x' OR '1'='1")},
    {"DoubleQuote", QStringLiteral("a\"b")},      {"Percent", QStringLiteral("50%")},
    {"Underscore", QStringLiteral("a_b")},       {"Backslash", QStringLiteral("back\\slash")},
    {"CommentDashes", QStringLiteral("--")},     {"SpacesAround", QStringLiteral(" espaço ")},
    {"Empty", QString()},
};

/// A file with one row of each name (posto: the name and "-posto") and two decoys that
/// a pattern or a trimmed comparison would also select.
std::vector<testsupport::StationRow> rowsOfEveryName()
{
    std::vector<testsupport::StationRow> rows;
    // The posto repeats the name, so the row selected tells which name it was stored under.
    for (const SetName& n : setNames)
        rows.push_back({n.text, n.text + QStringLiteral("-posto"), {}, 1.0, 2.0});
    rows.push_back({QStringLiteral("ab"), QStringLiteral("decoy"), {}, 1.0, 2.0});
    rows.push_back({QStringLiteral("espaço"), QStringLiteral("decoy"), {}, 1.0, 2.0});
    return rows;
}

// Joins the fixture's folder with a parameter, the name to select.
class SetQuery : public DataSourceTest, public ::testing::WithParamInterface<SetName> {};

// Every name goes through the same steps: select another set, then this one, and expect a single
// row with the matching posto.
TEST_P(SetQuery, SelectsExactlyTheRowsOfTheName)
{
    const auto rows = rowsOfEveryName();
    makeStationFile(path(), rows);
    const QString& n = GetParam().text;

    DataSource ds;
    ds.setDatabaseName(path());
    // A set read before on the same data source gives way to the new one.
    ds.setRecordSource(QStringLiteral("ab"));
    ds.refresh();
    // Makes sure there is an earlier row in hand; otherwise the second read could not show that it
    // gives way.
    ASSERT_EQ(ds.recordCount(), 1);
    ds.setRecordSource(n);
    ds.refresh();
    ASSERT_EQ(ds.recordCount(), 1) << n.toStdString();
    // A count of one would also fit a wrong row, so the posto is compared too.
    EXPECT_EQ(ds.field(QStringLiteral("posto")).toString(), n + QStringLiteral("-posto"));
    EXPECT_EQ(readAll(path()).size(), rows.size()); // nothing was changed by the name
}

INSTANTIATE_TEST_SUITE_P(Names, SetQuery, ::testing::ValuesIn(setNames),
                         [](const ::testing::TestParamInfo<SetName>& row) { return std::string(row.param.name); });

// Selects a set with one row first, so that the empty result must really replace it. With no rows
// both bof() and eof() hold.
TEST_F(DataSourceTest, SetQueryOfAnAbsentNameSelectsNothing)
{
    const auto rows = rowsOfEveryName();
    makeStationFile(path(), rows);
    DataSource ds;
    ds.setDatabaseName(path());
    ds.setRecordSource(QStringLiteral("o'brien"));
    ds.refresh();
    ASSERT_EQ(ds.recordCount(), 1);
    ds.setRecordSource(QStringLiteral("ninguém"));
    ds.refresh();
    EXPECT_EQ(ds.recordCount(), 0);
    EXPECT_TRUE(ds.bof());
    EXPECT_TRUE(ds.eof());
    EXPECT_EQ(readAll(path()).size(), rows.size());
}

TEST_F(DataSourceTest, WalksFromFirstToPastLast)
{
    // The areas 1.0 and 2.0 tell the two records apart during the walk.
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
    // Steps from the last record to the place past it, which is allowed once. From there, reading
    // a field or moving on is an error.
    ds.moveNext();
    EXPECT_TRUE(ds.eof());
    EXPECT_EQ(errorOf([&] { ds.field(QStringLiteral("area")); }), QStringLiteral("Não há registro atual."));
    EXPECT_EQ(errorOf([&] { ds.moveNext(); }), QStringLiteral("Não há registro atual."));
    // The source can still be used after these errors: the first record is current again.
    ds.moveFirst();
    EXPECT_EQ(ds.field(QStringLiteral("posto")).toString(), QStringLiteral("a"));
    // With a record current, the complaint is about the column and no longer about the missing
    // record.
    EXPECT_EQ(errorOf([&] { ds.field(QStringLiteral("nada")); }), QStringLiteral("A coluna \"nada\" não existe."));
}

// The three rows have the same values, so nothing but the row's identity tells them apart. A
// change that looked for its row by values would hit them all.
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
    // Reads the file apart from the source, so it shows what was stored and not what `ds` holds in
    // memory. Position 2 of these rows is the posto.
    auto all = readAll(path());
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0][2].toString(), QStringLiteral("igual"));
    EXPECT_EQ(all[1][2].toString(), QStringLiteral("mudado"));
    EXPECT_EQ(all[2][2].toString(), QStringLiteral("igual"));

    // Index 0 is one of the two rows still equal; the other must survive.
    ds.deleteRows({0});
    all = readAll(path());
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0][2].toString(), QStringLiteral("mudado"));
    EXPECT_EQ(all[1][2].toString(), QStringLiteral("igual"));
    // The source has closed the gap without a refresh: the edited row moved from index 1 to 0.
    EXPECT_EQ(rowOf(ds, 0)[1].toString(), QStringLiteral("mudado"));

    const int added = ds.insertRow({{QStringLiteral("nome"), QStringLiteral("s")}, {QStringLiteral("posto"), QStringLiteral("igual")}});
    // Two rows were left, so the new one is appended at index 2.
    EXPECT_EQ(added, 2);
    EXPECT_EQ(readAll(path()).size(), 3u);
    // Reading the set again must give the number of rows the source had worked out for itself.
    ds.refresh();
    EXPECT_EQ(ds.recordCount(), 3);
}

/// Walks a selection as the chart does and returns the postos it read.
QStringList walk(DataSource& ds)
{
    // Leaves the source past the last record, the state in which some of the RowsChanged cases go
    // on to change rows.
    QStringList postos;
    // An empty selection has no first record to go to. There eof() holds as well, so the loop is
    // not entered and the list stays empty.
    if (!ds.bof())
        ds.moveFirst();
    while (!ds.eof()) {
        postos << ds.field(QStringLiteral("posto")).toString();
        ds.moveNext();
    }
    return postos;
}

// The nome is "s", the set selected in RowsChanged, so the new row belongs to the rows in hand.
// The columns left out get no value here.
QVariantMap stationNamed(const char* posto)
{
    return QVariantMap{{QStringLiteral("nome"), QStringLiteral("s")}, {QStringLiteral("posto"), QString::fromUtf8(posto)}};
}

// Rows to start from and the changes to make on them through the source.
struct Change {
    const char* name;
    std::vector<testsupport::StationRow> before;
    std::function<void(DataSource&)> change;
};

void PrintTo(const Change& c, std::ostream* out) { *out << c.name; }

const testsupport::StationRow stationA{QStringLiteral("s"), QStringLiteral("a"), {}, 1.0, 1.0};
const testsupport::StationRow stationB{QStringLiteral("s"), QStringLiteral("b"), {}, 2.0, 2.0};

class RowsChanged : public DataSourceTest, public ::testing::WithParamInterface<Change> {};

// Compares a source that changed its rows itself with a second one that reads the result from the
// file. Count, bof() and the whole walk must agree, so the record position has to be put right
// after each insert or delete.
TEST_P(RowsChanged, LeaveTheStateOfARefreshedSelection)
{
    const Change& c = GetParam();
    makeStationFile(path(), c.before);
    DataSource ds;
    ds.setDatabaseName(path());
    ds.setRecordSource(QStringLiteral("s"));
    ds.refresh();
    c.change(ds);

    // Opened only after the change, so what it reads is the outcome in the file.
    DataSource fresh;
    fresh.setDatabaseName(path());
    fresh.setRecordSource(QStringLiteral("s"));
    fresh.refresh();
    EXPECT_EQ(ds.recordCount(), fresh.recordCount());
    EXPECT_EQ(ds.bof(), fresh.bof());
    QStringList walked, expected;
    // A position left wrong by the change would make the walk throw; caught here, it fails this
    // check and the lists are still compared.
    EXPECT_NO_THROW(walked = walk(ds));
    expected = walk(fresh);
    EXPECT_EQ(walked, expected);
}

// In EmptiedThenAppended both rows go and "x" comes, so the two walks must read just "x".
// WalkedToTheEndThenTheLastDeleted begins past the last of two records and deletes index 1, after
// which the walk must still start over and read "a".
INSTANTIATE_TEST_SUITE_P(
    AddedOrDeleted, RowsChanged,
    ::testing::Values(
        Change{"AppendedToAnEmptySet", {}, [](DataSource& ds) { ds.insertRow(stationNamed("x")); ds.insertRow(stationNamed("y")); }},
        Change{"EmptiedThenAppended", {stationA, stationB}, [](DataSource& ds) { ds.deleteRows({0, 1}); ds.insertRow(stationNamed("x")); }},
        Change{"Emptied", {stationA, stationB}, [](DataSource& ds) { ds.deleteRows({1, 0}); }},
        Change{"WalkedToTheEndThenAppended", {stationA}, [](DataSource& ds) { walk(ds); ds.insertRow(stationNamed("x")); }},
        Change{"WalkedToTheEndThenTheLastDeleted", {stationA, stationB}, [](DataSource& ds) { walk(ds); ds.deleteRows({1}); }}),
    [](const ::testing::TestParamInfo<Change>& row) { return std::string(row.param.name); });

// The name box's list: the names that begin with what was typed, each once, in order,
// however many rows a set has; a row without a name belongs to no set.
TEST_F(DataSourceTest, SetNamesBeginningWithAPrefix)
{
    std::vector<testsupport::StationRow> rows;
    // "água" appears twice and must be listed once. "agua" and "água" are different names.
    for (const char* name : {"água", "agua", "aguas claras", "b", "bacia", "água", "zebu", "água branca"})
        rows.push_back({QString::fromUtf8(name), QStringLiteral("Ponte"), {}, 1.0, 1.0});
    // A hundred rows of one name, more than the limit of 50 used below: the limit must count
    // names, not rows.
    for (int i = 0; i < 100; ++i)
        rows.push_back({QStringLiteral("grande"), QStringLiteral("Posto"), {}, 1.0, 1.0});
    rows.push_back({QStringLiteral("grandes"), QStringLiteral("Posto"), {}, 1.0, 1.0});
    // A null name, which must not turn up even in the list for an empty prefix.
    rows.push_back({{}, QStringLiteral("sem nome"), {}, 1.0, 1.0});
    rows.push_back({42.0, QStringLiteral("número"), {}, 1.0, 1.0}); // stored as the text "42.0"
    makeStationFile(path(), rows);
    DataSource source;
    source.setDatabaseName(path());
    // The selected set has no bearing on the list; the cases ask for names far outside it.
    source.setRecordSource(QStringLiteral("b"));
    source.refresh();
    struct Case {
        const char* name;
        QString prefix;
        int limit;
        QStringList expected;
    };
    // The order goes by character code and not by dictionary: "42.0" comes before the letters and
    // "água" after "zebu". For the same reason the prefix "ag" does not find "água". With a limit
    // of 3 the first three of this order are expected.
    const Case cases[] = {
        {"every name", {}, 50, {"42.0", "agua", "aguas claras", "b", "bacia", "grande", "grandes", "zebu", "água", "água branca"}},
        {"a prefix", QStringLiteral("ag"), 50, {"agua", "aguas claras"}},
        {"an accented prefix", QStringLiteral("á"), 50, {"água", "água branca"}},
        {"a whole name that begins others", QStringLiteral("grande"), 50, {"grande", "grandes"}},
        {"one letter", QStringLiteral("b"), 50, {"b", "bacia"}},
        {"no name", QStringLiteral("x"), 50, {}},
        {"past every name", QStringLiteral("zz"), 50, {}},
        {"the first few", {}, 3, {"42.0", "agua", "aguas claras"}},
    };
    // Names the case in the message, since the loop goes on after a mismatch.
    for (const Case& c : cases)
        EXPECT_EQ(source.setNames(c.prefix, c.limit), c.expected) << c.name;
}

TEST_F(DataSourceTest, NeverCreatesTheFile)
{
    // Folder names that a URI would misread unless encoded.
#ifdef _WIN32
    const QString odd = QStringLiteral("pasta com espaço #1 x %20"); // no ? in Windows names
#else
    // In a URI, # would start the fragment, ? the query and %20 would be read as a space, so the
    // path would point to another place.
    const QString odd = QStringLiteral("pasta com espaço #1 ?x %20");
#endif
    QDir(dir.path()).mkpath(odd);
    const QString folder = dir.filePath(odd);
    const QString missing = store::databasePath(folder);
    // Used again below once the file exists, to show that a failed refresh() does not spoil the
    // source.
    DataSource ds;
    ds.setDatabaseName(missing);
    try {
        ds.refresh();
        // Returns from the test without throwing, so the handler below does not see it.
        FAIL() << "a missing file must not open";
    } catch (const DataError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Não foi possível abrir o banco de dados\n") + QDir::toNativeSeparators(missing)
                                   + QStringLiteral(":\no arquivo não existe."));
    }
    // SQLite creates a missing file when it is opened with the usual flags, so the refusal alone
    // would not prove that none was left behind.
    EXPECT_FALSE(QFileInfo::exists(missing));
    // Nothing else may be left in the folder either, such as a journal.
    EXPECT_EQ(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 0);

    // The same odd folder works once the file is there.
    makeStationFile(missing, {{QStringLiteral(""), QStringLiteral("p"), {}, 1.0, 1.0}});
    // The same source looks for the file again and now opens it.
    ds.refresh();
    EXPECT_EQ(ds.recordCount(), 1);
}

// A file that must be refused, described either by its raw bytes or by a schema, and the reason to
// be given.
struct NotStations {
    const char* name;
    QByteArray bytes;   // written as the file, when no schema is given
    QString schema;     // a SQLite file with this schema instead
    const char* reason; // the message's last line
};

void PrintTo(const NotStations& c, std::ostream* out) { *out << c.name; }

// A file of 2048 bytes with the signature of an old Access database, which shares the .mdb ending
// with the station files.
QByteArray oldAccessFile()
{
    QByteArray access(2048, '\0');
    // Fifteen bytes give way to fifteen characters, so the size stays 2048 and the text stands
    // right after the first four bytes.
    access.replace(4, 15, "Standard Jet DB");
    return access;
}

class Refuses : public DataSourceTest, public ::testing::WithParamInterface<NotStations> {};

TEST_P(Refuses, FilesThatAreNotStationDatabases)
{
    const NotStations& c = GetParam();
    // The case's name becomes the file name, and the message must repeat it in full.
    const QString file = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".mdb"));
    // An empty schema means the bytes are written as they are; otherwise a real SQLite file is
    // made.
    if (c.schema.isEmpty()) {
        // Goes out of scope at the end of the block, which flushes and closes the file before the
        // source opens it.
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
        // Records the failure and goes on, which is enough here as nothing follows the handlers.
        ADD_FAILURE() << c.name << " opened";
    } catch (const DataError& e) {
        // Three parts make up the message: the fixed first line, the path in the platform's own
        // form, and the reason on a line of its own.
        EXPECT_EQ(e.message(), QStringLiteral("Não foi possível abrir o banco de dados\n") + QDir::toNativeSeparators(file)
                                   + QStringLiteral(":\n") + QString::fromUtf8(c.reason));
    }
}

// The first two are not SQLite at all. The other two are, and get as far as the check of the table
// and then of its columns; the last schema lacks just vazao, so that column must be named.
INSTANTIATE_TEST_SUITE_P(
    DataSourceTest, Refuses,
    ::testing::Values(
        NotStations{"TextFile", "isto não é um banco de dados\n" + QByteArray(600, 'x'), {},
                    "o arquivo não é um banco de dados SQLite."},
        NotStations{"OldAccessFile", oldAccessFile(), {}, "o arquivo não é um banco de dados SQLite."},
        NotStations{"NoTable", {}, QStringLiteral("CREATE TABLE outra (x);"), "o arquivo não contém a tabela \"quelvar\"."},
        NotStations{"MissingColumn", {}, QStringLiteral("CREATE TABLE quelvar (nome, posto, rio, area);"),
                    "a tabela \"quelvar\" não tem a coluna vazao."}),
    [](const ::testing::TestParamInfo<NotStations>& row) { return std::string(row.param.name); });

// A table may have more columns than the station ones and in another order. They must be found by
// name, shown, and left to their defaults in new rows.
TEST_F(DataSourceTest, ExtraColumnsAreKeptAndNewRowsStillWork)
{
    // `id` is a plain INTEGER column, not a primary key, so it is separate from SQLite's own
    // rowid. It and `obs` stand before and between the station columns, which shifts their
    // positions.
    makeStationFile(path(), {}, QStringLiteral("CREATE TABLE quelvar (id INTEGER, nome TEXT, obs TEXT DEFAULT 'x', posto, rio, area REAL, vazao REAL);"
                                               "INSERT INTO quelvar VALUES (7, 's', 'nota', 'p', 'r', 1, 2);"));
    DataSource ds;
    ds.setDatabaseName(path());
    ds.setRecordSource(QStringLiteral("s"));
    ds.refresh();
    ASSERT_EQ(ds.recordCount(), 1);
    // The five station columns and the two extra ones.
    EXPECT_EQ(ds.columns().size(), 7);
    EXPECT_EQ(ds.field(QStringLiteral("obs")).toString(), QStringLiteral("nota"));
    EXPECT_EQ(ds.field(QStringLiteral("vazao")).toDouble(), 2.0);
    // The insert leaves obs out. SQLite applies a DEFAULT only to a column the statement does not
    // name; a null written for it would be stored as null.
    const int i = ds.insertRow({{QStringLiteral("nome"), QStringLiteral("s")}, {QStringLiteral("area"), 3.5}});
    // The default is set by the database, so the row in hand has to hold what was stored and not
    // merely what was passed in.
    EXPECT_EQ(ds.row(i).values.at(ds.columnIndex(QStringLiteral("obs"))).toString(), QStringLiteral("x"));
}

// The space, #, ? and % are escaped, the percent sign itself as %25, while slashes stay as they
// are because they separate folders. With mode=rw SQLite opens a file for writing but does not
// create it.
TEST(ReadWriteUri, EncodesCharactersTheUriWouldMisread)
{
    EXPECT_EQ(store::readWriteUri(QStringLiteral("/a b/c#d?e%f/quelvar.mdb")),
              QStringLiteral("file:/a%20b/c%23d%3Fe%25f/quelvar.mdb?mode=rw"));
}

enum class Writing { Brazil, UnitedStates };

// A text typed in one of two number styles and what should come of it. `value` counts only when
// `ok` is true, `problem` only when it is false.
struct NumberCase {
    const char* name;
    Writing writing;
    const char* text;
    bool ok;
    double value;        // NaN for "no value"
    const char* problem; // the reason when refused, after the quoted text
};

void PrintTo(const NumberCase& c, std::ostream* out) { *out << c.name; }

// NaN is unequal even to itself, so the test has to ask std::isnan() and cannot compare with this
// constant.
const double none = std::numeric_limits<double>::quiet_NaN();
const char* const notANumber = "não é um número";
// Tells the user which sign to use for decimals, so the text differs between the two locales.
const char* const useComma = "tem um separador de milhar fora do lugar; use vírgula para os decimais";
const char* const usePoint = "tem um separador de milhar fora do lugar; use ponto para os decimais";
constexpr Writing brazil = Writing::Brazil;
constexpr Writing us = Writing::UnitedStates;

// Thousands marks are accepted only before groups of exactly three digits: "1.432" is 1432 in
// Brazil, while "1.43" is refused instead of being guessed as 143 or 1.43. A text with no digits,
// a second decimal sign or a foreign digit is no number, and 1e309 exceeds the largest double,
// about 1.8e308.
const NumberCase numberCases[] = {
    {"br_DecimalComma", brazil, "12,5", true, 12.5, nullptr},
    {"br_SpacesAround", brazil, " 7 ", true, 7, nullptr},
    {"br_Minus", brazil, "-3", true, -3, nullptr},
    {"br_Plus", brazil, "+4", true, 4, nullptr},
    {"br_Exponent", brazil, "1e3", true, 1000, nullptr},
    {"br_DecimalsAndNegativeExponent", brazil, "2,5E-2", true, 0.025, nullptr},
    {"br_Empty", brazil, "", true, none, nullptr},
    {"br_Blank", brazil, "   ", true, none, nullptr},
    {"br_NoWholePart", brazil, ",5", true, 0.5, nullptr},
    {"br_Whole", brazil, "1432", true, 1432, nullptr},
    {"br_Thousands", brazil, "1.432", true, 1432, nullptr},
    {"br_ThousandsAndDecimals", brazil, "1.234,5", true, 1234.5, nullptr},
    {"br_Millions", brazil, "12.345.678", true, 12345678, nullptr},
    {"br_NegativeThousands", brazil, "-1.000", true, -1000, nullptr},
    {"br_ThousandsAndExponent", brazil, "1.432e2", true, 143200, nullptr},
    {"br_GroupOfTwo", brazil, "1.43", false, 0, useComma},
    {"br_GroupsOfTwoAndOne", brazil, "12.34.5", false, 0, useComma},
    {"br_GroupOfOne", brazil, "12.5", false, 0, useComma},
    {"br_GroupOfFour", brazil, "1.2345", false, 0, useComma},
    {"br_LeadingDot", brazil, ".5", false, 0, useComma},
    {"br_TrailingDot", brazil, "1.", false, 0, useComma},
    {"br_WrittenInEnglish", brazil, "1,234.5", false, 0, useComma},
    {"br_DotAfterTheDecimals", brazil, "1.234,5.6", false, 0, useComma},
    {"br_TwoCommas", brazil, "1,2,3", false, 0, notANumber},
    {"br_Letters", brazil, "abc", false, 0, notANumber},
    {"br_TooLarge", brazil, "1e309", false, 0, "é grande demais"},
    {"br_NaN", brazil, "NaN", false, 0, notANumber},
    {"br_Infinity", brazil, "inf", false, 0, notANumber},
    {"br_ExponentWithoutDigits", brazil, "1e", false, 0, notANumber},
    {"br_SignAlone", brazil, "-", false, 0, notANumber},
    {"br_SpaceBetweenThousands", brazil, "1 000", false, 0, notANumber},
    {"br_MinusInside", brazil, "1-2", false, 0, notANumber},
    {"br_ArabicDigit", brazil, "٣", false, 0, notANumber},
    {"en_DecimalDot", us, "1.5", true, 1.5, nullptr},
    {"en_ThousandsAndDecimals", us, "1,234.5", true, 1234.5, nullptr},
    {"en_Thousands", us, "1,234", true, 1234, nullptr},
    {"en_WrittenInPortuguese", us, "12,5", false, 0, usePoint},
    {"en_GroupOfTwo", us, "1,23.4", false, 0, usePoint},
    {"en_TwoDots", us, "1.2.3", false, 0, notANumber},
};

class ParseNumber : public ::testing::TestWithParam<NumberCase> {};

// Covers three outcomes: a refusal with its reason, a blank text read as no value, and a number.
TEST_P(ParseNumber, ReadsNumbersTheWayTheLocaleWritesThem)
{
    const NumberCase& c = GetParam();
    // Given explicitly, so the result does not depend on the machine's own locale.
    const QLocale locale = c.writing == brazil ? QLocale(QLocale::Portuguese, QLocale::Brazil)
                                           : QLocale(QLocale::English, QLocale::UnitedStates);
    const store::NumberInput n = store::parseNumber(QString::fromUtf8(c.text), locale);
    ASSERT_EQ(n.ok, c.ok) << n.problem.toStdString();
    if (!c.ok) {
        // The text is quoted just as typed, followed by the reason, as in: "abc" não é um número.
        EXPECT_EQ(n.problem, QStringLiteral("\"") + QString::fromUtf8(c.text) + QStringLiteral("\" ") + QString::fromUtf8(c.problem));
    } else if (std::isnan(c.value)) {
        // A blank text is accepted and gives a null, which is different from zero.
        EXPECT_TRUE(n.value.isNull());
    } else {
        // Exact equality is right here: a decimal text and the literal in the table should both
        // become the nearest double.
        EXPECT_EQ(n.value.toDouble(), c.value);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, ParseNumber, ::testing::ValuesIn(numberCases),
                         [](const ::testing::TestParamInfo<NumberCase>& row) { return std::string(row.param.name); });

TEST(ParseNumber, MinusZeroIsZero)
{
    // "-0" is zero without its sign, which the file would not keep either.
    const store::NumberInput zero = store::parseNumber(QStringLiteral("-0"), QLocale(QLocale::Portuguese, QLocale::Brazil));
    ASSERT_TRUE(zero.ok);
    EXPECT_EQ(zero.value.toDouble(), 0.0);
    // Needed besides the comparison above, because -0.0 == 0.0 is true and would hide the sign.
    EXPECT_FALSE(std::signbit(zero.value.toDouble()));
}

// The decimal sign follows the locale but thousands are not grouped: 1234.5 shows as "1234,5". A
// null shows as nothing and a text passes through unchanged.
TEST(FormatValue, ShowsNumbersWithTheLocaleSeparator)
{
    const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    EXPECT_EQ(store::formatValue(QVariant(1234.5), br), QStringLiteral("1234,5"));
    EXPECT_EQ(store::formatValue(QVariant(qlonglong(250)), br), QStringLiteral("250"));
    EXPECT_EQ(store::formatValue(QVariant(0.1), br), QStringLiteral("0,1"));
    EXPECT_EQ(store::formatValue(QVariant(), br), QString());
    EXPECT_EQ(store::formatValue(QVariant(QStringLiteral("texto")), br), QStringLiteral("texto"));
}

// Areas and flows show in plain digits, as a spreadsheet shows them, whatever their
// number of significant digits; only sizes no basin has take an exponent.
TEST(FormatValue, ShowsPlainDigitsForTheSizesOfAreasAndFlows)
{
    const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    const struct {
        double value;
        const char* shown;
    } cases[] = {
        {100000.0, "100000"}, {4700000.0, "4700000"}, {20000.0, "20000"},       {25e6, "25000000"},
        {1.5e7, "15000000"},  {0.0001, "0,0001"},     {0.00001, "0,00001"},     {123456.75, "123456,75"},
        {1e14, "100000000000000"}, {1e15, "1e+15"},   {1e-6, "1e-06"},           {0.0, "0"},
    };
    for (const auto& c : cases) {
        const QString shown = store::formatValue(QVariant(c.value), br);
        EXPECT_EQ(shown, QString::fromUtf8(c.shown)) << c.value;
        // What is shown must also be readable when typed back, exponents included, and give the
        // very same double.
        const store::NumberInput back = store::parseNumber(shown, br);
        EXPECT_TRUE(back.ok && back.value.toDouble() == c.value) << shown.toStdString() << " read back";
    }
}

} // namespace

namespace {

// The grid asks for each cell of a row in turn, and the source answers from the row it
// found last for as long as nothing it keeps has changed: a row dropped and read again in
// between shows what the file holds now, and never what it held before.
struct ReadAgain {
    // Used as the name of the test case and in failure messages.
    const char* row;
    // What happens to the source between the two readings of row 1; it must make the source give
    // up what it kept.
    std::function<void(DataSource&)> between;
};

void PrintTo(const ReadAgain& c, std::ostream* out) { *out << c.row; }

class RowAskedForAgain : public ::testing::TestWithParam<ReadAgain> {};

// Reads a row, lets a second source change it in the file, runs the step under test and reads the
// row again.
TEST_P(RowAskedForAgain, ShowsTheFileAsItIsNow)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quelvar.mdb"));
    makeStationFile(path, {{QStringLiteral("s"), QStringLiteral("a"), {}, 1.0, 1.0},
                           {QStringLiteral("s"), QStringLiteral("b"), {}, 2.0, 2.0},
                           {QStringLiteral("s"), QStringLiteral("c"), {}, 3.0, 3.0}});
    DataSource ds;
    ds.setDatabaseName(path);
    ds.setRecordSource(QStringLiteral("s"));
    ds.refresh();
    const int posto = ds.columnIndex(QStringLiteral("posto"));
    // Besides checking the start, this reading makes row 1 the row found last, without which
    // nothing old could be shown later.
    ASSERT_EQ(ds.valueAt(1, posto).toString(), QStringLiteral("b"));
    {
        // Its own block ends the second source before the first goes on, as if another program had
        // saved and closed the file.
        DataSource other;
        other.setDatabaseName(path);
        other.setRecordSource(QStringLiteral("s"));
        other.refresh();
        other.updateRow(1, {{QStringLiteral("posto"), QStringLiteral("mudou em outro programa")}});
    }
    // Up to here `ds` has been told nothing of the other source's write.
    GetParam().between(ds);
    // Reads the cell through both accessors, valueAt() and value(), as each must give the new
    // text.
    EXPECT_EQ(ds.valueAt(1, posto).toString(), QStringLiteral("mudou em outro programa"));
    EXPECT_EQ(ds.value(1, posto).toString(), QStringLiteral("mudou em outro programa"));
}

// The deletion takes index 2, behind the row asked for, so row 1 keeps its index and only its kept
// values can be out of date. The refresh reads the whole set anew.
INSTANTIATE_TEST_SUITE_P(
    Cache, RowAskedForAgain,
    ::testing::Values(ReadAgain{"AfterAnotherRowWasDeleted", [](DataSource& ds) { ds.deleteRows({2}); }},
                      ReadAgain{"AfterTheSetWasReadAgain", [](DataSource& ds) { ds.refresh(); }}),
    [](const ::testing::TestParamInfo<ReadAgain>& row) { return std::string(row.param.row); });

} // namespace
