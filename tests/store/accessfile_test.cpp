// SPDX-License-Identifier: GPL-3.0-or-later
// The reader and converter of the old program's Access files, checked against Debian's
// mdb-* tools (an independent reader) on real Access files and on small files made by
// the test writer.

#include "store/jetwriter.h"
#include "store/accessfile.h"
#include "store/accesschild.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <vector>

namespace fs = std::filesystem;
using store::access::StationRow;
using store::access::Value;

namespace {

// Each test works in a folder of its own, made by the constructor and deleted with all it holds by
// the destructor. The checks on names() therefore see just what the test and the conversion put
// there.
struct TempDir {
    fs::path path;
    TempDir()
    {
        // mkdtemp writes the unique ending over the six X's in place, so it needs a writable,
        // null-terminated buffer: a std::string and its data(), not a literal.
        std::string t = (fs::temp_directory_path() / "quelvar-access-XXXXXX").string();
        path = ::mkdtemp(t.data());
    }
    ~TempDir() { fs::remove_all(path); }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
    // Names come without the folder and include hidden ones, so a temporary file whose name begins
    // with a dot shows up too. The set makes the order in which the system lists the folder
    // irrelevant.
    std::set<std::string> names() const
    {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(path))
            out.insert(e.path().filename().string());
        return out;
    }
};

// Binary mode keeps every byte as it is, so two results can be compared for "unchanged". A file
// that cannot be opened gives an empty string, not an error.
std::string bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The shell's own "command -v" ends with status 0 when it finds the name. The name goes into the
// command unquoted, so pass plain tool names only.
bool haveTool(const char* name)
{
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Makes one shell word of any path or table name. Nothing is special to the shell inside single
// quotes but the quote itself, which is closed, escaped and reopened: it's becomes 'it'\''s'.
std::string quotedArg(const std::string& s)
{
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Gives the standard output of a shell command. The exit status is dropped and a failed popen
// gives an empty string, so a command that fails shows up as a mismatch in the caller's
// comparison.
std::string run(const std::string& command)
{
    std::string out;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    std::size_t got;
    // fread gives less than a full buffer only at the end or on an error, and 0 after that.
    // Appending by count keeps null bytes in the output.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, got);
    ::pclose(pipe);
    return out;
}

// mdb-export's rows with unit and record separators, so texts may hold commas and
// line breaks; NULLs are printed as an empty field.
std::vector<std::vector<std::string>> exported(const std::string& file, const std::string& table)
{
    // The inner printf calls run in the shell and make the separators: octal 037 is 0x1f between
    // fields and octal 036 is 0x1e after each row, the two characters the loops below split on. -H
    // leaves out the header row, -Q the quotes around texts, and "-b strip" the binary data.
    const std::string text = run("mdb-export -H -Q -b strip -d \"$(printf '\\037')\" -R \"$(printf '\\036')\" " + quotedArg(file) + " "
                                 + quotedArg(table));
    std::vector<std::vector<std::string>> rows;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\x1e', start);
        // A last row without its separator runs to the end of the text; start then becomes size +
        // 1, which ends the outer loop.
        if (end == std::string::npos)
            end = text.size();
        std::vector<std::string> row;
        const std::string line = text.substr(start, end - start);
        std::size_t a = 0;
        // A row with n separators gives n + 1 fields, so empty fields keep their place: a, 0x1f,
        // 0x1f, b gives "a", "" and "b". That matters because the callers compare cells by column
        // number.
        for (;;) {
            const std::size_t b = line.find('\x1f', a);
            row.push_back(line.substr(a, b == std::string::npos ? std::string::npos : b - a));
            if (b == std::string::npos)
                break;
            a = b + 1;
        }
        rows.push_back(row);
        start = end + 1;
    }
    return rows;
}

// The environment variable wins at run time over the folder compiled in through the macro of the
// same name, so the build must define that macro as a string.
std::string fixtureFolder()
{
    if (const char* env = std::getenv("QUELVAR_ACCESS_FIXTURES"))
        return env;
    return QUELVAR_ACCESS_FIXTURES;
}

// ---- Real Access files --------------------------------------------------------------

class RealFile : public ::testing::TestWithParam<const char*> {};

// Names and their order are compared first, then for each table the number of rows, the number of
// columns and the cells. Rows are matched by position, so the reader must hand them over in the
// same order as mdb-export. A failed ASSERT ends the test for the whole file, a failed EXPECT does
// not.
TEST_P(RealFile, everyTableReadsAsMdbExportPrintsIt)
{
    const std::string file = fixtureFolder() + "/" + GetParam();
    if (!fs::exists(file))
        GTEST_SKIP() << "no real Access file at " << file;
    if (!haveTool("mdb-export"))
        GTEST_SKIP() << "mdb-export (Debian package mdbtools) is not installed";

    std::vector<std::string> tables;
    std::string error;
    ASSERT_TRUE(store::access::tableNames(file, tables, error)) << error;
    const std::string names = run("mdb-tables -1 " + quotedArg(file));
    std::string expectedNames;
    for (const std::string& t : tables)
        expectedNames += t + "\n";
    EXPECT_EQ(names, expectedNames);

    for (const std::string& name : tables) {
        // Adds the table's name to every failure reported inside this turn of the loop.
        SCOPED_TRACE(name);
        store::access::Table table;
        ASSERT_TRUE(store::access::readTable(file, name, table, error)) << error;
        const auto expected = exported(file, name);
        ASSERT_EQ(table.rows.size(), expected.size());
        // Two empty tables would agree without one cell being compared, so a fixture table with no
        // rows counts as a failure here.
        ASSERT_FALSE(table.rows.empty());
        for (std::size_t r = 0; r < expected.size(); ++r) {
            ASSERT_EQ(table.rows[r].size(), expected[r].size()) << "row " << r;
            for (std::size_t c = 0; c < expected[r].size(); ++c) {
                // Long binary data is left out of the comparison (stripped by mdb-export).
                if (table.types[c] == 0x09 || table.types[c] == 0x0b)
                    continue;
                // A NULL is turned into an empty text because mdb-export prints it that way. This
                // comparison therefore cannot tell a NULL from an empty text.
                EXPECT_EQ(table.rows[r][c].value_or(""), expected[r][c])
                    << "row " << r << ", column " << table.columns[c];
            }
        }
    }
}

// Test names may hold only letters, digits and underscores, so the first four characters stand for
// the file: "jet3" and "jet4". A file added here must differ from the others in those four.
INSTANTIATE_TEST_SUITE_P(Access, RealFile, ::testing::Values("jet3-northwind.mdb", "jet4-datetest.mdb"),
                         [](const auto& row) { return std::string(row.param).substr(0, 4); });

// Here the expected texts are UTF-8 literals in the source, so the decoding of accents is checked
// without mdbtools, in a table's name as well as in a cell.
TEST(RealFile, accentedTextsAreDecoded)
{
    const std::string file = fixtureFolder() + "/jet3-northwind.mdb";
    if (!fs::exists(file))
        GTEST_SKIP() << "no real Access file at " << file;
    std::vector<std::string> tables;
    std::string error;
    ASSERT_TRUE(store::access::tableNames(file, tables, error)) << error;
    EXPECT_NE(std::find(tables.begin(), tables.end(), "Umsätze"), tables.end());
    store::access::Table customers;
    ASSERT_TRUE(store::access::readTable(file, "Customers", customers, error)) << error;
    bool found = false;
    // Every cell is searched, so the test does not depend on the column's position. A NULL cell is
    // an empty optional and never equals the text.
    for (const auto& row : customers.rows)
        for (const auto& cell : row)
            found = found || cell == std::optional<std::string>("Océano Atlántico Ltda.");
    EXPECT_TRUE(found);
}

// ---- Files of the station table, made by the test writer -----------------------------

jet::TableSpec stationTable(int rows)
{
    // The columns have the names the converter looks for. With rows = 0 the table has columns and
    // no data, which the empty cases rely on.
    jet::TableSpec t{"quelvar",
                     {{"nome", jet::Text, 50}, {"posto", jet::Text, 20}, {"rio", jet::Text, 50},
                      {"area", jet::Single}, {"vazao", jet::Double}},
                     {}};
    // The strides 7, 11 and 5 spread the NULLs so that they fall together and apart. Row 0 has all
    // three, row 1 has none (area 13.5, vazao 0.333...), and row 35 lacks rio and vazao but has
    // area 47.5. The areas, 12.5 + i, are exact in single precision, which lets the tests compare
    // them with == after the trip through a Single column. The posto, P-1000 and up, is different
    // in each row.
    for (int i = 0; i < rows; ++i) {
        t.rows.push_back({std::string(i % 2 ? "são joão" : "paraíba do sul"), "P-" + std::to_string(1000 + i),
                          i % 7 == 0 ? jet::Cell{} : jet::Cell{std::string("Rio Açu – Ñandú")},
                          i % 11 == 0 ? jet::Cell{} : jet::Cell{12.5 + i},
                          i % 5 == 0 ? jet::Cell{} : jet::Cell{i / 3.0}});
    }
    return t;
}

// What the converter must make of a writer's row.
StationRow expectedRow(const std::vector<jet::Cell>& cells)
{
    StationRow row;
    // get_if gives null when the cell holds another kind of value, so a cell that is neither
    // number nor text ends in the last branch as a NULL.
    for (const jet::Cell& c : cells) {
        if (const auto* d = std::get_if<double>(&c))
            row.emplace_back(*d);
        else if (const auto* s = std::get_if<std::string>(&c))
            row.emplace_back(*s);
        else
            row.emplace_back(std::monostate{});
    }
    return row;
}

// Reads the converted database with SQLite directly, not with the code under test. It is opened
// read-only, so a missing file is an error and is not created. Ordering by rowid gives back the
// order of insertion, which the callers compare row by row.
std::vector<StationRow> readBack(const std::string& sqliteFile)
{
    std::vector<StationRow> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(sqliteFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and it must be closed as
        // well; closing a null one does nothing.
        sqlite3_close(db);
        ADD_FAILURE() << "cannot open " << sqliteFile;
        return rows;
    }
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT nome, posto, rio, area, vazao FROM quelvar ORDER BY rowid", -1, &st, nullptr);
    // If the statement cannot be prepared, say because a column is missing, st stays null and no
    // rows come back. The caller then sees the wrong number of rows.
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        StationRow row;
        for (int c = 0; c < 5; ++c) {
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_NULL: row.emplace_back(std::monostate{}); break;
            case SQLITE_FLOAT:
            // Both numeric storage classes become a double, so that a whole number compares equal
            // to the double that expectedRow makes of the same cell.
            case SQLITE_INTEGER: row.emplace_back(sqlite3_column_double(st, c)); break;
            default: row.emplace_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c))));
            }
        }
        rows.push_back(row);
    }
    // The statement has to go before the connection: sqlite3_close refuses to close one that still
    // has open statements.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

struct Made {
    const char* name;
    jet::Version version;
    int rows;
};

// GoogleTest finds PrintTo through the namespace of the parameter's type, so it must stay beside
// the struct. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const Made& c, std::ostream* out) { *out << c.name; }

class StationFile : public ::testing::TestWithParam<Made> {};

// The writer's file must be what Debian's reader sees before any other test trusts it.
TEST_P(StationFile, debianToolsReadTheWrittenFile)
{
    if (!haveTool("mdb-export") || !haveTool("mdb-schema") || !haveTool("mdb-tables"))
        GTEST_SKIP() << "mdbtools is not installed";
    TempDir dir;
    const std::string file = dir / "quelvar.mdb";
    const jet::TableSpec table = stationTable(GetParam().rows);
    jet::writeFile(file, GetParam().version, {table});

    EXPECT_EQ(run("mdb-ver " + quotedArg(file)), GetParam().version == jet::Version::Jet3 ? "JET3\n" : "JET4\n");
    EXPECT_EQ(run("mdb-tables -1 " + quotedArg(file)), "quelvar\n");
    const std::string schema = run("mdb-schema " + quotedArg(file) + " 2>/dev/null");
    // mdb-schema puts tabs between the name and the type, and the pattern has to match them
    // exactly. The number in brackets is the length given in stationTable, 50 or 20.
    for (const char* column : {"[nome]\t\t\tText (50)", "[posto]\t\t\tText (20)", "[area]\t\t\tSingle", "[vazao]\t\t\tDouble"})
        EXPECT_NE(schema.find(column), std::string::npos) << column << " in\n" << schema;

    const auto rows = exported(file, "quelvar");
    ASSERT_EQ(rows.size(), table.rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        ASSERT_EQ(rows[r].size(), 5u);
        // The first three columns are texts. A NULL is expected as an empty field, as exported()
        // delivers it.
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(rows[r][c], std::holds_alternative<std::string>(table.rows[r][c])
                                      ? std::get<std::string>(table.rows[r][c]) : std::string());
        // The last two columns are numbers that the tool prints as decimal text, so thirds such as
        // 1/3 arrive rounded. They are compared within 1e-5, while a NULL must be an empty field
        // and must not reach stod, which throws on one.
        for (int c = 3; c < 5; ++c) {
            if (std::holds_alternative<std::monostate>(table.rows[r][c]))
                EXPECT_EQ(rows[r][c], "");
            else
                EXPECT_NEAR(std::stod(rows[r][c]), std::get<double>(table.rows[r][c]), 1e-5);
        }
    }
}

// Converts to a second file and compares each row with ==, doubles included. The source must keep
// its bytes, and the folder may hold no temporary file afterwards.
TEST_P(StationFile, convertsEveryRowInOrder)
{
    TempDir dir;
    const std::string source = dir / "velho.mdb";
    const std::string target = dir / "novo.mdb";
    const jet::TableSpec table = stationTable(GetParam().rows);
    jet::writeFile(source, GetParam().version, {table});
    const std::string before = bytesOf(source);

    // convert answers with the message for the user, and an empty string means success.
    ASSERT_EQ(store::access::convert(source, target), "");
    const auto rows = readBack(target);
    ASSERT_EQ(rows.size(), table.rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r)
        EXPECT_EQ(rows[r], expectedRow(table.rows[r])) << "row " << r;
    EXPECT_EQ(bytesOf(source), before);
    // The extra parentheses are needed because the preprocessor would otherwise split the macro's
    // arguments at the comma inside the braces.
    EXPECT_EQ((dir.names()), (std::set<std::string>{"velho.mdb", "novo.mdb"}));
}

// 150 rows spread the table over several data pages, and 0 rows check that an empty table is
// converted and not refused.
INSTANTIATE_TEST_SUITE_P(Made, StationFile,
                         ::testing::Values(Made{"jet3_150", jet::Version::Jet3, 150}, Made{"jet3_empty", jet::Version::Jet3, 0},
                                           Made{"jet4_150", jet::Version::Jet4, 150}, Made{"jet4_empty", jet::Version::Jet4, 0}),
                         [](const auto& row) { return std::string(row.param.name); });

struct NumericCase {
    const char* name;
    jet::Version version;
    jet::Type type;
    double stored;
    double expected;
};

void PrintTo(const NumericCase& c, std::ostream* out) { *out << c.name; }

// Decimal came with Jet 4: the Jet 3 rows have none.
const NumericCase numericCases[] = {
    {"jet3_Byte", jet::Version::Jet3, jet::Byte, 200, 200},
    {"jet3_Integer", jet::Version::Jet3, jet::Integer, -1234, -1234},
    {"jet3_Long", jet::Version::Jet3, jet::Long, 2000000000, 2000000000},
    {"jet3_Currency", jet::Version::Jet3, jet::Currency, 1234.5678, 1234.5678},
    {"jet3_Single", jet::Version::Jet3, jet::Single, 0.1, 0.1},
    {"jet3_Double", jet::Version::Jet3, jet::Double, 1.0 / 3, 1.0 / 3},
    {"jet4_Byte", jet::Version::Jet4, jet::Byte, 200, 200},
    {"jet4_Integer", jet::Version::Jet4, jet::Integer, -1234, -1234},
    {"jet4_Long", jet::Version::Jet4, jet::Long, 2000000000, 2000000000},
    {"jet4_Currency", jet::Version::Jet4, jet::Currency, 1234.5678, 1234.5678},
    {"jet4_Single", jet::Version::Jet4, jet::Single, 0.1, 0.1},
    {"jet4_Double", jet::Version::Jet4, jet::Double, 1.0 / 3, 1.0 / 3},
    {"jet4_Decimal", jet::Version::Jet4, jet::Decimal, -1234567890.1234, -1234567890.1234},
};

class NumericColumn : public ::testing::TestWithParam<NumericCase> {};

// Every Access numeric type arrives as a double; a text column keeps its text even
// when it holds a number.
TEST_P(NumericColumn, becomesDoublesAndTextsStayTexts)
{
    const NumericCase& c = GetParam();
    TempDir dir;
    // The table is written as "Quelvar" and its first column as "NOME", so the test passes only if
    // the reader matches both without regard to upper and lower case. The text 12,5 in vazao
    // checks that a decimal comma is not taken for a number.
    jet::TableSpec t{"Quelvar",
                     {{"NOME", jet::Text}, {"posto", jet::Text}, {"rio", jet::Text}, {"area", c.type}, {"vazao", jet::Text}},
                     {{std::string("a"), std::string("1"), std::string("r"), c.stored, std::string("12,5")}}};
    jet::writeFile(dir / "a.mdb", c.version, {t});
    std::vector<StationRow> rows;
    std::string error;
    ASSERT_TRUE(store::access::readStations(dir / "a.mdb", rows, error)) << error;
    ASSERT_EQ(rows.size(), 1u);
    // Checked with ASSERT first, since std::get throws when the value is of another kind.
    ASSERT_TRUE(std::holds_alternative<double>(rows[0][3]));
    // The comparison is exact on purpose. A Single holds 0.1 as about 0.10000000149, yet the
    // expected double is 0.1 itself, so merely widening the float would fail here.
    EXPECT_EQ(std::get<double>(rows[0][3]), c.expected);
    EXPECT_EQ(rows[0][1], Value(std::string("1")));
    EXPECT_EQ(rows[0][4], Value(std::string("12,5")));
}

INSTANTIATE_TEST_SUITE_P(AccessConversion, NumericColumn, ::testing::ValuesIn(numericCases),
                         [](const auto& row) { return std::string(row.param.name); });

// The texts are given as bytes to make the form of each accent visible: 61 CC 81 is an a followed
// by a combining accent, and C3 A1 is the single composed letter. Where stored and converted are
// equal, the test expects no name to be reported as changed.
struct NameFormCase {
    const char* name;
    jet::Version version;
    std::string stored; // nome in the Access file, UTF-8
    std::string converted;
};

void PrintTo(const NameFormCase& c, std::ostream* out) { *out << c.name; }

// The program looks sets up by their composed names: a name the Access file holds with
// its accent apart from the letter would otherwise be a set no one can open.
const NameFormCase nameFormCases[] = {
    {"jet4_accentApart", jet::Version::Jet4, "a\xCC\x81gua clara", "\xC3\xA1gua clara"},
    {"jet4_capitalAndAccentApart", jet::Version::Jet4, "A\xCC\x81gua", "\xC3\x81gua"},
    {"jet4_composed", jet::Version::Jet4, "s\xC3\xA3o jo\xC3\xA3o", "s\xC3\xA3o jo\xC3\xA3o"},
    {"jet3_composed", jet::Version::Jet3, "s\xC3\xA3o jo\xC3\xA3o", "s\xC3\xA3o jo\xC3\xA3o"},
};

class SetNameForm : public ::testing::TestWithParam<NameFormCase> {};

TEST_P(SetNameForm, isComposedWhenConverted)
{
    const NameFormCase& c = GetParam();
    TempDir dir;
    // Both rows have the same nome, so a name reported once per row would be noticed. The first
    // row also has that text as its posto, which shows that only nome is composed.
    jet::TableSpec t{"quelvar",
                     {{"nome", jet::Text}, {"posto", jet::Text}, {"rio", jet::Text}, {"area", jet::Double}, {"vazao", jet::Double}},
                     {{c.stored, c.stored, std::monostate{}, 1.0, 2.0}, {c.stored, std::string("b"), std::monostate{}, 1.0, 2.0}}};
    jet::writeFile(dir / "velho.mdb", c.version, {t});
    std::vector<std::string> composed;
    ASSERT_EQ(store::access::convert(dir / "velho.mdb", dir / "novo.mdb", &composed), "");
    // Each name changed is told once, as written.
    EXPECT_EQ(composed, c.stored == c.converted ? std::vector<std::string>{} : std::vector<std::string>{c.converted});
    const auto rows = readBack(dir / "novo.mdb");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], Value(c.converted));
    EXPECT_EQ(rows[1][0], Value(c.converted));
    EXPECT_EQ(rows[0][1], Value(c.stored)); // other texts are kept as they were
}

INSTANTIATE_TEST_SUITE_P(AccessConversion, SetNameForm, ::testing::ValuesIn(nameFormCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(AccessConversion, detectsTheKindOfFile)
{
    TempDir dir;
    jet::writeFile(dir / "3.mdb", jet::Version::Jet3, {stationTable(1)});
    jet::writeFile(dir / "4.mdb", jet::Version::Jet4, {stationTable(1)});
    // The start of the file is all that is like SQLite here: the signature and zeros, with no
    // database behind them. It must still be told apart from an Access file.
    std::ofstream(dir / "sqlite.mdb") << "SQLite format 3" << std::string(100, '\0');
    std::string newer = bytesOf(dir / "4.mdb");
    // This one byte is the only difference from the Jet 4 file just made, so detect must tell
    // Newer from Jet4 by it.
    newer[0x14] = 0x03;
    std::ofstream(dir / "2010.mdb", std::ios::binary) << newer;
    EXPECT_EQ(store::access::detect(dir / "3.mdb"), store::access::FileKind::Jet3);
    EXPECT_EQ(store::access::detect(dir / "4.mdb"), store::access::FileKind::Jet4);
    EXPECT_EQ(store::access::detect(dir / "sqlite.mdb"), store::access::FileKind::Other);
    EXPECT_EQ(store::access::detect(dir / "2010.mdb"), store::access::FileKind::Newer);
    EXPECT_EQ(store::access::detect(dir / "absent.mdb"), store::access::FileKind::Unreadable);
}

struct Untakable {
    const char* name;
    std::vector<jet::TableSpec> tables;
    // A function, because the expected message holds the path, which is not known until the test
    // has made its folder.
    std::string (*message)(const std::string& path);
};

void PrintTo(const Untakable& c, std::ostream* out) { *out << c.name; }

// The fifth column is renamed from vazao to vazão and the data stay. The file must be refused, so
// an accent counts as a difference in a column's name.
jet::TableSpec withoutVazao()
{
    jet::TableSpec t = stationTable(3);
    t.columns[4].name = "vazão";
    return t;
}

// Columns and rows are those of the station table and only the name differs, so the table must be
// found by its name and not by its shape.
jet::TableSpec otherTable()
{
    jet::TableSpec t = stationTable(3);
    t.name = "postos";
    return t;
}

std::string noStationTable(const std::string& path)
{
    return "O arquivo \"" + path + "\" não contém a tabela \"quelvar\".";
}

class Refused : public ::testing::TestWithParam<Untakable> {};

// A file the program cannot take leaves everything as it was, with a message naming the fault.
TEST_P(Refused, fileWithoutTheStationTable)
{
    const Untakable& c = GetParam();
    TempDir dir;
    const std::string path = dir / "quelvar.mdb";
    jet::writeFile(path, jet::Version::Jet4, c.tables);
    const std::string before = bytesOf(path);
    // freeBackupName only proposes a name. The folder check below shows that no backup has been
    // made when the file is refused.
    const auto done = store::access::convertInPlace(path, store::access::freeBackupName(path));
    EXPECT_EQ(done.error, c.message(path));
    EXPECT_EQ(bytesOf(path), before);
    EXPECT_EQ(dir.names(), std::set<std::string>{"quelvar.mdb"});
    // The conversion to a new file must give the same message. It reads the same source, so it
    // depends on the attempt above having left that unchanged.
    EXPECT_EQ(store::access::convert(path, dir / "novo.mdb"), c.message(path));
    EXPECT_EQ(dir.names(), std::set<std::string>{"quelvar.mdb"});
}

INSTANTIATE_TEST_SUITE_P(
    AccessConversion, Refused,
    ::testing::Values(Untakable{"otherTable", {otherTable()}, noStationTable}, Untakable{"noTable", {}, noStationTable},
                      Untakable{"columnMissing", {withoutVazao()},
                                [](const std::string& path) {
                                    return "A tabela \"quelvar\" do arquivo \"" + path + "\" não tem a coluna vazao.";
                                }}),
    [](const auto& row) { return std::string(row.param.name); });

class CutShort : public ::testing::TestWithParam<jet::Version> {};

// libmdb reads a file cut short as far as it can; the conversion must not pass the
// rows it got for the whole table.
TEST_P(CutShort, isRefused)
{
    const jet::Version version = GetParam();
    TempDir dir;
    const std::string path = dir / "quelvar.mdb";
    std::string bytes = jet::write(version, {stationTable(150)});
    const std::size_t page = version == jet::Version::Jet3 ? 2048 : 4096;
    // The bound is 14336 bytes for Jet 3 and 28672 for Jet 4. With data on several pages, losing
    // one costs some of the rows.
    ASSERT_GT(bytes.size(), 7 * page) << "the table must span several data pages";
    // Exactly one whole page is cut off, so the size remains a multiple of the page size. The
    // check for whole pages cannot catch this, and the missing rows have to be noticed by counting
    // them.
    bytes.resize(bytes.size() - page);
    std::ofstream(path, std::ios::binary) << bytes;
    const auto done = store::access::convertInPlace(path, store::access::freeBackupName(path));
    // How many rows libmdb got before the missing page varies with the layout.
    EXPECT_TRUE(done.error.starts_with("O banco do Access \"" + path
                                       + "\" está danificado: a tabela \"quelvar\" tem 150 linhas, mas só "))
        << done.error;
    EXPECT_TRUE(done.error.ends_with(" puderam ser lidas.")) << done.error;
    EXPECT_EQ(bytesOf(path), bytes);
    EXPECT_EQ(dir.names(), std::set<std::string>{"quelvar.mdb"});
}

INSTANTIATE_TEST_SUITE_P(AccessConversion, CutShort, ::testing::Values(jet::Version::Jet3, jet::Version::Jet4),
                         [](const auto& row) { return std::string(row.param == jet::Version::Jet3 ? "jet3" : "jet4"); });

TEST(AccessConversion, convertRefusesAnExistingTarget)
{
    TempDir dir;
    jet::writeFile(dir / "velho.mdb", jet::Version::Jet3, {stationTable(2)});
    std::ofstream(dir / "novo.mdb") << "do usuário";
    const std::string error = store::access::convert(dir / "velho.mdb", dir / "novo.mdb");
    // The slash binds tighter than the plus, so dir / "novo.mdb" becomes a string first and is
    // then joined to the texts around it.
    EXPECT_EQ(error, "O arquivo \"" + dir / "novo.mdb" + "\" já existe; a conversão não o substitui.");
    EXPECT_EQ(bytesOf(dir / "novo.mdb"), "do usuário");
    EXPECT_EQ(dir.names(), (std::set<std::string>{"velho.mdb", "novo.mdb"}));
}

// Runs on each SQLite connection this process opens while it is registered, and lowers the longest
// value allowed on it. Any result other than SQLITE_OK would make the opening itself fail.
int shortTextsOnly(sqlite3* db, const char**, const sqlite3_api_routines*)
{
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 150); // room for the table's definition, not for the long posto
    return SQLITE_OK;
}

// A text the engine refuses to bind would be stored as NULL: the conversion fails
// instead, and no new database appears.
TEST(AccessConversion, aValueTheEngineRefusesIsToldAndNothingIsMade)
{
    TempDir dir;
    jet::TableSpec table = stationTable(3);
    // The column is widened from 20 to 255 so that the Access file can hold the long text. Its 200
    // bytes exceed the limit of 150, and it is in the second of three rows, so the failure comes
    // after one row has been taken.
    table.columns[1].length = 255;
    table.rows[1][1] = std::string(200, 'p');
    jet::writeFile(dir / "velho.mdb", jet::Version::Jet4, {table});
    // The registration holds for the whole process, and the cast is needed because SQLite declares
    // the parameter as a function without arguments.
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&shortTextsOnly));
    const std::string error = store::access::convert(dir / "velho.mdb", dir / "novo.mdb");
    // Undone before the checks, so that no database opened later in this test program gets the
    // short limit.
    sqlite3_reset_auto_extension();
    EXPECT_EQ(error, "Não foi possível gravar o banco novo \"" + dir / "novo.mdb"
                         + "\": um dos valores é longo demais para o banco de dados.");
    EXPECT_EQ(dir.names(), (std::set<std::string>{"velho.mdb"}));
}

// In place: the new database takes the name, the original keeps its bytes under a
// backup name, and a second conversion never overwrites the first backup.
TEST(AccessConversion, inPlaceKeepsEveryOriginal)
{
    TempDir dir;
    const std::string path = dir / "quelvar.mdb";
    jet::writeFile(path, jet::Version::Jet3, {stationTable(150)});
    // The mode is set to 0660 because a usual umask of 022 would give a new file 0644. The
    // comparison of permissions further down thus shows whether the new database took over those
    // of the original.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write);
    const std::string first = bytesOf(path);
    // The suffix goes before the extension. When that name is taken a number follows, as in
    // quelvar-access-2.mdb below.
    EXPECT_EQ(store::access::freeBackupName(path), dir / "quelvar-access.mdb");

    auto done = store::access::convertInPlace(path, store::access::freeBackupName(path));
    ASSERT_EQ(done.error, "");
    EXPECT_EQ(done.backup, dir / "quelvar-access.mdb");
    EXPECT_EQ(bytesOf(done.backup), first);
    EXPECT_EQ(readBack(path).size(), 150u);
    // The name still ends in .mdb, but the content is no longer an Access file, and detect goes by
    // the content.
    EXPECT_EQ(store::access::detect(path), store::access::FileKind::Other);
    EXPECT_EQ(fs::status(path).permissions(), fs::status(done.backup).permissions());

    // An older copy is put back and converted again.
    jet::writeFile(path + ".new", jet::Version::Jet4, {stationTable(4)});
    // rename replaces the converted database at this path, so the second conversion starts from an
    // Access file again while the first backup is still in the folder.
    fs::rename(path + ".new", path);
    const std::string second = bytesOf(path);
    // The name proposed earlier was taken meanwhile: the next free one is used.
    done = store::access::convertInPlace(path, dir / "quelvar-access.mdb");
    ASSERT_EQ(done.error, "");
    EXPECT_EQ(done.backup, dir / "quelvar-access-2.mdb");
    EXPECT_EQ(bytesOf(dir / "quelvar-access.mdb"), first);
    EXPECT_EQ(bytesOf(done.backup), second);
    EXPECT_EQ(readBack(path).size(), 4u);
    EXPECT_EQ(dir.names(), (std::set<std::string>{"quelvar.mdb", "quelvar-access.mdb", "quelvar-access-2.mdb"}));
}

// A full disk midway: the conversion runs in a child process whose files may not grow
// past a few pages; the original must still be at its name, and nothing else left.
TEST(AccessConversion, fullDiskLeavesTheOriginalInPlace)
{
    TempDir dir;
    const std::string path = dir / "quelvar.mdb";
    jet::writeFile(path, jet::Version::Jet4, {stationTable(150)});
    const std::string before = bytesOf(path);

    // The limit on file size belongs to a process, and an ordinary one cannot raise its hard limit
    // again. Setting it in a child keeps it away from the tests that follow.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Writing past the limit raises SIGXFSZ, which kills the process by default. When it is
        // ignored the write fails with an error instead, and the conversion gets the chance to
        // tidy up and report it.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{8192, 8192};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const auto done = store::access::convertInPlace(path, store::access::freeBackupName(path));
        // The message names the user's file, not the hidden one the rows were written to.
        const bool told = done.error == "Não foi possível gravar o banco novo \"" + path
                                            + "\": o disco está cheio.";
        // Shows the actual message when the parent reports exit code 1 or 2. stderr is not
        // buffered, so the text gets out although _exit does not flush the streams.
        std::fprintf(stderr, "%s\n", done.error.c_str());
        ::_exit(done.error.empty() ? 1 : told ? 0 : 2);
    }
    int status = 0;
    // Waiting comes first: the file and the folder may be checked only when the child has finished
    // with them.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the conversion claimed success; 2: the message is not the full-disk one for the user's file";
    EXPECT_EQ(bytesOf(path), before);
    EXPECT_EQ(dir.names(), std::set<std::string>{"quelvar.mdb"});
}

} // namespace

namespace {

// ---- Damaged files -------------------------------------------------------------------

std::string quotedPath(const std::string& path)
{
    // For the expected messages only; arguments to the shell go through quotedArg.
    return "\"" + path + "\"";
}

// Gives nothing when the real file is not installed, and the tests that need it are then skipped
// and do not fail.
std::optional<std::string> realBytes(const char* name)
{
    const std::string file = fixtureFolder() + "/" + name;
    if (!fs::exists(file))
        return std::nullopt;
    return bytesOf(file);
}

// The real Jet 3 file with one byte of its catalogue changed: libmdb follows a
// broken page map and crashes (in mdb_map_find_next).
std::optional<std::string> jet3ByteChanged()
{
    auto bytes = realBytes("jet3-northwind.mdb");
    // Flipping all eight bits changes the byte whatever its value was. Offset 4131 is 2 * 2048 +
    // 35, so it lies in page 2 of the file, counting from 0.
    if (bytes)
        (*bytes)[4131] = static_cast<char>((*bytes)[4131] ^ 0xff);
    return bytes;
}

// The real Jet 4 file cut inside page 36, the rest of that page zeros: a whole number
// of pages, on which libmdb allocates without end (in mdb_kkd_to_props).
std::optional<std::string> jet4CutInPage36Padded()
{
    auto bytes = realBytes("jet4-datetest.mdb");
    if (bytes) {
        // Keeps 36 * 4096 + 2048 = 149504 bytes, then fills up to 37 * 4096 = 151552 with 2048
        // zeros. The first resize has to come first, as it is what removes the real second half of
        // the page.
        bytes->resize(36 * 4096 + 2048);
        bytes->resize(37 * 4096, '\0');
    }
    return bytes;
}

// The same cut without the padding: no whole number of pages.
std::optional<std::string> jet4CutInPage36()
{
    auto bytes = realBytes("jet4-datetest.mdb");
    if (bytes)
        bytes->resize(36 * 4096 + 2048);
    return bytes;
}

// Cut inside page 36 at another place and padded: libmdb dumps pages on standard
// output, which must neither reach the user nor garble what the reader hands over.
std::optional<std::string> jet4PageDumps()
{
    auto bytes = realBytes("jet4-datetest.mdb");
    if (bytes) {
        // 1000 bytes of page 36 remain and 3096 zeros follow. The reader gets through this file,
        // and the message expected for it is that the station table is absent.
        bytes->resize(36 * 4096 + 1000);
        bytes->resize(37 * 4096, '\0');
    }
    return bytes;
}

// 1000 bytes are less than a page of either version, so the last page is left incomplete. The file
// comes from the test writer, so these cases run even where the real ones are missing.
std::optional<std::string> madeCutMidPage(jet::Version version)
{
    std::string bytes = jet::write(version, {stationTable(150)});
    bytes.resize(bytes.size() - 1000);
    return bytes;
}

// The same text is expected whether libmdb crashed or ran away, as the two cases that use it show.
std::string readingStopped(const std::string& path)
{
    return "O arquivo está danificado: a leitura do banco do Access " + quotedPath(path)
        + " foi interrompida por um erro.";
}

// The size in the message is that of the damaged file: for jet4CutInPage36 it is 149504 bytes with
// pages of 4096, which leaves 2048 over.
std::string notWholePages(const std::string& path, std::size_t size, int page)
{
    return "O arquivo está danificado: " + quotedPath(path) + " tem " + std::to_string(size)
        + " bytes, o que não é um número inteiro de páginas do Access (de " + std::to_string(page)
        + " bytes); o arquivo foi cortado?";
}

// Both members are functions: the bytes are fetched only when the case runs, so that a missing
// fixture can be skipped there, and the message needs the path and size known at that point.
struct DamagedCase {
    const char* name;
    std::optional<std::string> (*bytes)();
    std::string (*message)(const std::string& path, std::size_t size);
};

void PrintTo(const DamagedCase& c, std::ostream* out) { *out << c.name; }

// The same cut in page 36 gives two messages. Unpadded, the size gives the file away; padded with
// zeros the size is right, and the fault comes out only in the reading.
const DamagedCase damagedCases[] = {
    {"jet3_byteChanged", jet3ByteChanged, [](const std::string& p, std::size_t) { return readingStopped(p); }},
    {"jet4_cutInPage36_padded", jet4CutInPage36Padded, [](const std::string& p, std::size_t) { return readingStopped(p); }},
    {"jet4_cutInPage36", jet4CutInPage36, [](const std::string& p, std::size_t n) { return notWholePages(p, n, 4096); }},
    {"jet4_pageDumps", jet4PageDumps,
     [](const std::string& p, std::size_t) { return "O arquivo " + quotedPath(p) + " não contém a tabela \"quelvar\"."; }},
    {"jet3_made_cutMidPage", [] { return madeCutMidPage(jet::Version::Jet3); },
     [](const std::string& p, std::size_t n) { return notWholePages(p, n, 2048); }},
    {"jet4_made_cutMidPage", [] { return madeCutMidPage(jet::Version::Jet4); },
     [](const std::string& p, std::size_t n) { return notWholePages(p, n, 4096); }},
};

class DamagedFile : public ::testing::TestWithParam<DamagedCase> {};

// A damaged file is told as such, in place and to a new file; this process lives on,
// prints nothing of libmdb's, and the folder holds only the file, unchanged.
TEST_P(DamagedFile, isToldAndChangesNothing)
{
    const DamagedCase& c = GetParam();
    const std::optional<std::string> bytes = c.bytes();
    if (!bytes)
        GTEST_SKIP() << "no real Access file in " << fixtureFolder();
    TempDir dir;
    const std::string path = dir / "quelvar.mdb";
    std::ofstream(path, std::ios::binary) << *bytes;
    const std::string expected = c.message(path, bytes->size());

    ::testing::internal::CaptureStderr();
    // Three ways into the reader are tried on one file, in place, to a new file and reading alone,
    // and each must report the same fault. Each also needs the file as the one before it found it.
    const auto done = store::access::convertInPlace(path, store::access::freeBackupName(path));
    const std::string toNew = store::access::convert(path, dir / "novo.mdb");
    std::vector<StationRow> rows;
    std::string error;
    const bool read = store::access::readStations(path, rows, error);
    // GoogleTest captures at the file descriptor, so what a child process writes to the inherited
    // stderr counts too, not just this process's own output.
    const std::string printed = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(done.error, expected);
    EXPECT_EQ(toNew, expected);
    EXPECT_FALSE(read);
    EXPECT_EQ(error, expected);
    // Rows read before the fault may not be handed over as if they were the table.
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(printed, "");
    EXPECT_EQ(bytesOf(path), *bytes);
    EXPECT_EQ(dir.names(), std::set<std::string>{"quelvar.mdb"});
}

INSTANTIATE_TEST_SUITE_P(AccessConversion, DamagedFile, ::testing::ValuesIn(damagedCases),
                         [](const auto& row) { return std::string(row.param.name); });

// The other readers go through the same process: the table the runaway allocation
// was found in, and the catalogue of the file libmdb crashed on.
TEST(DamagedFile, tableAndNamesAreToldToo)
{
    const auto runaway = jet4CutInPage36Padded();
    const auto crash = jet3ByteChanged();
    if (!runaway || !crash)
        GTEST_SKIP() << "no real Access file in " << fixtureFolder();
    TempDir dir;
    std::ofstream(dir / "a.mdb", std::ios::binary) << *runaway;
    std::ofstream(dir / "b.mdb", std::ios::binary) << *crash;
    store::access::Table table;
    std::vector<std::string> names;
    std::string error;
    EXPECT_FALSE(store::access::readTable(dir / "a.mdb", "DateTest", table, error));
    EXPECT_EQ(error, readingStopped(dir / "a.mdb"));
    EXPECT_FALSE(store::access::tableNames(dir / "b.mdb", names, error));
    EXPECT_EQ(error, readingStopped(dir / "b.mdb"));
}

// ---- What killed conversions leave behind ------------------------------------------

pid_t deadProcess()
{
    // The child ends at once and is waited for, so its number belongs to no process when it is
    // returned. Without the wait it would remain as a zombie, which the system still counts as
    // existing.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

struct LeftoverCase {
    const char* name;
    // A function, so that the child behind a dead process number is made when the case runs and
    // not while the program starts.
    std::string (*file)();  ///< a name in the folder
    // 0 leaves the time the file was made; any other value moves its last change back by that many
    // hours.
    int hoursOld;
    bool otherOwner;        ///< given to user nobody (root only)
    bool removed;
};

void PrintTo(const LeftoverCase& c, std::ostream* out) { *out << c.name; }

// The names are made of a prefix, a process number and another number, with "-journal" allowed at
// the end. If the process is gone, the file goes at once whatever its age. If it is running, age
// decides: a new file stays and one two hours old goes. The parent of the test serves as a process
// that is surely running. Another user's file stays, and so does any name of another form.
const LeftoverCase leftoverCases[] = {
    {"processGone", [] { return ".quelvar-convert-" + std::to_string(deadProcess()) + "-12345"; }, 0, false, true},
    {"journalOfProcessGone", [] { return ".quelvar-convert-" + std::to_string(deadProcess()) + "-12345-journal"; }, 0,
     false, true},
    {"processRunning_recent", [] { return ".quelvar-convert-" + std::to_string(::getppid()) + "-7"; }, 0, false, false},
    {"processRunning_hourOld", [] { return ".quelvar-convert-" + std::to_string(::getppid()) + "-7"; }, 2, false, true},
    {"otherUsers", [] { return ".quelvar-convert-" + std::to_string(deadProcess()) + "-1"; }, 2, true, false},
    {"notOurName", [] { return std::string(".quelvar-convert-notas"); }, 2, false, false},
    {"nameWithMore", [] { return ".quelvar-convert-" + std::to_string(deadProcess()) + "-1.bak"; }, 2, false, false},
};

class Leftover : public ::testing::TestWithParam<LeftoverCase> {};

// The next conversion in a folder removes what killed conversions of this user left
// there, and nothing else.
TEST_P(Leftover, isRemovedByTheNextConversionWhenStale)
{
    const LeftoverCase& c = GetParam();
    if (c.otherOwner && ::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    TempDir dir;
    const std::string name = c.file();
    const std::string leftover = dir / name;
    std::ofstream(leftover) << "x";
    if (c.otherOwner) {
        ASSERT_EQ(::chown(leftover.c_str(), 65534, 65534), 0);
    }
    if (c.hoursOld) {
        // The time is set after the file is written, because writing would set it to the present
        // again.
        const auto then = fs::last_write_time(leftover) - std::chrono::hours(c.hoursOld);
        fs::last_write_time(leftover, then);
    }
    jet::writeFile(dir / "velho.mdb", jet::Version::Jet4, {stationTable(3)});
    // The clean-up has no call of its own: it happens as part of an ordinary conversion, which
    // must succeed whatever it finds in the folder.
    ASSERT_EQ(store::access::convert(dir / "velho.mdb", dir / "novo.mdb"), "");
    std::set<std::string> expected{"velho.mdb", "novo.mdb"};
    if (!c.removed)
        expected.insert(name);
    EXPECT_EQ(dir.names(), expected);
}

INSTANTIATE_TEST_SUITE_P(AccessConversion, Leftover, ::testing::ValuesIn(leftoverCases),
                         [](const auto& row) { return std::string(row.param.name); });

// A conversion killed while it writes (here by its file-size limit) leaves its hidden
// file; the next one in the folder, in place as the program does it, removes it.
TEST(Leftover, ofAKilledConversionIsRemoved)
{
    TempDir dir;
    const std::string path = dir / "quelvar.mdb";
    jet::writeFile(path, jet::Version::Jet4, {stationTable(150)});
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Unlike in the full-disk test, SIGXFSZ is not ignored here, so the write that passes the
        // limit kills the child before it can remove its file.
        const rlimit limit{8192, 8192};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        store::access::convertInPlace(path, store::access::freeBackupName(path));
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child that got through the conversion would reach _exit and fail this check, so the rest
    // of the test is sure to follow a real kill.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the conversion was to be killed midway";
    const auto left = dir.names();
    // Makes sure there is something to remove; otherwise the last check could pass without proving
    // anything.
    ASSERT_TRUE(std::any_of(left.begin(), left.end(), [](const std::string& n) { return n.starts_with(".quelvar-convert-"); }))
        << "the killed conversion was to leave its file";

    // The child has been waited for, so its process number is gone and its file counts as stale
    // although it is only moments old.
    const auto done = store::access::convertInPlace(path, store::access::freeBackupName(path));
    ASSERT_EQ(done.error, "");
    EXPECT_EQ(dir.names(), (std::set<std::string>{"quelvar.mdb", "quelvar-access.mdb"}));
}

} // namespace

namespace {

// ---- The reader process --------------------------------------------------------------

struct ReaderCase {
    const char* name;
    std::vector<std::string> (*arguments)(const std::string& file);
    std::size_t outputBytes;
    store::access::ReaderRun::Ending ending;
    int exitCode;
};

void PrintTo(const ReaderCase& c, std::ostream* out) { *out << c.name; }

// 1 << 20 is 1048576 bytes, ample for 150 stations, whereas 100 bytes cannot even hold their
// names. The last case passes a command the reader does not know and expects exit code 2, which
// tells a refused call from a finished one.
const ReaderCase readerCases[] = {
    {"reads", [](const std::string& f) { return std::vector<std::string>{"stations", f}; }, 1 << 20,
     store::access::ReaderRun::Ending::Exited, 0},
    {"writesTooMuch", [](const std::string& f) { return std::vector<std::string>{"stations", f}; }, 100,
     store::access::ReaderRun::Ending::OutputLimit, 0},
    {"unknownCommand", [](const std::string& f) { return std::vector<std::string>{"apagar", f}; }, 1 << 20,
     store::access::ReaderRun::Ending::Exited, 2},
};

class Reader : public ::testing::TestWithParam<ReaderCase> {};

// The reader is found from a test program too, and each way it can end is told apart.
TEST_P(Reader, endsAsItShould)
{
    const ReaderCase& c = GetParam();
    TempDir dir;
    jet::writeFile(dir / "a.mdb", jet::Version::Jet4, {stationTable(150)});
    store::access::ReaderLimits limits;
    // Only the limit on output is changed; the others keep their defaults.
    limits.outputBytes = c.outputBytes;
    const store::access::ReaderRun run = store::access::runReader(c.arguments(dir / "a.mdb"), limits);
    // Compared as numbers so that a failure prints readable values, since an enum class has no
    // output operator of its own.
    EXPECT_EQ(static_cast<int>(run.ending), static_cast<int>(c.ending));
    EXPECT_EQ(run.exitCode, c.exitCode);
    // Holds for each ending: even a reader stopped for writing too much may not leave more than
    // the limit in memory.
    EXPECT_LE(run.out.size(), c.outputBytes);
    if (c.ending == store::access::ReaderRun::Ending::Exited && c.exitCode == 0) {
        ASSERT_FALSE(run.out.empty());
        // A complete output ends with the letter Z, so one that broke off early can be told from a
        // whole one. back() needs a text that is not empty, hence the ASSERT before it.
        EXPECT_EQ(run.out.back(), 'Z');
    }
}

INSTANTIATE_TEST_SUITE_P(AccessConversion, Reader, ::testing::ValuesIn(readerCases),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
