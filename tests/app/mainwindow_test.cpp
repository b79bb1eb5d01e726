// SPDX-License-Identifier: GPL-3.0-or-later
#include "about/frmabout.h"
#include "chart/automation/workbook.h"
#include "app/frmquelvar.h"
#include "store/datasource.h"
#include "ui/grid.h"
#include "ui/stationmodel.h"
#include "app/databasepath.h"
#include "app/filedialogs.h"
#include "support/fakemessages.h"
#include "support/locks.h"
#include "support/mainwindow.h"
#include "support/qtprint.h"
#include "support/stationfile.h"
#include "support/waits.h"
#include "ui/twips.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QScrollBar>
#include <QTimer>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>

using app::frmQuelvar;
using testsupport::readAll;
using testsupport::StationRow;

namespace {

// Drives the main window as a user would, with key presses, clicks and menu actions, and checks
// the outcome in the widgets, in the window's own state and in the station file as a separate
// reader sees it. A typical case calls open() with the rows of a fresh file, sets what questions
// will be answered, picks a set with lookup(), types into the grid and compares. Questions and
// notices land in a fake, where the cases read them back. The temporary folder, window and fake
// belong to one case; the parameterised suites derive from this fixture and hand it to the
// functions in their tables.
class MainWindowTest : public ::testing::Test {
public: // the cases of a table reach the set through it
    // The default locale is global to the process. It has to be in place before a case creates its
    // window, and TearDown() sets it to the C locale so that it does not carry over into later
    // tests.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }
    void TearDown() override
    {
        // The QPointer is null once the window has deleted itself on closing, and deleting null
        // does nothing, so this suits cases that closed the window as well as those that left it
        // open. The window has to go here, before the members are destroyed, because it was given
        // `fake` and works on a file inside `dir`.
        delete window.data();
        QLocale::setDefault(QLocale::c());
    }

    // Writes the file, loads it into a new window and returns with the focus in the name box. A
    // row lists name, posto, rio, area and flow, the order of the grid's columns 0 to 4. The loops
    // that call this once per round must first delete the old window and remove the old file.
    void open(const std::vector<StationRow>& rows)
    {
        testsupport::makeStationFile(path(), rows);
        window = new frmQuelvar;
        // The fake goes in before the file is loaded, so that anything told while loading reaches
        // the test's lists.
        window->setMessages(fake);
        window->loadDatabase(path());
        window->show();
        // QApplication::focusWidget() is null while none of the program's windows is active, and
        // type() and enter() send their keys to it. Hence the waits for the activation and then
        // for the focus before a case goes on.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window)) << "the main window active";
        txtNome()->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::focusWidget() == txtNome(); }))
            << "the focus in the name box";
    }
    // Names the file without creating it: until makeStationFile() has run nothing is there, which
    // the missing-file case relies on.
    QString path() const { return dir.filePath(QStringLiteral("quelvar.mdb")); }
    /// The answer to every question from now on: true for Sim (or leaving without the row).
    void answer(bool yes) { fake.answer = yes; }
    // Looks a set up through the name box, as Enter does for the user. Taking the focus first
    // pulls it out of a cell editor still open in the grid, so a half-typed value is dealt with
    // before the lookup runs. setText() opens no completion list, so Return goes to the box
    // itself.
    void lookup(const QString& name)
    {
        txtNome()->setFocus();
        txtNome()->setText(name);
        QTest::keyClick(txtNome(), Qt::Key_Return);
        // The lookup runs in the key press; what the focus change queued (the grid
        // writing the row it was left on) runs before the test goes on.
        ASSERT_TRUE(testsupport::runQueuedWork());
    }
    /// Types as a user does: each key goes to whatever has the focus.
    void type(const QString& text)
    {
        // The focus is asked for again at each character, because the first key in a grid cell
        // opens an editor and the rest must go there. toLatin1() gives 0 for a character outside
        // Latin-1, so such text cannot be typed this way; lookup() sets it whole instead.
        for (QChar c : text)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }
    /// The cell editor open in the grid, or null.
    QLineEdit* cellEditor() const
    {
        // The name box is a QLineEdit as well, so the type alone does not tell a cell editor: it
        // must also lie inside the grid's view. An editor without the focus is not found.
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        return editor && view()->isAncestorOf(editor) ? editor : nullptr;
    }
    /// Enter in the cell editor: the grid takes its text and closes it.
    void enter()
    {
        // The editor may close only in a later turn of the event loop, hence the wait. Closing it
        // puts the text in the model and no further: the row stays pending until the cursor or the
        // focus leaves it, commitPending() is called, or a command writes it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !cellEditor(); })) << "the cell editor to close";
    }
    /// Waits until the file holds `count` rows, read by a connection of the test's own.
    bool fileHolds(std::size_t count) const
    {
        // Counts the rows of the whole file, not just those of the set shown. Waiting turns the
        // event loop, so a write that was queued gets its chance to run; when the wait times out
        // the result is false.
        return QTest::qWaitFor([&] { return readAll(path()).size() == count; });
    }
    // The window's controls, found by their names.
    QLineEdit* txtNome() const { return testsupport::nameBox(window); }
    ui::Grid* grdQuelvar() const { return testsupport::grid(window); }
    QPushButton* cmdCalcular() const { return testsupport::chartButton(window); }
    QPushButton* cmdCancelar() const { return testsupport::exitButton(window); }
    store::DataSource* Data1() const { return testsupport::dataSource(window); }
    QCompleter* nameCompleter() const { return testsupport::nameCompleter(window); }
    QLabel* lblVantoril() const { return testsupport::control<QLabel>(window, QStringLiteral("lblVantoril")); }
    QLabel* imgLogo() const { return testsupport::control<QLabel>(window, QStringLiteral("imgLogo")); }
    QMenu* mnuAjuda() const { return testsupport::menu(window, QStringLiteral("mnuAjuda")); }
    QAction* mnusobre() const { return testsupport::menuItem(window, QStringLiteral("mnusobre")); }

    ui::StationModel* model() const { return grdQuelvar()->model(); }
    QTableView* view() const { return grdQuelvar()->view(); }
    // Reads the model, not the screen: text still in an open editor does not appear here, and a
    // cell without a value reads as an empty string.
    QString cell(int row, int column) const { return model()->data(model()->index(row, column)).toString(); }

    QTemporaryDir dir;
    // Turns null when the window is deleted, whoever deletes it. Cases that close the window use
    // isNull() to see that it is really gone.
    QPointer<frmQuelvar> window;
    testsupport::FakeMessages fake;
    // These two are the fake's own lists under shorter names, not copies. They keep growing over a
    // case, so a step that counts messages or questions clears them first.
    QStringList& messages = fake.told;
    QStringList& asked = fake.asked;
};

TEST_F(MainWindowTest, OpensWithTheEmptyNameSetAndTheChartButtonDisabled)
{
    open({{QStringLiteral(""), QStringLiteral("sem nome"), {}, 1.0, 1.0}, {QStringLiteral("x"), QStringLiteral("outro"), {}, 1.0, 1.0}});
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quelvar das Vazões Extremas"));
    EXPECT_FALSE(cmdCalcular()->isEnabled());
    // One row of the two in the file: a window just opened shows the set of the empty name, not
    // everything.
    EXPECT_EQ(Data1()->recordCount(), 1);
    EXPECT_EQ(cell(0, 1), QStringLiteral("sem nome"));
    EXPECT_TRUE(window->VarNome().isEmpty());
    EXPECT_EQ(window->gravado(), frmQuelvar::Answer::NotAsked);
    EXPECT_EQ(QApplication::focusWidget(), txtNome());
    EXPECT_EQ(mnuAjuda()->title(), QStringLiteral("&Ajuda"));
    EXPECT_EQ(mnusobre()->text(), QStringLiteral("&Sobre"));
}

// Compares the controls with one table twice, as opened and after the window has grown by 200 by
// 150 pixels. A layout that stretched or moved them could pass the first round but not the second.
TEST_F(MainWindowTest, ControlsSitAtTheirPlacesAndStayThere)
{
    open({});
    struct Expected {
        QWidget* widget;
        int left, top, width, height;
    };
    // The figures are left, top, width and height in twips; twipsRect() turns them into the pixels
    // geometry() reports.
    const Expected expected[] = {
        {txtNome(), 240, 600, 2895, 285},
        {grdQuelvar(), 600, 1320, 6135, 2055},
        {cmdCalcular(), 1920, 3960, 1215, 495},
        {imgLogo(), 6390, 225, 660, 675},
    };
    for (const Expected& e : expected)
        EXPECT_EQ(e.widget->geometry(), ui::twipsRect(e.left, e.top, e.width, e.height)) << e.widget->metaObject()->className();
    // The central widget is measured rather than the window, whose height also takes in the menu
    // bar.
    EXPECT_EQ(window->centralWidget()->size(), QSize(ui::twips(7380), ui::twips(4695)));
    EXPECT_EQ(cmdCalcular()->text(), QStringLiteral("&Exibir Gráfico"));
    EXPECT_EQ(lblVantoril()->font().family(), QStringLiteral("Liberation Sans"));
    EXPECT_TRUE(lblVantoril()->font().bold());

    const QSize larger(window->width() + 200, window->height() + 150);
    window->resize(larger);
    // The window system may apply a resize later, and the geometry is worth comparing only once
    // the new size has arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->size() == larger; })) << "the window resized";
    for (const Expected& e : expected)
        EXPECT_EQ(e.widget->geometry(), ui::twipsRect(e.left, e.top, e.width, e.height))
            << e.widget->metaObject()->className() << " after the resize";
}

TEST_F(MainWindowTest, TabGoesRoundTheControlsSkippingTheDisabledButton)
{
    open({});
    // The ring closes on its start, so order[0] is only where the focus begins, and three presses
    // of Tab, i = 1 to 3, visit the grid, the exit button and the name box again. It also shows
    // that Tab in the grid leaves it instead of moving from cell to cell.
    QWidget* order[] = {txtNome(), grdQuelvar()->view(), cmdCancelar(), txtNome()};
    txtNome()->setFocus();
    for (int i = 1; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), order[i]) << i;
    }
    // Once enabled, the chart button takes its place after the exit button, where the first round
    // went straight to the name box.
    cmdCalcular()->setEnabled(true);
    cmdCancelar()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), cmdCalcular());
}

TEST_F(MainWindowTest, FoundSetShowsItsRowsWithTheCursorInPosto)
{
    open({{QStringLiteral("rio doce"), QStringLiteral("a"), {}, 1.0, 1.0}, {QStringLiteral("rio doce"), QStringLiteral("b"), {}, 2.0, 2.0},
          {QStringLiteral("outro"), QStringLiteral("c"), {}, 3.0, 3.0}});
    // No question is expected here. Were one asked, No would clear the name box, and the check of
    // its text would fail along with the one on `asked`.
    answer(false);
    lookup(QStringLiteral("Rio Doce"));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(window->VarNome(), QStringLiteral("rio doce"));
    EXPECT_EQ(txtNome()->text(), QStringLiteral("Rio Doce")); // the box keeps what was typed
    EXPECT_EQ(Data1()->recordCount(), 2);
    EXPECT_EQ(view()->currentIndex().column(), 1);
    EXPECT_EQ(QApplication::focusWidget(), view());
    EXPECT_TRUE(cmdCalcular()->isEnabled());
}

TEST_F(MainWindowTest, UnknownSetAnsweredNoClearsTheBoxAndKeepsTheButton)
{
    open({{QStringLiteral("a"), QStringLiteral("a"), {}, 1.0, 1.0}});
    answer(false);
    lookup(QStringLiteral("nova"));
    // The next line reads asked[0], so a wrong count has to end the case here instead of reading
    // past the list.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], QStringLiteral("Quelvar não encontrada. Incluir?"));
    EXPECT_EQ(fake.titles, QStringList{QStringLiteral("Alerta")});
    EXPECT_EQ(window->gravado(), frmQuelvar::Answer::No);
    EXPECT_TRUE(txtNome()->text().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), txtNome());
    EXPECT_FALSE(cmdCalcular()->isEnabled()); // as it was
    EXPECT_EQ(model()->rowCount(), 1);               // only the new-row line

    lookup(QStringLiteral("a")); // a found set enables it...
    EXPECT_TRUE(cmdCalcular()->isEnabled());
    lookup(QStringLiteral("outra"));
    EXPECT_TRUE(cmdCalcular()->isEnabled()); // ...and a declined one leaves it so
    EXPECT_EQ(readAll(path()).size(), 1u);
}

// Follows a new set from the answer Sim to the file: the first row is written when the cursor
// moves off it, the second by commitPending(), and a last lookup finds both without asking.
TEST_F(MainWindowTest, UnknownSetAnsweredYesStartsARowWithTheLowerCasedName)
{
    open({});
    answer(true);
    lookup(QStringLiteral(" ÁGUA Clara "));
    EXPECT_EQ(window->gravado(), frmQuelvar::Answer::Yes);
    EXPECT_EQ(window->VarNome(), QStringLiteral(" água clara ")); // lower-cased, not trimmed
    EXPECT_TRUE(model()->pendingIsNew());
    EXPECT_EQ(cell(0, 0), QStringLiteral(" água clara "));
    // The program fills in column 0, the name, and leaves the cursor in column 1, so the user's
    // first key goes to posto.
    EXPECT_EQ(view()->currentIndex(), model()->index(0, 1));
    EXPECT_EQ(QApplication::focusWidget(), view());
    EXPECT_TRUE(cmdCalcular()->isEnabled());

    type(QStringLiteral("Ponte"));
    enter();
    EXPECT_EQ(cell(0, 1), QStringLiteral("Ponte"));
    // Every further row begins with the set name, the cursor in posto.
    view()->setCurrentIndex(model()->index(1, 3));
    ASSERT_TRUE(fileHolds(1)) << "the first row written as the cursor left it";
    // The cursor stands in column 3 of the blank line, yet the text is expected in column 1:
    // starting a row moves the cursor to posto before the key is taken. The check that cell (1, 3)
    // is empty shows that nothing was left behind there.
    type(QStringLiteral("Barra"));
    enter();
    EXPECT_EQ(cell(1, 0), QStringLiteral(" água clara "));
    EXPECT_EQ(cell(1, 1), QStringLiteral("Barra"));
    EXPECT_TRUE(cell(1, 3).isEmpty());
    // After Enter the second row is still only in the model. commitPending() writes it without the
    // cursor having to move, and its result says whether the write went through.
    ASSERT_TRUE(grdQuelvar()->commitPending());
    const auto rows = readAll(path());
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& r : rows)
        EXPECT_EQ(r[1].toString(), QStringLiteral(" água clara "));
    EXPECT_EQ(rows[0][2].toString(), QStringLiteral("Ponte"));
    EXPECT_EQ(rows[1][2].toString(), QStringLiteral("Barra"));

    // The same name in other letter case is the same set.
    answer(false);
    // The question of the first lookup is still in the list; without this the check for no
    // question would see the old one.
    asked.clear();
    lookup(QStringLiteral(" Água CLARA "));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(Data1()->recordCount(), 2);
}

// Names holding quotes must be compared as plain values. Pasted into the query text, the third
// name would become a condition true for each row; a count of 1 out of three rows shows that it
// did not. The accent and the apostrophe matter too: "d'água" must not bring up "dágua".
TEST_F(MainWindowTest, NamesWithQuotesAndSpacesAreSetsLikeAnyOther)
{
    open({{QStringLiteral("d'água"), QStringLiteral("a"), {}, 1.0, 1.0}, {QStringLiteral("dágua"), QStringLiteral("b"), {}, 1.0, 1.0},
          {QStringLiteral("x\" or \"1\"=\"1"), QStringLiteral("c"), {}, 1.0, 1.0}});
    answer(true);
    lookup(QStringLiteral("D'Água"));
    EXPECT_EQ(Data1()->recordCount(), 1);
    EXPECT_EQ(cell(0, 1), QStringLiteral("a"));
    lookup(QStringLiteral("X\" OR \"1\"=\"1"));
    EXPECT_EQ(Data1()->recordCount(), 1);
    EXPECT_EQ(cell(0, 1), QStringLiteral("c"));
    lookup(QStringLiteral("d'água ")); // a trailing space makes another set
    // The list covers all three lookups, so a single question means that the first two names were
    // found and only the one with the trailing space was not.
    EXPECT_EQ(asked, QStringList{QStringLiteral("Quelvar não encontrada. Incluir?")});
    EXPECT_EQ(cell(0, 0), QStringLiteral("d'água "));
}

TEST_F(MainWindowTest, RowsStartedBeforeAnyLookupGetTheEmptyName)
{
    open({});
    view()->setFocus();
    // Column 2 is chosen on purpose: the key typed next has to move to column 1 before the editor
    // opens.
    view()->setCurrentIndex(model()->index(0, 2));
    type(QStringLiteral("P"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return cellEditor() != nullptr; })) << "the cell editor open on the key";
    EXPECT_EQ(view()->currentIndex().column(), 1); // the key landed in posto
    EXPECT_EQ(cell(0, 1), QString());             // still in the editor
    enter();
    EXPECT_EQ(cell(0, 1), QStringLiteral("P"));
    ASSERT_TRUE(grdQuelvar()->commitPending());
    const auto rows = readAll(path());
    ASSERT_EQ(rows.size(), 1u);
    // The variants are compared, not their text, because toString() returns an empty string for an
    // invalid variant as well, and a row without a name would then look like one with an empty
    // name.
    EXPECT_EQ(rows[0][1], QVariant(QStringLiteral(""))); // an empty text, so the empty-name set finds it
    Data1()->refresh();
    EXPECT_EQ(Data1()->recordCount(), 1);
}

TEST_F(MainWindowTest, APendingRowSurvivesALookup)
{
    open({{QStringLiteral("a"), QStringLiteral("velho"), {}, 1.0, 1.0}});
    answer(false);
    lookup(QStringLiteral("a"));
    // An edit still open in its cell is written before the grid shows the other set.
    view()->setCurrentIndex(model()->index(0, 1));
    // F2 opens the editor on the cell's present text. It is left open, without enter(), so that
    // the lookup itself has to bring the edit home.
    QTest::keyClick(view(), Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("novo"));
    lookup(QStringLiteral("b"));
    EXPECT_EQ(readAll(path())[0][2].toString(), QStringLiteral("novo"));
    EXPECT_TRUE(messages.isEmpty());

    // A row that cannot be written stops the lookup and stays as typed.
    lookup(QStringLiteral("a"));
    // setData() goes round the cell editor, which would have refused the text on entry with a
    // message of its own. This way the bad value sits in the pending row, and the refusal comes
    // from the attempt to write the row.
    model()->setData(model()->index(0, 3), QStringLiteral("muito"));
    messages.clear();
    lookup(QStringLiteral("b"));
    EXPECT_EQ(messages, QStringList{QStringLiteral("A coluna \"Área de drenagem (km²)\" não aceita o valor \"muito\"; a linha não foi gravada.")}) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(window->VarNome(), QStringLiteral("a"));
    // pendingRow() gives the line that is not yet written, and a negative number when there is
    // none. Still 0 here means that the user can go on correcting the same row.
    EXPECT_EQ(model()->pendingRow(), 0);
    EXPECT_EQ(cell(0, 3), QStringLiteral("muito"));
}

TEST_F(MainWindowTest, OpensTheFileBesideTheProgramWhateverTheWorkingFolder)
{
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("quelvar.mdb"));
    // This file goes into the folder of the test program itself, not the temporary one, so a file
    // already there must stop the case before it is overwritten.
    ASSERT_FALSE(QFileInfo::exists(beside)) << "leftover " << beside.toStdString();
    testsupport::makeStationFile(beside, {{QStringLiteral(""), QStringLiteral("ao lado"), {}, 1.0, 1.0}});
    // A second file of the same name waits in the working folder with a different posto. Whichever
    // of the two is opened shows in cell (0, 1).
    testsupport::makeStationFile(path(), {{QStringLiteral(""), QStringLiteral("na pasta atual"), {}, 1.0, 1.0}});
    const QString before = QDir::currentPath();
    QDir::setCurrent(dir.path());
    window = new frmQuelvar;
    // The path the program takes when no file is named on its command line.
    EXPECT_NO_THROW(window->loadDatabase(app::chooseDatabasePath(QString(), QCoreApplication::applicationDirPath(),
                                                                 dir.filePath(QStringLiteral("usuario")))));
    // The working folder is global to the process, and this one is deleted along with `dir`, so it
    // is set back right after the load and before any check.
    QDir::setCurrent(before);
    // The same file can be spelled in several ways, through links for example; the canonical paths
    // make the comparison one of files and not of text.
    EXPECT_EQ(QFileInfo(Data1()->databaseName()).canonicalFilePath(), QFileInfo(beside).canonicalFilePath());
    EXPECT_EQ(cell(0, 1), QStringLiteral("ao lado"));
    // The window has the file open, so it goes first. The file then has to be removed by hand,
    // since it lies outside the temporary folder and would stop the next run at the check for a
    // leftover.
    delete window.data();
    QFile::remove(beside);
}

TEST_F(MainWindowTest, AMissingFileIsAnErrorAndIsNotCreated)
{
    window = new frmQuelvar;
    EXPECT_THROW(window->loadDatabase(path()), store::DataError);
    // SQLite's plain open creates a file that is absent, so the exception alone would not show
    // that nothing was left on the disk.
    EXPECT_FALSE(QFileInfo::exists(path()));
}

/// Runs the application's event loop as the program does, `action` first; returns
/// exec()'s result, or 99 when the loop was still running after `seconds`.
int runProgram(const std::function<void()>& action, int seconds = 5)
{
    // A timer of zero fires only once the loop below is turning. That matters because a quit
    // requested before exec() starts has no effect, and the loop would then run on until the
    // watchdog ends it.
    QTimer::singleShot(0, action);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // A program that fails to end gives 99 instead of 0, so the caller's comparison fails and the
    // test run is not held up. The watchdog is a local object and dies on return, so it cannot end
    // a loop started later.
    QObject::connect(&watchdog, &QTimer::timeout, &watchdog, [] { QCoreApplication::exit(99); });
    watchdog.start(seconds * 1000);
    return QApplication::exec();
}

TEST_F(MainWindowTest, SairEndsTheProgramAndKeepsEveryRow)
{
    open({});
    answer(true);
    lookup(QStringLiteral("novo"));
    type(QStringLiteral("Ponte"));
    enter();
    // The row has been entered but not committed, so it is leaving that has to write it. The click
    // runs inside a real event loop, because the result 0 is what shows that closing the window
    // ends the program.
    EXPECT_EQ(runProgram([this] { QTest::mouseClick(cmdCancelar(), Qt::LeftButton); }), 0);
    EXPECT_TRUE(window.isNull());
    const auto rows = readAll(path());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][2].toString(), QStringLiteral("Ponte"));
}

// A new row the user typed nothing into holds only the set name the program put in:
// it is dropped, not written as a blank station that every later lookup would find.
struct LeftEmpty {
    // Names the case in the test's name and in failure output.
    const char* row;
    const char* name; // typed in the name box before Enter and Sim
    // Carries out the step by which the user goes away from the untouched row. It takes the
    // fixture as an argument because the table is built before any test object exists.
    std::function<void(MainWindowTest&)> leave;
};

// GoogleTest finds this by its argument type and uses it to show the parameter; otherwise it would
// print the raw bytes of the struct.
void PrintTo(const LeftEmpty& c, std::ostream* out) { *out << c.row; }

// MainWindowTest is already a ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class NewRowLeftEmpty : public MainWindowTest, public ::testing::WithParamInterface<LeftEmpty> {};

TEST_P(NewRowLeftEmpty, IsNotWritten)
{
    const LeftEmpty& c = GetParam();
    open({{QStringLiteral("velha"), QStringLiteral("p"), {}, 7.0, 1.0}});
    // The whole content is kept, not a count, so that a changed or replaced row shows up as well
    // as an added one.
    const auto before = readAll(path());
    answer(true);
    lookup(QString::fromUtf8(c.name));
    // Without a new row begun by Sim, the comparison with the old content would hold and prove
    // nothing.
    ASSERT_TRUE(model()->pendingIsNew());
    ASSERT_EQ(cell(0, 0), QString::fromUtf8(c.name));
    messages.clear();
    c.leave(*this);
    EXPECT_EQ(readAll(path()), before);
    // After Sair the window is gone and only the file can be judged. The steps that keep the
    // window go on to show that the set is still unknown: its lookup asks again.
    if (window.isNull())
        return;
    EXPECT_FALSE(model()->pendingIsNew());
    // The set still does not exist.
    answer(false);
    asked.clear();
    lookup(QString::fromUtf8(c.name));
    EXPECT_EQ(asked, QStringList{QStringLiteral("Quelvar não encontrada. Incluir?")});
    EXPECT_EQ(readAll(path()), before);
}

// Leaves by the exit button: the program has to end by itself with 0, and dropping the blank row
// is not worth a message.
const auto clickSair = [](MainWindowTest& test) {
    EXPECT_EQ(runProgram([&test] { QTest::mouseClick(test.cmdCancelar(), Qt::LeftButton); }), 0);
    EXPECT_TRUE(test.window.isNull());
    EXPECT_TRUE(test.messages.isEmpty()) << test.messages.join('\n').toStdString();
};
const auto clickChart = [](MainWindowTest& test) {
    int books = 0;
    // The sink receives the workbook that the click builds. The comparison adds 1 for a real
    // workbook and 0 for null, so the total counts the workbooks handed on.
    test.window->setWorkbookSink([&books](std::shared_ptr<chart::Workbook> book, const QString&) { books += book != nullptr; });
    QTest::mouseClick(test.cmdCalcular(), Qt::LeftButton);
    ASSERT_TRUE(testsupport::runQueuedWork());
    EXPECT_EQ(books, 1); // of an empty set, which says why it has no chart
};
// Looks up a set that has one row. The count of 1 shows that the lookup went through although a
// new row was still open.
const auto lookUpAnother = [](MainWindowTest& test) {
    test.answer(false);
    test.lookup(QStringLiteral("velha"));
    EXPECT_EQ(test.Data1()->recordCount(), 1);
    EXPECT_TRUE(test.messages.isEmpty()) << test.messages.join('\n').toStdString();
};

// The empty name has entries of its own, because a row holding only an empty text has to be told
// from one the user began to fill. The last argument builds the test names from the `row` field,
// so these must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    MainWindowTest, NewRowLeftEmpty,
    ::testing::Values(LeftEmpty{"Sair", "sem linhas", clickSair}, LeftEmpty{"ExibirGrafico", "sem linhas", clickChart},
                      LeftEmpty{"AnotherLookup", "sem linhas", lookUpAnother},
                      LeftEmpty{"EmptyNameThenSair", "", clickSair},
                      LeftEmpty{"EmptyNameThenAnotherLookup", "", lookUpAnother}),
    [](const ::testing::TestParamInfo<LeftEmpty>& row) { return std::string(row.param.row); });

// The counterpart of the cases above: the same empty-named row begun by Sim, but with a posto
// typed into it, has to reach the file.
TEST_F(MainWindowTest, TheEmptyNameSetBegunWithSimIsWrittenOnceARowIsTyped)
{
    open({});
    answer(true);
    lookup(QString());
    ASSERT_TRUE(model()->pendingIsNew());
    type(QStringLiteral("Ponte"));
    enter();
    ASSERT_TRUE(grdQuelvar()->commitPending());
    const auto rows = readAll(path());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1], QVariant(QStringLiteral("")));
    EXPECT_EQ(rows[0][2].toString(), QStringLiteral("Ponte"));
}

/// The postos of the "Dados" sheet of a workbook, by row.
QStringList chartedAreas(const chart::Workbook& book)
{
    QStringList areas;
    for (const auto& sheet : book.sheets()) {
        // Sheets of other kinds give null in this cast and are passed over, as are worksheets with
        // another name.
        const auto data = std::dynamic_pointer_cast<const chart::Worksheet>(sheet);
        if (!data || data->Name() != QStringLiteral("Dados"))
            continue;
        for (const auto& [at, value] : data->cells()) {
            // The key is row and column. Reading begins at row 2 of the first column, so a set of
            // three stations yields the cells of rows 2, 3 and 4, in the order cells() gives them.
            if (at.first >= 2 && at.second == 1)
                areas << value.toString();
        }
    }
    return areas;
}

// A way to arrive at a set without rows. The test runs `reach` after open() and after
// answer(false), so an entry that needs Sim has to set that answer itself.
struct SetReached {
    const char* row;
    std::function<void(MainWindowTest&)> reach; // leaves the grid on an empty set
};

class MainWindowNewSet : public MainWindowTest, public ::testing::WithParamInterface<SetReached> {};

// Fills an empty set with three rows, one after another, and charts it without a new lookup. The
// chart must hold these three areas and nothing else; the area 7 of "velha" would give away a row
// of another set or one already deleted.
TEST_P(MainWindowNewSet, ASetTypedJustNowChartsExactlyItsRows)
{
    open({{QStringLiteral("velha"), QStringLiteral("p"), {}, 7.0, 1.0}});
    answer(false);
    GetParam().reach(*this);
    // After Sim a new row is already open in the grid, but it does not count as a record while it
    // is not in the file, so 0 holds for all three ways of getting here.
    ASSERT_EQ(Data1()->recordCount(), 0);
    const QString set = window->VarNome();
    // Counts the rows in the file that carry the set's name. In each round the count has to rise
    // by one before the next row is begun.
    const auto typedRows = [&] {
        int typed = 0;
        for (const auto& row : readAll(path()))
            typed += row[1].toString() == set;
        return typed;
    };
    for (const char* area : {"100", "400", "900"}) {
        const int before = typedRows();
        view()->setFocus();
        if (!model()->pendingIsNew()) // after Sim, a row is started with the cursor in Posto
            view()->setCurrentIndex(model()->index(model()->newRowLine(), 1));
        // The posto comes first because typing it starts the row, or fills the one Sim has begun.
        // Only then is there a pending row for the two setData() calls, which put the area in
        // column 3 and the flow in column 4.
        type(QStringLiteral("P"));
        enter();
        model()->setData(model()->index(model()->pendingRow(), 3), QString::fromLatin1(area));
        model()->setData(model()->index(model()->pendingRow(), 4), QStringLiteral("5"));
        // Moving to the blank line below is what sends the row to the file; the wait that follows
        // sees it arrive.
        view()->setCurrentIndex(model()->index(model()->newRowLine(), 1));
        ASSERT_TRUE(QTest::qWaitFor([&] { return typedRows() == before + 1; }))
            << "the row of area " << area << " written as the cursor left it";
    }
    ASSERT_EQ(typedRows(), 3);
    std::shared_ptr<chart::Workbook> charted;
    window->setWorkbookSink([&](std::shared_ptr<chart::Workbook> book, const QString&) { charted = book; });
    // In the case that starts on the empty name no lookup has enabled the button, so it is enabled
    // here to give the three cases the same start.
    cmdCalcular()->setEnabled(true);
    window->cmdCalcular_Click();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    ASSERT_NE(charted, nullptr);
    EXPECT_EQ(chartedAreas(*charted), (QStringList{"100", "400", "900"}));
    EXPECT_EQ(window->VarNome(), set);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, MainWindowNewSet,
    ::testing::Values(SetReached{"NewSetAfterSim", [](MainWindowTest& test) { test.answer(true); test.lookup(QStringLiteral("nova")); }},
                      SetReached{"EmptyNameSetAtStart", [](MainWindowTest&) {}},
                      SetReached{"SetEmptiedWithDel", [](MainWindowTest& test) {
                                     test.lookup(QStringLiteral("velha"));
                                     test.view()->selectRow(0);
                                     QTest::keyClick(test.view(), Qt::Key_Delete);
                                     ASSERT_TRUE(test.fileHolds(0)) << "the row deleted from the file";
                                 }}),
    [](const ::testing::TestParamInfo<SetReached>& row) { return std::string(row.param.row); });

TEST_F(MainWindowTest, AFailedLookupLeavesTheSetTheGridAndTheButtonAsTheyWere)
{
    open({{QStringLiteral("a"), QStringLiteral("p"), {}, 1.0, 1.0}, {QStringLiteral("b"), QStringLiteral("q"), {}, 2.0, 2.0}});
    answer(false);
    lookup(QStringLiteral("a"));
    ASSERT_TRUE(cmdCalcular()->isEnabled());

    // Another program holds the file locked: the set query is refused.
    sqlite3* other = nullptr;
    // A second connection plays the other program. SQLite keeps its locks per connection, so it
    // makes no difference that both are in one process.
    ASSERT_EQ(sqlite3_open(path().toUtf8().constData(), &other), SQLITE_OK);
    testsupport::waitBrieflyForLocks(*Data1());
    // BEGIN EXCLUSIVE takes the lock at once, where a plain BEGIN would wait for the first
    // statement. In the exclusive locking mode the connection holds on to its locks even after
    // ROLLBACK, so it is closing it that frees the file for the reads and writes further down.
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    lookup(QStringLiteral("b"));
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QStringLiteral("Não foi possível ler o conjunto \"b\":\no arquivo está bloqueado por outro programa; tente de novo em instantes.")) << messages[0].toStdString();
    EXPECT_EQ(window->VarNome(), QStringLiteral("a"));
    // The window's name and the data source's must agree. If only one had moved on to "b", the row
    // typed below could be stored in a set the user does not see.
    EXPECT_EQ(Data1()->recordSource(), QStringLiteral("a"));
    EXPECT_EQ(cell(0, 1), QStringLiteral("p"));
    EXPECT_TRUE(cmdCalcular()->isEnabled());
    EXPECT_TRUE(asked.isEmpty());

    // A row typed next belongs to the set the grid shows.
    view()->setFocus();
    view()->setCurrentIndex(model()->index(model()->newRowLine(), 1));
    type(QStringLiteral("N"));
    enter();
    ASSERT_TRUE(grdQuelvar()->commitPending());
    const auto rows = readAll(path());
    ASSERT_EQ(rows.size(), 3u);
    // The new row is the third in the file. Its name is "a", the set on the screen, and not "b",
    // the one that was refused.
    EXPECT_EQ(rows[2][1].toString(), QStringLiteral("a"));
}

/// Asks for the file of an export: the path the test chose.
class ExportTo : public app::FileDialogs {
public:
    explicit ExportTo(QString path) : m_path(std::move(path)) {}
    // These three answer with an empty path; the export uses saveCsv() alone.
    QString openDatabase(QWidget*, const QString&) override { return {}; }
    QString newDatabase(QWidget*, const QString&) override { return {}; }
    QString openCsv(QWidget*, const QString&) override { return {}; }
    QString saveCsv(QWidget*, const QString& suggested) override
    {
        // Keeps only the file name of the suggestion, without its folder, because the case
        // compares that name with the set's.
        suggestedName = QFileInfo(suggested).fileName();
        return m_path;
    }
    QString suggestedName;

private:
    QString m_path;
};

// A lookup the file refuses changes nothing: whatever comes next still names the set
// the grid shows, and the one looked up is not named anywhere.
TEST_F(MainWindowTest, AfterAFailedLookupTheNextExportNamesTheSetShown)
{
    struct Case {
        const char* name;
        // Makes one kind of export and returns the set name found in its result. Each entry has to
        // give "a", the set shown, although "b" was looked up last.
        std::function<QString(MainWindowTest&)> named; // the set the export names
    };
    const Case cases[] = {
        {"the chart's window title",
         [](MainWindowTest& test) {
             // The windows already there are noted before the click, so that only what the click
             // opens is counted and later deleted.
             const QList<QWidget*> before = QApplication::topLevelWidgets();
             QTest::mouseClick(test.cmdCalcular(), Qt::LeftButton);
             QString title;
             QList<QPointer<QWidget>> shown; // deleting one may delete others of the list
             for (QWidget* w : QApplication::topLevelWidgets()) {
                 // A window with a parent belongs to another one and hidden ones are not seen by
                 // the user; what is left is the chart's own window.
                 if (!before.contains(w) && w->isVisible() && !w->parentWidget()) {
                     title = w->windowTitle();
                     shown << w;
                 }
             }
             EXPECT_EQ(shown.size(), 1);
             // The chart's window does not belong to the main window, so it is deleted here or it
             // would still be open in the next round. A pointer whose widget went along with an
             // earlier one is null by now, and deleting null does nothing.
             for (const QPointer<QWidget>& w : shown)
                 delete w.data();
             return title;
         }},
        {"the chart handed on",
         [](MainWindowTest& test) {
             QString named;
             test.window->setWorkbookSink([&named](std::shared_ptr<chart::Workbook>, const QString& set) { named = set; });
             QTest::mouseClick(test.cmdCalcular(), Qt::LeftButton);
             return named;
         }},
        {"the CSV export",
         [](MainWindowTest& test) {
             const QString csv = test.dir.filePath(QStringLiteral("saida.csv"));
             ExportTo dialogs(csv);
             test.window->setFileDialogs(dialogs);
             // The export's own message is counted below, so whatever was told before it has to
             // go.
             test.messages.clear();
             test.window->mnuExportar_Click();
             QFile file(csv);
             EXPECT_TRUE(file.open(QIODevice::ReadOnly));
             const QString text = QString::fromUtf8(file.readAll());
             EXPECT_TRUE(text.contains(QStringLiteral("p2"))) << text.toStdString(); // the rows of the set shown
             EXPECT_FALSE(text.contains(QStringLiteral("q2"))) << text.toStdString();
             EXPECT_EQ(test.messages.size(), 1);
             EXPECT_TRUE(!test.messages.isEmpty() && test.messages[0].contains(QStringLiteral("do conjunto \"a\"")))
                 << test.messages.join('\n').toStdString();
             // Takes off the extension: "a.csv" less its last 4 characters is "a".
             return dialogs.suggestedName.chopped(4); // the name of the file it offers
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp() and TearDown() do not run between rounds, so each round clears up after the
        // last. The window goes before the file it has open, and open() then builds both anew.
        delete window.data();
        QFile::remove(path());
        messages.clear();
        // Each set has two rows, and the second postos, "p2" and "q2", appear nowhere else, so the
        // text of the CSV file shows which set was written.
        open({{QStringLiteral("a"), QStringLiteral("p"), {}, 100.0, 5.0}, {QStringLiteral("a"), QStringLiteral("p2"), {}, 400.0, 9.0},
              {QStringLiteral("b"), QStringLiteral("q"), {}, 100.0, 2.0}, {QStringLiteral("b"), QStringLiteral("q2"), {}, 400.0, 3.0}});
        answer(false);
        lookup(QStringLiteral("a"));
        ASSERT_TRUE(cmdCalcular()->isEnabled());

        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(path().toUtf8().constData(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        lookup(QStringLiteral("b"));
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        ASSERT_EQ(messages.size(), 1) << "the refusal told";
        // The refusal has been counted; the entry called next may count its own messages from
        // zero.
        messages.clear();

        EXPECT_EQ(window->VarNome(), QStringLiteral("a"));
        EXPECT_EQ(c.named(*this), QStringLiteral("a"));
    }
}

// A name with an accent is looked up twice when the file has no set of it: as typed, and
// with its accents apart from the letters, as another program may have stored it. When
// the file refuses a later read of the lookup, the grid goes back to the set it showed.
TEST_F(MainWindowTest, ALookupRefusedHalfWayGoesBackToTheSetShown)
{
    struct Case {
        const char* name;
        int refused; // which of the lookup's set queries the file refuses
    };
    const Case cases[] = {
        {"the form apart", 2},
        {"the typed form, read again", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delete window.data();
        QFile::remove(path());
        messages.clear();
        // "água" and its form apart, "a\u0301gua", are both sets the file does not have.
        open({{QStringLiteral("a"), QStringLiteral("p"), {}, 100.0, 5.0}, {QStringLiteral("b"), QStringLiteral("q"), {}, 100.0, 2.0}});
        answer(false);
        lookup(QStringLiteral("a"));
        ASSERT_TRUE(cmdCalcular()->isEnabled());

        // The reading connection interrupts the chosen set query as it starts.
        struct Refusal {
            // Counts the set queries begun since the hooks were put in place. `refused` is the
            // number of the one to stop, and `now` is true from the start of that query until
            // another set query begins.
            int setQueries = 0;
            int refused = 0;
            bool now = false;
        } refusal{0, c.refused, false};
        // The refusal has to hit the window's own connection in the middle of a lookup. A lock
        // held by another program would stop the first query already, which is the case tested
        // further up.
        sqlite3* db = Data1()->handle();
        ASSERT_NE(db, nullptr);
        // Two hooks work together. The trace callback runs as a statement starts and decides
        // whether it is the chosen one; the progress handler runs during the statement, and a
        // result other than 0 makes SQLite break it off as interrupted. With `refused` at 2, the
        // first set query leaves `now` false, the second makes it true, and a third would make it
        // false again.
        sqlite3_trace_v2(
            db, SQLITE_TRACE_STMT,
            [](unsigned, void* context, void* statement, void*) {
                auto* r = static_cast<Refusal*>(context);
                const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
                // sqlite3_sql() returns the text with its question mark unfilled, so the match
                // does not depend on the name looked up. It does depend on the wording of the
                // query: if that changes, setQueries stays 0 and the ASSERT_GE below fails.
                if (sql && std::string(sql).find("FROM quelvar WHERE nome = ?") != std::string::npos)
                    r->now = ++r->setQueries == r->refused;
                return 0;
            },
            &refusal);
        // The 1 asks for a call at about every step of the statement, so even a query over two
        // rows is caught before it finishes.
        sqlite3_progress_handler(db, 1, [](void* context) { return static_cast<Refusal*>(context)->now ? 1 : 0; }, &refusal);
        lookup(QStringLiteral("Água"));
        // Both hooks hold the address of `refusal`, a local of this round. They must be off before
        // it goes out of scope and before the checks run queries of their own.
        sqlite3_progress_handler(db, 0, nullptr, nullptr);
        sqlite3_trace_v2(db, 0, nullptr, nullptr);

        // Shows that the lookup got as far as the query to be refused; otherwise the checks below
        // would pass on a lookup that was never broken off.
        ASSERT_GE(refusal.setQueries, c.refused);
        EXPECT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
        EXPECT_TRUE(asked.isEmpty()) << asked.join('\n').toStdString();
        EXPECT_EQ(window->VarNome(), QStringLiteral("a"));
        EXPECT_EQ(Data1()->recordCount(), 1);
        EXPECT_EQ(cell(0, 1), QStringLiteral("p"));
        EXPECT_TRUE(cmdCalcular()->isEnabled());
        QString charted;
        window->setWorkbookSink([&charted](std::shared_ptr<chart::Workbook>, const QString& set) { charted = set; });
        window->cmdCalcular_Click();
        EXPECT_EQ(charted, QStringLiteral("a"));
    }
}

// Tab out of the grid writes the row. Keys typed ahead while the program was busy arrive
// together: a key right after Tab goes to the control Tab went to, and never back into
// the cell just left.
class LeavingTheGrid : public MainWindowTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(LeavingTheGrid, WritesTheRowAsTyped)
{
    // Either nothing or a single key. The empty text makes type() do nothing, which gives the
    // plain Tab as the case to compare with.
    const QString typedAhead = QString::fromLatin1(GetParam());
    open({});
    answer(true);
    lookup(QStringLiteral("tab"));
    type(QStringLiteral("Ponte"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // out of the editor and the grid
    type(typedAhead); // no turn of the event loop in between
    // The exit button must have the focus already, and the key typed after Tab must not have moved
    // it. Sent to the old cell, that key would have opened an editor or changed the posto checked
    // below.
    EXPECT_EQ(QApplication::focusWidget(), cmdCancelar());
    ASSERT_TRUE(fileHolds(1)) << "the row written as the focus left the grid";
    ASSERT_TRUE(testsupport::runQueuedWork());
    const auto rows = readAll(path());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][2].toString(), QStringLiteral("Ponte"));
    EXPECT_EQ(model()->pendingRow(), -1);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

// The generator looks at the first character of the parameter: the closing zero of "" gives the
// name Alone, and the x gives the other.
INSTANTIATE_TEST_SUITE_P(Tab, LeavingTheGrid, ::testing::Values("", "x"),
                         [](const ::testing::TestParamInfo<const char*>& row) {
                             return std::string(*row.param ? "ThenAKeyTypedAhead" : "Alone");
                         });

TEST_F(MainWindowTest, ClosingWithARefusedValueAsksOnceToGoBackOrLeaveWithoutTheRow)
{
    open({});
    answer(true);
    lookup(QStringLiteral("r"));
    type(QStringLiteral("Ponte"));
    enter();
    view()->setCurrentIndex(model()->index(0, 3));
    type(QStringLiteral("abc"));
    // enter() would not do here, because it waits for the editor to close, while a refused value
    // opens it again.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !messages.isEmpty() && cellEditor(); }))
        << "the refusal told and the editor open on the value again";
    ASSERT_EQ(messages.size(), 1); // the refusal, as the value is entered
    EXPECT_EQ(messages[0], QStringLiteral("A coluna \"Área de drenagem (km²)\" não aceita este valor: \"abc\" não é um número.\nCorrija o valor ou apague-o.")) << messages[0].toStdString();
    messages.clear();
    asked.clear();

    // No takes the user back: close() returns false, the editor opens on the same cell, and the
    // text is still there to be corrected.
    answer(false); // back to the cell
    EXPECT_FALSE(window->close());
    ASSERT_TRUE(QTest::qWaitFor([this] { return cellEditor() != nullptr; })) << "the editor open on the value again";
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains(QStringLiteral("\"Área de drenagem (km²)\""))) << asked[0].toStdString();
    EXPECT_TRUE(asked[0].contains(QStringLiteral("\"abc\""))) << asked[0].toStdString();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("abc"));
    EXPECT_EQ(view()->currentIndex(), model()->index(0, 3));

    // "Sair", with the editor open on the value, reaches the same one question.
    const QStringList question = asked;
    asked.clear();
    answer(true); // leave without the row
    EXPECT_EQ(runProgram([this] { QTest::mouseClick(cmdCancelar(), Qt::LeftButton); }), 0);
    EXPECT_EQ(asked, question);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_TRUE(window.isNull());
    // Leaving without the row drops all of it, the accepted posto as well as the refused area.
    EXPECT_TRUE(readAll(path()).empty());
}

// Here the row itself is in order and it is the file that will not take it. The user is told why
// and asked whether to leave; No keeps window and row, Yes closes without it.
TEST_F(MainWindowTest, ClosingWithARowTheFileRefusesAsksBeforeDiscardingIt)
{
    open({});
    answer(true);
    lookup(QStringLiteral("l"));
    type(QStringLiteral("Ponte"));
    enter();
    ASSERT_GE(model()->pendingRow(), 0);
    messages.clear();
    asked.clear();

    // Another program holds the file: the row cannot be written as the window closes.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path().toUtf8().constData(), &other), SQLITE_OK);
    testsupport::waitBrieflyForLocks(*Data1());
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    answer(false); // stay
    EXPECT_FALSE(window->close());
    EXPECT_EQ(messages, QStringList{QStringLiteral("Não foi possível gravar a nova linha:\no arquivo está bloqueado por outro programa; tente de novo em instantes.")}) // why the row was not written
        << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(asked, QStringList{QStringLiteral("A linha em edição não foi gravada.\nSair mesmo assim e descartar a linha?")});
    // The window deletes itself when it closes, so this has to hold before the next line uses it.
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window->isVisible());
    EXPECT_GE(model()->pendingRow(), 0);

    answer(true); // leave without it
    EXPECT_TRUE(window->close());
    // The lock is held over the second close() too, so the row is given up because it could not be
    // written and not quietly saved. Only after this can readAll() open the file and find it
    // empty.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(readAll(path()).empty());
}

TEST_F(MainWindowTest, TheGridScrollsByWholeColumnsAndShowsTheCurrentCellOnlyWithTheFocus)
{
    open({{QStringLiteral(""), QStringLiteral("Cachoeira Grande"), QStringLiteral("Claro"), 1000.0, 5.0}});
    auto* bar = view()->horizontalScrollBar();
    // With nothing to scroll, the loop would look at a single position and show nothing.
    ASSERT_GT(bar->maximum(), 0);
    // Each value of the bar has to bring a whole column to the left edge. columnAt(0) is the
    // column found there, and its position is 0 when it begins exactly at the edge and negative
    // when it is cut.
    for (int value = bar->minimum(); value <= bar->maximum(); ++value) {
        bar->setValue(value);
        // The view follows the bar; a column cut at the left edge would never line up.
        EXPECT_TRUE(QTest::qWaitFor([this] { return view()->columnViewportPosition(view()->columnAt(0)) == 0; }))
            << "scrolled to " << value << ", the first column shown starts at "
            << view()->columnViewportPosition(view()->columnAt(0));
    }

    bar->setValue(0);
    view()->setCurrentIndex(model()->index(0, 2));
    // Taken once and used for each sample below, so nothing after this line may scroll the view or
    // change the widths of its columns.
    const QRect cellRect = view()->visualRect(model()->index(0, 2));
    // Draws the viewport into an image and reads one pixel two steps inside the cell's corner,
    // past its edge. The colour tells whether the cell is painted as selected, which the selection
    // model alone would not show.
    const auto cornerColour = [&] {
        return view()->viewport()->grab().toImage().pixelColor(cellRect.topLeft() + QPoint(2, 2));
    };
    const auto focusIn = [this](QWidget* widget) {
        return QTest::qWaitFor([widget] { return QApplication::focusWidget() == widget; });
    };
    const QColor base = view()->palette().color(QPalette::Base);
    view()->setFocus();
    ASSERT_TRUE(focusIn(view())) << "the focus in the grid";
    const QColor focused = cornerColour();
    EXPECT_NE(focused, base); // painted as selected
    txtNome()->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), txtNome());
    EXPECT_EQ(cornerColour(), base);
    view()->setFocus();
    ASSERT_TRUE(focusIn(view())) << "the focus back in the grid";
    EXPECT_EQ(cornerColour(), focused);
}

TEST_F(MainWindowTest, ExportOfAnEmptySetHandsOnThePartialWorkbookAndSaysWhy)
{
    open({{QStringLiteral("a"), QStringLiteral("p"), {}, 100.0, 5.0}, {QStringLiteral("a"), QStringLiteral("q"), {}, 400.0, 9.0}});
    // Runs through both exports: 1 after the set with two rows, 2 after the empty one, which hands
    // on a workbook even though its chart could not be finished.
    int books = 0;
    window->setWorkbookSink([&](std::shared_ptr<chart::Workbook> book, const QString& name) {
        books += book != nullptr;
        EXPECT_EQ(name, QStringLiteral("a"));
    });
    answer(false);
    lookup(QStringLiteral("a"));
    window->cmdCalcular_Click();
    EXPECT_EQ(books, 1);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_TRUE(Data1()->eof()); // the walk leaves the data source past its last record

    window->setWorkbookSink([&](std::shared_ptr<chart::Workbook> book, const QString&) { books += book != nullptr; });
    lookup(QStringLiteral("vazio")); // declined: the button stays enabled over an empty selection
    ASSERT_TRUE(cmdCalcular()->isEnabled());
    window->cmdCalcular_Click();
    EXPECT_EQ(books, 2);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QStringLiteral("O gráfico não pôde ser concluído: o conjunto não tem posto com área e vazão acima de zero.\n"
                                          "Para o suporte: a exportação parou na etapa 15 do gráfico (linha da série 1): O gráfico não tem a série 1: não tem série alguma, pois as células selecionadas estão vazias.")) << messages[0].toStdString();
    EXPECT_EQ(readAll(path()).size(), 2u);
}

// The sink throws in place of a failure the export does not foresee. The exception has to end
// inside the click handler as a message, since Qt does not support exceptions passing through its
// event loop.
TEST_F(MainWindowTest, TheChartButtonTellsAnUnforeseenFailureAndRestoresTheCursor)
{
    open({{QStringLiteral("a"), QStringLiteral("p"), {}, 100.0, 5.0}, {QStringLiteral("a"), QStringLiteral("q"), {}, 400.0, 9.0}});
    answer(false);
    lookup(QStringLiteral("a"));
    window->setWorkbookSink([](std::shared_ptr<chart::Workbook>, const QString&) {
        throw std::runtime_error("sem memória");
    });
    EXPECT_NO_THROW(window->cmdCalcular_Click());
    // Null means that no cursor was left set for the whole program; a waiting cursor not taken
    // back would stay over all its windows.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(messages, QStringList{QStringLiteral("O gráfico não pôde ser concluído.\n\nsem memória")});

    // The next click works as the first would have.
    std::shared_ptr<chart::Workbook> shown;
    window->setWorkbookSink([&](std::shared_ptr<chart::Workbook> book, const QString&) { shown = book; });
    messages.clear();
    window->cmdCalcular_Click();
    EXPECT_NE(shown, nullptr);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(MainWindowTest, ExportTellsHowManyRowsAnotherProgramDeletedSinceTheLookup)
{
    open({{QStringLiteral("a"), QStringLiteral("p"), {}, 100.0, 5.0},
          {QStringLiteral("a"), QStringLiteral("q"), {}, 400.0, 9.0},
          {QStringLiteral("a"), QStringLiteral("r"), {}, 900.0, 14.0}});
    int books = 0;
    window->setWorkbookSink([&](std::shared_ptr<chart::Workbook> book, const QString&) { books += book != nullptr; });
    lookup(QStringLiteral("a"));
    ASSERT_EQ(Data1()->recordCount(), 3);
    // The other program is the sqlite3 command-line tool, which must be found on the search path.
    // The window still counts three rows after this, while the file has two.
    QProcess other;
    other.start(QStringLiteral("sqlite3"), {path(), QStringLiteral("delete from quelvar where posto = 'q';")});
    ASSERT_TRUE(other.waitForFinished(30000));
    ASSERT_EQ(other.exitCode(), 0);

    window->cmdCalcular_Click();
    EXPECT_EQ(books, 1);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("1 linha do conjunto foi apagada"))) << messages[0].toStdString();
}

// Rows another program puts into the set after the lookup are in no chart until the set
// is looked up again: the export says how many, and the next lookup takes them in.
TEST_F(MainWindowTest, ExportTellsHowManyRowsAnotherProgramAddedSinceTheLookup)
{
    struct Case {
        const char* name;
        const char* sql;
        // Empty when the export has nothing to report.
        QString told;
    };
    // The sets start with three rows in "a" and two in "b". Moving "b" into "a" therefore reports
    // two rows. With one row deleted and one added, "a" has three rows before and after, so a
    // comparison of counts alone would miss both changes.
    const Case cases[] = {
        {"one added", "insert into quelvar values ('a', 's', null, 1600, 20);",
         QStringLiteral("1 linha foi incluída no conjunto por outro programa depois da consulta e ficou fora do gráfico; "
                        "consulte o conjunto de novo para incluí-la.")},
        {"two moved in", "update quelvar set nome = 'a' where nome = 'b';",
         QStringLiteral("2 linhas foram incluídas no conjunto por outro programa depois da consulta e ficaram fora do "
                        "gráfico; consulte o conjunto de novo para incluí-las.")},
        {"one deleted, one added", "delete from quelvar where posto = 'q'; insert into quelvar values ('a', 's', null, 1600, 20);",
         QStringLiteral("1 linha do conjunto foi apagada ou retirada do conjunto por outro programa depois de lida e ficou "
                        "fora do gráfico.\n1 linha foi incluída no conjunto por outro programa depois da consulta e ficou "
                        "fora do gráfico; consulte o conjunto de novo para incluí-la.")},
        {"another set's row", "insert into quelvar values ('b', 's', null, 1600, 20);", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delete window.data();
        QFile::remove(path());
        messages.clear();
        open({{QStringLiteral("a"), QStringLiteral("p"), {}, 100.0, 5.0},
              {QStringLiteral("a"), QStringLiteral("q"), {}, 400.0, 9.0},
              {QStringLiteral("a"), QStringLiteral("r"), {}, 900.0, 14.0},
              {QStringLiteral("b"), QStringLiteral("x"), {}, 10.0, 1.0},
              {QStringLiteral("b"), QStringLiteral("y"), {}, 20.0, 2.0}});
        // Takes the workbook and drops it; this case is about the messages only.
        window->setWorkbookSink([](std::shared_ptr<chart::Workbook>, const QString&) {});
        lookup(QStringLiteral("a"));
        QProcess other;
        other.start(QStringLiteral("sqlite3"), {path(), QString::fromUtf8(c.sql)});
        ASSERT_TRUE(other.waitForFinished(30000));
        ASSERT_EQ(other.exitCode(), 0);
        window->cmdCalcular_Click();
        // Both reports of the mixed case arrive as one message of two lines, so a single text, or
        // none, is the whole list.
        EXPECT_EQ(messages, c.told.isEmpty() ? QStringList{} : QStringList{c.told});
    }
}

TEST_F(MainWindowTest, TheExportLeavesTheFileFreeForOtherProgramsToWrite)
{
    // The walk reads the set under one shared lock; once the chart is built, another
    // program writes at once (sqlite3 waits for no lock: a lock still held fails it).
    open({{QStringLiteral("a"), QStringLiteral("p"), {}, 100.0, 5.0}, {QStringLiteral("a"), QStringLiteral("q"), {}, 400.0, 9.0}});
    int books = 0;
    window->setWorkbookSink([&](std::shared_ptr<chart::Workbook> book, const QString&) { books += book != nullptr; });
    lookup(QStringLiteral("a"));
    // The second round exports again after another program has written, so a lock left behind by
    // either export is caught.
    for (int round = 0; round < 2; ++round) {
        window->cmdCalcular_Click();
        EXPECT_EQ(books, round + 1);
        QProcess other;
        other.start(QStringLiteral("sqlite3"), {path(), QStringLiteral("update quelvar set rio = 'outro' where posto = 'p';")});
        ASSERT_TRUE(other.waitForFinished(30000));
        // A file still locked makes the tool end with an error, and its output is added to the
        // failure.
        EXPECT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
    }
    EXPECT_EQ(readAll(path())[0][3].toString(), QStringLiteral("outro"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
}

TEST_F(MainWindowTest, SobreShowsOneAboutWindowThatOutlivesTheMainWindow)
{
    open({});
    // The menu item is used twice: the second time has to bring back the same window and not make
    // another.
    mnusobre()->trigger();
    QPointer<about::frmAbout> first = about::frmAbout::shared();
    ASSERT_FALSE(first.isNull());
    mnusobre()->trigger();
    EXPECT_EQ(about::frmAbout::shared(), first.data());
    int abouts = 0;
    // Looks through the program's top-level windows, because shared() alone would not reveal a
    // second about window.
    for (QWidget* w : QApplication::topLevelWidgets())
        abouts += qobject_cast<about::frmAbout*>(w) && w->isVisible();
    EXPECT_EQ(abouts, 1);
    // Qt deletes children along with their parent; without one, this window can stay when the main
    // window goes.
    EXPECT_EQ(first->parentWidget(), nullptr);

    window->close();
    ASSERT_TRUE(QTest::qWaitFor([this] { return window.isNull(); })) << "the main window gone as it closed";
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(first->isVisible());
    first->close();
    EXPECT_TRUE(QTest::qWaitFor([&first] { return first.isNull(); })) << "the about window gone as it closed";
}

// F1 from any control opens one guide, in Portuguese, with the grid's keys; Esc closes it.
TEST_F(MainWindowTest, F1OpensTheGuideFromAnyControl)
{
    open({});
    // Finds the guide by its title among the visible top-level windows, so the same function tells
    // that one is open and, at the end, that none is.
    auto guides = [] {
        QList<QWidget*> shown;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == QStringLiteral("Guia do Quelvar"))
                shown << w;
        return shown;
    };
    // The guide of the first round is still open in the second, so a count of 1 there also shows
    // that another F1 adds no second window.
    for (QWidget* from : {static_cast<QWidget*>(txtNome()), static_cast<QWidget*>(grdQuelvar()->view())}) {
        from->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([from] { return from->hasFocus(); }));
        QTest::keyClick(from, Qt::Key_F1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return guides().size() == 1; })) << "one guide shown after F1";
    }
    auto* text = guides().first()->findChild<QTextBrowser*>();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->toPlainText().contains(QStringLiteral("As teclas da grade")));
    EXPECT_TRUE(text->toPlainText().contains(QStringLiteral("~/.local/share/Quelvar/quelvar.mdb")));
    QTest::keyClick(text, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return guides().isEmpty(); })) << "Esc closes the guide";
}

} // namespace

namespace {

TEST_F(MainWindowTest, TheNameBoxOffersTheFilesSetNamesAsTheUserTypes)
{
    open({{QStringLiteral("rio claro"), QStringLiteral("a"), {}, 1.0, 1.0}, {QStringLiteral("rio claro"), QStringLiteral("b"), {}, 1.0, 1.0},
          {QStringLiteral("ponte"), QStringLiteral("c"), {}, 1.0, 1.0}, {QStringLiteral("rio verde"), QStringLiteral("d"), {}, 1.0, 1.0},
          {{}, QStringLiteral("sem conjunto"), {}, 1.0, 1.0},
          // Names another program stored with an accent apart from its letter: the lookup
          // finds the first, and finds the composed "rio é" for the second.
          {QStringLiteral("rio a\u0301gua"), QStringLiteral("f"), {}, 1.0, 1.0}, {QStringLiteral("rio \u00E9"), QStringLiteral("g"), {}, 1.0, 1.0},
          {QStringLiteral("rio e\u0301"), QStringLiteral("h"), {}, 1.0, 1.0}, {QStringLiteral("Rio Maior"), QStringLiteral("i"), {}, 1.0, 1.0}});
    answer(false);
    // Another program adds a set after the window opened: the list has it at the next focus.
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path().toUtf8().constData(), &db), SQLITE_OK);
        // Written straight to the file through a connection of its own, so the window hears
        // nothing of it. The name can be offered only if the list is read again.
        const int rc = sqlite3_exec(db, "INSERT INTO quelvar (nome, posto) VALUES ('rio azul', 'e')", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK);
    }
    // The focus goes away and comes back, since it is on entering the box that the list is
    // renewed.
    view()->setFocus();
    txtNome()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::focusWidget() == txtNome(); }))
        << "the focus back in the name box";

    // Capitals on purpose: the set names are lower-case and still have to match.
    type(QStringLiteral("RIO "));
    QCompleter* completer = txtNome()->completer();
    ASSERT_EQ(completer, nameCompleter());
    QStringList offered;
    // completionModel() holds only the names that match the text in the box, in the order the list
    // shows them.
    for (int r = 0; r < completer->completionModel()->rowCount(); ++r)
        offered << completer->completionModel()->index(r, 0).data().toString();
    // The order is that of the character codes: the accent U+0301 comes after z, so "rio azul"
    // precedes the name with the accent apart, and U+00E9 comes after v, so "rio é" is last. "Rio
    // Maior" is missing because a lookup goes by the lower-cased name, and "ponte" because it does
    // not begin with the text typed.
    EXPECT_EQ(offered, (QStringList{QStringLiteral("rio azul"), QStringLiteral("rio a\u0301gua"), QStringLiteral("rio claro"),
                                    QStringLiteral("rio verde"), QStringLiteral("rio \u00E9")}));
    EXPECT_TRUE(completer->popup()->isVisible());

    // Enter on a name of the list takes it and looks it up, as Enter in the box does.
    type(QStringLiteral("cl"));
    // The keys go to the list itself. After "rio cl" only "rio claro" is left in it, so Down lands
    // there and Return takes it.
    QTest::keyClick(completer->popup(), Qt::Key_Down);
    QTest::keyClick(completer->popup(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([completer] { return !completer->popup()->isVisible(); })) << "the list closed";
    EXPECT_FALSE(completer->popup()->isVisible());
    EXPECT_EQ(txtNome()->text(), QStringLiteral("rio claro"));
    EXPECT_EQ(window->VarNome(), QStringLiteral("rio claro"));
    EXPECT_EQ(Data1()->recordCount(), 2);
    EXPECT_TRUE(asked.isEmpty());
}

} // namespace

namespace {

// A set is found by its name lower-cased: a name typed into the Nome cell goes to the
// file as that name, so the lookup finds the row again under what the user typed.
TEST_F(MainWindowTest, ANameTypedInTheNomeCellIsTheSetTheLookupFinds)
{
    open({{QStringLiteral("a"), QStringLiteral("Ponte"), {}, 1.0, 1.0}, {QStringLiteral("a"), QStringLiteral("Barra"), {}, 2.0, 2.0}});
    answer(false);
    lookup(QStringLiteral("a"));
    // Row 1 is "Barra". Changing the name in column 0 moves this station out of "a" and into
    // another set.
    view()->setCurrentIndex(model()->index(1, 0));
    type(QStringLiteral("Outro Conjunto"));
    enter();
    view()->setCurrentIndex(model()->index(0, 1)); // leaves the row
    ASSERT_TRUE(QTest::qWaitFor([this] { return model()->pendingRow() < 0; })) << "the row written on leaving it";
    EXPECT_EQ(readAll(path())[1][1].toString(), QStringLiteral("outro conjunto"));

    lookup(QStringLiteral("Outro Conjunto"));
    EXPECT_TRUE(asked.isEmpty()) << asked.join('\n').toStdString();
    EXPECT_EQ(Data1()->recordCount(), 1);
    EXPECT_EQ(cell(0, 1), QStringLiteral("Barra"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

// A name another program wrote with capitals is no set the lookup can find: the list
// offers only names that Enter opens.
TEST_F(MainWindowTest, TheNameBoxOffersOnlyNamesTheLookupFinds)
{
    open({{QStringLiteral("rio claro"), QStringLiteral("a"), {}, 1.0, 1.0}, {QStringLiteral("Rio Negro"), QStringLiteral("b"), {}, 1.0, 1.0},
          {QStringLiteral("RIO"), QStringLiteral("c"), {}, 1.0, 1.0}, {QStringLiteral(" rio turvo "), QStringLiteral("d"), {}, 1.0, 1.0}});
    txtNome()->setFocus();
    type(QStringLiteral("rio"));
    QCompleter* completer = txtNome()->completer();
    QStringList offered;
    for (int r = 0; r < completer->completionModel()->rowCount(); ++r)
        offered << completer->completionModel()->index(r, 0).data().toString();
    // "Rio Negro" and "RIO" match the text when case is ignored, but their capitals keep them off
    // the list. " rio turvo " is absent for another reason: it begins with a space, which is why
    // the second half types one.
    EXPECT_EQ(offered, QStringList{QStringLiteral("rio claro")});
    txtNome()->clear();
    type(QStringLiteral(" "));
    // The list is used a second time and would otherwise still hold the name from the first half.
    offered.clear();
    for (int r = 0; r < completer->completionModel()->rowCount(); ++r)
        offered << completer->completionModel()->index(r, 0).data().toString();
    EXPECT_EQ(offered, QStringList{QStringLiteral(" rio turvo ")});
}

} // namespace

namespace {

// A click on a button leaves the grid, which writes the row, and the button's command
// writes it too: a refused write is told once, not once for each.
struct ClickedButton {
    const char* name;
    const char* button; // its object name
    const char* asked; // the question that follows, if any
};

void PrintTo(const ClickedButton& c, std::ostream* out) { *out << c.name; }

// Clicks one button while a valid new row cannot be written, and checks that the message comes
// once, that the window stays and that the row is kept for another try.
class ClickWithARefusedRow : public MainWindowTest, public ::testing::WithParamInterface<ClickedButton> {};

TEST_P(ClickWithARefusedRow, TellsWhyOnce)
{
    const ClickedButton& c = GetParam();
    open({{QStringLiteral("l"), QStringLiteral("Barra"), {}, 1.0, 1.0}});
    answer(false);
    lookup(QStringLiteral("l"));
    view()->setCurrentIndex(model()->index(1, 1));
    type(QStringLiteral("Ponte"));
    enter();
    ASSERT_GE(model()->pendingRow(), 0);
    messages.clear();
    asked.clear();

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path().toUtf8().constData(), &other), SQLITE_OK);
    testsupport::waitBrieflyForLocks(*Data1());
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // The button is found by its object name, so one test body serves both. The click first takes
    // the focus from the grid and then runs the command, and each of the two tries to write the
    // row while the file is locked.
    QTest::mouseClick(testsupport::control<QPushButton>(window, QString::fromLatin1(c.button)), Qt::LeftButton);
    ASSERT_TRUE(testsupport::runQueuedWork());
    ASSERT_TRUE(testsupport::runQueuedWork()); // for the check that nothing more was told
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    EXPECT_EQ(messages, QStringList{QStringLiteral("Não foi possível gravar a nova linha:\no arquivo está bloqueado por outro "
                                                   "programa; tente de novo em instantes.")});
    // An empty text in the table stands for no question: its first character is the closing zero,
    // which counts as false.
    EXPECT_EQ(asked, *c.asked ? QStringList{QString::fromUtf8(c.asked)} : QStringList{});
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window->isVisible());
    EXPECT_GE(model()->pendingRow(), 0);
    // Only the row from the start is in the file. The lock has been released by now, so this also
    // shows that the refused row was not written late.
    EXPECT_EQ(readAll(path()).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    MainWindowTest, ClickWithARefusedRow,
    ::testing::Values(ClickedButton{"Sair", "cmdCancelar", "A linha em edição não foi gravada.\nSair mesmo assim e descartar a linha?"},
                      ClickedButton{"ExibirGrafico", "cmdCalcular", ""}),
    [](const ::testing::TestParamInfo<ClickedButton>& row) { return std::string(row.param.name); });

} // namespace
