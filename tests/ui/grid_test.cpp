// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/datasource.h"
#include "ui/grid.h"
#include "ui/stationmodel.h"
#include "support/qtprint.h"
#include "support/fakemessages.h"
#include "support/locks.h"
#include "support/stationfile.h"
#include "support/waits.h"

#include <QApplication>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <sqlite3.h>

using ui::Grid;
using ui::StationModel;
using testsupport::readAll;

namespace {

/// A grid over a temporary station file, shown offscreen, with messages captured.
class GridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Typed and displayed numbers in these tests use the decimal comma, as in "12,5".
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        path = dir.filePath(QStringLiteral("quelvar.mdb"));
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    void open(const std::vector<testsupport::StationRow>& rows, const QString& set = QStringLiteral("s"))
    {
        testsupport::makeStationFile(path, rows);
        source = std::make_unique<store::DataSource>();
        source->setDatabaseName(path);
        source->setRecordSource(set);
        source->refresh();
        grid = std::make_unique<Grid>(*source);
        grid->setMessages(fake);
        grid->resize(500, 300);
        grid->show();
        grid->activateWindow();
        grid->setFocus();
        // The focus comes with window events, so this turns the event loop; without it the first
        // keys could miss the table.
        ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::focusWidget() == view(); }))
            << "the grid's window shown, with the keyboard focus in its table";
    }

    QTableView* view() const { return grid->view(); }
    StationModel* model() const { return grid->model(); }
    void go(int row, int column) { view()->setCurrentIndex(model()->index(row, column)); }
    // Null unless the focus is in a line edit, which is how tests tell that a cell's editor has
    // the keyboard.
    QLineEdit* editor() const { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); }
    /// Types as a user does: each key goes to whatever has the focus.
    void type(const QString& text)
    {
        for (QChar c : text) {
            // Looked up again for each character: the first one goes to the table and opens an
            // editor, which takes the focus and must get the rest.
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : view();
            // toLatin1() limits the text to Latin-1 characters.
            QTest::keyClick(target, c.toLatin1());
        }
    }
    /// An editor is open on the current cell.
    bool editing() const { return view()->indexWidget(view()->currentIndex()) != nullptr; }
    QString shown(int row, int column) const { return model()->data(model()->index(row, column)).toString(); }
    /// Return in the open cell editor: the grid takes the text and closes the editor.
    void confirm(int row, int column, const QString& text)
    {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Waits for both conditions, because the editor may close a turn of the event loop after
        // the key. A failure ends only this helper, not the calling test.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !editing() && shown(row, column) == text; }))
            << "Return takes \"" << text.toStdString() << "\" into the cell and closes its editor";
    }

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<store::DataSource> source;
    std::unique_ptr<Grid> grid;
    testsupport::FakeMessages fake;
    // Another name for the list in fake, which therefore has to be declared before it.
    QStringList& messages = fake.told;
};

TEST_F(GridTest, ShowsCaptionsColumnsAndTheNewRowLine)
{
    open({{QStringLiteral("s"), QStringLiteral("Ponte"), QStringLiteral("Claro"), 1234.5, 50.0}});
    EXPECT_EQ(grid->captionBar()->text(), QStringLiteral("Tabela de Quelvar"));
    // The runs of spaces are part of the caption and are compared exactly.
    EXPECT_EQ(model()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("     Vazão      (m³/s)"));
    EXPECT_EQ(model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Área de drenagem (km²)"));
    EXPECT_EQ(model()->rowCount(), 2); // one row and the new-row line
    EXPECT_EQ(model()->data(model()->index(0, 3)).toString(), QStringLiteral("1234,5"));
    // With one row in the set, row 1 is the new-row line.
    EXPECT_EQ(model()->headerData(1, Qt::Vertical).toString(), QStringLiteral("*"));
    EXPECT_EQ(view()->horizontalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    EXPECT_FALSE(view()->tabKeyNavigation());
}

TEST_F(GridTest, TypingInTheNewRowLineStartsARowWrittenOnLeavingIt)
{
    open({});
    QSignalSpy added(grid.get(), &Grid::OnAddNew);
    go(0, 1);
    type(QStringLiteral("Ponte"));
    // Five characters were typed, but only the first starts a row.
    EXPECT_EQ(added.count(), 1);
    confirm(0, 1, QStringLiteral("Ponte"));
    go(0, 3);
    type(QStringLiteral("12,5"));
    confirm(0, 3, QStringLiteral("12,5"));
    // In an empty set the new-row line is row 0. Typing there turned it into the pending row, and
    // the new-row line moved down to row 1.
    EXPECT_EQ(model()->pendingRow(), 0);
    EXPECT_TRUE(readAll(path).empty()); // nothing written while the user is on the row
    go(1, 1); // the new-row line
    ASSERT_TRUE(QTest::qWaitFor([this] { return readAll(path).size() == 1; })) << "the row written on leaving it";
    ASSERT_TRUE(testsupport::runQueuedWork()); // for the checks that no second row was started and nothing told
    EXPECT_EQ(added.count(), 1);
    const auto rows = readAll(path);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][2].toString(), QStringLiteral("Ponte"));
    EXPECT_EQ(rows[0][4].toDouble(), 12.5);
    // Vazao was never typed, so it is stored as NULL and not as 0.
    EXPECT_TRUE(rows[0][5].isNull());
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

// A busy program gets the keys typed meanwhile all at once, with no turn of the event
// loop between them: each must still do what it does when typed slowly. Enter takes the
// text and moves on to the next cell, from Vazão to the station of the next row, as a
// datasheet does; a second row follows the first.
TEST_F(GridTest, EnterWalksTheRowAndOnToTheNextEvenWhenTypedAhead)
{
    open({});
    go(0, 1);
    auto key = [](Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); };
    for (const QString& value : {QStringLiteral("Foz"), QStringLiteral("Doce"), QStringLiteral("900"), QStringLiteral("14")}) {
        type(value);
        key(Qt::Key_Return);
    }
    ASSERT_TRUE(QTest::qWaitFor([this] { return readAll(path).size() == 1; })) << "the row written on leaving it";
    EXPECT_EQ(view()->currentIndex(), model()->index(1, 1)) << "Enter in Vazão goes to the next row's station";
    for (const QString& value : {QStringLiteral("Barra"), QStringLiteral("Turvo"), QStringLiteral("400"), QStringLiteral("9")}) {
        type(value);
        key(Qt::Key_Return);
    }
    ASSERT_TRUE(QTest::qWaitFor([this] { return readAll(path).size() == 2; })) << "the second row written on leaving it";
    const auto rows = readAll(path);
    // Posto to Vazão (a grid alone gives a new row no set name).
    const std::vector<std::vector<QVariant>> expected{{QStringLiteral("Foz"), QStringLiteral("Doce"), 900.0, 14.0},
                                                      {QStringLiteral("Barra"), QStringLiteral("Turvo"), 400.0, 9.0}};
    for (size_t r = 0; r < expected.size(); ++r)
        for (size_t c = 0; c < expected[r].size(); ++c)
            EXPECT_EQ(rows[r][c + 2], expected[r][c]) << "row " << r << " column " << c + 1;
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

// A click on a cell, then keys at once: the clicked cell gets exactly what was typed,
// whether the cell was current already (Qt then waits to tell a double click), in a row
// selected by its record selector, or elsewhere; whether the first letter begins another
// row's text (a list would jump there), begins none, or is an accent from a dead key
// (it comes as composed text, not as a key).
TEST_F(GridTest, KeysAfterAClickLandInTheClickedCell)
{
    enum class Click { Current, SelectedRow, Other };
    struct Case {
        const char* name;
        Click click;
        QString composed; ///< the first character, as an input method delivers it
        QString keys;
        QString expected;
    };
    const Case cases[] = {
        {"current cell, letter of another row", Click::Current, {}, QStringLiteral("Santa"), QStringLiteral("Santa")},
        {"current cell, letter of no row", Click::Current, {}, QStringLiteral("Xingu"), QStringLiteral("Xingu")},
        {"current cell, dead-key accent", Click::Current, QStringLiteral("Á"), QStringLiteral("gua"), QStringLiteral("Água")},
        {"selected row, digit of another row", Click::SelectedRow, {}, QStringLiteral("8123"), QStringLiteral("8123")},
        {"selected row, letter of no row", Click::SelectedRow, {}, QStringLiteral("Xingu"), QStringLiteral("Xingu")},
        {"selected row, dead-key accent", Click::SelectedRow, QStringLiteral("É"), QStringLiteral("den"), QStringLiteral("Éden")},
        {"other cell, letter of another row", Click::Other, {}, QStringLiteral("Santa"), QStringLiteral("Santa")},
        {"other cell, dead-key accent", Click::Other, QStringLiteral("Ã"), QStringLiteral("o"), QStringLiteral("Ão")},
    };
    const std::vector<testsupport::StationRow> stored{
        {QStringLiteral("s"), QStringLiteral("Ponte Nova"), QStringLiteral("Claro"), 100.0, 5.0},
        {QStringLiteral("s"), QStringLiteral("Sítio Velho"), QStringLiteral("8 Voltas"), 800.0, 9.0},
        {QStringLiteral("s"), QStringLiteral("Barra"), QStringLiteral("Turvo"), 400.0, 7.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        messages.clear();
        open(stored);
        const int row = 0, column = c.click == Click::SelectedRow ? 2 : 1;
        if (c.click == Click::Current) {
            go(row, column);
        } else if (c.click == Click::SelectedRow) {
            QHeaderView* selectors = view()->verticalHeader();
            QTest::mouseClick(selectors->viewport(), Qt::LeftButton, {}, QPoint(selectors->width() / 2, selectors->sectionViewportPosition(row) + 3));
            ASSERT_TRUE(view()->selectionModel()->isRowSelected(row, {}));
        } else {
            go(2, 1);
        }
        const QRect cell = view()->visualRect(model()->index(row, column));
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, cell.center());
        if (!c.composed.isEmpty()) {
            QInputMethodEvent composed;
            composed.setCommitString(c.composed);
            QApplication::sendEvent(QApplication::focusWidget(), &composed);
        }
        type(c.keys);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !editing() && shown(row, column) == c.expected; }))
            << "the clicked cell shows \"" << shown(row, column).toStdString() << "\"";
        grid->commitPending();
        auto rows = readAll(path);
        ASSERT_EQ(rows.size(), stored.size());
        for (size_t r = 0; r < stored.size(); ++r) {
            const QVariant want[] = {stored[r].nome, stored[r].posto, stored[r].rio, stored[r].area, stored[r].vazao};
            for (int k = 0; k < 5; ++k) {
                const QVariant expected = (int(r) == row && k == column) ? QVariant(c.expected) : want[k];
                EXPECT_EQ(rows[r][k + 1].toString(), expected.toString()) << "row " << r << " column " << k;
            }
        }
        EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
        grid.reset();
        source.reset();
    }
}

TEST_F(GridTest, RefusedNumberNamesTheColumnAndKeepsTheText)
{
    open({{QStringLiteral("s"), QStringLiteral("Ponte"), {}, 10.0, 1.0}});
    go(0, 3);
    QTest::keyClick(view(), Qt::Key_F2);
    ASSERT_NE(editor(), nullptr);
    // The typed text has to replace the old value, not be added to it.
    editor()->selectAll();
    // The dot groups thousands in this locale and needs three digits after it; here there are two.
    QTest::keyClicks(editor(), QStringLiteral("1.43"));
    QTest::keyClick(editor(), Qt::Key_Return);
    // The cell is open again for correction, holding what was typed.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !messages.isEmpty() && editing() && editor(); }))
        << "the refusal told and the cell's editor open again";
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QStringLiteral("A coluna \"Área de drenagem (km²)\" não aceita este valor: \"1.43\" tem um separador "
                                          "de milhar fora do lugar; use vírgula para os decimais.\n"
                                          "Corrija o valor ou apague-o."));
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->text(), QStringLiteral("1.43"));
    EXPECT_EQ(view()->currentIndex(), model()->index(0, 3));

    // Leaving the row does not write the refused value and returns to it.
    QTest::keyClick(editor(), Qt::Key_Escape);
    // Escape only closed the editor. The cell still counts as refused, so the move to the new-row
    // line is turned back.
    go(1, 0);
    ASSERT_TRUE(QTest::qWaitFor([this] { return editing() && view()->currentIndex() == model()->index(0, 3); }))
        << "back in the refused cell, its editor open";
    EXPECT_EQ(view()->currentIndex().row(), 0);
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[1], QStringLiteral("A coluna \"Área de drenagem (km²)\" não aceita o valor digitado; "
                                          "corrija-o antes de sair da linha."));
    // The file keeps the old 10 through both refusals, and an explicit commit fails as well while
    // the cell is uncorrected.
    EXPECT_EQ(readAll(path)[0][4].toDouble(), 10.0);
    EXPECT_FALSE(grid->commitPending());

    // Corrected, it is written.
    model()->setData(model()->index(0, 3), QStringLiteral("1234,5"));
    EXPECT_TRUE(grid->commitPending());
    EXPECT_EQ(readAll(path)[0][4].toDouble(), 1234.5);
}

// Another program holding the file: with a write lock it may still be read; with an
// exclusive one (a program in the middle of its commit) not even that. Either way the
// user is told which write failed, and the rows stay as they were in the grid.
struct LockedWrite {
    const char* name;
    const char* lock;   // what the other program runs on the file
    const char* action; // "edit", "new" or "delete"
    const char* told;   // the message, before its reason
};

// Found by googletest through the type's namespace; a failing case is then printed by its name
// instead of as raw bytes.
void PrintTo(const LockedWrite& c, std::ostream* out) { *out << c.name; }

class RefusedWrite : public GridTest, public ::testing::WithParamInterface<LockedWrite> {};

TEST_P(RefusedWrite, KeepsTheRowUntilTheLockIsGone)
{
    const LockedWrite& c = GetParam();
    const std::string action = c.action;
    open({{QStringLiteral("s"), QStringLiteral("Ponte"), {}, 10.0, 1.0}});
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &other), SQLITE_OK);
    testsupport::waitBrieflyForLocks(*source);
    ASSERT_EQ(sqlite3_exec(other, c.lock, nullptr, nullptr, nullptr), SQLITE_OK);

    if (action == "delete") {
        view()->selectRow(0);
        QTest::keyClick(view(), Qt::Key_Delete);
    } else {
        const int row = action == "new" ? 1 : 0;
        go(row, 1);
        type(QStringLiteral("Nova"));
        confirm(row, 1, QStringLiteral("Nova"));
        EXPECT_FALSE(grid->commitPending());
    }
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QString::fromUtf8(c.told) + QStringLiteral(":\n"
                                                                     "o arquivo está bloqueado por outro programa; tente de novo em instantes."));
    EXPECT_EQ(shown(0, 1), action == "edit" ? QStringLiteral("Nova") : QStringLiteral("Ponte"));
    if (action == "new") {
        EXPECT_EQ(shown(1, 1), QStringLiteral("Nova"));
    }

    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    if (action == "delete") {
        QTest::keyClick(view(), Qt::Key_Delete);
        EXPECT_TRUE(readAll(path).empty());
    } else {
        EXPECT_TRUE(grid->commitPending());
        const auto rows = readAll(path);
        ASSERT_EQ(rows.size(), action == "new" ? 2u : 1u);
        EXPECT_EQ(rows.back()[2].toString(), QStringLiteral("Nova"));
    }
    EXPECT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
    EXPECT_EQ(testsupport::integrity(path), QStringLiteral("ok"));
}

// Each action has its own opening sentence in told, while the reason after it is the same for both
// kinds of lock. The names become part of the test names, so they must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    GridTest, RefusedWrite,
    ::testing::Values(LockedWrite{"EditUnderAWriteLock", "BEGIN IMMEDIATE", "edit", "Não foi possível gravar as alterações da linha"},
                      LockedWrite{"EditUnderAnExclusiveLock", "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE", "edit",
                                  "Não foi possível gravar as alterações da linha"},
                      LockedWrite{"NewRowUnderAnExclusiveLock", "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE", "new",
                                  "Não foi possível gravar a nova linha"},
                      LockedWrite{"DeleteUnderAnExclusiveLock", "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE", "delete",
                                  "Não foi possível apagar a linha"}),
    [](const ::testing::TestParamInfo<LockedWrite>& row) { return std::string(row.param.name); });

TEST_F(GridTest, DeleteRemovesExactlyTheSelectedRowsAmongIdenticalOnes)
{
    const testsupport::StationRow same{QStringLiteral("s"), QStringLiteral("igual"), {}, 1.0, 1.0};
    open({same, same, same, {QStringLiteral("s"), QStringLiteral("outro"), {}, 2.0, 2.0}});
    const auto before = readAll(path);
    view()->selectRow(1);
    // Select adds to the selection already made and Rows widens the single cell to its whole row,
    // so rows 1 and 3 are deleted together.
    view()->selectionModel()->select(model()->index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keyClick(view(), Qt::Key_Delete);
    const auto after = readAll(path);
    ASSERT_EQ(after.size(), 2u);
    // The rowids are compared because the contents of identical rows could not show which of them
    // went.
    EXPECT_EQ(after[0][0], before[0][0]); // rowids 1 and 3 stay
    EXPECT_EQ(after[1][0], before[2][0]);
    EXPECT_EQ(model()->rowCount(), 3);
}

TEST_F(GridTest, EscapeUndoesTheRowAndANewRowVanishes)
{
    open({{QStringLiteral("s"), QStringLiteral("Ponte"), {}, 10.0, 1.0}});
    // Set through the model, so an edit is pending with no editor open, and a single Escape on the
    // table has to undo the row.
    model()->setData(model()->index(0, 1), QStringLiteral("errado"));
    go(0, 1);
    QTest::keyClick(view(), Qt::Key_Escape);
    // -1 means that no row is pending.
    EXPECT_EQ(model()->pendingRow(), -1);
    EXPECT_EQ(model()->data(model()->index(0, 1)).toString(), QStringLiteral("Ponte"));

    go(1, 0);
    type(QStringLiteral("x"));
    // One typed character is enough to make the new-row line a pending new row.
    ASSERT_TRUE(model()->pendingIsNew());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); // closes the editor
    QTest::keyClick(view(), Qt::Key_Escape);                      // drops the row
    EXPECT_FALSE(model()->pendingIsNew());
    // The set's one row and the new-row line: the abandoned row leaves no gap in the grid, and the
    // file still holds one row.
    EXPECT_EQ(model()->rowCount(), 2);
    EXPECT_EQ(readAll(path).size(), 1u);
}

// A new row the program started and filled (the set name, as OnAddNew does), left by
// the cursor without a key typed, is dropped and the cursor stays usable.
struct BlankRowLeft {
    const char* row;
    int toRow; // -1: the new-row line that follows the started row
};

void PrintTo(const BlankRowLeft& c, std::ostream* out) { *out << c.row; }

class BlankNewRow : public GridTest, public ::testing::WithParamInterface<BlankRowLeft> {};

TEST_P(BlankNewRow, LeftByTheCursorIsDroppedUnwritten)
{
    open({{QStringLiteral("s"), QStringLiteral("Ponte"), {}, 10.0, 1.0}});
    const auto before = readAll(path);
    QObject::connect(grid.get(), &Grid::OnAddNew, grid.get(), [this] {
        grid->setCol(0);
        grid->setText(QStringLiteral("s"));
        grid->setCol(1);
    });
    go(1, 1);
    QTest::keyClick(view(), Qt::Key_F2); // the editor opens: the row is started and named
    ASSERT_TRUE(model()->pendingIsNew());
    ASSERT_EQ(shown(1, 0), QStringLiteral("s"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); // nothing typed
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editing(); }));
    go(GetParam().toRow < 0 ? 2 : GetParam().toRow, 1);
    EXPECT_FALSE(model()->pendingIsNew());
    EXPECT_EQ(model()->rowCount(), 2);
    EXPECT_EQ(readAll(path), before);
    EXPECT_TRUE(fake.told.isEmpty()) << fake.told.join('\n').toStdString();
    EXPECT_TRUE(view()->currentIndex().isValid());

    // A key typed there starts a row again, and that row is written.
    go(model()->newRowLine(), 1);
    type(QStringLiteral("B"));
    ASSERT_TRUE(model()->pendingIsNew());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(grid->commitPending());
    const auto after = readAll(path);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[1][1].toString(), QStringLiteral("s"));
    EXPECT_EQ(after[1][2].toString(), QStringLiteral("B"));
}

INSTANTIATE_TEST_SUITE_P(GridTest, BlankNewRow,
                         ::testing::Values(BlankRowLeft{"UpToAStoredRow", 0}, BlankRowLeft{"DownToTheNewRowLine", -1}),
                         [](const ::testing::TestParamInfo<BlankRowLeft>& row) { return std::string(row.param.row); });

// Every way of leaving the row being edited follows one rule: the row is written; a
// write the file refuses is told once and the row stays; a value its column refused is
// never written and the user goes back to it, told again unless the focus left the grid.
struct LeavingCase {
    const char* row;
    const char* how;       // "another row", "out of the grid", "command", "edit elsewhere", "new row"
    const char* situation; // "good", "locked", "refused"
    const char* toldAfter; // what the leaving tells, or ""
};

void PrintTo(const LeavingCase& c, std::ostream* out) { *out << c.row; }

class LeavingTheRow : public ::testing::TestWithParam<LeavingCase> {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        testsupport::makeStationFile(path, {{QStringLiteral("s"), QStringLiteral("Ponte"), {}, 10.0, 1.0},
                                            {QStringLiteral("s"), QStringLiteral("Barra"), {}, 20.0, 2.0}});
        source.setDatabaseName(path);
        source.setRecordSource(QStringLiteral("s"));
        source.refresh();
        grid = new Grid(source, &window);
        grid->setMessages(fake);
        other = new QLineEdit(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(grid);
        layout->addWidget(other);
        window.resize(500, 400);
        window.show();
        window.activateWindow();
        grid->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::focusWidget() == grid->view(); }));
    }
    void TearDown() override
    {
        if (lock) {
            sqlite3_exec(lock, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(lock);
        }
        QLocale::setDefault(QLocale::c());
    }
    StationModel* model() const { return grid->model(); }

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quelvar.mdb"));
    store::DataSource source;
    testsupport::FakeMessages fake;
    QWidget window;
    Grid* grid = nullptr;
    QLineEdit* other = nullptr;
    sqlite3* lock = nullptr;
};

TEST_P(LeavingTheRow, WritesItOrKeepsItAndTellsWhyOnce)
{
    const LeavingCase& c = GetParam();
    const std::string how = c.how, situation = c.situation;
    const auto before = readAll(path);
    grid->view()->setCurrentIndex(model()->index(0, 1));
    if (situation == "refused") {
        ASSERT_TRUE(model()->setData(model()->index(0, 3), QStringLiteral("abc")));
        ASSERT_TRUE(testsupport::runQueuedWork());
        ASSERT_EQ(fake.told.size(), 1) << "told when it was typed";
    } else {
        ASSERT_TRUE(model()->setData(model()->index(0, 1), QStringLiteral("Ponte Nova")));
    }
    ASSERT_EQ(model()->pendingRow(), 0);
    if (situation == "locked") {
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &lock), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(lock, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    const qsizetype toldBefore = fake.told.size();

    bool left = false;
    if (how == "another row") {
        grid->view()->setCurrentIndex(model()->index(1, 1));
    } else if (how == "out of the grid") {
        other->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::focusWidget() == other; }));
    } else if (how == "command") {
        left = grid->commitPending();
    } else if (how == "edit elsewhere") {
        left = model()->setData(model()->index(1, 2), QStringLiteral("Doce"));
    } else {
        left = model()->startNewRow() >= 0;
    }
    ASSERT_TRUE(testsupport::runQueuedWork()); // the write on leaving the grid, a return to the cell

    const QStringList told = fake.told.mid(toldBefore);
    if (*c.toldAfter) {
        ASSERT_EQ(told.size(), 1) << told.join('\n').toStdString();
        EXPECT_TRUE(told[0].startsWith(QString::fromUtf8(c.toldAfter))) << told[0].toStdString();
    } else {
        EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
    }
    const auto after = readAll(path);
    if (situation == "good") {
        EXPECT_EQ(after[0][2].toString(), QStringLiteral("Ponte Nova"));
        EXPECT_NE(model()->pendingRow(), 0);
        if (how == "command" || how == "edit elsewhere" || how == "new row") {
            EXPECT_TRUE(left);
        }
        return;
    }
    EXPECT_EQ(after, before) << "nothing written";
    EXPECT_EQ(model()->pendingRow(), 0) << "the row stays, with what was typed";
    EXPECT_FALSE(left);
    if (how != "out of the grid") {
        EXPECT_EQ(grid->view()->currentIndex().row(), 0) << "back on the row";
    }
}

const char* const locked = "Não foi possível gravar as alterações da linha:\no arquivo está bloqueado";
const char* const refusedOnLeaving = "A coluna \"Área de drenagem (km²)\" não aceita o valor digitado; corrija-o antes de sair da linha.";
const char* const refusedNamed = "A coluna \"Área de drenagem (km²)\" não aceita o valor \"abc\"; a linha não foi gravada.";

INSTANTIATE_TEST_SUITE_P(
    GridTest, LeavingTheRow,
    ::testing::Values(LeavingCase{"ToAnotherRowWritesIt", "another row", "good", ""},
                      LeavingCase{"OutOfTheGridWritesIt", "out of the grid", "good", ""},
                      LeavingCase{"ForACommandWritesIt", "command", "good", ""},
                      LeavingCase{"ForAnEditElsewhereWritesIt", "edit elsewhere", "good", ""},
                      LeavingCase{"ForANewRowWritesIt", "new row", "good", ""},
                      LeavingCase{"ToAnotherRowLockedTellsOnce", "another row", "locked", locked},
                      LeavingCase{"OutOfTheGridLockedTellsOnce", "out of the grid", "locked", locked},
                      LeavingCase{"ForACommandLockedTellsOnce", "command", "locked", locked},
                      LeavingCase{"ForAnEditElsewhereLockedTellsOnce", "edit elsewhere", "locked", locked},
                      LeavingCase{"ForANewRowLockedTellsOnce", "new row", "locked", locked},
                      LeavingCase{"ToAnotherRowRefusedGoesBack", "another row", "refused", refusedOnLeaving},
                      LeavingCase{"OutOfTheGridRefusedToldAlready", "out of the grid", "refused", ""},
                      LeavingCase{"ForACommandRefusedNamesTheValue", "command", "refused", refusedNamed},
                      LeavingCase{"ForAnEditElsewhereRefusedNamesTheValue", "edit elsewhere", "refused", refusedNamed},
                      LeavingCase{"ForANewRowRefusedNamesTheValue", "new row", "refused", refusedNamed}),
    [](const ::testing::TestParamInfo<LeavingCase>& row) { return std::string(row.param.row); });

} // namespace
