// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/automation/application.h"
#include "chart/automation/chartobject.h"
#include "chart/export.h"
#include "chart/exporterror.h"
#include "chart/automation/series.h"
#include "chart/automation/workbook.h"
#include "chart/xlsx.h"
#include "chart/xlsxpatch.h"
#include "fakerecordset.h"
#include "xlsxtesting.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

using namespace chart;

namespace {

// The trendline as libxlsxwriter 1.1.4 writes it, inside what surrounds it.
const QByteArray writtenChart =
    "<c:ser><c:idx val=\"0\"/><c:trendline><c:trendlineType val=\"power\"/><c:forward val=\"0\"/>"
    "<c:backward val=\"0\"/><c:dispRSqr val=\"1\"/><c:dispEq val=\"1\"/><c:trendlineLbl><c:layout/>"
    "<c:numFmt formatCode=\"General\" sourceLinked=\"0\"/></c:trendlineLbl></c:trendline><c:xVal/></c:ser>";

// The label of the first trendline of the first series on the chart sheet. Nothing is checked on
// the way, so the workbook must hold a complete chart: if the sheet were missing or of another
// kind, the cast would give null and the next line would dereference it.
std::shared_ptr<const DataLabel> labelOf(const Workbook& book)
{
    const auto sheet = std::dynamic_pointer_cast<ChartSheet>(book.sheet(QStringLiteral("Quelvar")));
    return sheet->chart()->series()[0]->trendlines()[0]->dataLabel();
}

TEST(XlsxPatch, ReplacesOnlyTheTrendlineLabel)
{
    const QByteArray element = "<c:trendlineLbl><c:layout/><c:tx/></c:trendlineLbl>";
    const QByteArray patched = replaceTrendlineLabel(writtenChart, 0, element);
    // The expected result is built from the input itself: all bytes before the label, the new
    // element, then the rest unchanged.
    const qsizetype at = writtenChart.indexOf("<c:trendlineLbl>");
    EXPECT_EQ(patched, writtenChart.left(at) + element + "</c:trendline><c:xVal/></c:ser>");
    // Labels are counted from 0 and the sample has one, so index 1 is past the end. A chart
    // without labels fails at index 0 likewise; both throw instead of returning the XML unpatched.
    EXPECT_THROW(replaceTrendlineLabel(writtenChart, 1, element), ExportError);
    EXPECT_THROW(replaceTrendlineLabel("<c:chart/>", 0, element), ExportError);
    // The self-closing form of the element has no end tag to look for and must be replaced as
    // well.
    EXPECT_EQ(replaceTrendlineLabel("<a/><c:trendlineLbl/><b/>", 0, element), "<a/>" + element + "<b/>");
}

// Four decimals, so that a spreadsheet that writes the label itself shows rounded numbers.
TEST(XlsxPatch, GivesEveryTrendlineLabelFourDecimals)
{
    // Two copies in a row, so that a replacement stopping after the first label would be noticed.
    const QByteArray formatted = withTrendlineNumberFormat(writtenChart + writtenChart);
    EXPECT_EQ(formatted.count("<c:numFmt formatCode=\"0.0000\" sourceLinked=\"0\"/></c:trendlineLbl>"), 2);
    EXPECT_FALSE(formatted.contains("General"));
    // "0.0000" is one character shorter than "General", so two labels make the text exactly two
    // bytes shorter. Any other change of length fails here.
    EXPECT_EQ(formatted.size(), 2 * writtenChart.size() + 2 * (6 - 7));
    EXPECT_TRUE(trendlineLabelElement(*labelOf(*exportedWorkbook(3)), {733.0, 478.6})
                    .contains("<c:numFmt formatCode=\"0.0000\" sourceLinked=\"0\"/>"));
}

TEST(XlsxPatch, TheLabelElementCarriesTextPositionAndFormat)
{
    const auto book = exportedWorkbook(3);
    const DataLabel& label = *labelOf(*book);
    // The second argument is the size of the chart in points. The label's position, 619 by 135
    // points, is written as a fraction of it: 619 / 733 is about 0.8445 and 135 / 478.6 about
    // 0.2821.
    const QByteArray xml = trendlineLabelElement(label, {733.0, 478.6});

    EXPECT_TRUE(xml.startsWith("<c:trendlineLbl><c:layout><c:manualLayout><c:xMode val=\"edge\"/><c:yMode val=\"edge\"/>"));
    EXPECT_TRUE(xml.contains("<c:x val=\"" + QByteArray::number(619 / 733.0, 'g', 10) + "\"/>"));
    EXPECT_TRUE(xml.contains("<c:y val=\"" + QByteArray::number(135 / 478.6, 'g', 10) + "\"/>"));
    const QStringList lines = label.text().split(u'\n');
    // Must hold before lines[0] and lines[1] are read.
    ASSERT_EQ(lines.size(), 2);
    // One paragraph per line of the label. The first goes through labelRuns, which may split it in
    // two; the second is a single run without a baseline.
    EXPECT_TRUE(xml.contains("<a:p>" + labelRuns(lines[0]) + "</a:p><a:p><a:r><a:rPr lang=\"pt-BR\"/><a:t>"
                             + lines[1].toUtf8() + "</a:t></a:r></a:p>"));
    EXPECT_TRUE(xml.contains("<a:bodyPr><a:noAutofit/></a:bodyPr>"));
    // The line width is in EMU, 12700 to the point, so 3175 is a quarter of a point.
    EXPECT_TRUE(xml.contains("<c:spPr><a:solidFill><a:sysClr val=\"window\" lastClr=\"FFFFFF\"/></a:solidFill>"
                             "<a:ln w=\"3175\"><a:solidFill><a:sysClr val=\"windowText\" lastClr=\"000000\"/></a:solidFill>"
                             "<a:prstDash val=\"solid\"/></a:ln><a:effectLst/></c:spPr>"));
    // The schema's order inside the label: layout, tx, numFmt, spPr.
    EXPECT_LT(xml.indexOf("<c:layout>"), xml.indexOf("<c:tx>"));
    // indexOf gives -1 for an element that is absent, so these comparisons also fail when the
    // later one of the pair is missing.
    EXPECT_LT(xml.indexOf("<c:tx>"), xml.indexOf("<c:numFmt"));
    EXPECT_LT(xml.indexOf("<c:numFmt"), xml.indexOf("<c:spPr>"));
}

// One line of a label and the XML runs expected for it; `name` serves to identify the case in the
// test's output.
struct LabelLine {
    const char* name;
    QString line;
    QByteArray runs;
};

// GoogleTest finds this function by the type of its argument and prints the case through it.
// Without it the struct would be shown as raw bytes, pointers included.
void PrintTo(const LabelLine& line, std::ostream* out)
{
    *out << line.name;
}

class LabelRuns : public testing::TestWithParam<LabelLine> {};

TEST_P(LabelRuns, RaiseOnlyTheExponentOfAPowerEquation)
{
    EXPECT_EQ(labelRuns(GetParam().line), GetParam().runs);
}

// Macros rather than functions, so that adjacent string literals merge into one at compile time.
// The baseline is in thousandths of a percent: 30000 raises the text by 30%.
#define PLAIN(t) "<a:r><a:rPr lang=\"pt-BR\"/><a:t>" t "</a:t></a:r>"
#define RAISED(t) "<a:r><a:rPr lang=\"pt-BR\" baseline=\"30000\"/><a:t>" t "</a:t></a:r>"
// The split comes at an x followed by a number: "1,2E+07x-3E-05" keeps its first exponent part in
// the plain run and raises "-3E-05". An x that ends the line, or a number with no x before it,
// leaves one plain run, in which < and & are still escaped. The names are single words because
// GoogleTest does not accept spaces in them.
INSTANTIATE_TEST_SUITE_P(
    Lines, LabelRuns,
    testing::Values(LabelLine{"negative", QStringLiteral("y = 945,06x-0,4568"), PLAIN("y = 945,06x") RAISED("-0,4568")},
                    LabelLine{"whole", QStringLiteral("y = 3x2"), PLAIN("y = 3x") RAISED("2")},
                    LabelLine{"scientific", QStringLiteral("y = 1,2E+07x-3E-05"), PLAIN("y = 1,2E+07x") RAISED("-3E-05")},
                    LabelLine{"rSquared", QStringLiteral("r² = 0,9871"), PLAIN("r² = 0,9871")},
                    LabelLine{"ownTextEndingInX", QStringLiteral("a < b & x"), PLAIN("a &lt; b &amp; x")},
                    LabelLine{"numberNotAfterX", QStringLiteral("y = 2,5"), PLAIN("y = 2,5")}),
    [](const testing::TestParamInfo<LabelLine>& row) { return std::string(row.param.name); });
#undef PLAIN
#undef RAISED

TEST(XlsxPatch, SetsTheSelectionToSeveralAreas)
{
    const QByteArray sheet = "<sheetView workbookViewId=\"0\"><selection activeCell=\"A2\" sqref=\"A2:A101\"/></sheetView>";
    // Several areas are separated by a space in `sqref`. The active cell stays A2, as it is one
    // cell and lies in the first area.
    EXPECT_EQ(replaceSelection(sheet, QStringLiteral("A2:A101 C2:C101")),
              "<sheetView workbookViewId=\"0\"><selection activeCell=\"A2\" sqref=\"A2:A101 C2:C101\"/></sheetView>");
    // Without a selection element there is nothing to replace, and the call throws instead of
    // returning the sheet as it was.
    EXPECT_THROW(replaceSelection("<sheetView/>", QStringLiteral("A1")), ExportError);
}

TEST(XlsxPatch, ReadsTheChartSizeFromTheDrawing)
{
    // The drawing gives the extent in EMU; divided by 12700 it is in points, here about 732.99 by
    // 478.61.
    const ChartSize size = chartSizeOf("<xdr:absoluteAnchor><xdr:pos x=\"0\" y=\"0\"/><xdr:ext cx=\"9308969\" cy=\"6078325\"/>");
    EXPECT_DOUBLE_EQ(size.width, 9308969 / 12700.0);
    EXPECT_DOUBLE_EQ(size.height, 6078325 / 12700.0);
    EXPECT_THROW(chartSizeOf("<xdr:wsDr/>"), ExportError);
}

// Each test gets a fresh folder, which QTemporaryDir removes with its contents when the fixture is
// destroyed.
class XlsxFile : public testing::Test {
protected:
    // Writes the workbook and returns its path. A failure is recorded but does not stop the test,
    // so the path may then name no file. Folders within `name` must exist beforehand.
    QString write(const Workbook& book, const QString& name = QStringLiteral("book.xlsx"))
    {
        const QString path = dir.filePath(name);
        const QString error = writeXlsx(book, path);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return path;
    }

    QTemporaryDir dir;
};

TEST_F(XlsxFile, AnIndependentReaderFindsTheWholeExport)
{
    const auto book = exportedWorkbook(3);
    // A fixed moment, so that the date read back further down can be compared to the second.
    book->setCreated(QDateTime(QDate(2024, 5, 17), QTime(13, 45, 10), Qt::UTC));
    const QString path = write(*book);
    // Hidden files are listed too, so a temporary file with a leading dot would also show.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"book.xlsx"})
        << "nothing else is left beside the file";
#ifdef _WIN32
    GTEST_SKIP() << "written; the independent reader (Python) does not run under Windows";
#endif

    QString error;
    const QByteArray json = runPython(QStringLiteral("read_xlsx.py"), {path}, &error);
    // Empty output means that the reader gave no result; `error` then tells why.
    ASSERT_FALSE(json.isEmpty()) << error.toStdString();
    const QJsonObject read = QJsonDocument::fromJson(json).object();

    EXPECT_EQ(read["sheets"].toArray(), QJsonArray({QJsonArray{"Quelvar", "Chartsheet"}, QJsonArray{"Dados", "Worksheet"}}));
    EXPECT_EQ(read["active"].toString(), "Quelvar");
    EXPECT_EQ(read["created"].toString(), "2024-05-17T13:45:10");
    // 1980-01-01 is the earliest date a ZIP entry can carry. It does not follow the creation date
    // set above.
    EXPECT_EQ(read["dates"].toArray(), QJsonArray{"1980-01-01 00:00:00"});

    const auto data = std::static_pointer_cast<Worksheet>(book->sheet(QStringLiteral("Dados")));
    const QJsonArray cells = read["cells"].toArray();
    // The heading and three stations. The loop below indexes into these rows, so a wrong count
    // stops the test here.
    ASSERT_EQ(cells.size(), 4);
    EXPECT_EQ(cells[0].toArray(), QJsonArray({"Área (km²)", "Vazão (m³/s)", "Vazão Específica (l/s.km²)"}));
    // The file holds 16 significant digits (the spreadsheet itself keeps 15).
    for (int row = 2; row <= 4; ++row) {
        for (int column = 1; column <= 3; ++column) {
            const double written = data->value(row, column).toDouble();
            // The worksheet counts rows and columns from 1, the JSON arrays from 0: row 2, column
            // 1 is cells[1][0].
            const QJsonValue cell = cells[row - 1].toArray()[column - 1];
            ASSERT_TRUE(cell.isDouble()) << "a number is written as a number";
            // Rounding to 16 significant digits shifts a value by at most 5e-16 of itself, so
            // 1e-15 leaves room for that and for reading the number back.
            EXPECT_NEAR(cell.toDouble(), written, 1e-15 * written) << row << column;
        }
    }
    const QJsonObject widths = read["widths"].toObject();
    // The heading of C is the longer one, and 8.43 is the spreadsheet's default width, so both
    // columns must have been widened to suit their text.
    EXPECT_GT(widths["C"].toDouble(), widths["A"].toDouble());
    EXPECT_GT(widths["A"].toDouble(), 8.43);
    EXPECT_EQ(read["selection"].toObject()["sqref"].toString(), "A2:A101 C2:C101");
    EXPECT_EQ(read["selection"].toObject()["activeCell"].toString(), "A2");

    const QJsonObject chart = read["chart"].toObject();
    EXPECT_EQ(chart["kind"].toString(), "scatterChart");
    EXPECT_EQ(chart["style"].toString(), "lineMarker") << "markers; the series line itself is off";
    EXPECT_EQ(chart["title"].toString(), "Quelvar das Vazões Extremas");
    EXPECT_EQ(chart["xTitle"].toString(), "Área (km²)");
    EXPECT_EQ(chart["yTitle"].toString(), "Vazão Específica(l/s.km²)");
    EXPECT_FALSE(chart["legend"].toBool());
    EXPECT_EQ(chart["plotFrame"].toObject()["colour"].toString(), "808080");
    // 9525 EMU are three quarters of a point.
    EXPECT_EQ(chart["plotFrame"].toObject()["width"].toInt(), 9525);
    EXPECT_EQ(chart["plotFill"].toString(), "none");

    const QJsonObject series = chart["series"].toObject();
    // The references cover 100 rows although three are filled; the cached points checked below are
    // just the three with data.
    EXPECT_EQ(series["x"].toString(), "Dados!$A$2:$A$101");
    EXPECT_EQ(series["y"].toString(), "Dados!$C$2:$C$101");
    EXPECT_TRUE(series["line"].toObject()["noFill"].toBool());
    EXPECT_EQ(series["cached"].toArray().size(), 3);

    const QJsonObject trendline = chart["trendline"].toObject();
    EXPECT_EQ(trendline["type"].toString(), "power");
    EXPECT_EQ(trendline["forward"].toDouble(), 0);
    EXPECT_EQ(trendline["backward"].toDouble(), 0);
    EXPECT_TRUE(trendline["equation"].toBool());
    EXPECT_TRUE(trendline["rSquared"].toBool());
    EXPECT_EQ(trendline["label"].toString(), labelOf(*book)->text());
    EXPECT_TRUE(trendline["label"].toString().contains(QStringLiteral("\nr² = ")));
    // The exponent is raised as a spreadsheet raises it on its own trendline label; the
    // second line stays one plain run.
    const QJsonArray runs = trendline["runs"].toArray();
    // The outer array has one entry per paragraph, and each run in it is a pair of text and
    // baseline, with null for a baseline that is not set.
    ASSERT_EQ(runs.size(), 2);
    const QJsonArray equation = runs[0].toArray();
    ASSERT_EQ(equation.size(), 2);
    EXPECT_TRUE(equation[0].toArray()[0].toString().endsWith(u'x'));
    EXPECT_TRUE(equation[0].toArray()[1].isNull());
    EXPECT_EQ(equation[1].toArray()[1].toInt(), 30000);
    // The two runs joined must give back the first line of the label, so that no character is lost
    // or doubled at the split.
    EXPECT_EQ(equation[0].toArray()[0].toString() + equation[1].toArray()[0].toString(),
              labelOf(*book)->text().section(u'\n', 0, 0));
    EXPECT_EQ(runs[1].toArray().size(), 1);
    EXPECT_TRUE(runs[1].toArray()[0].toArray()[1].isNull());
    // The fraction is taken from the exact EMU size in the drawing. Using the rounded 733 points
    // would give a value about 1e-5 away, far outside this tolerance.
    EXPECT_NEAR(trendline["x"].toDouble(), 619 * 12700.0 / 9308969, 1e-9);
    EXPECT_NEAR(trendline["y"].toDouble(), 135 * 12700.0 / 6078325, 1e-9);
    EXPECT_EQ(trendline["mode"].toArray(), QJsonArray({"edge", "edge"}));
    EXPECT_EQ(trendline["frame"].toObject()["width"].toInt(), 3175);
    EXPECT_EQ(trendline["frame"].toObject()["colour"].toString(), "windowText");
    EXPECT_EQ(trendline["fill"].toString(), "window");
    EXPECT_TRUE(trendline["noAutofit"].toBool());
    EXPECT_EQ(trendline["numFmt"].toString(), "0.0000");
}

TEST_F(XlsxFile, AnEmptySetWritesItsPartialWorkbookWithAnEmptyChartSheet)
{
    // With no records the export stops early but still hands over the workbook it had begun, and
    // that one must be writable too.
    FakeRecordset Data1;
    const ExportResult result = exportChart(Data1);
    ASSERT_TRUE(result.workbook);
    const QString path = write(*result.workbook);
    const QStringList parts = zipParts(path);
    EXPECT_TRUE(parts.contains("xl/chartsheets/sheet1.xml"));
    // The chart sheet has its part in the package, but as it is empty no chart part may be written
    // for it.
    EXPECT_FALSE(parts.contains("xl/charts/chart1.xml"));
    EXPECT_TRUE(zipPart(path, "xl/workbook.xml").contains("<sheet name=\"Quelvar\""));
    EXPECT_TRUE(zipPart(path, "xl/worksheets/sheet1.xml").contains("sqref=\"A2:A101 C2:C101\""));
}

TEST_F(XlsxFile, ExtremeValuesAndAnOddFolderStillMakeAReadableWorkbook)
{
    // Values at the ends of a double's range, a null among them, and a folder whose
    // name holds characters that XML, URIs and shells treat specially.
    const std::vector<QVariantMap> records{
        station(1e-300, 1e-10), station(1.7e308, 1e300), station(4.9e-324, 1e-300),
        station(123456789012345.0, 98765.4321), station(QVariant(), 5.0), station(250.0, 2.0),
    };
    const auto book = exportedWorkbook(records);
#ifdef _WIN32
    // Windows names cannot hold < and >; an accent instead.
    const QString odd = QStringLiteral("a & 'c' #d %e ção");
#else
    const QString odd = QStringLiteral("a <b> & 'c' #d %e");
#endif
    // The folder has to be made first, since writeXlsx reports an error for one that does not
    // exist.
    QDir(dir.path()).mkpath(odd);
    const QString path = write(*book, odd + QStringLiteral("/book.xlsx"));
#ifdef _WIN32
    GTEST_SKIP() << "written; the independent reader (Python) does not run under Windows";
#endif
    QString error;
    const QByteArray json = runPython(QStringLiteral("read_xlsx.py"), {path}, &error);
    ASSERT_FALSE(json.isEmpty()) << error.toStdString();
    const QJsonArray cells = QJsonDocument::fromJson(json).object()["cells"].toArray();
    const auto data = std::static_pointer_cast<Worksheet>(book->sheet(QStringLiteral("Dados")));
    // Six records and the heading make seven rows.
    ASSERT_EQ(cells.size(), int(records.size()) + 1);
    for (int row = 2; row <= int(records.size()) + 1; ++row) {
        for (int column = 1; column <= 3; ++column) {
            const QVariant written = data->value(row, column);
            const QJsonValue cell = cells[row - 1].toArray()[column - 1];
            // A null must come back as an empty cell. Written as 0 it would pass for a measured
            // value.
            if (written.isNull()) {
                EXPECT_TRUE(cell.isNull()) << row << column;
                continue;
            }
            ASSERT_TRUE(cell.isDouble()) << row << column;
            // The tolerance shrinks with the value. For 4.9e-324, the smallest positive double, it
            // underflows to 0, so that value must come back exactly.
            EXPECT_NEAR(cell.toDouble(), written.toDouble(), 1e-15 * std::abs(written.toDouble())) << row << column;
        }
    }
}

TEST_F(XlsxFile, AFailedWriteLeavesNoFile)
{
    const auto book = exportedWorkbook(3);
    // Calls writeXlsx directly, since the fixture's write() counts an error as a failure of the
    // test. The folder "missing" is not created.
    const QString path = dir.filePath(QStringLiteral("missing/book.xlsx"));
    const QString error = writeXlsx(*book, path);
    // The reason in the user's words, as every save of the program says it.
    EXPECT_EQ(error, QStringLiteral("Não foi possível gravar \"%1\": a pasta não existe.").arg(QDir::toNativeSeparators(path)));
    EXPECT_FALSE(QFile::exists(path));
}

/// Makes the Portuguese locale exist, as a user's machine has it.
#ifdef _WIN32
const char* const PortugueseLocale = "Portuguese_Brazil.1252";
bool havePortugueseLocale()
{
    // Copied into a string at once, because a later setlocale may overwrite the text its pointer
    // refers to.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    const bool known = std::setlocale(LC_ALL, PortugueseLocale) != nullptr;
    std::setlocale(LC_ALL, before.c_str());
    return known;
}
#else
const char* const PortugueseLocale = "pt_BR.UTF-8";
bool havePortugueseLocale()
{
    locale_t pt = newlocale(LC_ALL_MASK, "pt_BR.UTF-8", locale_t(nullptr));
    // If the system lacks the locale, localedef is asked to compile it and the lookup is tried
    // once more. That may fail, for instance for want of rights, and the caller then skips its
    // test.
    if (!pt && std::system("localedef -i pt_BR -f UTF-8 pt_BR.UTF-8 >/dev/null 2>&1") == 0)
        pt = newlocale(LC_ALL_MASK, "pt_BR.UTF-8", locale_t(nullptr));
    if (!pt)
        return false;
    // This locale was just a probe; the test creates its own.
    freelocale(pt);
    return true;
}
#endif

TEST_F(XlsxFile, IsByteForByteTheSameUnderThePortugueseLocale)
{
    if (!havePortugueseLocale())
        GTEST_SKIP() << "pt_BR.UTF-8 cannot be made here";
    const auto book = exportedWorkbook(100);
    const QString plain = write(*book, QStringLiteral("c.xlsx"));

    // As a Qt program does at start-up for a Brazilian user: the process-wide locale.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, PortugueseLocale), nullptr);
    char probe[16];
    // Proves that the locale has taken effect in the C library: 53.6 must print as "53,6".
    std::snprintf(probe, sizeof probe, "%.1f", 53.6);
    EXPECT_STREQ(probe, "53,6") << "the locale must really write decimal commas for this test to mean anything";
    const QString global = write(*book, QStringLiteral("global.xlsx"));
    // Put back right after the write. The checks in between record failures without leaving the
    // test, so this line is reached and later output is not formatted with commas.
    std::setlocale(LC_ALL, previous.c_str());

    // And a locale of this thread only.
#ifdef _WIN32
    const int mode = _configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
    // With per-thread locales switched on, setlocale changes this thread alone. The locale is
    // restored before the mode, while the call still acts on the thread.
    std::setlocale(LC_ALL, PortugueseLocale);
    const QString thread = write(*book, QStringLiteral("thread.xlsx"));
    std::setlocale(LC_ALL, previous.c_str());
    _configthreadlocale(mode);
#else
    locale_t pt = newlocale(LC_ALL_MASK, "pt_BR.UTF-8", locale_t(nullptr));
    // uselocale installs the locale for this thread and returns the previous one, which has to be
    // back in place before `pt` is freed: freeing a locale in use is undefined.
    const locale_t before = uselocale(pt);
    const QString thread = write(*book, QStringLiteral("thread.xlsx"));
    uselocale(before);
    freelocale(pt);
#endif

    QFile a(plain), b(global), c(thread);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly) && c.open(QIODevice::ReadOnly));
    const QByteArray bytes = a.readAll();
    // Comparing whole files covers every part of the package, not just the numbers. It also
    // requires that no time of writing gets in, as the three files are made one after another.
    EXPECT_EQ(bytes, b.readAll());
    EXPECT_EQ(bytes, c.readAll());
    static const QRegularExpression comma(QStringLiteral("<v>-?[0-9]+,[0-9]"));
    static const QRegularExpression point(QStringLiteral("<v>-?[0-9]+\\.[0-9]"));
    const QString sheet = QString::fromUtf8(zipPart(global, "xl/worksheets/sheet1.xml"));
    // A number with a decimal point must be present; otherwise the absence of commas would prove
    // nothing.
    EXPECT_TRUE(point.match(sheet).hasMatch()) << sheet.left(600).toStdString();
    EXPECT_FALSE(comma.match(sheet).hasMatch()) << sheet.left(600).toStdString();
    // The chart part repeats the data as cached points, so it is searched for decimal commas as
    // well.
    EXPECT_FALSE(comma.match(QString::fromUtf8(zipPart(global, "xl/charts/chart1.xml"))).hasMatch());
}

} // namespace
