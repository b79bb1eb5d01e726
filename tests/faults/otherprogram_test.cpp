// SPDX-License-Identifier: GPL-3.0-or-later
// Another program changing the station file under an open grid: a second copy of the
// store on its own connection, or the sqlite3 tool as a process of its own. Whatever it
// does, an edit or a Del lands only on the row the user acted on, as the file holds it,
// or nothing is written and the user is told; the file passes SQLite's integrity check
// afterwards and holds exactly the rows it should.
#include "chart/stations.h"
#include "store/datasource.h"
#include "ui/grid.h"
#include "ui/stationmodel.h"
#include "support/gridprogram.h"
#include "support/qtprint.h"
#include "support/fakemessages.h"
#include "support/stationfile.h"
#include "support/waits.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <memory>
#include <vector>

using store::DataSource;
using testsupport::integrity;
using testsupport::readAll;
using testsupport::StationRow;

namespace {

using Program = testsupport::GridProgram;

const QString changesNotWritten = QStringLiteral("Não foi possível gravar as alterações da linha:\n");
/// What the user is told when a change to a row another program changed is refused.
QString changedElsewhere(bool goneFromTheSet)
{
    return changesNotWritten + DataSource::rowChangedElsewhere()
        + (goneFromTheSet ? QStringLiteral(". Nada foi gravado. A linha não está mais no conjunto; o que você digitou "
                                           "continua nela: tecle Esc para desistir e leia o conjunto de novo.")
                          : QStringLiteral(". Nada foi gravado. A linha mostra agora o que o outro programa gravou, e o "
                                           "que você digitou continua nela: saia da linha para gravá-lo por cima, ou "
                                           "tecle Esc para desistir."));
}
/// The reason a Del is refused when one of its rows changed elsewhere; `row` counts from 1.
QString delRefusedBecause(int row)
{
    return DataSource::rowChangedElsewhere()
        + QStringLiteral(" (a linha %1). Nenhuma linha foi apagada; leia o conjunto de novo para ver o que o "
                         "arquivo guarda agora.").arg(row);
}

/// Runs the sqlite3 tool on the file, as another program would.
void sqliteTool(const QString& path, const QString& sql)
{
    QProcess tool;
    tool.start(QStringLiteral("sqlite3"), {path, sql});
    ASSERT_TRUE(tool.waitForFinished(30000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
}

QString sqliteOutput(const QString& path, const QString& sql)
{
    QProcess tool;
    tool.start(QStringLiteral("sqlite3"), {path, sql});
    tool.waitForFinished(30000);
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

/// SQLite's file change counter, from the file's header.
quint32 changeCounter(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray header = f.read(28);
    return header.size() < 28 ? 0 : (quint32(quint8(header[24])) << 24) | (quint32(quint8(header[25])) << 16)
            | (quint32(quint8(header[26])) << 8) | quint32(quint8(header[27]));
}

/// Copies a file's bytes over another file in place, keeping its inode, as `cp` does.
void copyOver(const QString& from, const QString& to)
{
    QFile in(from), out(to);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::ExistingOnly));
    ASSERT_EQ(out.write(in.readAll()), in.size());
}

class OtherProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        path = dir.filePath(QStringLiteral("quelvar.mdb"));
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    QTemporaryDir dir;
    QString path;
};

const std::vector<StationRow> exemplo{
    {QStringLiteral("exemplo"), QStringLiteral("Ponte"), QStringLiteral("Claro"), 10.0, 1.0},
    {QStringLiteral("exemplo"), QStringLiteral("Barra"), QStringLiteral("Turvo"), 20.0, 2.0},
    {QStringLiteral("exemplo"), QStringLiteral("Foz do Largo"), QStringLiteral("Largo"), 30.0, 3.0},
};

// The user's program (B) shows "exemplo" and acts on its stale third row (rowid 3)
// after the other program has done its part.
struct StaleRowCase {
    const char* name;
    std::function<void(const QString& path)> other;
    bool goneFromTheSet; // the row is not in the set any more, or shows the other's values
};

class StaleRow : public OtherProgramTest, public ::testing::WithParamInterface<StaleRowCase> {};

TEST_P(StaleRow, EditAndDelOfTheStaleRowWriteNothingAndAreTold)
{
    testsupport::makeStationFile(path, exemplo);
    Program b(path, QStringLiteral("exemplo"));
    Program d(path, QStringLiteral("exemplo")); // the same, for the Del
    GetParam().other(path);
    const auto after = readAll(path);

    // Leaving the edited row is refused: the text stays typed, the file as the other left it.
    b.edit(2, 1, QStringLiteral("Foz Nova"));
    EXPECT_FALSE(b.grid->commitPending());
    ASSERT_EQ(b.told.size(), 1);
    EXPECT_EQ(b.told[0], changedElsewhere(GetParam().goneFromTheSet));
    EXPECT_EQ(b.cell(2, 1), QStringLiteral("Foz Nova"));
    EXPECT_EQ(b.model()->pendingRow(), 2);
    EXPECT_EQ(readAll(path), after);

    // Del of the stale row with an untouched one: all or nothing, so neither goes.
    d.del({0, 2});
    ASSERT_EQ(d.told.size(), 1);
    EXPECT_EQ(d.told[0], QStringLiteral("Não foi possível apagar as linhas:\n") + delRefusedBecause(3));
    EXPECT_EQ(readAll(path), after);
    EXPECT_EQ(integrity(path), QStringLiteral("ok"));

    // Read again, the set is what the file holds, and the same Del goes through.
    d.source.refresh();
    d.told.clear();
    const int rows = d.source.recordCount();
    d.del({0});
    ASSERT_TRUE(testsupport::runQueuedWork()); // for the check that nothing was told
    EXPECT_TRUE(d.told.isEmpty()) << d.told.join('\n').toStdString();
    EXPECT_EQ(readAll(path).size(), after.size() - 1);
    EXPECT_EQ(d.source.recordCount(), rows - 1);
    EXPECT_EQ(integrity(path), QStringLiteral("ok"));
}

INSTANTIATE_TEST_SUITE_P(
    OtherProgram, StaleRow,
    ::testing::Values(
        // A second copy of the program deletes the last row and types a new one: the new
        // row gets the freed rowid.
        StaleRowCase{"RowidReusedBySecondInstance",
                     [](const QString& path) {
                         Program a(path, QStringLiteral("exemplo"));
                         a.del({2});
                         const int row = a.model()->newRowLine();
                         a.edit(row, 0, QStringLiteral("exemplo"));
                         a.edit(row, 1, QStringLiteral("Nova de A"));
                         ASSERT_TRUE(a.grid->commitPending()) << a.told.join('\n').toStdString();
                         ASSERT_EQ(readAll(path).back()[0].toLongLong(), 3);
                         ASSERT_EQ(readAll(path).back()[2].toString(), QStringLiteral("Nova de A"));
                     },
                     false},
        StaleRowCase{"RowidReusedByAnotherSet",
                     [](const QString& path) {
                         sqliteTool(path, QStringLiteral("delete from quelvar where rowid=3; "
                                                         "insert into quelvar values('outro','Alheio','Rio',5,0.5);"));
                         ASSERT_EQ(readAll(path).back()[0].toLongLong(), 3);
                     },
                     true},
        StaleRowCase{"PostoChangedByAnotherProgram",
                     [](const QString& path) {
                         sqliteTool(path, QStringLiteral("update quelvar set posto='Foz (outro)' where rowid=3;"));
                     },
                     false},
        StaleRowCase{"AreaChangedInItsLastDigit",
                     [](const QString& path) {
                         sqliteTool(path, QStringLiteral("update quelvar set area=30.000000000000004 where rowid=3;"));
                     },
                     false},
        StaleRowCase{"VazaoEmptied",
                     [](const QString& path) { sqliteTool(path, QStringLiteral("update quelvar set vazao=NULL where rowid=3;")); },
                     false},
        StaleRowCase{"RowDeleted",
                     [](const QString& path) { sqliteTool(path, QStringLiteral("delete from quelvar where rowid=3;")); },
                     true}),
    [](const auto& row) { return std::string(row.param.name); });

// Another file's bytes copied over the open one (same inode), with change counters that
// match or differ: the program's rows are not the file's any more.
class CopiedOver : public OtherProgramTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CopiedOver, NothingIsWrittenIntoTheOtherFilesRows)
{
    const bool sameCounter = GetParam();
    testsupport::makeStationFile(path, exemplo);
    const QString other = dir.filePath(QStringLiteral("outro.mdb"));
    testsupport::makeStationFile(other, {{QStringLiteral("exemplo"), QStringLiteral("Outra A"), QStringLiteral("X"), 1.0, 1.0},
                                         {QStringLiteral("exemplo"), QStringLiteral("Outra B"), QStringLiteral("Y"), 2.0, 2.0},
                                         {QStringLiteral("exemplo"), QStringLiteral("Outra C"), QStringLiteral("Z"), 3.0, 3.0}});
    if (!sameCounter)
        sqliteTool(other, QStringLiteral("insert into quelvar (nome) values ('x'); delete from quelvar where nome = 'x';"));
    ASSERT_EQ(changeCounter(other) == changeCounter(path), sameCounter);

    Program program(path, QStringLiteral("exemplo"));
    copyOver(other, path);
    const auto copied = readAll(path);

    program.edit(1, 1, QStringLiteral("Barra Nova"));
    EXPECT_FALSE(program.grid->commitPending());
    ASSERT_EQ(program.told.size(), 1);
    EXPECT_EQ(program.told[0], changedElsewhere(false));
    EXPECT_EQ(program.cell(1, 1), QStringLiteral("Barra Nova"));
    program.model()->discardPending();
    program.del({0});
    ASSERT_EQ(program.told.size(), 2);
    EXPECT_EQ(program.told[1], QStringLiteral("Não foi possível apagar a linha:\n") + delRefusedBecause(1));
    EXPECT_EQ(integrity(path), QStringLiteral("ok"));
    EXPECT_EQ(readAll(path), copied);

    // Read again, the rows are the new file's and are written as usual.
    program.source.refresh();
    EXPECT_EQ(program.cell(1, 1), QStringLiteral("Outra B"));
    program.edit(1, 1, QStringLiteral("Outra B2"));
    EXPECT_TRUE(program.grid->commitPending()) << program.told.join('\n').toStdString();
    EXPECT_EQ(readAll(path)[1][2].toString(), QStringLiteral("Outra B2"));
    EXPECT_EQ(integrity(path), QStringLiteral("ok"));
}

INSTANTIATE_TEST_SUITE_P(OtherProgram, CopiedOver, ::testing::Bool(),
                         [](const auto& row) { return row.param ? "SameChangeCounter" : "OtherChangeCounter"; });

// Another file put in place of the open one, by a rename or by retargeting a symbolic
// link, in either journal mode: nothing is written to either file, and the next
// program to open the file finds it whole.
struct ReplacedCase {
    const char* name;
    bool wal;
    bool symlink;
};

class Replaced : public OtherProgramTest, public ::testing::WithParamInterface<ReplacedCase> {};

TEST_P(Replaced, TheWriteIsRefusedAndNeitherFileChanges)
{
    const ReplacedCase c = GetParam();
    const QString first = dir.filePath(QStringLiteral("primeiro.mdb"));
    const QString second = dir.filePath(QStringLiteral("segundo.mdb"));
    testsupport::makeStationFile(first, exemplo);
    testsupport::makeStationFile(second, {{QStringLiteral("exemplo"), QStringLiteral("Outra"), QStringLiteral("X"), 1.0, 1.0}});
    if (c.wal) {
        for (const QString& f : {first, second})
            ASSERT_EQ(sqliteOutput(f, QStringLiteral("pragma journal_mode=wal;")), QStringLiteral("wal"));
    }
    const QByteArray link = QFile::encodeName(path);
    if (c.symlink)
        ASSERT_EQ(::symlink(QFile::encodeName(first).constData(), link.constData()), 0);
    else
        ASSERT_TRUE(QFile::copy(first, path));

    Program program(path, QStringLiteral("exemplo"));
    // A write before the change works, and leaves the journal mode as it was.
    program.edit(0, 1, QStringLiteral("Ponte Nova"));
    ASSERT_TRUE(program.grid->commitPending()) << program.told.join('\n').toStdString();
    const QString target = c.symlink ? first : path;
    EXPECT_EQ(sqliteOutput(target, QStringLiteral("pragma journal_mode;")), QLatin1String(c.wal ? "wal" : "delete"));
    const auto firstRows = readAll(target);

    if (c.symlink) {
        ASSERT_EQ(::unlink(link.constData()), 0);
        ASSERT_EQ(::symlink(QFile::encodeName(second).constData(), link.constData()), 0);
    } else {
        ASSERT_EQ(::rename(QFile::encodeName(second).constData(), link.constData()), 0);
    }
    const auto secondRows = readAll(path);

    program.edit(1, 1, QStringLiteral("Barra Nova"));
    EXPECT_FALSE(program.grid->commitPending());
    program.model()->discardPending();
    program.del({2});
    const QString replaced = QStringLiteral("o arquivo foi movido ou substituído depois de lido; nada foi gravado. "
                                            "Leia o conjunto de novo para ver o que o arquivo guarda agora.");
    EXPECT_EQ(program.told, (QStringList{changesNotWritten + replaced, QStringLiteral("Não foi possível apagar a linha:\n") + replaced}));

    // The next program to open the file at the path finds it whole and unchanged.
    EXPECT_EQ(integrity(path), QStringLiteral("ok"));
    EXPECT_EQ(readAll(path), secondRows);
    if (c.symlink) {
        EXPECT_EQ(integrity(first), QStringLiteral("ok"));
        EXPECT_EQ(readAll(first), firstRows);
    }

    // Read again, the program shows and writes the file now at the path.
    program.source.refresh();
    ASSERT_EQ(program.source.recordCount(), 1);
    program.edit(0, 2, QStringLiteral("Y"));
    EXPECT_TRUE(program.grid->commitPending()) << program.told.join('\n').toStdString();
    EXPECT_EQ(readAll(path)[0][3].toString(), QStringLiteral("Y"));
    EXPECT_EQ(integrity(path), QStringLiteral("ok"));
}

INSTANTIATE_TEST_SUITE_P(OtherProgram, Replaced,
                         ::testing::Values(ReplacedCase{"RenamedOverInWalMode", true, false},
                                           ReplacedCase{"SymlinkRetargeted", false, true},
                                           ReplacedCase{"SymlinkRetargetedInWalMode", true, true}),
                         [](const auto& row) { return std::string(row.param.name); });

// Tables whose columns take the rowid's names.
struct RowidNameCase {
    const char* name;
    const char* schema;
    bool usable;
};

class RowidNames : public OtherProgramTest, public ::testing::WithParamInterface<RowidNameCase> {};

TEST_P(RowidNames, DelRemovesExactlyOneRowOrTheTableIsRefused)
{
    const RowidNameCase c = GetParam();
    testsupport::makeStationFile(path, {}, QString::fromUtf8(c.schema));
    // Two sets whose user columns hold the same numbers, so a wrong "rowid" hits several rows.
    sqliteTool(path, QStringLiteral("insert into quelvar (nome, posto, rio, area, vazao) values"
                                    "('s','A','r',1,1),('s','B','r',2,2),('t','C','r',3,3),('t','D','r',4,4);"));
    if (QString::fromUtf8(c.schema).contains(QLatin1String("rowid INTEGER,")))
        sqliteTool(path, QStringLiteral("update quelvar set rowid = 7;"));
    const QString before = sqliteOutput(path, QStringLiteral("select nome, posto from quelvar order by posto;"));

    DataSource source;
    source.setDatabaseName(path);
    source.setRecordSource(QStringLiteral("s"));
    if (!c.usable) {
        try {
            source.refresh();
            ADD_FAILURE() << "the table was not refused";
        } catch (const store::DataError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("não consegue distinguir as suas linhas"))) << e.what();
        }
        return;
    }
    source.refresh();
    ASSERT_EQ(source.recordCount(), 2);
    const QString posto = source.row(1).values.at(source.columnIndex(QStringLiteral("posto"))).toString();
    source.deleteRows({1});
    EXPECT_EQ(source.recordCount(), 1);
    EXPECT_EQ(integrity(path), QStringLiteral("ok"));
    QStringList expected = before.split(QLatin1Char('\n'));
    expected.removeAll(QStringLiteral("s|") + posto);
    EXPECT_EQ(sqliteOutput(path, QStringLiteral("select nome, posto from quelvar order by posto;")), expected.join('\n'));
    // An edit lands on its own row only.
    source.updateRow(0, {{QStringLiteral("rio"), QStringLiteral("novo")}});
    EXPECT_EQ(sqliteOutput(path, QStringLiteral("select count(*) from quelvar where rio='novo';")), QStringLiteral("1"));
}

INSTANTIATE_TEST_SUITE_P(
    OtherProgram, RowidNames,
    ::testing::Values(
        RowidNameCase{"ColumnNamedRowid", "CREATE TABLE quelvar (nome, posto, rio, area, vazao, rowid INTEGER, x);", true},
        RowidNameCase{"AllThreeNamesTaken",
                      "CREATE TABLE quelvar (nome, posto, rio, area, vazao, rowid INTEGER, _rowid_, OID);", false},
        RowidNameCase{"AllThreeTakenOneIsTheKey",
                      "CREATE TABLE quelvar (nome, posto, rio, area, vazao, rowid, _rowid_, oid INTEGER PRIMARY KEY);", true}),
    [](const auto& row) { return std::string(row.param.name); });

// Another program wrote bytes that are not UTF-8 into a text column (sqlite3 with a
// blob cast to text): the grid shows them with U+FFFD, and the row can still be edited
// and deleted, named in the write by the bytes the file holds.
struct ForeignBytesCase {
    const char* name;
    const char* update; // SQL that puts the bytes into the first row
    int column;         // the grid column that holds them
    const char* hex;    // the bytes
    QString shown;
};

void PrintTo(const ForeignBytesCase& c, std::ostream* out) { *out << c.name; }

class ForeignBytes : public OtherProgramTest, public ::testing::WithParamInterface<ForeignBytesCase> {};

TEST_P(ForeignBytes, TheRowIsShownEditedAndDeleted)
{
    const ForeignBytesCase& c = GetParam();
    testsupport::makeStationFile(path, exemplo);
    sqliteTool(path, QString::fromUtf8(c.update));
    ASSERT_EQ(sqliteOutput(path, QStringLiteral("SELECT typeof(posto), typeof(rio) FROM quelvar WHERE rowid = 1")),
              QStringLiteral("text|text"));
    {
        Program a(path, QStringLiteral("exemplo"));
        EXPECT_EQ(a.cell(0, c.column), c.shown);
        // Another cell of the row, then the row deleted.
        a.edit(0, c.column == 1 ? 2 : 1, QStringLiteral("Novo"));
        ASSERT_TRUE(a.grid->commitPending()) << a.told.join('\n').toStdString();
        EXPECT_EQ(sqliteOutput(path, QStringLiteral("SELECT %1 FROM quelvar WHERE rowid = 1")
                                         .arg(c.column == 1 ? QStringLiteral("rio") : QStringLiteral("posto"))),
                  QStringLiteral("Novo"));
        EXPECT_EQ(sqliteOutput(path, QStringLiteral("SELECT hex(%1) FROM quelvar WHERE rowid = 1")
                                         .arg(c.column == 1 ? QStringLiteral("posto") : QStringLiteral("rio"))),
                  QString::fromLatin1(c.hex))
            << "the bytes were kept";
        // The cell itself, typed over.
        a.edit(0, c.column, QStringLiteral("Corrigido"));
        ASSERT_TRUE(a.grid->commitPending()) << a.told.join('\n').toStdString();
        EXPECT_EQ(a.told, QStringList());
    }
    sqliteTool(path, QString::fromUtf8(c.update));
    Program b(path, QStringLiteral("exemplo"));
    const std::size_t before = readAll(path).size();
    b.del({0});
    EXPECT_EQ(b.told, QStringList());
    EXPECT_EQ(readAll(path).size(), before - 1);
    EXPECT_EQ(sqliteOutput(path, QStringLiteral("SELECT count(*) FROM quelvar WHERE rowid = 1")), QStringLiteral("0"));
    EXPECT_EQ(integrity(path), QStringLiteral("ok"));
}

INSTANTIATE_TEST_SUITE_P(
    OtherProgram, ForeignBytes,
    ::testing::Values(
        ForeignBytesCase{"LoneLeadByteInPosto", "UPDATE quelvar SET posto = CAST(X'C3' AS TEXT) WHERE rowid = 1", 1, "C3",
                         QStringLiteral("\uFFFD")},
        ForeignBytesCase{"Windows1252InRio", "UPDATE quelvar SET rio = CAST(X'526962656972E36F' AS TEXT) WHERE rowid = 1", 2,
                         "526962656972E36F", QStringLiteral("Ribeir\uFFFDo")},
        ForeignBytesCase{"EncodedSurrogateInPosto", "UPDATE quelvar SET posto = CAST(X'41EDA08042' AS TEXT) WHERE rowid = 1", 1, "41EDA08042",
                         QStringLiteral("A\uFFFD\uFFFD\uFFFDB")}),
    [](const ::testing::TestParamInfo<ForeignBytesCase>& row) { return std::string(row.param.name); });

TEST_F(OtherProgramTest, ConfirmingACellUnchangedNeverRewritesOrCutsIt)
{
    const QString longPosto = QString(100000, QLatin1Char('p')) + QStringLiteral("fim ✓!");
    testsupport::makeStationFile(path, {{QStringLiteral("s"), longPosto, QStringLiteral("Claro"), 1.0 / 3.0, 2.5}});
    sqliteTool(path, QStringLiteral("update quelvar set vazao = 0.1 + 0.2;"));
    ASSERT_EQ(longPosto.size(), 100006);
    Program program(path, QStringLiteral("s"));
    const quint32 counter = changeCounter(path);
    QTableView* view = program.grid->view();
    // F2 opens the current cell's editor at once; Return closes it after the key event.
    const auto openEditor = [view] { return qobject_cast<QLineEdit*>(view->indexWidget(view->currentIndex())); };
    const auto waitForEditorClosed = [view] {
        ASSERT_TRUE(QTest::qWaitFor([view] { return view->findChild<QLineEdit*>() == nullptr; }))
            << "the cell's editor closed and gone";
    };

    // F2 then Enter on each cell, leaving the row: nothing is written, nothing cut.
    for (int column : {1, 3, 4}) {
        program.go(0, column);
        QTest::keyClick(view, Qt::Key_F2);
        auto* editor = openEditor();
        ASSERT_TRUE(editor);
        if (column == 1) {
            EXPECT_EQ(editor->text().size(), 100006);
        }
        QTest::keyClick(editor, Qt::Key_Return);
        waitForEditorClosed();
    }
    program.go(1, 0);
    ASSERT_TRUE(testsupport::runQueuedWork()); // for the check that nothing was told
    EXPECT_TRUE(program.told.isEmpty()) << program.told.join('\n').toStdString();
    EXPECT_EQ(changeCounter(path), counter);
    auto rows = readAll(path);
    EXPECT_EQ(rows[0][2].toString(), longPosto);
    EXPECT_EQ(rows[0][4].toDouble(), 1.0 / 3.0);
    EXPECT_EQ(rows[0][5].toDouble(), 0.1 + 0.2);

    // One character typed at the end: the whole text and the character are stored.
    program.go(0, 1);
    QTest::keyClick(view, Qt::Key_F2);
    auto* editor = openEditor();
    ASSERT_TRUE(editor);
    editor->end(false);
    QTest::keyClick(editor, Qt::Key_X);
    QTest::keyClick(editor, Qt::Key_Return);
    waitForEditorClosed();
    program.go(1, 0);
    ASSERT_TRUE(testsupport::runQueuedWork()); // for the check that nothing was told
    EXPECT_TRUE(program.told.isEmpty()) << program.told.join('\n').toStdString();
    rows = readAll(path);
    EXPECT_EQ(rows[0][2].toString(), longPosto + QLatin1Char('x'));
    EXPECT_EQ(rows[0][4].toDouble(), 1.0 / 3.0);
    EXPECT_EQ(integrity(path), QStringLiteral("ok"));
}

TEST_F(OtherProgramTest, TheExportReadsCurrentValuesAndCountsRowsGone)
{
    std::vector<StationRow> rows;
    for (int i = 1; i <= 5; ++i)
        rows.push_back({QStringLiteral("s"), QStringLiteral("P%1").arg(i), QStringLiteral("r"), 10.0 * i, 1.0 * i});
    testsupport::makeStationFile(path, rows);
    Program program(path, QStringLiteral("s"));
    sqliteTool(path, QStringLiteral("update quelvar set vazao = 50 where posto = 'P1';"
                                    "delete from quelvar where posto in ('P2', 'P5');"
                                    "update quelvar set nome = 'outro' where posto = 'P4';"));

    const chart::StationData data = chart::gatherStations(program.source);
    ASSERT_EQ(data.count, 2);
    EXPECT_EQ(data.flow[1].toDouble(), 50.0);
    EXPECT_EQ(data.area[2].toDouble(), 30.0);
    EXPECT_EQ(program.source.skippedRows(), 3);
    EXPECT_EQ(program.source.recordCount(), 5); // the grid keeps what it showed until read again

    program.source.refresh();
    EXPECT_EQ(program.source.skippedRows(), 0);
    EXPECT_EQ(chart::gatherStations(program.source).count, 2);
    EXPECT_EQ(program.source.skippedRows(), 0);
}

} // namespace
