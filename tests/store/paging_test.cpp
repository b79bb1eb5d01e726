// A large set is read a page at a time, as the grid scrolls down: every row of the set
// shows up once, in the file's order, whatever this program or another one adds in the
// meantime, and the export still walks the rows as the file holds them.
#include "chart/exporterror.h"
#include "chart/stations.h"
#include "store/datasource.h"
#include "store/grid.h"
#include "store/stationmodel.h"
#include "support/fakemessages.h"
#include "support/stationfile.h"

#include <QApplication>
#include <QProcess>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using store::DataSource;
using testsupport::readAll;
using testsupport::StationRow;

namespace {

void settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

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
    void open()
    {
        source.setDatabaseName(path);
        source.setRecordSource(QStringLiteral("g"));
        source.refresh();
        grid = std::make_unique<store::Grid>(source);
        grid->setMessages(messages);
        grid->resize(500, 300);
        grid->show();
        settle();
    }
    store::StationModel* model() const { return grid->model(); }
    QString cell(int row, int column) const { return model()->data(model()->index(row, column)).toString(); }
    /// Scrolls the grid to its end until nothing more is read.
    void scrollToEnd()
    {
        for (int guard = 0; guard < 100 && source.canFetchMore(); ++guard) {
            grid->view()->scrollToBottom();
            settle();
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
    std::unique_ptr<store::Grid> grid;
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

} // namespace
