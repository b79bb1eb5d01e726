// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/stationcsv.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <random>
#else
#include <csignal>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Exercises creating, importing, exporting and rewriting station data, first by calling the
// store::csv functions directly and then by running the quelvar-db program as a child process.
// Every test makes a TempDir of its own, builds its input there, and looks at the result through
// Reader, a separate read-only SQLite connection, or through readAll. A refusal is usually checked
// in three ways: the exact message or a part of it, a zero count, and a database or folder that
// stayed as it was. Case tables are structs whose name field becomes the test's name; runProgram
// leaves no files of its own behind, so the folder listings stay meaningful.
extern char** environ;
#endif

namespace fs = std::filesystem;

namespace {

constexpr const char* header = "nome,posto,rio,area,vazao\n";

// Fixes the folder's name prefix so that tests can declare a TempDir without arguments; file() and
// entries() come from the base. The base is written with its namespace because the plain name here
// means this class.
class TempDir : public testsupport::TempDir {
public:
    TempDir() : testsupport::TempDir("quelvar-db-test-") {}
};

// Reads in binary mode so that Windows does not turn CRLF into LF and the byte comparisons hold. A
// file that cannot be opened gives an empty string, not an error.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces what the file held. The stream is a temporary, so it is flushed and closed at the end
// of the statement, before the code under test opens the same path.
void writeAll(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

// An independent look into a database file, read-only.
class Reader {
public:
    // Without the create flag, a path that does not exist throws here instead of turning into a
    // new empty database. SQLite reads the file lazily, so one that is no database gets past this
    // point and fails in rows().
    explicit Reader(const std::string& path)
    {
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw std::runtime_error("não abriu " + path);
    }
    ~Reader() { sqlite3_close(m_db); }
    // The object owns the connection; a copy would close the same handle a second time.
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    /// Every cell of a query's result, NULL as nullopt.
    std::vector<std::vector<std::optional<std::string>>> rows(const std::string& sql) const
    {
        // Only the first statement in sql is compiled, so a query must be a single SELECT. Errors
        // in it come out as an exception with SQLite's own text, which GoogleTest reports as a
        // failure.
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        std::vector<std::vector<std::optional<std::string>>> out;
        while (sqlite3_step(st) == SQLITE_ROW) {
            // The reference is good until the next emplace_back on out may move the rows, so it is
            // used within this pass alone.
            auto& row = out.emplace_back();
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                // NULL is told apart before the text is asked for, since SQLite gives a null
                // pointer for it. Other values arrive as SQLite writes them: 868 in a REAL column
                // reads "868.0", which is why the expected tables below spell whole numbers that
                // way. The byte count keeps text that holds a NUL character whole.
                if (sqlite3_column_type(st, c) == SQLITE_NULL)
                    row.emplace_back();
                else
                    row.emplace_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                                 sqlite3_column_bytes(st, c)));
            }
        }
        sqlite3_finalize(st);
        return out;
    }

    // For queries with one cell. A result without rows makes at() throw, so an empty answer cannot
    // pass for a value, and SQL NULL comes back as the word NULL.
    std::string value(const std::string& sql) const { return rows(sql).at(0).at(0).value_or("NULL"); }
    int count() const { return std::stoi(value("SELECT count(*) FROM quelvar")); }

private:
    sqlite3* m_db = nullptr;
};

// Returns void because the ASSERT macros leave the function with a bare return. For the same
// reason a failure here ends this helper and marks the test as failed, but does not stop the
// caller.
void execute(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    // Plain sqlite3_open creates the file when it is absent. Tests that need a table of another
    // shape rely on this and give a new path with a CREATE TABLE.
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    // The text belongs to SQLite and is null on success, so it is copied before it is freed. The
    // handle is closed before the result is asserted, so a failing statement does not leave the
    // file open for the rest of the test.
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

// Throws where a test would assert, since ASSERT cannot be used in a function that returns a
// value. The file name is fixed and createDatabase refuses an existing file, so a folder can be
// given to this helper once.
std::string createdDatabase(const TempDir& dir)
{
    const std::string path = dir.file("quelvar.mdb");
    const std::string error = store::csv::createDatabase(path);
    if (!error.empty())
        throw std::runtime_error(error);
    return path;
}

TEST(CreateDatabase, MakesTheStationTableWithoutKeyAndWithAnIndexOnNome)
{
    TempDir dir;
    const std::string path = dir.file("quelvar.mdb");
    // The store::csv functions report through text: an empty string means success, anything else
    // is the message for the user.
    ASSERT_EQ(store::csv::createDatabase(path), "");
    EXPECT_EQ(dir.entries(), std::set<std::string>{"quelvar.mdb"}); // no temporary left behind

    Reader db(path);
    using Cell = std::optional<std::string>;
    const std::vector<std::vector<Cell>> expected = {
        {"nome", "TEXT", "0"}, {"posto", "TEXT", "0"}, {"rio", "TEXT", "0"},
        {"area", "REAL", "0"}, {"vazao", "REAL", "0"}};
    // pk is 0 for a column outside the primary key, so five zeros show that the table has none.
    EXPECT_EQ(db.rows("SELECT name, type, pk FROM pragma_table_info('quelvar')"), expected);
    // Joins the list of indexes with the columns of each, giving one row per indexed column. A
    // single row "nome" therefore means one index over one column.
    EXPECT_EQ(db.rows("SELECT ii.name FROM pragma_index_list('quelvar') il, pragma_index_info(il.name) ii"),
              (std::vector<std::vector<Cell>>{{"nome"}}));
    EXPECT_EQ(db.count(), 0);

    // The program tells rows apart by rowid only: identical rows must be accepted.
    execute(path, "INSERT INTO quelvar VALUES ('a', 'p', 'r', 1, 2); INSERT INTO quelvar VALUES ('a', 'p', 'r', 1, 2);");
    EXPECT_EQ(Reader(path).count(), 2);
}

// Something that already sits at the path where a database is to be created. make receives the
// folder as well as the path, since the link needs a second name to point at and the database case
// goes through createdDatabase.
struct Occupant {
    const char* name;
    const char* file;
    std::function<void(const TempDir&, const std::string& path)> make;
};

// GoogleTest finds this by the argument's type, so it has to be in the same namespace as the
// struct. Without it a failing case would be printed as the raw bytes of the struct. The PrintTo
// functions further down serve the same end.
void PrintTo(const Occupant& c, std::ostream* out) { *out << c.name; }

class ExistingPath : public testing::TestWithParam<Occupant> {};

TEST_P(ExistingPath, CreateDatabaseNeverReplacesIt)
{
    TempDir dir;
    const std::string path = dir.file(GetParam().file);
    try {
        // Runs inside the try because creating a symbolic link can be refused by the system; the
        // case is then skipped instead of failing.
        GetParam().make(dir, path);
    } catch (const fs::filesystem_error& e) { // symbolic links, under Wine
        GTEST_SKIP() << "cannot be made here: " << e.what();
    }
    // is_regular_file follows links, so the folder and the dangling link both take the empty
    // string. For those two the proof lies in the folder listing and in the check for "nada".
    const std::string bytes = fs::is_regular_file(path) ? readAll(path) : std::string();
    const std::set<std::string> before = dir.entries();

    EXPECT_EQ(store::csv::createDatabase(path), "o arquivo \"" + path + "\" já existe; nada foi alterado");
    EXPECT_EQ(fs::is_regular_file(path) ? readAll(path) : std::string(), bytes);
    // "nada" is where the dangling link points. Opening the path for writing would follow the link
    // and create this file, so its absence shows that the link itself counted as something
    // existing.
    EXPECT_FALSE(fs::exists(dir.file("nada")));
    EXPECT_EQ(dir.entries(), before);
}

// The link is the case that a simple test for existence gets wrong, since following it finds
// nothing. The database case holds a row so that putting a fresh empty database in its place would
// show in the bytes.
INSTANTIATE_TEST_SUITE_P(
    CreateDatabase, ExistingPath,
    testing::Values(
        Occupant{"TextFile", "texto.mdb", [](const TempDir&, const std::string& path) { writeAll(path, "dados preciosos"); }},
        Occupant{"StationDatabase", "quelvar.mdb",
                 [](const TempDir& dir, const std::string& path) {
                     // Ties the case's file name to the one createdDatabase uses. If either
                     // changed alone, the database would be made next to the path under test and
                     // the case would check nothing.
                     ASSERT_EQ(createdDatabase(dir), path);
                     execute(path, "INSERT INTO quelvar VALUES ('x', 'p', 'r', 1, 2)");
                 }},
        Occupant{"DanglingLink", "link.mdb",
                 [](const TempDir& dir, const std::string& path) { fs::create_symlink(dir.file("nada"), path); }},
        Occupant{"Folder", "pasta.mdb", [](const TempDir&, const std::string& path) { fs::create_directory(path); }}),
    [](const testing::TestParamInfo<Occupant>& row) { return std::string(row.param.name); });

// A folder named as Brazilian users name theirs (C:\Users\João\...): the UTF-8 name is the
// folder's, on Windows too, where the C library's code page is not UTF-8.
TEST(CreateDatabase, InAFolderWithAccents)
{
    TempDir dir;
    const std::string folder = dir.file("São João");
    // Copying the bytes into a u8string makes fs::path take them as UTF-8 on each platform. Given
    // as a std::string they would be read in the system's narrow encoding and the folder could get
    // another name.
    fs::create_directory(fs::path(std::u8string(folder.begin(), folder.end())));
    const std::string path = folder + "/quelvar.mdb";
    ASSERT_EQ(store::csv::createDatabase(path), "");
    Reader db(path);
    EXPECT_EQ(db.value("SELECT count(*) FROM quelvar"), "0");
}

TEST(CreateDatabase, FailsInAMissingFolderAndLeavesNothing)
{
    TempDir dir;
    // The message names the folder, not the database, because the folder is what the user has to
    // mend.
    EXPECT_EQ(store::csv::createDatabase(dir.file("falta/quelvar.mdb")),
              "não foi possível criar o banco em \"" + dir.file("falta") + "\": a pasta não existe");
    EXPECT_EQ(store::csv::createDatabase(""), "caminho do banco inválido: \"\"");
    EXPECT_TRUE(dir.entries().empty());
}

TEST(ImportStations, SampleIsAPlausibleStationSet)
{
    TempDir dir;
    const std::string path = createdDatabase(dir);
    const store::csv::ImportResult result = store::csv::importStations(path, readAll(QUELVAR_SAMPLE_CSV));
    ASSERT_EQ(result.error, "");
    EXPECT_TRUE(result.warnings.empty());
    EXPECT_GE(result.imported, 10u);

    Reader db(path);
    // The count the import claims is held against the rows actually in the table, so neither can
    // be wrong unnoticed.
    EXPECT_EQ(db.count(), static_cast<int>(result.imported));
    // DISTINCT folds equal names, so the lone "exemplo" means that no row of the sample belongs to
    // another set.
    EXPECT_EQ(db.value("SELECT group_concat(DISTINCT nome) FROM quelvar"), "exemplo");
    // As many different posto values as rows: no station name occurs twice in the sample.
    EXPECT_EQ(db.value("SELECT count(DISTINCT posto) FROM quelvar"), std::to_string(result.imported));
    // typeof also gives 'null' and 'text', so one comparison catches an empty number and a number
    // stored as text.
    EXPECT_EQ(db.value("SELECT count(*) FROM quelvar WHERE typeof(area) <> 'real' OR typeof(vazao) <> 'real'"
                       " OR posto = '' OR rio = ''"),
              "0");

    // Drainage areas across the range the chart is made for, specific discharge
    // q = Q·1000/A within 5 to 200 l/s.km², falling with the area as a power law.
    double sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0;
    // The starting values lie outside any plausible area, so the first row sets both limits.
    double minArea = 1e300, maxArea = 0;
    const auto rows = db.rows("SELECT area, vazao FROM quelvar");
    for (const auto& row : rows) {
        const double area = std::stod(*row[0]), flow = std::stod(*row[1]);
        // Cubic metres become litres with the factor 1000. A station with 20.7 m³/s over 243 km²
        // has 20.7 × 1000 / 243, about 85.2 l/s.km², well inside the limits checked next.
        const double q = flow * 1000 / area;
        EXPECT_GE(q, 5);
        EXPECT_LE(q, 200);
        minArea = std::min(minArea, area);
        maxArea = std::max(maxArea, area);
        // A power law q = k·A^b is a straight line in logarithms, ln q = ln k + b·ln A. The five
        // sums below are what a least-squares line through these points needs.
        const double x = std::log(area), y = std::log(q);
        sx += x, sy += y, sxx += x * x, sxy += x * y, syy += y * y;
    }
    // The three limits make the areas span at least two powers of ten, from 100 or less to 10000
    // or more, which gives the fitted slope something to stand on.
    EXPECT_LE(minArea, 100);
    EXPECT_GE(maxArea, 10000);
    EXPECT_LE(maxArea, 25000);
    const double n = static_cast<double>(rows.size());
    // The slope is the exponent b. With b = -0.5, an area ten times larger has 10^-0.5, about
    // 0.32, of the specific discharge; the limits -0.2 and -0.8 allow between about 0.63 and 0.16.
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    // The correlation of the same points. Its square is the share of the spread in ln q that the
    // line explains, so the two limits on it ask for a clear trend that still has some scatter.
    const double r = (n * sxy - sx * sy) / std::sqrt((n * sxx - sx * sx) * (n * syy - sy * sy));
    EXPECT_LT(slope, -0.2);
    EXPECT_GT(slope, -0.8);
    EXPECT_GT(r * r, 0.9);
    EXPECT_LT(r * r, 0.999); // scattered about the curve, not on it

    // A second import adds the same rows again: the table has no key.
    ASSERT_EQ(store::csv::importStations(path, readAll(QUELVAR_SAMPLE_CSV)).error, "");
    EXPECT_EQ(Reader(path).count(), 2 * static_cast<int>(result.imported));
}

// The two things that can vary around the same rows: what stands before the header and what ends
// each line.
struct Framing {
    const char* name;
    std::string bom, eol;
};

void PrintTo(const Framing& c, std::ostream* out) { *out << c.name; }

class ImportFraming : public testing::TestWithParam<Framing> {};

TEST_P(ImportFraming, ReadsQuotesBreaksAndByteOrderMark)
{
    // Each row covers another rule of quoting: a comma inside quotes, a doubled quote that stands
    // for one, a line break inside quotes, and a quoted empty text. The last row also has
    // exponents, so 1.5e3 must come out as 1500 and 0.25e-0 as 0.25.
    const std::vector<std::string> lines = {
        "nome,posto,rio,area,vazao",
        "teste,\"Barra do Ribeirão, jusante\",\"Rio \"\"Claro\"\"\",868,38.7",
        "teste,\"Ponte\nVelha\",Córrego da Onça,52.4,8.58",
        "\"teste\",Salto,\"\",1.5e3,0.25e-0",
    };
    const std::vector<std::vector<std::optional<std::string>>> expected = {
        {"teste", "Barra do Ribeirão, jusante", "Rio \"Claro\"", "868.0", "38.7"},
        {"teste", "Ponte\nVelha", "Córrego da Onça", "52.4", "8.58"},
        {"teste", "Salto", "", "1500.0", "0.25"},
    };
    const std::string& eol = GetParam().eol;
    std::string csv = GetParam().bom;
    for (const std::string& line : lines) {
        std::string l = line;
        // The search goes on two characters past the match. In the third line the break is at
        // position 12, and after the replacement the "\n" is at 13; starting again there would
        // find it once more and never end.
        if (eol == "\r\n") // line breaks inside quotes follow the file's
            for (std::size_t at = l.find('\n'); at != std::string::npos; at = l.find('\n', at + 2))
                l.replace(at, 1, "\r\n");
        csv += l + eol;
    }
    TempDir dir;
    const std::string path = createdDatabase(dir);
    const store::csv::ImportResult result = store::csv::importStations(path, csv);
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.imported, 3u);
    // Breaks inside quotes are folded back to "\n" for the CRLF cases, so one expected table
    // serves all four. Each replacement takes away one pair, so the search can start from the
    // front of the cell each time and still end.
    auto rows = Reader(path).rows("SELECT nome, posto, rio, area, vazao FROM quelvar ORDER BY rowid");
    if (eol == "\r\n")
        for (auto& row : rows)
            for (auto& cell : row)
                if (cell)
                    for (std::size_t at; (at = cell->find("\r\n")) != std::string::npos;)
                        cell->replace(at, 2, "\n");
    EXPECT_EQ(rows, expected);
}

// Both line ends with and without the UTF-8 byte order mark. If the mark were taken as part of the
// first column name, the header would not be recognised.
INSTANTIATE_TEST_SUITE_P(ImportStations, ImportFraming,
                         testing::Values(Framing{"Lf", "", "\n"}, Framing{"Crlf", "", "\r\n"},
                                         Framing{"ByteOrderMarkLf", "\xEF\xBB\xBF", "\n"},
                                         Framing{"ByteOrderMarkCrlf", "\xEF\xBB\xBF", "\r\n"}),
                         [](const testing::TestParamInfo<Framing>& row) { return std::string(row.param.name); });

// The quotes carry meaning here: in a text column nothing between two commas is NULL, while "" is
// an empty text. In a number column both are NULL, as are blanks alone.
TEST(ImportStations, EmptyFieldsAreNullAndQuotedEmptyTextIsText)
{
    TempDir dir;
    const std::string path = createdDatabase(dir);
    // The last row is four commas and nothing else. It has five fields, so it counts as a row of
    // NULLs and not as a blank line to be skipped.
    const std::string csv = std::string(header)
        + "a,sem área,r,,12.5\n"
          "a,sem vazão,r,100,\n"
          "a,nada,,  ,\"\"\n"
          "\"\",\"\",\"\",,\n"
          ",,,,\n";
    ASSERT_EQ(store::csv::importStations(path, csv).error, "");
    using Cell = std::optional<std::string>;
    const std::vector<std::vector<Cell>> expected = {
        {"text", "text", "text", "null", "real"},
        {"text", "text", "text", "real", "null"},
        {"text", "text", "null", "null", "null"},
        {"text", "text", "text", "null", "null"},
        {"null", "null", "null", "null", "null"},
    };
    // typeof is asked instead of the values because an empty text and a NULL are the difference
    // under test, and it also shows that the numbers were stored as real.
    EXPECT_EQ(Reader(path).rows("SELECT typeof(nome), typeof(posto), typeof(rio), typeof(area), typeof(vazao)"
                                " FROM quelvar ORDER BY rowid"),
              expected);
}

struct Refused {
    const char* name;
    std::string csv;
    // A part is enough, so a case can pin the line and the column without repeating the advice
    // that may follow in the message.
    std::string mention; // expected in the message
};

void PrintTo(const Refused& c, std::ostream* out) { *out << c.name; }

class ImportRefuses : public testing::TestWithParam<Refused> {};

TEST_P(ImportRefuses, WithTheLineAndImportsNothing)
{
    TempDir dir;
    const std::string path = createdDatabase(dir);
    // Gives the refused import something to lose. The bytes are taken after this insert, so the
    // later comparison covers the row as well as the table.
    execute(path, "INSERT INTO quelvar VALUES ('antes', 'p', 'r', 1, 2)");
    const std::string bytes = readAll(path);

    const store::csv::ImportResult result = store::csv::importStations(path, GetParam().csv);
    EXPECT_NE(result.error.find(GetParam().mention), std::string::npos) << result.error;
    EXPECT_EQ(result.imported, 0u);
    // Stricter than counting rows: it also fails if the import wrote and then undid its work in a
    // way that leaves other bytes in the file.
    EXPECT_EQ(readAll(path), bytes);
    EXPECT_EQ(Reader(path).count(), 1);
}

const std::string goodRows = "exemplo,Ponte Alta,Rio Claro,243,20.7\nexemplo,Passo Raso,Rio Verde,1432,43.1\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, ImportRefuses,
    testing::Values(
        Refused{"EmptyFile", "", "vazio"},
        Refused{"NoHeader", goodRows, "linha 1: cabeçalho"},
        Refused{"HeaderOutOfOrder", "nome,posto,rio,vazao,area\n" + goodRows, "linha 1: cabeçalho"},
        Refused{"HeaderMissingColumn", "nome,posto,rio,area\n" + goodRows, "linha 1: cabeçalho"},
        Refused{"HeaderExtraColumn", "nome,posto,rio,area,vazao,obs\n" + goodRows, "linha 1: cabeçalho"},
        Refused{"HeaderOtherWords", "Conjunto;Estação;Rio;Área;Vazão\n" + goodRows, "linha 1: cabeçalho"},
        Refused{"CommaDecimalArea", header + goodRows + "exemplo,Salto,Rio Turvo,\"4351,5\",87.5\n",
                "linha 4: valor inválido na coluna area"},
        Refused{"GroupOutOfPlaceUnderDecimalComma",
                "nome;posto;rio;area;vazao\nexemplo;Salto;Rio Turvo;52,4;1\nexemplo;Ponte;Rio Turvo;1.43;1\n",
                "linha 3: valor inválido na coluna area: \"1.43\" (use vírgula para os decimais"},
        Refused{"DotAfterCommaDecided",
                "nome;posto;rio;area;vazao\nexemplo;Salto;Rio Turvo;52,4;1\nexemplo;Ponte;Rio Turvo;12;8.5\n",
                "linha 3: valor inválido na coluna vazao"},
        Refused{"CommaAfterDotDecided", "nome\tposto\trio\tarea\tvazao\nx\ty\tz\t52.4\t1\nx\ty\tz\t1\t2,5\n",
                "linha 3: valor inválido na coluna vazao"},
        Refused{"OnlyNumbersThatReadBothWays", header + std::string("x,y,z,12,2\nx,y,z,\"1.432\",2\n"),
                "linha 3, coluna area: não há como saber"},
        Refused{"FieldsSplitByTheDetectedDelimiter", "nome;posto;rio;area;vazao\nx;y,z;1;2\n",
                "linha 2: 4 campos; esperados 5 (nome;posto;rio;area;vazao)"},
        Refused{"WordInVazao", header + goodRows + "exemplo,Salto,Rio Turvo,4351,muito\n",
                "linha 4: valor inválido na coluna vazao"},
        Refused{"NegativeArea", header + goodRows + "exemplo,Salto,Rio Turvo,-4351,87.5\n",
                "linha 4: valor negativo na coluna area"},
        Refused{"NegativeVazao", header + goodRows + "exemplo,Salto,Rio Turvo,4351,-0.5\n",
                "linha 4: valor negativo na coluna vazao"},
        Refused{"BadNumberAfterQuotedBreak", header + std::string("x,\"a\nb\",r,1,2\nx,c,r,1,2x\n"),
                "linha 4: valor inválido"},
        Refused{"TooFewColumns", header + goodRows + "exemplo,Salto,Rio Turvo,4351\n", "linha 4: 4 campos"},
        Refused{"TooManyColumns", header + std::string("exemplo,Salto,Rio Turvo,4351,87.5,\n") + goodRows,
                "linha 2: 6 campos"},
        Refused{"BlankLineIsNoRowButLineCountsOn", header + std::string("\n\nx,y\n"), "linha 4: 2 campos"},
        Refused{"UnclosedQuote", header + goodRows + "exemplo,\"Salto,Rio Turvo,4351,87.5\n", "linha 4: aspas"},
        Refused{"NeitherUtf8NorWindows1252", header + goodRows + "exemplo,S\xE3o\x81,Rio,1,2\n",
                "linha 4: o texto não está em UTF-8 nem em Windows-1252"}),
    [](const testing::TestParamInfo<Refused>& row) { return std::string(row.param.name); });

/// A file with two faults: the one the user is told is the one a reading of the whole
/// file finds (its characters, then its quotes), never a fault of a row before it, and
/// whatever the rows before it did to the database is undone.
struct FirstFault {
    const char* name;
    std::string csv;
    // Left empty, the import works out the separators by itself; one case gives them, to show that
    // the order of the checks does not hang on that detection.
    store::csv::ImportOptions options;
    const char* schema; // of the database's table; the program's own when null
    std::string error;  // the whole message
};

void PrintTo(const FirstFault& c, std::ostream* out) { *out << c.name; }

class ImportNamesTheFault : public testing::TestWithParam<FirstFault> {};

// Runs the same content through the text import and the file import and expects one answer from
// both.
TEST_P(ImportNamesTheFault, ThatTheWholeFileShows)
{
    const FirstFault& c = GetParam();
    TempDir dir;
    std::string path;
    if (c.schema) {
        path = dir.file("regras.mdb");
        execute(path, c.schema);
    } else {
        path = createdDatabase(dir);
    }
    // Names the columns and goes in before the bytes are taken, so the database holds one known
    // row whichever table the case uses.
    execute(path, "INSERT INTO quelvar (nome, posto, rio, area, vazao) VALUES ('antes', 'p', 'r', 1, 2)");
    const std::string bytes = readAll(path);

    const std::string csvPath = dir.file("postos.csv");
    writeAll(csvPath, c.csv);
    // The braces are evaluated in full before the loop starts, so both imports have already run
    // when the first result is checked. The second one therefore also works on the database as the
    // first one left it.
    for (const store::csv::ImportResult& result :
         {store::csv::importStations(path, c.csv, c.options), store::csv::importStationsFromFile(path, csvPath, c.options)}) {
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.imported, 0u);
        EXPECT_EQ(readAll(path), bytes);
    }
    EXPECT_EQ(Reader(path).count(), 1);
}

const std::string badRow = "exemplo,Salto,Rio Turvo,muito,87.5\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, ImportNamesTheFault,
    testing::Values(
        FirstFault{"NulInAQuotedText", header + goodRows + "exemplo,\"Sal" + std::string(1, '\0') + "to\",Rio,1,2\n", {},
                   nullptr, "linha 4: caractere nulo no texto"},
        FirstFault{"BadRowThenUnclosedQuote", header + badRow + goodRows + "exemplo,\"Salto,Rio Turvo,4351,87.5\n", {},
                   nullptr, "linha 5: aspas abertas e não fechadas"},
        FirstFault{"BadRowThenQuoteInAField", header + badRow + "exemplo,Sal\"to,Rio,1,2\n", {}, nullptr,
                   "linha 3: aspas no meio de um campo sem aspas"},
        FirstFault{"BadRowThenNul", header + badRow + "exemplo,Sal" + std::string(1, '\0') + "to,Rio,1,2\n", {}, nullptr,
                   "linha 3: caractere nulo no texto"},
        FirstFault{"BadRowThenBrokenUtf8", header + badRow + "São Bento,Salto,Rio,1,2\nexemplo,S\xE3o,Rio,1,2\n", {},
                   nullptr,
                   "linha 4: o arquivo está em UTF-8, mas tem bytes que não são UTF-8, o primeiro nesta linha; "
                   "corrija-os ou salve o arquivo de novo em UTF-8"},
        FirstFault{"SeparatorsGivenThenUnclosedQuote",
                   "nome;posto;rio;area;vazao\nexemplo;Salto;Rio;muito;1\nexemplo;\"Salto;Rio;1;2\n",
                   store::csv::ImportOptions{';', ',', {}}, nullptr, "linha 3: aspas abertas e não fechadas"},
        FirstFault{"RowTheFileRefusesThenUnclosedQuote", header + std::string("a,b,c,10.5,1\na,d,e,5000,1\na,\"f,g,20,1\n"), {},
                   "CREATE TABLE quelvar (nome TEXT, posto TEXT, rio TEXT, area REAL CHECK (area < 1000), vazao REAL);",
                   "linha 4: aspas abertas e não fechadas"}),
    [](const testing::TestParamInfo<FirstFault>& row) { return std::string(row.param.name); });

#ifndef _WIN32
// A disk that takes no more: the import runs in a child process whose files may not grow
// past the database's size and a page. The user reads the words the program uses for a
// full disk, and the database keeps its bytes.
TEST(ImportStations, AFullDiskIsToldAsSuchAndWritesNothing)
{
    TempDir dir;
    const std::string path = createdDatabase(dir);
    const std::string bytes = readAll(path);
    std::string csv = header;
    // The shortest of these rows is 35 bytes, so the text is at least 70,000 bytes long. That is
    // far beyond the 4096 bytes the file may grow by, so the import is bound to meet the limit.
    for (int i = 0; i < 2000; ++i)
        csv += "exemplo,Posto " + std::to_string(i) + ",Rio Claro," + std::to_string(i) + ".5,20.7\n";

    // The limit applies to a whole process and its hard part cannot be raised again without
    // privilege, so it is set in a child and the tests that follow are not affected.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal ends the process when a file passes its limit. Ignored, the write
        // fails with an error instead, which is what the import must handle.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlim_t size = static_cast<rlim_t>(bytes.size()) + 4096;
        const rlimit limit{size, size};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The child makes no assertions. It turns the outcome into an exit code for the parent and
        // leaves through _exit, so it runs no destructors and does not write out buffers copied
        // from the parent.
        const store::csv::ImportResult result = store::csv::importStations(path, csv);
        std::fprintf(stderr, "%s\n", result.error.c_str());
        ::_exit(result.error.empty() ? 1 : result.error == "erro do SQLite; nada foi importado: o disco está cheio" ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit code, so this is settled before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the import claimed success; 2: the message is not the full-disk one";
    EXPECT_EQ(readAll(path), bytes);
    // The listing shows that no journal or other helper file of the failed import stays beside the
    // database.
    EXPECT_EQ(dir.entries(), std::set<std::string>{"quelvar.mdb"});
}
#endif

TEST(ImportStations, AFaultOfTheFileIsToldBeforeAMissingDatabase)
{
    TempDir dir;
    const std::string path = dir.file("quelvar.mdb");
    const store::csv::ImportResult result
        = store::csv::importStations(path, header + goodRows + "exemplo,\"Salto,Rio Turvo,4351,87.5\n");
    EXPECT_EQ(result.error, "linha 4: aspas abertas e não fechadas");
    EXPECT_TRUE(dir.entries().empty());
}

/// A file of many pieces (the import reads a quarter of a megabyte at a time): Windows-1252
/// accents, quoted fields with line breaks and a decimal comma that only its last row shows.
std::string manyPieces(std::size_t rows)
{
    // Builds rows + 1 station rows. The numbers in the loop are whole, so nothing before the last
    // row shows the decimal sign, and the accents are single bytes. The index modulo 7 gives seven
    // set names with a capital; the last row writes one of them in lower case.
    std::string csv = "Nome;Posto;Rio;\xC1rea;Vaz\xE3o\r\n";
    for (std::size_t i = 0; i < rows; ++i)
        csv += "Conjunto " + std::to_string(i % 7) + ";\"Posto\r\n" + std::to_string(i) + "\";S\xE3o Jo\xE3o;" + std::to_string(i)
            + ";" + std::to_string(i % 100) + "\r\n";
    return csv + "conjunto 0;fim;;1,5;2\r\n";
}

TEST(ImportStationsFromFile, ReadsAFileOfManyPiecesAsTheWholeBytes)
{
    TempDir dir;
    const std::string csv = manyPieces(40000);
    // 3 << 18 is 786,432 bytes, three pieces of a quarter of a megabyte. A loop row has at least
    // 36 bytes, so 40,000 of them come to over 1.4 million; the check guards the test's purpose if
    // the rows are ever made shorter.
    ASSERT_GT(csv.size(), 3u << 18);
    writeAll(dir.file("postos.csv"), csv);
    // Two databases, one filled from the file in pieces and one from the text in memory, so that
    // the second serves as the reference for the first.
    const std::string streamed = dir.file("streamed.mdb"), whole = dir.file("whole.mdb");
    ASSERT_EQ(store::csv::createDatabase(streamed), "");
    ASSERT_EQ(store::csv::createDatabase(whole), "");

    const store::csv::ImportResult in = store::csv::importStationsFromFile(streamed, dir.file("postos.csv"));
    ASSERT_EQ(in.error, "");
    const store::csv::ImportResult reference = store::csv::importStations(whole, csv);
    ASSERT_EQ(reference.error, "");
    EXPECT_EQ(in.imported, 40001u);
    EXPECT_EQ(in.encoding, store::csv::Encoding::Windows1252);
    EXPECT_EQ(in.dialect.delimiter, ';');
    EXPECT_EQ(in.dialect.decimal, ',');
    EXPECT_EQ(in.loweredRows, 40000u); // not the last, written in lower case
    // "Conjunto 0" to "Conjunto 6". The list holds different names, however many of the 40,000
    // rows carry each.
    EXPECT_EQ(in.loweredNames.size(), 7u);
    const std::string all = "SELECT nome, posto, rio, area, vazao FROM quelvar ORDER BY rowid";
    const auto rows = Reader(streamed).rows(all);
    EXPECT_EQ(rows, Reader(whole).rows(all));
    ASSERT_EQ(rows.size(), 40001u);
    // Rows count from zero here, so this is the last one of the loop: 39999 modulo 7 is 1 and
    // modulo 100 is 99. The CRLF inside the quotes is kept as the file has it, and the accents
    // have become UTF-8.
    EXPECT_EQ(rows[39999], (std::vector<std::optional<std::string>>{"conjunto 1", "Posto\r\n39999", "São João", "39999.0", "99.0"}));
    // The 1,5 that settled the decimal comma for the whole file.
    EXPECT_EQ(rows.back()[3], "1.5");
}

TEST(ImportStationsFromFile, ABadRowAtTheEndOfABigFileWritesNothingAndNamesItsLine)
{
    TempDir dir;
    const std::string path = createdDatabase(dir);
    // Two rows from an earlier import, so that the count at the end shows that the failed one took
    // nothing away and added nothing.
    ASSERT_EQ(store::csv::importStations(path, header + goodRows).error, "");
    writeAll(dir.file("postos.csv"), manyPieces(40000) + "x;y;z;-3;1\r\n");
    const store::csv::ImportResult in = store::csv::importStationsFromFile(path, dir.file("postos.csv"));
    // The header is line 1, each station row takes two lines, then the row of "fim".
    EXPECT_EQ(in.error, "linha 80003: valor negativo na coluna area: \"-3\"");
    EXPECT_EQ(in.imported, 0u);
    EXPECT_EQ(Reader(path).count(), 2);
}

struct StrayBytes {
    const char* name;
    std::string csv;
    std::string error;
};

void PrintTo(const StrayBytes& c, std::ostream* out) { *out << c.name; }

// Rows of plain ASCII over several pieces of the file, between the lines that matter.
std::string asciiRows(int count)
{
    // One line per row and plain ASCII throughout, so the rows say nothing about the encoding and
    // a case's line number is simply their count plus the lines around them.
    std::string rows;
    for (int i = 0; i < count; ++i)
        rows += "s,posto " + std::to_string(i) + ",rio,1,2\n";
    return rows;
}

class StreamedStrayBytes : public testing::TestWithParam<StrayBytes> {};

TEST_P(StreamedStrayBytes, AreJudgedOverTheWholeFileAndTheFirstBadLineNamed)
{
    const StrayBytes& c = GetParam();
    // The point of these cases is lost if the two lines that matter fall into the same piece. A
    // row has at least 18 bytes, so 60,000 rows give more than a million, above the 786,432 asked
    // for.
    ASSERT_GT(c.csv.size(), 3u << 18);
    TempDir dir;
    const std::string path = createdDatabase(dir);
    writeAll(dir.file("postos.csv"), c.csv);
    const store::csv::ImportResult in = store::csv::importStationsFromFile(path, dir.file("postos.csv"));
    EXPECT_EQ(in.error, c.error);
    EXPECT_EQ(in.imported, 0u);
    EXPECT_EQ(Reader(path).count(), 0);
    // The file read whole is judged the same.
    EXPECT_EQ(store::csv::importStations(path, c.csv).error, c.error);
}

// The text that follows the line number, shared by the two cases where the file counts as UTF-8.
const std::string strayInUtf8 = "o arquivo está em UTF-8, mas tem bytes que não são UTF-8, o primeiro nesta linha; "
                                "corrija-os ou salve o arquivo de novo em UTF-8";

// One valid UTF-8 letter anywhere makes the file UTF-8, even when it comes after the bad byte, so
// the verdict has to wait for the end of the file. With the header, one line and 60,000 rows, the
// closing line is 60003. The second case has bad bytes there and on the line after it, and the
// earlier one is named.
INSTANTIATE_TEST_SUITE_P(
    ImportStationsFromFile, StreamedStrayBytes,
    testing::Values(
        // The UTF-8 letter comes pieces after the first bad byte: still UTF-8, line 2 named.
        StrayBytes{"Utf8LettersOnlyPiecesAfterTheBadByte",
                   header + std::string("s,S\xE3o,,1,1\n") + asciiRows(60000) + "s,\xC3\x81gua,,2,2\n",
                   "linha 2: " + strayInUtf8},
        StrayBytes{"BadByteOnlyPiecesAfterTheUtf8Letters",
                   header + std::string("s,\xC3\x81gua,,2,2\n") + asciiRows(60000) + "s,S\xE3o,,1,1\n" + "s,S\xE3o,,1,1\n",
                   "linha 60003: " + strayInUtf8},
        // No UTF-8 letter anywhere: Windows-1252, whose undefined byte is named.
        StrayBytes{"Windows1252WithAnUndefinedByteAtTheEnd",
                   header + std::string("s,S\xE3o,,1,1\n") + asciiRows(60000) + "s,\x81,,1,1\n",
                   "linha 60003: o texto não está em UTF-8 nem em Windows-1252"}),
    [](const testing::TestParamInfo<StrayBytes>& row) { return std::string(row.param.name); });

TEST(ImportStationsFromFile, IntoASetPutsEveryRowInItAndTellsTheOtherNames)
{
    TempDir dir;
    const std::string path = createdDatabase(dir);
    // "Alvo" is the chosen set in another case, so it is not another name. "outro" and "Outro" are
    // two rows but one name once lowered, and the row without a name simply joins the set.
    writeAll(dir.file("postos.csv"), header + std::string("Alvo,a,,1,1\noutro,b,,2,2\n,c,,3,3\nOutro,d,,4,4\n"));
    store::csv::ImportOptions options;
    options.set = "ALVO";
    const store::csv::ImportResult in = store::csv::importStationsFromFile(path, dir.file("postos.csv"), options);
    ASSERT_EQ(in.error, "");
    EXPECT_EQ(in.imported, 4u);
    EXPECT_EQ(in.otherSetRows, 2u); // the empty nome is no other set
    EXPECT_EQ(in.otherSets, std::vector<std::string>{"outro"});
    // DISTINCT leaving one value shows that all four rows went in under the chosen name in lower
    // case, whatever they were called in the file.
    EXPECT_EQ(Reader(path).rows("SELECT DISTINCT nome FROM quelvar"), (std::vector<std::vector<std::optional<std::string>>>{{"alvo"}}));
}

TEST(ImportStationsFromFile, IntoASetComposesItsNameAndTheRowsOwnNames)
{
    TempDir dir;
    const std::string path = createdDatabase(dir);
    // "Água" with its accent apart from the letter, as some systems write it.
    writeAll(dir.file("postos.csv"), header + std::string("a\xCC\x81gua,a,,1,1\n\xC3\x81GUA,b,,2,2\nA\xCC\x81rvore,c,,3,3\n"));
    store::csv::ImportOptions options;
    options.set = "A\xCC\x81gua";
    const store::csv::ImportResult in = store::csv::importStationsFromFile(path, dir.file("postos.csv"), options);
    ASSERT_EQ(in.error, "");
    EXPECT_EQ(in.imported, 3u);
    EXPECT_EQ(in.otherSetRows, 1u);
    EXPECT_EQ(in.otherSets, std::vector<std::string>{"\xC3\xA1rvore"});
    EXPECT_EQ(Reader(path).rows("SELECT DISTINCT nome FROM quelvar"),
              (std::vector<std::vector<std::optional<std::string>>>{{"\xC3\xA1gua"}}));
}

// The check takes no database. On success, imported holds the number of rows the file offers,
// although nothing is stored.
TEST(CheckImportFile, CountsTheRowsOrGivesTheRefusalAndWritesNothing)
{
    TempDir dir;
    writeAll(dir.file("bom.csv"), header + goodRows);
    writeAll(dir.file("ruim.csv"), header + goodRows + "exemplo,Salto,Rio,abc,1\n");
    const store::csv::ImportResult good = store::csv::checkImportFile(dir.file("bom.csv"));
    EXPECT_EQ(good.error, "");
    EXPECT_EQ(good.imported, 2u);
    const store::csv::ImportResult bad = store::csv::checkImportFile(dir.file("ruim.csv"));
    // The message goes on after this part, so only its beginning is compared.
    EXPECT_TRUE(bad.error.starts_with("linha 4: valor inválido na coluna area: \"abc\"")) << bad.error;
    EXPECT_EQ(bad.imported, 0u);
    const store::csv::ImportResult missing = store::csv::checkImportFile(dir.file("nada.csv"));
    EXPECT_EQ(missing.error, "não foi possível ler o arquivo CSV \"" + dir.file("nada.csv") + "\": o arquivo ou a pasta não existe");
    // Only the two files the test wrote itself are there: the check left nothing, not even for the
    // name that does not exist.
    EXPECT_EQ(dir.entries(), (std::set<std::string>{"bom.csv", "ruim.csv"}));
}

TEST(ImportStations, NeverCreatesTheDatabase)
{
    TempDir dir;
    const std::string path = dir.file("quelvar.mdb");
    // The rows are good, so the absent database is the one thing left to refuse, and the message
    // names the command that makes one.
    const store::csv::ImportResult result = store::csv::importStations(path, header + goodRows);
    EXPECT_EQ(result.error, "o banco \"" + path + "\" não existe (crie-o com \"quelvar-db create\")");
    EXPECT_TRUE(dir.entries().empty());
}

struct NotStations {
    const char* name;
    const char* file;
    std::string setup; // SQL, or none for a text file
    // A function and not a string, because the message holds the path and that is known only once
    // the test has its folder.
    std::function<std::string(const std::string& path)> message;
};

void PrintTo(const NotStations& c, std::ostream* out) { *out << c.name; }

class ImportRefusesTheFile : public testing::TestWithParam<NotStations> {};

// A refused file may be somebody's data, so besides the message the test compares its bytes before
// and after.
TEST_P(ImportRefusesTheFile, ThatIsNotAStationDatabase)
{
    TempDir dir;
    const NotStations& c = GetParam();
    const std::string path = dir.file(c.file);
    if (c.setup.empty())
        writeAll(path, "isto não é um banco de dados, apenas texto comprido o bastante para o cabeçalho");
    else
        execute(path, c.setup);
    const std::string bytes = readAll(path);
    const store::csv::ImportResult result = store::csv::importStations(path, header + goodRows);
    EXPECT_EQ(result.error, c.message(path));
    EXPECT_EQ(readAll(path), bytes);
}

// Three distances from a station database: no SQLite file at all, a database without the table,
// and a table that lacks one column. Each has a message of its own, so the user learns which one
// it is.
INSTANTIATE_TEST_SUITE_P(
    ImportStations, ImportRefusesTheFile,
    testing::Values(
        NotStations{"TextFile", "texto.mdb", "",
                    [](const std::string& path) {
                        return "\"" + path + "\" não é um banco de postos: o arquivo não é um banco de dados SQLite";
                    }},
        NotStations{"OtherTable", "outra.mdb", "CREATE TABLE estacoes (nome TEXT)",
                    [](const std::string& path) { return "o banco \"" + path + "\" não contém a tabela \"quelvar\""; }},
        NotStations{"MissingColumn", "curta.mdb", "CREATE TABLE quelvar (nome TEXT, posto TEXT, rio TEXT, area REAL)",
                    [](const std::string& path) {
                        return "a tabela \"quelvar\" de \"" + path + "\" não tem a coluna \"vazao\"";
                    }}),
    [](const testing::TestParamInfo<NotStations>& row) { return std::string(row.param.name); });

TEST(ImportStations, RefusesAFolder)
{
    TempDir dir;
    const store::csv::ImportResult folder = store::csv::importStations(dir.file(""), header + goodRows);
    EXPECT_EQ(folder.error, "\"" + dir.file("") + "\" não é um arquivo");
}

TEST(ImportStations, FillsTheFiveColumnsOfAWiderTable)
{
    TempDir dir;
    const std::string path = dir.file("larga.mdb");
    // The five columns stand in reverse order behind two others, so values put in by position
    // would land wrongly. Three facts show in the result: id is filled by SQLite, obs takes its
    // default, and areas read "243.0" although the columns have no type, so the numbers are stored
    // as real by the import and not through the column.
    execute(path, "CREATE TABLE quelvar (id INTEGER PRIMARY KEY, obs TEXT DEFAULT 'x', vazao, area, rio, posto, nome)");
    ASSERT_EQ(store::csv::importStations(path, header + goodRows).error, "");
    using Cell = std::optional<std::string>;
    EXPECT_EQ(Reader(path).rows("SELECT nome, posto, rio, area, vazao, obs FROM quelvar ORDER BY id"),
              (std::vector<std::vector<Cell>>{{"exemplo", "Ponte Alta", "Rio Claro", "243.0", "20.7", "x"},
                                              {"exemplo", "Passo Raso", "Rio Verde", "1432.0", "43.1", "x"}}));
}

TEST(ImportStations, RowRefusedByTheDatabaseUndoesTheWholeImport)
{
    // A user's table may carry rules of its own; the second row breaks this one.
    TempDir dir;
    const std::string path = dir.file("regras.mdb");
    execute(path, "CREATE TABLE quelvar (nome TEXT, posto TEXT, rio TEXT, area REAL CHECK (area < 1000), vazao REAL);"
                  "INSERT INTO quelvar VALUES ('antes', 'p', 'r', 1, 2);");
    // The first row is accepted, the second breaks the CHECK with 5000, and the third would be
    // fine. None of them may stay, so the rows have to share one transaction.
    const store::csv::ImportResult result
        = store::csv::importStations(path, header + std::string("a,b,c,10,1\na,d,e,5000,1\na,f,g,20,1\n"));
    // After the colon, SQLite's own text.
    EXPECT_TRUE(result.error.starts_with("erro do SQLite; nada foi importado: ")) << result.error;
    EXPECT_NE(result.error.find("CHECK"), std::string::npos) << result.error;
    EXPECT_EQ(result.imported, 0u);
    // The names of all rows left, joined. Besides the count this shows that the surviving row is
    // the one from before.
    EXPECT_EQ(Reader(path).value("SELECT group_concat(nome) FROM quelvar"), "antes");
}

TEST(ImportStations, LowerCasesSetNamesAsTheProgramLooksThemUpAndCountsThem)
{
    TempDir dir;
    const std::string path = createdDatabase(dir);
    // Seven of the nine names change: both "Exemplo", the capitals with an accent, the Greek name,
    // the one in spaces, and the two with the accent apart. "são joão" is already in its stored
    // form and the empty name is NULL. The spaces around a name are kept.
    const std::string csv = std::string(header)
        + "Exemplo,a,r,1,2\nExemplo,b,r,1,2\nÁGUA,c,r,1,2\nsão joão,d,r,1,2\nΔΈΛΤΑ,e,r,1,2\n ESPAÇO ,f,r,1,2\n"
          ",g,r,1,2\n"
          // "água" and "Água" with the acute apart from its letter, as some systems write it
          "a\xCC\x81gua,h,r,1,2\nA\xCC\x81GUA,i,r,1,2\n";
    const store::csv::ImportResult result = store::csv::importStations(path, csv);
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.imported, 9u);
    EXPECT_EQ(result.loweredRows, 7u);
    using Names = std::vector<store::csv::NameChange>;
    // Six entries for seven rows, since "Exemplo" is listed once, in the order of first
    // appearance. The last field is true where an accent was joined to its letter, which the user
    // could not tell from the two printed names.
    EXPECT_EQ(result.loweredNames,
              (Names{{"Exemplo", "exemplo", false},
                     {"ÁGUA", "água", false},
                     {"ΔΈΛΤΑ", "δέλτα", false},
                     {" ESPAÇO ", " espaço ", false},
                     {"a\xCC\x81gua", "água", true},
                     {"A\xCC\x81GUA", "água", true}}));
    // The inner query sets the row order before the names are joined, and ifnull is needed because
    // group_concat would leave the NULL out.
    EXPECT_EQ(Reader(path).value("SELECT group_concat(ifnull(nome, 'NULL'), '|') FROM (SELECT nome FROM quelvar ORDER BY rowid)"),
              "exemplo|exemplo|água|são joão|δέλτα| espaço |NULL|água|água");
}

struct HeaderCase {
    const char* name;
    std::string header;
};

void PrintTo(const HeaderCase& c, std::ostream* out) { *out << c.name; }

class ImportHeader : public testing::TestWithParam<HeaderCase> {};

// The rows are the same in each case, so a failure can only come from reading the first line.
TEST_P(ImportHeader, AcceptsAnyCaseWithOrWithoutAccentsOrTheGridsCaptions)
{
    TempDir dir;
    const std::string path = createdDatabase(dir);
    const store::csv::ImportResult result = store::csv::importStations(path, GetParam().header + "\n" + goodRows);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.imported, 2u);
}

// The captions with units contain brackets and runs of spaces, as a grid's headings do. The last
// case puts them in quotes and in capitals, so folding case must work for accented letters too.
INSTANTIATE_TEST_SUITE_P(
    ImportStations, ImportHeader,
    testing::Values(HeaderCase{"Lower", "nome,posto,rio,area,vazao"},
                    HeaderCase{"Capitals", "NOME,POSTO,RIO,AREA,VAZAO"},
                    HeaderCase{"Accents", "Nome,Posto,Rio,Área,Vazão"},
                    HeaderCase{"SpacesAround", " nome , posto , rio , área , vazão "},
                    HeaderCase{"GridCaptions", "Nome,Posto,Rio,Área de drenagem (km²),     Vazão      (m³/s)"},
                    HeaderCase{"QuotedCaptionsInCapitals",
                               "\"Nome\",\"Posto\",\"Rio\",\"ÁREA DE DRENAGEM (KM²)\",\"Vazão (m³/s)\""}),
    [](const testing::TestParamInfo<HeaderCase>& row) { return std::string(row.param.name); });

struct DialectCase {
    const char* name;
    std::string csv;
    store::csv::ImportOptions options;
    // What the import must report as found, apart from whether the numbers came out right. A file
    // of whole numbers could be read correctly with the wrong decimal sign.
    char delimiter, decimal;
    store::csv::Encoding encoding;
    std::vector<std::vector<std::optional<std::string>>> rows; // posto, area, vazao
};

void PrintTo(const DialectCase& c, std::ostream* out) { *out << c.name; }

class ImportDialect : public testing::TestWithParam<DialectCase> {};

TEST_P(ImportDialect, FindsTheSeparatorsAndReadsTheNumbers)
{
    const DialectCase& c = GetParam();
    TempDir dir;
    const std::string path = createdDatabase(dir);
    const store::csv::ImportResult result = store::csv::importStations(path, c.csv, c.options);
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.dialect.delimiter, c.delimiter);
    EXPECT_EQ(result.dialect.decimal, c.decimal);
    EXPECT_EQ(result.encoding, c.encoding);
    EXPECT_EQ(Reader(path).rows("SELECT posto, area, vazao FROM quelvar ORDER BY rowid"),
              c.rows);
}

using Cells = std::vector<std::vector<std::optional<std::string>>>;

// What a spreadsheet saves as "Unicode text": UTF-16, little-endian, with its mark.
std::string utf16(std::u16string_view text)
{
    // The mark comes first, low byte before high, which is how the reader learns the byte order.
    std::string bytes = "\xFF\xFE";
    // Goes by code unit, so a character outside the basic plane would pass as its two halves, as
    // UTF-16 requires. The low byte is written first: N, U+004E, becomes 4E 00.
    for (const char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImportDialect,
    testing::Values(
        DialectCase{"CalcPtBr", "nome;posto;rio;area;vazao\r\nexemplo;Ponte;Rio Claro;1.432;43,1\r\nexemplo;Salto;Rio;52,4;\r\n",
                    {}, ';', ',', store::csv::Encoding::Utf8,
                    Cells{{"Ponte", "1432.0", "43.1"}, {"Salto", "52.4", std::nullopt}}},
        DialectCase{"ThousandsAndDecimals", "nome;posto;rio;area;vazao\nx;a;r;1.234,5;12.345.678,25\n", {}, ';', ',',
                    store::csv::Encoding::Utf8, Cells{{"a", "1234.5", "12345678.25"}}},
        DialectCase{"CommaDecimalsInQuotes", "nome,posto,rio,area,vazao\nx,a,r,\"52,4\",\"1.432\"\n", {}, ',', ',',
                    store::csv::Encoding::Utf8, Cells{{"a", "52.4", "1432.0"}}},
        DialectCase{"DotDecimalsWithCommaThousands", "nome,posto,rio,area,vazao\nx,a,r,\"1,432\",8.58\n", {}, ',', '.',
                    store::csv::Encoding::Utf8, Cells{{"a", "1432.0", "8.58"}}},
        DialectCase{"Tab", "Nome\tPosto\tRio\tÁrea de drenagem (km²)\t     Vazão      (m³/s)\nx\ta,b;c\tr\t52.4\t1e3\n", {},
                    '\t', '.', store::csv::Encoding::Utf8, Cells{{"a,b;c", "52.4", "1000.0"}}},
        DialectCase{"ExcelWindows1252", "Nome;Posto;Rio;\xC1rea;Vaz\xE3o\r\nx;S\xE3o Jos\xE9;r;7,5;\r\n", {}, ';', ',',
                    store::csv::Encoding::Windows1252, Cells{{"São José", "7.5", std::nullopt}}},
        DialectCase{"ExcelUnicodeText", utf16(u"Nome\tPosto\tRio\tÁrea\tVazão\r\nx\tSão José\tr\t1.432\t52,4\r\n"), {},
                    '\t', ',', store::csv::Encoding::Utf16, Cells{{"São José", "1432.0", "52.4"}}},
        DialectCase{"IntegersOnlySemicolon", "nome;posto;rio;area;vazao\nx;a;r;243;20\n", {}, ';', ',',
                    store::csv::Encoding::Utf8, Cells{{"a", "243.0", "20.0"}}},
        DialectCase{"ToldDecimalComma", "nome,posto,rio,area,vazao\nx,a,r,\"1.432\",2\n", {std::nullopt, ',', {}}, ',', ',',
                    store::csv::Encoding::Utf8, Cells{{"a", "1432.0", "2.0"}}},
        DialectCase{"ToldDecimalDot", "nome,posto,rio,area,vazao\nx,a,r,1.432,2\n", {std::nullopt, '.', {}}, ',', '.',
                    store::csv::Encoding::Utf8, Cells{{"a", "1.432", "2.0"}}}),
    [](const testing::TestParamInfo<DialectCase>& row) { return std::string(row.param.name); });

// Rows that are hard to carry through a CSV file: NULL in every column, empty text,
// quotes, line breaks, delimiters and spaces at the ends, a long text, numbers that
// need all seventeen digits.
void fillAwkwardRows(const std::string& path)
{
    // Eight rows, two of them in the set "outro". 0.1 + 0.2 is the double 0.30000000000000004,
    // which a shorter form would turn into 0.3, and 1.7976931348623157e308 is the largest finite
    // double. The set names are in lower case already, so an import has no reason to change them
    // and the comparison can be exact.
    execute(path, "INSERT INTO quelvar VALUES ('exemplo', 'Ponte Alta', 'Rio Claro', 243, 20.7);"
                  "INSERT INTO quelvar VALUES ('exemplo', 'o \"Salto\", jusante; ponte', 'linha 1\r\nlinha 2\nlinha 3\rfim', 0.1 + 0.2, 1e-300);"
                  "INSERT INTO quelvar VALUES ('exemplo', ' espaço ', '\t', 12345678.901234567, 1.7976931348623157e308);"
                  "INSERT INTO quelvar VALUES (NULL, NULL, NULL, NULL, NULL);"
                  "INSERT INTO quelvar VALUES ('', '', '', 0, 1.0/3);"
                  "INSERT INTO quelvar VALUES ('outro', 'São José', 'Córrego da Onça – “alto”', 52.4, NULL);"
                  "INSERT INTO quelvar VALUES ('outro', 'Ponte Alta', 'Rio Claro', 243, 20.7);"
                  "INSERT INTO quelvar SELECT 'longo', printf('%.*c', 100000, 'x'), '', 1, 2;");
}

// The rows of a database exactly: types, text bytes and every bit of each number.
const char* exactRows = "SELECT quote(nome), quote(posto), quote(rio), typeof(area), printf('%!.20e', area),"
                        " typeof(vazao), printf('%!.20e', vazao) FROM quelvar ORDER BY rowid";

struct RoundTrip {
    const char* name;
    store::csv::CsvDialect dialect;
};

void PrintTo(const RoundTrip& c, std::ostream* out) { *out << c.name; }

class ExportImport : public testing::TestWithParam<RoundTrip> {};

// Export, import and compare, for all sets together and then for one alone. The dialect goes to
// the export but not to the import.
TEST_P(ExportImport, GivesBackTheSameRows)
{
    const store::csv::CsvDialect dialect = GetParam().dialect;
    TempDir dir;
    const std::string from = dir.file("de.mdb"), to = dir.file("para.mdb");
    ASSERT_EQ(store::csv::createDatabase(from), "");
    ASSERT_EQ(store::csv::createDatabase(to), "");
    fillAwkwardRows(from);

    // No set named means every row, the one whose nome is NULL included.
    const store::csv::ExportResult out = store::csv::exportStations(from, std::nullopt, dialect);
    ASSERT_EQ(out.error, "");
    EXPECT_EQ(out.exported, 8u);
    EXPECT_TRUE(out.warnings.empty());
    // The import finds the dialect by itself.
    const store::csv::ImportResult in = store::csv::importStations(to, out.csv);
    ASSERT_EQ(in.error, "");
    EXPECT_EQ(in.imported, 8u);
    EXPECT_EQ(in.dialect.delimiter, dialect.delimiter);
    EXPECT_EQ(in.loweredRows, 0u);
    EXPECT_EQ(Reader(to).rows(exactRows), Reader(from).rows(exactRows));
    // Exporting the copy must give the same text byte for byte, so what the export writes depends
    // on the rows and not on how they came into the database.
    EXPECT_EQ(store::csv::exportStations(to, std::nullopt, dialect).csv, out.csv);

    // One set alone, named as a user types it.
    const store::csv::ExportResult one = store::csv::exportStations(from, std::string("OUTRO"), dialect);
    ASSERT_EQ(one.error, "");
    EXPECT_EQ(one.exported, 2u);
    const std::string single = dir.file("um.mdb");
    ASSERT_EQ(store::csv::createDatabase(single), "");
    ASSERT_EQ(store::csv::importStations(single, one.csv).error, "");
    // Puts the condition in front of ORDER BY: replacing zero characters at that position is an
    // insertion. Each use of exactRows is a fresh std::string, so the query itself stays unchanged
    // for other tests.
    EXPECT_EQ(Reader(single).rows(exactRows),
              Reader(from).rows(std::string(exactRows).replace(std::string(exactRows).find(" ORDER"), 0,
                                                               " WHERE nome = 'outro'")));
}

TEST_P(ExportImport, WritesNoNumberThatReadsBothWays)
{
    // "1.432" alone could be 1.432 or 1432: the import would have to refuse the file.
    const store::csv::CsvDialect dialect = GetParam().dialect;
    TempDir dir;
    const std::string from = dir.file("de.mdb"), to = dir.file("para.mdb");
    ASSERT_EQ(store::csv::createDatabase(from), "");
    ASSERT_EQ(store::csv::createDatabase(to), "");
    // Both areas have three decimals and at most three digits before the point, the very form of a
    // grouped thousand, and the flows are whole. Written carelessly, no number in the file would
    // settle the decimal sign.
    execute(from, "INSERT INTO quelvar VALUES ('a', 'p', 'r', 1.432, 12); INSERT INTO quelvar VALUES ('a', 'p', 'r', 999.125, -0.0)");
    const store::csv::ExportResult out = store::csv::exportStations(from, std::nullopt, dialect);
    ASSERT_EQ(out.error, "");
    const store::csv::ImportResult in = store::csv::importStations(to, out.csv);
    ASSERT_EQ(in.error, "") << out.csv;
    // The decimal sign is checked here, where it is hard to find, while the test above compares
    // the delimiter alone.
    EXPECT_EQ(in.dialect.decimal, dialect.decimal);
    EXPECT_EQ(Reader(to).rows(exactRows), Reader(from).rows(exactRows));
}

// In the last dialect the comma is both delimiter and decimal sign, so a number with decimals has
// to be quoted to stay one field.
INSTANTIATE_TEST_SUITE_P(Dialects, ExportImport,
                         testing::Values(RoundTrip{"CommaAndDecimalDot", {',', '.'}},
                                         RoundTrip{"SemicolonAndDecimalComma", {';', ','}},
                                         RoundTrip{"TabAndDecimalDot", {'\t', '.'}},
                                         RoundTrip{"CommaAndDecimalComma", {',', ','}}),
                         [](const testing::TestParamInfo<RoundTrip>& row) { return std::string(row.param.name); });

TEST(ExportStations, WritesWhatExcelSavedUnderABrazilianLocaleBackAsUtf8)
{
    // As Excel saves "CSV (separado por vírgulas)" under pt-BR: Windows-1252, ";", CRLF.
    const std::string windows1252 = "nome;posto;rio;area;vazao\r\n"
                                    "exemplo;S\xE3o Jos\xE9;C\xF3rrego da On\xE7""a \x96 \x93""alto\x94;52,4;8,58\r\n"
                                    "exemplo;\"Barra; jusante\";Ribeir\xE3o;1432;\r\n";
    // Quotes come back only around the text that holds the delimiter, a missing flow stays an
    // empty field, and the export adds the UTF-8 mark that the file before did not have.
    const std::string utf8 = "\xEF\xBB\xBFnome;posto;rio;area;vazao\r\n"
                             "exemplo;São José;Córrego da Onça – “alto”;52,4;8,58\r\n"
                             "exemplo;\"Barra; jusante\";Ribeirão;1432;\r\n";
    TempDir dir;
    const std::string path = createdDatabase(dir);
    const store::csv::ImportResult in = store::csv::importStations(path, windows1252);
    ASSERT_EQ(in.error, "");
    EXPECT_EQ(in.encoding, store::csv::Encoding::Windows1252);
    // Hands the separators found by the import straight to the export, so the file returns in the
    // form the user's spreadsheet gave it.
    const store::csv::ExportResult out = store::csv::exportStations(path, std::string("exemplo"), in.dialect);
    ASSERT_EQ(out.error, "");
    EXPECT_EQ(out.csv, utf8);
}

// A text that starts like a formula: the exported field, and the text an import of it gives back.
struct FormulaText {
    const char* name;
    std::string text;  // the station's posto and rio
    std::string field; // as the CSV writes it
};

void PrintTo(const FormulaText& c, std::ostream* out) { *out << c.name; }

class FormulaTextInCsv : public ::testing::TestWithParam<FormulaText> {};

TEST_P(FormulaTextInCsv, IsNeverAFormulaAndReadsBackExactly)
{
    const FormulaText& c = GetParam();
    TempDir dir;
    const std::string path = createdDatabase(dir);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    // The text is bound instead of being written into the SQL, because several cases contain
    // apostrophes that would end an SQL string. The flow is negative on purpose: a real number
    // that begins with a minus sign must not be treated like a text that does.
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO quelvar VALUES ('s', ?, ?, 52.4, -5)", -1, &st, nullptr), SQLITE_OK);
    sqlite3_bind_text(st, 1, c.text.data(), int(c.text.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, c.text.data(), int(c.text.size()), SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    sqlite3_close(db);

    const store::csv::ExportResult out = store::csv::exportStations(path, std::string("s"), {';', ','});
    ASSERT_EQ(out.error, "");
    EXPECT_EQ(out.csv, "\xEF\xBB\xBFnome;posto;rio;area;vazao\r\ns;" + c.field + ";" + c.field + ";52,4;-5\r\n")
        << "a number, negative or not, is written as it is";

    // Read back into a fresh database: the same texts.
    const std::string other = dir.file("outro.mdb");
    ASSERT_EQ(store::csv::createDatabase(other), "");
    std::string csv = out.csv;
    // Searches from the end because one case has the text "-5" in posto and rio, where the same
    // three characters occur earlier. The last match is the flow.
    csv.replace(csv.rfind(";-5"), 3, ";5"); // the import refuses negative flows
    const store::csv::ImportResult in = store::csv::importStations(other, csv);
    ASSERT_EQ(in.error, "");
    EXPECT_EQ(Reader(other).rows("SELECT posto, rio FROM quelvar"),
              (std::vector<std::vector<std::optional<std::string>>>{{c.text, c.text}}));
}

// A text that starts like a formula gets an apostrophe in front, unless it reads as a number, like
// -5 or +1,5e3. For the way back to be exact, a text that already has an apostrophe before such a
// start, or before another apostrophe, gets one more: '=1+1 becomes ''=1+1. 'Salto and a lone
// apostrophe cannot be confused with that and stay as they are.
INSTANTIATE_TEST_SUITE_P(
    ExportStations, FormulaTextInCsv,
    ::testing::Values(FormulaText{"hyperlink", "=HYPERLINK(\"http://x\";\"y\")", "\"'=HYPERLINK(\"\"http://x\"\";\"\"y\"\")\""},
                      FormulaText{"equals", "=1+1", "'=1+1"},
                      FormulaText{"plus", "+1+cmd", "'+1+cmd"},
                      FormulaText{"minus", "-2+3", "'-2+3"},
                      FormulaText{"at", "@SOMA(A1)", "'@SOMA(A1)"},
                      FormulaText{"negativeNumberAsText", "-5", "-5"},
                      FormulaText{"signedDecimalAsText", "+1,5e3", "+1,5e3"},
                      FormulaText{"apostropheAndEquals", "'=1+1", "''=1+1"},
                      FormulaText{"twoApostrophes", "''", "'''"},
                      FormulaText{"apostropheAndText", "'Salto", "'Salto"},
                      FormulaText{"apostropheAlone", "'", "'"},
                      FormulaText{"equalsInside", "a=b", "a=b"}),
    [](const ::testing::TestParamInfo<FormulaText>& row) { return std::string(row.param.name); });

TEST(ExportStations, WarnsOfValuesAnImportWouldRefuseAndRefusesAMissingSet)
{
    TempDir dir;
    const std::string path = dir.file("solta.mdb");
    // Another program's table, with no column types and anything in them.
    execute(path, "CREATE TABLE quelvar (nome, posto, rio, area, vazao);"
                  "INSERT INTO quelvar VALUES ('a', 'p', 'r', '52.4', 'muito');"
                  "INSERT INTO quelvar VALUES ('a', 'p', 'r', -1, 2);");
    // With no column type SQLite keeps '52.4' as text. It reads as a number, so it is exported
    // without a warning, unlike "muito".
    const store::csv::ExportResult out = store::csv::exportStations(path, std::nullopt);
    ASSERT_EQ(out.error, "");
    EXPECT_EQ(out.csv, "\xEF\xBB\xBFnome,posto,rio,area,vazao\r\na,p,r,52.4,muito\r\na,p,r,-1,2\r\n");
    ASSERT_EQ(out.warnings.size(), 2u);
    EXPECT_EQ(out.warnings[0], "linha 2: a coluna vazao contém \"muito\", que não é um número; a importação o recusará");
    EXPECT_EQ(out.warnings[1], "linha 3: valor negativo na coluna area; a importação o recusará");

    const store::csv::ExportResult missing = store::csv::exportStations(path, std::string("b"));
    EXPECT_EQ(missing.error, "o conjunto \"b\" não existe em \"" + path + "\"");
    EXPECT_EQ(missing.csv, "");
    EXPECT_EQ(store::csv::exportStations(dir.file("falta.mdb"), std::nullopt).error,
              "o banco \"" + dir.file("falta.mdb") + "\" não existe");
    // Reading from a database that does not exist must not leave an empty one in its place.
    EXPECT_FALSE(fs::exists(dir.file("falta.mdb")));
}

#ifndef _WIN32 // Windows keeps no such modes
class ReplacedFileMode : public ::testing::TestWithParam<mode_t> {};

// --sobrescrever puts a new file in the old one's place, with the old one's permissions.
TEST_P(ReplacedFileMode, IsKept)
{
    TempDir dir;
    const std::string path = dir.file("postos.csv");
    ASSERT_EQ(store::csv::writeFile(path, "um", false), "");
    // Sets the mode on the finished file, so the process's umask has no say in the starting point.
    ASSERT_EQ(::chmod(path.c_str(), GetParam()), 0);
    ASSERT_EQ(store::csv::writeFile(path, "dois", true), "");
    EXPECT_EQ(readAll(path), "dois");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the bits that tell the file's type and keeps the permissions along with the
    // set-id and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, GetParam());
}

// The name is built from the octal digits, since a plain number would print in decimal. For 0640,
// which is 416: 416 / 64 is 6, 416 / 8 is 52 and leaves 4 modulo 8, and 416 modulo 8 is 0, so the
// case is called mode0640.
INSTANTIATE_TEST_SUITE_P(WriteFile, ReplacedFileMode, ::testing::Values(0600, 0640, 0644, 0666),
                         [](const ::testing::TestParamInfo<mode_t>& row) { return "mode0" + std::to_string(row.param / 64) + std::to_string(row.param / 8 % 8) + std::to_string(row.param % 8); });
#endif

TEST(WriteFile, NeverReplacesUnlessAskedAndThenWhole)
{
    TempDir dir;
    const std::string path = dir.file("postos.csv");
    ASSERT_EQ(store::csv::writeFile(path, "um", false), "");
    EXPECT_EQ(readAll(path), "um");
    // The third argument is the permission to replace. Without it the text already there must
    // survive, which the next read checks.
    EXPECT_EQ(store::csv::writeFile(path, "dois", false),
              "o arquivo \"" + path + "\" já existe; nada foi alterado (use --sobrescrever para substituí-lo)");
    EXPECT_EQ(readAll(path), "um");
    ASSERT_EQ(store::csv::writeFile(path, "três", true), "");
    EXPECT_EQ(readAll(path), "três");
    // The permission covers ordinary files alone: a folder at the path is refused even when
    // replacing was asked for.
    fs::create_directory(dir.file("pasta.csv"));
    EXPECT_EQ(store::csv::writeFile(dir.file("pasta.csv"), "x", true),
              "\"" + dir.file("pasta.csv") + "\" não é um arquivo comum; nada foi alterado");
    EXPECT_EQ(store::csv::writeFile(dir.file("falta/postos.csv"), "x", false),
              "não foi possível escrever em \"" + dir.file("falta") + "\": a pasta não existe");
    EXPECT_EQ(dir.entries(), (std::set<std::string>{"postos.csv", "pasta.csv"})); // no temporary left behind
}

// The program itself, as the run script calls it.
struct ProgramRun {
    // Stays -1 when the program could not be started or was ended by a signal, so a crash never
    // looks like one of the program's own exit codes.
    int code = -1;
    std::string out, err;
};

#ifdef _WIN32
// One argument of a Windows command line, quoted as the C runtime splits it again.
std::string quotedArgument(const std::string& arg)
{
    std::string out = "\"";
    // Backslashes are held back until the next character is known, because they are special to the
    // C runtime only in front of a quote.
    std::size_t slashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        // Before a quote the slashes are doubled and one more escapes the quote itself: one slash
        // and a quote become three slashes and a quote. Before another character they are copied
        // as they were, so C:\\x passes unchanged.
        out.append(c == '"' ? 2 * slashes + 1 : slashes, '\\');
        slashes = 0;
        out += c;
    }
    // The closing quote comes next, so slashes at the end count as standing before a quote. Not
    // doubled, a path ending in one would escape that quote and run into the following argument.
    out.append(2 * slashes, '\\');
    return out + "\"";
}
#endif

// Starts the program with its two output streams sent to files, waits for it and returns both
// texts with the exit code. Files are used in place of pipes, so a long output cannot block the
// child while the parent waits.
ProgramRun runProgram(const TempDir& dir, const std::vector<std::string>& args)
{
    const std::string outPath = dir.file(".out"), errPath = dir.file(".err");
#ifdef _WIN32
    // The child inherits this process's descriptors 1 and 2, pointed at the files for it.
    std::fflush(stdout);
    // Text still in the buffers would otherwise be written after the descriptors have been
    // switched, and end up in the child's files.
    std::fflush(stderr);
    // Kept so that the test's own output can be restored after the child has finished.
    const int savedOut = _dup(1), savedErr = _dup(2);
    const int out = _open(outPath.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0644);
    const int err = _open(errPath.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0644);
    _dup2(out, 1);
    _dup2(err, 2);
    _close(out);
    _close(err);
    // _spawnv joins the arguments into one command line with spaces between them, so each is
    // quoted here and the runtime of the child takes it apart again.
    std::vector<std::string> all = {quotedArgument(QUELVAR_DB_PROGRAM)};
    for (const std::string& a : args)
        all.push_back(quotedArgument(a));
    // Holds pointers into the strings of all, so that vector must have reached its final size
    // before the first pointer is taken.
    std::vector<const char*> argv;
    for (const std::string& a : all)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    ProgramRun run;
    // Waits for the child and gives its exit code, or -1 when it could not be started.
    run.code = int(_spawnv(_P_WAIT, QUELVAR_DB_PROGRAM, argv.data()));
    _dup2(savedOut, 1);
    _dup2(savedErr, 2);
    _close(savedOut);
    _close(savedErr);
#else
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The opens take place in the child, on its descriptors 1 and 2, so on this side nothing has
    // to be saved or restored.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> all = {QUELVAR_DB_PROGRAM};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // Iterates by reference because argv stores the address of each string's characters; a copy
    // would be gone at the end of the pass.
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ProgramRun run;
    // Zero means that the child exists. The environment is passed on, so the program runs under
    // the locale of the test run.
    if (posix_spawn(&pid, QUELVAR_DB_PROGRAM, &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
#endif
    run.out = readAll(outPath);
    run.err = readAll(errPath);
    // The files are taken away before returning because callers list the folder to show that the
    // program left nothing there. Removing a file that was never made is no error.
    fs::remove(outPath);
    fs::remove(errPath);
    return run;
}

struct WrongArguments {
    const char* name;
    std::vector<std::string> args;
};

void PrintTo(const WrongArguments& c, std::ostream* out) { *out << c.name; }

class QuelvarDbWrongArguments : public testing::TestWithParam<WrongArguments> {};

// Exit 2 is kept for a command line that cannot be understood, and 1 for work that failed. The
// usage goes to standard error, so a script that reads standard output gets nothing.
TEST_P(QuelvarDbWrongArguments, ShowUsageAndExitWith2)
{
    TempDir dir;
    const ProgramRun run = runProgram(dir, GetParam().args);
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find("uso: quelvar-db create BANCO"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(dir.entries().empty());
}

// Besides wrong counts of arguments, the list has options that exist but not for this command,
// such as --sobrescrever with import, and values outside the accepted ones, such as a bar as
// delimiter. Commands are matched with their case.
INSTANTIATE_TEST_SUITE_P(
    QuelvarDbProgram, QuelvarDbWrongArguments,
    testing::Values(WrongArguments{"None", {}}, WrongArguments{"CreateWithoutDatabase", {"create"}},
                    WrongArguments{"CreateWithTwo", {"create", "a", "b"}},
                    WrongArguments{"ImportWithoutFile", {"import", "a"}},
                    WrongArguments{"ImportWithThree", {"import", "a", "b", "c"}},
                    WrongArguments{"UnknownCommand", {"apagar", "a"}},
                    WrongArguments{"CommandInCapitals", {"CREATE", "a"}},
                    WrongArguments{"ExportWithoutFile", {"export", "a"}},
                    WrongArguments{"ExportWithFour", {"export", "a", "b", "c", "d"}},
                    WrongArguments{"DecimalWithoutValue", {"import", "a", "b", "--decimal"}},
                    WrongArguments{"DecimalSemicolon", {"import", "a", "b", "--decimal", ";"}},
                    WrongArguments{"DelimiterBar", {"import", "a", "b", "--delimitador=|"}},
                    WrongArguments{"ImportOverwrite", {"import", "a", "b", "--sobrescrever"}},
                    WrongArguments{"UnknownOption", {"export", "a", "b", "--sobre"}}),
    [](const testing::TestParamInfo<WrongArguments>& row) { return std::string(row.param.name); });

TEST(QuelvarDbProgram, HelpShowsUsageAndExitsWith0)
{
    TempDir dir;
    const ProgramRun help = runProgram(dir, {"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("quelvar-db import BANCO ARQUIVO.csv"), std::string::npos);
    EXPECT_NE(help.out.find("quelvar-db export BANCO [CONJUNTO] ARQUIVO.csv"), std::string::npos);
    EXPECT_TRUE(dir.entries().empty());
}

struct InfoOption {
    const char* name;
    const char* option;
    const char* says; // a text the output holds
};

class QuelvarDbInfo : public testing::TestWithParam<InfoOption> {};

// The short and the long spelling of each option, as quelvar itself takes them, and the
// usage lists both.
TEST_P(QuelvarDbInfo, AnswersOnStandardOutputWithExit0)
{
    TempDir dir;
    const ProgramRun run = runProgram(dir, {GetParam().option});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find(GetParam().says), std::string::npos) << run.out;
    EXPECT_TRUE(dir.entries().empty());
}

// Each text ends in a line break, so for the version it also fixes that nothing follows the number
// on that line.
INSTANTIATE_TEST_SUITE_P(Options, QuelvarDbInfo,
                         testing::Values(InfoOption{"ShortHelp", "-h", "quelvar-db -h | --help\n"},
                                         InfoOption{"LongHelpListsItself", "--help", "quelvar-db -h | --help\n"},
                                         InfoOption{"HelpListsShortVersion", "--help", "quelvar-db -v | --version\n"},
                                         InfoOption{"ShortVersion", "-v", "quelvar-db " QUELVAR_VERSION "\n"},
                                         InfoOption{"LongVersion", "--version", "quelvar-db " QUELVAR_VERSION "\n"}),
                         [](const testing::TestParamInfo<InfoOption>& row) { return std::string(row.param.name); });

// One story in several steps on the same database, so the order matters: the first import must
// fail before create makes the file, and the last count adds up what succeeded.
TEST(QuelvarDbProgram, CreatesImportsAndReportsErrorsWithExit1)
{
    TempDir dir;
    const std::string path = dir.file("quelvar.mdb");

    ProgramRun run = runProgram(dir, {"import", path, QUELVAR_SAMPLE_CSV});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "quelvar-db: o banco \"" + path + "\" não existe (crie-o com \"quelvar-db create\")\n");
    EXPECT_FALSE(fs::exists(path));

    run = runProgram(dir, {"create", path});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(fs::exists(path));

    run = runProgram(dir, {"create", path});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "quelvar-db: o arquivo \"" + path + "\" já existe; nada foi alterado\n");

    run = runProgram(dir, {"import", path, QUELVAR_SAMPLE_CSV});
    EXPECT_EQ(run.code, 0) << run.err;
    // Taken from the table and not from the output, so that the number the program prints has
    // something independent to agree with.
    const int rows = Reader(path).count();
    EXPECT_EQ(run.out, std::to_string(rows) + " linhas importadas.\n");
    EXPECT_EQ(run.err, "");

    const std::string one = dir.file("um.csv");
    // A single row, for the singular form of the message.
    writeAll(one, header + std::string("exemplo,Vila Nova,Rio Turvo,6903,123.3\n"));
    run = runProgram(dir, {"import", path, one});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "1 linha importada.\n");

    const std::string bad = dir.file("ruim.csv");
    // The 123,3 is not quoted, so its comma splits it and the line has six fields. The message
    // adds how the file was read, since a wrong separator is a likely reason.
    writeAll(bad, header + std::string("exemplo,Vila Nova,Rio Turvo,6903,123,3\n"));
    run = runProgram(dir, {"import", path, bad});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "quelvar-db: linha 2: 6 campos; esperados 5 (nome,posto,rio,area,vazao), lido com \",\" entre os "
                       "campos e ponto decimal\n");

    run = runProgram(dir, {"import", path, dir.file("falta.csv")});
    EXPECT_EQ(run.code, 1);
    // After the colon, the system's own text.
    EXPECT_TRUE(run.err.starts_with("quelvar-db: não foi possível ler o arquivo CSV \"" + dir.file("falta.csv") + "\": "))
        << run.err;

    // One more than after the sample: the two failed imports in between left no rows.
    EXPECT_EQ(Reader(path).count(), rows + 1);
}

TEST(QuelvarDbProgram, ExportsAndImportsSpreadsheetFilesAndSaysWhatItDid)
{
    TempDir dir;
    const std::string path = dir.file("quelvar.mdb");
    ASSERT_EQ(runProgram(dir, {"create", path}).code, 0);

    // A file from Excel under pt-BR, with a set name in capitals.
    const std::string excel = dir.file("excel.csv");
    // 43,1 settles the decimal comma for the file, so 1.432 is stored as 1432, as the export below
    // shows. The two spellings of the set name differ only in case and end up as one set.
    writeAll(excel, "Nome;Posto;Rio;\xC1rea;Vaz\xE3o\r\nExemplo;S\xE3o Jos\xE9;Rio;1.432;43,1\r\nEXEMPLO;Ponte;Rio;52,4;\r\n");
    ProgramRun run = runProgram(dir, {"import", path, excel});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "2 linhas importadas.\n"
                       "2 nomes de conjunto gravados em minúsculas, como o programa os procura (2 linhas):\n"
                       "  \"Exemplo\" -> \"exemplo\"\n"
                       "  \"EXEMPLO\" -> \"exemplo\"\n");
    // The encoding is a remark and not a failure, so it goes to standard error while the exit code
    // stays 0.
    EXPECT_EQ(run.err, "quelvar-db: aviso: o arquivo não está em UTF-8; foi lido como Windows-1252\n");

    const std::string csv = dir.file("saida.csv");
    // An option may take its value as the next argument or after an equals sign; both forms are
    // used in one call. The set is typed with a capital, though it is stored without.
    run = runProgram(dir, {"export", path, "Exemplo", csv, "--delimitador", ";", "--decimal=,"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "2 linhas exportadas para " + csv + ".\n");
    EXPECT_EQ(readAll(csv), "\xEF\xBB\xBFnome;posto;rio;area;vazao\r\nexemplo;São José;Rio;1432;43,1\r\nexemplo;Ponte;Rio;52,4;\r\n");

    // An existing file is kept unless the user asks for it to be replaced.
    run = runProgram(dir, {"export", path, csv});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "quelvar-db: o arquivo \"" + csv + "\" já existe; nada foi alterado (use --sobrescrever para "
                       "substituí-lo)\n");
    // The first 30 bytes are the mark with 3, the column names with 25 and the CRLF with 2, so the
    // file still has the semicolons of the earlier export.
    EXPECT_EQ(readAll(csv).substr(0, 30), "\xEF\xBB\xBFnome;posto;rio;area;vazao\r\n");
    // The options stand before the paths this time, and the delimiter is given as a word. No
    // decimal sign is named, and with tabs the file below has the dot.
    run = runProgram(dir, {"export", "--sobrescrever", "--delimitador", "tab", path, csv});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(readAll(csv), "\xEF\xBB\xBFnome\tposto\trio\tarea\tvazao\r\nexemplo\tSão José\tRio\t1432\t43.1\r\n"
                            "exemplo\tPonte\tRio\t52.4\t\r\n");

    // Read back, the export gives the same rows again.
    run = runProgram(dir, {"import", path, csv});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "2 linhas importadas.\n");
    // Groups rows that agree in all five columns and keeps groups of two. Two such groups mean
    // that both stations came back exactly as they were stored, since a changed value would have
    // made a group of its own.
    EXPECT_EQ(Reader(path).value("SELECT count(*) FROM (SELECT nome, posto, rio, area, vazao FROM quelvar"
                                 " GROUP BY 1, 2, 3, 4, 5 HAVING count(*) = 2)"),
              "2");

    const std::string databaseBytes = readAll(path);
    // The same path as database and target, with leave to overwrite. Carrying it out would destroy
    // the data being exported, so it is refused whatever the option says.
    run = runProgram(dir, {"export", path, path, "--sobrescrever"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "quelvar-db: o arquivo CSV \"" + path + "\" é o próprio banco; nada foi alterado\n");
    EXPECT_EQ(readAll(path), databaseBytes);

    run = runProgram(dir, {"export", path, "nenhum", dir.file("nada.csv")});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "quelvar-db: o conjunto \"nenhum\" não existe em \"" + path + "\"\n");
    EXPECT_FALSE(fs::exists(dir.file("nada.csv")));

    const std::string ambiguous = dir.file("milhar.csv");
    // The semicolon would suggest a decimal comma, but with 1.432 in the file the reading changes
    // the value a thousandfold, so the import asks. The same file then goes in once the sign is
    // given.
    writeAll(ambiguous, "nome;posto;rio;area;vazao\nx;y;z;1.432;2\n");
    run = runProgram(dir, {"import", path, ambiguous});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "quelvar-db: linha 2, coluna area: não há como saber se \"1.432\" tem separador decimal ou de "
                       "milhares; indique-o com --decimal , (vírgula) ou --decimal . (ponto)\n");
    run = runProgram(dir, {"import", path, ambiguous, "--decimal", "."});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(Reader(path).value("SELECT area FROM quelvar WHERE nome = 'x'"), "1.432");
}

// An area that takes the estimate past the doubles' range: refused, in Portuguese, with exit 1.
struct FarArea {
    const char* name;
    const char* area;
    int code;
    // A part of the output; left empty, it is found in any text, so the refused case is judged by
    // its code and its message.
    std::string out;
    std::string err;
};

void PrintTo(const FarArea& c, std::ostream* out) { *out << c.name; }

class EstimateAtAFarArea : public testing::TestWithParam<FarArea> {};

TEST_P(EstimateAtAFarArea, IsANumberOrRefused)
{
    TempDir dir;
    const std::string db = createdDatabase(dir);
    // q = 10000/A at every station: Q = 10 m³/s anywhere.
    execute(db, "INSERT INTO quelvar VALUES ('dez', 'A', 'R', 10, 10), ('dez', 'B', 'R', 100, 10), "
                "('dez', 'C', 'R', 1000, 10);");
    const ProgramRun run = runProgram(dir, {"estimar", db, "dez", GetParam().area});
    EXPECT_EQ(run.code, GetParam().code);
    EXPECT_EQ(run.err, GetParam().err);
    EXPECT_NE(run.out.find(GetParam().out), std::string::npos) << run.out;
    // Infinity and not-a-number would print after the colon of a result line, so these two
    // searches catch one that slipped through under any label.
    EXPECT_EQ(run.out.find(": inf"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(": nan"), std::string::npos) << run.out;
}

// With q = 10000 / A, an area of 1e-320 gives 1e324, beyond the largest double of about 1.8e308,
// so there is no estimate. At 1e-300, q is 1e304 and still finite, and multiplied back by the area
// it gives about 10 m³/s, printed with a warning because the stations cover 10 to 1000 km².
INSTANTIATE_TEST_SUITE_P(
    QuelvarDbProgram, EstimateAtAFarArea,
    testing::Values(FarArea{"subnormal", "1e-320", 1, "",
                            "quelvar-db: não há estimativa: a área do local está longe demais das áreas dos postos: a vazão "
                            "específica estimada (q) não é um número finito com esta área.\n"},
                    FarArea{"tinyButFinite", "1e-300", 0, "\nQ: 9.99999999999",
                            "quelvar-db: aviso: a área 1e-300 km² está fora da faixa das áreas dos postos (10 a 1000 km²): é "
                            "uma extrapolação.\n"}),
    [](const testing::TestParamInfo<FarArea>& row) { return std::string(row.param.name); });


TEST(QuelvarDbProgram, ListsTheSetNamesWhoseAccentsItJoinedToTheirLetters)
{
    TempDir dir;
    const std::string path = dir.file("quelvar.mdb");
    ASSERT_EQ(runProgram(dir, {"create", path}).code, 0);
    const std::string csv = dir.file("mac.csv");
    // Three rows but two different names, so the report must say 2 names and 3 rows. The joined
    // accent is pointed out in brackets because both spellings look the same on a screen.
    writeAll(csv, "nome,posto,rio,area,vazao\na\xCC\x81gua,a,r,1,2\nExemplo,b,r,1,2\na\xCC\x81gua,c,r,1,2\n");
    const ProgramRun run = runProgram(dir, {"import", path, csv});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "3 linhas importadas.\n"
                       "2 nomes de conjunto gravados em minúsculas e com os acentos junto das letras, como o programa "
                       "os procura (3 linhas):\n"
                       "  \"a\xCC\x81gua\" -> \"água\" (acentos que vinham separados das letras)\n"
                       "  \"Exemplo\" -> \"exemplo\"\n");
    EXPECT_EQ(run.err, "");
}

struct FaultNamed {
    const char* name;
    std::vector<std::string> args; // "{db}" the sample database, "{dir}" the test's folder, other "{x}" its file x
    std::string err;               // the same placeholders
};

void PrintTo(const FaultNamed& c, std::ostream* out) { *out << c.name; }

class QuelvarDbNamesTheFault : public testing::TestWithParam<FaultNamed> {};

// Every message in Portuguese, naming the file and what is wrong with it, whatever the locale.
TEST_P(QuelvarDbNamesTheFault, InPortugueseWithExit1)
{
    TempDir dir;
    const std::string db = createdDatabase(dir);
    ASSERT_EQ(store::csv::importStations(db, readAll(QUELVAR_SAMPLE_CSV)).error, "");
    // The files for all cases are made each time, so a case is just a command line and its
    // message.
    writeAll(dir.file("texto.mdb"), "isto não é um banco de dados, apenas texto comprido o bastante para o cabeçalho");
    execute(dir.file("outra.mdb"), "CREATE TABLE estacoes (nome TEXT)");
    // The view has the right name and the right columns, so a check on those alone would accept
    // it.
    execute(dir.file("visao.mdb"), "CREATE TABLE postos (nome TEXT, posto TEXT, rio TEXT, area REAL, vazao REAL);"
                                   "CREATE VIEW quelvar AS SELECT * FROM postos");
    execute(dir.file("semrowid.mdb"), "CREATE TABLE quelvar (nome TEXT, posto TEXT PRIMARY KEY, rio TEXT, area REAL,"
                                      " vazao REAL) WITHOUT ROWID");
    // The sample has areas far above 100, so this rule is sure to be broken during the import.
    execute(dir.file("regra.mdb"), "CREATE TABLE quelvar (nome TEXT, posto TEXT, rio TEXT, area REAL CHECK (area < 100),"
                                   " vazao REAL)");
    execute(dir.file("unico.mdb"), "CREATE TABLE quelvar (nome TEXT, posto TEXT, rio TEXT, area REAL, vazao REAL,"
                                   " UNIQUE (nome, rio))");
    writeAll(dir.file("misto.csv"), "nome,posto,rio,area,vazao\n\xC3\xA1gua,S\xC3\xA3o Jos\xC3\xA9,r,1,2\n"
                                    "\xC3\xA1gua,Jata\xED,r,1,2\n");
    // Swaps placeholders for paths of this run, for example {falta.csv} for the file falta.csv in
    // the test's folder. The search starts from the front after each swap, so it ends only if the
    // inserted path holds no opening brace itself.
    const auto fill = [&](std::string text) {
        for (std::size_t at; (at = text.find('{')) != std::string::npos;) {
            const std::size_t end = text.find('}', at);
            const std::string key = text.substr(at + 1, end - at - 1);
            text.replace(at, end - at + 1, key == "db" ? db : key == "dir" ? dir.file("") : dir.file(key));
        }
        return text;
    };
    std::vector<std::string> args;
    for (const std::string& a : GetParam().args)
        args.push_back(fill(a));
    // Listed after the setup and before the run, so the comparison at the end concerns the program
    // alone.
    const std::set<std::string> before = dir.entries();
    const ProgramRun run = runProgram(dir, args);
    EXPECT_EQ(run.code, 1);
    // The expected text goes through the same replacement as the arguments, so both name exactly
    // the same path.
    EXPECT_EQ(run.err, fill(GetParam().err));
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(dir.entries(), before);
}

// The last five cases show that a file is refused in the words of the task at hand: import calls
// the text file no station database, while diagnostico says that it could not be read. For the
// CHECK and UNIQUE rules SQLite's message is put into Portuguese, with the rule or the columns
// kept.
INSTANTIATE_TEST_SUITE_P(
    QuelvarDbProgram, QuelvarDbNamesTheFault,
    testing::Values(
        FaultNamed{"ImportMissingCsv", {"import", "{db}", "{falta.csv}"},
                   "quelvar-db: não foi possível ler o arquivo CSV \"{falta.csv}\": o arquivo ou a pasta não existe\n"},
        FaultNamed{"ImportAFolder", {"import", "{db}", "{dir}"},
                   "quelvar-db: não foi possível ler o arquivo CSV \"{dir}\": é uma pasta\n"},
        FaultNamed{"ImportUtf8WithAWindows1252Byte", {"import", "{db}", "{misto.csv}"},
                   "quelvar-db: linha 3: o arquivo está em UTF-8, mas tem bytes que não são UTF-8, o primeiro nesta "
                   "linha; corrija-os ou salve o arquivo de novo em UTF-8\n"},
        FaultNamed{"ImportIntoAView", {"import", "{visao.mdb}", QUELVAR_SAMPLE_CSV},
                   "quelvar-db: \"quelvar\" é uma visão (view) em \"{visao.mdb}\", e não uma tabela\n"},
        FaultNamed{"ExportATableWithoutRowid", {"export", "{semrowid.mdb}", "{saida.csv}"},
                   "quelvar-db: a tabela \"quelvar\" de \"{semrowid.mdb}\" foi criada sem rowid (WITHOUT ROWID), e o "
                   "Quelvar não a usa\n"},
        FaultNamed{"ImportAgainstACheck", {"import", "{regra.mdb}", QUELVAR_SAMPLE_CSV},
                   "quelvar-db: erro do SQLite; nada foi importado: o arquivo tem uma regra (CHECK) que recusa estes "
                   "valores: area < 100\n"},
        FaultNamed{"ImportAgainstUnique", {"import", "{unico.mdb}", QUELVAR_SAMPLE_CSV},
                   "quelvar-db: erro do SQLite; nada foi importado: o arquivo não aceita valores repetidos em "
                   "quelvar.nome, quelvar.rio, e outra linha já tem estes\n"},
        FaultNamed{"ImportIntoText", {"import", "{texto.mdb}", QUELVAR_SAMPLE_CSV},
                   "quelvar-db: \"{texto.mdb}\" não é um banco de postos: o arquivo não é um banco de dados SQLite\n"},
        FaultNamed{"EstimateMissingDatabase", {"estimar", "{falta.mdb}", "exemplo", "100"},
                   "quelvar-db: o banco \"{falta.mdb}\" não existe\n"},
        FaultNamed{"EstimateAFolder", {"estimar", "{dir}", "exemplo", "100"}, "quelvar-db: \"{dir}\" não é um arquivo\n"},
        FaultNamed{"DiagnoseText", {"diagnostico", "{texto.mdb}", "exemplo"},
                   "quelvar-db: não foi possível ler o banco \"{texto.mdb}\": o arquivo não é um banco de dados SQLite\n"},
        FaultNamed{"DiagnoseOtherTable", {"diagnostico", "{outra.mdb}", "exemplo"},
                   "quelvar-db: o banco \"{outra.mdb}\" não contém a tabela \"quelvar\" com as colunas posto, rio, area e "
                   "vazao\n"}),
    [](const testing::TestParamInfo<FaultNamed>& row) { return std::string(row.param.name); });

} // namespace
