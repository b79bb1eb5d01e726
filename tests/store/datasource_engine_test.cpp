// SPDX-License-Identifier: GPL-3.0-or-later
// The data source over an engine of its own: a small one in memory, which refuses the
// writes it is told to refuse and tells of sets changed by others through a socket.
#include "store/datasource.h"
#include "store/engine.h"
#include "store/number.h"
#include "store/sqliteengine.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <string>
#include <utility>
#ifndef _WIN32
#include <sys/socket.h>
#include <unistd.h>
#endif

using store::DataError;
using store::DataSource;
using store::EngineRow;
using store::RowConflict;

namespace {

using Values = QVector<QVariant>;

// The values stand in the order of store::stationColumns(): the set's name at 0, the posto at 1,
// then rio, the area and a fixed 2.0. readPage() filters on position 0 and Source::posto() reads
// position 1, so the order cannot change here alone.
Values station(const QString& set, const QString& posto, double area = 1.0)
{
    return {set, posto, QStringLiteral("rio"), area, 2.0};
}

// Shows one row held elsewhere as cells. It keeps a reference, not a copy, so the row must outlive
// the object.
class MemoryCells final : public store::RowCells {
public:
    explicit MemoryCells(const Values& values) : m_values(values) {}
    // QVector::value() answers a column beyond the row with an invalid QVariant, where at() would
    // assert.
    QVariant value(int column) const override { return m_values.value(column); }
    void text(int column, QByteArray& out, const QByteArray&) const override
    {
        out = store::formatValue(value(column)).toUtf8();
    }

private:
    const Values& m_values;
};

/// Station sets in memory. A write throws `refusal` when one is set; otherwise it is
/// applied, a row changed only while it holds the values it was read with.
class MemoryEngine final : public store::StationEngine {
public:
#ifndef _WIN32 // a socket pair stands for a server's connection
    // When the pair cannot be made both ends are -1, and notificationSocket() then reports no
    // descriptor.
    MemoryEngine()
    {
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, m_socket) != 0)
            m_socket[0] = m_socket[1] = -1;
    }
    ~MemoryEngine() override
    {
        ::close(m_socket[0]);
        ::close(m_socket[1]);
    }

    /// Another user changed these sets: the news is waiting on the socket.
    void tell(const QStringList& sets)
    {
        // The names go in before the byte is written, so whoever the socket wakes finds them in
        // takeChangedSets().
        m_changed << sets;
        const char byte = 1;
        // A fatal assertion returns from tell() alone; the test that called it goes on and fails
        // later, when its spy stays empty.
        ASSERT_EQ(::write(m_socket[1], &byte, 1), 1);
    }
#endif

    // Keyed and ordered by row id, which is what readPage() relies on for its order. Tests write
    // to it directly to play another program: the source learns nothing of such a change until
    // tell() is called.
    std::map<qint64, Values> rows;
    // Stays set once given, so each later write is refused as well until it is reset.
    std::optional<RowConflict> refusal;
    int writes = 0;

    QString name() const override { return QStringLiteral("memória"); }
    // True on the first call alone: the exchange hands out m_fresh and clears it.
    bool open(const QString&) override { return std::exchange(m_fresh, false); }
    const QStringList& columns() const override { return store::stationColumns(); }
    std::vector<qint64> pagesAfter; ///< the `after` of every page read
    int idReads = 0;                ///< readIds() calls

    QVector<EngineRow> readPage(const QString& set, qint64 after, int limit, const QString&) override
    {
        // readIds() comes through here too, so a read of ids also leaves its `after` in the list.
        pagesAfter.push_back(after);
        QVector<EngineRow> page;
        // upper_bound() starts strictly after the given id. With ids 1 to 4 in set "a" and 5 in
        // "b", a page of "a" after 2 holds 3 and 4. The limit counts rows of the set, not the rows
        // passed over.
        for (auto it = rows.upper_bound(after); it != rows.end() && page.size() < limit; ++it) {
            if (it->second.at(0) == set)
                page.push_back({it->first, it->second});
        }
        return page;
    }
    QVector<qint64> readIds(const QString& set, qint64 after, const QString& what) override
    {
        ++idReads;
        QVector<qint64> ids;
        // The largest int as limit makes one page of the whole rest of the set, so the ids come in
        // the same ascending order as the rows.
        for (const EngineRow& r : readPage(set, after, std::numeric_limits<int>::max(), what))
            ids << r.id;
        return ids;
    }
    // A row that now belongs to another set is answered as absent, just like a deleted one.
    std::optional<Values> readRow(const QString& set, qint64 id, const QString&) override
    {
        const auto it = rows.find(id);
        return it != rows.end() && it->second.at(0) == set ? std::optional(it->second) : std::nullopt;
    }
    void readRows(const QString& set, const QVector<qint64>& ids, const std::function<bool(int, const store::RowCells*)>& each,
                  const QString& what) override
    {
        // Calls back once per id asked for, with its place k in the list rather than the id. A
        // missing row is told as a null pointer, not skipped, and a callback that returns false
        // ends the reading.
        for (int k = 0; k < ids.size(); ++k) {
            const std::optional<Values> values = readRow(set, ids.at(k), what);
            // MemoryCells needs a row to refer to even when there is none. The empty one serves
            // for that and is never shown, since the callback gets null in that case.
            static const Values none;
            const MemoryCells cells(values ? *values : none);
            if (!each(k, values ? &cells : nullptr))
                return;
        }
    }
    int countUnknown(const QString& set, qint64 upTo, const QVector<qint64>& known, int atMost, const QString& what) override
    {
        (void)what;
        int unknown = 0;
        // The whole condition is one bool, added as 0 or 1, and its last part stops the count at
        // atMost. With ids 0, 2, 3, 4 and 5 in the set, 1 to 4 known and upTo 4, the result is 1:
        // id 0 is new, and 5 lies past the limit.
        for (const auto& [id, values] : rows)
            unknown += values.at(0) == set && id <= upTo && !known.contains(id) && unknown < atMost;
        return unknown;
    }
    QStringList setNames(const QString& prefix, int limit, const QString&) override
    {
        QStringList names;
        for (const auto& [id, values] : rows) {
            const QString name = values.at(0).toString();
            if (name.startsWith(prefix) && !names.contains(name) && names.size() < limit)
                names << name;
        }
        names.sort();
        return names;
    }
    store::EngineWritten write(const QString&, const QVector<store::EngineUpdate>& updates,
                               const QVector<store::EngineDelete>& deletes, const QVector<store::EngineInsert>& inserts,
                               const QString&) override
    {
        ++writes;
        // Thrown before any row is touched, so a refused write leaves the map whole. RefusedWrite
        // depends on this when it expects four rows afterwards.
        if (refusal)
            throw *refusal;
        store::EngineWritten written;
        for (const store::EngineUpdate& u : updates) {
            // at() throws std::out_of_range for an id that is not in the map, so an update must
            // name a row that exists. The reference lets the loop change the row in place.
            Values& values = rows.at(u.id);
            // Changes come by column name and are turned into positions. A name must be one of
            // stationColumns(), because indexOf() gives -1 for others and that is no valid
            // position.
            for (auto it = u.changes.begin(); it != u.changes.end(); ++it)
                values[store::stationColumns().indexOf(it.key())] = it.value();
            // The full row goes back, with the cells that were not changed, in the order of the
            // updates.
            written.updated << values;
        }
        for (const store::EngineDelete& d : deletes) {
            // Copied before the erase, while the values still exist.
            written.deleted << rows.at(d.id);
            rows.erase(d.id);
        }
        for (const store::EngineInsert& i : inserts) {
            // One past the highest id in the map, whatever set that row is in. With 2, 4 and 5
            // left, the new row gets 6; gaps such as 1 and 3 are not filled.
            const qint64 id = rows.empty() ? 1 : rows.rbegin()->first + 1;
            // Five null values, one for each station column, so a column the insert does not name
            // stays null.
            Values values(5);
            for (auto it = i.values.begin(); it != i.values.end(); ++it)
                values[store::stationColumns().indexOf(it.key())] = it.value();
            rows[id] = values;
            written.inserted << EngineRow{id, values};
            // One entry per inserted row, kept in step with `inserted`.
            written.placed << false;
        }
        return written;
    }
    void beginSnapshot() override {}
    void endSnapshot() override {}
    // Stays -1 where no socket pair is made.
    int notificationSocket() const override { return m_socket[0]; }
    QStringList takeChangedSets() override
    {
#ifndef _WIN32
        char bytes[16];
        // Takes the waiting bytes off the socket, which would otherwise stay readable and announce
        // the same news again. MSG_DONTWAIT makes the call return at once when nothing is waiting,
        // so asking without news does not block.
        [[maybe_unused]] const auto n = ::recv(m_socket[0], bytes, sizeof bytes, MSG_DONTWAIT);
#endif
        // Hands the names out once and leaves the list empty for the next news.
        return std::exchange(m_changed, {});
    }

private:
    bool m_fresh = true;
    // -1 until the constructor makes the pair: end 0 is the one the source watches, end 1 the one
    // tell() writes to.
    int m_socket[2] = {-1, -1};
    QStringList m_changed;
};

/// A source on a memory engine with four rows of set "a" (ids 1..4) and one of set "b".
struct Source {
    // Gives the source its engine and set before the first refresh(), so a test starts with rows 0
    // to 3 in hand holding ids 1 to 4 and postos P1 to P4.
    Source()
    {
        auto owned = std::make_unique<MemoryEngine>();
        // Taken before the move, since `owned` is empty afterwards.
        engine = owned.get();
        for (qint64 id = 1; id <= 4; ++id)
            engine->rows[id] = station(QStringLiteral("a"), QStringLiteral("P%1").arg(id));
        // A row of another set, which must not show among the rows of "a". It also makes 6 the
        // next id for an insert.
        engine->rows[5] = station(QStringLiteral("b"), QStringLiteral("outro"));
        source.setEngine(std::move(owned));
        source.setRecordSource(QStringLiteral("a"));
        source.refresh();
    }
    QString posto(int i) const { return source.value(i, 1).toString(); }

    DataSource source;
    // Not owned: the engine was moved into `source`, and the pointer is good while the source
    // keeps that engine.
    MemoryEngine* engine = nullptr;
};

// The first argument of each recorded signal, in the order emitted. Repeats are kept, so a row
// told twice fails a comparison.
std::vector<int> indicesOf(const QSignalSpy& spy)
{
    std::vector<int> out;
    for (const QList<QVariant>& call : spy)
        out.push_back(call.at(0).toInt());
    return out;
}

// One refused write: what is asked of the source, what the engine throws, and the message and rows
// the user should then see.
struct Refusal {
    const char* name;
    std::function<void(DataSource&)> write;
    RowConflict conflict;
    QString text;
    std::vector<int> reread; ///< rows shown again as the engine holds them now
};

// GoogleTest finds this by argument-dependent lookup. Without it a failing case would be printed
// as raw bytes.
void PrintTo(const Refusal& r, std::ostream* out) { *out << r.name; }

// `item` counts within the deletes or within the updates, as deleteItem says. An empty `current`
// stands for a row that is gone, an empty `byWhom` for a change by another program rather than a
// named user.
RowConflict conflictAt(bool deleteItem, int item, std::optional<Values> current, const QString& byWhom = {},
                       QVector<store::RefusedDelete> also = {})
{
    RowConflict c;
    c.deleteItem = deleteItem;
    c.item = item;
    c.current = std::move(current);
    c.byWhom = byWhom;
    c.alsoRefused = std::move(also);
    return c;
}

// Differs from the rows of Source in the posto alone, so "agora" in a row proves that it was
// replaced by what the conflict carried.
const Values now = station(QStringLiteral("a"), QStringLiteral("agora"));

class RefusedWrite : public ::testing::TestWithParam<Refusal> {};

// Runs one refused write and checks three things: the message, the rows announced as read again,
// and the values shown afterwards.
TEST_P(RefusedWrite, IsToldAndShowsTheRowsAsTheyAreNow)
{
    Source s;
    s.engine->refusal = GetParam().conflict;
    // Attached after Source has done its first refresh and before the write, so it records the
    // signals of the refusal alone.
    QSignalSpy reread(&s.source, &DataSource::rowReread);
    try {
        GetParam().write(s.source);
        // FAIL() returns from the test and throws nothing, so the catch below cannot swallow it.
        FAIL() << "the write was not refused";
    } catch (const DataError& e) {
        EXPECT_EQ(e.message(), GetParam().text);
    }
    EXPECT_EQ(indicesOf(reread), GetParam().reread);
    for (int i = 0; i < s.source.recordCount(); ++i) {
        // A row not listed must still show what was first read. This covers a row the conflict
        // reports as gone: it keeps its old values and its place.
        const bool shown = std::find(GetParam().reread.begin(), GetParam().reread.end(), i) != GetParam().reread.end();
        EXPECT_EQ(s.posto(i), shown ? QStringLiteral("agora") : QStringLiteral("P%1").arg(i + 1)) << "row " << i;
    }
    EXPECT_EQ(s.source.recordCount(), 4) << "nothing was deleted";
}

// The messages are put together from these parts. Each tail starts with the punctuation that
// closes what came before it, so a change of one part must fit its neighbours.
const QString byProgram = QStringLiteral("A linha foi alterada ou apagada por outro programa");
const QString byAna = QStringLiteral("A linha foi alterada ou apagada por outro usuário (ana)");
const QString rowShown = QStringLiteral(". Nada foi gravado. A linha mostra agora o que o outro programa gravou, e o que você "
                                        "digitou continua nela: saia da linha para gravá-lo por cima, ou tecle Esc para desistir.");
// Another user of a server wrote what the row shows now.
const QString rowShownByAUser = QStringLiteral(". Nada foi gravado. A linha mostra agora o que o outro usuário gravou, e o que "
                                               "você digitou continua nela: saia da linha para gravá-lo por cima, ou tecle Esc "
                                               "para desistir.");
const QString rowGone = QStringLiteral(". Nada foi gravado. A linha não está mais no conjunto; o que você digitou continua "
                                       "nela: tecle Esc para desistir e leia o conjunto de novo.");
// Begins with the bracket that closes "(a linha 3" or "(3 das linhas".
const QString noneDeleted =
    QStringLiteral("). Nenhuma linha foi apagada; leia o conjunto de novo para ver o que o arquivo guarda agora.");
const QString batchShown = QStringLiteral(" da tabela). Nada foi gravado; a linha mostra agora o que o arquivo guarda.");

// Index 1, which the messages call row 2: indices count from 0 and messages from 1.
const auto changeRow2 = [](DataSource& s) { s.updateRow(1, {{QStringLiteral("posto"), QStringLiteral("novo")}}); };
const auto deleteRow3 = [](DataSource& s) { s.deleteRows({2}); };
// The indices are out of order on purpose. The cases expect items to be counted in ascending row
// order: item 2 is index 2, told as "a linha 3", and not index 1, which stands third in this list.
const auto deleteAll = [](DataSource& s) { s.deleteRows({3, 0, 1, 2}); };
// An update, two deletes and an insert in one write. Item 1 of the deletes is index 3, hence
// "linha 4" in the message.
const auto batch = [](DataSource& s) {
    s.writeBatch({{1, {{QStringLiteral("posto"), QStringLiteral("novo")}}}}, {0, 3},
                 {{{QStringLiteral("nome"), QStringLiteral("a")}}});
};

// ThreeOfSeveralDeleted refuses items 1, 2 and 3, so the message counts three rows, but item 2 is
// gone and only indices 1 and 3 are read again. BatchDeleteByAUser also carries a second refusal,
// for item 0, yet expects the message and the reread for index 3 alone.
INSTANTIATE_TEST_SUITE_P(
    DataSource, RefusedWrite,
    ::testing::Values(
        Refusal{"ChangedRow", changeRow2, conflictAt(false, 0, now),
                QStringLiteral("Não foi possível gravar as alterações da linha:\n") + byProgram + rowShown, {1}},
        Refusal{"ChangedRowGone", changeRow2, conflictAt(false, 0, std::nullopt),
                QStringLiteral("Não foi possível gravar as alterações da linha:\n") + byProgram + rowGone, {}},
        Refusal{"ChangedRowByAUser", changeRow2, conflictAt(false, 0, now, QStringLiteral("ana")),
                QStringLiteral("Não foi possível gravar as alterações da linha:\n") + byAna + rowShownByAUser, {1}},
        Refusal{"DeletedRow", deleteRow3, conflictAt(true, 0, now),
                QStringLiteral("Não foi possível apagar a linha:\n") + byProgram + QStringLiteral(" (a linha 3") + noneDeleted,
                {2}},
        Refusal{"DeletedRowGoneByAUser", deleteRow3, conflictAt(true, 0, std::nullopt, QStringLiteral("ana")),
                QStringLiteral("Não foi possível apagar a linha:\n") + byAna + QStringLiteral(" (a linha 3") + noneDeleted, {}},
        Refusal{"OneOfSeveralDeleted", deleteAll, conflictAt(true, 2, now),
                QStringLiteral("Não foi possível apagar as linhas:\n") + byProgram + QStringLiteral(" (a linha 3") + noneDeleted,
                {2}},
        Refusal{"ThreeOfSeveralDeleted", deleteAll, conflictAt(true, 1, now, {}, {{2, std::nullopt}, {3, now}}),
                QStringLiteral("Não foi possível apagar as linhas:\n") + byProgram + QStringLiteral(" (3 das linhas")
                    + noneDeleted,
                {1, 3}},
        Refusal{"BatchUpdate", batch, conflictAt(false, 0, now),
                QStringLiteral("Não foi possível gravar as linhas:\n") + byProgram + QStringLiteral(" (linha 2") + batchShown,
                {1}},
        Refusal{"BatchDeleteByAUser", batch, conflictAt(true, 1, now, QStringLiteral("ana"), {{0, now}}),
                QStringLiteral("Não foi possível gravar as linhas:\n") + byAna + QStringLiteral(" (linha 4") + batchShown,
                {3}}),
    [](const ::testing::TestParamInfo<Refusal>& row) { return std::string(row.param.name); });

// Follows the indices through a run of writes: after ids 1 and 3 are deleted, ids 2 and 4 stand at
// 0 and 1, so the inserted row comes at index 2.
TEST(EngineSource, WritesGiveTheEngineTheRowsAsRead)
{
    Source s;
    s.source.updateRow(1, {{QStringLiteral("posto"), QStringLiteral("novo")}});
    EXPECT_EQ(s.posto(1), QStringLiteral("novo"));
    QVector<store::Row> removed;
    s.source.deleteRows({0, 2}, &removed);
    // Fatal, because the next lines read both entries.
    ASSERT_EQ(removed.size(), 2);
    EXPECT_EQ(removed.at(0).rowid, 1);
    EXPECT_EQ(removed.at(1).values.at(1), QStringLiteral("P3"));
    EXPECT_EQ(s.source.recordCount(), 2);
    EXPECT_EQ(s.source.insertRow({{QStringLiteral("nome"), QStringLiteral("a")}, {QStringLiteral("posto"), QStringLiteral("N")}}), 2);
    EXPECT_EQ(s.posto(2), QStringLiteral("N"));
    // Five rows at first, less two, plus one; the row of set "b" is among the four.
    EXPECT_EQ(s.engine->rows.size(), 4u);
}

#ifndef _WIN32
/// Waits for the source to take the engine's news.
void deliver(QSignalSpy& spy)
{
    // Up to 100 turns of at most 20 ms, so it gives up after about two seconds. It reports nothing
    // itself, which is why callers assert the spy's size afterwards.
    for (int k = 0; k < 100 && spy.isEmpty(); ++k)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST(EngineSource, SetChangedElsewhereIsReadAgainButTheHeldRow)
{
    Source s;
    // Index 1 is id 2, the row a user would be editing.
    s.source.holdRow(1);
    // Changes all four rows in the engine, the held one too, so that the held row keeps P2 only if
    // the source leaves it alone.
    for (qint64 id = 1; id <= 4; ++id)
        s.engine->rows[id][1] = QStringLiteral("mudou%1").arg(id);
    QSignalSpy told(&s.source, &DataSource::setsChangedElsewhere);
    QSignalSpy reread(&s.source, &DataSource::rowReread);
    QSignalSpy refreshed(&s.source, &DataSource::refreshed);
    s.engine->tell({QStringLiteral("a")});
    deliver(told);
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.at(0).at(0).toStringList(), QStringList{QStringLiteral("a")});
    EXPECT_EQ(indicesOf(reread), (std::vector<int>{0, 2, 3})) << "every row in hand but the held one";
    EXPECT_TRUE(refreshed.isEmpty()) << "the grid keeps its place";
    EXPECT_EQ(s.posto(0), QStringLiteral("mudou1"));
    EXPECT_EQ(s.posto(1), QStringLiteral("P2")) << "the held row keeps the values its editing began with";
    EXPECT_EQ(s.posto(3), QStringLiteral("mudou4"));
    EXPECT_EQ(s.source.row(2).rowid, 3) << "the rows stay in their order";
    // Lets go of the row again.
    s.source.holdRow(-1);
}

TEST(EngineSource, AnotherSetChangedElsewhereLeavesTheRows)
{
    Source s;
    // A change in set "a" that the news does not name. If the source read its rows again for news
    // of "b", row 0 would show "mudou".
    s.engine->rows[1][1] = QStringLiteral("mudou");
    QSignalSpy told(&s.source, &DataSource::setsChangedElsewhere);
    QSignalSpy reread(&s.source, &DataSource::rowReread);
    s.engine->tell({QStringLiteral("b")});
    deliver(told);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(reread.isEmpty());
    EXPECT_EQ(s.posto(0), QStringLiteral("P1"));
}
std::vector<qint64> idsOf(const DataSource& source)
{
    std::vector<qint64> ids;
    for (int i = 0; i < source.recordCount(); ++i)
        ids.push_back(source.row(i).rowid);
    return ids;
}

// First and last index of each signal, both included: {3, 3} is a single row.
std::vector<std::pair<int, int>> rangesOf(const QSignalSpy& spy)
{
    std::vector<std::pair<int, int>> out;
    for (const QList<QVariant>& call : spy)
        out.emplace_back(call.at(0).toInt(), call.at(1).toInt());
    return out;
}

// Each case changes the engine's rows and then compares the ids shown, the ranges announced and
// the current record.
TEST(EngineSource, SetChangedElsewhereFollowsItsRows)
{
    using Ranges = std::vector<std::pair<int, int>>;
    struct Case {
        const char* name;
        std::function<void(MemoryEngine&)> change;
        std::vector<qint64> ids; ///< the rows shown after the news
        Ranges came, went;       ///< as told, in turn
        qint64 current;          ///< the current record after the news (it was on id 3)
    };
    const Values a = station(QStringLiteral("a"), QStringLiteral("novo"));
    // At the start ids 1 to 4 stand at indices 0 to 3, id 2 is held and id 3 is current. Deleting
    // id 3 leaves 1, 2, 4 with index 2 still current, which is now id 4.
    const Case cases[] = {
        {"NewRowsComeAfterTheRowsInHand",
         [&](MemoryEngine& e) {
             // Ids 6 and 8 follow each other in the set, as 7 belongs to "b", so they are
             // announced as the one range 4 to 5.
             e.rows[6] = a;
             e.rows[7] = station(QStringLiteral("b"), QStringLiteral("outro"));
             e.rows[8] = a;
         },
         {1, 2, 3, 4, 6, 8}, Ranges{{4, 5}}, {}, 3},
        {"DeletedRowsLeaveButTheHeldOne",
         [](MemoryEngine& e) {
             // Id 2 is held and stays although the engine no longer has it. The other two are
             // announced from the end, index 3 and then 0, so that each index is right at the
             // moment it is told.
             for (qint64 id : {1, 2, 4})
                 e.rows.erase(id);
         },
         {2, 3}, {}, Ranges{{3, 3}, {0, 0}}, 3},
        {"TheCurrentRecordDeletedGivesItsPlaceToTheNext",
         [](MemoryEngine& e) { e.rows.erase(3); }, {1, 2, 4}, {}, Ranges{{2, 2}}, 4},
        {"ARowMovedInComesAtItsPlaceById",
         [](MemoryEngine& e) {
             // Removal comes first: id 1 leaves index 0, giving 2, 3, 4. Then id 0 comes in at
             // index 0, and id 5 at index 4 behind the four rows now there.
             e.rows[5][0] = QStringLiteral("a");
             e.rows[0] = station(QStringLiteral("a"), QStringLiteral("velho"));
             e.rows.erase(1);
         },
         {0, 2, 3, 4, 5}, Ranges{{0, 0}, {4, 4}}, Ranges{{0, 0}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new source for each case, so no change carries over into the next.
        Source s;
        s.source.holdRow(1); // id 2
        s.source.setPosition(2);
        c.change(*s.engine);
        QSignalSpy told(&s.source, &DataSource::setsChangedElsewhere);
        QSignalSpy came(&s.source, &DataSource::rowsAboutToBeFetched);
        QSignalSpy went(&s.source, &DataSource::rowsAboutToGo);
        s.engine->tell({QStringLiteral("a")});
        deliver(told);
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(idsOf(s.source), c.ids);
        EXPECT_EQ(rangesOf(came), c.came);
        EXPECT_EQ(rangesOf(went), c.went);
        ASSERT_GE(s.source.position(), 0);
        EXPECT_EQ(s.source.row(s.source.position()).rowid, c.current);
        const int held = s.source.indexOfRowid(2);
        ASSERT_GE(held, 0) << "the held row stays";
        EXPECT_EQ(s.posto(held), QStringLiteral("P2")) << "with the values its editing began with";
        // Id 5 is shown only in the case that moves it into "a". Its posto was not changed by the
        // move, so it must still read "outro".
        if (const int moved = s.source.indexOfRowid(5); moved >= 0) {
            EXPECT_EQ(s.posto(moved), QStringLiteral("outro"));
        }
        s.source.holdRow(-1);
    }
}

TEST(EngineSource, ASetNotReadWholeIsFollowedOnlyUpToTheRowsInHand)
{
    auto owned = std::make_unique<MemoryEngine>();
    // Taken before the engine is moved away; it refers to the engine itself, which stays where it
    // is.
    MemoryEngine& e = *owned;
    for (qint64 id = 1; id <= 300; ++id)
        e.rows[id] = station(QStringLiteral("a"), QStringLiteral("P%1").arg(id));
    DataSource source;
    source.setEngine(std::move(owned));
    source.setRecordSource(QStringLiteral("a"));
    source.refresh();
    const int page = DataSource::PageSize;
    // The checks below need a page of at least 6 and fewer than 200 rows: ids 5 and 6 must be in
    // hand and id 200 not yet.
    ASSERT_EQ(source.recordCount(), page);
    ASSERT_TRUE(source.canFetchMore());

    e.rows.erase(5);
    e.rows.erase(200);
    e.rows[301] = station(QStringLiteral("a"), QStringLiteral("novo"));
    // Forgets the reads of the first refresh, so that only those caused by the news are judged.
    e.pagesAfter.clear();
    e.idReads = 0;
    QSignalSpy told(&source, &DataSource::setsChangedElsewhere);
    e.tell({QStringLiteral("a")});
    deliver(told);
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(e.idReads, 0) << "the set's ids are not read whole";
    // The rows in hand are ids 1 to PageSize, so a read for rows beyond them would have an `after`
    // of PageSize or more.
    for (qint64 after : e.pagesAfter)
        EXPECT_LT(after, qint64(page)) << "nothing is read after the rows in hand";
    // Only id 5 was in hand. Its place is not filled from the next page, and the loss of id 200
    // does not show yet.
    EXPECT_EQ(source.recordCount(), page - 1);
    EXPECT_EQ(source.indexOfRowid(5), -1);
    EXPECT_EQ(source.row(4).rowid, 6);
    EXPECT_TRUE(source.canFetchMore());

    source.fetchAll();
    // 300 rows, less ids 5 and 200, plus id 301, which comes last.
    ASSERT_EQ(source.recordCount(), 299);
    EXPECT_EQ(source.row(298).rowid, 301);
    EXPECT_EQ(source.indexOfRowid(200), -1);
}

#endif

// A server's name must be recognised and refused with a message that says why, while a file name
// that merely resembles one must get the SQLite engine.
TEST(EngineSource, ServerNamesAreRefusedWithoutTheServerEngine)
{
    // The second name shows that the scheme is matched without regard to case and in its short
    // form.
    for (const char* name : {"postgresql://quelvar@servidor/postos", "POSTGRES://servidor"}) {
        EXPECT_TRUE(store::isServerName(QString::fromLatin1(name))) << name;
        DataSource source;
        source.setDatabaseName(QString::fromLatin1(name));
        source.setRecordSource(QStringLiteral("a"));
        // Stays empty if refresh() does not throw, and both checks below then fail.
        QString message;
        try {
            source.refresh();
        } catch (const DataError& e) {
            message = e.message();
        }
        EXPECT_TRUE(message.contains(QStringLiteral("servidor PostgreSQL"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("não está disponível nesta versão"))) << message.toStdString();
    }
    // "postgres" alone does not make a server name: one name has it without a scheme, another has
    // the colon followed by a backslash.
    for (const char* name : {"/tmp/quelvar.mdb", "postgresql.mdb", "C:\\postgres:\\x.mdb"}) {
        EXPECT_FALSE(store::isServerName(QString::fromLatin1(name))) << name;
        // The pointer returned by engineFor() lives to the end of the expression, long enough to
        // ask for the type. No file of that name is needed, since nothing opens the engine here.
        EXPECT_NE(dynamic_cast<store::SqliteEngine*>(store::engineFor(QString::fromLatin1(name)).get()), nullptr) << name;
    }
}

} // namespace
