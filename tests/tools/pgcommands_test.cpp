// SPDX-License-Identifier: GPL-3.0-or-later
// quelvar-db's commands on a PostgreSQL server of the test's own, run as a user runs them.

#include "support/pgserver.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

using testsupport::PgServer;

namespace {

const QString Password = QStringLiteral("Carla-Senha-3318");

PgServer* server = nullptr;

class ServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        server = new PgServer;
        if (server->unavailable().isEmpty()) {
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

const auto* const environment = ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

struct ToolRun {
    int code = -1;
    QString out, err;
};

/// The tool, with the password where libpq looks for it (PGPASSWORD) unless told otherwise.
ToolRun quelvarDb(const QStringList& args, const QString& password = Password)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), password);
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
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return rows;
}

QString fileExec(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    char* error = nullptr;
    QString message;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK
        || sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK)
        message = QString::fromUtf8(error ? error : sqlite3_errmsg(db));
    sqlite3_free(error);
    sqlite3_close(db);
    return message;
}

constexpr const char* StationRows = "SELECT quote(nome)||'|'||quote(posto)||'|'||quote(rio)||'|'||quote(area)||'|'||quote(vazao)"
                                    " FROM quelvar ORDER BY rowid";
constexpr const char* SeriesRows =
    "SELECT quote(codigo)||'|'||quote(importado) FROM serie_posto UNION ALL "
    "SELECT * FROM (SELECT quote(codigo)||'|'||quote(data)||'|'||quote(vazao)||'|'||quote(nivel)||'|'||quote(status)"
    " FROM serie_dia ORDER BY codigo, data)";

class PgCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!server->unavailable().isEmpty())
            GTEST_SKIP() << server->unavailable().toStdString();
        ASSERT_TRUE(dir.isValid());
        db = server->newDatabase();
        ASSERT_EQ(server->admin(db, QStringLiteral("GRANT CREATE ON SCHEMA public TO carla")), QString());
        uri = server->uri(QStringLiteral("carla"), db);
    }

    QString file(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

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
    r = quelvarDb({QStringLiteral("create"), uri});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("já tem a tabela \"quelvar\""))) << r.err.toStdString();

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
        csv.close();
        r = quelvarDb({QStringLiteral("import"), uri, csv.fileName()});
        EXPECT_EQ(r.code, c.code) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE((r.out + r.err).contains(QString::fromUtf8(c.said))) << c.name << ": " << (r.out + r.err).toStdString();
        EXPECT_EQ(server->adminRows(db, QStringLiteral("SELECT nome, posto, rio, area, vazao FROM quelvar ORDER BY id")), c.rows)
            << c.name;
    }
}

TEST_F(PgCommandsTest, CopyFileToServerToFileKeepsEveryRowAndSeries)
{
    const QString source = file("origem.mdb");
    ASSERT_EQ(quelvarDb({QStringLiteral("create"), source}).code, 0);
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

    ToolRun r = quelvarDb({QStringLiteral("copiar"), source, uri});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("Banco copiado: 4 linhas de postos e 1 série.\n"));
    const QString back = file("volta.mdb");
    r = quelvarDb({QStringLiteral("copiar"), uri, back});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(fileRows(back, StationRows), fileRows(source, StationRows));
    EXPECT_EQ(fileRows(back, SeriesRows), fileRows(source, SeriesRows));
    EXPECT_EQ(fileRows(back, SeriesRows).size(), 3);

    // A target that holds something is left as it was.
    struct Refused {
        const char* name;
        QString from, to;
    };
    const Refused refused[] = {{"ServerNotEmpty", source, uri}, {"FileNotEmpty", uri, back}};
    for (const Refused& c : refused) {
        const QStringList serverBefore = server->adminRows(db, QStringLiteral("SELECT * FROM quelvar ORDER BY id"));
        const QStringList fileBefore = fileRows(back, StationRows);
        r = quelvarDb({QStringLiteral("copiar"), c.from, c.to});
        EXPECT_EQ(r.code, 1) << c.name;
        EXPECT_TRUE(r.err.contains(QStringLiteral("já tem postos ou séries"))) << c.name << ": " << r.err.toStdString();
        EXPECT_EQ(server->adminRows(db, QStringLiteral("SELECT * FROM quelvar ORDER BY id")), serverBefore) << c.name;
        EXPECT_EQ(fileRows(back, StationRows), fileBefore) << c.name;
    }
}

TEST_F(PgCommandsTest, WrongPasswordIsToldWithoutIt)
{
    const QString wrong = QStringLiteral("Outra-Senha-8841");
    const QString inUri = server->uri(QStringLiteral("carla"), db, wrong);
    struct Case {
        const char* name;
        QStringList args;
        QString environmentPassword;
    };
    const Case cases[] = {
        {"FromTheEnvironment", {QStringLiteral("create"), uri}, wrong},
        {"InTheUri", {QStringLiteral("create"), inUri}, QString()},
        {"CopySource", {QStringLiteral("copiar"), inUri, file("nada.mdb")}, QString()},
    };
    for (const Case& c : cases) {
        const ToolRun r = quelvarDb(c.args, c.environmentPassword);
        EXPECT_EQ(r.code, 1) << c.name;
        const QString all = r.out + r.err;
        EXPECT_TRUE(all.contains(QStringLiteral("o servidor recusou a senha do usuário \"carla\""))) << c.name << ": " << all.toStdString();
        EXPECT_FALSE(all.contains(wrong)) << c.name << ": " << all.toStdString();
        EXPECT_FALSE(all.contains(Password)) << c.name;
    }
}

} // namespace
