// SPDX-License-Identifier: GPL-3.0-or-later

// What the grid does with a value the engine refuses to store, and with a write whose
// log could not be folded back into the file.

#include "support/gridprogram.h"
#include "support/locks.h"
#include "support/qtprint.h"
#include "support/stationfile.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

using testsupport::readAll;

namespace {

// Drives the grid over an SQLite file through two troubles in storing: a text above the engine's
// length limit, and a write-ahead log that a reader keeps from going back into the file. Each test
// edits through GridProgram, commits, and compares the messages gathered in told with what the
// file holds. Each then lifts the obstacle and commits again, to show that the trouble leaves
// nothing stuck. The fixture gives every test a new file of two stations.
const QString longText(2000, QLatin1Char('x'));
const QString tooLong = QStringLiteral("um dos valores é longo demais para o banco de dados.");

class RefusedValueInTheGrid : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::makeStationFile(path, {{QStringLiteral("s"), QStringLiteral("Ponte"), QStringLiteral("Doce"), 1.0, 2.0},
                                            {QStringLiteral("s"), QStringLiteral("Barra"), QStringLiteral("Doce"), 3.0, 4.0}});
    }
    QTemporaryDir dir;
    // Declared after dir because members are initialised in that order and the path is taken from
    // it.
    const QString path = dir.filePath(QStringLiteral("quelvar.mdb"));
};

TEST_F(RefusedValueInTheGrid, ALongPostoStaysTypedAndIsToldWhy)
{
    testsupport::GridProgram program(path, QStringLiteral("s"));
    // SQLite keeps this limit per connection, not in the file. The 2000 characters typed exceed
    // its 1000 bytes; the short station texts fit.
    program.source.setConnectionSetup([](sqlite3* db) { sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1000); });
    const auto before = readAll(path);

    // A new row: not written, still pending with what was typed.
    program.addRow(QStringLiteral("s"), longText);
    const int newRow = program.model()->pendingRow();
    // Moving to another row is what makes the grid try to write the pending one.
    program.go(0, 1);
    ASSERT_EQ(program.told.size(), 1);
    EXPECT_EQ(program.told[0], QStringLiteral("Não foi possível gravar a nova linha:\n") + tooLong);
    EXPECT_TRUE(program.model()->pendingIsNew());
    EXPECT_EQ(program.cell(newRow, 1), longText);
    EXPECT_EQ(readAll(path), before);
    // Given up here, or the refused row would still be pending when the next edit moves to row 1.
    program.model()->discardPending();

    // A change to a row read: the same.
    program.told.clear();
    program.edit(1, 1, longText);
    EXPECT_FALSE(program.grid->commitPending());
    ASSERT_EQ(program.told.size(), 1);
    EXPECT_EQ(program.told[0], QStringLiteral("Não foi possível gravar as alterações da linha:\n") + tooLong);
    EXPECT_EQ(program.cell(1, 1), longText);
    EXPECT_EQ(readAll(path), before);

    // Without the limit the text typed goes in whole.
    program.source.setConnectionSetup({});
    EXPECT_TRUE(program.grid->commitPending());
    // readAll's rows have one more column in front than the grid's, so posto is 2 here and 1 in
    // the grid.
    EXPECT_EQ(readAll(path)[1][2].toString(), longText);
}

TEST_F(RefusedValueInTheGrid, ALogLeftBesideTheFileIsToldAndFoldedBackByTheNextWrite)
{
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        // WAL mode is recorded in the file itself, so it still holds for the connections opened
        // after this one closes.
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    testsupport::GridProgram program(path, QStringLiteral("s"));
    const QString log = path + QStringLiteral("-wal");

    // Another program in the middle of a read: the log cannot go back into the file.
    testsupport::waitBrieflyForLocks(program.source);
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &reader), SQLITE_OK);
    // BEGIN alone takes no lock; the SELECT starts the snapshot, which lasts until COMMIT.
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM quelvar;", nullptr, nullptr, nullptr), SQLITE_OK);

    program.edit(0, 1, QStringLiteral("Ponte Nova"));
    EXPECT_TRUE(program.grid->commitPending()) << "the row is written";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !program.told.isEmpty(); }));
    EXPECT_EQ(program.told, QStringList{QStringLiteral(
                                "As alterações foram gravadas, mas o registro de gravações \"quelvar.mdb-wal\" ficou ao "
                                "lado do arquivo sem voltar a ele:\no arquivo está bloqueado por outro programa; tente "
                                "de novo em instantes. O Quelvar tenta de novo na próxima gravação; até lá, não mova nem "
                                "substitua o arquivo.")});
    EXPECT_GT(QFileInfo(log).size(), 0);

    sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(reader);
    EXPECT_EQ(readAll(path)[0][2].toString(), QStringLiteral("Ponte Nova"));

    program.told.clear();
    program.edit(1, 1, QStringLiteral("Barra Nova"));
    EXPECT_TRUE(program.grid->commitPending());
    QTest::qWait(10); // a message would be posted
    EXPECT_TRUE(program.told.isEmpty());
    // QFileInfo gives size 0 for a missing file too, so a log emptied and a log removed both pass.
    EXPECT_EQ(QFileInfo(log).size(), 0) << "the log folded back into the file";
}

} // namespace
