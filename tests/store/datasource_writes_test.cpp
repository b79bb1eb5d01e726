// SPDX-License-Identifier: GPL-3.0-or-later
// The data source's writes over rows another program or user changed, the same cases on
// a SQLite file and on a PostgreSQL server of the test's own (tests/support/pgserver).
#include "store/datasource.h"
#include "store/pgconnection.h"
#include "store/pgschema.h"
#include "support/teamserver.h"
#include "support/qtprint.h"
#include "support/stationfile.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using store::DataError;
using store::DataSource;
using testsupport::PgServer;

namespace {

using testsupport::AnaPassword;
using testsupport::BrunoPassword;
PgServer*& server = testsupport::teamServer();

const QString Set = QStringLiteral("s");

/// A database of three stations of the set "s", as each engine holds it.
class Database {
public:
    virtual ~Database() = default;
    /// Why the engine cannot be tried here, empty when it can.
    virtual QString unavailable() const { return {}; }
    /// The name the program opens as "ana" (the file's path, or the server's URI).
    virtual QString mine() const = 0;
    /// The name another program opens (another user, "bruno", on the server).
    virtual QString other() const = 0;
    /// Who the refusal names: empty for another program of a file.
    virtual QString otherWriter() const = 0;
    /// Every row of the table, "id|nome|posto|rio|area|vazao", in id order.
    virtual QStringList table() const = 0;
};

class FileDatabase final : public Database {
public:
    FileDatabase()
    {
        testsupport::makeStationFile(path(), {{Set, QStringLiteral("a"), QStringLiteral("Uruguai"), 1.0, 10.0},
                                              {Set, QStringLiteral("b"), QStringLiteral("Ibicuí"), 2.0, 20.0},
                                              {Set, QStringLiteral("c"), QVariant(), 3.0, 30.0}});
    }
    QString mine() const override { return path(); }
    QString other() const override { return path(); }
    QString otherWriter() const override { return {}; }
    QStringList table() const override
    {
        QStringList rows;
        for (const auto& r : testsupport::readAll(path())) {
            QStringList cells;
            for (const QVariant& v : r)
                cells << (v.isNull() ? QStringLiteral("NULL") : v.toString());
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }

private:
    QString path() const { return m_dir.filePath(QStringLiteral("quelvar.mdb")); }
    QTemporaryDir m_dir;
};

class ServerDatabase final : public Database {
public:
    ServerDatabase()
    {
        if (!server->unavailable().isEmpty() || (m_db = testsupport::newTeamDatabase()).isEmpty())
            return;
        const QString error = server->admin(m_db, QStringLiteral("INSERT INTO quelvar (nome, posto, rio, area, vazao) VALUES"
                                                                 " ('s', 'a', 'Uruguai', 1, 10), ('s', 'b', 'Ibicuí', 2, 20),"
                                                                 " ('s', 'c', NULL, 3, 30)"));
        EXPECT_EQ(error, QString());
    }
    QString unavailable() const override
    {
        return server->unavailable().isEmpty() && m_db.isEmpty() ? QStringLiteral("the server did not start")
                                                                  : server->unavailable();
    }
    QString mine() const override { return server->uri(QStringLiteral("ana"), m_db, AnaPassword); }
    QString other() const override { return server->uri(QStringLiteral("bruno"), m_db, BrunoPassword); }
    QString otherWriter() const override { return QStringLiteral("bruno"); }
    QStringList table() const override
    {
        // As the file's rows read: whole numbers of the REAL columns without a point.
        return server->adminRows(m_db, QStringLiteral("SELECT id, nome, posto, coalesce(rio, 'NULL'), area, vazao"
                                                      " FROM quelvar ORDER BY id"));
    }

private:
    QString m_db;
};

struct Engine {
    const char* name;
    std::function<std::unique_ptr<Database>()> make;
};

const Engine engines[] = {
    {"File", [] { return std::make_unique<FileDatabase>(); }},
    {"Server", [] { return std::make_unique<ServerDatabase>(); }},
};

/// One write of "mine" after the other program changed or deleted a row; what it must say.
struct WriteCase {
    const char* name;
    std::function<void(DataSource& other)> meanwhile;
    std::function<void(DataSource& mine)> write;
    const char* toldEnd;  ///< how the refusal's text ends
    int rereadRow = -1;   ///< a row the refusal shows as the database holds it now
    const char* rereadPosto = nullptr;
    bool whoKnown = true; ///< a server names who changed a row it still holds, not who deleted one
};

const WriteCase writeCases[] = {
    {"UpdateOverARowChangedElsewhere",
     [](DataSource& o) { o.updateRow(1, {{QStringLiteral("posto"), QStringLiteral("b2")}}); },
     [](DataSource& m) { m.updateRow(1, {{QStringLiteral("vazao"), 99.0}}); },
     "gravou, e o que você digitou continua nela: saia da linha para gravá-lo por cima, ou tecle Esc para desistir.", 1,
     "b2"},
    {"UpdateOverARowDeletedElsewhere", [](DataSource& o) { o.deleteRows({1}); },
     [](DataSource& m) { m.updateRow(1, {{QStringLiteral("vazao"), 99.0}}); },
     "A linha não está mais no conjunto; o que você digitou continua nela: tecle Esc para desistir e leia o conjunto de novo.",
     -1, nullptr, false},
    {"DeleteOfARowChangedElsewhere",
     [](DataSource& o) { o.updateRow(2, {{QStringLiteral("rio"), QStringLiteral("Jacuí")}}); },
     [](DataSource& m) { m.deleteRows({0, 2}); },
     "(a linha 3). Nenhuma linha foi apagada; leia o conjunto de novo para ver o que o arquivo guarda agora.", 2, "c"},
    {"BatchWithOneRowChangedElsewhereWritesNothing",
     [](DataSource& o) { o.updateRow(2, {{QStringLiteral("area"), 33.0}}); },
     [](DataSource& m) {
         m.writeBatch({{0, {{QStringLiteral("posto"), QStringLiteral("a2")}}}, {2, {{QStringLiteral("posto"), QStringLiteral("c2")}}}},
                      {1}, {{{QStringLiteral("nome"), Set}, {QStringLiteral("posto"), QStringLiteral("novo")}}});
     },
     "(linha 3 da tabela). Nada foi gravado; a linha mostra agora o que o arquivo guarda.", 2, "c"},
};

struct Combination {
    const Engine* engine;
    const WriteCase* write;
};

void PrintTo(const Combination& c, std::ostream* os)
{
    *os << c.engine->name << c.write->name;
}

std::vector<Combination> combinations()
{
    std::vector<Combination> all;
    for (const Engine& e : engines)
        for (const WriteCase& w : writeCases)
            all.push_back({&e, &w});
    return all;
}

std::unique_ptr<DataSource> openOn(const QString& name)
{
    auto source = std::make_unique<DataSource>();
    source->setDatabaseName(name);
    source->setRecordSource(Set);
    source->refresh();
    return source;
}

class RefusedWrite : public ::testing::TestWithParam<Combination> {};

TEST_P(RefusedWrite, WritesNothingNamesWhoAndShowsTheRowAsItIsNow)
{
    const WriteCase& c = *GetParam().write;
    const auto db = GetParam().engine->make();
    if (!db->unavailable().isEmpty())
        GTEST_SKIP() << db->unavailable().toStdString();
    const auto mine = openOn(db->mine());
    ASSERT_EQ(mine->recordCount(), 3);
    for (int i = 0; i < 3; ++i)
        mine->row(i); // read, as the grid shows them
    const auto other = openOn(db->other());
    c.meanwhile(*other);
    const QStringList before = db->table();

    QString told;
    try {
        c.write(*mine);
    } catch (const DataError& e) {
        told = e.message();
    }
    const QString writer = c.whoKnown ? db->otherWriter() : QString();
    const QString first = DataSource::rowChangedElsewhere(writer);
    EXPECT_TRUE(told.contains(first)) << told.toStdString();
    EXPECT_TRUE(told.endsWith(QString::fromUtf8(c.toldEnd))) << told.toStdString();
    if (QString::fromUtf8(c.toldEnd).startsWith(QLatin1String("gravou"))) {
        // The sentence that says who wrote what the row shows now says it as the first one does.
        EXPECT_TRUE(told.contains(writer.isEmpty() ? QStringLiteral("o que o outro programa gravou")
                                                               : QStringLiteral("o que o outro usuário gravou")))
            << told.toStdString();
    }
    EXPECT_EQ(db->table(), before) << "a refused write left something behind";
    if (c.rereadRow >= 0) {
        EXPECT_EQ(mine->value(c.rereadRow, mine->columnIndex(QStringLiteral("posto"))).toString(),
                  QString::fromUtf8(c.rereadPosto));
        // The values it shows now are those the next write is checked against.
        const QVariant area = mine->value(c.rereadRow, mine->columnIndex(QStringLiteral("area")));
        EXPECT_EQ(area, other->value(c.rereadRow, other->columnIndex(QStringLiteral("area"))));
    }
    EXPECT_EQ(mine->recordCount(), 3);
}

INSTANTIATE_TEST_SUITE_P(Engines, RefusedWrite, ::testing::ValuesIn(combinations()),
                         [](const auto& row) { return std::string(row.param.engine->name) + row.param.write->name; });

class EveryEngine : public ::testing::TestWithParam<const Engine*> {};

TEST_P(EveryEngine, AnUndoneDeletePutsTheRowBackUnderItsOldIdAndPlace)
{
    const auto db = GetParam()->make();
    if (!db->unavailable().isEmpty())
        GTEST_SKIP() << db->unavailable().toStdString();
    const auto mine = openOn(db->mine());
    const QStringList before = db->table();
    QVector<store::Row> removed;
    mine->deleteRows({1}, &removed);
    ASSERT_EQ(removed.size(), 1);
    ASSERT_EQ(mine->recordCount(), 2);

    QVariantMap values;
    for (int c = 0; c < mine->columns().size(); ++c)
        values.insert(mine->columns().at(c), removed.at(0).values.at(c));
    const QVector<int> at = mine->writeBatch({}, {}, {values}, {removed.at(0).rowid});
    ASSERT_EQ(at.size(), 1);
    EXPECT_EQ(at.at(0), 1) << "back at its place among the rows";
    EXPECT_EQ(mine->row(1).rowid, removed.at(0).rowid);
    EXPECT_EQ(db->table(), before);

    // A fresh read sees the same order.
    const auto fresh = openOn(db->mine());
    ASSERT_EQ(fresh->recordCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(fresh->row(i).rowid, mine->row(i).rowid) << i;
}

TEST_P(EveryEngine, AWriteOverTheRowAsReadAgainIsStored)
{
    const auto db = GetParam()->make();
    if (!db->unavailable().isEmpty())
        GTEST_SKIP() << db->unavailable().toStdString();
    const auto mine = openOn(db->mine());
    mine->row(0);
    const auto other = openOn(db->other());
    other->updateRow(0, {{QStringLiteral("rio"), QStringLiteral("Pelotas")}});
    EXPECT_THROW(mine->updateRow(0, {{QStringLiteral("vazao"), 11.0}}), DataError);
    // The row was read again by the refusal: the same change over it goes through.
    mine->updateRow(0, {{QStringLiteral("vazao"), 11.0}});
    const auto fresh = openOn(db->other());
    EXPECT_EQ(fresh->value(0, fresh->columnIndex(QStringLiteral("rio"))).toString(), QStringLiteral("Pelotas"));
    EXPECT_EQ(fresh->value(0, fresh->columnIndex(QStringLiteral("vazao"))).toDouble(), 11.0);
}

INSTANTIATE_TEST_SUITE_P(Engines, EveryEngine, ::testing::Values(&engines[0], &engines[1]),
                         [](const auto& row) { return std::string(row.param->name); });

} // namespace
