#include "ui/clipboard.h"
#include "store/datasource.h"
#include "ui/grid.h"
#include "ui/stationmodel.h"
#include "support/qtprint.h"
#include "support/stationfile.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sqlite3.h>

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
    for (const auto& r : readAll(path))
        out.push_back({r.begin() + 1, r.end()});
    return out;
}

/// The same rows in a fixed order, for comparing sets of rows.
Rows sorted(Rows rows)
{
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        for (std::size_t i = 0; i < a.size(); ++i) {
            const QString x = a[i].toString() + (a[i].isNull() ? QStringLiteral("\x01") : QString());
            const QString y = b[i].toString() + (b[i].isNull() ? QStringLiteral("\x01") : QString());
            if (x != y)
                return x < y;
        }
        return false;
    });
    return rows;
}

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

/// A grid over a temporary station file, shown offscreen, with messages and
/// questions captured.
class ClipboardGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        path = dir.filePath(QStringLiteral("quelvar.mdb"));
    }
    void TearDown() override
    {
        grid.reset();
        source.reset();
        QLocale::setDefault(QLocale::c());
    }

    void open(const std::vector<StationRow>& rows, const QString& set = QStringLiteral("s"))
    {
        testsupport::makeStationFile(path, rows);
        source = std::make_unique<store::DataSource>();
        source->setDatabaseName(path);
        select(set);
        grid = std::make_unique<Grid>(*source);
        grid->setMessages(capture);
        grid->resize(500, 300);
        grid->show();
        grid->activateWindow();
        grid->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::focusWidget() == view(); }))
            << "the grid's window shown, with the keyboard focus in its table";
    }
    void select(const QString& set)
    {
        source->setRecordSource(set);
        source->refresh();
    }
    QTableView* view() const { return grid->view(); }
    ui::StationModel* model() const { return grid->model(); }
    void go(int row, int column) { view()->setCurrentIndex(model()->index(row, column)); }
    /// Selects whole rows, as clicks on their record selectors do.
    void selectRows(std::initializer_list<int> rows)
    {
        QItemSelection selection;
        for (int r : rows)
            selection.select(model()->index(r, 0), model()->index(r, ui::StationModel::ColumnCount - 1));
        view()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(view(), Qt::Key(k), m); }
    void pasteWithKeys(const QString& text)
    {
        QGuiApplication::clipboard()->setText(text);
        key(Qt::Key_V, Qt::ControlModifier);
    }

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<store::DataSource> source;
    std::unique_ptr<Grid> grid;
    QStringList messages, asked;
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
        ClipboardGridTest& t;
    } capture{*this};
};

const QVariant null;
QVariant txt(const char* s) { return QString::fromUtf8(s); }

struct PasteCase {
    const char* name;
    const char* text;
    Rows expected;          ///< the rows the paste adds to set "s"
    const char* refusal;    ///< words the refusal must hold, or nullptr
};

class PasteTable : public ClipboardGridTest, public ::testing::WithParamInterface<PasteCase> {};

TEST_P(PasteTable, OnTheNewRowLineAddsTheRowsOrNothing)
{
    const PasteCase& c = GetParam();
    open({{txt("s"), txt("velho"), txt("r"), 1.0, 2.0}});
    const Rows before = fileRows(path);
    go(model()->newRowLine(), 1);
    pasteWithKeys(QString::fromUtf8(c.text));
    Rows expected = before;
    if (c.refusal) {
        ASSERT_EQ(messages.size(), 1);
        for (const QString& word : QString::fromUtf8(c.refusal).split(QLatin1Char('|')))
            EXPECT_TRUE(messages.first().contains(word)) << messages.first().toStdString();
    } else {
        EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(model()->rowCount(), int(expected.size()) + 1); // the grid shows them too
    }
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

TEST(ClipboardText, CopiedTextReadsBackAsTheSameCells)
{
    const QVector<QStringList> cells{{QStringLiteral("s"), QStringLiteral("Ponte \"Velha\""), QStringLiteral("a\tb"), QStringLiteral("1234,5"), QString()},
                                     {QStringLiteral("s"), QStringLiteral("linha\nquebrada"), QStringLiteral("x;y"), QString(), QStringLiteral("0,001")}};
    const QLocale pt(QLocale::Portuguese, QLocale::Brazil);
    EXPECT_EQ(ui::splitClipboardText(ui::toTabText(cells), pt), cells);
    EXPECT_EQ(ui::splitClipboardText(ui::toCsvText(cells, pt), pt), cells);
    EXPECT_EQ(ui::splitClipboardText(ui::toCsvText(cells, QLocale::c()), QLocale::c()), cells);
    EXPECT_TRUE(ui::toCsvText(cells, pt).contains(QStringLiteral("\"x;y\"")));
}

TEST_F(ClipboardGridTest, CopiedRowsPasteIntoAnotherSetUnchanged)
{
    open({{txt("s"), txt("Ponte \"Velha\""), txt("Claro"), 1234.5, 50.0},
          {txt("s"), null, txt("Verde"), null, 0.001},
          {txt("s"), txt("Barra"), txt("Rio\tSul"), 1e-7, 3.0},
          {txt("t"), txt("outra"), txt("x"), 1.0, 1.0}});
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
    EXPECT_EQ(ui::splitClipboardText(mime->text()), shown);
    EXPECT_EQ(ui::splitClipboardText(QString::fromUtf8(mime->data(QStringLiteral("text/csv")))), shown);
    EXPECT_EQ(shown[0][3], QStringLiteral("1234,5"));

    select(QStringLiteral("novo"));
    go(model()->newRowLine(), 1);
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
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
    view()->selectionModel()->select(QItemSelection(model()->index(0, 2), model()->index(2, 3)), QItemSelectionModel::ClearAndSelect);
    key(Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("b\t1,5\nd\t3\nf\t5\n"));
}

TEST_F(ClipboardGridTest, PasteOverRowsFillsRightAndDownAfterAskingAndAddsTheRest)
{
    open({{txt("s"), txt("a"), null, 1.0, 2.0}, {txt("s"), txt("b"), txt("rb"), 3.0, 4.0}, {txt("x"), txt("fora"), null, 9.0, 9.0}});
    go(0, 2);
    answer = false;
    QGuiApplication::clipboard()->setText(QStringLiteral("R1\t10\nR2\t30\nR3\t50\n"));
    key(Qt::Key_Insert, Qt::ShiftModifier);
    ASSERT_EQ(asked.size(), 1);
    // rb, 1 and 3; the NULL rio is not asked about
    EXPECT_EQ(asked.first(), QStringLiteral("A colagem substitui 3 células preenchidas.\nSubstituir?"));
    const Rows untouched = fileRows(path);
    EXPECT_EQ(untouched[0], (std::vector<QVariant>{txt("s"), txt("a"), null, 1.0, 2.0}));

    answer = true;
    key(Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(fileRows(path), (Rows{{txt("s"), txt("a"), txt("R1"), 10.0, 2.0},
                                    {txt("s"), txt("b"), txt("R2"), 30.0, 4.0},
                                    {txt("x"), txt("fora"), null, 9.0, 9.0},
                                    {txt("s"), null, txt("R3"), 50.0, null}}));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
}

TEST_F(ClipboardGridTest, PasteReachingPastTheRowsReadSoFarGoesOverTheSetsNextRows)
{
    std::vector<StationRow> rows;
    for (int i = 0; i < store::DataSource::PageSize + 3; ++i)
        rows.push_back({txt("s"), QString::number(i), null, 1.0, 1.0});
    open(rows);
    const int last = source->recordCount() - 1; // the last row read so far
    go(last, 1);
    pasteWithKeys(QStringLiteral("A\nB\nC\n"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    const Rows after = fileRows(path);
    ASSERT_EQ(after.size(), rows.size()); // nothing added: the lines went over existing rows
    EXPECT_EQ(after[last][1], txt("A"));
    EXPECT_EQ(after[last + 1][1], txt("B"));
    EXPECT_EQ(after[last + 2][1], txt("C"));
}

TEST_F(ClipboardGridTest, PasteOverARowAnotherProgramChangedWritesNothing)
{
    open({{txt("s"), txt("a"), txt("ra"), 1.0, 2.0}, {txt("s"), txt("b"), txt("rb"), 3.0, 4.0}});
    execSql(path, "UPDATE quelvar SET vazao = 99 WHERE posto = 'b'");
    const Rows before = fileRows(path);
    go(0, 1);
    pasteWithKeys(QStringLiteral("A\nB\n"));
    EXPECT_EQ(fileRows(path), before);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.first(), QStringLiteral("Não foi possível gravar as linhas:\n"
                                               "A linha foi alterada ou apagada por outro programa (linha 2 da tabela). "
                                               "Nada foi gravado; a linha mostra agora o que o arquivo guarda."));
}

TEST_F(ClipboardGridTest, UndoBringsBackThreeDeletedRowsAmongDuplicates)
{
    const std::vector<StationRow> rows{{txt("s"), txt("dup"), txt("r"), 1.0, 2.0}, {txt("s"), txt("dup"), txt("r"), 1.0, 2.0},
                                       {txt("s"), txt("dup"), txt("r"), 1.0, 2.0}, {txt("s"), txt("outro"), null, null, 0.5},
                                       {txt("s"), txt("fim"), txt("r"), 7.0, 8.0}};
    open(rows);
    const Rows before = fileRows(path);
    selectRows({1, 2, 3});
    key(Qt::Key_Delete);
    ASSERT_EQ(fileRows(path).size(), 2u);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(sorted(fileRows(path)), sorted(before));
    EXPECT_EQ(model()->rowCount(), 6);
    EXPECT_EQ(view()->selectionModel()->selectedRows().size(), 3); // the rows brought back
}

TEST_F(ClipboardGridTest, UndoGoesBackThroughEditsPastesAndDeletesInOrder)
{
    open({{txt("s"), txt("a"), txt("ra"), 1.0, 2.0}});
    const Rows start = fileRows(path);
    go(0, 3);
    grid->setText(QStringLiteral("5,5"));
    ASSERT_TRUE(grid->commitPending());
    go(model()->newRowLine(), 1);
    pasteWithKeys(QStringLiteral("novo\tr\t1\t1\n"));
    selectRows({0});
    key(Qt::Key_Delete);
    ASSERT_EQ(fileRows(path), (Rows{{txt("s"), txt("novo"), txt("r"), 1.0, 1.0}}));

    key(Qt::Key_Z, Qt::ControlModifier); // the delete: row "a" back, with a new rowid
    key(Qt::Key_Z, Qt::ControlModifier); // the paste
    EXPECT_EQ(fileRows(path), (Rows{{txt("s"), txt("a"), txt("ra"), 5.5, 2.0}}));
    key(Qt::Key_Z, Qt::ControlModifier); // the edit, on the row that came back
    EXPECT_EQ(fileRows(path), start);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Não há o que desfazer neste conjunto.")});
}

TEST_F(ClipboardGridTest, UndoNeverOverwritesAnotherProgramsChange)
{
    open({{txt("s"), txt("a"), txt("ra"), 1.0, 2.0}});
    go(0, 1);
    grid->setText(QStringLiteral("meu"));
    ASSERT_TRUE(grid->commitPending());
    execSql(path, "UPDATE quelvar SET posto = 'deles'");
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(fileRows(path), (Rows{{txt("s"), txt("deles"), txt("ra"), 1.0, 2.0}}));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().startsWith(QStringLiteral("Não foi possível desfazer a edição:\nA linha foi alterada ou apagada por outro programa")))
        << messages.first().toStdString();
}

TEST_F(ClipboardGridTest, UndoStaysWithinItsSet)
{
    open({{txt("s"), txt("a"), null, 1.0, 1.0}, {txt("t"), txt("b"), null, 2.0, 2.0}});
    selectRows({0});
    key(Qt::Key_Delete);
    select(QStringLiteral("t"));
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(fileRows(path), (Rows{{txt("t"), txt("b"), null, 2.0, 2.0}}));
    EXPECT_EQ(messages, QStringList{QStringLiteral("Não há o que desfazer neste conjunto.")});
    select(QStringLiteral("s"));
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(sorted(fileRows(path)), sorted(Rows{{txt("s"), txt("a"), null, 1.0, 1.0}, {txt("t"), txt("b"), null, 2.0, 2.0}}));
}

} // namespace
