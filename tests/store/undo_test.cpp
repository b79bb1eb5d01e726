// SPDX-License-Identifier: GPL-3.0-or-later
// Undoing a delete: rows come back under the rowids they had, so at their places in the
// set and in every walk of it (the export's order), unless the file gave a rowid to
// another row meanwhile.

#include "store/datasource.h"
#include "store/undo.h"
#include "support/qtprint.h"
#include "support/stationfile.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <limits>
#include <memory>
#include <ostream>

using store::DataSource;
using store::UndoRecord;
using testsupport::readAll;

namespace {

void execSql(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    const std::string text = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << text;
}

/// (rowid, posto) of every row of the file, in rowid order.
QStringList fileRows(const QString& path)
{
    QStringList out;
    for (const auto& r : readAll(path))
        out << QStringLiteral("%1 %2").arg(r[0].toString(), r[2].toString());
    return out;
}

/// The postos of the set as a walk (the export) reads them.
QStringList walked(DataSource& ds)
{
    QStringList postos;
    if (!ds.bof())
        ds.moveFirst();
    while (!ds.eof()) {
        postos << ds.field(QStringLiteral("posto")).toString();
        ds.moveNext();
    }
    return postos;
}

QStringList shown(const DataSource& ds)
{
    QStringList postos;
    for (int i = 0; i < ds.recordCount(); ++i)
        postos << ds.row(i).values.at(ds.columnIndex(QStringLiteral("posto"))).toString();
    return postos;
}

/// The set "s" as another program reading the file now finds it, every page read.
std::unique_ptr<DataSource> readAgain(const QString& path)
{
    auto fresh = std::make_unique<DataSource>();
    fresh->setDatabaseName(path);
    fresh->setRecordSource(QStringLiteral("s"));
    fresh->refresh();
    fresh->fetchAll();
    return fresh;
}

testsupport::StationRow station(const char* set, const char* posto)
{
    return {QString::fromUtf8(set), QString::fromUtf8(posto), {}, 1.0, 1.0};
}

struct DeleteUndone {
    const char* row;
    QString schema;                   // empty: the program's own table
    std::vector<testsupport::StationRow> rows;
    QList<int> deleted;               // indices in set "s"
    const char* meanwhile;            // what another program does after the delete, or ""
    QStringList expectedFile;         // "rowid posto" after the undo
    QStringList expectedSet;          // the set's postos, in the grid's and the walk's order
    QString notice;
};

void PrintTo(const DeleteUndone& c, std::ostream* out) { *out << c.row; }

class UndoOfADelete : public ::testing::TestWithParam<DeleteUndone> {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("quelvar.mdb"));
};

TEST_P(UndoOfADelete, PutsTheRowsBackAtTheirPlacesWhenTheyAreFree)
{
    const DeleteUndone& c = GetParam();
    testsupport::makeStationFile(path, {}, c.schema);
    for (const auto& r : c.rows) {
        execSql(path, QStringLiteral("INSERT INTO quelvar (nome, posto, area, vazao) VALUES ('%1', '%2', 1, 1)")
                          .arg(r.nome.toString(), r.posto.toString()).toUtf8().constData());
    }
    DataSource ds;
    ds.setDatabaseName(path);
    ds.setRecordSource(QStringLiteral("s"));
    ds.refresh();
    const QStringList before = shown(ds);

    UndoRecord record;
    record.set = QStringLiteral("s");
    record.action = QStringLiteral("a exclusão");
    for (int i : c.deleted)
        record.removed << ds.row(i);
    ds.deleteRows(c.deleted);
    record.file = store::markOf(path);
    if (*c.meanwhile)
        execSql(path, c.meanwhile);

    const store::UndoResult result = store::applyUndo(ds, record);
    EXPECT_EQ(fileRows(path), c.expectedFile);
    EXPECT_EQ(shown(ds), c.expectedSet);
    EXPECT_EQ(walked(ds), c.expectedSet);
    EXPECT_EQ(result.notice, c.notice);
    // The rows written back are the ones the undo selects.
    QStringList back;
    for (int i : result.rows)
        back << shown(ds).at(i);
    QStringList removed;
    for (int i : c.deleted)
        removed << before.at(i);
    std::sort(back.begin(), back.end());
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(back, removed);

    // A lookup afresh shows the same order.
    ds.refresh();
    EXPECT_EQ(shown(ds), c.expectedSet);
}

const QString oneTaken = QStringLiteral("Uma linha voltou no fim do conjunto, e não no seu lugar: o lugar dela no arquivo "
                                        "foi ocupado por outra linha enquanto ela estava apagada.");

INSTANTIATE_TEST_SUITE_P(
    Undo, UndoOfADelete,
    ::testing::Values(
        DeleteUndone{"OneRowInTheMiddle", {}, {station("s", "a"), station("s", "b"), station("s", "c")}, {1}, "",
                     {"1 a", "2 b", "3 c"}, {"a", "b", "c"}, {}},
        DeleteUndone{"SeveralRowsTheFirstAndTheLast", {},
                     {station("s", "a"), station("s", "b"), station("s", "c"), station("s", "d"), station("s", "e")},
                     {4, 0, 2}, "", {"1 a", "2 b", "3 c", "4 d", "5 e"}, {"a", "b", "c", "d", "e"}, {}},
        DeleteUndone{"AmongRowsOfAnotherSet", {},
                     {station("s", "a"), station("t", "x"), station("s", "b"), station("t", "y"), station("s", "c")},
                     {1}, "", {"1 a", "2 x", "3 b", "4 y", "5 c"}, {"a", "b", "c"}, {}},
        // Rowid 2 goes to a row of another set; rowid 3 stays free and is taken back: the
        // row that could not go back gets a rowid after it, not the place of the other.
        DeleteUndone{"APlaceTakenByAnotherProgram", {}, {station("s", "a"), station("s", "b"), station("s", "c")}, {1, 2},
                     "INSERT INTO quelvar (nome, posto) VALUES ('t', 'deles')", {"1 a", "2 deles", "3 c", "4 b"},
                     {"a", "c", "b"}, oneTaken},
        DeleteUndone{"TwoPlacesTaken", {}, {station("s", "a"), station("s", "b"), station("s", "c")}, {1, 2},
                     "INSERT INTO quelvar (nome, posto) VALUES ('t', 'x'), ('t', 'y')", {"1 a", "2 x", "3 y", "4 b", "5 c"},
                     {"a", "b", "c"},
                     QStringLiteral("2 linhas voltaram no fim do conjunto, e não nos seus lugares: os lugares delas no "
                                    "arquivo foram ocupados por outras linhas enquanto elas estavam apagadas.")},
        DeleteUndone{"KeyColumnFree", QStringLiteral("CREATE TABLE quelvar (id INTEGER PRIMARY KEY, nome, posto, rio, area, vazao)"),
                     {station("s", "a"), station("s", "b"), station("s", "c")}, {0}, "", {"1 a", "2 b", "3 c"},
                     {"a", "b", "c"}, {}},
        DeleteUndone{"KeyColumnTaken", QStringLiteral("CREATE TABLE quelvar (id INTEGER PRIMARY KEY, nome, posto, rio, area, vazao)"),
                     {station("s", "a"), station("s", "b"), station("s", "c")}, {0},
                     "INSERT INTO quelvar (id, nome, posto) VALUES (1, 't', 'deles')", {"1 deles", "2 b", "3 c", "4 a"},
                     {"b", "c", "a"}, oneTaken}),
    [](const ::testing::TestParamInfo<DeleteUndone>& row) { return std::string(row.param.row); });

// A set longer than the rows read so far: a row deleted from the pages read goes back
// among them, a row this program added goes back after them, and reading the rest of
// the set shows each row once, in the order of a fresh lookup.
TEST(UndoOfADeleteInALongSet, KeepsEveryRowOnceInTheOrderOfALookup)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quelvar.mdb"));
    std::vector<testsupport::StationRow> rows;
    for (int i = 0; i < 3 * DataSource::PageSize; ++i)
        rows.push_back({QStringLiteral("s"), QString::number(i), {}, 1.0, 1.0});
    testsupport::makeStationFile(path, rows);
    DataSource ds;
    ds.setDatabaseName(path);
    ds.setRecordSource(QStringLiteral("s"));
    ds.refresh();
    ASSERT_TRUE(ds.canFetchMore());
    const int added = ds.insertRow({{QStringLiteral("nome"), QStringLiteral("s")}, {QStringLiteral("posto"), QStringLiteral("novo")}});
    const QStringList before = shown(ds);

    for (const QList<int>& deleted : {QList<int>{5}, QList<int>{added}, QList<int>{0, added}}) {
        UndoRecord record;
        record.set = QStringLiteral("s");
        record.action = QStringLiteral("a exclusão");
        for (int i : deleted)
            record.removed << ds.row(i);
        ds.deleteRows(deleted);
        record.file = store::markOf(path);
        const store::UndoResult result = store::applyUndo(ds, record);
        EXPECT_TRUE(result.notice.isEmpty()) << result.notice.toStdString();
        EXPECT_EQ(shown(ds), before);
    }
    ds.fetchAll();
    const std::unique_ptr<DataSource> fresh = readAgain(path);
    EXPECT_EQ(shown(ds), shown(*fresh));
    EXPECT_EQ(walked(ds), walked(*fresh));
    EXPECT_EQ(ds.recordCount(), 3 * DataSource::PageSize + 1);
}

// Deleted rows are kept packed: each comes back with the same values, of the same types,
// as an undo must store them again exactly (an integer stays an integer, a text that is
// not UTF-8 its own bytes, an empty text no NULL).
struct PackedCell {
    const char* row;
    QVariant value;
};

void PrintTo(const PackedCell& c, std::ostream* out) { *out << c.row; }

class PackedRowValue : public ::testing::TestWithParam<PackedCell> {};

TEST_P(PackedRowValue, ComesBackExactly)
{
    const QVariant& v = GetParam().value;
    store::PackedRows rows;
    rows << store::Row{3, {QStringLiteral("antes"), v, qlonglong(1)}} << store::Row{-9, {v}} << store::Row{7, {}};
    ASSERT_EQ(rows.size(), 3);
    const store::Row first = rows.at(0), second = rows.at(1), third = rows.at(2);
    EXPECT_EQ(first.rowid, 3);
    EXPECT_EQ(second.rowid, -9);
    EXPECT_EQ(third.rowid, 7);
    ASSERT_EQ(first.values.size(), 3);
    ASSERT_EQ(second.values.size(), 1);
    EXPECT_TRUE(third.values.isEmpty());
    // Rows packed again from another record, in another order, come back the same.
    store::PackedRows copy;
    copy.appendFrom(rows, 2);
    copy.appendFrom(rows, 1);
    copy.appendFrom(rows, 0);
    ASSERT_EQ(copy.size(), 3);
    EXPECT_EQ(copy.rowid(0), 7);
    EXPECT_TRUE(copy.at(0).values.isEmpty());
    EXPECT_EQ(copy.rowid(2), 3);
    ASSERT_EQ(copy.at(2).values.size(), 3);
    EXPECT_EQ(copy.at(2).values.at(0), QVariant(QStringLiteral("antes")));
    EXPECT_EQ(copy.at(2).values.at(2), QVariant(qlonglong(1)));
    for (const QVariant& back : {first.values.at(1), second.values.at(0), copy.at(1).values.at(0), copy.at(2).values.at(1)}) {
        EXPECT_EQ(back.metaType(), v.metaType());
        EXPECT_EQ(back.isNull(), v.isNull());
        EXPECT_EQ(back, v);
    }
    EXPECT_EQ(first.values.at(0), QVariant(QStringLiteral("antes")));
    EXPECT_EQ(first.values.at(2), QVariant(qlonglong(1)));
}

INSTANTIATE_TEST_SUITE_P(
    Undo, PackedRowValue,
    ::testing::Values(PackedCell{"Null", QVariant()}, PackedCell{"Integer", QVariant(qlonglong(42))},
                      PackedCell{"LargestInteger", QVariant(std::numeric_limits<qlonglong>::max())},
                      PackedCell{"NegativeInteger", QVariant(qlonglong(-1))}, PackedCell{"Real", QVariant(1234.5)},
                      PackedCell{"TinyReal", QVariant(5e-324)}, PackedCell{"Text", QVariant(QStringLiteral("Açu"))},
                      PackedCell{"EmptyText", QVariant(QStringLiteral(""))},
                      PackedCell{"LongText", QVariant(QString(300, QChar(0x00e3)))},
                      PackedCell{"NullText", QVariant(QString())},
                      PackedCell{"TextNotUtf8", QVariant::fromValue(store::RawText{QByteArray("P\xe7o", 3)})},
                      PackedCell{"Blob", QVariant(QByteArray("\0\1\2", 3))}, PackedCell{"NullBlob", QVariant(QByteArray())},
                      PackedCell{"AnotherType", QVariant(true)}),
    [](const ::testing::TestParamInfo<PackedCell>& row) { return std::string(row.param.row); });

// A Del of a whole set packs its rows for Ctrl+Z as the delete reads them: every row in
// the set's order with the values the file held, whether its values were in memory (the
// first page, a page read further down) or read inside the delete; nothing is deleted,
// and nothing packed, when one row changed meanwhile; the undo puts every row back.
struct PackedDelete {
    const char* row;
    QList<int> visited; // rows whose pages are read before the delete
    int elsewhere = -1; // the row another program changes before the delete, or -1
    const char* change = ""; // how: "SET ..." of an UPDATE of that row
    bool refused = false;    // whether the delete is refused for it
};

void PrintTo(const PackedDelete& c, std::ostream* out) { *out << c.row; }

class DeleteOfAWholeSet : public ::testing::TestWithParam<PackedDelete> {};

TEST_P(DeleteOfAWholeSet, PacksEveryRowInItsPlace)
{
    const PackedDelete& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quelvar.mdb"));
    const int count = 3 * DataSource::PageSize + 7;
    std::vector<testsupport::StationRow> rows;
    for (int i = 0; i < count; ++i) {
        rows.push_back({QStringLiteral("s"), QStringLiteral("p%1").arg(i), i % 3 ? QVariant(QStringLiteral("Açu")) : QVariant(),
                        1.5 * i, qlonglong(i)});
        if (i % 50 == 0)
            rows.push_back({QStringLiteral("outro"), QStringLiteral("fica"), {}, 1.0, 1.0});
    }
    testsupport::makeStationFile(path, rows);
    const QStringList fileBefore = fileRows(path);
    DataSource ds;
    ds.setDatabaseName(path);
    ds.setRecordSource(QStringLiteral("s"));
    ds.refresh();
    ds.fetchAll();
    ASSERT_EQ(ds.recordCount(), count);
    QVector<store::Row> asRead;
    {
        DataSource reader;
        reader.setDatabaseName(path);
        reader.setRecordSource(QStringLiteral("s"));
        reader.refresh();
        reader.fetchAll();
        for (int i = 0; i < count; ++i)
            asRead << reader.row(i);
    }
    for (int i : c.visited)
        ds.row(i);
    if (c.elsewhere >= 0) {
        const qint64 rowid = asRead.at(c.elsewhere).rowid;
        execSql(path, QStringLiteral("UPDATE quelvar %1 WHERE rowid = %2").arg(QLatin1String(c.change)).arg(rowid).toUtf8().constData());
        if (!c.refused) { // deleted as the file holds it then, and so put back
            DataSource reader;
            reader.setDatabaseName(path);
            reader.setRecordSource(QStringLiteral("s"));
            reader.refresh();
            reader.fetchAll();
            asRead[c.elsewhere] = reader.row(reader.indexOfRowid(rowid));
        }
    }
    const QStringList fileAsDeleted = fileRows(path);
    QList<int> all;
    for (int i = 0; i < count; ++i)
        all << i;

    UndoRecord record;
    record.set = QStringLiteral("s");
    record.action = QStringLiteral("a exclusão");
    record.removed << store::Row{99, {QStringLiteral("de antes")}};
    if (c.refused) {
        EXPECT_THROW(ds.deleteRows(all, &record.removed), store::DataError);
        EXPECT_EQ(fileRows(path).size(), fileBefore.size()) << "nothing deleted";
        ASSERT_EQ(record.removed.size(), 1) << "nothing packed";
        EXPECT_EQ(record.removed.rowid(0), 99);
        EXPECT_EQ(ds.recordCount(), count);
        return;
    }
    ds.deleteRows(all, &record.removed);
    EXPECT_EQ(ds.recordCount(), 0);
    ASSERT_EQ(record.removed.size(), count);
    for (int i = 0; i < count; ++i) {
        const store::Row back = record.removed.at(i);
        ASSERT_EQ(back.rowid, asRead.at(i).rowid) << i;
        ASSERT_EQ(back.values, asRead.at(i).values) << i;
        for (int col = 0; col < back.values.size(); ++col)
            ASSERT_EQ(back.values.at(col).metaType(), asRead.at(i).values.at(col).metaType()) << i << " " << col;
    }
    record.file = store::markOf(path);
    const store::UndoResult result = store::applyUndo(ds, record);
    EXPECT_TRUE(result.notice.isEmpty()) << result.notice.toStdString();
    EXPECT_EQ(fileRows(path), fileAsDeleted);
    EXPECT_EQ(shown(ds), shown(*readAgain(path)));
}

INSTANTIATE_TEST_SUITE_P(
    Undo, DeleteOfAWholeSet,
    ::testing::Values(PackedDelete{"FirstPageInMemory", {}, -1},
                      PackedDelete{"APageFurtherDownInMemory", {2 * DataSource::PageSize + 3}, -1},
                      PackedDelete{"EveryPageInMemory", {DataSource::PageSize, 2 * DataSource::PageSize, 3 * DataSource::PageSize}, -1},
                      PackedDelete{"ARowInMemoryChangedElsewhere", {}, 5, "SET posto = 'mudou'", true},
                      PackedDelete{"ARowReadInsideTheDeleteChangedElsewhere", {}, 2 * DataSource::PageSize + 1,
                                   "SET posto = 'mudou', area = 7", false},
                      PackedDelete{"ARowReadInsideTheDeleteMovedToAnotherSet", {}, 2 * DataSource::PageSize + 1,
                                   "SET nome = 'outro'", true},
                      PackedDelete{"TheLastRowMovedToAnotherSet", {}, 3 * DataSource::PageSize + 6, "SET nome = 'outro'", true}),
    [](const ::testing::TestParamInfo<PackedDelete>& row) { return std::string(row.param.row); });

// A delete of a whole big set keeps its rows for Ctrl+Z: a station row takes well under
// a hundred bytes so kept, where a QVector<QVariant> of it took about four hundred.
TEST(PackedRows, KeepADeletedStationInLittleRoom)
{
    store::PackedRows rows;
    const int count = 10000;
    for (int i = 0; i < count; ++i) {
        rows << store::Row{i + 1, {QStringLiteral("exemplo"), QStringLiteral("Posto %1").arg(i), QStringLiteral("Rio Doce"),
                                   1234.5 + i, qlonglong(i)}};
    }
    rows.squeeze();
    EXPECT_LT(rows.bytes() / count, 100);
    EXPECT_EQ(rows.at(count - 1).values.at(1), QVariant(QStringLiteral("Posto %1").arg(count - 1)));
}

} // namespace
