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
PgServer*& server = testsupport::teamServer();

class ServerGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!server->unavailable().isEmpty())
            GTEST_SKIP() << server->unavailable().toStdString();
        db = testsupport::newTeamDatabase();
        ASSERT_FALSE(db.isEmpty());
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
        return server->adminRows(db, QStringLiteral("SELECT nome, posto, rio, area, vazao FROM quelvar ORDER BY id"));
    }

    QString db;
};

TEST_F(ServerGridTest, AnotherUsersChangeIsShownAtOnceKeepingTheRowBeingTypedAndTheSelection)
{
    GridProgram ana(uri("ana", AnaPassword), QStringLiteral("sul"));
    GridProgram bruno(uri("bruno", BrunoPassword), QStringLiteral("sul"));
    ASSERT_EQ(ana.source.recordCount(), 3);
    QSignalSpy changed(&ana.source, &store::DataSource::setsChangedElsewhere);

    // Ana types in row 0 and has not left it; row 2 is selected too.
    ana.edit(0, 1, QStringLiteral("digitado"));
    ana.grid->view()->selectionModel()->select(ana.model()->index(2, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);

    // Bruno changes rows 2 and 1 and leaves them: each is written.
    bruno.edit(2, 2, QStringLiteral("Taquari"));
    bruno.edit(1, 2, QStringLiteral("Pelotas"));
    bruno.go(0, 2);
    ASSERT_TRUE(bruno.told.isEmpty()) << bruno.told.join(QLatin1Char('|')).toStdString();

    // Within a second as the user sees it; the wait allows twice that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ana.cell(2, 2) == QStringLiteral("Taquari"); }, 2000)) << ana.cell(2, 2).toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ana.cell(1, 2) == QStringLiteral("Pelotas"); }, 2000)) << ana.cell(1, 2).toStdString();
    ASSERT_GE(changed.size(), 1);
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
    QSignalSpy reread(&ana.source, &store::DataSource::rowReread);
    QSignalSpy changed(&ana.source, &store::DataSource::setsChangedElsewhere);
    bruno.edit(0, 2, QStringLiteral("Branco"));
    bruno.go(1, 2);
    ASSERT_EQ(server->adminValue(db, QStringLiteral("SELECT rio FROM quelvar WHERE nome = 'norte'")), QStringLiteral("Branco"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.size() >= 1; }, 2000)) << "no news of the change";
    EXPECT_EQ(changed.first().at(0).toStringList(), QStringList{QStringLiteral("norte")});
    EXPECT_EQ(reread.size(), 0);
    EXPECT_EQ(ana.cell(0, 2), QStringLiteral("Uruguai"));
}

TEST_F(ServerGridTest, ARoleThatMayOnlyReadOpensTheSetReadOnlyAndWritesNothing)
{
    const QString logBefore = server->log();
    GridProgram reader(uri("leitor", ReaderPassword), QStringLiteral("sul"));
    ASSERT_EQ(reader.source.recordCount(), 3);
    EXPECT_FALSE(reader.source.writable());
    EXPECT_EQ(reader.cell(1, 1), QStringLiteral("b"));

    const QStringList before = table();
    struct Attempt {
        const char* name;
        std::function<void()> act;
    };
    const Attempt attempts[] = {
        {"EditACell", [&] { EXPECT_FALSE(reader.model()->setData(reader.model()->index(1, 1), QStringLiteral("x"))); }},
        {"TypeANewRow",
         [&] {
             const int line = reader.model()->newRowLine();
             EXPECT_FALSE(reader.model()->setData(reader.model()->index(line, 1), QStringLiteral("novo")));
         }},
        {"StartTheEditorWithAKey",
         [&] {
             reader.go(0, 2);
             QTest::keyClick(reader.grid->view(), Qt::Key_F2);
             for (const QLineEdit* editor : reader.grid->view()->findChildren<QLineEdit*>())
                 EXPECT_FALSE(editor->isVisible()) << "a cell editor opened";
         }},
        {"LeaveTheRow", [&] { reader.go(2, 1); }},
        {"DeleteARow",
         [&] {
             reader.del({1});
             ASSERT_FALSE(reader.told.isEmpty());
             EXPECT_TRUE(reader.told.last().contains(QStringLiteral("só tem permissão de leitura"))) << reader.told.last().toStdString();
             EXPECT_EQ(reader.source.recordCount(), 3);
         }},
    };
    for (const Attempt& a : attempts) {
        a.act();
        EXPECT_FALSE(reader.model()->flags(reader.model()->index(0, 1)).testFlag(Qt::ItemIsEditable)) << a.name;
        EXPECT_EQ(reader.model()->pendingRow(), -1) << a.name;
        EXPECT_EQ(table(), before) << a.name;
    }
    // Nothing but reads reached the server from this user.
    const QString log = server->log().mid(logBefore.size());
    for (const char* statement : {"INSERT", "UPDATE", "DELETE", "BEGIN"})
        EXPECT_FALSE(log.contains(QStringLiteral(": ") + QString::fromLatin1(statement))) << statement << "\n" << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("SELECT"))) << "the statements of the reader are logged";
}

} // namespace
