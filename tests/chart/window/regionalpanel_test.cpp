// SPDX-License-Identifier: GPL-3.0-or-later
// The regional curve panel of the workbook window, driven as a user drives it, against
// what the companion tool prints for the same stations.
#include "chart/numberformat.h"
#include "chart/window/chartfiles.h"
#include "chart/window/chartsheetview.h"
#include "chart/window/frmworkbook.h"
#include "chart/window/regionalpanel.h"
#include "controls.h"
#include "fakedesktop.h"
#include "support/fakemessages.h"
#include "workbooks.h"

#include <QAbstractAxis>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDockWidget>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScatterSeries>
#include <QTableWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolTip>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <string>

using chartwindow::ChartSheetView;
using chartwindow::frmWorkbook;
using chartwindow::RegionalPanel;
using namespace testing_window;

namespace {

const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);

/// The user's numbers as the panel writes them: without thousands separators.
/// A number as the grid writes it under pt_BR, rounded to `digits` significant digits.
QString brazilian(double value, int digits)
{
    return chart::plainNumber(value, digits);
}

/// The fields of one CSV line whose quoted fields hold no quotes.
QStringList csvFields(const QString& line)
{
    // Quotes only switch `quoted` and are dropped; a comma splits when outside them. So `1,"a,
    // b",3` gives `1`, `a, b` and `3`.
    QStringList fields;
    QString field;
    bool quoted = false;
    for (const QChar c : line) {
        if (c == u'"')
            quoted = !quoted;
        else if (c == u',' && !quoted)
            fields << std::exchange(field, QString());
        else
            field += c;
    }
    // The last field has no comma after it and is added here; an empty line therefore gives one
    // empty field.
    return fields << field;
}

/// The stations of the sample file, in its order: posto and rio.
std::vector<chartwindow::StationName> sampleNames()
{
    QFile file(QStringLiteral(QUELVAR_SAMPLE_CSV));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    std::vector<chartwindow::StationName> names;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // The first line is the header.
    for (const QString& line : lines.mid(1)) {
        const QStringList fields = csvFields(line);
        // `value` gives an empty string for a field that a short line lacks, where `[]` would be
        // out of range.
        names.push_back({fields.value(1), fields.value(2)});
    }
    return names;
}

// Blocks until the program ends, for at most 30 seconds, and returns its standard output alone.
// Callers that rely on the run having succeeded pass `exitCode` and check it.
QString runTool(const QStringList& arguments, int* exitCode = nullptr)
{
    QProcess tool;
    tool.start(QStringLiteral(QUELVAR_DB_PROGRAM), arguments);
    EXPECT_TRUE(tool.waitForFinished(30000));
    if (exitCode)
        *exitCode = tool.exitCode();
    return QString::fromUtf8(tool.readAllStandardOutput());
}

/// `name: value` lines of `quelvar-db estimar`.
QMap<QString, QString> estimateLines(const QString& output)
{
    QMap<QString, QString> values;
    // Splits at the first `: ` only, so a value that holds the same mark stays whole. Keys keep
    // their case, as `q` and `Q` are different results.
    for (const QString& line : output.split(u'\n', Qt::SkipEmptyParts))
        values.insert(line.section(QStringLiteral(": "), 0, 0), line.section(QStringLiteral(": "), 1));
    return values;
}

// Paints at one fixed size, whatever the window's, so that two pictures can be compared pixel by
// pixel. The white fill matters: a new QImage holds undefined pixels.
QImage picture(const ChartSheetView& view)
{
    QImage image(733, 479, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    view.paintChart(&painter, image.rect());
    return image;
}

class RegionalPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_locale = QLocale();
        // Comes before `open` builds the window, so the panel reads and writes numbers with a
        // decimal comma from the start. The locale is global to the process, hence the saved one
        // for TearDown.
        QLocale::setDefault(brazil); // the user's locale
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override
    {
        // The window goes first, while the locale and the fakes it was given still stand. The
        // pointer is null when a test never opened a window.
        delete window.data();
        QLocale::setDefault(m_locale);
    }

    // Builds and shows a window over the workbook and returns its panel. The window owns its
    // FakeDesktop, but the script behind it and the messages belong to the fixture and have to
    // outlive the window. It keeps one window at a time, so a test calls it once.
    RegionalPanel* open(std::shared_ptr<chart::Workbook> workbook)
    {
        book = std::move(workbook);
        window = new frmWorkbook(book, QStringLiteral("exemplo"), std::make_unique<FakeDesktop>(&desktop));
        window->setMessages(messages);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        return control<RegionalPanel>(window, "regionalPanel");
    }

    /// The sample stations in a database of their own, as the tool reads them.
    QString sampleDatabase()
    {
        const QString db = dir.filePath(QStringLiteral("quelvar.mdb"));
        // Starts at -1 so that a code that was never set can't pass for success. The import comes
        // second, as it needs the database that `create` makes.
        int code = -1;
        runTool({QStringLiteral("create"), db}, &code);
        EXPECT_EQ(code, 0);
        runTool({QStringLiteral("import"), db, QStringLiteral(QUELVAR_SAMPLE_CSV)}, &code);
        EXPECT_EQ(code, 0);
        return db;
    }

    std::shared_ptr<chart::Workbook> book;
    FakeDesktop::Script desktop;
    testsupport::FakeMessages messages;
    QPointer<frmWorkbook> window;
    QTemporaryDir dir;
    QLocale m_locale;
};

// One area in two spellings: `typed` with the user's decimal comma, `area` with the point the tool
// takes. `level` and `confidence` must name the same level: 0 is 0.8, 1 is 0.9 and 2 is 0.95.
struct TypedArea {
    const char* row;
    const char* typed;
    const char* area;
    int level;             // index in the combo
    const char* confidence;
};

class RegionalPanelTyped : public RegionalPanelTest, public ::testing::WithParamInterface<TypedArea> {};

// Asks the tool and the panel for the same estimate. It compares the numbers first, then the text
// the user reads, so a failure tells a wrong calculation from wrong formatting.
TEST_P(RegionalPanelTyped, GivesTheToolsEstimateInTheUsersNumbers)
{
    RegionalPanel* panel = open(sampleWorkbook());
    ASSERT_TRUE(panel);
    ASSERT_TRUE(control<QDockWidget>(window, "regionalDock")->isVisible());

    const TypedArea& c = GetParam();
    const QString db = sampleDatabase();
    int code = -1;
    const QMap<QString, QString> tool = estimateLines(runTool(
        {QStringLiteral("estimar"), db, QStringLiteral("exemplo"), QString::fromUtf8(c.area),
         QStringLiteral("--confianca"), QString::fromUtf8(c.confidence)},
        &code));
    ASSERT_EQ(code, 0);

    panel->siteAreaEdit->clear();
    // The level is chosen before the typing, so the estimate read below is the one left by the
    // last keystroke, at that level.
    panel->confidenceBox->setCurrentIndex(c.level);
    QTest::keyClicks(panel->siteAreaEdit, QString::fromUtf8(c.typed));
    ASSERT_TRUE(panel->estimate());
    const chart::SiteEstimate& e = *panel->estimate();
    // The same code over the same cells: the same doubles.
    EXPECT_EQ(e.q, tool[QStringLiteral("q")].toDouble());
    EXPECT_EQ(*e.qLow, tool[QStringLiteral("q_inf")].toDouble());
    EXPECT_EQ(*e.qHigh, tool[QStringLiteral("q_sup")].toDouble());
    EXPECT_EQ(e.Q, tool[QStringLiteral("Q")].toDouble());
    EXPECT_EQ(*e.QLow, tool[QStringLiteral("Q_inf")].toDouble());
    EXPECT_EQ(*e.QHigh, tool[QStringLiteral("Q_sup")].toDouble());
    EXPECT_EQ(e.extrapolation, tool[QStringLiteral("extrapolacao")] == QStringLiteral("sim"));

    // What the user reads: the tool's numbers with a decimal comma.
    const auto shown = [&](const char* name) { return brazilian(tool[QString::fromUtf8(name)].toDouble(), 6); };
    // Taken from the combo itself, so the expected text follows its wording of the level.
    const QString level = panel->confidenceBox->currentText();
    const QString text = panel->resultLabel->text();
    EXPECT_TRUE(text.contains(QStringLiteral("q = %1 l/s.km² (%2: %3 a %4)")
                                  .arg(shown("q"), level, shown("q_inf"), shown("q_sup"))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Q = %1 m³/s (%2: %3 a %4)")
                                  .arg(shown("Q"), level, shown("Q_inf"), shown("Q_sup"))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("n = 12 postos, s = %1").arg(shown("s")))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("R² = %1").arg(shown("r2")))) << text.toStdString();
    // A point between two digits would be a decimal point or a thousands separator, and neither
    // belongs in these numbers.
    EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("\\d\\.\\d")))) << text.toStdString();
    // Plain digits, as the grid writes numbers: never an exponent.
    EXPECT_TRUE(text.contains(QStringLiteral("Área do local: %1 km²").arg(QString::fromUtf8(c.typed)))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("e+")) || text.contains(QStringLiteral("e-"))) << text.toStdString();
    // `isVisibleTo` asks whether the label would show if the panel did. The stations span 52.4 to
    // 19635 km², so 12 and 1000000 are extrapolations and 500.5 is not.
    EXPECT_EQ(panel->noticeLabel->isVisibleTo(panel), e.extrapolation);

    QTest::mouseClick(panel->copyButton, Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), panel->resultText());
    EXPECT_TRUE(panel->resultText().contains(QStringLiteral("Q = "))) << panel->resultText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Areas, RegionalPanelTyped,
                         ::testing::Values(TypedArea{"DecimalAt90", "500,5", "500.5", 1, "0.9"},
                                           TypedArea{"DecimalAt95", "500,5", "500.5", 2, "0.95"},
                                           TypedArea{"WholeAt80", "12", "12", 0, "0.8"},
                                           TypedArea{"MillionAt90", "1000000", "1000000", 1, "0.9"}),
                         [](const ::testing::TestParamInfo<TypedArea>& row) { return std::string(row.param.row); });

TEST_F(RegionalPanelTest, SiteOutsideTheStationsIsAnExtrapolationDrawnInsideTheAxes)
{
    RegionalPanel* panel = open(sampleWorkbook());
    ChartSheetView* view = window->currentChart();
    // The workbook's chart alone: the panel hidden, and with it the rings of the flagged stations.
    control<QDockWidget>(window, "regionalDock")->toggleViewAction()->trigger();
    // Kept as the reference for later: with the panel hidden again, the chart must match this
    // picture exactly.
    const QImage workbookChart = picture(*view);
    control<QDockWidget>(window, "regionalDock")->toggleViewAction()->trigger();

    // Well past the largest station, 19635 km², and past the 20000 where the workbook's own axis
    // ends, so the axis has to grow for the marker to fit.
    QTest::keyClicks(panel->siteAreaEdit, QStringLiteral("50000"));
    ASSERT_TRUE(panel->estimate());
    EXPECT_TRUE(panel->estimate()->extrapolation);
    EXPECT_TRUE(panel->noticeLabel->isVisibleTo(panel));
    EXPECT_EQ(panel->noticeLabel->text(),
              QStringLiteral("Extrapolação: a área do local está fora da faixa das áreas dos postos (52,4 a 19635 km²)."))
        << panel->noticeLabel->text().toStdString();

    // The window starts with linear scales, so the first pass leaves the check box alone and the
    // second clicks it once. The site and its positions are read again in each pass, because they
    // depend on the scales.
    for (const bool log : {false, true}) {
        SCOPED_TRACE(log ? "log" : "linear");
        if (log)
            QTest::mouseClick(control<QCheckBox>(window, "logScalesCheck"), Qt::LeftButton);
        ASSERT_EQ(view->logScales(), log);
        const auto& site = view->regionalMarks().site;
        ASSERT_TRUE(site && site->low && site->high);
        const QRectF plot = view->chart()->plotArea();
        const QPointF marker = *view->siteMarkerPosition();
        // Half a pixel of slack on each side, for a marker that lands on the border of the plot
        // area.
        EXPECT_TRUE(plot.adjusted(-0.5, -0.5, 0.5, 0.5).contains(marker)) << marker.x() << "," << marker.y();
        // The interval's ends on the site's vertical, inside the plot area as well.
        for (const double y : {*site->low, *site->high}) {
            // Mapped through the point series, so the interval is placed by the same axes as the
            // stations.
            const QPointF end = view->chart()->mapToPosition(QPointF(site->area, y), view->pointSeries());
            EXPECT_NEAR(end.x(), marker.x(), 1e-6);
            EXPECT_TRUE(plot.adjusted(-0.5, -0.5, 0.5, 0.5).contains(end)) << y;
        }
    }

    // The axes make room for the site while the panel shows it; hidden, the chart is the
    // workbook's again, and so are its pictures.
    QTest::mouseClick(control<QCheckBox>(window, "logScalesCheck"), Qt::LeftButton);
    // The click above brought the linear scales back; a logarithmic axis isn't a QValueAxis and
    // the cast would give null.
    auto* x = qobject_cast<QValueAxis*>(view->xAxis());
    ASSERT_TRUE(x);
    EXPECT_GE(x->max(), 50000);
    // Counts the pixels of exactly this colour. Blended edges don't match, so the limit of 20 asks
    // for a visible mark and not for its full area.
    int orange = 0;
    const QImage withSite = picture(*view);
    for (int py = 0; py < withSite.height(); ++py)
        for (int px = 0; px < withSite.width(); ++px)
            orange += withSite.pixelColor(px, py) == QColor(0xF0, 0x90, 0x00);
    EXPECT_GT(orange, 20);
    control<QDockWidget>(window, "regionalDock")->toggleViewAction()->trigger();
    EXPECT_EQ(x->max(), 20000);
    // The axes are laid out again, as before the next paint.
    EXPECT_TRUE(QTest::qWaitFor([&] { return picture(*view) == workbookChart; })) << "the workbook's chart again";
    EXPECT_EQ(picture(*view), workbookChart);
    control<QDockWidget>(window, "regionalDock")->toggleViewAction()->trigger();
    EXPECT_GE(x->max(), 50000);
    // The panel is still shown here: an empty area alone must take the site off the chart and
    // return the axis to 20000.
    panel->siteAreaEdit->clear();
    EXPECT_FALSE(view->regionalMarks().site);
    EXPECT_EQ(x->max(), 20000);
}

TEST_F(RegionalPanelTest, AnAreaPastTheRangeOfNumbersIsRefusedWithTheReason)
{
    // q = 10000/A at every station: at an area of 1e-320 km², q̂ is past the doubles.
    RegionalPanel* panel = open(exportOf(stations({{10.0, 10.0}, {100.0, 10.0}, {1000.0, 10.0}})).workbook);
    ASSERT_TRUE(panel);
    panel->siteAreaEdit->clear();
    // The text is a number above zero, so it isn't refused as badly typed. The estimate is what
    // fails: 10000 / 1e-320 = 1e324, while a double ends near 1.8e308.
    QTest::keyClicks(panel->siteAreaEdit, QStringLiteral("1e-320"));
    EXPECT_FALSE(panel->estimate());
    EXPECT_EQ(panel->noticeLabel->text(),
              QStringLiteral("Não há estimativa: a área do local está longe demais das áreas dos postos: a vazão "
                             "específica estimada (q) não é um número finito com esta área."));
    // The label must not show a number that isn't finite, in any of the three spellings checked
    // here.
    EXPECT_FALSE(panel->resultLabel->text().contains(QStringLiteral("inf")));
    EXPECT_FALSE(panel->resultLabel->text().contains(QStringLiteral("∞")));
    EXPECT_FALSE(panel->resultLabel->text().contains(QStringLiteral("nan")));
}

struct WrongArea {
    const char* row;
    const char* typed;
};

class RegionalPanelWrongArea : public RegionalPanelTest, public ::testing::WithParamInterface<WrongArea> {};

// Whatever is wrong with the text, the panel gives no estimate, shows one and the same
// instruction, and leaves the field as typed.
TEST_P(RegionalPanelWrongArea, SaysHowToTypeIt)
{
    RegionalPanel* panel = open(sampleWorkbook());
    const char* typed = GetParam().typed;
    panel->siteAreaEdit->clear();
    QTest::keyClicks(panel->siteAreaEdit, QString::fromUtf8(typed));
    EXPECT_FALSE(panel->estimate());
    EXPECT_EQ(panel->noticeLabel->text(), QStringLiteral("Digite a área do local em km², um número acima de zero (como 350,5)."));
    EXPECT_EQ(panel->siteAreaEdit->text(), QString::fromUtf8(typed)); // nothing typed is lost
}

// `abc` and `1,2,3` can't be read as numbers; `0` and `-5` can, but aren't above zero.
INSTANTIATE_TEST_SUITE_P(Areas, RegionalPanelWrongArea,
                         ::testing::Values(WrongArea{"Letters", "abc"}, WrongArea{"Zero", "0"}, WrongArea{"Negative", "-5"},
                                           WrongArea{"TwoCommas", "1,2,3"}),
                         [](const ::testing::TestParamInfo<WrongArea>& row) { return std::string(row.param.row); });

// Compares the table cell by cell with the tool's CSV, then checks that the rows marked in the
// table and the stations ringed on the chart are the same ones.
TEST_F(RegionalPanelTest, StationTableMatchesTheToolsDiagnosticsAndMarksTheChart)
{
    RegionalPanel* panel = open(sampleWorkbook());
    // The names follow the order of the sample file, which is also the order of the workbook's
    // stations; the search by posto at the end depends on it.
    window->setStationNames(sampleNames());
    int code = -1;
    const QStringList csv = runTool({QStringLiteral("diagnostico"), sampleDatabase(), QStringLiteral("exemplo")}, &code)
                                .split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(code, 0);
    // One header line and twelve stations, hence `row + 1` below.
    ASSERT_EQ(csv.size(), 13);
    ASSERT_EQ(panel->stationTable->rowCount(), 12);

    std::vector<int> flaggedRows;
    for (int row = 0; row < 12; ++row) {
        // Same order and the same values, in the user's numbers.
        const QStringList tool = csvFields(csv[row + 1]);
        ASSERT_EQ(tool.size(), 8) << row;
        // The table's columns: posto, marca, resíduo, Cook, alavancagem, área, q, rio.
        EXPECT_EQ(panel->stationTable->item(row, 0)->text(), tool[0]) << row;
        EXPECT_EQ(panel->stationTable->item(row, 7)->text(), tool[1]) << row;
        // Each triple is a table column, the CSV field it shows and its significant digits. `{2,
        // 4, 4}`, for example, sets the residual in column 2 against field 4, rounded to 4 digits.
        for (const auto& [column, field, digits] : {std::tuple{5, 2, 6}, {6, 3, 6}, {2, 4, 4}, {4, 5, 4}, {3, 6, 4}})
            EXPECT_EQ(panel->stationTable->item(row, column)->text(), brazilian(tool[field].toDouble(), digits))
                << row << "," << column;
        EXPECT_EQ(panel->stationTable->item(row, 1)->text(), tool[7]) << row;
        if (!tool[7].isEmpty())
            flaggedRows.push_back(row);
    }
    // Without a flagged station the loop below would check nothing and still pass.
    ASSERT_FALSE(flaggedRows.empty());
    // The flagged ones stand out in the table and are the ones ringed on the chart.
    ChartSheetView* view = window->currentChart();
    // These are indexes of stations in the workbook, not rows of the table. The loop below goes
    // from a row to its posto and from there to the station's index before it compares.
    std::vector<int> ringed = view->regionalMarks().flagged;
    // With equal counts, finding each flagged row's station among the rings also rules out a ring
    // on an unflagged one.
    ASSERT_EQ(ringed.size(), flaggedRows.size());
    for (const int row : flaggedRows) {
        EXPECT_TRUE(panel->stationTable->item(row, 0)->font().bold());
        const QString posto = panel->stationTable->item(row, 0)->text();
        const auto names = sampleNames();
        const auto at = std::find_if(names.begin(), names.end(), [&](const auto& n) { return n.posto == posto; });
        ASSERT_NE(at, names.end());
        EXPECT_NE(std::find(ringed.begin(), ringed.end(), int(at - names.begin())), ringed.end()) << posto.toStdString();
    }
}

// A station in red shows why at the window's own size: its mark, residual and Cook's
// distance are in sight, and every header and figure says in words what it is.
TEST_F(RegionalPanelTest, AFlaggedStationShowsItsReasonAtTheDefaultWidth)
{
    RegionalPanel* panel = open(sampleWorkbook());
    window->setStationNames(sampleNames());
    // Lets the pending layout finish; the column positions and widths measured below depend on it.
    QApplication::processEvents();
    QTableWidget* table = panel->stationTable;
    const QStringList headers = {QStringLiteral("Posto"), QStringLiteral("Marca"), QStringLiteral("Resíduo"),
                                 QStringLiteral("Cook")};
    for (int column = 0; column < headers.size(); ++column) {
        EXPECT_EQ(table->horizontalHeaderItem(column)->text(), headers[column]);
        // Position plus width is the column's right edge, measured from the left of the visible
        // part. A column scrolled off to the left has a negative position, which the check after
        // this one covers.
        EXPECT_LE(table->columnViewportPosition(column) + table->columnWidth(column), table->viewport()->width())
            << headers[column].toStdString() << " off to the right";
        EXPECT_GE(table->columnViewportPosition(column), 0);
    }
    int flagged = 0;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QString mark = table->item(row, 1)->text();
        if (mark.isEmpty())
            continue;
        ++flagged;
        // The mark's whole text fits its column.
        QFont bold = table->font();
        // Flagged rows are written in bold, which usually runs wider than the table's plain font,
        // so the mark is measured in bold.
        bold.setBold(true);
        EXPECT_LE(QFontMetrics(bold).horizontalAdvance(mark), table->columnWidth(1)) << mark.toStdString();
        EXPECT_TRUE(table->item(row, 1)->toolTip().contains(QStringLiteral("passa de"))) << table->item(row, 1)->toolTip().toStdString();
    }
    // Shows that the loop met at least one mark and did not skip every row.
    EXPECT_GT(flagged, 0);
    for (int column = 0; column < table->columnCount(); ++column)
        EXPECT_FALSE(table->horizontalHeaderItem(column)->toolTip().isEmpty()) << column;
    // Twelve stations: Cook's distance against 4/n.
    EXPECT_TRUE(table->horizontalHeaderItem(3)->toolTip().contains(QStringLiteral("4/n = 0,333 (regra a partir de 10 postos)")))
        << table->horizontalHeaderItem(3)->toolTip().toStdString();
    EXPECT_TRUE(panel->resultLabel->toolTip().contains(QStringLiteral("s: o desvio padrão")));
    // Columns 0 to 6 are checked; the last one, the river, isn't held to having a tooltip.
    for (int row = 0; row < table->rowCount(); ++row)
        for (int column = 0; column < 7; ++column)
            EXPECT_FALSE(table->item(row, column)->toolTip().isEmpty()) << row << "," << column;
}

TEST_F(RegionalPanelTest, AFewStationsAreJudgedByTheFMedian)
{
    // Five stations: the rule is the median of F(2, 3), 0,881, and the tooltip says so.
    RegionalPanel* panel = open(exportOf(stations({{10.0, 0.5}, {40.0, 1.3}, {100.0, 2.9}, {400.0, 9.0}, {1000.0, 25.0}})).workbook);
    // Five stations are under the ten from which 4/n applies. The degrees of freedom are the two
    // parameters of the line and 5 - 2 = 3, and the median of F(2, 3) is 1.5 × (2^(2/3) - 1) =
    // 0.881.
    ASSERT_TRUE(panel && panel->curve());
    EXPECT_TRUE(panel->stationTable->horizontalHeaderItem(3)->toolTip().contains(
        QStringLiteral("influente acima de 0,881, a mediana da distribuição F com 2 e 3 graus de liberdade")))
        << panel->stationTable->horizontalHeaderItem(3)->toolTip().toStdString();
}

// A saved picture that carries the rings and the site says what they are.
TEST_F(RegionalPanelTest, APictureWithMarksCarriesTheirKey)
{
    RegionalPanel* panel = open(sampleWorkbook());
    ChartSheetView* view = window->currentChart();
    // Saves the chart as the user would and returns the file's text. `saveChart` returns an empty
    // string on success. The labels are looked for as plain words, so they have to be written to
    // the SVG as text and not as outlines.
    const auto svgText = [&](const char* name) {
        const QString path = dir.filePath(QString::fromUtf8(name));
        EXPECT_EQ(chartwindow::saveChart(*view, path, chartwindow::SaveFormat::Svg, QStringLiteral("exemplo")), QString());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QString::fromUtf8(file.readAll());
    };
    // The sample has flagged stations, so the key has its first line before any area is typed.
    ASSERT_FALSE(view->regionalMarks().flagged.empty());
    EXPECT_EQ(view->marksKey(), QStringList{QStringLiteral("Posto discrepante ou influente")});
    EXPECT_TRUE(svgText("rings.svg").contains(QStringLiteral("Posto discrepante ou influente")));

    QTest::keyClicks(panel->siteAreaEdit, QStringLiteral("500"));
    panel->confidenceBox->setCurrentIndex(2);
    // The key grows with what is drawn: the rings, then the site, then its interval at the level
    // of index 2. The order is checked too.
    const QStringList key = {QStringLiteral("Posto discrepante ou influente"), QStringLiteral("Local estimado pela curva regional"),
                             QStringLiteral("Intervalo de previsão de 95 %")};
    EXPECT_EQ(view->marksKey(), key);
    const QString svg = svgText("site.svg");
    for (const QString& line : key)
        EXPECT_TRUE(svg.contains(line)) << line.toStdString();
    // Taken with rings, site and key in place, to show below that hiding the panel changes the
    // picture.
    const QImage withKey = picture(*view);

    // The panel hidden: the workbook's chart alone, with neither marks nor key.
    control<QDockWidget>(window, "regionalDock")->toggleViewAction()->trigger();
    EXPECT_FALSE(svgText("plain.svg").contains(QStringLiteral("Local estimado")));
    EXPECT_NE(picture(*view), withKey);
}

TEST_F(RegionalPanelTest, HoveringAPointNamesItsStation)
{
    open(sampleWorkbook());
    window->setStationNames(sampleNames());
    ChartSheetView* view = window->currentChart();
    // Point 0 is the first station of the sample. Its q is the flow in m³/s times 1000, over the
    // area: 8580 / 52.4, about 163.74 l/s.km².
    const QString tip = view->pointToolTip(0);
    EXPECT_EQ(tip, QStringLiteral("Posto: Cachoeira Grande\nRio: Ribeirão Fundo\nÁrea: 52,4 km²\nq: %1 l/s.km²")
                       .arg(brazilian(8.58 * 1000 / 52.4, 6)));

    // The signal is emitted directly, so the test needs no real mouse position. The one with
    // `false` afterwards stands for the pointer leaving, so the hover doesn't last beyond the
    // test.
    Q_EMIT view->pointSeries()->hovered(view->pointSeries()->at(0), true);
    EXPECT_EQ(QToolTip::text(), tip);
    Q_EMIT view->pointSeries()->hovered(view->pointSeries()->at(0), false);
}

TEST_F(RegionalPanelTest, TwoStationsHaveNoIntervalAndThePanelHides)
{
    RegionalPanel* panel = open(exportOf(stations({{10.0, 0.5}, {1000.0, 5.0}})).workbook);
    ASSERT_TRUE(panel);
    QTest::keyClicks(panel->siteAreaEdit, QStringLiteral("100"));
    ASSERT_TRUE(panel->estimate());
    // The two stations have q = 50 at 10 km² and q = 5 at 1000 km². On logarithmic scales 100 lies
    // halfway between the areas, so q is the geometric mean, √(50 × 5) = 15.811.
    EXPECT_NEAR(panel->estimate()->q, 15.811388300841898, 1e-12);
    // A line through two points leaves no residual and 2 - 2 = 0 degrees of freedom, so there is
    // no s to build an interval from.
    EXPECT_FALSE(panel->estimate()->qLow);
    EXPECT_TRUE(panel->resultLabel->text().contains(QStringLiteral("s indefinido")));
    EXPECT_EQ(panel->noticeLabel->text(), QStringLiteral("Com 2 postos não há intervalo de previsão: são precisos ao menos 3."))
        << panel->noticeLabel->text().toStdString();
    // The site itself is marked on the chart, without the ends of an interval.
    EXPECT_FALSE(window->currentChart()->regionalMarks().site->low);

    // Hidden and shown again from the tool bar; the sheet tabs stay the workbook's.
    QAction* toggle = control<QDockWidget>(window, "regionalDock")->toggleViewAction();
    // Clicks the button that the tool bar made for the action, so the test also shows that the
    // action is in the bar.
    QTest::mouseClick(control<QToolBar>(window, "commandBar")->widgetForAction(toggle), Qt::LeftButton);
    EXPECT_FALSE(control<QDockWidget>(window, "regionalDock")->isVisible());
    EXPECT_FALSE(window->currentChart()->regionalMarksVisible());
    // The panel is a dock beside the sheets, so hiding it leaves the number of tabs as it was.
    EXPECT_EQ(control<QTabWidget>(window, "sheetTabs")->count(), 2);
    QTest::mouseClick(control<QToolBar>(window, "commandBar")->widgetForAction(toggle), Qt::LeftButton);
    EXPECT_TRUE(control<QDockWidget>(window, "regionalDock")->isVisible());
    EXPECT_TRUE(window->currentChart()->regionalMarksVisible());
    // Hiding keeps the state of the panel: the area typed before is still there.
    EXPECT_EQ(panel->siteAreaEdit->text(), QStringLiteral("100"));
}

TEST_F(RegionalPanelTest, StationsWithoutAPositiveValueAreLeftOutAndCounted)
{
    RegionalPanel* panel = open(
        exportOf(stations({{10.0, 0.5}, {100.0, 0.0}, {QVariant(), 3.0}, {1000.0, 5.0}, {300.0, 2.0}})).workbook);
    ASSERT_TRUE(panel);
    ASSERT_TRUE(panel->curve());
    // Station 1 has a flow of 0 and station 2 has no area. The others keep their indexes in the
    // full list, 0, 3 and 4, and aren't renumbered, so they still point at the right stations.
    EXPECT_EQ(panel->curve()->used, (std::vector<int>{0, 3, 4}));
    EXPECT_EQ(panel->stationTable->rowCount(), 3);
    // Five stations less the three used gives the 2. No area was typed, so the notice is free to
    // tell this.
    EXPECT_EQ(panel->noticeLabel->text(), QStringLiteral("2 postos sem área ou vazão acima de zero ficaram fora da curva."))
        << panel->noticeLabel->text().toStdString();
}

TEST_F(RegionalPanelTest, AChartWithoutACurveSaysWhy)
{
    // Both areas are 10 km²: with no spread in the areas, no slope can be found and there is no
    // curve.
    RegionalPanel* panel = open(exportOf(stations({{10.0, 0.5}, {10.0, 0.7}})).workbook);
    // The export may stop before it builds a chart sheet, and then there is no panel to look at;
    // the test is skipped and doesn't fail.
    if (!panel)
        GTEST_SKIP() << "no chart sheet was built";
    EXPECT_FALSE(panel->curve());
    // Without a curve an area has nothing to be estimated from, so the field takes no typing and
    // the result label gives the reason.
    EXPECT_FALSE(panel->siteAreaEdit->isEnabled());
    EXPECT_TRUE(panel->resultLabel->text().startsWith(QStringLiteral("Não há curva regional: ")))
        << panel->resultLabel->text().toStdString();
}

} // namespace

