// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/clipboard.h"
#include "store/datasource.h"
#include "ui/grid.h"
#include "ui/stationmodel.h"
#include "support/qtprint.h"
#include "support/stationfile.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>

using ui::Grid;
using testsupport::readAll;
using testsupport::StationRow;

namespace {

using Rows = std::vector<std::vector<QVariant>>;

/// The station columns of every row of the file, read by a connection of its own
/// (rowids left out: they may differ after a paste or an undo), in rowid order.
Rows fileRows(const QString& path)
{
    Rows out;
    // readAll puts the rowid first; skipping it leaves nome, posto, rio, area and vazao at indexes
    // 0 to 4, which the tests below rely on.
    for (const auto& r : readAll(path))
        out.push_back({r.begin() + 1, r.end()});
    return out;
}

/// The same rows in a fixed order, for comparing sets of rows.
Rows sorted(Rows rows)
{
    // The first field that differs decides, compared as text, so 10 sorts before 9; any fixed
    // order will do here. Rows must all have the same number of fields, because b is indexed up to
    // the size of a.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        for (std::size_t i = 0; i < a.size(); ++i) {
            // A null and an empty text both turn into "". The mark keeps them apart, so rows that
            // differ in that alone still get a fixed order.
            const QString x = a[i].toString() + (a[i].isNull() ? QStringLiteral("\x01") : QString());
            const QString y = b[i].toString() + (b[i].isNull() ? QStringLiteral("\x01") : QString());
            if (x != y)
                return x < y;
        }
        return false;
    });
    return rows;
}

// Plays the other program: it changes the file through a connection of its own, behind the back of
// the grid's source. A failed assertion here returns from this function alone, and the calling
// test goes on.
void execSql(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    // Copied before sqlite3_free releases the buffer; error stays null when the statement
    // succeeds. The result is asserted last, because a failing ASSERT returns at once and would
    // skip the close.
    const std::string text = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << text;
}

/// A grid over a temporary station file, shown offscreen, with messages and
/// questions captured.
class ClipboardGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The expected texts and numbers depend on this locale: a comma is the decimal sign and a
        // dot groups thousands. The file itself is not made here, but by open() or by the test.
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        path = dir.filePath(QStringLiteral("quelvar.mdb"));
    }
    void TearDown() override
    {
        // The grid holds on to the source and to capture, so it goes first. Left to the
        // destructor, capture would be destroyed before the grid, as members go in reverse order
        // of declaration.
        grid.reset();
        source.reset();
        // The default locale belongs to the whole process and would otherwise leak into tests that
        // run later.
        QLocale::setDefault(QLocale::c());
    }

    // Builds everything in the order of dependence: the file, the source that reads it, the chosen
    // set, then the grid over that source. Tests call it once, before any key or selection.
    void open(const std::vector<StationRow>& rows, const QString& set = QStringLiteral("s"))
    {
        testsupport::makeStationFile(path, rows);
        source = std::make_unique<store::DataSource>();
        source->setDatabaseName(path);
        select(set);
        grid = std::make_unique<Grid>(*source);
        // Must be set before the first key is sent, so that what the grid tells or asks lands in
        // the lists, and a question is answered without a user.
        grid->setMessages(capture);
        grid->resize(500, 300);
        grid->show();
        grid->activateWindow();
        grid->setFocus();
        // Activation and focus arrive through the event loop, so this runs it until the table has
        // the focus or the wait times out. The tests that follow send their keys to that table.
        ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::focusWidget() == view(); }))
            << "the grid's window shown, with the keyboard focus in its table";
    }
    // Serves to switch sets in the middle of a test as well as to look the same set up again after
    // its file was replaced. The refresh belongs to it: setRecordSource names the set, refresh
    // looks it up.
    void select(const QString& set)
    {
        source->setRecordSource(set);
        source->refresh();
    }
    QTableView* view() const { return grid->view(); }
    ui::StationModel* model() const { return grid->model(); }
    // Columns follow the file: 0 nome, 1 posto, 2 rio, 3 area, 4 vazao. The row may also be
    // model()->newRowLine(), the line after the last station.
    void go(int row, int column) { view()->setCurrentIndex(model()->index(row, column)); }
    /// Selects whole rows, as clicks on their record selectors do.
    void selectRows(std::initializer_list<int> rows)
    {
        // Each range spans all the columns, since selectedRows() reports a row only when every
        // column of it is selected. The ranges are applied in one call that clears the earlier
        // selection.
        QItemSelection selection;
        for (int r : rows)
            selection.select(model()->index(r, 0), model()->index(r, ui::StationModel::ColumnCount - 1));
        view()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }
    // The event is handled before keyClick returns, so a test can check the file on the next line.
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(view(), Qt::Key(k), m); }
    // Replaces the clipboard with plain text and then goes through the real key, so the shortcut
    // and the reading of the clipboard are tested along with the paste.
    void pasteWithKeys(const QString& text)
    {
        QGuiApplication::clipboard()->setText(text);
        key(Qt::Key_V, Qt::ControlModifier);
    }

    // The directory and the files in it are removed when the fixture is destroyed.
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<store::DataSource> source;
    std::unique_ptr<Grid> grid;
    // Neither list is cleared during a test. A check that messages is empty therefore covers
    // everything done so far, and a comparison with a list of one also proves that nothing was
    // told earlier.
    QStringList messages, asked;
    // Read when the question comes, so a test can refuse a paste, change this and paste again.
    // Being true by default, it lets tests that are not about the question go ahead.
    bool answer = true;
    /// Keeps what the grid tells in `messages`, its questions in `asked`, and answers
    /// them with `answer`.
    struct Capture : ui::Messages {
        explicit Capture(ClipboardGridTest& test) : t(test) {}
        void tell(QWidget*, const QString&, const QString& text, Icon) override { t.messages << text; }
        bool askYesNo(QWidget*, const QString&, const QString& text, Icon, Default) override
        {
            t.asked << text;
            return t.answer;
        }
        bool askLeaveWithoutRow(QWidget*, const QString&, const QString& text) override
        {
            t.asked << text;
            return t.answer;
        }
        // A reference to the fixture that contains this object; it stays valid as long as capture
        // itself does.
        ClipboardGridTest& t;
    } capture{*this};
};

// An invalid QVariant stands for a NULL cell. It is not the same as txt(""), which is a text of
// length zero.
const QVariant null;
QVariant txt(const char* s) { return QString::fromUtf8(s); }

struct PasteCase {
    const char* name;
    const char* text;
    Rows expected;          ///< the rows the paste adds to set "s"
    // Several words are separated by '|', and each must appear somewhere in the one message. When
    // this is set, the expected rows are not looked at.
    const char* refusal;    ///< words the refusal must hold, or nullptr
};

// Takes the parameter through WithParamInterface because the fixture already derives from
// testing::Test; TestWithParam would bring in that base a second time.
class PasteTable : public ClipboardGridTest, public ::testing::WithParamInterface<PasteCase> {};

TEST_P(PasteTable, OnTheNewRowLineAddsTheRowsOrNothing)
{
    const PasteCase& c = GetParam();
    // The row already there shows whether a paste on the new row line leaves existing stations
    // alone.
    open({{txt("s"), txt("velho"), txt("r"), 1.0, 2.0}});
    const Rows before = fileRows(path);
    // The paste starts at posto, so a line of four cells fills posto, rio, area and vazao. Lines
    // of five cells carry the set's name first; it is ignored and the rows join set "s" all the
    // same.
    go(model()->newRowLine(), 1);
    pasteWithKeys(QString::fromUtf8(c.text));
    // Stays equal to the old rows when a refusal is expected. BadValueOnLine3 has two good lines
    // before the bad one, and neither may reach the file.
    Rows expected = before;
    if (c.refusal) {
        ASSERT_EQ(messages.size(), 1);
        for (const QString& word : QString::fromUtf8(c.refusal).split(QLatin1Char('|')))
            EXPECT_TRUE(messages.first().contains(word)) << messages.first().toStdString();
    } else {
        EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        // One more than the stations, for the new row line: the old row and two pasted ones make
        // 4.
        EXPECT_EQ(model()->rowCount(), int(expected.size()) + 1); // the grid shows them too
    }
    // The order counts too: pasted rows must follow the old one, in the order of the clipboard.
    EXPECT_EQ(fileRows(path), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Clipboard, PasteTable,
    ::testing::Values(
        PasteCase{"CalcCellsWithoutHeader", "Ponte\tClaro\t1.234,5\t50\nBarra\tVerde\t10\t2,5\n",
                  {{txt("s"), txt("Ponte"), txt("Claro"), 1234.5, 50.0}, {txt("s"), txt("Barra"), txt("Verde"), 10.0, 2.5}}, nullptr},
        PasteCase{"ExcelWholeRowsCrlfNameIgnored", "outro\tPonte\tClaro\t1,5\t2\r\nmais\tBarra\tVerde\t3\t4\r\n",
                  {{txt("s"), txt("Ponte"), txt("Claro"), 1.5, 2.0}, {txt("s"), txt("Barra"), txt("Verde"), 3.0, 4.0}}, nullptr},
        PasteCase{"HeaderOfColumnNames", "nome\tposto\trio\tarea\tvazao\nx\tPonte\tClaro\t7\t8\n",
                  {{txt("s"), txt("Ponte"), txt("Claro"), 7.0, 8.0}}, nullptr},
        PasteCase{"HeaderOfCaptionsInAnotherOrder", "VAZÃO (m³/s)\tPosto\tArea de drenagem (km²)\n2,5\tPonte\t40\n",
                  {{txt("s"), txt("Ponte"), null, 40.0, 2.5}}, nullptr},
        PasteCase{"QuotedFieldsWithQuotesTabsAndLineBreaks", "\"Ponte \"\"Velha\"\"\"\t\"Rio\nClaro\"\t1\t2\n",
                  {{txt("s"), txt("Ponte \"Velha\""), txt("Rio\nClaro"), 1.0, 2.0}}, nullptr},
        PasteCase{"CalcCsvWithSemicolons", "posto;rio;area;vazao\r\nPonte;\"Claro; Norte\";52,4;3\r\n",
                  {{txt("s"), txt("Ponte"), txt("Claro; Norte"), 52.4, 3.0}}, nullptr},
        PasteCase{"CommaCsvWithDotDecimals", "Ponte,Claro,52.4,3\n", {{txt("s"), txt("Ponte"), txt("Claro"), 52.4, 3.0}}, nullptr},
        // Under pt_BR a dot groups thousands, as typing reads it: "0.75" is refused, not read as 75.
        PasteCase{"DotDecimalUnderPortuguese", "Ponte\tClaro\t0.75\t52,4\n", {}, "Linha 1|Área de drenagem (km²)|0.75"},
        PasteCase{"GroupedThousandsUnderPortuguese", "Ponte\tClaro\t1.432\t52,4\n", {{txt("s"), txt("Ponte"), txt("Claro"), 1432.0, 52.4}}, nullptr},
        PasteCase{"BlankLinesAddNoStation", "Ponte\tClaro\t1\t2\n\nBarra\tVerde\t3\t4\n\t\t\t\n \n",
                  {{txt("s"), txt("Ponte"), txt("Claro"), 1.0, 2.0}, {txt("s"), txt("Barra"), txt("Verde"), 3.0, 4.0}}, nullptr},
        PasteCase{"BlankLineAfterTheHeader", "posto;rio\r\n\r\nPonte;Claro\r\n", {{txt("s"), txt("Ponte"), txt("Claro"), null, null}},
                  nullptr},
        PasteCase{"EmptyCellsAreNull", "Ponte\t\t\t2\n", {{txt("s"), txt("Ponte"), null, null, 2.0}}, nullptr},
        PasteCase{"BadValueOnLine3", "A\tB\t1\t2\nC\tD\t3\t4\nE\tF\tabc\t5\n", {}, "Linha 3|Área de drenagem (km²)|abc"},
        PasteCase{"BadValueCountsTheHeaderLine", "posto\tvazao\nA\t1\nB\t-2\n", {}, "Linha 3|Vazão (m³/s)|negativ"},
        PasteCase{"TooManyColumns", "a\tb\tc\td\te\tf\n", {}, "6 colunas"},
        PasteCase{"RaggedLine", "nome\tposto\nx\tA\ny\tB\textra\n", {}, "linha 3"}),
    [](const ::testing::TestParamInfo<PasteCase>& row) { return std::string(row.param.name); });

// The CSV flavour of a copy guards texts that a spreadsheet would run as formulas; the tab
// text, pasted into editors and other programs, keeps the cells as they are.
struct CopiedFormula {
    const char* name;
    const char* cell;
    // The field as it stands between the separator and the line end, with its quotes. In the first
    // case the semicolon forces quotes, and the guarding apostrophe goes inside them.
    const char* csvField;
};

class CopiedFormulaText : public ::testing::TestWithParam<CopiedFormula> {};

TEST_P(CopiedFormulaText, IsGuardedInTheCsvFlavourOnly)
{
    const QString cell = QString::fromUtf8(GetParam().cell);
    const QVector<QStringList> cells{{QStringLiteral("s"), cell}};
    const QLocale pt(QLocale::Portuguese, QLocale::Brazil);
    // Under this locale the CSV separates fields with semicolons and ends lines with CRLF, while
    // the tab text ends them with a bare line feed.
    EXPECT_EQ(ui::toCsvText(cells, pt), QStringLiteral("s;") + QString::fromUtf8(GetParam().csvField) + QStringLiteral("\r\n"));
    EXPECT_EQ(ui::toTabText(cells), QStringLiteral("s\t") + cell + QStringLiteral("\n"));
}

// A leading =, +, - or @ gets an apostrophe, unless the whole text is a number of the locale: "-5"
// and "-1.234,5" stay as they are, "-1+2" does not. An apostrophe already there is doubled when a
// formula follows it, as in "'=1", but not before plain text.
INSTANTIATE_TEST_SUITE_P(
    ClipboardText, CopiedFormulaText,
    ::testing::Values(CopiedFormula{"hyperlink", "=HIPERLINK(A1;B1)", "\"'=HIPERLINK(A1;B1)\""},
                      CopiedFormula{"plus", "+cmd", "'+cmd"},
                      CopiedFormula{"minus", "-1+2", "'-1+2"},
                      CopiedFormula{"at", "@SOMA(A1)", "'@SOMA(A1)"},
                      CopiedFormula{"negativeNumber", "-5", "-5"},
                      CopiedFormula{"negativeDecimalNumber", "-1.234,5", "-1.234,5"},
                      CopiedFormula{"apostropheAndEquals", "'=1", "''=1"},
                      CopiedFormula{"apostropheAndText", "'Salto", "'Salto"}),
    [](const ::testing::TestParamInfo<CopiedFormula>& row) { return std::string(row.param.name); });

// The text a copy of many rows builds a field at a time, and the CSV made from it when a
// program asks, are the texts made from the whole list of cells.
struct StreamedCells {
    const char* name;
    QVector<QStringList> cells;
};

class StreamedCopy : public ::testing::TestWithParam<StreamedCells> {};

// Compares two routes to the same texts: the writer fed one field at a time, with the CSV derived
// from its tab text, against toTabText and toCsvText given all the cells at once. A change to the
// quoting or guarding on one route must be made on the other too.
TEST_P(StreamedCopy, GivesTheTextsOfTheCells)
{
    const QVector<QStringList>& cells = GetParam().cells;
    ui::TabTextWriter writer;
    for (const QStringList& line : cells) {
        for (const QString& field : line)
            writer.addField(field);
        writer.endLine();
    }
    // Hands over the UTF-8 bytes and leaves the writer empty, as the check on size() requires.
    const QByteArray tab = writer.take();
    EXPECT_EQ(QString::fromUtf8(tab), ui::toTabText(cells));
    EXPECT_EQ(writer.size(), 0);
    // The tab text takes no locale but the CSV does, so each case is tried under two.
    for (const QLocale& locale : {QLocale(QLocale::Portuguese, QLocale::Brazil), QLocale::c()}) {
        EXPECT_EQ(QString::fromUtf8(ui::csvFromTabText(tab, locale)), ui::toCsvText(cells, locale)) << locale.name().toStdString();
        // Built from the tab text alone, so the CSV it offers has to be worked out from those
        // bytes.
        const ui::CellsMimeData mime(tab, locale);
        EXPECT_EQ(mime.text(), ui::toTabText(cells));
        EXPECT_EQ(QString::fromUtf8(mime.data(QStringLiteral("text/csv"))), ui::toCsvText(cells, locale));
    }
}

// The hard cases are those where the tab text quotes a field: the CSV route must undo that quoting
// before it applies its own. Formulas also mixes the two rules, since +"x" needs both the
// apostrophe and doubled quotes. EmptyCellsAndLines keeps apart a line of two empty cells and a
// line of one.
INSTANTIATE_TEST_SUITE_P(
    ClipboardText, StreamedCopy,
    ::testing::Values(
        StreamedCells{"Plain", {{QStringLiteral("s"), QStringLiteral("Ponte"), QStringLiteral("Rio"), QStringLiteral("12,5"), QStringLiteral("3")}}},
        StreamedCells{"EmptyCellsAndLines", {{QString(), QString()}, {QString()}, {QStringLiteral("a"), QString()}}},
        StreamedCells{"QuotesTabsAndLineBreaks",
                      {{QStringLiteral("\"aspas\""), QStringLiteral("a\tb"), QStringLiteral("linha\nquebrada"), QStringLiteral("cr\r\nlf")},
                       {QStringLiteral("meio \" aspas"), QStringLiteral("\"\""), QStringLiteral("\t")}}},
        StreamedCells{"SeparatorsOfTheCsv", {{QStringLiteral("x;y"), QStringLiteral("1,5"), QStringLiteral("a,b;c")}}},
        StreamedCells{"Formulas", {{QStringLiteral("=SOMA(A1)"), QStringLiteral("-5"), QStringLiteral("+\"x\""), QStringLiteral("'=1")}}},
        StreamedCells{"Accents", {{QStringLiteral("São João"), QStringLiteral("Açude Orós"), QStringLiteral("km²")}}}),
    [](const ::testing::TestParamInfo<StreamedCells>& row) { return std::string(row.param.name); });

TEST(ClipboardText, CopiedTextReadsBackAsTheSameCells)
{
    // Holds what could break a round trip: quotes, a tab, a line break, a semicolon, and empty
    // cells both last and in the middle of a line.
    const QVector<QStringList> cells{{QStringLiteral("s"), QStringLiteral("Ponte \"Velha\""), QStringLiteral("a\tb"), QStringLiteral("1234,5"), QString()},
                                     {QStringLiteral("s"), QStringLiteral("linha\nquebrada"), QStringLiteral("x;y"), QString(), QStringLiteral("0,001")}};
    const QLocale pt(QLocale::Portuguese, QLocale::Brazil);
    // The same function reads both flavours, so it has to find out from the text whether tabs or
    // the CSV separator divide the fields. Writing and reading use the same locale each time.
    EXPECT_EQ(ui::splitClipboardText(ui::toTabText(cells), pt), cells);
    EXPECT_EQ(ui::splitClipboardText(ui::toCsvText(cells, pt), pt), cells);
    EXPECT_EQ(ui::splitClipboardText(ui::toCsvText(cells, QLocale::c()), QLocale::c()), cells);
    // Equal cells alone would not show how the semicolon was protected; this checks that the field
    // was quoted.
    EXPECT_TRUE(ui::toCsvText(cells, pt).contains(QStringLiteral("\"x;y\"")));
}

// A table copied from a web page often reaches the clipboard as HTML alone.
TEST(ClipboardText, TablesOfferedOnlyAsHtmlAreReadByTheirCells)
{
    struct Case {
        const char* name;
        QString html;
        QVector<QStringList> cells;
    };
    // Runs of white space, no-break spaces and <br> each become one space. A cell over two columns
    // gives its text and then an empty cell, so "9" stays in the third column above "c". Tables
    // after the first are ignored.
    const Case cases[] = {
        {"a web table with a header row",
         QStringLiteral("<html><body><p>Postos</p><table><tr><th>Posto</th><th>Rio</th><th>Área</th></tr>"
                        "<tr><td>Ponte&nbsp;Nova</td><td>Rio  Claro</td><td>1.432,5</td></tr>"
                        "<tr><td>São João</td><td></td><td>80</td></tr></table></body></html>"),
         {{"Posto", "Rio", "Área"}, {"Ponte Nova", "Rio Claro", "1.432,5"}, {"São João", "", "80"}}},
        {"a cell over two columns, and a line break",
         QStringLiteral("<table><tr><td colspan=2>Barra<br>Mansa</td><td>9</td></tr><tr><td>a</td><td>b</td><td>c</td></tr></table>"),
         {{"Barra Mansa", "", "9"}, {"a", "b", "c"}}},
        {"the first of two tables",
         QStringLiteral("<table><tr><td>1</td></tr></table><table><tr><td>2</td></tr></table>"), {{"1"}}},
        {"no table", QStringLiteral("<p>Ponte Nova</p>"), {}},
    };
    for (const Case& c : cases) {
        const QString text = ui::tableTextFromHtml(c.html);
        // Empty text means that no table was found, and it is compared as no lines at all instead
        // of being split.
        EXPECT_EQ(text.isEmpty() ? QVector<QStringList>{} : ui::splitClipboardText(text), c.cells) << c.name;
    }
}

TEST_F(ClipboardGridTest, ATableOfferedOnlyAsHtmlPastesAsItsCells)
{
    open({{txt("s"), txt("Ponte"), txt("Claro"), 10.0, 1.0}});
    // Not deleted here: setMimeData gives the object to the clipboard. It carries HTML and no
    // plain text, so the paste has to read the table.
    auto* mime = new QMimeData;
    mime->setHtml(QStringLiteral("<table><tr><td>Barra</td><td>Turvo</td><td>400</td><td>9</td></tr></table>"));
    QGuiApplication::clipboard()->setMimeData(mime);
    go(model()->newRowLine(), 1);
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    const auto rows = fileRows(path);
    // An assertion, because the next line indexes the second row.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], (std::vector<QVariant>{txt("s"), txt("Barra"), txt("Turvo"), 400.0, 9.0}));
}

TEST_F(ClipboardGridTest, CopiedRowsPasteIntoAnotherSetUnchanged)
{
    // The values are hard to carry as text: quotes, a tab, NULLs, and numbers such as 1e-7 that
    // rounding for display would lose. The row of set "t" must stay out of the copy.
    open({{txt("s"), txt("Ponte \"Velha\""), txt("Claro"), 1234.5, 50.0},
          {txt("s"), null, txt("Verde"), null, 0.001},
          {txt("s"), txt("Barra"), txt("Rio\tSul"), 1e-7, 3.0},
          {txt("t"), txt("outra"), txt("x"), 1.0, 1.0}});
    // Selected out of order on purpose: the copied lines are compared below with rows 0, 1 and 2
    // in the order shown.
    selectRows({0, 2, 1});
    key(Qt::Key_C, Qt::ControlModifier);
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    QVector<QStringList> shown;
    for (int r = 0; r < 3; ++r) {
        QStringList line;
        for (int c = 0; c < 5; ++c)
            line << model()->data(model()->index(r, c)).toString();
        shown << line;
    }
    // Both flavours must read back as the cells the grid displays. Numbers are written without
    // grouping, so 1234.5 gives "1234,5".
    EXPECT_EQ(ui::splitClipboardText(mime->text()), shown);
    EXPECT_EQ(ui::splitClipboardText(QString::fromUtf8(mime->data(QStringLiteral("text/csv")))), shown);
    EXPECT_EQ(shown[0][3], QStringLiteral("1234,5"));

    // No row belongs to this set yet, so the paste lands on the new row line and overwrites
    // nothing.
    select(QStringLiteral("novo"));
    go(model()->newRowLine(), 1);
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    // The rows of the two sets are gathered apart and the set's name is dropped, as it alone
    // should differ. The comparison is on the stored values, so a NULL must come back as a NULL
    // and 1e-7 as the same number.
    Rows copied, pasted;
    for (const auto& r : fileRows(path)) {
        auto tail = std::vector<QVariant>(r.begin() + 1, r.end());
        if (r[0] == txt("s"))
            copied.push_back(tail);
        else if (r[0] == txt("novo"))
            pasted.push_back(tail);
    }
    EXPECT_EQ(pasted, copied);
}

TEST_F(ClipboardGridTest, CopyOfACellRangeGivesItsRectangle)
{
    open({{txt("s"), txt("a"), txt("b"), 1.5, 2.0}, {txt("s"), txt("c"), txt("d"), 3.0, 4.0}, {txt("s"), txt("e"), txt("f"), 5.0, 6.0}});
    // Columns 2 and 3 of all three rows, rio and area. The copy has to hold these cells and
    // nothing else, with no header line.
    view()->selectionModel()->select(QItemSelection(model()->index(0, 2), model()->index(2, 3)), QItemSelectionModel::ClearAndSelect);
    key(Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("b\t1,5\nd\t3\nf\t5\n"));
}

TEST_F(ClipboardGridTest, PasteOverRowsFillsRightAndDownAfterAskingAndAddsTheRest)
{
    // The row of set "x" lies outside the grid. It shows that the paste goes by the rows of the
    // current set and not by their order in the file.
    open({{txt("s"), txt("a"), null, 1.0, 2.0}, {txt("s"), txt("b"), txt("rb"), 3.0, 4.0}, {txt("x"), txt("fora"), null, 9.0, 9.0}});
    // Starting at rio, the two pasted columns fall on rio and area, and the three lines on two
    // rows and the new row line.
    go(0, 2);
    answer = false;
    QGuiApplication::clipboard()->setText(QStringLiteral("R1\t10\nR2\t30\nR3\t50\n"));
    key(Qt::Key_Insert, Qt::ShiftModifier);
    ASSERT_EQ(asked.size(), 1);
    // rb, 1 and 3; the NULL rio is not asked about
    EXPECT_EQ(asked.first(), QStringLiteral("A colagem substitui 3 células preenchidas.\nSubstituir?"));
    // After a "no" the first row must still be as it was, including its NULL rio, which would have
    // been filled without a question.
    const Rows untouched = fileRows(path);
    EXPECT_EQ(untouched[0], (std::vector<QVariant>{txt("s"), txt("a"), null, 1.0, 2.0}));

    // The clipboard still holds the same text, so only the answer differs in the second paste.
    answer = true;
    key(Qt::Key_Insert, Qt::ShiftModifier);
    // R1 and R2 go over the set's two rows and leave posto and vazao alone. R3 becomes a new row
    // of set "s", null in the columns the paste did not reach, and it follows the row of set "x"
    // in the file.
    EXPECT_EQ(fileRows(path), (Rows{{txt("s"), txt("a"), txt("R1"), 10.0, 2.0},
                                    {txt("s"), txt("b"), txt("R2"), 30.0, 4.0},
                                    {txt("x"), txt("fora"), null, 9.0, 9.0},
                                    {txt("s"), null, txt("R3"), 50.0, null}}));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
}

TEST_F(ClipboardGridTest, PasteReachingPastTheRowsReadSoFarGoesOverTheSetsNextRows)
{
    std::vector<StationRow> rows;
    // Three rows more than one page, so the source has not read the whole set when the paste
    // begins. The three lines cover the last row read and the two after it, which still exist in
    // the file.
    for (int i = 0; i < store::DataSource::PageSize + 3; ++i)
        rows.push_back({txt("s"), QString::number(i), null, 1.0, 1.0});
    open(rows);
    const int last = source->recordCount() - 1; // the last row read so far
    go(last, 1);
    pasteWithKeys(QStringLiteral("A\nB\nC\n"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    const Rows after = fileRows(path);
    // An assertion, since the checks below index up to last + 2.
    ASSERT_EQ(after.size(), rows.size()); // nothing added: the lines went over existing rows
    EXPECT_EQ(after[last][1], txt("A"));
    EXPECT_EQ(after[last + 1][1], txt("B"));
    EXPECT_EQ(after[last + 2][1], txt("C"));
}

TEST_F(ClipboardGridTest, PasteOverARowAnotherProgramChangedWritesNothing)
{
    open({{txt("s"), txt("a"), txt("ra"), 1.0, 2.0}, {txt("s"), txt("b"), txt("rb"), 3.0, 4.0}});
    // Done after the grid has read the rows, so what it shows for "b" is out of date when the
    // paste reaches it.
    execSql(path, "UPDATE quelvar SET vazao = 99 WHERE posto = 'b'");
    // Read after the other program's change, so the comparison also proves that its 99 was kept.
    const Rows before = fileRows(path);
    go(0, 1);
    // The first line would fit, as row "a" is unchanged. The conflict on the second must undo the
    // whole paste, not just its own line.
    pasteWithKeys(QStringLiteral("A\nB\n"));
    EXPECT_EQ(fileRows(path), before);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.first(), QStringLiteral("Não foi possível gravar as linhas:\n"
                                               "A linha foi alterada ou apagada por outro programa (linha 2 da tabela). "
                                               "Nada foi gravado; a linha mostra agora o que o arquivo guarda."));
}

TEST_F(ClipboardGridTest, UndoBringsBackThreeDeletedRowsAmongDuplicates)
{
    // Three identical rows, of which two are deleted: the undo must bring back exactly two, so it
    // cannot tell rows apart by their values.
    const std::vector<StationRow> rows{{txt("s"), txt("dup"), txt("r"), 1.0, 2.0}, {txt("s"), txt("dup"), txt("r"), 1.0, 2.0},
                                       {txt("s"), txt("dup"), txt("r"), 1.0, 2.0}, {txt("s"), txt("outro"), null, null, 0.5},
                                       {txt("s"), txt("fim"), txt("r"), 7.0, 8.0}};
    open(rows);
    const Rows before = fileRows(path);
    selectRows({1, 2, 3});
    key(Qt::Key_Delete);
    // One "dup" and "fim" are left.
    ASSERT_EQ(fileRows(path).size(), 2u);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    // Compares which rows exist and how many times, without their order; the next test checks the
    // places.
    EXPECT_EQ(sorted(fileRows(path)), sorted(before));
    // Five stations and the new row line.
    EXPECT_EQ(model()->rowCount(), 6);
    EXPECT_EQ(view()->selectionModel()->selectedRows().size(), 3); // the rows brought back
}

// Ctrl+Z after Del: the rows come back at their places, in the grid, in the file and so
// in every export; a row whose place another program took comes back at the end, told once.
TEST_F(ClipboardGridTest, UndoOfDelPutsTheRowsBackAtTheirPlaces)
{
    open({{txt("s"), txt("a"), null, 1.0, 1.0}, {txt("s"), txt("b"), null, 2.0, 2.0}, {txt("s"), txt("c"), null, 3.0, 3.0},
          {txt("s"), txt("d"), null, 4.0, 4.0}});
    // Read with the rowids, unlike fileRows, because here the place of each row matters.
    const auto before = readAll(path);
    // Reads posto from the model for the records of the current set. Going by recordCount() leaves
    // out the new row line, which rowCount() would include.
    const auto postos = [this] {
        QStringList shown;
        for (int r = 0; r < source->recordCount(); ++r)
            shown << model()->data(model()->index(r, 1)).toString();
        return shown;
    };
    selectRows({1, 2});
    key(Qt::Key_Delete);
    ASSERT_EQ(readAll(path).size(), 2u);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(readAll(path), before); // the same rowids
    EXPECT_EQ(postos(), (QStringList{"a", "b", "c", "d"}));
    QList<int> selected;
    for (const QModelIndex& i : view()->selectionModel()->selectedRows())
        selected << i.row();
    // selectedRows() promises no order, so the rows are sorted before they are compared.
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, (QList<int>{1, 2})); // the rows brought back, where they were

    // Another program's new row takes rowid 4 while "d" is deleted.
    selectRows({3});
    key(Qt::Key_Delete);
    // With rowids 1 to 3 left, SQLite gives the new row the next one, 4, which was that of "d".
    // The row goes into set "t", so it does not show in the grid.
    execSql(path, "INSERT INTO quelvar (nome, posto) VALUES ('t', 'deles')");
    key(Qt::Key_Z, Qt::ControlModifier);
    // A list of one also shows that the earlier undo, where each row found its place free, told
    // nothing.
    EXPECT_EQ(messages, QStringList{QStringLiteral("Uma linha voltou no fim do conjunto, e não no seu lugar: o lugar dela no "
                                                   "arquivo foi ocupado por outra linha enquanto ela estava apagada.")});
    // Within the set the order has not changed, although "d" now has another rowid.
    EXPECT_EQ(postos(), (QStringList{"a", "b", "c", "d"}));
    const auto after = readAll(path);
    ASSERT_EQ(after.size(), 5u);
    // Index 2 is posto here, because readAll keeps the rowid at index 0. The other program's row
    // keeps rowid 4 and "d" comes back as 5.
    EXPECT_EQ(after[3][2].toString(), QStringLiteral("deles"));
    EXPECT_EQ(after[4][2].toString(), QStringLiteral("d"));
    EXPECT_EQ(after[4][0].toLongLong(), 5);
}

TEST_F(ClipboardGridTest, UndoGoesBackThroughEditsPastesAndDeletesInOrder)
{
    open({{txt("s"), txt("a"), txt("ra"), 1.0, 2.0}});
    const Rows start = fileRows(path);
    // Column 3 is area. Three actions of different kinds follow: an edit from 1 to 5.5, a pasted
    // row, and the delete of the edited row.
    go(0, 3);
    grid->setText(QStringLiteral("5,5"));
    ASSERT_TRUE(grid->commitPending());
    go(model()->newRowLine(), 1);
    pasteWithKeys(QStringLiteral("novo\tr\t1\t1\n"));
    selectRows({0});
    key(Qt::Key_Delete);
    ASSERT_EQ(fileRows(path), (Rows{{txt("s"), txt("novo"), txt("r"), 1.0, 1.0}}));

    key(Qt::Key_Z, Qt::ControlModifier); // the delete: row "a" back, under its own rowid
    key(Qt::Key_Z, Qt::ControlModifier); // the paste
    // The last action is undone first. After two steps the row has come back with the edited 5.5,
    // since the edit itself is not undone yet.
    EXPECT_EQ(fileRows(path), (Rows{{txt("s"), txt("a"), txt("ra"), 5.5, 2.0}}));
    key(Qt::Key_Z, Qt::ControlModifier); // the edit, on the row that came back
    EXPECT_EQ(fileRows(path), start);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    // A fourth undo finds nothing left. It must say so and leave the file alone.
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Não há o que desfazer neste conjunto.")});
}

TEST_F(ClipboardGridTest, UndoNeverOverwritesAnotherProgramsChange)
{
    open({{txt("s"), txt("a"), txt("ra"), 1.0, 2.0}});
    go(0, 1);
    grid->setText(QStringLiteral("meu"));
    ASSERT_TRUE(grid->commitPending());
    // The other program changes the very cell the edit had written, so the row no longer holds
    // what the edit left there.
    execSql(path, "UPDATE quelvar SET posto = 'deles'");
    key(Qt::Key_Z, Qt::ControlModifier);
    // The cell must keep the other program's value, and not go back to "a".
    EXPECT_EQ(fileRows(path), (Rows{{txt("s"), txt("deles"), txt("ra"), 1.0, 2.0}}));
    ASSERT_EQ(messages.size(), 1);
    // Checks the opening words alone, so the rest of the explanation can change without breaking
    // this test.
    EXPECT_TRUE(messages.first().startsWith(QStringLiteral("Não foi possível desfazer a edição:\nA linha foi alterada ou apagada por outro programa")))
        << messages.first().toStdString();
}

TEST_F(ClipboardGridTest, UndoStaysWithinItsSet)
{
    open({{txt("s"), txt("a"), null, 1.0, 1.0}, {txt("t"), txt("b"), null, 2.0, 2.0}});
    // The delete is recorded while set "s" is shown; the undo is first tried from set "t".
    selectRows({0});
    key(Qt::Key_Delete);
    select(QStringLiteral("t"));
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(fileRows(path), (Rows{{txt("t"), txt("b"), null, 2.0, 2.0}}));
    // Trying from the wrong set must not use up the entry: the same key works below, once "s" is
    // selected again.
    EXPECT_EQ(messages, QStringList{QStringLiteral("Não há o que desfazer neste conjunto.")});
    select(QStringLiteral("s"));
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(sorted(fileRows(path)), sorted(Rows{{txt("s"), txt("a"), null, 1.0, 1.0}, {txt("t"), txt("b"), null, 2.0, 2.0}}));
}

// An undo is done only in the file its action was done in: a file put in the place of
// that one (a backup copied over it, another renamed onto its name, another path) never
// gets the rows back, and the user is told why.
class UndoInAnotherFile;

struct OtherFile {
    const char* row;
    bool wal;                 // the files are in write-ahead-log mode
    // Puts something else in the place of the file after the delete. It takes the fixture by
    // reference, and the fixture's base needs this struct as its parameter type, hence the forward
    // declaration above.
    void (*replace)(UndoInAnotherFile&, const QByteArray& backup);
    // Whether the set is looked up again between the replacement and the undo. This decides if the
    // grid has a chance to notice the change before it is asked to undo.
    bool lookUpAgain;
    // The whole message in UTF-8, compared exactly.
    const char* told;
};

// GoogleTest finds this by its name and argument type; without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const OtherFile& c, std::ostream* out) { *out << c.row; }

// The three ways of replacing the file are public static functions so that the table of cases can
// take their addresses.
class UndoInAnotherFile : public ClipboardGridTest, public ::testing::WithParamInterface<OtherFile> {
public:
    static void copyOver(UndoInAnotherFile& t, const QByteArray& backup)
    {
        QFile f(t.path); // the same file, its bytes replaced
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(backup), backup.size());
    }
    // Unlike copyOver, this puts another file under the old name, while a connection opened
    // earlier would still refer to the old one. The copy lies in the same directory, so the rename
    // stays within one file system.
    static void renameOnto(UndoInAnotherFile& t, const QByteArray& backup)
    {
        const QString copy = t.dir.filePath(QStringLiteral("copia.mdb"));
        QFile f(copy);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(backup), backup.size());
        // Closing writes out what QFile still buffers; the copy must be complete before it takes
        // the name.
        f.close();
        // The C function replaces an existing target on POSIX systems, whereas QFile::rename
        // refuses when the new name is taken.
        ASSERT_EQ(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(t.path).constData()), 0);
    }
    static void openAnother(UndoInAnotherFile& t, const QByteArray& backup)
    {
        const QString other = t.dir.filePath(QStringLiteral("outro.mdb"));
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(backup), backup.size());
        f.close();
        // The path moves along with the source, so that the checks after the undo read the file
        // now open.
        t.path = other;
        t.source->setDatabaseName(other);
    }
};

TEST_P(UndoInAnotherFile, WritesNothingThereAndTellsWhy)
{
    const OtherFile& c = GetParam();
    std::vector<StationRow> rows;
    for (int i = 0; i < 12; ++i)
        rows.push_back({txt("s"), QString::number(i), null, 1.0, 1.0});
    testsupport::makeStationFile(path, rows);
    // Done before the backup is read, since the journal mode is stored in the file and the backup
    // has to carry it. When execSql closes the only connection, SQLite moves the log into the main
    // file, so reading that one file is enough.
    if (c.wal)
        execSql(path, "PRAGMA journal_mode=WAL");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Taken before the delete, so the backup holds the very rows that the undo would put back.
    const QByteArray backup = file.readAll();
    file.close();
    // Repeats the steps of open(), which would make the file anew after the journal mode was set.
    // There is no wait for the focus, as the undo is called directly.
    source = std::make_unique<store::DataSource>();
    source->setDatabaseName(path);
    select(QStringLiteral("s"));
    grid = std::make_unique<Grid>(*source);
    grid->setMessages(capture);
    grid->show();

    selectRows({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    key(Qt::Key_Delete);
    ASSERT_EQ(readAll(path).size(), 0u);
    c.replace(*this, backup);
    if (c.lookUpAgain)
        select(QStringLiteral("s"));
    // Read after the replacement: the undo must leave alone whatever the file at this path holds
    // now.
    const auto before = readAll(path);
    grid->undo();
    EXPECT_EQ(readAll(path), before);
    EXPECT_EQ(messages, QStringList{QString::fromUtf8(c.told)});
}

// Expected when the set is looked up after the replacement: the recorded actions are dropped then,
// so the undo has nothing to do.
const char* const forgotten = "Não há o que desfazer: o arquivo lido agora não é aquele em que as alterações foram feitas "
                              "(foi substituído, por exemplo por uma cópia de segurança), e elas não são desfeitas nele.";
// Expected without a new lookup: the action is still on record, and the undo itself finds that the
// file is another and writes nothing.
const char* const refused = "Não foi possível desfazer a exclusão:\no arquivo aberto agora não é aquele em que a exclusão foi "
                            "feita (foi substituído, por exemplo por uma cópia de segurança). Nada foi gravado.";
// Expected in write-ahead-log mode, where the replacement goes unnoticed until the undo meets a
// row it would bring back already standing at the same place.
const char* const alreadyThere = "Não foi possível desfazer a exclusão:\no arquivo já guarda, no mesmo lugar, uma linha que "
                                 "voltaria: ele não é aquele em que ela foi apagada (foi substituído, por exemplo por uma "
                                 "cópia de segurança). Nada foi gravado.";

// The same copy over the file appears with and without a new lookup, and again in the other
// journal mode, each time with its own message. A change to how a replaced file is recognised
// should be tried against all of them.
INSTANTIATE_TEST_SUITE_P(
    ClipboardGridTest, UndoInAnotherFile,
    ::testing::Values(OtherFile{"BackupCopiedOverThenLookedUp", false, &UndoInAnotherFile::copyOver, true, forgotten},
                      OtherFile{"BackupCopiedOverNoLookup", false, &UndoInAnotherFile::copyOver, false, refused},
                      OtherFile{"BackupRenamedOntoItThenLookedUp", false, &UndoInAnotherFile::renameOnto, true, forgotten},
                      OtherFile{"AnotherFileOpened", false, &UndoInAnotherFile::openAnother, true, forgotten},
                      // The engine leaves the header's counter alone in this mode: the rows
                      // themselves show that the delete was never done in this file.
                      OtherFile{"WalBackupCopiedOverThenLookedUp", true, &UndoInAnotherFile::copyOver, true, alreadyThere}),
    [](const ::testing::TestParamInfo<OtherFile>& row) { return std::string(row.param.row); });

} // namespace
