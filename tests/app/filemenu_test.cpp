// SPDX-License-Identifier: GPL-3.0-or-later
// The "Arquivo" menu and the files dropped on the grid, driven on the window, with the
// rows read back from the files by connections of the test's own.
#include "app/filedialogs.h"
#include "app/frmquelvar.h"
#include "app/recentfiles.h"
#include "store/datasource.h"
#include "store/jetwriter.h"
#include "support/fakemessages.h"
#include "support/mainwindow.h"
#include "support/qtprint.h"
#include "support/stationfile.h"
#include "support/waits.h"
#include "store/csv.h"
#include "ui/grid.h"
#include "ui/stationmodel.h"
#include "ui/twips.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <optional>

using app::frmQuelvar;
using testsupport::readAll;
using testsupport::StationRow;

namespace {

/// File dialogs that answer with the path the test set, and keep the folder they started in.
class FakeDialogs : public app::FileDialogs {
public:
    QString next;       ///< the answer of the next dialog; empty cancels it
    QStringList shown;  ///< which dialogs were shown, in order
    QString startedIn;  ///< the folder or file the last one started with
    QString openDatabase(QWidget*, const QString& folder) override { return answer("abrir", folder); }
    QString newDatabase(QWidget*, const QString& folder) override { return answer("novo", folder); }
    QString openCsv(QWidget*, const QString& folder) override { return answer("importar", folder); }
    QString saveCsv(QWidget*, const QString& suggested) override { return answer("exportar", suggested); }

private:
    // The four dialogs come through here. It records which was asked for and where it started,
    // then answers with the path set beforehand.
    QString answer(const char* which, const QString& start)
    {
        shown << QString::fromLatin1(which);
        startedIn = start;
        // The answer is taken and cleared in one step, so it serves one dialog. A second dialog
        // that the test didn't prepare gets an empty path, which counts as cancelled, rather than
        // the same file again.
        return std::exchange(next, QString());
    }
};

/// Rows as text, NULL told apart from an empty text.
using Rows = std::vector<QStringList>;

// toString() gives an empty string for a NULL as well, so without the word the two would compare
// equal.
QString shown(const QVariant& v)
{
    return v.isNull() ? QStringLiteral("NULL") : v.toString();
}

Rows withoutRowids(const std::vector<std::vector<QVariant>>& rows)
{
    Rows out;
    for (const auto& r : rows) {
        QStringList cells;
        // Column 0 is the rowid, which depends on the order of the insertions; starting at 1
        // leaves nome, posto, rio, area and vazao.
        for (std::size_t c = 1; c < r.size(); ++c)
            cells << shown(r[c]);
        out.push_back(cells);
    }
    return out;
}

// Builds an expected row in the form withoutRowids gives. Numbers go through the same shown() as
// the values read, so 1.0 becomes "1" on both sides, and a default QVariant() becomes "NULL":
// row("nova", "Ponte", QVariant(), QVariant(), QVariant()) stands for a row with just its name and
// posto set.
QStringList row(const char* nome, const char* posto, const QVariant& rio, const QVariant& area, const QVariant& vazao)
{
    return {QString::fromUtf8(nome), QString::fromUtf8(posto), shown(rio), shown(area), shown(vazao)};
}

// Each test has its own files, settings folder, message fake and dialog fake. The window works
// with the two fakes themselves, so it has to be gone before they are destroyed; TearDown sees to
// that, as it runs before the fixture's members end.
class FileMenuTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // The recent list lives where XDG_CONFIG_HOME points: here, a folder of the test's.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
        // Decimal commas and the wording of numbers follow this locale. The default is
        // process-wide and is read when a QLocale is created, so it has to be set before the
        // window is.
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    }
    void TearDown() override
    {
        // The pointer is null when a test never called start(), and deleting null does nothing.
        delete window.data();
        // Put back for the tests that follow in the same process.
        QLocale::setDefault(QLocale::c());
    }

    QString file(const QString& name) const { return dir.filePath(name); }
    QString first() const { return file(QStringLiteral("quelvar.mdb")); }

    // Opens the window on a new file with `rows` and leaves the name box focused. The fakes go in
    // before loadDatabase, so that no real message box or file dialog can appear and block the
    // run. The ASSERT leaves this helper alone, not the test that called it.
    void start(const std::vector<StationRow>& rows)
    {
        testsupport::makeStationFile(first(), rows);
        window = new frmQuelvar;
        window->setMessages(fake);
        window->setFileDialogs(dialogs);
        window->loadDatabase(first());
        window->show();
        window->activateWindow();
        // Keyboard focus exists in the active window; without waiting, the typed keys in the tests
        // could find no focus widget.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window)) << "the main window active";
        txtNome()->setFocus();
    }
    // Looks a name up as Return in the name box does, then runs the queued work, since the rows
    // are not there until it has run. With a name that has no rows the window first asks a
    // question, so `fake.answer` has to be set before the call.
    void lookup(const QString& name)
    {
        txtNome()->setFocus();
        txtNome()->setText(name);
        QTest::keyClick(txtNome(), Qt::Key_Return);
        ASSERT_TRUE(testsupport::runQueuedWork());
    }
    /// Types as a user does: each key goes to whatever has the focus.
    void type(const QString& text)
    {
        // The focus widget is looked up again for each key, because the first one may open an
        // editor in the grid that takes the focus. toLatin1() limits the text to Latin-1
        // characters.
        for (QChar c : text)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }
    /// Chooses a menu item as the user does, and lets what it queued run.
    void choose(QAction* item)
    {
        // trigger() on a disabled item does nothing and reports nothing, so without this check a
        // test could pass without the command having run.
        ASSERT_TRUE(item->isEnabled() && item->isVisible()) << item->text().toStdString();
        item->trigger();
        ASSERT_TRUE(testsupport::runQueuedWork());
    }
    void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QStringList recentItems() const
    {
        QStringList texts;
        // The menu is never popped up in these tests, so the signal that Qt sends just before
        // showing it is sent by hand; the texts are read afterwards, as the user would see them.
        Q_EMIT mnuArquivo()->aboutToShow();
        for (QAction* a : mnuRecente())
            if (a->isVisible())
                texts << a->text();
        // Hidden items are left out: with three files in the list there are three texts, though
        // the menu holds an item for each possible place.
        return texts;
    }
    /// Drops a local file on the grid's cells: enter, then drop, as a file manager does.
    bool drop(const QString& path)
    {
        // In an item view the drag events arrive at the viewport, not at the view itself.
        QWidget* target = grdQuelvar()->view()->viewport();
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        // A real drag sends no drop to a widget that refused the enter event, so the helper stops
        // here as well. For the caller, false means that the file was not taken.
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
        // The queue is run only after an accepted drop. The import or the opening happens there,
        // so true means that its results can be checked at once.
        return dropped.isAccepted() && testsupport::runQueuedWork();
    }
    // The window's controls, found by their names.
    QLineEdit* txtNome() const { return testsupport::nameBox(window); }
    ui::Grid* grdQuelvar() const { return testsupport::grid(window); }
    QPushButton* cmdCalcular() const { return testsupport::chartButton(window); }
    store::DataSource* Data1() const { return testsupport::dataSource(window); }
    QMenu* mnuArquivo() const { return testsupport::menu(window, QStringLiteral("mnuArquivo")); }
    QAction* mnuAbrir() const { return testsupport::menuItem(window, QStringLiteral("mnuAbrir")); }
    QAction* mnuNovo() const { return testsupport::menuItem(window, QStringLiteral("mnuNovo")); }
    QAction* mnuImportar() const { return testsupport::menuItem(window, QStringLiteral("mnuImportar")); }
    QAction* mnuExportar() const { return testsupport::menuItem(window, QStringLiteral("mnuExportar")); }
    // Returns all the places of the recent list, hidden ones included, in menu order, so that an
    // index in recentItems() is also an index here as long as the visible ones come first.
    QList<QAction*> mnuRecente() const
    {
        QList<QAction*> items;
        for (int i = 0; i < app::RecentFiles::kept; ++i)
            items << testsupport::recentItem(window, i);
        return items;
    }
    ui::StationModel* model() const { return grdQuelvar()->model(); }
    // Column 0 is nome and column 1 is posto: the model has no rowid column, unlike the rows that
    // readAll gives.
    QString cell(int r, int c) const { return model()->data(model()->index(r, c)).toString(); }

    // Two folders, so that the settings file doesn't mix with the databases and the CSV files of
    // the test.
    QTemporaryDir dir, config;
    // A QPointer becomes null when the window is deleted, so a test may delete it halfway, as the
    // one about the recent list does, and TearDown still works.
    QPointer<frmQuelvar> window;
    testsupport::FakeMessages fake;
    FakeDialogs dialogs;
};

TEST_F(FileMenuTest, ArquivoComesBeforeAjudaWithItsItemsAndKeys)
{
    start({});
    const QList<QAction*> menus = window->menuBar()->actions();
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0]->text(), QStringLiteral("A&rquivo")); // Alt+A stays with Ajuda
    EXPECT_EQ(menus[1]->text(), QStringLiteral("&Ajuda"));
    // Text and shortcut are joined with a bar, so an item without a shortcut ends in "|".
    // Separators and the recent places are skipped, as they are not commands of the menu.
    QStringList items;
    for (QAction* a : mnuArquivo()->actions())
        if (!a->isSeparator() && !mnuRecente().contains(a))
            items << a->text() + QLatin1Char('|') + a->shortcut().toString();
    EXPECT_EQ(items, (QStringList{QStringLiteral("&Abrir banco…|Ctrl+O"), QStringLiteral("Servi&dor PostgreSQL…|"),
                                  QStringLiteral("&Novo banco…|Ctrl+N"),
                                  QStringLiteral("&Importar CSV…|"), QStringLiteral("&Exportar CSV…|"),
                                  QStringLiteral("Im&portar série da ANA…|"), QStringLiteral("&Sair|")}));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quelvar das Vazões Extremas"));
    EXPECT_EQ(txtNome()->toolTip(), QStringLiteral("Banco de dados: ") + first());
    EXPECT_EQ(window->centralWidget()->size(), QSize(ui::twips(7380), ui::twips(4695)));

    dialogs.next = file(QStringLiteral("outro.mdb"));
    testsupport::makeStationFile(dialogs.next, {});
    // The key goes to the name box, so the shortcut has to work while the focus is in a text
    // field.
    QTest::keyClick(txtNome(), Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(testsupport::runQueuedWork());
    EXPECT_EQ(dialogs.shown, QStringList{QStringLiteral("abrir")});
    EXPECT_EQ(dialogs.startedIn, dir.path()); // where the database in use is
    EXPECT_EQ(Data1()->databaseName(), file(QStringLiteral("outro.mdb")));
}

TEST_F(FileMenuTest, AbrirBancoShowsTheOtherFileFromTheEmptyNameSetWithANewHistory)
{
    // Set "a" has two rows here, and the other file has none of that name. Its empty-name set and
    // its set "b" have one row each, so the counts below tell which file and which set is shown.
    start({{QStringLiteral("a"), QStringLiteral("um"), {}, 1.0, 1.0}, {QStringLiteral("a"), QStringLiteral("dois"), {}, 2.0, 2.0}});
    const QString other = file(QStringLiteral("outro.mdb"));
    testsupport::makeStationFile(other, {{QStringLiteral(""), QStringLiteral("sem nome"), {}, 5.0, 5.0},
                                         {QStringLiteral("b"), QStringLiteral("três"), {}, 3.0, 3.0}});
    lookup(QStringLiteral("a"));
    ASSERT_TRUE(cmdCalcular()->isEnabled());
    // A deletion that Ctrl+Z would undo in this file.
    grdQuelvar()->view()->selectRow(0);
    QTest::keyClick(grdQuelvar()->view(), Qt::Key_Delete);
    ASSERT_TRUE(testsupport::runQueuedWork());
    // The deletion has reached the file before the other one opens; the test starts from something
    // that undo could really bring back.
    ASSERT_EQ(readAll(first()).size(), 1u);

    dialogs.next = other;
    choose(mnuAbrir());
    EXPECT_EQ(Data1()->databaseName(), other);
    EXPECT_TRUE(txtNome()->text().isEmpty());
    EXPECT_TRUE(window->VarNome().isEmpty());
    EXPECT_EQ(window->gravado(), frmQuelvar::Answer::NotAsked);
    EXPECT_FALSE(cmdCalcular()->isEnabled());
    // One row, not two: after the opening the window shows the set with the empty name, not the
    // whole table and not the name that was in the box.
    EXPECT_EQ(Data1()->recordCount(), 1);
    EXPECT_EQ(cell(0, 1), QStringLiteral("sem nome"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quelvar das Vazões Extremas"));
    EXPECT_EQ(txtNome()->toolTip(), QStringLiteral("Banco de dados: ") + other);
    EXPECT_TRUE(fake.told.isEmpty()) << fake.told.join(QLatin1Char('|')).toStdString();

    // The deletion was made in the other file: nothing to undo here, and said plainly.
    lookup(QStringLiteral("b"));
    // Ctrl+Z is meant for the grid, whereas in the name box it would undo typing, hence the focus
    // first.
    grdQuelvar()->view()->setFocus();
    QTest::keyClick(grdQuelvar()->view(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(testsupport::runQueuedWork());
    EXPECT_EQ(fake.told, QStringList{QStringLiteral("Não há o que desfazer neste conjunto.")});
    // Both counts are checked because an old undo step could put the row back into either file.
    EXPECT_EQ(readAll(first()).size(), 1u);
    EXPECT_EQ(readAll(other).size(), 2u);
}

TEST_F(FileMenuTest, ThePendingRowIsWrittenToItsFileBeforeAnotherOpens)
{
    start({});
    const QString other = file(QStringLiteral("outro.mdb"));
    testsupport::makeStationFile(other, {});
    // The name "nova" has no rows, and Yes to the window's question is what gives the new row that
    // the typing goes into.
    fake.answer = true;
    lookup(QStringLiteral("nova"));
    type(QStringLiteral("Ponte"));
    dialogs.next = other;
    // The row is still unwritten at this moment: the focus never left it, and the menu item was
    // triggered directly. Opening the other file has to save it first, or the text would be lost
    // or land in the wrong database.
    choose(mnuAbrir());
    EXPECT_EQ(withoutRowids(readAll(first())), (Rows{row("nova", "Ponte", QVariant(), QVariant(), QVariant())}));
    EXPECT_TRUE(readAll(other).empty());
    EXPECT_EQ(Data1()->databaseName(), other);
}

TEST_F(FileMenuTest, ARowItsColumnRefusesKeepsTheWindowOnItsFile)
{
    start({});
    const QString other = file(QStringLiteral("outro.mdb"));
    testsupport::makeStationFile(other, {});
    fake.answer = true;
    lookup(QStringLiteral("nova"));
    // Column 3 of the model is area, which takes numbers, so "abc" can't be stored there. The
    // queued work runs first, so that the editor is open and focused when the typing starts.
    grdQuelvar()->editCell(model()->pendingRow(), 3);
    ASSERT_TRUE(testsupport::runQueuedWork());
    type(QStringLiteral("abc"));
    dialogs.next = other;
    choose(mnuAbrir());
    EXPECT_TRUE(dialogs.shown.isEmpty()); // no file is asked for while the row waits
    EXPECT_EQ(Data1()->databaseName(), first());
    EXPECT_EQ(window->VarNome(), QStringLiteral("nova"));
    // The command stops without a dialog, so the user needs a message to know why nothing opened.
    EXPECT_FALSE(fake.told.isEmpty());
}

// A file that can't be used as a database. `told` is only the start of the message, because the
// rest contains the path in the temporary folder.
struct Unusable {
    const char* row;
    QByteArray bytes;
    const char* told; ///< the start of what the user is told
};

void PrintTo(const Unusable& c, std::ostream* out) { *out << c.row; }

// Takes the window and its helpers from FileMenuTest and adds a parameter, so the two kinds of
// test are set up in the same way.
class FileMenuRefuses : public FileMenuTest, public ::testing::WithParamInterface<Unusable> {};

TEST_P(FileMenuRefuses, AFileThatIsNoStationDatabaseAndKeepsTheOneInUse)
{
    start({{QStringLiteral(""), QStringLiteral("aqui"), {}, 1.0, 1.0}});
    const QString path = file(QStringLiteral("ruim.mdb"));
    writeFile(path, GetParam().bytes);
    dialogs.next = path;
    choose(mnuAbrir());
    ASSERT_EQ(fake.told.size(), 1);
    EXPECT_TRUE(fake.told[0].startsWith(QString::fromUtf8(GetParam().told))) << fake.told[0].toStdString();
    EXPECT_EQ(Data1()->databaseName(), first());
    EXPECT_EQ(cell(0, 1), QStringLiteral("aqui"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The rejected file must keep its bytes. This matters most for the empty one, which an opening
    // that also creates tables would fill.
    EXPECT_EQ(f.readAll(), GetParam().bytes);
    Q_EMIT mnuArquivo()->aboutToShow();
    // A file enters the recent list once it has opened, not when it was chosen.
    EXPECT_FALSE(recentItems().join(QLatin1Char('|')).contains(path));
}

INSTANTIATE_TEST_SUITE_P(
    Files, FileMenuRefuses,
    ::testing::Values(Unusable{"TextFile", QByteArray(200, 'x'), "O arquivo\n"},
                      Unusable{"EmptyFile", QByteArray(), "O arquivo\n"}),
    [](const ::testing::TestParamInfo<Unusable>& r) { return std::string(r.param.row); });

TEST_F(FileMenuTest, AnAccessFileIsOfferedForConversionAsAtStartUp)
{
    start({});
    const QString access = file(QStringLiteral("antigo.mdb"));
    // The same five columns as a station table, with one row in the set "velho", so that a lookup
    // after the conversion can find it.
    jet::writeFile(access.toStdString(), jet::Version::Jet4,
                   {{"quelvar",
                     {{"nome", jet::Text}, {"posto", jet::Text}, {"rio", jet::Text}, {"area", jet::Single}, {"vazao", jet::Double}},
                     {{std::string("velho"), std::string("P1"), std::string("Rio"), 630.0, 12.5}}}});
    fake.answer = true;
    dialogs.next = access;
    choose(mnuAbrir());
    ASSERT_EQ(fake.asked.size(), 1);
    EXPECT_TRUE(fake.asked[0].contains(QStringLiteral("é um banco do Access, do Quelvar antigo"))) << fake.asked[0].toStdString();
    EXPECT_TRUE(QFileInfo::exists(file(QStringLiteral("antigo-access.mdb"))));
    // The name in use is the one the user chose: the converted database takes the old file's place
    // and the original moves to "antigo-access.mdb".
    EXPECT_EQ(Data1()->databaseName(), access);
    lookup(QStringLiteral("velho"));
    EXPECT_EQ(Data1()->recordCount(), 1);
}

TEST_F(FileMenuTest, NovoBancoMakesTheStationTableAndNeverReplacesAFile)
{
    start({{QStringLiteral("a"), QStringLiteral("um"), {}, 1.0, 1.0}});
    dialogs.next = file(QStringLiteral("novo")); // the suffix is added
    choose(mnuNovo());
    const QString made = file(QStringLiteral("novo.mdb"));
    EXPECT_EQ(Data1()->databaseName(), made);
    EXPECT_TRUE(fake.told.isEmpty()) << fake.told.join(QLatin1Char('|')).toStdString();
    // The new file takes rows like any other.
    fake.answer = true;
    // The new file has no rows, so any name is new; Yes to the question opens the row that takes
    // "Ponte".
    lookup(QStringLiteral("primeira"));
    type(QStringLiteral("Ponte"));
    // Leaving the grid for the name box is what writes the pending row; without it the file would
    // still be empty when read.
    txtNome()->setFocus();
    ASSERT_TRUE(testsupport::runQueuedWork());
    EXPECT_EQ(withoutRowids(readAll(made)), (Rows{row("primeira", "Ponte", QVariant(), QVariant(), QVariant())}));

    // The lambda is called at once, so the bytes can be const and its QFile is closed again before
    // the command touches the same file.
    const QByteArray before = [&] {
        QFile f(first());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    dialogs.next = first();
    choose(mnuNovo());
    ASSERT_EQ(fake.told.size(), 1);
    EXPECT_TRUE(fake.told[0].contains(QStringLiteral("já existe; nada foi alterado"))) << fake.told[0].toStdString();
    // The window stays on the database made before, not on the file that was refused, even though
    // that one would open.
    EXPECT_EQ(Data1()->databaseName(), made);
    QFile f(first());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

TEST_F(FileMenuTest, TheLastFourOpenedOutliveTheWindowAndAMissingOneIsDropped)
{
    start({});
    QStringList opened;
    // Five files for four places, so the first one opened, banco1, has to fall out.
    for (int i = 1; i <= 5; ++i) {
        opened << file(QStringLiteral("banco%1.mdb").arg(i));
        testsupport::makeStationFile(opened.last(), {});
        dialogs.next = opened.last();
        choose(mnuAbrir());
    }
    // The digit after "&" is the key that picks the item in the open menu. The file now in use is
    // listed too, at place 1.
    const QStringList newestFirst{QStringLiteral("&1 ") + opened[4], QStringLiteral("&2 ") + opened[3],
                                  QStringLiteral("&3 ") + opened[2], QStringLiteral("&4 ") + opened[1]};
    EXPECT_EQ(recentItems(), newestFirst);

    // As after a restart: another window reads the list from the settings file.
    delete window.data();
    window = new frmQuelvar;
    window->setMessages(fake);
    window->setFileDialogs(dialogs);
    window->loadDatabase(first());
    // The list is unchanged even though loadDatabase has just opened another file: opening through
    // the menu adds an entry, this call doesn't.
    EXPECT_EQ(recentItems(), newestFirst);
    EXPECT_TRUE(QFileInfo::exists(config.filePath(QStringLiteral("Quelvar/Quelvar.conf"))));

    // Index 2 is the third item. Choosing it moves banco3 to the front rather than adding it
    // twice, so the order becomes 3, 5, 4, 2.
    choose(mnuRecente()[2]); // banco3
    EXPECT_EQ(Data1()->databaseName(), opened[2]);
    EXPECT_EQ(recentItems().first(), QStringLiteral("&1 ") + opened[2]);

    ASSERT_TRUE(QFile::remove(opened[3]));
    const int gone = int(recentItems().indexOf(QStringLiteral("&3 ") + opened[3]));
    // banco4 now stands third. The position is asserted before it is used as an index, since
    // indexOf() gives -1 for a missing entry.
    ASSERT_EQ(gone, 2);
    choose(mnuRecente()[gone]);
    ASSERT_EQ(fake.told.size(), 1);
    EXPECT_EQ(fake.told[0], QStringLiteral("O arquivo\n%1\nnão existe mais e foi retirado da lista dos bancos recentes.").arg(opened[3]));
    EXPECT_EQ(Data1()->databaseName(), opened[2]);
    // The entries after the missing one move up and take new digits: banco2 goes from "&4" to
    // "&3". The list has three entries now; banco1, dropped earlier, doesn't come back.
    EXPECT_EQ(recentItems(), (QStringList{QStringLiteral("&1 ") + opened[2], QStringLiteral("&2 ") + opened[4],
                                          QStringLiteral("&3 ") + opened[1]}));
}

TEST_F(FileMenuTest, ImportarCsvPutsTheRowsInTheCurrentSetInOneGoAndShowsThem)
{
    start({{QStringLiteral("alvo"), QStringLiteral("antes"), {}, 1.0, 1.0}, {QStringLiteral("outro"), QStringLiteral("x"), {}, 1.0, 1.0}});
    // The lookup is typed with a capital, but the rows carry "alvo". The imported rows are
    // expected under the stored spelling, not the typed one.
    lookup(QStringLiteral("Alvo"));
    // A spreadsheet's CSV: semicolons, decimal commas, Windows-1252, its own set names.
    const QString csv = file(QStringLiteral("planilha.csv"));
    // The escapes are the Windows-1252 bytes for the accented letters and are not valid UTF-8. A
    // hex escape runs on as long as hex digits follow, so it ends here because "r", "o" and ";"
    // are none; an "a" to "f" after one would be swallowed.
    writeFile(csv, QByteArray("Nome;Posto;Rio;\xC1rea;Vaz\xE3o\r\n"
                              "Alvo;S\xE3o Jos\xE9;Rio Claro;1.432,5;20,7\r\n"
                              "OUTRO;Barra;;243;\r\n"));
    dialogs.next = csv;
    choose(mnuImportar());
    // The third row of the file, under "OUTRO", goes into "alvo" as well, and the existing row of
    // "outro" stays alone. "1.432,5" has both separators and reads as 1432.5, "20,7" as 20.7; the
    // empty fields become NULL.
    EXPECT_EQ(withoutRowids(readAll(first())),
              (Rows{row("alvo", "antes", QVariant(), 1.0, 1.0), row("outro", "x", QVariant(), 1.0, 1.0),
                           row("alvo", "São José", QStringLiteral("Rio Claro"), 1432.5, 20.7),
                           row("alvo", "Barra", QVariant(), 243.0, QVariant())}));
    // The one row that was there plus two imported; the grid shows them without a new lookup.
    EXPECT_EQ(Data1()->recordCount(), 3);
    EXPECT_EQ(cell(2, 1), QStringLiteral("Barra"));
    ASSERT_EQ(fake.told.size(), 1);
    // The notes after the count appear because the file gave cause for them: its encoding was
    // guessed, and a set name in it differed from the current one.
    EXPECT_EQ(fake.told[0], QStringLiteral("2 linhas importadas do arquivo \"planilha.csv\" para o conjunto \"alvo\".\n\n"
                                           "O arquivo não está em UTF-8; foi lido como Windows-1252.\n\n"
                                           "1 linha do arquivo era de outro conjunto (\"outro\") e foi gravada no conjunto \"alvo\"."));

    // A file with a bad row anywhere writes nothing and says which line.
    writeFile(csv, QByteArray("nome,posto,rio,area,vazao\nalvo,a,,1,1\nalvo,b,,-2,1\n"));
    dialogs.next = csv;
    choose(mnuImportar());
    ASSERT_EQ(fake.told.size(), 2);
    EXPECT_EQ(fake.told[1], QStringLiteral("O arquivo \"planilha.csv\" não foi importado; nada foi gravado.\n\n"
                                           "linha 3: valor negativo na coluna area: \"-2\""));
    EXPECT_EQ(readAll(first()).size(), 4u);

    // What settles a refusal is said for the file, not with the tool's options.
    writeFile(csv, QByteArray("nome,posto,rio,area,vazao\nalvo,a,,1.432,1\n"));
    dialogs.next = csv;
    choose(mnuImportar());
    ASSERT_EQ(fake.told.size(), 3);
    // "1.432" alone can mean 1432 or a little over 1.4, and no other number in this file settles
    // it. In the first file the comma in "1.432,5" did. The import refuses rather than choose.
    EXPECT_EQ(fake.told[2], QStringLiteral("O arquivo \"planilha.csv\" não foi importado; nada foi gravado.\n\n"
                                           "linha 2, coluna area: não há como saber se \"1.432\" tem separador decimal ou "
                                           "de milhares.\n\nEscreva no arquivo um dos números com as casas decimais que "
                                           "mostrem o separador (por exemplo 1.432,0 ou 1432.0)."));
    EXPECT_EQ(readAll(first()).size(), 4u);
}

TEST_F(FileMenuTest, ExportarCsvWritesTheSetAsTheToolsParserReadsItBack)
{
    // Each value tries one rule of the writer: a comma inside a field, a text that a spreadsheet
    // would run as a formula, an empty text beside a NULL, and a number with three decimals. The
    // row of "outro" must stay out.
    start({{QStringLiteral("alvo"), QStringLiteral("Barra, jusante"), QStringLiteral("=soma"), 1432.0, 20.5},
           {QStringLiteral("alvo"), QStringLiteral(""), {}, {}, 0.125},
           {QStringLiteral("outro"), QStringLiteral("x"), {}, 1.0, 1.0}});
    lookup(QStringLiteral("alvo"));
    const QString csv = file(QStringLiteral("saida.csv"));
    dialogs.next = csv;
    choose(mnuExportar());
    // The suggested file name comes from the current set and the folder from the database in use.
    EXPECT_EQ(dialogs.startedIn, file(QStringLiteral("alvo.csv")));
    ASSERT_EQ(fake.told.size(), 1);
    EXPECT_EQ(fake.told[0], QStringLiteral("2 linhas do conjunto \"alvo\" exportadas para o arquivo\n") + csv);

    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The UTF-8 mark at the start tells spreadsheet programs the encoding; without it many would
    // read the accents wrongly.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBFnome,posto,rio,area,vazao\r\n"));
    const store::csv::DecodedText text = store::csv::decodeText(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    ASSERT_FALSE(text.error);
    const store::csv::CsvResult parsed = store::csv::parseCsv(text.utf8, ',');
    ASSERT_FALSE(parsed.error) << parsed.error->message;
    // The fields are copied out so that they compare as plain text; whether a field was quoted is
    // checked separately below.
    std::vector<std::vector<std::string>> records;
    for (const store::csv::CsvRecord& r : parsed.records)
        records.push_back(r.fields);
    // The header is record 0, so the second station is record 2. "=soma" comes back with an
    // apostrophe in front, which keeps a spreadsheet from evaluating it, and 1432.0 is written
    // without decimals.
    EXPECT_EQ(records, (std::vector<std::vector<std::string>>{{"nome", "posto", "rio", "area", "vazao"},
                                                               {"alvo", "Barra, jusante", "'=soma", "1432", "20.5"},
                                                               {"alvo", "", "", "", "0.1250"}})); // a zero added: "0.125" reads either way
    EXPECT_TRUE(parsed.records[2].quoted[1]); // empty text, not NULL
    EXPECT_FALSE(parsed.records[2].quoted[2]);
}

TEST_F(FileMenuTest, ACsvDroppedOnTheGridIsImportedAfterAQuestionNamingItAndItsRows)
{
    start({});
    fake.answer = true;
    lookup(QStringLiteral("gota"));
    // The lookup left an empty new row. Moving the focus away drops it without writing, but "gota"
    // stays the current set, which is where the dropped file should go.
    txtNome()->setFocus(); // the new row, empty, is dropped
    ASSERT_TRUE(testsupport::runQueuedWork());
    const QString csv = file(QStringLiteral("arrastado.csv"));
    writeFile(csv, "nome,posto,rio,area,vazao\n,a,,1,1\n,b,,2,2\n,c,,3,3\n");

    fake.answer = false;
    // drop() is true although the user answers No: the grid took the file, and the refusal comes
    // later, at the question.
    ASSERT_TRUE(drop(csv));
    // Two questions in all: the first came from looking up a name without rows, the second is
    // about the import. Its row count means that the file was parsed before the user was asked.
    ASSERT_EQ(fake.asked.size(), 2);
    EXPECT_EQ(fake.asked[1], QStringLiteral("Importar as 3 linhas do arquivo \"arrastado.csv\" para o conjunto \"gota\"?"));
    EXPECT_TRUE(readAll(first()).empty());

    fake.answer = true;
    ASSERT_TRUE(drop(csv));
    EXPECT_EQ(withoutRowids(readAll(first())),
              (Rows{row("gota", "a", QVariant(), 1.0, 1.0), row("gota", "b", QVariant(), 2.0, 2.0),
                           row("gota", "c", QVariant(), 3.0, 3.0)}));
    EXPECT_EQ(Data1()->recordCount(), 3);
    EXPECT_TRUE(cmdCalcular()->isEnabled());

    // A file the import refuses is told before any question.
    writeFile(csv, "nome,posto\nx,y\n");
    // The number of questions before the drop, to show that a file lacking columns is refused
    // without asking about it first.
    const qsizetype questions = fake.asked.size();
    ASSERT_TRUE(drop(csv));
    EXPECT_EQ(fake.asked.size(), questions);
    EXPECT_TRUE(fake.told.last().startsWith(QStringLiteral("O arquivo \"arrastado.csv\" não foi importado"))) << fake.told.last().toStdString();
}

TEST_F(FileMenuTest, AMdbDroppedOnTheGridIsOpenedAndOtherFilesAreNotTaken)
{
    start({});
    const QString other = file(QStringLiteral("solto.mdb"));
    testsupport::makeStationFile(other, {{QStringLiteral(""), QStringLiteral("dele"), {}, 1.0, 1.0}});
    // No lookup comes before this: a database can be dropped whatever set is shown, and it
    // replaces the open one.
    ASSERT_TRUE(drop(other));
    EXPECT_EQ(Data1()->databaseName(), other);
    EXPECT_EQ(cell(0, 1), QStringLiteral("dele"));

    const QString text = file(QStringLiteral("notas.txt"));
    writeFile(text, "nada");
    // The window's file is checked afterwards because a refused drop must also leave the database
    // in use alone.
    EXPECT_FALSE(drop(text));
    EXPECT_EQ(Data1()->databaseName(), other);
}

} // namespace
