// SPDX-License-Identifier: GPL-3.0-or-later
// The grid on a PostgreSQL server of the test's own: another user's change shown as it
// happens, and a role that may only read.
#include "store/pgconnection.h"
#include "store/pgschema.h"
#include "support/gridprogram.h"
#include "support/teamserver.h"
#include "support/qtprint.h"
#include "support/waits.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using testsupport::GridProgram;
using testsupport::PgServer;

namespace {

using testsupport::AnaPassword;
using testsupport::BrunoPassword;
using testsupport::ReaderPassword;
// Runs grids against a PostgreSQL server and checks that what other connections store reaches an
// open grid without disturbing the person typing in it. A test opens one or two GridProgram
// clients under different roles, changes rows through the second grid or through the server's
// admin connection, and waits in qWaitFor, which runs the event loop so that the news can be
// handled. It then compares the grid's cells, pending row, current cell and selection with the
// rows stored. The server is shared by the tests, while each starts on a database of its own.
PgServer*& server = testsupport::teamServer();

class ServerGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp, so no database is made and the test body does not run.
        if (!server->unavailable().isEmpty())
            GTEST_SKIP() << server->unavailable().toStdString();
        newDatabase();
    }
    /// A database of its own with three stations of "sul" and one of "norte", as `db`.
    void newDatabase()
    {
        db = testsupport::newTeamDatabase();
        ASSERT_FALSE(db.isEmpty());
        // The order of the values gives the ids, and the grid shows a set by id: a, b and c are
        // rows 0, 1 and 2 of "sul". admin() returns an error text, empty when the statement
        // worked.
        ASSERT_EQ(server->admin(db, QStringLiteral("INSERT INTO quelvar (nome, posto, rio, area, vazao) VALUES"
                                                   " ('sul', 'a', 'Uruguai', 1, 10), ('sul', 'b', 'Ibicuí', 2, 20),"
                                                   " ('sul', 'c', 'Jacuí', 3, 30), ('norte', 'n', 'Negro', 4, 40)")),
                  QString());
    }
    QString uri(const char* user, const QString& password) const
    {
        return server->uri(QString::fromLatin1(user), db, password);
    }
    QStringList table() const
    {
        // Read through the admin connection, so it shows what is stored and not what a grid holds.
        // A row comes as its fields joined by bars, such as "sul|a|Uruguai|1|10".
        return server->adminRows(db, QStringLiteral("SELECT nome, posto, rio, area, vazao FROM quelvar ORDER BY id"));
    }

    // uri() and table() read this at each call, so after newDatabase() they point to the new
    // database; a GridProgram already open stays on the old one.
    QString db;
};

TEST_F(ServerGridTest, AnotherUsersChangeIsShownAtOnceKeepingTheRowBeingTypedAndTheSelection)
{
    GridProgram ana(uri("ana", AnaPassword), QStringLiteral("sul"));
    GridProgram bruno(uri("bruno", BrunoPassword), QStringLiteral("sul"));
    ASSERT_EQ(ana.source.recordCount(), 3);
    // Created before Bruno writes, since a spy records only the signals sent after it exists.
    QSignalSpy changed(&ana.source, &store::DataSource::setsChangedElsewhere);

    // Ana types in row 0 and has not left it; row 2 is selected too.
    ana.edit(0, 1, QStringLiteral("digitado"));
    // Select without Clear adds row 2 to the selection, and the selection model leaves the current
    // cell where it is, so row 0 is not left and stays pending.
    ana.grid->view()->selectionModel()->select(ana.model()->index(2, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);

    // Bruno changes rows 2 and 1 and leaves them: each is written.
    bruno.edit(2, 2, QStringLiteral("Taquari"));
    // Going to row 1 writes row 2, and going to row 0 afterwards writes row 1: two separate writes
    // for Ana's grid to follow.
    bruno.edit(1, 2, QStringLiteral("Pelotas"));
    bruno.go(0, 2);
    ASSERT_TRUE(bruno.told.isEmpty()) << bruno.told.join(QLatin1Char('|')).toStdString();

    // Within a second as the user sees it; the wait allows twice that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ana.cell(2, 2) == QStringLiteral("Taquari"); }, 2000)) << ana.cell(2, 2).toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ana.cell(1, 2) == QStringLiteral("Pelotas"); }, 2000)) << ana.cell(1, 2).toStdString();
    ASSERT_GE(changed.size(), 1);
    // The signal's first argument lists the names of the sets that changed.
    EXPECT_EQ(changed.first().at(0).toStringList(), QStringList{QStringLiteral("sul")});
    EXPECT_EQ(ana.cell(0, 1), QStringLiteral("digitado")) << "what Ana typed stays";
    EXPECT_EQ(ana.model()->pendingRow(), 0);
    EXPECT_EQ(ana.grid->view()->currentIndex().row(), 0);
    EXPECT_TRUE(ana.grid->view()->selectionModel()->isRowSelected(2, QModelIndex()));

    // Her row is written when she leaves it, beside what Bruno wrote.
    ana.go(1, 1);
    EXPECT_TRUE(ana.told.isEmpty()) << ana.told.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(table(), (QStringList{QStringLiteral("sul|digitado|Uruguai|1|10"), QStringLiteral("sul|b|Pelotas|2|20"),
                                    QStringLiteral("sul|c|Taquari|3|30"), QStringLiteral("norte|n|Negro|4|40")}));
}

TEST_F(ServerGridTest, AChangeOfAnotherSetLeavesTheGridAsItIs)
{
    GridProgram ana(uri("ana", AnaPassword), QStringLiteral("sul"));
    GridProgram bruno(uri("bruno", BrunoPassword), QStringLiteral("norte"));
    // Two spies tell hearing of a change from acting on it: the news must arrive, yet no row may
    // be read again.
    QSignalSpy reread(&ana.source, &store::DataSource::rowReread);
    QSignalSpy changed(&ana.source, &store::DataSource::setsChangedElsewhere);
    bruno.edit(0, 2, QStringLiteral("Branco"));
    bruno.go(1, 2);
    ASSERT_EQ(server->adminValue(db, QStringLiteral("SELECT rio FROM quelvar WHERE nome = 'norte'")), QStringLiteral("Branco"));
    // The wait comes before the check for zero rereads; without it that check would pass merely
    // because nothing had arrived yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.size() >= 1; }, 2000)) << "no news of the change";
    EXPECT_EQ(changed.first().at(0).toStringList(), QStringList{QStringLiteral("norte")});
    EXPECT_EQ(reread.size(), 0);
    EXPECT_EQ(ana.cell(0, 2), QStringLiteral("Uruguai"));
}

TEST_F(ServerGridTest, ARoleThatMayOnlyReadOpensTheSetReadOnlyAndWritesNothing)
{
    // Taken before the reader connects, so that the part of the log examined at the end includes
    // the statements of opening the set.
    const QString logBefore = server->log();
    GridProgram reader(uri("leitor", ReaderPassword), QStringLiteral("sul"));
    ASSERT_EQ(reader.source.recordCount(), 3);
    EXPECT_FALSE(reader.source.writable());
    EXPECT_EQ(reader.cell(1, 1), QStringLiteral("b"));

    const QStringList before = table();
    // One way a user could try to write. The loop repeats the same checks after each, so a failure
    // names the attempt that let something through.
    struct Attempt {
        const char* name;
        std::function<void()> act;
    };
    const Attempt attempts[] = {
        {"EditACell", [&] { EXPECT_FALSE(reader.model()->setData(reader.model()->index(1, 1), QStringLiteral("x"))); }},
        {"TypeANewRow",
         [&] {
             // The empty line below the stored rows, where typing would otherwise begin a new row.
             const int line = reader.model()->newRowLine();
             EXPECT_FALSE(reader.model()->setData(reader.model()->index(line, 1), QStringLiteral("novo")));
         }},
        {"StartTheEditorWithAKey",
         [&] {
             reader.go(0, 2);
             // F2 is Qt's usual key for opening a cell editor. An editor widget may exist without
             // being shown, so visibility is what counts.
             QTest::keyClick(reader.grid->view(), Qt::Key_F2);
             for (const QLineEdit* editor : reader.grid->view()->findChildren<QLineEdit*>())
                 EXPECT_FALSE(editor->isVisible()) << "a cell editor opened";
         }},
        {"LeaveTheRow", [&] { reader.go(2, 1); }},
        {"DeleteARow",
         [&] {
             // Deleting is the one attempt that must give a message; the permission text is looked
             // for in the latest one.
             reader.del({1});
             ASSERT_FALSE(reader.told.isEmpty());
             EXPECT_TRUE(reader.told.last().contains(QStringLiteral("só tem permissão de leitura"))) << reader.told.last().toStdString();
             EXPECT_EQ(reader.source.recordCount(), 3);
         }},
    };
    for (const Attempt& a : attempts) {
        a.act();
        EXPECT_FALSE(reader.model()->flags(reader.model()->index(0, 1)).testFlag(Qt::ItemIsEditable)) << a.name;
        // -1 means that no row is pending, so there is nothing for a later move to write.
        EXPECT_EQ(reader.model()->pendingRow(), -1) << a.name;
        EXPECT_EQ(table(), before) << a.name;
    }
    // Nothing but reads reached the server from this user.
    const QString log = server->log().mid(logBefore.size());
    // The ": " in front ties the word to the start of a logged statement, so the same word inside
    // a longer statement does not match. BEGIN is in the list because a transaction opened for a
    // write would count too, even if nothing followed.
    for (const char* statement : {"INSERT", "UPDATE", "DELETE", "BEGIN"})
        EXPECT_FALSE(log.contains(QStringLiteral(": ") + QString::fromLatin1(statement))) << statement << "\n" << log.toStdString();
    // Without this, a server that logged no statements would pass the checks above.
    EXPECT_TRUE(log.contains(QStringLiteral("SELECT"))) << "the statements of the reader are logged";
}

TEST_F(ServerGridTest, AnotherUsersNewRowsComeInAtTheEndKeepingTheCellAndTheRowBeingTyped)
{
    struct Case {
        const char* name;
        bool newRow; ///< Ana types a new row; otherwise she types in row 1
    };
    for (const Case c : {Case{"TypingANewRow", true}, Case{"TypingAStoredRow", false}}) {
        SCOPED_TRACE(c.name);
        // Each round needs the three original rows, as the round before stores more. It must
        // precede uri(), which takes the name of the database from db.
        newDatabase();
        GridProgram ana(uri("ana", AnaPassword), QStringLiteral("sul"));
        ASSERT_EQ(ana.source.recordCount(), 3);
        if (c.newRow) {
            ana.addRow(QStringLiteral("sul"), QStringLiteral("novo"));
            // A new row being typed comes right after the stored rows 0 to 2, and recordCount()
            // does not count it.
            ASSERT_EQ(ana.model()->pendingRow(), 3);
        } else {
            ana.edit(1, 1, QStringLiteral("digitado"));
            ana.grid->view()->selectionModel()->select(ana.model()->index(2, 0),
                                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        const int typed = ana.model()->pendingRow();
        const int column = ana.grid->view()->currentIndex().column();

        // Another connection stores two stations of the set, and one of another set.
        ASSERT_EQ(server->admin(db, QStringLiteral("INSERT INTO quelvar (nome, posto, rio, area, vazao) VALUES"
                                                   " ('sul', 'd', 'Pardo', 5, 50), ('norte', 'm', 'Madeira', 6, 60),"
                                                   " ('sul', 'e', 'Camaquã', 7, 70)")),
                  QString());
        // Three rows plus the two of "sul"; the "norte" station stored between them must not be
        // counted.
        ASSERT_TRUE(QTest::qWaitFor([&] { return ana.source.recordCount() == 5; }, 2000)) << ana.source.recordCount();
        EXPECT_EQ(ana.cell(3, 1), QStringLiteral("d"));
        EXPECT_EQ(ana.cell(3, 2), QStringLiteral("Pardo"));
        EXPECT_EQ(ana.cell(4, 1), QStringLiteral("e"));
        EXPECT_EQ(ana.cell(4, 4), QStringLiteral("70"));
        // Rows from elsewhere go in after the stored ones but before a new row being typed, which
        // moves from 3 to 5. A stored row being typed keeps its index, 1.
        const int nowTyped = c.newRow ? 5 : typed;
        EXPECT_EQ(ana.model()->pendingRow(), nowTyped);
        EXPECT_EQ(ana.model()->pendingIsNew(), c.newRow);
        EXPECT_EQ(ana.cell(nowTyped, 1), c.newRow ? QStringLiteral("novo") : QStringLiteral("digitado"));
        // The new-row line is below everything: five stored rows put it at 5, and a pending new
        // row pushes it to 6.
        EXPECT_EQ(ana.model()->newRowLine(), c.newRow ? 6 : 5);
        // The current cell must follow the row to its new index and keep its column; otherwise the
        // grid would take it that she had left the row.
        EXPECT_EQ(ana.grid->view()->currentIndex(), ana.model()->index(nowTyped, column));
        if (!c.newRow) {
            EXPECT_TRUE(ana.grid->view()->selectionModel()->isRowSelected(2, QModelIndex()));
        }

        // Her row is written when she leaves it, beside the others'.
        ana.go(0, 1);
        EXPECT_TRUE(ana.told.isEmpty()) << ana.told.join(QLatin1Char('|')).toStdString();
        const QStringList rows = server->adminRows(db, QStringLiteral("SELECT posto FROM quelvar WHERE nome = 'sul' ORDER BY id"));
        // "novo" is last because it gets its id only when written, after d and e. The edited row
        // keeps its id and so its place.
        EXPECT_EQ(rows, c.newRow ? QStringList({"a", "b", "c", "d", "e", "novo"})
                                 : QStringList({"a", "digitado", "c", "d", "e"}));
    }
}

TEST_F(ServerGridTest, RowsAnotherUserDeletesLeaveTheGridButTheRowBeingTyped)
{
    GridProgram ana(uri("ana", AnaPassword), QStringLiteral("sul"));
    ASSERT_EQ(server->admin(db, QStringLiteral("INSERT INTO quelvar (nome, posto, rio, area, vazao) VALUES"
                                               " ('sul', 'd', 'Pardo', 5, 50)")),
              QString());
    // Row 3 does not exist in the grid until this news is in, and the next step goes there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ana.source.recordCount() == 4; }, 2000));
    // Ana is on row 3 with rows 0 and 3 selected.
    ana.go(3, 2);
    QItemSelectionModel* selection = ana.grid->view()->selectionModel();
    for (int r : {0, 3})
        selection->select(ana.model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);

    ASSERT_EQ(server->admin(db, QStringLiteral("DELETE FROM quelvar WHERE posto IN ('b', 'c')")), QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ana.source.recordCount() == 2; }, 2000)) << ana.source.recordCount();
    EXPECT_EQ(ana.cell(0, 1), QStringLiteral("a"));
    EXPECT_EQ(ana.cell(1, 1), QStringLiteral("d"));
    EXPECT_EQ(ana.model()->newRowLine(), 2);
    // With rows 1 and 2 gone, d moves from 3 to 1. The current cell goes from (3, 2) to (1, 2),
    // and the selection from rows 0 and 3 to 0 and 1.
    EXPECT_EQ(ana.grid->view()->currentIndex(), ana.model()->index(1, 2));
    EXPECT_TRUE(selection->isRowSelected(0, QModelIndex()));
    EXPECT_TRUE(selection->isRowSelected(1, QModelIndex()));

    // Ana types in row 1 and has not left it; it and row 0 are deleted elsewhere.
    ana.edit(1, 2, QStringLiteral("Vacacaí"));
    ASSERT_EQ(ana.model()->pendingRow(), 1);
    ASSERT_EQ(server->admin(db, QStringLiteral("DELETE FROM quelvar WHERE posto IN ('a', 'd')")), QString());
    // Both rows are gone from the table, but only a leaves the grid. The one left is d, kept
    // because it holds typed text, so the count is 1 where the table has no row of the set.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ana.source.recordCount() == 1; }, 2000)) << ana.source.recordCount();
    // The pending row's index moves up with the removal of row 0, from 1 to 0, and its typed text
    // goes with it.
    EXPECT_EQ(ana.model()->pendingRow(), 0);
    EXPECT_EQ(ana.cell(0, 1), QStringLiteral("d"));
    EXPECT_EQ(ana.cell(0, 2), QStringLiteral("Vacacaí"));
    EXPECT_EQ(ana.grid->view()->currentIndex().row(), 0);

    // Its write is refused, and nothing comes back.
    ASSERT_FALSE(ana.grid->commitPending());
    ASSERT_EQ(ana.told.size(), 1);
    EXPECT_TRUE(ana.told.last().contains(QStringLiteral("A linha foi alterada ou apagada por outro"))) << ana.told.last().toStdString();
    // The refused write must not store the deleted row again from the values the grid still holds.
    EXPECT_EQ(table(), QStringList{QStringLiteral("norte|n|Negro|4|40")});

    // Once she gives it up, it leaves too.
    ana.grid->finishEditing();
    QTest::keyClick(ana.grid->view(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ana.source.recordCount() == 0; }, 2000)) << ana.source.recordCount();
    EXPECT_EQ(ana.model()->pendingRow(), -1);
    EXPECT_EQ(ana.model()->rowCount(), 1) << "the new-row line alone";
}

TEST_F(ServerGridTest, AnUndoOfADeleteMadeBeforeAnotherUsersChangesPutsBackTheRowsDeleted)
{
    GridProgram ana(uri("ana", AnaPassword), QStringLiteral("sul"));
    ana.go(1, 1);
    ana.del({1});
    // The grid now holds a and c; the undo has to remember b and where it belongs.
    ASSERT_EQ(ana.source.recordCount(), 2);

    // Another connection adds a station and deletes the last one Ana sees.
    ASSERT_EQ(server->admin(db, QStringLiteral("INSERT INTO quelvar (nome, posto, rio, area, vazao) VALUES"
                                               " ('sul', 'd', 'Pardo', 5, 50)")),
              QString());
    ASSERT_EQ(server->admin(db, QStringLiteral("DELETE FROM quelvar WHERE posto = 'c'")), QString());
    // The count alone proves nothing: it is 2 before the changes, with a and c, and 2 after them,
    // with a and d. Only d in row 1 shows that both arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ana.source.recordCount() == 2 && ana.cell(1, 1) == QStringLiteral("d"); }, 2000))
        << ana.source.recordCount() << " " << ana.cell(1, 1).toStdString();

    ana.go(0, 1);
    QTest::keyClick(ana.grid->view(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(ana.told.isEmpty()) << ana.told.join(QLatin1Char('|')).toStdString();
    // The undo restores b alone: d, added since, stays, and c, deleted by the other connection,
    // does not return.
    ASSERT_EQ(ana.source.recordCount(), 3);
    EXPECT_EQ(ana.cell(0, 1), QStringLiteral("a"));
    EXPECT_EQ(ana.cell(1, 1), QStringLiteral("b"));
    EXPECT_EQ(ana.cell(1, 2), QStringLiteral("Ibicuí"));
    EXPECT_EQ(ana.cell(2, 1), QStringLiteral("d"));
    EXPECT_TRUE(ana.grid->view()->selectionModel()->isRowSelected(1, QModelIndex()));
    // table() sorts by id, so b standing before the "norte" row shows that it came back under an
    // id lower than that row's, not as a newly added station.
    EXPECT_EQ(table(), (QStringList{QStringLiteral("sul|a|Uruguai|1|10"), QStringLiteral("sul|b|Ibicuí|2|20"),
                                    QStringLiteral("norte|n|Negro|4|40"), QStringLiteral("sul|d|Pardo|5|50")}));
}

TEST_F(ServerGridTest, ASetNotReadWholeIsFollowedOnlyUpToTheRowsInHand)
{
    // A set of three pages and a half; the grid reads its first page.
    ASSERT_EQ(server->admin(db, QStringLiteral("INSERT INTO quelvar (nome, posto, rio, area, vazao)"
                                               " SELECT 'grande', 'p' || g, 'r', g, g FROM generate_series(1, 450) g")),
              QString());
    GridProgram ana(uri("ana", AnaPassword), QStringLiteral("grande"));
    const int page = store::DataSource::PageSize;
    ASSERT_EQ(ana.source.recordCount(), page);
    ASSERT_TRUE(ana.source.canFetchMore());
    // Row 10 holds p11, as the set starts at p1 in row 0.
    ana.go(10, 1);

    // Another connection deletes a row in hand and one not read yet, adds a station, and
    // moves the station of another set, older than every row of this one, into it.
    ASSERT_EQ(server->admin(db, QStringLiteral("DELETE FROM quelvar WHERE posto IN ('p3', 'p300');"
                                               " INSERT INTO quelvar (nome, posto, rio, area, vazao) VALUES ('grande', 'novo', 'r', 1, 1);"
                                               " UPDATE quelvar SET nome = 'grande' WHERE posto = 'n'")),
              QString());
    // Losing p3 and gaining n leaves the count at one page, so the first cell is checked as well.
    // The station n comes first because its id is older than those of the whole set.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ana.source.recordCount() == page && ana.cell(0, 1) == QStringLiteral("n"); }, 2000))
        << ana.source.recordCount() << " " << ana.cell(0, 1).toStdString();
    // With n in front, p3 would be in row 3; p4 there shows that its deletion was followed too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ana.cell(3, 1) == QStringLiteral("p4"); }, 2000)) << ana.cell(3, 1).toStdString();
    // From row 3 on, the row added in front and the one removed cancel out: row k holds p(k+1), so
    // the last row in hand is still p128.
    EXPECT_EQ(ana.cell(page - 1, 1), QStringLiteral("p128"));
    EXPECT_EQ(ana.grid->view()->currentIndex(), ana.model()->index(10, 1)) << "on p11 still";
    EXPECT_EQ(ana.cell(10, 1), QStringLiteral("p11"));
    // The deletion of p300 and the new station lie beyond the rows in hand, so they must neither
    // change the count nor mark the set as read whole.
    EXPECT_TRUE(ana.source.canFetchMore()) << "the rows after those in hand are still to be read";

    // The rest comes with the pages: the new station last, as a lookup shows it.
    ana.model()->fetchAll();
    // 450 stations, less p3 and p300, plus n and the new one, make 450 again. Past p300 the
    // numbers run two ahead of the row, so row 448 holds p450.
    ASSERT_EQ(ana.source.recordCount(), 450);
    EXPECT_EQ(ana.cell(449, 1), QStringLiteral("novo"));
    EXPECT_EQ(ana.cell(448, 1), QStringLiteral("p450"));
}

TEST_F(ServerGridTest, AfterALostConnectionIsMadeAgainTheRowsOthersAddedAndDeletedMeanwhileAreShown)
{
    GridProgram ana(uri("ana", AnaPassword), QStringLiteral("sul"));
    ana.go(2, 1);
    // This signal is also how the loss of the connection is told, and the test uses it to know
    // when the loss was noticed.
    QSignalSpy notices(&ana.source, &store::DataSource::logLeftBehind);
    // Ends only the sessions of the role "ana"; the admin connection that sends it carries on and
    // makes the later changes.
    ASSERT_EQ(server->admin(db, QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = 'ana'")),
              QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.isEmpty(); }, 3000)) << "the loss not seen";
    // Meanwhile another connection adds a station and deletes one; no news reaches Ana.
    ASSERT_EQ(server->admin(db, QStringLiteral("INSERT INTO quelvar (nome, posto, rio, area, vazao) VALUES"
                                               " ('sul', 'd', 'Pardo', 5, 50); DELETE FROM quelvar WHERE posto = 'a'")),
              QString());
    // One row added and one deleted leave the count at 3, so the wait also looks for d in the last
    // row. It is longer than the others because the connection has to be made again first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ana.source.recordCount() == 3 && ana.cell(2, 1) == QStringLiteral("d"); }, 8000))
        << ana.source.recordCount() << " " << ana.cell(2, 1).toStdString();
    EXPECT_EQ(ana.cell(0, 1), QStringLiteral("b"));
    EXPECT_EQ(ana.cell(1, 1), QStringLiteral("c"));
    // With a gone, c moves from row 2 to row 1, and the current cell has to follow the station and
    // not the row number.
    EXPECT_EQ(ana.grid->view()->currentIndex(), ana.model()->index(1, 1)) << "on c still";
}

} // namespace
