// SPDX-License-Identifier: GPL-3.0-or-later
// The workbook window over workbooks made by the export: what it shows, where the label
// sits, and what its commands write.
#include "chart/window/chartsheetview.h"
#include "chart/window/frmworkbook.h"
#include "chart/window/saveformat.h"
#include "chart/window/worksheetmodel.h"
#include "chart/window/worksheetview.h"
#include "controls.h"
#include "fakedesktop.h"
#include "support/fakemessages.h"
#include "support/qtprint.h"
#include "workbooks.h"

#include "chart/automation/chartobject.h"
#include "chart/automation/series.h"
#include "chart/xlsx.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QGraphicsTextItem>
#include <QImage>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QMenu>
#include <QPointer>
#include <QScatterSeries>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolBar>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using chartwindow::ChartSheetView;
using chartwindow::frmWorkbook;
using namespace testing_window;

namespace {

// A file that cannot be opened reads as empty, so a startsWith check on it fails. Two missing
// files would compare equal, which is why the tests assert that a reference was written before
// comparing with it.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The chart of the first chart sheet in workbook order, or null when the workbook has none. The
// tests dereference the result, so they call it only on workbooks that have a chart.
std::shared_ptr<const chart::Chart> chartOf(const chart::Workbook& book)
{
    for (const auto& sheet : book.sheets())
        if (const auto chartSheet = std::dynamic_pointer_cast<const chart::ChartSheet>(sheet))
            return chartSheet->chart();
    return nullptr;
}

// A test fills in the desktop script with the user's answers, opens a window over a workbook,
// triggers its actions and then reads what reached the script, the messages and the folder. The
// script and the messages belong to the fixture, so they can be changed between commands and are
// still readable after the window is gone.
class WorkbookWindow : public ::testing::Test {
protected:
    // Deleting null does nothing, so a test may close or delete its window itself. This runs
    // before the fixture's members are destroyed, while the script and messages the window uses
    // still exist.
    void TearDown() override { delete window.data(); }

    // Replaces the workbook and window held so far without deleting the old window; a test that
    // opens a second one deletes the first beforehand.
    frmWorkbook* open(std::shared_ptr<chart::Workbook> workbook, const QString& name = QStringLiteral("exemplo"))
    {
        // The fixture shares the workbook with the window, so tests can compare what is shown with
        // the model behind it.
        book = std::move(workbook);
        // The window owns the fake desktop, but the fake only points at the fixture's script.
        window = new frmWorkbook(book, name, std::make_unique<FakeDesktop>(&desktop));
        window->setMessages(messages);
        window->show();
        // An ASSERT cannot be used here, because it returns without a value and this method
        // returns the window.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        return window;
    }
    // Null when the workbook has no chart sheet.
    ChartSheetView* chartView() const { return window->currentChart(); }

    std::shared_ptr<chart::Workbook> book;
    FakeDesktop::Script desktop;
    testsupport::FakeMessages messages;
    // The window deletes itself when closed, and a QPointer turns null at that moment instead of
    // dangling.
    QPointer<frmWorkbook> window;
    QTemporaryDir dir;
};

TEST_F(WorkbookWindow, OpensOnTheChartSheetWithWhatTheModelHolds)
{
    open(sampleWorkbook());

    EXPECT_EQ(window->windowTitle(), QStringLiteral("exemplo"));
    EXPECT_EQ(window->parent(), nullptr);
    // With no parent to delete it, the window is freed by its own closing.
    EXPECT_TRUE(window->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_FALSE(window->isModal());
    // The count is asserted first, because the checks below index both tabs.
    ASSERT_EQ(control<QTabWidget>(window, "sheetTabs")->count(), 2);
    EXPECT_EQ(control<QTabWidget>(window, "sheetTabs")->tabPosition(), QTabWidget::South);
    EXPECT_EQ(control<QTabWidget>(window, "sheetTabs")->tabText(0), QStringLiteral("Quelvar"));
    EXPECT_EQ(control<QTabWidget>(window, "sheetTabs")->tabText(1), QStringLiteral("Dados"));
    EXPECT_EQ(control<QTabWidget>(window, "sheetTabs")->currentIndex(), 0);
    EXPECT_EQ(control<QTabWidget>(window, "sheetTabs")->widget(0)->accessibleName(), QStringLiteral("Quelvar"));
    EXPECT_EQ(control<QTabWidget>(window, "sheetTabs")->widget(1)->accessibleName(), QStringLiteral("Dados"));

    ChartSheetView* view = chartView();
    ASSERT_TRUE(view);
    QChart* chart = view->chart();
    EXPECT_EQ(chart->title(), QStringLiteral("Quelvar das Vazões Extremas"));
    EXPECT_EQ(view->xAxis()->titleText(), QStringLiteral("Área (km²)"));
    EXPECT_EQ(view->yAxis()->titleText(), QStringLiteral("Vazão Específica(l/s.km²)"));
    EXPECT_FALSE(chart->legend()->isVisible());
    EXPECT_EQ(chart->plotAreaBackgroundPen().color(), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(chart->plotAreaBackgroundBrush().style(), Qt::NoBrush);

    // The points as the model plots them, without a line joining them: the chart holds
    // the scatter and the trendline only.
    const auto model = chartOf(*book);
    // The expected points come from the model, so the check does not depend on the sample's
    // numbers.
    const std::vector<chart::Point> points = model->series().front()->points();
    ASSERT_TRUE(view->pointSeries());
    // Equal counts are required before the loop, which indexes both lists by the same number.
    ASSERT_EQ(view->pointSeries()->count(), int(points.size()));
    for (int i = 0; i < int(points.size()); ++i)
        EXPECT_EQ(view->pointSeries()->at(i), QPointF(points[i].x, points[i].y)) << i;
    // Two series, one being the points and the other the trendline, leave no room for a line that
    // joins the points.
    EXPECT_EQ(chart->series().size(), 2);
    EXPECT_TRUE(chart->series().contains(view->trendlineCurve()));
}

TEST_F(WorkbookWindow, TheCurveRunsOverThePointsRangeOnTheFittedValues)
{
    open(sampleWorkbook());
    // The fit of the first series' first trendline, y = a * x^b, supplies the expected heights
    // below.
    const chart::PowerFit fit = chartOf(*book)->series().front()->trendlines().front()->fit();

    QLineSeries* curve = chartView()->trendlineCurve();
    ASSERT_TRUE(curve);
    // A curve is drawn as short straight pieces, so it needs many points to look smooth. The
    // assertion also guards the access to its first and last point.
    ASSERT_GE(curve->count(), 100);
    const QPointF first = curve->at(0);
    const QPointF last = curve->at(curve->count() - 1);
    // The ends are compared exactly: the sample's smallest and largest areas, 52.4 and 19635, must
    // come through without rounding.
    EXPECT_EQ(first.x(), 52.4); // neither extended nor cut short
    EXPECT_EQ(last.x(), 19635.0);
    // The heights are computed, so this comparison allows a few units in the last place, unlike
    // the one for the ends.
    EXPECT_DOUBLE_EQ(first.y(), fit.a * std::pow(52.4, fit.b));
    EXPECT_DOUBLE_EQ(last.y(), fit.a * std::pow(19635.0, fit.b));
    // A fall of specific discharge with area: the sample's exponent is negative.
    EXPECT_LT(fit.b, 0);
    // With a negative exponent the power falls as the area grows, so the left end lies higher.
    EXPECT_GT(first.y(), last.y());
}

struct WindowSize {
    const char* row;
    QSize size;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second Test base
// beside the one WorkbookWindow already has.
class WorkbookWindowAtSize : public WorkbookWindow, public ::testing::WithParamInterface<WindowSize> {};

TEST_P(WorkbookWindowAtSize, TheLabelSitsWhereTheWorkbookPutsIt)
{
    open(sampleWorkbook());
    ChartSheetView* view = chartView();
    QGraphicsTextItem* label = view->trendlineLabel();
    ASSERT_TRUE(label);

    const QSize size = GetParam().size;
    window->resize(size);
    // The window system may apply a new size later, and measuring before that would check the old
    // layout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->size() == size; })) << "the window resized to " << size.width();
    // Both in viewport pixels: the chart area as shown and the label's corner in it.
    const auto area = [&] { return QRectF(view->mapFromScene(view->chart()->sceneBoundingRect()).boundingRect()); };
    // The mapping to the viewport rounds to whole pixels, which is one reason for the tolerance of
    // two pixels below.
    const auto corner = [&] { return QPointF(view->mapFromScene(label->scenePos())); };
    // The label's place is a fraction of the chart area: 619/733 of its width, about 0.844, and
    // 135/478.6 of its height, about 0.282. In an area 1466 pixels wide its corner is therefore
    // expected 1238 pixels from the left. The last condition holds the area to its own
    // proportions, about 1.53 to one.
    const auto placed = [&] {
        const QRectF a = area();
        const QPointF c = corner();
        return std::abs(c.x() - a.left() - 619.0 / 733.0 * a.width()) <= 2.0
            && std::abs(c.y() - a.top() - 135.0 / 478.6 * a.height()) <= 2.0
            && std::abs(a.width() / a.height() - 733.0 / 478.6) <= 0.01;
    };
    // The chart is laid out again after the resize; the checks below say what is off.
    EXPECT_TRUE(QTest::qWaitFor(placed)) << "the label in its place at " << size.width() << "x" << size.height();
    EXPECT_NEAR(corner().x() - area().left(), 619.0 / 733.0 * area().width(), 2.0);
    EXPECT_NEAR(corner().y() - area().top(), 135.0 / 478.6 * area().height(), 2.0);
    EXPECT_NEAR(area().width() / area().height(), 733.0 / 478.6, 0.01); // scaled, not stretched
}

// The window shapes, about 1.32, 1.23 and 2 to one, lie on both sides of the chart's 1.53, so a
// chart that merely filled its window would fail the proportion check.
INSTANTIATE_TEST_SUITE_P(Sizes, WorkbookWindowAtSize,
                         ::testing::Values(WindowSize{"Large", QSize(1000, 760)}, WindowSize{"Small", QSize(640, 520)},
                                           WindowSize{"Wide", QSize(1200, 600)}),
                         [](const ::testing::TestParamInfo<WindowSize>& row) { return std::string(row.param.row); });

TEST_F(WorkbookWindow, TheLabelReadsAsTheWorkbookWritesIt)
{
    open(sampleWorkbook());
    QGraphicsTextItem* label = chartView()->trendlineLabel();
    ASSERT_TRUE(label);

    const QString text = chartOf(*book)->series().front()->trendlines().front()->dataLabel()->text();
    // The document gives its line breaks back as newlines, which lets the label be compared with
    // the model's text.
    const QStringList lines = label->document()->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.join(QLatin1Char('\n')), text);
    // The decimal comma is part of the expected text, and the leading zero says that r² is below
    // one.
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("r² = 0,"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("y = "))) << lines[0].toStdString();
    // Plain text loses the raised position, so the exponent is looked for in the HTML.
    EXPECT_TRUE(label->toHtml().contains(QStringLiteral("vertical-align:super"))); // the exponent raised
}

TEST_F(WorkbookWindow, TheDataSheetShowsTheCellsWidthsAndSelectionReadOnly)
{
    // A null flow leaves its cell and its specific discharge empty.
    open(exportOf(stations({{1000.0, 50.0}, {250.0, QVariant()}, {80.0, 3.2}})).workbook);
    ASSERT_EQ(window->worksheetViews().size(), 1u);
    chartwindow::WorksheetView* grid = window->worksheetViews().front();
    QAbstractItemModel* cells = grid->model();
    // Takes rows and columns counted from 1, as in a spreadsheet, while the item model counts from
    // 0.
    const auto text = [cells](int row, int column) { return cells->index(row - 1, column - 1).data().toString(); };

    EXPECT_EQ(text(1, 1), QStringLiteral("Área (km²)"));
    EXPECT_EQ(text(1, 2), QStringLiteral("Vazão (m³/s)"));
    EXPECT_EQ(text(1, 3), QStringLiteral("Vazão Específica (l/s.km²)"));
    EXPECT_EQ(text(2, 1), QStringLiteral("1000"));
    EXPECT_EQ(text(4, 2), QStringLiteral("3,2"));
    // 3.2 m³/s is 3200 l/s, and over 80 km² that makes 40 l/s.km².
    EXPECT_EQ(text(4, 3), QStringLiteral("40"));
    EXPECT_EQ(text(3, 2), QString());
    EXPECT_EQ(text(3, 3), QString());
    // Row 5 is the first one after the data.
    EXPECT_EQ(text(5, 1), QString());
    EXPECT_EQ(cells->headerData(0, Qt::Horizontal).toString(), QStringLiteral("A"));
    // Sections count from 0: 25 is Z, 26 is AA and 27 is AB.
    EXPECT_EQ(cells->headerData(27, Qt::Horizontal).toString(), QStringLiteral("AB"));
    EXPECT_EQ(cells->headerData(100, Qt::Vertical).toString(), QStringLiteral("101"));

    const auto sheet = std::dynamic_pointer_cast<const chart::Worksheet>(book->sheet(QStringLiteral("Dados")));
    // The sheet keeps widths in its own unit, so they are converted to pixels before comparing
    // with the grid.
    for (int column = 1; column <= 3; ++column)
        EXPECT_EQ(grid->columnWidth(column - 1), chartwindow::WorksheetView::columnPixels(sheet->columnWidth(column)))
            << column;
    // The grid counts columns from 0, so 2 is column C and 3 is the column D next to it.
    EXPECT_GT(grid->columnWidth(2), grid->columnWidth(3)); // column C fitted to its long header
    // The loop above compares against columnPixels itself, so one fixed pair is needed to pin the
    // conversion down.
    EXPECT_EQ(chartwindow::WorksheetView::columnPixels(8.43), 64);

    // Counts from 1 as well, so the calls below name cells as the sheet does.
    const auto selected = [grid](int row, int column) {
        return grid->selectionModel()->isSelected(grid->model()->index(row - 1, column - 1));
    };
    // The selection is two separate blocks, A2:A101 and C2:C101, whatever the number of stations.
    // The rows tried are its first, a middle one and its last; column B lies between the blocks,
    // and rows 1 and 102 lie just outside them.
    for (const int row : {2, 50, 101}) {
        EXPECT_TRUE(selected(row, 1)) << row;
        EXPECT_TRUE(selected(row, 3)) << row;
        EXPECT_FALSE(selected(row, 2)) << row;
    }
    EXPECT_FALSE(selected(1, 1));
    EXPECT_FALSE(selected(102, 1));
    EXPECT_EQ(grid->currentIndex(), grid->model()->index(1, 0)); // the active cell A2

    // Nothing can be typed into it.
    control<QTabWidget>(window, "sheetTabs")->setCurrentWidget(grid);
    // Key presses reach the grid as they would from a user only when its sheet is in front and has
    // the focus.
    grid->setFocus();
    const QModelIndex a2 = grid->model()->index(1, 0);
    // The flag is what a view asks before it opens an editor; the key presses below then try the
    // two usual ways to start one, typing and F2.
    EXPECT_FALSE(cells->flags(a2) & Qt::ItemIsEditable);
    QTest::keyClicks(grid->viewport(), QStringLiteral("9"));
    QTest::keyClick(grid->viewport(), Qt::Key_F2);
    EXPECT_EQ(text(2, 1), QStringLiteral("1000"));
    // The workbook's own value is checked besides the text shown, so a change made behind the
    // display would also be noticed.
    EXPECT_EQ(sheet->value(2, 1), 1000.0);
}

// The name is what the user types, the filter an index into saveFilters(true), saved the file
// expected to appear, and start the bytes that identify its type.
struct SaveCase {
    const char* row;
    const char* name;
    int filter;
    const char* saved;
    QByteArray start;
};

class SaveAsType : public WorkbookWindow, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveAsType, WritesTheWorkbookOrTheChartInTheTypeChosen)
{
    const SaveCase& c = GetParam();
    open(sampleWorkbook());
    desktop.saveTo = dir.filePath(QString::fromUtf8(c.name));
    // In the rows below, index 0 is the workbook type, 1 is PNG and 3 is PDF.
    desktop.saveFilter = chartwindow::saveFilters(true)[c.filter];
    control<QAction>(window, "saveAsAction")->trigger();
    // A missing file reads as empty and fails here, so this also checks that the file got the
    // expected name.
    EXPECT_TRUE(contents(dir.filePath(QString::fromUtf8(c.saved))).startsWith(c.start));
    EXPECT_EQ(messages.told, QStringList());
    // The argument true stands for a workbook with a chart, for which image types are on offer
    // too.
    EXPECT_EQ(desktop.offered, chartwindow::saveFilters(true));
}

// A suffix that was typed wins over the type chosen: "grafico.svg" with type 0 is written as SVG.
// A name without one takes the suffix of the type, so "grafico" with type 1 becomes "grafico.png".
INSTANTIATE_TEST_SUITE_P(Types, SaveAsType,
                         ::testing::Values(SaveCase{"WorkbookBySuffix", "planilha.xlsx", 0, "planilha.xlsx", "PK\x03\x04"},
                                           SaveCase{"PngByType", "grafico", 1, "grafico.png", "\x89PNG"},
                                           SaveCase{"SvgBySuffix", "grafico.svg", 0, "grafico.svg", "<?xml"},
                                           SaveCase{"PdfByType", "grafico", 3, "grafico.pdf", "%PDF"}),
                         [](const ::testing::TestParamInfo<SaveCase>& row) { return std::string(row.param.row); });

TEST_F(WorkbookWindow, SaveAsOffersTheFolderAndTheTypeOfTheLastSave)
{
    open(sampleWorkbook());
    // The first save only leaves a folder and a type behind; the second dialog is the one that
    // shows whether they were remembered.
    desktop.saveTo = dir.filePath(QStringLiteral("grafico"));
    desktop.saveFilter = chartwindow::saveFilters(true)[1];
    control<QAction>(window, "saveAsAction")->trigger();
    desktop.saveTo = dir.filePath(QStringLiteral("grafico.svg"));
    desktop.saveFilter = chartwindow::saveFilters(true)[0];
    control<QAction>(window, "saveAsAction")->trigger();
    ASSERT_EQ(messages.told, QStringList());
    // The script keeps just the latest suggestion, so this is the one from the second dialog: the
    // folder and the PNG type of the first save, with the window's name rather than the name
    // typed.
    EXPECT_EQ(desktop.suggested, dir.filePath(QStringLiteral("exemplo.png")));

    // The fake records the suggestion before it answers, so a cancelled dialog is enough to read
    // it.
    desktop.saveTo.clear(); // only to see what is offered
    desktop.saveFilter.clear();
    control<QAction>(window, "saveAsAction")->trigger();
    // The second save wrote an SVG file by its suffix while the workbook type was chosen. The
    // suggestion ends in ".xlsx", so what is remembered is the type chosen and not the suffix
    // written.
    EXPECT_EQ(desktop.suggested, dir.filePath(QStringLiteral("exemplo.xlsx")));
}

// Each window compresses its workbook's parts once and keeps them for its next file; what
// one window or another wrote before, in any order, changes no byte of a file.
TEST_F(WorkbookWindow, EverySaveIsTheWritersFileWhateverWasSavedBefore)
{
    // The second workbook has different stations, so parts mixed up between the windows would show
    // as different bytes.
    const auto other = exportOf(stations({{10.0, 2.0}, {200.0, 9.0}, {3000.0, 40.0}})).workbook;
    ASSERT_TRUE(other);
    open(sampleWorkbook());
    const QString reference = dir.filePath(QStringLiteral("reference.xlsx"));
    const QString otherReference = dir.filePath(QStringLiteral("other-reference.xlsx"));
    // The references come straight from the writer, without passing through either window.
    ASSERT_EQ(chart::writeXlsx(*book, reference), QString());
    ASSERT_EQ(chart::writeXlsx(*other, otherReference), QString());
    // Both windows share one desktop script, which works because their saves run one after the
    // other. The fixture knows nothing of this window, so the test deletes it at the end.
    QPointer<frmWorkbook> second = new frmWorkbook(other, QStringLiteral("outro"), std::make_unique<FakeDesktop>(&desktop));
    second->setMessages(messages);

    struct Save {
        frmWorkbook* by;
        const char* name;
        QString reference;
    };
    // The order covers a window's first save, a save after the other window's, and two saves in a
    // row by the same window.
    const Save saves[] = {{window, "a1.xlsx", reference},       {second, "b1.xlsx", otherReference},
                          {window, "a2.xlsx", reference},       {second, "b2.xlsx", otherReference},
                          {second, "b3.xlsx", otherReference}, {window, "a3.xlsx", reference}};
    for (const Save& save : saves) {
        desktop.saveTo = dir.filePath(QString::fromLatin1(save.name));
        control<QAction>(save.by, "saveAsAction")->trigger();
        // On a mismatch the file's name tells which step of the sequence went wrong.
        EXPECT_EQ(contents(desktop.saveTo), contents(save.reference)) << save.name;
    }
    EXPECT_EQ(messages.told, QStringList());
    // Deleted while the script and the messages it refers to are still alive.
    delete second.data();
}

TEST_F(WorkbookWindow, SaveAsWritesTheWorkbookAsTheWriterDoesAndTheImageAt150Dpi)
{
    open(sampleWorkbook());
    const QString reference = dir.filePath(QStringLiteral("reference.xlsx"));
    ASSERT_EQ(chart::writeXlsx(*book, reference), QString());
    // No type is set for this save, so the fake leaves the offered one as it is.
    desktop.saveTo = dir.filePath(QStringLiteral("planilha.xlsx"));
    control<QAction>(window, "saveAsAction")->trigger();
    desktop.saveTo = dir.filePath(QStringLiteral("grafico"));
    desktop.saveFilter = chartwindow::saveFilters(true)[1];
    control<QAction>(window, "saveAsAction")->trigger();
    EXPECT_EQ(messages.told, QStringList());

    // The workbook byte for byte as the writer writes it; the image the chart area at 150 dpi,
    // with the navy points on it.
    EXPECT_EQ(contents(dir.filePath(QStringLiteral("planilha.xlsx"))), contents(reference));
    const QImage image(dir.filePath(QStringLiteral("grafico.png")));
    // A point is 1/72 inch, so 733 by 478.6 points at 150 dpi make 1527.08 by 997.08, which gives
    // 1527 by 997 pixels.
    ASSERT_EQ(image.size(), QSize(1527, 997));
    int navy = 0;
    // Each pixel of the exact navy adds one; pixels blended with the background at a marker's edge
    // do not count.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            navy += image.pixelColor(x, y) == QColor(0, 0, 0x80);
    // The bound of 240 is well under the 600 or so pixels of twelve full markers, which leaves
    // room for blended edges and markers that overlap.
    EXPECT_GT(navy, 12 * 20); // twelve markers of some 50 pixels each
}

TEST_F(WorkbookWindow, SaveAsReplacesAFileOnlyWithACompleteOne)
{
    open(sampleWorkbook());
    const QString path = dir.filePath(QStringLiteral("existente.xlsx"));
    {
        // The inner block closes the old file, and so writes it out, before the window replaces
        // it.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("antigo");
    }
    desktop.saveTo = path;
    control<QAction>(window, "saveAsAction")->trigger();
    EXPECT_TRUE(contents(path).startsWith("PK\x03\x04"));
    // Hidden files are listed too, so a temporary file left behind by the save would show up here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("existente.xlsx")});

    // Into a folder that does not exist: the user is told, and nothing is written.
    desktop.saveTo = dir.filePath(QStringLiteral("nenhuma/pasta.xlsx"));
    control<QAction>(window, "saveAsAction")->trigger();
    ASSERT_EQ(messages.told.size(), 1);
    // Just the beginning is compared; the wording of the reasons is checked by the SaveAsFailure
    // cases.
    EXPECT_TRUE(messages.told[0].startsWith(
        QStringLiteral("Não foi possível gravar \"%1\": ").arg(QDir::toNativeSeparators(desktop.saveTo))))
        << messages.told[0].toStdString();
    EXPECT_FALSE(QFile::exists(desktop.saveTo));

    // A copy taken before the cancelled save, which must not add a message to it.
    const QStringList told = messages.told;
    desktop.saveTo.clear(); // cancelled
    control<QAction>(window, "saveAsAction")->trigger();
    EXPECT_EQ(messages.told, told); // nothing more
}

// The reason is written without its full stop, which the test adds as part of the whole message.
struct SaveFailure {
    const char* row;
    const char* name; // under the test's folder, which holds a file "arquivo.txt" and a folder "pasta.xlsx"
    int filter;
    const char* reason;
};

class SaveAsFailure : public WorkbookWindow, public ::testing::WithParamInterface<SaveFailure> {};

TEST_P(SaveAsFailure, SaysWhyInTheUsersWordsAndWritesNothing)
{
    const SaveFailure& c = GetParam();
    open(sampleWorkbook());
    {
        // An empty file is enough, since it only has to stand where a path expects a folder.
        QFile file(dir.filePath(QStringLiteral("arquivo.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("pasta.xlsx")));
    // Listed after the two obstacles are made and with hidden entries included, so whatever a
    // failed save left behind would make the later list differ.
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    desktop.saveTo = dir.filePath(QString::fromUtf8(c.name));
    desktop.saveFilter = chartwindow::saveFilters(true)[c.filter];
    control<QAction>(window, "saveAsAction")->trigger();
    // Comparing the whole list also requires that the user is told exactly once.
    EXPECT_EQ(messages.told, QStringList{QStringLiteral("Não foi possível gravar \"%1\": %2.")
                                             .arg(QDir::toNativeSeparators(desktop.saveTo), QString::fromUtf8(c.reason))});
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
}

// One missing level and two missing levels give the same reason. A folder that bears the chosen
// name and a file in the middle of the path each have their own.
INSTANTIATE_TEST_SUITE_P(
    Paths, SaveAsFailure,
    ::testing::Values(SaveFailure{"MissingFolder", "nenhuma/planilha.xlsx", 0, "a pasta não existe"},
                      SaveFailure{"MissingFolders", "nenhuma/outra/grafico.png", 1, "a pasta não existe"},
                      SaveFailure{"AFolder", "pasta.xlsx", 0, "é uma pasta"},
                      SaveFailure{"ThroughAFile", "arquivo.txt/grafico.pdf", 3, "o caminho passa por algo que não é uma pasta"}),
    [](const ::testing::TestParamInfo<SaveFailure>& row) { return std::string(row.param.row); });

TEST_F(WorkbookWindow, PrintsTheChartOnThePrinterChosen)
{
    open(sampleWorkbook());
    // The fake directs the printer to this PDF file, so what was printed can be read back.
    desktop.printTo = dir.filePath(QStringLiteral("impresso.pdf"));
    control<QAction>(window, "printAction")->trigger();
    EXPECT_TRUE(contents(desktop.printTo).startsWith("%PDF"));
    EXPECT_EQ(messages.told, QStringList());

    // An empty name makes setUpPrinter return false; a cancelled dialog is no error, so the user
    // is told nothing.
    desktop.printTo.clear(); // the user cancels the print dialog
    control<QAction>(window, "printAction")->trigger();
    EXPECT_EQ(messages.told, QStringList());
}

TEST_F(WorkbookWindow, OpenInSpreadsheetHandsOnACopyWhenAnApplicationIsRegistered)
{
    // An empty answer means that no application is registered, and the command must then be
    // disabled.
    desktop.spreadsheet.clear();
    open(sampleWorkbook());
    EXPECT_FALSE(control<QAction>(window, "openInSpreadsheetAction")->isEnabled());
    // The fixture's pointer is about to take the next window, so the first one is deleted here or
    // nothing would free it.
    delete window.data();

    // The answer is in place before the window opens, because the command's state is checked right
    // after that.
    desktop.spreadsheet = QStringLiteral("calc.desktop");
    open(sampleWorkbook());
    ASSERT_TRUE(control<QAction>(window, "openInSpreadsheetAction")->isEnabled());
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    // The copy's folder is made under the session's runtime folder, so pointing the variable at
    // the test's folder keeps the copy inside it.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    control<QAction>(window, "openInSpreadsheetAction")->trigger();
    // The value read earlier is written back before the first ASSERT, which could otherwise leave
    // the test with the variable still changed.
    qputenv("XDG_RUNTIME_DIR", runtime);
    ASSERT_EQ(desktop.opened.size(), 1);
    const QString path = desktop.opened.front();
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(dir.path()).filePath(QStringLiteral("quelvar")));
    // The rest of the name is the time of the click, which the test cannot know.
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QStringLiteral("exemplo-")));
    const QString reference = dir.filePath(QStringLiteral("reference.xlsx"));
    ASSERT_EQ(chart::writeXlsx(*book, reference), QString());
    // The copy handed on must hold the same bytes as a file from the writer.
    EXPECT_EQ(contents(path), contents(reference));
    EXPECT_EQ(messages.told, QStringList());

    // The opener failed: the user is told, and where the copy is.
    desktop.openerError = QStringLiteral("A planilha não pôde ser aberta.");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    control<QAction>(window, "openInSpreadsheetAction")->trigger();
    qputenv("XDG_RUNTIME_DIR", runtime);
    // The fake notes the path before it reports the error, so the failed attempt counts as well.
    ASSERT_EQ(desktop.opened.size(), 2);
    // The last path is used because the second copy has a name of its own: within the same second
    // the first copy already holds the plain one.
    EXPECT_EQ(messages.told, QStringList{desktop.openerError + QStringLiteral("\n\nA cópia da pasta de trabalho foi gravada em:\n")
                                         + QDir::toNativeSeparators(desktop.opened.back())});
}

TEST_F(WorkbookWindow, LogScalesShowTheSamePointsAndCurveOnDecades)
{
    open(sampleWorkbook());
    ChartSheetView* view = chartView();
    // Points and curve are copied before the switch, to show later that the axes change and the
    // data do not.
    const QList<QPointF> points = view->pointSeries()->points();
    const QList<QPointF> curve = view->trendlineCurve()->points();
    EXPECT_FALSE(control<QCheckBox>(window, "logScalesCheck")->isChecked());
    ASSERT_TRUE(control<QCheckBox>(window, "logScalesCheck")->isEnabled());
    EXPECT_TRUE(qobject_cast<QValueAxis*>(view->xAxis()));

    // A real click goes through the check box's own handling, as it would for a user.
    QTest::mouseClick(control<QCheckBox>(window, "logScalesCheck"), Qt::LeftButton);
    auto* x = qobject_cast<QLogValueAxis*>(view->xAxis());
    auto* y = qobject_cast<QLogValueAxis*>(view->yAxis());
    // Both casts must succeed before the axes are used; a linear axis would give null here.
    ASSERT_TRUE(x && y);
    // The sample's areas run from 52.4 to 19635, and the nearest whole decades around them are 10
    // and 100000.
    EXPECT_EQ(x->min(), 10);
    EXPECT_EQ(x->max(), 100000);
    EXPECT_EQ(x->titleText(), QStringLiteral("Área (km²)"));
    EXPECT_EQ(y->titleText(), QStringLiteral("Vazão Específica(l/s.km²)"));
    // The points and the curve must both move to the new pair of axes, or one of them would be
    // drawn on another scale.
    for (QAbstractSeries* series : view->chart()->series())
        EXPECT_EQ(series->attachedAxes(), (QList<QAbstractAxis*>{x, y}));
    EXPECT_EQ(view->pointSeries()->points(), points);
    EXPECT_EQ(view->trendlineCurve()->points(), curve);
    // On decades the power curve is straight: its ends and middle line up on screen.
    const QPointF a = view->chart()->mapToPosition(curve.front(), view->trendlineCurve());
    // An inner point of the curve is enough: on a straight line it need not lie halfway between
    // the ends.
    const QPointF m = view->chart()->mapToPosition(curve[curve.size() / 2], view->trendlineCurve());
    const QPointF b = view->chart()->mapToPosition(curve.back(), view->trendlineCurve());
    // This compares the slopes from the first point to the inner one and to the last, multiplied
    // out to avoid a division. The two products are equal when the three lie on one line, and the
    // tolerance absorbs rounding on screen.
    EXPECT_NEAR((m.y() - a.y()) * (b.x() - a.x()), (b.y() - a.y()) * (m.x() - a.x()), 1.0);

    // The second click has to bring back linear axes in both directions.
    QTest::mouseClick(control<QCheckBox>(window, "logScalesCheck"), Qt::LeftButton);
    EXPECT_TRUE(qobject_cast<QValueAxis*>(view->xAxis()));
    EXPECT_TRUE(qobject_cast<QValueAxis*>(view->yAxis()));
}

TEST_F(WorkbookWindow, PartialWorkbooksOpenWithWhatWasBuilt)
{
    // An empty set: the export stops where it needs series 1.
    chart::ExportResult empty = exportOf(stations({}));
    // A failed export returns an error and, along with it, the workbook as far as it got, which is
    // what the window opens.
    ASSERT_FALSE(empty.error.isEmpty());
    open(empty.workbook);
    ChartSheetView* view = chartView();
    ASSERT_TRUE(view);
    // The chart sheet exists without any series, so the view has no points, curve or label to
    // give, yet the title is already set.
    EXPECT_EQ(view->pointSeries(), nullptr);
    EXPECT_EQ(view->trendlineCurve(), nullptr);
    EXPECT_EQ(view->trendlineLabel(), nullptr);
    EXPECT_EQ(view->chart()->title(), QStringLiteral("Quelvar das Vazões Extremas"));
    EXPECT_FALSE(control<QCheckBox>(window, "logScalesCheck")->isEnabled());
    // Saving and printing have to work on a chart without series as well.
    desktop.saveTo = dir.filePath(QStringLiteral("vazia.xlsx"));
    control<QAction>(window, "saveAsAction")->trigger();
    EXPECT_TRUE(contents(desktop.saveTo).startsWith("PK\x03\x04"));
    desktop.printTo = dir.filePath(QStringLiteral("vazia.pdf"));
    control<QAction>(window, "printAction")->trigger();
    EXPECT_TRUE(contents(desktop.printTo).startsWith("%PDF"));
    EXPECT_EQ(messages.told, QStringList());
    delete window.data();

    // A zero flow: the power fit refuses it, so the points stand without a trendline, and
    // a log scale cannot show them.
    chart::ExportResult zero = exportOf(stations({{100.0, 0.0}, {200.0, 3.0}}));
    ASSERT_FALSE(zero.error.isEmpty());
    open(zero.workbook);
    ASSERT_TRUE(chartView()->pointSeries());
    // Both points are shown, the one with zero flow included, because a linear scale has a place
    // for it.
    EXPECT_EQ(chartView()->pointSeries()->count(), 2);
    EXPECT_EQ(chartView()->trendlineCurve(), nullptr);
    EXPECT_FALSE(control<QCheckBox>(window, "logScalesCheck")->isEnabled());
    delete window.data();

    // A value no cell can hold stops the export at the data rows: no chart sheet at all.
    chart::StationData bad = stations({{100.0, 1.0}});
    // A date put in place of an area is the value that stops the export.
    bad.area[1] = QDate(2000, 1, 1);
    const chart::ExportResult noChart = exportOf(bad);
    ASSERT_FALSE(noChart.error.isEmpty());
    ASSERT_TRUE(noChart.workbook);
    open(noChart.workbook);
    // Without a chart sheet there is no current chart, so from here on the test uses only the
    // window's own controls.
    EXPECT_EQ(window->currentChart(), nullptr);
    ASSERT_EQ(control<QTabWidget>(window, "sheetTabs")->count(), 1);
    // In a complete workbook the data sheet is called "Dados"; this export stopped before the
    // sheet got that name.
    EXPECT_EQ(control<QTabWidget>(window, "sheetTabs")->tabText(0), QStringLiteral("Plan1"));
    EXPECT_FALSE(control<QAction>(window, "printAction")->isEnabled());
    EXPECT_FALSE(control<QCheckBox>(window, "logScalesCheck")->isEnabled());
    desktop.saveTo = dir.filePath(QStringLiteral("sem-grafico"));
    // With no type chosen the offered one stands, so the name typed without a suffix is expected
    // to gain ".xlsx".
    desktop.saveFilter.clear();
    control<QAction>(window, "saveAsAction")->trigger();
    // The argument false stands for a workbook without a chart, which has its own list of types.
    EXPECT_EQ(desktop.offered, chartwindow::saveFilters(false));
    EXPECT_TRUE(contents(desktop.saveTo + QStringLiteral(".xlsx")).startsWith("PK\x03\x04"));
}

TEST_F(WorkbookWindow, CommandsHaveAccessKeysAndAccessibleNames)
{
    // In these texts the ampersand marks the access key: "&Salvar como..." answers to Alt+S.
    open(sampleWorkbook());
    EXPECT_EQ(control<QMenu>(window, "fileMenu")->title(), QStringLiteral("&Arquivo"));
    EXPECT_EQ(control<QAction>(window, "saveAsAction")->text(), QStringLiteral("&Salvar como..."));
    EXPECT_EQ(control<QAction>(window, "printAction")->text(), QStringLiteral("&Imprimir..."));
    EXPECT_EQ(control<QAction>(window, "openInSpreadsheetAction")->text(), QStringLiteral("&Abrir na planilha"));
    EXPECT_EQ(control<QAction>(window, "closeAction")->text(), QStringLiteral("&Fechar"));
    EXPECT_EQ(control<QCheckBox>(window, "logScalesCheck")->text(), QStringLiteral("Escalas &logarítmicas"));
    for (QAction* action : {control<QAction>(window, "saveAsAction"), control<QAction>(window, "printAction"), control<QAction>(window, "openInSpreadsheetAction"), control<QAction>(window, "closeAction")}) {
        QWidget* button = control<QToolBar>(window, "commandBar")->widgetForAction(action);
        ASSERT_TRUE(button) << action->text().toStdString();
        // The accessible name is the text without the mark and the dots, so "&Salvar como..." is
        // read out as "Salvar como". The removals work on a copy and leave the action's text
        // alone.
        EXPECT_EQ(button->accessibleName(), action->text().remove(QLatin1Char('&')).remove(QStringLiteral("...")));
    }
    EXPECT_EQ(control<QTabWidget>(window, "sheetTabs")->accessibleName(), QStringLiteral("Planilhas"));

    // Alt+L turns the log scales on; "Fechar" closes without a question.
    window->activateWindow();
    // Access keys act only in the active window, so the key press has to wait for the activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_L, Qt::AltModifier);
    // An access key presses the button at once and lets go of it a moment later.
    EXPECT_TRUE(QTest::qWaitFor([this] { return control<QCheckBox>(window, "logScalesCheck")->isChecked(); }));
    EXPECT_TRUE(qobject_cast<QLogValueAxis*>(chartView()->xAxis()));
    control<QAction>(window, "closeAction")->trigger();
    // A window that deletes itself on closing does so through a deferred event. No event loop is
    // running here, so the event is delivered by hand before the pointer is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(messages.told, QStringList());
}

TEST_F(WorkbookWindow, AltRHidesAndShowsTheRegionalPanelAsItsButtonReads)
{
    open(sampleWorkbook());
    ASSERT_TRUE(control<QDockWidget>(window, "regionalDock"));
    // The dock's own action follows its visibility, so the button stays in step however the panel
    // was closed.
    QAction* toggle = control<QDockWidget>(window, "regionalDock")->toggleViewAction();
    // widgetForAction returns a plain widget, and the cast gives access to the button's text.
    auto* button = qobject_cast<QAbstractButton*>(control<QToolBar>(window, "commandBar")->widgetForAction(toggle));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), QStringLiteral("Curva &regional"));
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Curva regional"));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    // Closed by its own close box, the panel has no other way back than its button.
    control<QDockWidget>(window, "regionalDock")->close();
    // The panel must be hidden at this point, or the first Alt+R would close it instead of
    // bringing it back.
    ASSERT_FALSE(control<QDockWidget>(window, "regionalDock")->isVisible());
    QTest::keyClick(window, Qt::Key_R, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([this] { return control<QDockWidget>(window, "regionalDock")->isVisible(); }));
    // The regional marks on the chart are expected along with the panel.
    EXPECT_TRUE(chartView()->regionalMarksVisible());
    // The same key now works the other way and hides the panel again.
    QTest::keyClick(window, Qt::Key_R, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !control<QDockWidget>(window, "regionalDock")->isVisible(); }));
    EXPECT_EQ(messages.told, QStringList());
}

} // namespace
