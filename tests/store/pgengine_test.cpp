// SPDX-License-Identifier: GPL-3.0-or-later
// The station engine on a real PostgreSQL server of the test's own (tests/support/pgserver).

#include "store/pgconnection.h"
#include "store/pgengine.h"
#include "store/pgschema.h"
#include "store/connection.h"
#include "store/rowcells.h"
#include "support/teamserver.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <atomic>
#include <clocale>
#include <functional>
#include <thread>

#include <poll.h>

using store::EngineDelete;
using store::EngineInsert;
using store::EngineUpdate;
using store::PgEngine;
using store::RowConflict;
using testsupport::PgServer;

namespace {

using testsupport::AnaPassword;
using testsupport::BrunoPassword;
using testsupport::ReaderPassword;
PgServer*& server = testsupport::teamServer();

QVector<QVariant> row(const char* set, const char* posto, const char* rio, QVariant area, QVariant vazao)
{
    return {QString::fromUtf8(set), QString::fromUtf8(posto), QString::fromUtf8(rio), std::move(area), std::move(vazao)};
}

class PgEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!server->unavailable().isEmpty())
            GTEST_SKIP() << server->unavailable().toStdString();
        db = testsupport::newTeamDatabase();
        ASSERT_FALSE(db.isEmpty());
    }

    /// The engine as ana sees it (the password typed, kept in memory) and as bruno (in the URI).
    std::unique_ptr<PgEngine> ana()
    {
        auto e = std::make_unique<PgEngine>(server->uri(QStringLiteral("ana"), db), AnaPassword);
        e->notice = [this](const QString& text) { notices << text; };
        e->open(QStringLiteral("abrir"));
        return e;
    }
    std::unique_ptr<PgEngine> bruno()
    {
        auto e = std::make_unique<PgEngine>(server->uri(QStringLiteral("bruno"), db, BrunoPassword));
        e->open(QStringLiteral("abrir"));
        return e;
    }

    /// Rows put in by the owner; their ids in order.
    QVector<qint64> seed(const QVector<QVector<QVariant>>& rows)
    {
        auto e = std::make_unique<PgEngine>(server->socketUri(QStringLiteral("quelvar"), db));
        e->open(QStringLiteral("abrir"));
        QVector<EngineInsert> inserts;
        for (const auto& r : rows) {
            EngineInsert i;
            for (int c = 0; c < r.size(); ++c)
                i.values.insert(e->columns().at(c), r.at(c));
            inserts << i;
        }
        QVector<qint64> ids;
        for (const auto& r : e->write(QStringLiteral("x"), {}, {}, inserts, QStringLiteral("semear")).inserted)
            ids << r.id;
        return ids;
    }

    QStringList table() const
    {
        return server->adminRows(db, QStringLiteral("SELECT id, nome, posto, rio, area, vazao FROM quelvar ORDER BY id"));
    }

    QString db;
    QStringList notices;
};

// --- reading ----------------------------------------------------------------------------

TEST_F(PgEngineTest, ReadsPagesIdsRowsAndCounts)
{
    const QVector<qint64> ids = seed({row("sul", "A", "Uruguai", 10.5, 1.25), row("norte", "B", "Negro", QVariant(), 2.0),
                                      row("sul", "C", "Jacuí", 30.0, QVariant()), row("sul", "D", "Ibicuí", 40.0, 4.0)});
    auto e = ana();
    EXPECT_EQ(e->columns(), (QStringList{"nome", "posto", "rio", "area", "vazao"}));

    const auto page = e->readPage(QStringLiteral("sul"), 0, 2, QStringLiteral("ler"));
    ASSERT_EQ(page.size(), 2);
    EXPECT_EQ(page.at(0).id, ids.at(0));
    EXPECT_EQ(page.at(0).values, row("sul", "A", "Uruguai", 10.5, 1.25));
    EXPECT_EQ(page.at(1).id, ids.at(2));
    EXPECT_TRUE(page.at(1).values.at(4).isNull());
    EXPECT_EQ(e->readPage(QStringLiteral("sul"), ids.at(2), 10, QStringLiteral("ler")).size(), 1);

    EXPECT_EQ(e->readIds(QStringLiteral("sul"), 0, QStringLiteral("ler")), (QVector<qint64>{ids[0], ids[2], ids[3]}));
    EXPECT_EQ(e->readIds(QStringLiteral("sul"), ids[2], QStringLiteral("ler")), (QVector<qint64>{ids[3]}));

    EXPECT_EQ(e->readRow(QStringLiteral("norte"), ids[1], QStringLiteral("ler")), row("norte", "B", "Negro", QVariant(), 2.0));
    EXPECT_EQ(e->readRow(QStringLiteral("sul"), ids[1], QStringLiteral("ler")), std::nullopt) << "a row of another set";

    EXPECT_EQ(e->countUnknown(QStringLiteral("sul"), ids[3], {ids[0]}, 10, QStringLiteral("contar")), 2);
    EXPECT_EQ(e->countUnknown(QStringLiteral("sul"), ids[2], {ids[0]}, 10, QStringLiteral("contar")), 1);
    EXPECT_EQ(e->countUnknown(QStringLiteral("sul"), ids[3], {}, 1, QStringLiteral("contar")), 1);
}

TEST_F(PgEngineTest, ReadRowsHandsEveryIdItsCellsOrNull)
{
    const QVector<qint64> ids = seed({row("sul", "A", "Uruguai", 1234.5, 0.001), row("norte", "B", "Negro", 2.0, 3.0),
                                      row("sul", "Ç", "Jacuí", QVariant(), 100000.0)});
    auto e = ana();
    QStringList seen;
    QByteArray text;
    e->readRows(QStringLiteral("sul"), {ids[0], ids[1], ids[2]}, [&](int i, const store::RowCells* cells) {
        if (!cells) {
            seen << QStringLiteral("%1:-").arg(i);
            return true;
        }
        QStringList cellTexts;
        for (int c = 0; c < 5; ++c) {
            cells->text(c, text, QByteArrayLiteral(","));
            cellTexts << QString::fromUtf8(text);
        }
        seen << QStringLiteral("%1:").arg(i) + cellTexts.join(QLatin1Char('|'));
        return true;
    }, QStringLiteral("ler"));
    EXPECT_EQ(seen, (QStringList{"0:sul|A|Uruguai|1234,5|0,001", "1:-", "2:sul|Ç|Jacuí||100000"}));

    // Values as well as texts, and a stop asked for after the first row.
    QStringList direct;
    e->readRows(QStringLiteral("sul"), {ids[0], ids[2]}, [&](int i, const store::RowCells* cells) {
        cells->text(3, text, QByteArrayLiteral(","));
        direct << QStringLiteral("%1:%2:%3").arg(i).arg(QString::fromUtf8(text)).arg(cells->value(4).toDouble());
        return i == 0 ? false : true; // stops after the first
    }, QStringLiteral("ler"));
    EXPECT_EQ(direct, (QStringList{"0:1234,5:0.001"}));
}

TEST_F(PgEngineTest, SetNamesByPrefixSortedEachOnce)
{
    seed({row("rio b", "1", "", 1.0, 1.0), row("rio a", "2", "", 1.0, 1.0), row("rio b", "3", "", 1.0, 1.0),
          row("rioz", "4", "", 1.0, 1.0), row("Rio c", "5", "", 1.0, 1.0), row("sul", "6", "", 1.0, 1.0),
          row("ríoa", "7", "", 1.0, 1.0)});
    auto e = ana();
    struct Case {
        const char* prefix;
        int limit;
        QStringList names;
    };
    const Case cases[] = {
        {"rio", 10, {"rio a", "rio b", "rioz"}},
        {"rio ", 1, {"rio a"}},
        {"", 10, {"Rio c", "rio a", "rio b", "rioz", "ríoa", "sul"}},
        {"rí", 10, {"ríoa"}},
        {"x", 10, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(e->setNames(QString::fromUtf8(c.prefix), c.limit, QStringLiteral("nomes")), c.names) << c.prefix;
}

// --- writing: the rows as read, on this engine ---------------------------------------------

/// One write of ana's, after something bruno or ana's other program did meanwhile.
struct WriteCase {
    const char* name;
    std::function<void(PgEngine& other, const QVector<qint64>& ids)> meanwhile;
    std::function<void(QVector<EngineUpdate>&, QVector<EngineDelete>&, const QVector<qint64>& ids)> write;
    bool conflict;
    bool deleteItem;
    int item;
    bool currentKnown;
    const char* byWhom;
};

const WriteCase writeCases[] = {
    {"UnchangedRowIsWritten", nullptr,
     [](auto& u, auto&, const auto& ids) { u << EngineUpdate{ids[0], row("x", "A", "R", 1.0, 2.0), {{"vazao", 9.5}}}; },
     false, false, -1, false, ""},
    {"NullValuesCompareAsEqual", nullptr,
     [](auto& u, auto&, const auto& ids) { u << EngineUpdate{ids[1], row("x", "B", "", QVariant(), QVariant()), {{"area", 3.0}}}; },
     false, false, -1, false, ""},
    {"ChangedByAnotherUser",
     [](PgEngine& bruno, const auto& ids) {
         bruno.write(QStringLiteral("x"), {EngineUpdate{ids[0], std::nullopt, {{"posto", "A2"}}}}, {}, {}, QStringLiteral("w"));
     },
     [](auto& u, auto&, const auto& ids) { u << EngineUpdate{ids[0], row("x", "A", "R", 1.0, 2.0), {{"vazao", 9.5}}}; },
     true, false, 0, true, "bruno"},
    {"DeletedByAnotherUser",
     [](PgEngine& bruno, const auto& ids) { bruno.write(QStringLiteral("x"), {}, {EngineDelete{ids[0], std::nullopt}}, {}, QStringLiteral("w")); },
     [](auto& u, auto&, const auto& ids) { u << EngineUpdate{ids[0], row("x", "A", "R", 1.0, 2.0), {{"vazao", 9.5}}}; },
     true, false, 0, false, ""},
    {"MovedToAnotherSet",
     [](PgEngine& bruno, const auto& ids) {
         bruno.write(QStringLiteral("x"), {EngineUpdate{ids[0], std::nullopt, {{"nome", "y"}}}}, {}, {}, QStringLiteral("w"));
     },
     [](auto& u, auto&, const auto& ids) { u << EngineUpdate{ids[0], row("x", "A", "R", 1.0, 2.0), {{"vazao", 9.5}}}; },
     true, false, 0, false, ""},
    {"DeleteOfAChangedRow",
     [](PgEngine& bruno, const auto& ids) {
         bruno.write(QStringLiteral("x"), {EngineUpdate{ids[1], std::nullopt, {{"rio", "Novo"}}}}, {}, {}, QStringLiteral("w"));
     },
     [](auto&, auto& d, const auto& ids) {
         d << EngineDelete{ids[0], row("x", "A", "R", 1.0, 2.0)} << EngineDelete{ids[1], row("x", "B", "", QVariant(), QVariant())};
     },
     true, true, 1, true, "bruno"},
    {"SecondUpdateConflictsFirstIsNotKept",
     [](PgEngine& bruno, const auto& ids) {
         bruno.write(QStringLiteral("x"), {EngineUpdate{ids[1], std::nullopt, {{"area", 7.0}}}}, {}, {}, QStringLiteral("w"));
     },
     [](auto& u, auto&, const auto& ids) {
         u << EngineUpdate{ids[0], row("x", "A", "R", 1.0, 2.0), {{"vazao", 9.5}}}
           << EngineUpdate{ids[1], row("x", "B", "", QVariant(), QVariant()), {{"vazao", 1.0}}};
     },
     true, false, 1, true, "bruno"},
    {"ValuesNoLongerKeptAreReadInTheWrite",
     [](PgEngine& bruno, const auto& ids) {
         bruno.write(QStringLiteral("x"), {EngineUpdate{ids[0], std::nullopt, {{"posto", "A2"}}}}, {}, {}, QStringLiteral("w"));
     },
     [](auto& u, auto&, const auto& ids) { u << EngineUpdate{ids[0], std::nullopt, {{"vazao", 9.5}}}; },
     false, false, -1, false, ""},
    {"ValuesNoLongerKeptOfADeletedRow",
     [](PgEngine& bruno, const auto& ids) { bruno.write(QStringLiteral("x"), {}, {EngineDelete{ids[0], std::nullopt}}, {}, QStringLiteral("w")); },
     [](auto&, auto& d, const auto& ids) { d << EngineDelete{ids[0], std::nullopt}; },
     true, true, 0, false, ""},
    {"UpdateOverARowReadBackAsAllNull", nullptr,
     [](auto& u, auto&, const auto& ids) {
         u << EngineUpdate{ids[1], QVector<QVariant>(5), {{"vazao", 1.0}}};
     },
     true, false, 0, true, "quelvar"},
    {"DeleteOverARowReadBackAsAllNull", nullptr,
     [](auto&, auto& d, const auto& ids) {
         d << EngineDelete{ids[0], row("x", "A", "R", 1.0, 2.0)} << EngineDelete{ids[1], QVector<QVariant>(5)};
     },
     true, true, 1, true, "quelvar"},
};

void PrintTo(const WriteCase& c, std::ostream* os)
{
    *os << c.name;
}

class PgWriteTest : public PgEngineTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(PgWriteTest, WritesOnlyOverTheRowsAsRead)
{
    const WriteCase& c = GetParam();
    const QVector<qint64> ids = seed({row("x", "A", "R", 1.0, 2.0), row("x", "B", "", QVariant(), QVariant())});
    auto mine = ana();
    auto other = bruno();
    if (c.meanwhile)
        c.meanwhile(*other, ids);
    const QStringList before = table();
    QVector<EngineUpdate> updates;
    QVector<EngineDelete> deletes;
    c.write(updates, deletes, ids);
    try {
        const auto written = mine->write(QStringLiteral("x"), updates, deletes, {}, QStringLiteral("Não foi possível gravar"));
        EXPECT_FALSE(c.conflict) << "written although the row had changed";
        ASSERT_EQ(written.updated.size(), updates.size());
        for (qsizetype k = 0; k < updates.size(); ++k) {
            const auto stored = mine->readRow(QStringLiteral("x"), updates[k].id, QStringLiteral("ler"));
            ASSERT_TRUE(stored);
            EXPECT_EQ(written.updated[k], *stored);
        }
    } catch (const RowConflict& conflict) {
        EXPECT_TRUE(c.conflict) << "refused a write over the row as read";
        EXPECT_EQ(conflict.deleteItem, c.deleteItem);
        EXPECT_EQ(conflict.item, c.item);
        EXPECT_EQ(conflict.current.has_value(), c.currentKnown);
        EXPECT_EQ(conflict.byWhom, QString::fromUtf8(c.byWhom));
        EXPECT_EQ(table(), before) << "a refused write left something behind";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PgWriteTest, ::testing::ValuesIn(writeCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(PgEngineTest, DeletesGiveTheValuesTheyRemovedAndARefusalNamesEveryRefusedRow)
{
    const QVector<qint64> ids = seed({row("x", "A", "R", 1.0, 2.0), row("x", "B", "", QVariant(), QVariant()),
                                      row("x", "C", "S", 3.0, 4.0), row("x", "D", "T", 5.0, 6.0)});
    auto mine = ana();

    // Kept values and values read inside the write alike come back as they were removed.
    const auto written = mine->write(QStringLiteral("x"), {},
                                     {EngineDelete{ids[0], row("x", "A", "R", 1.0, 2.0)}, EngineDelete{ids[1], std::nullopt}},
                                     {}, QStringLiteral("apagar"));
    EXPECT_EQ(written.deleted, (QVector<QVector<QVariant>>{row("x", "A", "R", 1.0, 2.0), row("x", "B", "", QVariant(), QVariant())}));

    auto other = bruno();
    other->write(QStringLiteral("x"), {EngineUpdate{ids[2], std::nullopt, {{"rio", "Novo"}}}}, {},
                 {}, QStringLiteral("w"));
    other->write(QStringLiteral("x"), {}, {EngineDelete{ids[3], std::nullopt}}, {}, QStringLiteral("w"));
    const QStringList before = table();
    try {
        mine->write(QStringLiteral("x"), {},
                    {EngineDelete{ids[2], row("x", "C", "S", 3.0, 4.0)}, EngineDelete{ids[3], row("x", "D", "T", 5.0, 6.0)}},
                    {}, QStringLiteral("apagar"));
        FAIL() << "deleted rows changed elsewhere";
    } catch (const RowConflict& c) {
        EXPECT_TRUE(c.deleteItem);
        EXPECT_EQ(c.item, 0);
        EXPECT_EQ(c.current, row("x", "C", "Novo", 3.0, 4.0));
        EXPECT_EQ(c.byWhom, QStringLiteral("bruno"));
        ASSERT_EQ(c.alsoRefused.size(), 1);
        EXPECT_EQ(c.alsoRefused.at(0).item, 1);
        EXPECT_FALSE(c.alsoRefused.at(0).current) << "a row gone from the set has no values";
    }
    EXPECT_EQ(table(), before);
}

TEST_F(PgEngineTest, ChangeByTheSameUserElsewhereNamesNobody)
{
    const QVector<qint64> ids = seed({row("x", "A", "R", 1.0, 2.0)});
    auto first = ana();
    auto second = ana();
    second->write(QStringLiteral("x"), {EngineUpdate{ids[0], std::nullopt, {{"rio", "S"}}}}, {}, {}, QStringLiteral("w"));
    try {
        first->write(QStringLiteral("x"), {EngineUpdate{ids[0], row("x", "A", "R", 1.0, 2.0), {{"rio", "T"}}}}, {}, {},
                     QStringLiteral("w"));
        FAIL() << "written over a change";
    } catch (const RowConflict& c) {
        EXPECT_EQ(c.byWhom, QString());
        EXPECT_EQ(c.current, row("x", "A", "S", 1.0, 2.0));
    }
}

TEST_F(PgEngineTest, InsertsTakeTheirOldIdBackWhenFree)
{
    const QVector<qint64> ids = seed({row("x", "A", "R", 1.0, 2.0), row("x", "B", "R", 1.0, 2.0)});
    auto e = ana();
    e->write(QStringLiteral("x"), {}, {EngineDelete{ids[0], row("x", "A", "R", 1.0, 2.0)}}, {}, QStringLiteral("apagar"));
    EngineInsert back{{{"nome", "x"}, {"posto", "A"}, {"rio", "R"}, {"area", 1.0}, {"vazao", 2.0}}, ids[0]};
    EngineInsert taken{{{"nome", "x"}, {"posto", "C"}}, ids[1]};
    EngineInsert fresh{{{"NOME", "x"}, {"Vazao", 5.0}}, 0};
    const auto w = e->write(QStringLiteral("x"), {}, {}, {back, taken, fresh}, QStringLiteral("desfazer"));
    ASSERT_EQ(w.inserted.size(), 3);
    EXPECT_EQ(w.placed, (QVector<bool>{true, false, false}));
    EXPECT_EQ(w.inserted[0].id, ids[0]);
    EXPECT_GT(w.inserted[1].id, ids[1]);
    EXPECT_GT(w.inserted[2].id, w.inserted[1].id);
    EXPECT_EQ(w.inserted[2].values, (QVector<QVariant>{"x", QVariant(), QVariant(), QVariant(), 5.0}));
    EXPECT_EQ(e->readIds(QStringLiteral("x"), 0, QStringLiteral("ler")).size(), 4);
}

TEST_F(PgEngineTest, RefusedValuesWriteNothingAndSayWhy)
{
    const QVector<qint64> ids = seed({row("x", "A", "R", 1.0, 2.0)});
    auto e = ana();
    const QStringList before = table();
    struct Case {
        const char* name;
        QVariantMap changes;
        const char* reason;
    };
    const Case cases[] = {
        {"WordForANumber", {{"area", "muito"}}, "não é um número"},
        {"UnknownColumn", {{"altitude", 3.0}}, "não tem a coluna \"altitude\""},
        {"BytesNotUtf8", {{"rio", QVariant::fromValue(store::RawText{QByteArray("\xff\xfe")})}}, "UTF-8"},
    };
    for (const Case& c : cases) {
        try {
            e->write(QStringLiteral("x"), {EngineUpdate{ids[0], row("x", "A", "R", 1.0, 2.0), c.changes}},
                     {}, {EngineInsert{{{"nome", "x"}}, 0}}, QStringLiteral("Não foi possível gravar"));
            ADD_FAILURE() << c.name << ": written";
        } catch (const store::DataError& error) {
            EXPECT_TRUE(error.message().startsWith(QStringLiteral("Não foi possível gravar:\n"))) << c.name;
            EXPECT_TRUE(error.message().contains(QString::fromUtf8(c.reason))) << c.name << ": " << error.what();
        }
        EXPECT_EQ(table(), before) << c.name;
    }
}

// --- who may connect, and who may write ----------------------------------------------------

TEST_F(PgEngineTest, WrongPasswordIsToldInPortugueseWithoutThePassword)
{
    const QString wrong = QStringLiteral("Errada-Senha-5521");
    struct Case {
        const char* name;
        QString uri;
        QString typed;
    };
    const Case cases[] = {
        {"Typed", server->uri(QStringLiteral("ana"), db), wrong},
        {"InTheUri", server->uri(QStringLiteral("ana"), db, wrong), QString()},
    };
    for (const Case& c : cases) {
        PgEngine e(c.uri, c.typed);
        QStringList told;
        e.notice = [&](const QString& t) { told << t; };
        try {
            e.open(QStringLiteral("Não foi possível abrir o banco"));
            ADD_FAILURE() << c.name << ": opened with a wrong password";
        } catch (const store::DataError& error) {
            const QString message = error.message();
            EXPECT_TRUE(message.contains(QStringLiteral("o servidor recusou a senha do usuário \"ana\""))) << error.what();
            EXPECT_FALSE(message.contains(wrong)) << error.what();
            EXPECT_FALSE(message.contains(AnaPassword)) << error.what();
        }
        EXPECT_FALSE(e.name().contains(wrong)) << e.name().toStdString();
        EXPECT_FALSE(told.join(QLatin1Char('\n')).contains(wrong));
    }
    EXPECT_FALSE(server->log().contains(wrong)) << "the server's log holds the password";
}

TEST_F(PgEngineTest, PasswordTypedOnceServesLaterConnectionsFromMemory)
{
    const QString uri = server->uri(QStringLiteral("ana"), db);
    {
        PgEngine e(uri);
        try {
            e.open(QStringLiteral("abrir"));
            FAIL() << "opened without a password";
        } catch (const store::DataError& error) {
            EXPECT_TRUE(error.message().contains(QStringLiteral("o servidor pede uma senha"))) << error.what();
        }
    }
    store::pg::keepPassword(uri, AnaPassword);
    {
        auto e = store::makeServerEngine(uri);
        EXPECT_TRUE(e->open(QStringLiteral("abrir")));
        EXPECT_EQ(e->name(), uri) << "the name holds no password";
    }
    store::pg::keepPassword(uri, QString());
    PgEngine forgotten(uri);
    EXPECT_THROW(forgotten.open(QStringLiteral("abrir")), store::DataError);
}

TEST_F(PgEngineTest, ReadOnlyRoleOpensForReadingAndNeverWrites)
{
    const QVector<qint64> ids = seed({row("x", "A", "R", 1.0, 2.0)});
    PgEngine e(server->uri(QStringLiteral("leitor"), db), ReaderPassword);
    QStringList told;
    e.notice = [&](const QString& t) { told << t; };
    e.open(QStringLiteral("abrir"));
    EXPECT_FALSE(e.writable());
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(QStringLiteral("só tem permissão de leitura"))) << told[0].toStdString();
    EXPECT_EQ(e.readIds(QStringLiteral("x"), 0, QStringLiteral("ler")), ids);
    try {
        e.write(QStringLiteral("x"), {EngineUpdate{ids[0], row("x", "A", "R", 1.0, 2.0), {{"rio", "S"}}}}, {}, {},
                QStringLiteral("Não foi possível gravar"));
        FAIL() << "a reader wrote";
    } catch (const store::DataError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("\"leitor\" só tem permissão de leitura"))) << error.what();
    }
    EXPECT_FALSE(server->log().contains(QStringLiteral("permission denied for table quelvar")))
        << "a write was attempted";
    EXPECT_TRUE(ana()->writable());
}

// --- news of other users' changes ----------------------------------------------------------

bool readable(int socket, int milliseconds)
{
    pollfd p{socket, POLLIN, 0};
    return ::poll(&p, 1, milliseconds) == 1;
}

TEST_F(PgEngineTest, ChangesOfOthersArriveThroughTheSocket)
{
    const QVector<qint64> ids = seed({row("x", "A", "R", 1.0, 2.0), row("y", "B", "R", 1.0, 2.0)});
    auto mine = ana();
    auto other = bruno();
    ASSERT_GE(mine->notificationSocket(), 0);
    EXPECT_EQ(mine->takeChangedSets(), QStringList());

    // One write of many rows: one notice per set it touched (a row moved: both sets).
    other->write(QStringLiteral("x"), {EngineUpdate{ids[0], std::nullopt, {{"nome", "z"}}}}, {},
                 {EngineInsert{{{"nome", "x"}}, 0}, EngineInsert{{{"nome", "x"}}, 0}}, QStringLiteral("w"));
    QElapsedTimer clock;
    clock.start();
    QStringList sets;
    while (clock.elapsed() < 1000 && sets.size() < 2) {
        if (readable(mine->notificationSocket(), 1000 - int(clock.elapsed())))
            sets += mine->takeChangedSets();
    }
    sets.sort();
    EXPECT_EQ(sets, (QStringList{"x", "z"}));

    // Its own writes are not news to it.
    mine->write(QStringLiteral("y"), {}, {EngineDelete{ids[1], std::nullopt}}, {}, QStringLiteral("w"));
    if (readable(mine->notificationSocket(), 300)) {
        EXPECT_EQ(mine->takeChangedSets(), QStringList());
    }
}

// --- a server that goes away --------------------------------------------------------------

TEST_F(PgEngineTest, DroppedConnectionIsMadeAgainAndTheRowWrittenOnce)
{
    const QVector<qint64> ids = seed({row("x", "A", "R", 1.0, 2.0)});
    auto e = ana();
    ASSERT_EQ(server->adminValue(db, QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE usename = 'ana'")),
              QStringLiteral("1"));
    const auto w = e->write(QStringLiteral("x"), {EngineUpdate{ids[0], row("x", "A", "R", 1.0, 2.0), {{"vazao", 3.0}}}}, {},
                            {EngineInsert{{{"nome", "x"}, {"posto", "N"}}, 0}}, QStringLiteral("gravar"));
    EXPECT_EQ(w.inserted.size(), 1);
    EXPECT_EQ(server->adminValue(db, QStringLiteral("SELECT count(*) FROM quelvar WHERE posto = 'N'")), QStringLiteral("1"));
    EXPECT_EQ(server->adminValue(db, QStringLiteral("SELECT vazao FROM quelvar WHERE id = %1").arg(ids[0])), QStringLiteral("3"));
    EXPECT_EQ(notices.size(), 2) << notices.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(notices.join(QLatin1Char('\n')).contains(AnaPassword));
}

TEST_F(PgEngineTest, ServerStoppedDuringAWriteKeepsNothingThenWritesOnceWhenBack)
{
    const QVector<qint64> ids = seed({row("x", "A", "R", 1.0, 2.0), row("x", "B", "R", 1.0, 2.0)});
    auto mine = ana();
    auto other = bruno();
    // Bruno holds the second row, so ana's write waits with its first update made.
    store::pg::Connection blocker(server->uri(QStringLiteral("bruno"), db, BrunoPassword));
    blocker.connect(QStringLiteral("bloquear"));
    blocker.exec("BEGIN", {}, QStringLiteral("bloquear"));
    blocker.exec("SELECT 1 FROM quelvar WHERE id = $1 FOR UPDATE", {ids[1]}, QStringLiteral("bloquear"));

    const QVector<EngineUpdate> updates{EngineUpdate{ids[0], row("x", "A", "R", 1.0, 2.0), {{"rio", "S1"}}},
                                        EngineUpdate{ids[1], row("x", "B", "R", 1.0, 2.0), {{"rio", "S2"}}}};
    const QVector<EngineInsert> inserts{EngineInsert{{{"nome", "x"}, {"posto", "NOVO"}}, 0}};
    std::atomic<bool> failed{false};
    std::string message;
    std::thread writer([&] {
        try {
            mine->write(QStringLiteral("x"), updates, {}, inserts, QStringLiteral("Não foi possível gravar"));
        } catch (const store::DataError& e) {
            message = e.what();
            failed = true;
        }
    });
    // Wait until ana's write is waiting for the lock, then stop the server under it.
    for (int i = 0; i < 100; ++i) {
        if (server->adminValue(db, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE usename = 'ana' AND wait_event_type = 'Lock'"))
            == QStringLiteral("1"))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    server->stop();
    writer.join();
    ASSERT_TRUE(failed) << "the write did not fail with the server gone";
    EXPECT_NE(message.find("conexão com o servidor caiu"), std::string::npos) << message;
    EXPECT_NE(message.find("nada foi gravado"), std::string::npos) << message;

    ASSERT_TRUE(server->start());
    EXPECT_EQ(server->adminRows(db, QStringLiteral("SELECT rio FROM quelvar ORDER BY id")), (QStringList{"R", "R"}))
        << "part of the write was kept";
    const auto w = mine->write(QStringLiteral("x"), updates, {}, inserts, QStringLiteral("Não foi possível gravar"));
    EXPECT_EQ(w.inserted.size(), 1);
    EXPECT_EQ(server->adminRows(db, QStringLiteral("SELECT rio, posto FROM quelvar ORDER BY id")),
              (QStringList{"S1|A", "S2|B", "NULL|NOVO"}));
    const QString told = notices.join(QLatin1Char('\n'));
    EXPECT_EQ(told.count(QStringLiteral("caiu")), 1) << told.toStdString();
    EXPECT_EQ(told.count(QStringLiteral("refeita")), 1) << told.toStdString();
}

TEST_F(PgEngineTest, ReadsGoOnAfterARestart)
{
    const QVector<qint64> ids = seed({row("x", "A", "R", 1.0, 2.0)});
    auto e = ana();
    server->stop();
    EXPECT_THROW(e->readIds(QStringLiteral("x"), 0, QStringLiteral("ler")), store::DataError);
    ASSERT_TRUE(server->start());
    EXPECT_EQ(e->readIds(QStringLiteral("x"), 0, QStringLiteral("ler")), ids);
    EXPECT_FALSE(e->open(QStringLiteral("abrir"))) << "the ids read before still hold";
}

TEST_F(PgEngineTest, AConnectionMadeOnAnotherThreadIsTakenOnlyWhileTheEngineHasNone)
{
    seed({row("x", "A", "R", 1.0, 2.0)});
    auto e = ana();
    EXPECT_FALSE(e->connectionLost());
    EXPECT_EQ(e->reconnection(), nullptr) << "a connection to make while one is up";
    const auto makeElsewhere = [](store::PendingConnection& pending) {
        std::thread maker([&pending] { pending.make(); });
        maker.join();
    };

    server->stop();
    EXPECT_THROW(e->readIds(QStringLiteral("x"), 0, QStringLiteral("ler")), store::DataError);
    ASSERT_TRUE(e->connectionLost());
    const auto whileDown = e->reconnection();
    ASSERT_NE(whileDown, nullptr);
    makeElsewhere(*whileDown);
    EXPECT_FALSE(e->adoptConnection(*whileDown));
    EXPECT_TRUE(e->connectionLost());
    EXPECT_EQ(e->notificationSocket(), -1);

    ASSERT_TRUE(server->start());
    const auto first = e->reconnection(), second = e->reconnection();
    makeElsewhere(*first);
    makeElsewhere(*second);
    EXPECT_TRUE(e->adoptConnection(*first));
    EXPECT_FALSE(e->connectionLost());
    EXPECT_FALSE(e->adoptConnection(*second)) << "a second connection taken over the first";
    EXPECT_TRUE(e->writable());

    // The news of others' changes come over the connection taken.
    ASSERT_GE(e->notificationSocket(), 0);
    bruno()->write(QStringLiteral("x"), {}, {}, {EngineInsert{{{"nome", "x"}}, 0}}, QStringLiteral("w"));
    QStringList sets;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 2000 && sets.isEmpty()) {
        if (readable(e->notificationSocket(), 2000 - int(clock.elapsed())))
            sets += e->takeChangedSets();
    }
    EXPECT_EQ(sets, QStringList{QStringLiteral("x")});
    EXPECT_EQ(e->readIds(QStringLiteral("x"), 0, QStringLiteral("ler")).size(), 2);
    const QString told = notices.join(QLatin1Char('\n'));
    EXPECT_EQ(told.count(QStringLiteral("caiu")), 1) << told.toStdString();
    EXPECT_EQ(told.count(QStringLiteral("refeita")), 1) << told.toStdString();
}

TEST_F(PgEngineTest, SnapshotSeesOneMoment)
{
    const QVector<qint64> ids = seed({row("x", "A", "R", 1.0, 2.0)});
    auto e = ana();
    e->beginSnapshot();
    EXPECT_EQ(e->readIds(QStringLiteral("x"), 0, QStringLiteral("ler")).size(), 1);
    bruno()->write(QStringLiteral("x"), {}, {}, {EngineInsert{{{"nome", "x"}}, 0}}, QStringLiteral("w"));
    EXPECT_EQ(e->readIds(QStringLiteral("x"), 0, QStringLiteral("ler")).size(), 1);
    e->endSnapshot();
    EXPECT_EQ(e->readIds(QStringLiteral("x"), 0, QStringLiteral("ler")).size(), 2);
}

TEST_F(PgEngineTest, MissingTableIsToldOnOpen)
{
    const QString empty = server->newDatabase();
    ASSERT_EQ(server->admin(empty, QStringLiteral("GRANT CONNECT ON DATABASE %1 TO ana").arg(empty)), QString());
    PgEngine e(server->uri(QStringLiteral("ana"), empty), AnaPassword);
    try {
        e.open(QStringLiteral("Não foi possível abrir o banco"));
        FAIL() << "opened a database without stations";
    } catch (const store::DataError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("não contém a tabela \"quelvar\""))) << error.what();
    }
}

// --- the URI as shown -----------------------------------------------------------------------

TEST(PgUri, ShownWithoutPassword)
{
    struct Case {
        const char* uri;
        const char* shown;
    };
    const Case cases[] = {
        {"postgresql://ana:segredo@servidor/estacoes", "postgresql://ana@servidor/estacoes"},
        {"postgresql://ana:segredo@servidor:5433/estacoes?sslmode=require", "postgresql://ana@servidor:5433/estacoes?sslmode=require"},
        {"postgres://servidor/estacoes?password=segredo&sslmode=verify-full", "postgresql://servidor/estacoes?sslmode=verify-full"},
        {"postgresql://ana:se%40gredo@[::1]:5432/est", "postgresql://ana@[::1]:5432/est"},
        {"postgresql://ana@%2Ftmp%2Fpg/estacoes", "postgresql://ana@%2Ftmp%2Fpg/estacoes"},
        {"postgresql://ana:segredo@servidor/est?nada=1", "postgresql://…"},
    };
    for (const Case& c : cases) {
        const QString shown = store::pg::displayUri(QString::fromUtf8(c.uri));
        EXPECT_EQ(shown, QString::fromUtf8(c.shown)) << c.uri;
        EXPECT_FALSE(shown.contains(QStringLiteral("segredo"))) << c.uri;
    }
    EXPECT_TRUE(store::pg::isServerUri(QStringLiteral("POSTGRESQL://x/y")));
    EXPECT_TRUE(store::pg::isServerUri(QStringLiteral("postgres://x/y")));
    EXPECT_FALSE(store::pg::isServerUri(QStringLiteral("/home/ana/postgresql/quelvar.mdb")));
}

} // namespace

TEST(PgUri, EngineForAServerNameIsTheServerEngine)
{
    for (const char* name : {"postgresql://ana@127.0.0.1:1/postos", "POSTGRES://servidor/postos"}) {
        const auto engine = store::engineFor(QString::fromLatin1(name));
        EXPECT_NE(dynamic_cast<PgEngine*>(engine.get()), nullptr) << name;
    }
    EXPECT_EQ(dynamic_cast<PgEngine*>(store::engineFor(QStringLiteral("/tmp/quelvar.mdb")).get()), nullptr);
}

// No server is needed: the connection is refused, or its socket is not there, and the user
// reads why in Portuguese whatever language the system speaks.
TEST(ServerUnreachable, IsToldInPortugueseInTheSystemsLanguageToo)
{
    const char* before = std::setlocale(LC_ALL, nullptr);
    const std::string kept = before ? before : "C";
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    const QString noSocket = QStringLiteral("postgresql:///estacoes?host=%1&port=5999").arg(empty.path());
    // A port of this machine that nothing listens on.
    const QString closedPort = QStringLiteral("postgresql://127.0.0.1:1/estacoes");
    for (const char* locale : {"C", "pt_BR.UTF-8"}) {
        if (!std::setlocale(LC_ALL, locale))
            continue;
        for (const QString& uri : {noSocket, closedPort}) {
            store::pg::Connection c(uri);
            try {
                c.connect(QStringLiteral("não foi possível abrir o banco"));
                ADD_FAILURE() << "connected to " << uri.toStdString();
            } catch (const store::DataError& e) {
                const QString text = e.message();
                EXPECT_TRUE(text.contains(QStringLiteral("o servidor não responde"))) << locale << ": " << text.toStdString();
                EXPECT_FALSE(text.contains(QLatin1String("connection to server"))) << text.toStdString();
                EXPECT_FALSE(text.contains(QLatin1String("?."))) << text.toStdString();
            }
        }
    }
    std::setlocale(LC_ALL, kept.c_str());
}

TEST(ServerUnreachable, AnUnknownReasonKeepsOneLineAndOneStop)
{
    EXPECT_EQ(store::pg::reasonForConnection(QStringLiteral("something odd happened\n\tIs it so?.\n"), QStringLiteral("ana")),
              QStringLiteral("something odd happened Is it so?"));
}
