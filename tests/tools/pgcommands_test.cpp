// SPDX-License-Identifier: GPL-3.0-or-later
// quelvar-db's commands on a PostgreSQL server of the test's own, run as a user runs them.

#include "support/pgserver.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

using testsupport::PgServer;

namespace {

// Used for every login role made here, as the default of quelvarDb, and as the text that must not
// turn up in error output. It is pasted between single quotes in CREATE ROLE, so a value with a
// single quote in it would break that SQL.
const QString Password = QStringLiteral("Carla-Senha-3318");

// Null until ServerEnvironment::SetUp has run and null again after TearDown. Fixtures and tests
// dereference it without a check, so nothing may touch it during static initialisation.
PgServer* server = nullptr;

// Starts one PostgreSQL server before the first test and stops it after the last. Tests share the
// server and the role carla, and keep apart by working each in a database of its own.
class ServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        server = new PgServer;
        // An unavailable server is no failure at this point: the environment just does nothing
        // more, and PgCommandsTest::SetUp reads the same text again and skips each test with it as
        // the reason.
        if (server->unavailable().isEmpty()) {
            // PostgreSQL roles belong to the whole server and not to one database, so creating
            // carla once serves every test. admin() gives an empty string on success; comparing
            // with QString() puts any other text into the failure message.
            ASSERT_EQ(server->admin(QStringLiteral("postgres"), QStringLiteral("CREATE ROLE carla LOGIN PASSWORD '%1'").arg(Password)),
                      QString());
        }
    }
    void TearDown() override
    {
        delete server;
        server = nullptr;
    }
};

// The initialiser is what matters, not the variable: it registers the environment before main()
// can reach RUN_ALL_TESTS. GoogleTest takes ownership of the object, so it must not be deleted
// here.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

struct ToolRun {
    // Stays -1 for a run that did not exit normally. The tests expect only 0 or 1, so a crash
    // can't pass for a refusal.
    int code = -1;
    QString out, err;
};

/// The tool, with the password where libpq looks for it (PGPASSWORD) unless told otherwise.
ToolRun quelvarDb(const QStringList& args, const QString& password = Password)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // libpq turns to PGPASSWORD only when the connection string carries no password, so one
    // written in the URI wins over this. The variable is set for the child process alone.
    env.insert(QStringLiteral("PGPASSWORD"), password);
    // Seconds libpq may spend on connecting, well under the 60 seconds the whole run is given
    // below.
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("5"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QUELVAR_DB_PROGRAM), args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

/// Every row of a file's table, as SQLite's quote() writes each value (type and all).
QStringList fileRows(const QString& path, const char* sql)
{
    // The query must give one text column, since only column 0 is read. An SQL error becomes a row
    // starting with "!", so it shows up in a comparison; a file that can't be opened gives an
    // empty list.
    sqlite3* db = nullptr;
    QStringList rows;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW)
                rows << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        } else {
            rows << QStringLiteral("!") + QString::fromUtf8(sqlite3_errmsg(db));
        }
        // Finalizing comes before closing because sqlite3_close refuses a connection that still
        // has statements. A null statement, left by a failed prepare, is accepted and ignored.
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return rows;
}

QString fileExec(const QString& path, const char* sql)
{
    // Runs all the statements in the string and returns an empty text on success, otherwise
    // SQLite's message. Execution stops at the first error, and statements before it stay
    // committed unless the string opens a transaction itself. The file must already exist, because
    // the open flags don't include SQLITE_OPEN_CREATE.
    sqlite3* db = nullptr;
    char* error = nullptr;
    QString message;
    // A failed open leaves error null, so the message is then taken from the connection handle,
    // which SQLite normally supplies even when opening fails.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK
        || sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK)
        message = QString::fromUtf8(error ? error : sqlite3_errmsg(db));
    sqlite3_free(error);
    sqlite3_close(db);
    return message;
}

// quote() keeps NULL, the empty text and numbers apart: NULL, '' and 1.5 all look different. It
// also keeps the row alive, since joining a bare NULL with || would turn the whole line into NULL.
// Ordering by rowid makes the comparison cover the order of the rows too.
constexpr const char* StationRows = "SELECT quote(nome)||'|'||quote(posto)||'|'||quote(rio)||'|'||quote(area)||'|'||quote(vazao)"
                                    " FROM quelvar ORDER BY rowid";
// Stations come first with two cells, then the days with five. The days sit in a subquery because
// an ORDER BY written straight after UNION ALL would apply to the whole compound and not to its
// second half.
constexpr const char* SeriesRows =
    "SELECT quote(codigo)||'|'||quote(importado) FROM serie_posto UNION ALL "
    "SELECT * FROM (SELECT quote(codigo)||'|'||quote(data)||'|'||quote(vazao)||'|'||quote(nivel)||'|'||quote(status)"
    " FROM serie_dia ORDER BY codigo, data)";

// Gives each test an empty database, a temporary directory and a URI for carla without a password,
// which quelvarDb then supplies through the environment. A skip or a failed assertion in SetUp
// keeps the test body from running.
class PgCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!server->unavailable().isEmpty())
            GTEST_SKIP() << server->unavailable().toStdString();
        ASSERT_TRUE(dir.isValid());
        db = server->newDatabase();
        // carla is an ordinary role, and current PostgreSQL servers don't let such a role create
        // tables in the public schema by default. The right is granted per database, so it has to
        // be given again for each new one.
        ASSERT_EQ(server->admin(db, QStringLiteral("GRANT CREATE ON SCHEMA public TO carla")), QString());
        uri = server->uri(QStringLiteral("carla"), db);
    }

    // Builds a path only and creates nothing, so a test can name a file that the tool itself has
    // to make.
    QString file(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    // Removes its directory when the fixture is destroyed, and with it every file the test made.
    QTemporaryDir dir;
    QString db, uri;
};

TEST_F(PgCommandsTest, CreateMakesTheTablesOnceAndImportIsAllOrNothing)
{
    ToolRun r = quelvarDb({QStringLiteral("create"), uri});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(server->adminValue(db, QStringLiteral("SELECT count(*) FROM information_schema.tables"
                                                    " WHERE table_name IN ('quelvar', 'serie_posto', 'serie_dia')")),
              QStringLiteral("3"));
    // The same command on the same database must now fail and name the table it found, not quietly
    // succeed.
    r = quelvarDb({QStringLiteral("create"), uri});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("já tem a tabela \"quelvar\""))) << r.err.toStdString();

    // One import: the CSV to write, the exit code, a piece of the expected message, and the whole
    // content of the table afterwards. The table is not emptied between cases, so rows has to
    // count what earlier cases left.
    struct Case {
        const char* name;
        const char* csv;
        int code;
        const char* said;
        QStringList rows;
    };
    const Case cases[] = {
        {"BadNumberKeepsEveryRowOut", "nome;posto;rio;area;vazao\nSul;A;R;1,5;2\nSul;B;R;muito;2\n", 1, "linha 3", {}},
        {"RowsGoInWithTheNamesLowered", "nome;posto;rio;area;vazao\nSUL;A;Jacuí;1,5;2\nSul;B;;;\n", 0, "2 linhas importadas",
         {"sul|A|Jacuí|1.5|2", "sul|B|NULL|NULL|NULL"}},
    };
    for (const Case& c : cases) {
        QFile csv(file(c.name));
        ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
        csv.write(c.csv);
        // Closing flushes the text to disk before another process reads it.
        csv.close();
        r = quelvarDb({QStringLiteral("import"), uri, csv.fileName()});
        EXPECT_EQ(r.code, c.code) << c.name << ": " << r.err.toStdString();
        // Both streams are searched together, so a case needn't say which one carries its message.
        EXPECT_TRUE((r.out + r.err).contains(QString::fromUtf8(c.said))) << c.name << ": " << (r.out + r.err).toStdString();
        EXPECT_EQ(server->adminRows(db, QStringLiteral("SELECT nome, posto, rio, area, vazao FROM quelvar ORDER BY id")), c.rows)
            << c.name;
    }
}

TEST_F(PgCommandsTest, CopyFileToServerToFileKeepsEveryRowAndSeries)
{
    const QString source = file("origem.mdb");
    ASSERT_EQ(quelvarDb({QStringLiteral("create"), source}).code, 0);
    // The values are ones a copy could easily bend: quotes and accents inside a name, an empty
    // text beside a NULL, a NULL set, 12.000000000000002, which needs all its digits, and 1e-300.
    // The plain CREATE TABLE statements would fail if the create command had already made the
    // series tables in a file.
    ASSERT_EQ(fileExec(source,
                       "INSERT INTO quelvar VALUES ('sul', 'Passo Fundo', 'Jacuí', 1234.5, 0.1);"
                       "INSERT INTO quelvar VALUES ('sul', 'Ç''ã \"x\"', NULL, NULL, 1e-300);"
                       "INSERT INTO quelvar VALUES ('norte', '', 'Negro', 100000, 12.000000000000002);"
                       "INSERT INTO quelvar VALUES (NULL, 'sem conjunto', NULL, -0.5, NULL);"
                       "CREATE TABLE serie_posto (codigo TEXT PRIMARY KEY NOT NULL, importado TEXT NOT NULL);"
                       "CREATE TABLE serie_dia (codigo TEXT NOT NULL REFERENCES serie_posto (codigo), data TEXT NOT NULL,"
                       " vazao REAL, nivel INTEGER NOT NULL CHECK (nivel IN (1, 2)), status INTEGER,"
                       " PRIMARY KEY (codigo, data)) WITHOUT ROWID;"
                       "INSERT INTO serie_posto VALUES ('85900000', '2024-05-01T10:00:00');"
                       "INSERT INTO serie_dia VALUES ('85900000', '1990-01-01', 12.5, 1, NULL);"
                       "INSERT INTO serie_dia VALUES ('85900000', '1990-01-02', NULL, 2, 3);"),
              QString());

    // No create has been run on this database, so the copy has to make its own tables. The same
    // holds for volta.mdb below, which doesn't exist yet.
    ToolRun r = quelvarDb({QStringLiteral("copiar"), source, uri});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("Banco copiado: 4 linhas de postos e 1 série.\n"));
    const QString back = file("volta.mdb");
    r = quelvarDb({QStringLiteral("copiar"), uri, back});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(fileRows(back, StationRows), fileRows(source, StationRows));
    EXPECT_EQ(fileRows(back, SeriesRows), fileRows(source, SeriesRows));
    // One station and two days. The fixed count is needed because two empty lists would also
    // compare equal.
    EXPECT_EQ(fileRows(back, SeriesRows).size(), 3);

    // A target that holds something is left as it was.
    struct Refused {
        const char* name;
        QString from, to;
    };
    // Both targets were filled by the copies above, one in each direction, so these cases must run
    // after them.
    const Refused refused[] = {{"ServerNotEmpty", source, uri}, {"FileNotEmpty", uri, back}};
    for (const Refused& c : refused) {
        // Source and target are both recorded, so a refused copy that changed either side is
        // noticed. SELECT * takes in the id, which would give away rows deleted and inserted again
        // under new numbers.
        const QStringList serverBefore = server->adminRows(db, QStringLiteral("SELECT * FROM quelvar ORDER BY id"));
        const QStringList fileBefore = fileRows(back, StationRows);
        r = quelvarDb({QStringLiteral("copiar"), c.from, c.to});
        EXPECT_EQ(r.code, 1) << c.name;
        EXPECT_TRUE(r.err.contains(QStringLiteral("já tem postos ou séries"))) << c.name << ": " << r.err.toStdString();
        EXPECT_EQ(server->adminRows(db, QStringLiteral("SELECT * FROM quelvar ORDER BY id")), serverBefore) << c.name;
        EXPECT_EQ(fileRows(back, StationRows), fileBefore) << c.name;
    }
}

/// A file of stations in several sets, with rows out of any order but their own, a gap in
/// the ids, texts a CSV must quote or guard, empty values and numbers that need every digit.
void fillStations(const QString& path)
{
    ASSERT_EQ(quelvarDb({QStringLiteral("create"), path}).code, 0);
    // Nine rows remain after the delete. Set sul keeps six, one of them without a flow, with areas
    // from 52.4 to 8800; norte has just two. The estimates in the next test lean on this: 500 lies
    // inside the areas of sul and 1e7 far outside. A name starting with "=" is what a spreadsheet
    // would take for a formula.
    ASSERT_EQ(fileExec(path,
                       "INSERT INTO quelvar VALUES ('sul', 'Passo Fundo', 'Jacuí', 1234.5, 40.1);"
                       "INSERT INTO quelvar VALUES ('sul', 'Ç''ã \"x\", y', NULL, 310, 12.000000000000002);"
                       "INSERT INTO quelvar VALUES ('norte', '=SOMA(A1)', 'Negro', 100000, 900);"
                       "INSERT INTO quelvar VALUES ('sul', 'apagado', 'R', 1, 1);"
                       "INSERT INTO quelvar VALUES ('sul', 'Alegrete', '', 52.4, 0.1);"
                       "INSERT INTO quelvar VALUES ('sul', 'Zé', 'Ibicuí', 8800, 150.75);"
                       "INSERT INTO quelvar VALUES ('sul', 'Sem vazão', 'Uruguai', 77, NULL);"
                       "INSERT INTO quelvar VALUES (NULL, 'sem conjunto', NULL, 3, 1e-300);"
                       "INSERT INTO quelvar VALUES ('norte', 'Manaus', 'Negro', 2e6, 28000);"
                       "INSERT INTO quelvar VALUES ('sul', 'Cacequi', 'Santa Maria', 2900, 60);"
                       "DELETE FROM quelvar WHERE posto = 'apagado';"),
              QString());
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(não há arquivo)");
}

// Copies one station file to the server, then runs each command on the file and on the server and
// compares exit code, both output streams and the exported bytes. The file's result serves as the
// reference, so no expected output is spelled out.
TEST_F(PgCommandsTest, EveryReadingCommandGivesOnAServerWhatItGivesOnAFile)
{
    const QString source = file("postos.mdb");
    fillStations(source);
    ToolRun r = quelvarDb({QStringLiteral("copiar"), source, uri});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();

    // Both runs export to this one path, so the arguments and any message naming the file are the
    // same on either side.
    const QString csv = file("saida.csv");
    struct Case {
        const char* name;
        QStringList args; ///< "BANCO" stands for the database
        int code;
    };
    const Case cases[] = {
        {"ExportOneSetTypedInCapitals", {"export", "BANCO", "SUL", csv}, 0},
        {"ExportEverySet", {"export", "BANCO", csv, "--delimitador", ";", "--decimal", ","}, 0},
        {"ExportMissingSet", {"export", "BANCO", "leste", csv}, 1},
        {"Estimate", {"estimar", "BANCO", "Sul", "500"}, 0},
        {"EstimateOutsideTheAreas", {"estimar", "BANCO", "sul", "1e7", "--confianca", "0.5"}, 0},
        {"EstimateTwoStations", {"estimar", "BANCO", "norte", "1000"}, 0},
        {"EstimateMissingSet", {"estimar", "BANCO", "leste", "10"}, 1},
        {"Diagnostics", {"diagnostico", "BANCO", "sul"}, 0},
        {"DiagnosticsMissingSet", {"diagnostico", "BANCO", "leste"}, 1},
    };
    for (const Case& c : cases) {
        ToolRun onFile, onServer;
        QByteArray fromFile, fromServer;
        for (const QString& database : {source, uri}) {
            // Without this, a command that writes nothing would be credited with the file left by
            // the run before it.
            QFile::remove(csv);
            QStringList args = c.args;
            // Works on a copy of the arguments, since the same case is run again for the other
            // database.
            args.replaceInStrings(QStringLiteral("BANCO"), database);
            ToolRun run = quelvarDb(args);
            // Where the database is named, the server's name stands in the file's place.
            run.err.replace(database, QStringLiteral("BANCO"));
            (database == source ? onFile : onServer) = run;
            (database == source ? fromFile : fromServer) = fileBytes(csv);
        }
        // Only the file's run is held against the table of cases; the server's run is then held
        // against the file's.
        EXPECT_EQ(onFile.code, c.code) << c.name << ": " << onFile.err.toStdString();
        EXPECT_EQ(onServer.code, onFile.code) << c.name << ": " << onServer.err.toStdString();
        // Unlike err, out has had no database name replaced, so this also demands that standard
        // output never names the database.
        EXPECT_EQ(onServer.out, onFile.out) << c.name;
        EXPECT_EQ(onServer.err, onFile.err) << c.name;
        EXPECT_EQ(fromServer, fromFile) << c.name;
    }
    // The server's own words stay the server's: a missing set names the server, no password.
    r = quelvarDb({QStringLiteral("export"), server->uri(QStringLiteral("carla"), db, Password), QStringLiteral("leste"), csv});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("o conjunto \"leste\" não existe em \"%1\"").arg(uri))) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(Password)) << r.err.toStdString();
}

/// The rows of the series tables as one text each, the flow at full precision, the time of
/// the import as its form only.
QStringList normalSeries(QStringList rows)
{
    for (QString& row : rows) {
        QStringList cells = row.split(QLatin1Char('|'));
        if (cells.size() == 2)
            cells[1] = QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")).match(cells[1]).hasMatch()
                ? QStringLiteral("(hora)")
                : cells[1];
        else if (cells.size() == 5 && cells[2] != QLatin1String("NULL"))
            cells[2] = QString::number(cells[2].toDouble(), 'g', 17);
        row = cells.join(QLatin1Char('|'));
    }
    return rows;
}

QStringList fileSeries(const QString& path)
{
    // Gives the file's series in the form onServer uses for the server: stations first, then days,
    // cells joined by "|", all passed through normalSeries.
    QStringList rows = fileRows(path, "SELECT codigo||'|'||importado FROM serie_posto ORDER BY codigo");
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, "SELECT codigo, data, vazao, nivel, status FROM serie_dia ORDER BY codigo, data", -1, &st,
                              nullptr)
            == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList cells;
            for (int c = 0; c < 5; ++c) {
                // NULL has to be caught first, because sqlite3_column_double would return 0 for it
                // and a missing flow would look like a real zero. The flow is read as a double and
                // printed with 17 digits, enough to tell any two doubles apart, where SQLite's own
                // text could be rounded.
                if (sqlite3_column_type(st, c) == SQLITE_NULL)
                    cells << QStringLiteral("NULL");
                else if (c == 2)
                    cells << QString::number(sqlite3_column_double(st, c), 'g', 17);
                else
                    cells << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
            }
            rows << cells.join(QLatin1Char('|'));
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return normalSeries(rows);
}

TEST_F(PgCommandsTest, SeriesImportStoresOnTheServerWhatItStoresInAFile)
{
    const QString portal = QStringLiteral(QUELVAR_HIDROWEB_FIXTURES "/vazoes_C_58110002.csv");
    if (!QFile::exists(portal))
        GTEST_SKIP() << "no portal file at " << portal.toStdString();
    const QString local = file("serie.mdb");
    ASSERT_EQ(quelvarDb({QStringLiteral("create"), local}).code, 0);
    ASSERT_EQ(quelvarDb({QStringLiteral("create"), uri}).code, 0);
    const QString serverRows = QStringLiteral("SELECT codigo, importado FROM serie_posto ORDER BY codigo");
    const QString serverDays = QStringLiteral("SELECT codigo, data, vazao, nivel, status FROM serie_dia ORDER BY codigo, data");
    // Stations are put before days to match fileSeries, since the two lists are compared position
    // by position.
    const auto onServer = [&] { return normalSeries(server->adminRows(db, serverRows) + server->adminRows(db, serverDays)); };

    struct Step {
        const char* name;
        QStringList options;
        int code;
        const char* said;
    };
    // The order counts: the second step is refused only because the first stored a series, and the
    // third has that series to replace.
    const Step steps[] = {
        {"First", {}, 0, "série gravada em"},
        {"AgainRefused", {}, 1, "já tem série"},
        {"ReplacedByTheCheckedMonths", {"--somente-consistidos", "--substituir"}, 0, "série substituída em"},
    };
    for (const Step& s : steps) {
        ToolRun runs[2];
        // Run 0 goes to the local file and run 1 to the server, with the same options.
        for (int k = 0; k < 2; ++k) {
            const QString database = k ? uri : local;
            runs[k] = quelvarDb(QStringList{QStringLiteral("serie"), portal} + s.options + QStringList{QStringLiteral("--importar"), database}
);
            runs[k].err.replace(database, QStringLiteral("BANCO"));
        }
        EXPECT_EQ(runs[0].code, s.code) << s.name << ": " << runs[0].err.toStdString();
        EXPECT_EQ(runs[1].code, runs[0].code) << s.name << ": " << runs[1].err.toStdString();
        EXPECT_EQ(runs[1].out, runs[0].out) << s.name;
        EXPECT_EQ(runs[1].err, runs[0].err) << s.name;
        // Looking at the server's message is enough, as the check above has already found it equal
        // to the file's.
        EXPECT_TRUE(runs[1].err.contains(QString::fromUtf8(s.said))) << s.name << ": " << runs[1].err.toStdString();
        // Read after the refused step too, so a refusal that altered the stored series would be
        // seen.
        const QStringList stored = onServer();
        EXPECT_EQ(stored, fileSeries(local)) << s.name;
        // Keeps the comparison from passing on two empty or nearly empty lists.
        EXPECT_GT(stored.size(), 1000) << s.name;
    }
    // Importing a series must leave the table of stations alone.
    EXPECT_EQ(server->adminValue(db, QStringLiteral("SELECT count(*) FROM quelvar")), QStringLiteral("0"));

    // A role that may only read is refused in the server's words, and nothing is stored.
    ASSERT_EQ(server->admin(QStringLiteral("postgres"), QStringLiteral("CREATE ROLE %1_leitor LOGIN PASSWORD '%2'").arg(db, Password)),
              QString());
    // ALL TABLES covers just the tables that exist at this moment, so the grant has to follow the
    // create above.
    ASSERT_EQ(server->admin(db, QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO %1_leitor").arg(db)), QString());
    const QStringList before = onServer();
    // With --substituir the existing series is no reason to refuse, so the run gets as far as the
    // write that the role isn't allowed to do.
    const ToolRun r = quelvarDb({QStringLiteral("serie"), portal, QStringLiteral("--importar"),
                                 server->uri(db + QStringLiteral("_leitor"), db), QStringLiteral("--substituir")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("a série não foi gravada em \"%1\": não foi possível gravar no banco")
                                   .arg(server->uri(db + QStringLiteral("_leitor"), db))))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("o usuário não tem permissão"))) << r.err.toStdString();
    // A replacement that fails must leave the old series whole, not deleted.
    EXPECT_EQ(onServer(), before);
}

TEST_F(PgCommandsTest, CopyOfThousandsOfRowsGoesThereAndBackWhole)
{
    // More rows and days than one page of the copy holds, and a last page not full.
    const QString source = file("grande.mdb");
    ASSERT_EQ(quelvarDb({QStringLiteral("create"), source}).code, 0);
    // Station 15, for example, becomes set c1, 'posto 15', no river, area 18.75 and no flow, since
    // 15 divides by both 5 and 3. Flows such as i / 7.0 mostly have no short decimal form, so a
    // lost digit would show. The days run from i = 0 to 2500 for each of two series, and the
    // status is NULL whenever i divides by 4.
    ASSERT_EQ(fileExec(source,
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4321)"
                       " INSERT INTO quelvar SELECT 'c' || (i % 7), 'posto ' || i, CASE WHEN i % 5 THEN 'rio' END,"
                       " i * 1.25, CASE WHEN i % 3 THEN i / 7.0 END FROM n;"
                       "CREATE TABLE serie_posto (codigo TEXT PRIMARY KEY NOT NULL, importado TEXT NOT NULL);"
                       "CREATE TABLE serie_dia (codigo TEXT NOT NULL REFERENCES serie_posto (codigo), data TEXT NOT NULL,"
                       " vazao REAL, nivel INTEGER NOT NULL CHECK (nivel IN (1, 2)), status INTEGER,"
                       " PRIMARY KEY (codigo, data)) WITHOUT ROWID;"
                       "INSERT INTO serie_posto VALUES ('1', '2024-05-01 10:00:00'), ('2', '2024-05-02 10:00:00');"
                       "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 2500)"
                       " INSERT INTO serie_dia SELECT c, date('1980-01-01', '+' || i || ' days'), i / 3.0, 1 + i % 2,"
                       " CASE WHEN i % 4 THEN i % 5 END FROM n, (SELECT '1' AS c UNION ALL SELECT '2');"),
              QString());
    ToolRun r = quelvarDb({QStringLiteral("copiar"), source, uri});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("Banco copiado: 4321 linhas de postos e 2 séries.\n"));
    const QString back = file("volta.mdb");
    r = quelvarDb({QStringLiteral("copiar"), uri, back});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("Banco copiado: 4321 linhas de postos e 2 séries.\n"));
    EXPECT_EQ(fileRows(back, StationRows), fileRows(source, StationRows));
    EXPECT_EQ(fileRows(back, SeriesRows), fileRows(source, SeriesRows));
    // Two stations, and 2501 days for each of them: 5004 rows.
    EXPECT_EQ(fileRows(back, SeriesRows).size(), 2 + 2 * 2501);
}

// Tries a wrong password by both routes, the environment and the URI, across several commands. The
// database holds no tables, which doesn't matter because the login fails before they would be
// needed.
TEST_F(PgCommandsTest, WrongPasswordIsToldWithoutIt)
{
    const QString wrong = QStringLiteral("Outra-Senha-8841");
    const QString inUri = server->uri(QStringLiteral("carla"), db, wrong);
    struct Case {
        const char* name;
        QStringList args;
        // Takes the place of quelvarDb's default, so the right password never reaches these runs.
        // It is empty where the wrong one is already in the URI.
        QString environmentPassword;
    };
    const Case cases[] = {
        {"FromTheEnvironment", {QStringLiteral("create"), uri}, wrong},
        {"InTheUri", {QStringLiteral("create"), inUri}, QString()},
        {"CopySource", {QStringLiteral("copiar"), inUri, file("nada.mdb")}, QString()},
        {"Export", {QStringLiteral("export"), inUri, file("nada.csv")}, QString()},
        {"Estimate", {QStringLiteral("estimar"), uri, QStringLiteral("sul"), QStringLiteral("10")}, wrong},
        {"Diagnostics", {QStringLiteral("diagnostico"), inUri, QStringLiteral("sul")}, QString()},
    };
    for (const Case& c : cases) {
        const ToolRun r = quelvarDb(c.args, c.environmentPassword);
        EXPECT_EQ(r.code, 1) << c.name;
        // Joined so that a password printed on either stream is caught.
        const QString all = r.out + r.err;
        EXPECT_TRUE(all.contains(QStringLiteral("o servidor recusou a senha do usuário \"carla\""))) << c.name << ": " << all.toStdString();
        EXPECT_FALSE(all.contains(wrong)) << c.name << ": " << all.toStdString();
        EXPECT_FALSE(all.contains(Password)) << c.name;
    }
}

} // namespace
