// SPDX-License-Identifier: GPL-3.0-or-later
// A large set is read a page at a time, as the grid scrolls down: every row of the set
// shows up once, in the file's order, whatever this program or another one adds in the
// meantime, and the export still walks the rows as the file holds them.
#include "chart/exporterror.h"
#include "chart/stations.h"
#include "store/datasource.h"
#include "ui/grid.h"
#include "ui/stationmodel.h"
#include "support/qtprint.h"
#include "support/fakemessages.h"
#include "support/stationfile.h"
#include "support/waits.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QProgressDialog>
#include <QTimer>
#include <QProcess>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using store::DataSource;
using testsupport::readAll;
using testsupport::StationRow;

namespace {

void sqliteTool(const QString& path, const QString& sql)
{
    QProcess tool;
    tool.start(QStringLiteral("sqlite3"), {path, sql});
    ASSERT_TRUE(tool.waitForFinished(30000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
}

class PagingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        path = dir.filePath(QStringLiteral("quelvar.mdb"));
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    /// `count` rows of set "g" (posto "g N"), each followed by a row of set "h".
    void make(int count)
    {
        std::vector<StationRow> rows;
        for (int i = 0; i < count; ++i) {
            rows.push_back({QStringLiteral("g"), QStringLiteral("g %1").arg(i), QStringLiteral("r"), 1.0 + i, 0.5 + i});
            rows.push_back({QStringLiteral("h"), QStringLiteral("h %1").arg(i), QStringLiteral("r"), 1.0, 1.0});
        }
        testsupport::makeStationFile(path, rows);
    }
    /// The same rows as make(count), written in one transaction by the sqlite3 tool.
    void makeBig(int count)
    {
        testsupport::makeStationFile(path);
        sqliteTool(path, QStringLiteral("WITH RECURSIVE n(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM n WHERE j < %1) "
                                        "INSERT INTO quelvar (nome, posto, rio, area, vazao) SELECT "
                                        "CASE j % 2 WHEN 0 THEN 'g' ELSE 'h' END, "
                                        "CASE j % 2 WHEN 0 THEN 'g ' ELSE 'h ' END || (j / 2), 'r', "
                                        "CASE j % 2 WHEN 0 THEN 1.0 + j / 2 ELSE 1.0 END, "
                                        "CASE j % 2 WHEN 0 THEN 0.5 + j / 2 ELSE 1.0 END FROM n;")
                                 .arg(2 * count - 1));
    }
    void open()
    {
        source.setDatabaseName(path);
        source.setRecordSource(QStringLiteral("g"));
        source.refresh();
        grid = std::make_unique<ui::Grid>(source);
        grid->setMessages(messages);
        grid->resize(500, 300);
        grid->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get())) << "the grid shown";
    }
    ui::StationModel* model() const { return grid->model(); }
    QString cell(int row, int column) const { return model()->data(model()->index(row, column)).toString(); }
    /// Scrolls the grid to its end until nothing more is read.
    void scrollToEnd()
    {
        for (int guard = 0; guard < 100 && source.canFetchMore(); ++guard) {
            const int before = source.recordCount();
            grid->view()->scrollToBottom();
            ASSERT_TRUE(QTest::qWaitFor([&] { return source.recordCount() > before; }))
                << "a page more read on scrolling to the end, after row " << before;
        }
    }
    /// The postos of set "g" in the file, in rowid order.
    QStringList postosInFile() const
    {
        QStringList out;
        for (const auto& r : readAll(path)) {
            if (r[1].toString() == QLatin1String("g"))
                out << r[2].toString();
        }
        return out;
    }
    /// Ctrl+End in the grid, as the user types it.
    void controlEnd()
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
        QApplication::sendEvent(grid->view(), &press);
        ASSERT_TRUE(QTest::qWaitFor([this] {
            return !source.canFetchMore() && grid->view()->currentIndex().row() == model()->newRowLine();
        })) << "the whole set read and the current cell on the new-row line";
    }
    /// More rows than the data source keeps values of.
    static int bigSet() { return DataSource::CachedPages * DataSource::PageSize + 3 * DataSource::PageSize + 7; }
    static int kept() { return DataSource::CachedPages * DataSource::PageSize + 2; }
    /// The file's row of set "g" that was read with posto `posto`, by a second connection.
    std::vector<QVariant> fileRow(int rowid) const
    {
        for (const auto& r : readAll(path)) {
            if (r[0].toLongLong() == rowid)
                return r;
        }
        return {};
    }
    QStringList postosShown() const
    {
        QStringList out;
        for (int r = 0; r < model()->newRowLine(); ++r)
            out << cell(r, 1);
        return out;
    }

    QTemporaryDir dir;
    QString path;
    DataSource source;
    std::unique_ptr<ui::Grid> grid;
    testsupport::FakeMessages messages;
    QStringList& told = messages.told;
};

TEST_F(PagingTest, ScrollingDownReadsEveryRowOnceInTheFilesOrder)
{
    make(2 * DataSource::PageSize + 88);
    open();
    EXPECT_EQ(source.recordCount(), DataSource::PageSize);
    EXPECT_TRUE(source.canFetchMore());
    scrollToEnd();
    EXPECT_FALSE(source.canFetchMore());
    EXPECT_EQ(postosShown(), postosInFile());
    EXPECT_EQ(cell(model()->newRowLine(), 1), QString());
    ASSERT_TRUE(testsupport::runQueuedWork()); // nothing told, even after the scrolling's queued work
    EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
}

TEST_F(PagingTest, RowsAddedWhilePagesAreLeftShowUpOnce)
{
    make(DataSource::PageSize + 10);
    open();
    ASSERT_TRUE(source.canFetchMore());

    // This program adds a row at the end of what it shows; another program adds one too.
    const int row = model()->newRowLine();
    model()->setData(model()->index(row, 0), QStringLiteral("g"));
    model()->setData(model()->index(row, 1), QStringLiteral("nossa"));
    ASSERT_TRUE(grid->commitPending()) << told.join('\n').toStdString();
    sqliteTool(path, QStringLiteral("insert into quelvar (nome, posto) values ('g', 'alheia');"));

    scrollToEnd();
    QStringList shown = postosShown();
    EXPECT_EQ(shown.size(), DataSource::PageSize + 12);
    EXPECT_EQ(shown.count(QStringLiteral("nossa")), 1);
    EXPECT_EQ(shown.count(QStringLiteral("alheia")), 1);
    EXPECT_EQ(shown.last(), QStringLiteral("nossa")); // stays where it was typed
    shown.sort();
    QStringList inFile = postosInFile();
    inFile.sort();
    EXPECT_EQ(shown, inFile);

    // A row of a later page is edited and deleted as any other.
    const int late = DataSource::PageSize + 5;
    ASSERT_EQ(cell(late, 1), QStringLiteral("g %1").arg(late));
    model()->setData(model()->index(late, 2), QStringLiteral("rio novo"));
    ASSERT_TRUE(grid->commitPending()) << told.join('\n').toStdString();
    model()->deleteRows({late + 1});
    EXPECT_EQ(source.recordCount(), DataSource::PageSize + 11);
    const auto rows = readAll(path);
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r[3].toString() == QLatin1String("rio novo"); }), 1);
    EXPECT_EQ(postosInFile().size(), DataSource::PageSize + 11);
    EXPECT_EQ(testsupport::integrity(path), QStringLiteral("ok"));
}

TEST_F(PagingTest, TheExportWalksPastTheFirstPage)
{
    make(DataSource::PageSize + 44);
    open();
    ASSERT_TRUE(source.canFetchMore());

    // More than the chart takes: refused, reading no more than it needs.
    EXPECT_THROW(chart::gatherStations(source), chart::ExportError);

    // With most of the first page deleted by another program, the walk goes on into the
    // next page and counts what it skipped.
    source.refresh();
    ASSERT_EQ(source.recordCount(), DataSource::PageSize);
    const int gone = DataSource::PageSize - 6; // rows g 0 .. g (gone - 1), areas 1 .. gone
    sqliteTool(path, QStringLiteral("delete from quelvar where nome = 'g' and area <= %1;").arg(gone));
    const chart::StationData data = chart::gatherStations(source);
    EXPECT_EQ(data.count, 50);
    EXPECT_EQ(source.skippedRows(), gone);
    EXPECT_EQ(data.area[1].toDouble(), gone + 1.0);
    EXPECT_EQ(data.area[50].toDouble(), DataSource::PageSize + 44.0);
}

// A set larger than what is kept in memory: Ctrl+End reads all of it, every row reads
// as the file holds it however often it is dropped and read again, and what is kept stays
// bounded.
TEST_F(PagingTest, ControlEndReadsTheWholeSetAndOnlyThePagesLastUsedAreKept)
{
    makeBig(bigSet());
    open();
    ASSERT_TRUE(source.canFetchMore());
    controlEnd();
    EXPECT_FALSE(source.canFetchMore());
    EXPECT_EQ(source.recordCount(), bigSet());
    EXPECT_EQ(grid->view()->currentIndex().row(), model()->newRowLine());
    EXPECT_LE(source.cachedRows(), kept());

    // Down and up again, every row read through the grid's model.
    EXPECT_EQ(postosShown(), postosInFile());
    EXPECT_LE(source.cachedRows(), kept());
    for (int r = bigSet() - 1; r >= 0; r -= 97)
        ASSERT_EQ(cell(r, 1), QStringLiteral("g %1").arg(r));
    EXPECT_LE(source.cachedRows(), kept());

    // A row dropped and changed by another program meanwhile shows what the file holds now.
    sqliteTool(path, QStringLiteral("update quelvar set rio = 'outro' where nome = 'g' and posto = 'g 3';"));
    for (int r = 0; r < bigSet(); ++r)
        cell(r, 1);
    EXPECT_EQ(cell(3, 2), QStringLiteral("outro"));
    EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
}

// The row being edited and the current record keep the values they were read with while
// the grid reads the whole set past them: a write is checked against what the user saw.
TEST_F(PagingTest, TheEditedRowAndTheCurrentRecordOutliveEveryOtherPage)
{
    makeBig(bigSet());
    open();
    controlEnd();
    const auto readEverything = [this] {
        for (int r = 0; r < bigSet(); ++r)
            cell(r, 0);
    };
    const auto rowidOf = [](int r) { return 2 * r + 1; }; // g rows and h rows alternate

    // An edit, the whole set read past it, then written: the file has it.
    ASSERT_TRUE(model()->setData(model()->index(3, 2), QStringLiteral("rio novo")));
    readEverything();
    ASSERT_TRUE(grid->commitPending()) << told.join('\n').toStdString();
    EXPECT_EQ(fileRow(rowidOf(3))[3].toString(), QStringLiteral("rio novo"));

    // Another program changes another column of the row being edited while the grid is
    // far away: reading the row again must not make the write go through.
    ASSERT_TRUE(model()->setData(model()->index(5, 2), QStringLiteral("nosso rio")));
    readEverything();
    sqliteTool(path, QStringLiteral("update quelvar set posto = 'deles' where nome = 'g' and posto = 'g 5';"));
    readEverything();
    EXPECT_FALSE(grid->commitPending());
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0], QStringLiteral("Não foi possível gravar as alterações da linha:\n") + DataSource::rowChangedElsewhere()
                           + QStringLiteral(". Nada foi gravado. A linha mostra agora o que o outro programa gravou, e o que "
                                            "você digitou continua nela: saia da linha para gravá-lo por cima, ou tecle Esc "
                                            "para desistir."));
    EXPECT_EQ(fileRow(rowidOf(5))[2].toString(), QStringLiteral("deles"));
    EXPECT_EQ(fileRow(rowidOf(5))[3].toString(), QStringLiteral("r"));
    EXPECT_EQ(cell(5, 2), QStringLiteral("nosso rio")); // what was typed stays
    model()->discardPending();

    // The current record reads as it was read, whatever was read after it.
    source.setPosition(7);
    sqliteTool(path, QStringLiteral("update quelvar set posto = 'depois' where nome = 'g' and posto = 'g 7';"));
    readEverything();
    EXPECT_EQ(source.field(QStringLiteral("posto")).toString(), QStringLiteral("g 7"));
    EXPECT_LE(source.cachedRows(), kept() + 1);
    EXPECT_EQ(testsupport::integrity(path), QStringLiteral("ok"));
}

// A row dropped from memory that another program deleted meanwhile comes back empty and
// can be neither written nor deleted; deleting it with others deletes none of them.
TEST_F(PagingTest, ARowDeletedElsewhereWhileDroppedIsNeitherWrittenNorDeleted)
{
    makeBig(bigSet());
    open();
    controlEnd();
    for (int r = bigSet() - 1; r >= 0; --r) // row 10 is dropped: the last pages read are kept
        cell(r, 1);
    for (int r = bigSet() - 1; r > DataSource::PageSize; --r)
        cell(r, 1);
    sqliteTool(path, QStringLiteral("delete from quelvar where nome = 'g' and posto = 'g 10';"));
    const int before = int(postosInFile().size());

    EXPECT_EQ(cell(10, 1), QString());
    ASSERT_TRUE(model()->setData(model()->index(10, 2), QStringLiteral("rio novo")));
    EXPECT_FALSE(grid->commitPending());
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0], QStringLiteral("Não foi possível gravar as alterações da linha:\n") + DataSource::rowChangedElsewhere()
                           + QStringLiteral(". Nada foi gravado. A linha não está mais no conjunto; o que você digitou "
                                            "continua nela: tecle Esc para desistir e leia o conjunto de novo."));
    model()->discardPending();

    EXPECT_THROW(model()->deleteRows({9, 10, 11}), store::DataError);
    EXPECT_EQ(int(postosInFile().size()), before);
    const auto rows = readAll(path);
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r[3].toString() == QLatin1String("rio novo"); }), 0);
    EXPECT_EQ(cell(9, 1), QStringLiteral("g 9"));
    EXPECT_EQ(testsupport::integrity(path), QStringLiteral("ok"));
}

// After a big set the grid's row headers are made anew: the next set shows with its
// record selectors and the row height the user chose.
TEST_F(PagingTest, TheSetAfterABigOneKeepsItsRowHeightAndSelectors)
{
    makeBig(DataSource::BigSet + 10);
    sqliteTool(path, QStringLiteral("insert into quelvar (nome, posto) values ('p', 'um'), ('p', 'dois');"));
    open();
    controlEnd();
    ASSERT_EQ(source.recordCount(), DataSource::BigSet + 10);
    QHeaderView* before = grid->view()->verticalHeader();
    before->resizeSection(0, 41);
    ASSERT_TRUE(QTest::qWaitFor([&] { return before->defaultSectionSize() == 41; })) << "every row as high as the one set";

    source.setRecordSource(QStringLiteral("p"));
    source.refresh();
    ASSERT_TRUE(QTest::qWaitFor([this] { return grid->view()->verticalHeader()->count() == 3; }))
        << "the headers of the small set's two rows and its new-row line";
    QHeaderView* selectors = grid->view()->verticalHeader();
    EXPECT_EQ(selectors->count(), 3);
    EXPECT_EQ(selectors->defaultSectionSize(), 41);
    EXPECT_EQ(selectors->sectionSize(2), 41);
    EXPECT_EQ(model()->headerData(2, Qt::Vertical).toString(), QStringLiteral("*"));
    EXPECT_EQ(postosShown(), (QStringList{QStringLiteral("um"), QStringLiteral("dois")}));
    // The selectors are on the screen, left of the cells, for the user to click.
    EXPECT_TRUE(selectors->isVisible()) << "the new record selectors are hidden";
    EXPECT_TRUE(QTest::qWaitFor([&] { return grid->view()->viewport()->x() >= selectors->width() && selectors->width() > 0; }))
        << "the cells start at x " << grid->view()->viewport()->x() << ", the selectors are " << selectors->width() << " wide";

    // The user still sets the height of every row on any of them.
    selectors->resizeSection(1, 30);
    EXPECT_TRUE(QTest::qWaitFor([&] { return selectors->sectionSize(0) == 30; }))
        << "row 1 as high as the one set; it is " << selectors->sectionSize(0);
    ASSERT_TRUE(testsupport::runQueuedWork()); // for the check that nothing was told
    EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
}

// Rows whose values were dropped are deleted as any other: read again inside the delete.
TEST_F(PagingTest, RowsDroppedFromMemoryAreDeleted)
{
    makeBig(bigSet());
    open();
    controlEnd();
    for (int r = bigSet() - 1; r > DataSource::PageSize; --r) // the first page is dropped
        cell(r, 1);
    ASSERT_LE(source.cachedRows(), kept());
    model()->deleteRows({1, 2, DataSource::PageSize + 3});
    EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
    const QStringList inFile = postosInFile();
    EXPECT_EQ(inFile.size(), bigSet() - 3);
    for (const int gone : {1, 2, DataSource::PageSize + 3})
        EXPECT_FALSE(inFile.contains(QStringLiteral("g %1").arg(gone))) << gone;
    EXPECT_EQ(cell(1, 1), QStringLiteral("g 3"));
    EXPECT_EQ(source.recordCount(), bigSet() - 3);
    EXPECT_EQ(testsupport::integrity(path), QStringLiteral("ok"));
}

// Ctrl+A selects the whole set, not the rows read so far: what it copies or deletes
// is every row of the set.
TEST_F(PagingTest, ControlASelectsEveryRowOfTheSet)
{
    makeBig(bigSet());
    open();
    ASSERT_LT(source.recordCount(), bigSet()) << "only the first pages read";
    // A row being edited is written first, as on leaving it.
    ASSERT_TRUE(model()->setData(model()->index(2, 2), QStringLiteral("rio novo")));
    grid->view()->setFocus();
    QTest::keyClick(grid->view(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(model()->pendingRow(), -1);
    EXPECT_EQ(fileRow(5)[3].toString(), QStringLiteral("rio novo")) << "the third row of the set, rowid 5";
    EXPECT_EQ(grid->view()->selectionModel()->selectedRows().size(), bigSet() + 1) << "the set's rows and the new-row line";

    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QApplication::sendEvent(grid->view(), &copy);
    const QStringList lines = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), bigSet());
    EXPECT_EQ(lines.at(2), QStringLiteral("g\tg 2\trio novo\t3\t2,5"));
    EXPECT_EQ(lines.last(), QStringLiteral("g\tg %1\tr\t%2\t%3").arg(bigSet() - 1).arg(bigSet()).arg(QStringLiteral("%1,5").arg(bigSet() - 1)));

    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(grid->view(), &del);
    EXPECT_TRUE(postosInFile().isEmpty()) << postosInFile().size() << " rows of the set left in the file";
    EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
}

// Ctrl+A, Ctrl+C copies every row as the file holds it at the copy, read in one pass:
// rows another program changed after the lookup, a row it deleted (empty, as the grid
// shows it), and the row being edited as the grid shows it; the CSV flavour alike.
TEST_F(PagingTest, CopyOfTheWholeSetIsTheFileAtTheCopy)
{
    makeBig(bigSet());
    open();
    grid->view()->setFocus();
    QTest::keyClick(grid->view(), Qt::Key_A, Qt::ControlModifier);
    // Rows far beyond those read so far: row 5000 of the set is rowid 10001.
    sqliteTool(path, QStringLiteral("UPDATE quelvar SET rio = 'outro' WHERE rowid = 10001; DELETE FROM quelvar WHERE rowid = 12001;"));
    ASSERT_TRUE(model()->setData(model()->index(3, 2), QStringLiteral("digitado")));
    ASSERT_EQ(model()->pendingRow(), 3);
    QTest::keyClick(grid->view(), Qt::Key_C, Qt::ControlModifier);
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    const QStringList lines = mime->text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), bigSet() + 1) << "a line for each row, and nothing after the last line break";
    EXPECT_EQ(lines.at(2), QStringLiteral("g\tg 2\tr\t3\t2,5"));
    EXPECT_EQ(lines.at(3), QStringLiteral("g\tg 3\tdigitado\t4\t3,5"));
    EXPECT_EQ(lines.at(5000), QStringLiteral("g\tg 5000\toutro\t5001\t5000,5"));
    EXPECT_EQ(lines.at(6000), QStringLiteral("\t\t\t\t")) << "a row gone from the file";
    EXPECT_EQ(lines.at(bigSet() - 1), QStringLiteral("g\tg %1\tr\t%2\t%1,5").arg(bigSet() - 1).arg(bigSet()));
    EXPECT_TRUE(lines.last().isEmpty());
    const QStringList csv = QString::fromUtf8(mime->data(QStringLiteral("text/csv"))).split(QStringLiteral("\r\n"));
    ASSERT_EQ(csv.size(), bigSet() + 1);
    EXPECT_EQ(csv.at(3), QStringLiteral("g;g 3;digitado;4;3,5"));
    EXPECT_EQ(csv.at(5000), QStringLiteral("g;g 5000;outro;5001;5000,5"));
    EXPECT_LE(source.cachedRows(), kept()) << "the copy keeps no values of its own";
    EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
}

// A long copy shows its progress with the window still painted, and Esc stops it: the
// clipboard keeps what it held.
TEST_F(PagingTest, EscStopsALongCopy)
{
    makeBig(bigSet());
    open();
    QGuiApplication::clipboard()->setText(QStringLiteral("antes"));
    grid->setCopyProgress(0, 0);
    grid->view()->setFocus();
    QTest::keyClick(grid->view(), Qt::Key_A, Qt::ControlModifier);

    struct Paints : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            count += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } paints;
    grid->view()->viewport()->installEventFilter(&paints);
    int paintsSeen = -1;
    bool shown = false;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        QProgressDialog* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<QProgressDialog*>(w); d && d->isVisible())
                dialog = d;
        }
        if (!dialog)
            return;
        if (!shown) { // first: ask the grid to paint, and see that it does meanwhile
            shown = true;
            paints.count = 0;
            grid->view()->viewport()->update();
            return;
        }
        if (paintsSeen < 0 && paints.count > 0) {
            paintsSeen = paints.count;
            QTest::keyClick(dialog, Qt::Key_Escape);
        }
    });
    watch.start();
    QTest::keyClick(grid->view(), Qt::Key_C, Qt::ControlModifier);
    watch.stop();
    EXPECT_TRUE(shown) << "no progress shown";
    EXPECT_GT(paintsSeen, 0) << "the grid was not painted during the copy";
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("antes"));
    EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
}

// Del of a whole set selected with Ctrl+A deletes it in a few statements, on the rule of
// every delete: a row whose values the grid holds only while the file holds it so, all or
// nothing, and a row another program added since stays. Ctrl+Z puts every row back.
struct BigDelete {
    const char* name;
    const char* elsewhere; ///< what another program does after Ctrl+A, before Del
    int change;            ///< rows of the set it added (1) or deleted (-1)
    const char* told;      ///< part of the message when nothing may be deleted, or ""
};

class WholeSetDelete : public PagingTest, public ::testing::WithParamInterface<BigDelete> {};

TEST_P(WholeSetDelete, KeepsTheRuleOfEveryDelete)
{
    const BigDelete& c = GetParam();
    makeBig(bigSet());
    open();
    grid->view()->setFocus();
    QTest::keyClick(grid->view(), Qt::Key_A, Qt::ControlModifier);
    if (*c.elsewhere)
        sqliteTool(path, QString::fromUtf8(c.elsewhere));
    QTest::keyClick(grid->view(), Qt::Key_Delete);
    if (*c.told) {
        EXPECT_EQ(postosInFile().size(), bigSet() + c.change) << "nothing deleted";
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told.first().contains(QString::fromUtf8(c.told))) << told.first().toStdString();
        EXPECT_EQ(source.recordCount(), bigSet()) << "the grid keeps every row";
        return;
    }
    EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
    EXPECT_EQ(postosInFile().size(), std::max(c.change, 0)) << "only a row added elsewhere stays";
    EXPECT_EQ(source.recordCount(), 0);
    EXPECT_EQ(testsupport::integrity(path), QStringLiteral("ok"));

    ASSERT_TRUE(grid->undo());
    EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
    const QStringList back = postosInFile();
    ASSERT_EQ(back.size(), bigSet() + std::max(c.change, 0));
    EXPECT_EQ(fileRow(10001)[2].toString(), QStringLiteral("g 5000")) << "a row never shown, back with its values";
    EXPECT_EQ(fileRow(10001)[5].toDouble(), 5000.5);
}

INSTANTIATE_TEST_SUITE_P(
    PagingTest, WholeSetDelete,
    ::testing::Values(
        BigDelete{"NothingElsewhere", "", 0, ""},
        BigDelete{"ARowAddedElsewhereStays", "INSERT INTO quelvar (nome, posto) VALUES ('g', 'alheia');", 1, ""},
        BigDelete{"AShownRowChangedElsewhere", "UPDATE quelvar SET rio = 'outro' WHERE rowid = 5;", 0, "alterada"},
        BigDelete{"ARowNeverShownDeletedElsewhere", "DELETE FROM quelvar WHERE rowid = 12001;", -1, "alterada"},
        BigDelete{"ARowNeverShownChangedElsewhere", "UPDATE quelvar SET vazao = 7 WHERE rowid = 12001;", 0, ""}),
    [](const ::testing::TestParamInfo<BigDelete>& row) { return std::string(row.param.name); });

} // namespace
