#include "about/frmabout.h"
#include "app/asker.h"
#include "app/frmquelvar.h"
#include "store/datasource.h"
#include "store/grid.h"
#include "store/stationmodel.h"
#include "support/stationfile.h"
#include "ui/twips.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using app::frmQuelvar;
using testsupport::readAll;
using testsupport::StationRow;

namespace {

/// Answers the Yes/No question itself and remembers what was asked.
class FakeAsker : public app::Asker {
public:
    explicit FakeAsker(int answer, QStringList* asked)
        : m_answer(answer)
        , m_asked(asked)
    {
    }
    int askYesNo(QWidget*, const QString& text, const QString& title) override
    {
        *m_asked << title + QStringLiteral("|") + text;
        return m_answer;
    }

private:
    int m_answer;
    QStringList* m_asked;
};

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }
    void TearDown() override
    {
        delete window.data();
        QLocale::setDefault(QLocale::c());
    }

    void open(const std::vector<StationRow>& rows)
    {
        testsupport::makeStationFile(path(), rows);
        window = new frmQuelvar;
        window->setReporter([this](const QString& m) { messages << m; });
        window->loadFrom(dir.path());
        window->show();
        window->activateWindow();
        window->txtNome->setFocus();
        QApplication::processEvents();
    }
    QString path() const { return dir.filePath(QStringLiteral("quelvar.mdb")); }
    void answer(int code) { window->setAsker(std::make_unique<FakeAsker>(code, &asked)); }
    void lookup(const QString& name)
    {
        window->txtNome->setFocus();
        window->txtNome->setText(name);
        QTest::keyClick(window->txtNome, Qt::Key_Return);
        QApplication::processEvents();
    }
    /// Types as a user does: each key goes to whatever has the focus.
    void type(const QString& text)
    {
        for (QChar c : text)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }
    void settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    store::StationModel* model() const { return window->grdQuelvar->model(); }
    QTableView* view() const { return window->grdQuelvar->view(); }
    QString cell(int row, int column) const { return model()->data(model()->index(row, column)).toString(); }

    QTemporaryDir dir;
    QPointer<frmQuelvar> window;
    QStringList messages, asked;
};

TEST_F(MainWindowTest, OpensWithTheEmptyNameSetAndTheChartButtonDisabled)
{
    open({{QStringLiteral(""), QStringLiteral("sem nome"), {}, 1.0, 1.0}, {QStringLiteral("x"), QStringLiteral("outro"), {}, 1.0, 1.0}});
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quelvar das Vazões Extremas"));
    EXPECT_FALSE(window->cmdCalcular->isEnabled());
    EXPECT_EQ(window->Data1->recordCount(), 1);
    EXPECT_EQ(cell(0, 1), QStringLiteral("sem nome"));
    EXPECT_TRUE(window->VarNome.isEmpty());
    EXPECT_FALSE(window->gravado.isValid());
    EXPECT_EQ(window->ExcelApp, nullptr);
    EXPECT_EQ(window->ExcelChart, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), window->txtNome);
    EXPECT_EQ(window->mnuAjuda->title(), QStringLiteral("&Ajuda"));
    EXPECT_EQ(window->mnusobre->text(), QStringLiteral("&Sobre"));
}

TEST_F(MainWindowTest, ControlsSitAtTheirPlacesAndStayThere)
{
    open({});
    struct Expected {
        QWidget* widget;
        int left, top, width, height;
    };
    const Expected expected[] = {
        {window->txtNome, 240, 600, 2895, 285},
        {window->grdQuelvar, 600, 1320, 6135, 2055},
        {window->cmdCalcular, 1920, 3960, 1215, 495},
        {window->imgLogo, 6390, 225, 660, 675},
    };
    for (const Expected& e : expected)
        EXPECT_EQ(e.widget->geometry(), ui::twipsRect(e.left, e.top, e.width, e.height)) << e.widget->metaObject()->className();
    EXPECT_EQ(window->centralWidget()->size(), QSize(ui::twips(7380), ui::twips(4695)));
    EXPECT_EQ(window->cmdCalcular->text(), QStringLiteral("&Exibir Gráfico"));
    EXPECT_EQ(window->lblVantoril->font().family(), QStringLiteral("Liberation Sans"));
    EXPECT_TRUE(window->lblVantoril->font().bold());

    window->resize(window->width() + 200, window->height() + 150);
    QApplication::processEvents();
    for (const Expected& e : expected)
        EXPECT_EQ(e.widget->geometry(), ui::twipsRect(e.left, e.top, e.width, e.height));
}

TEST_F(MainWindowTest, TabGoesRoundTheControlsSkippingTheDisabledButton)
{
    open({});
    QWidget* order[] = {window->txtNome, window->grdQuelvar->view(), window->cmdCancelar, window->txtNome};
    window->txtNome->setFocus();
    for (int i = 1; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), order[i]) << i;
    }
    window->cmdCalcular->setEnabled(true);
    window->cmdCancelar->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), window->cmdCalcular);
}

TEST_F(MainWindowTest, FoundSetShowsItsRowsWithTheCursorInPosto)
{
    open({{QStringLiteral("rio doce"), QStringLiteral("a"), {}, 1.0, 1.0}, {QStringLiteral("rio doce"), QStringLiteral("b"), {}, 2.0, 2.0},
          {QStringLiteral("outro"), QStringLiteral("c"), {}, 3.0, 3.0}});
    answer(app::Asker::No);
    lookup(QStringLiteral("Rio Doce"));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(window->VarNome, QStringLiteral("rio doce"));
    EXPECT_EQ(window->txtNome->text(), QStringLiteral("Rio Doce")); // the box keeps what was typed
    EXPECT_EQ(window->Data1->recordCount(), 2);
    EXPECT_EQ(view()->currentIndex().column(), 1);
    EXPECT_EQ(QApplication::focusWidget(), view());
    EXPECT_TRUE(window->cmdCalcular->isEnabled());
}

TEST_F(MainWindowTest, UnknownSetAnsweredNoClearsTheBoxAndKeepsTheButton)
{
    open({{QStringLiteral("a"), QStringLiteral("a"), {}, 1.0, 1.0}});
    answer(app::Asker::No);
    lookup(QStringLiteral("nova"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], QStringLiteral("Alerta|Quelvar não encontrada. Incluir?"));
    EXPECT_EQ(window->gravado.toInt(), 7);
    EXPECT_TRUE(window->txtNome->text().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), window->txtNome);
    EXPECT_FALSE(window->cmdCalcular->isEnabled()); // as it was
    EXPECT_EQ(model()->rowCount(), 1);               // only the new-row line

    lookup(QStringLiteral("a")); // a found set enables it...
    EXPECT_TRUE(window->cmdCalcular->isEnabled());
    lookup(QStringLiteral("outra"));
    EXPECT_TRUE(window->cmdCalcular->isEnabled()); // ...and a declined one leaves it so
    EXPECT_EQ(readAll(path()).size(), 1u);
}

TEST_F(MainWindowTest, UnknownSetAnsweredYesStartsARowWithTheLowerCasedName)
{
    open({});
    answer(app::Asker::Yes);
    lookup(QStringLiteral(" ÁGUA Clara "));
    EXPECT_EQ(window->gravado.toInt(), 6);
    EXPECT_EQ(window->VarNome, QStringLiteral(" água clara ")); // lower-cased, not trimmed
    EXPECT_TRUE(model()->pendingIsNew());
    EXPECT_EQ(cell(0, 0), QStringLiteral(" água clara "));
    EXPECT_EQ(view()->currentIndex(), model()->index(0, 1));
    EXPECT_EQ(QApplication::focusWidget(), view());
    EXPECT_TRUE(window->cmdCalcular->isEnabled());

    type(QStringLiteral("Ponte"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    EXPECT_EQ(cell(0, 1), QStringLiteral("Ponte"));
    // Every further row begins with the set name, the cursor in posto.
    view()->setCurrentIndex(model()->index(1, 3));
    settle();
    type(QStringLiteral("Barra"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    EXPECT_EQ(cell(1, 0), QStringLiteral(" água clara "));
    EXPECT_EQ(cell(1, 1), QStringLiteral("Barra"));
    EXPECT_TRUE(cell(1, 3).isEmpty());
    ASSERT_TRUE(window->grdQuelvar->commitPending());
    const auto rows = readAll(path());
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& r : rows)
        EXPECT_EQ(r[1].toString(), QStringLiteral(" água clara "));
    EXPECT_EQ(rows[0][2].toString(), QStringLiteral("Ponte"));
    EXPECT_EQ(rows[1][2].toString(), QStringLiteral("Barra"));

    // The same name in other letter case is the same set.
    answer(app::Asker::No);
    asked.clear();
    lookup(QStringLiteral(" Água CLARA "));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(window->Data1->recordCount(), 2);
}

TEST_F(MainWindowTest, NamesWithQuotesAndSpacesAreSetsLikeAnyOther)
{
    open({{QStringLiteral("d'água"), QStringLiteral("a"), {}, 1.0, 1.0}, {QStringLiteral("dágua"), QStringLiteral("b"), {}, 1.0, 1.0},
          {QStringLiteral("x\" or \"1\"=\"1"), QStringLiteral("c"), {}, 1.0, 1.0}});
    answer(app::Asker::Yes);
    lookup(QStringLiteral("D'Água"));
    EXPECT_EQ(window->Data1->recordCount(), 1);
    EXPECT_EQ(cell(0, 1), QStringLiteral("a"));
    lookup(QStringLiteral("X\" OR \"1\"=\"1"));
    EXPECT_EQ(window->Data1->recordCount(), 1);
    EXPECT_EQ(cell(0, 1), QStringLiteral("c"));
    lookup(QStringLiteral("d'água ")); // a trailing space makes another set
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(cell(0, 0), QStringLiteral("d'água "));
}

TEST_F(MainWindowTest, RowsStartedBeforeAnyLookupGetTheEmptyName)
{
    open({});
    view()->setFocus();
    view()->setCurrentIndex(model()->index(0, 2));
    type(QStringLiteral("P"));
    settle();
    EXPECT_EQ(view()->currentIndex().column(), 1); // the key landed in posto
    EXPECT_EQ(cell(0, 1), QString());             // still in the editor
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    EXPECT_EQ(cell(0, 1), QStringLiteral("P"));
    ASSERT_TRUE(window->grdQuelvar->commitPending());
    const auto rows = readAll(path());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1], QVariant(QStringLiteral(""))); // an empty text, so the empty-name set finds it
    window->Data1->refresh();
    EXPECT_EQ(window->Data1->recordCount(), 1);
}

TEST_F(MainWindowTest, APendingRowSurvivesALookup)
{
    open({{QStringLiteral("a"), QStringLiteral("velho"), {}, 1.0, 1.0}});
    answer(app::Asker::No);
    lookup(QStringLiteral("a"));
    // An edit still open in its cell is written before the grid shows the other set.
    view()->setCurrentIndex(model()->index(0, 1));
    QTest::keyClick(view(), Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("novo"));
    lookup(QStringLiteral("b"));
    EXPECT_EQ(readAll(path())[0][2].toString(), QStringLiteral("novo"));
    EXPECT_TRUE(messages.isEmpty());

    // A row that cannot be written stops the lookup and stays as typed.
    lookup(QStringLiteral("a"));
    model()->setData(model()->index(0, 3), QStringLiteral("muito"));
    messages.clear();
    lookup(QStringLiteral("b"));
    EXPECT_FALSE(messages.isEmpty());
    EXPECT_EQ(window->VarNome, QStringLiteral("a"));
    EXPECT_EQ(model()->pendingRow(), 0);
    EXPECT_EQ(cell(0, 3), QStringLiteral("muito"));
}

TEST_F(MainWindowTest, OpensTheFileBesideTheProgramWhateverTheWorkingFolder)
{
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("quelvar.mdb"));
    ASSERT_FALSE(QFileInfo::exists(beside)) << "leftover " << beside.toStdString();
    testsupport::makeStationFile(beside, {{QStringLiteral(""), QStringLiteral("ao lado"), {}, 1.0, 1.0}});
    testsupport::makeStationFile(path(), {{QStringLiteral(""), QStringLiteral("na pasta atual"), {}, 1.0, 1.0}});
    const QString before = QDir::currentPath();
    QDir::setCurrent(dir.path());
    window = new frmQuelvar;
    EXPECT_NO_THROW(window->Form_Load());
    QDir::setCurrent(before);
    EXPECT_EQ(QFileInfo(window->Data1->databaseName()).canonicalFilePath(), QFileInfo(beside).canonicalFilePath());
    EXPECT_EQ(cell(0, 1), QStringLiteral("ao lado"));
    delete window.data();
    QFile::remove(beside);
}

TEST_F(MainWindowTest, AMissingFileIsAnErrorAndIsNotCreated)
{
    window = new frmQuelvar;
    EXPECT_THROW(window->loadFrom(dir.path()), store::DataError);
    EXPECT_FALSE(QFileInfo::exists(path()));
}

TEST_F(MainWindowTest, SairClosesTheWindowAndKeepsEveryRow)
{
    open({});
    answer(app::Asker::Yes);
    lookup(QStringLiteral("novo"));
    type(QStringLiteral("Ponte"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    QTest::mouseClick(window->cmdCancelar, Qt::LeftButton);
    settle();
    EXPECT_TRUE(window.isNull() || !window->isVisible());
    const auto rows = readAll(path());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][2].toString(), QStringLiteral("Ponte"));
}

TEST_F(MainWindowTest, ExportOfAnEmptySetHandsOnThePartialWorkbookAndSaysWhy)
{
    open({{QStringLiteral("a"), QStringLiteral("p"), {}, 100.0, 5.0}, {QStringLiteral("a"), QStringLiteral("q"), {}, 400.0, 9.0}});
    int books = 0;
    window->setWorkbookSink([&](std::shared_ptr<chart::Workbook> book, const QString& name) {
        books += book != nullptr;
        EXPECT_EQ(name, QStringLiteral("a"));
    });
    answer(app::Asker::No);
    lookup(QStringLiteral("a"));
    window->cmdCalcular_Click();
    EXPECT_EQ(books, 1);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_EQ(window->ExcelApp, nullptr);
    EXPECT_TRUE(window->Data1->eof()); // the walk leaves the data source past its last record

    window->setWorkbookSink([&](std::shared_ptr<chart::Workbook> book, const QString&) { books += book != nullptr; });
    lookup(QStringLiteral("vazio")); // declined: the button stays enabled over an empty selection
    ASSERT_TRUE(window->cmdCalcular->isEnabled());
    window->cmdCalcular_Click();
    EXPECT_EQ(books, 2);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_NE(window->ExcelApp, nullptr); // kept after a failed export
    EXPECT_EQ(readAll(path()).size(), 2u);
}

TEST_F(MainWindowTest, SobreShowsOneAboutWindowThatOutlivesTheMainWindow)
{
    open({});
    window->mnusobre->trigger();
    QPointer<about::frmAbout> first = about::frmAbout::shared();
    ASSERT_FALSE(first.isNull());
    window->mnusobre->trigger();
    EXPECT_EQ(about::frmAbout::shared(), first.data());
    int abouts = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        abouts += qobject_cast<about::frmAbout*>(w) && w->isVisible();
    EXPECT_EQ(abouts, 1);
    EXPECT_EQ(first->parentWidget(), nullptr);

    window->close();
    settle();
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(first->isVisible());
    first->close();
    settle();
    EXPECT_TRUE(first.isNull());
}

} // namespace

namespace {

TEST_F(MainWindowTest, TheNameBoxOffersTheFilesSetNamesAsTheUserTypes)
{
    open({{QStringLiteral("rio claro"), QStringLiteral("a"), {}, 1.0, 1.0}, {QStringLiteral("rio claro"), QStringLiteral("b"), {}, 1.0, 1.0},
          {QStringLiteral("ponte"), QStringLiteral("c"), {}, 1.0, 1.0}, {QStringLiteral("rio verde"), QStringLiteral("d"), {}, 1.0, 1.0},
          {{}, QStringLiteral("sem conjunto"), {}, 1.0, 1.0}});
    answer(app::Asker::No);
    // Another program adds a set after the window opened: the list has it at the next focus.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other-program"));
        db.setDatabaseName(path());
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("INSERT INTO quelvar (nome, posto) VALUES ('rio azul', 'e')")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other-program"));
    view()->setFocus();
    window->txtNome->setFocus();
    QApplication::processEvents();

    type(QStringLiteral("RIO "));
    QCompleter* completer = window->txtNome->completer();
    ASSERT_EQ(completer, window->nameCompleter);
    QStringList offered;
    for (int r = 0; r < completer->completionModel()->rowCount(); ++r)
        offered << completer->completionModel()->index(r, 0).data().toString();
    EXPECT_EQ(offered, (QStringList{QStringLiteral("rio azul"), QStringLiteral("rio claro"), QStringLiteral("rio verde")}));
    EXPECT_TRUE(completer->popup()->isVisible());

    // Enter on a name of the list takes it and looks it up, as Enter in the box does.
    type(QStringLiteral("cl"));
    QTest::keyClick(completer->popup(), Qt::Key_Down);
    QTest::keyClick(completer->popup(), Qt::Key_Return);
    settle();
    EXPECT_FALSE(completer->popup()->isVisible());
    EXPECT_EQ(window->txtNome->text(), QStringLiteral("rio claro"));
    EXPECT_EQ(window->VarNome, QStringLiteral("rio claro"));
    EXPECT_EQ(window->Data1->recordCount(), 2);
    EXPECT_TRUE(asked.isEmpty());
}

} // namespace
