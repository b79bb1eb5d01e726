// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/frmquelvar.h"
#include "series/seriesdb.h"
#include "series/window/dlgusarserie.h"
#include "series/window/frmserie.h"
#include "series/window/hydrographview.h"
#include "series/window/localtext.h"
#include "store/datasource.h"
#include "support/fakemessages.h"
#include "support/mainwindow.h"
#include "support/qtprint.h"
#include "support/stationfile.h"
#include "store/number.h"
#include "ui/grid.h"
#include "ui/stationmodel.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QDropEvent>
#include <QDragEnterEvent>
#include <QTimer>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <memory>

using serieswindow::frmSerie;
using serieswindow::localNumber;
using serieswindow::StationFromSeries;
using testsupport::readAll;

namespace {

// Checks the series window against independent sources of the same figures: the quelvar-db program
// run on the same file, a direct call of series::analyse, and the station database read back
// through separate connections. SeriesWindowTest opens the window alone. UseInSetTest builds on it
// with a main window over a temporary database holding one station, so that a picked flow can be
// followed from the series window into the grid and the file. Questions and messages go to a fake
// that records them and gives a preset answer, so fake.answer must be set before the action that
// asks.
const QString fixture = QStringLiteral(QUELVAR_HIDROWEB_FIXTURES "/vazoes_C_58110002.csv");

/// The `name: value` lines `quelvar-db serie` prints for the fixture with these options.
QMap<QString, QString> toolFigures(const QStringList& options)
{
    QProcess tool;
    tool.start(QStringLiteral(QUELVAR_DB_PROGRAM), QStringList{QStringLiteral("serie"), fixture} + options);
    EXPECT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    QMap<QString, QString> figures;
    for (const QString& line : QString::fromUtf8(tool.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Splits at the first ": ", so a value that holds a colon itself stays whole. The colon
        // and the space are two characters, hence the + 2.
        const qsizetype colon = line.indexOf(QStringLiteral(": "));
        figures.insert(line.left(colon), line.mid(colon + 2));
    }
    return figures;
}

// The tolerance is relative: around 400 it allows a difference of about 4e-10. The comparison is
// <= so that two zeros are equal, since their tolerance is zero too. A NaN on either side never
// passes.
bool close(double a, double b)
{
    return std::abs(a - b) <= 1e-12 * std::max(std::abs(a), std::abs(b));
}

class SeriesWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from this method at once, so a skipped test leaves the locale as it
        // was. TearDown still runs then and must cope with a window that was never made.
        if (!QFileInfo::exists(fixture))
            GTEST_SKIP() << "the portal's file is not at " << fixture.toStdString();
        // The expected texts have decimal commas, as in "2,49", and localNumber is compared with
        // what the window shows, so the locale has to be in place before a window is built.
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    }
    void TearDown() override
    {
        // The window goes first, while the fake it was given still exists and the locale it was
        // built under still holds.
        window.reset();
        QLocale::setDefault(QLocale::c());
    }
    // Each call makes a fresh window, so options set in an earlier one do not carry over. No
    // database is set here, unlike in the tests about storing. The ASSERT leaves only this helper,
    // and its message lists what the window told the user.
    void openFixture()
    {
        window = std::make_unique<frmSerie>();
        window->setMessages(fake);
        ASSERT_TRUE(window->open(fixture)) << fake.told.join(QLatin1Char('\n')).toStdString();
    }
    // Column 4 holds the situation of the year. The prefix "usado" also matches "usado a pedido",
    // so a year taken back by the user counts as kept, while "fora: falhas demais" does not.
    int keptYears() const
    {
        int kept = 0;
        for (int r = 0; r < window->tblMaximos->rowCount(); ++r)
            kept += window->tblMaximos->item(r, 4)->text().startsWith(QStringLiteral("usado")) ? 1 : 0;
        return kept;
    }
    // The position in series::distributions serves both as the row of tblQuantis and as the index
    // of cboDistribuicao, so those three orders must agree. A distribution absent from the list
    // would give its size, one past the last row.
    int row(series::Distribution d) const
    {
        return int(std::find(series::distributions.begin(), series::distributions.end(), d) - series::distributions.begin());
    }

    // Declared before the fake, this member would be destroyed after it; the reset in TearDown is
    // what makes the window go first.
    std::unique_ptr<frmSerie> window;
    testsupport::FakeMessages fake;
};

struct OptionCase {
    const char* name;
    QStringList tool;              ///< the tool's options
    std::function<void(frmSerie&)> set; ///< the same set in the window, after it opened
};

// Runs the analysis twice for each set of options, in the quelvar-db process and in the window,
// and compares the results figure by figure. A new option of the analysis needs a case here with
// both its command-line form and its widget.
TEST_F(SeriesWindowTest, FiguresEqualTheToolsForTheSameOptions)
{
    // The month lists count from 0 and the tool counts months from 1, so January is index 0
    // against "1" and April is index 3 against "4".
    const OptionCase cases[] = {
        {"defaults", {}, [](frmSerie&) {}},
        {"tolerance 10 %", {QStringLiteral("--falhas"), QStringLiteral("10")}, [](frmSerie& w) { w.spnFalhas->setValue(10); }},
        {"year from January", {QStringLiteral("--inicio-ano"), QStringLiteral("1")},
         [](frmSerie& w) { w.cboInicioAno->setCurrentIndex(0); }},
        {"low-flow year from April", {QStringLiteral("--inicio-minimas"), QStringLiteral("4")},
         [](frmSerie& w) { w.cboInicioMinimas->setCurrentIndex(3); }},
        {"level 2 only", {QStringLiteral("--somente-consistidos")}, [](frmSerie& w) { w.chkConsistidos->setChecked(true); }},
    };
    const QMap<QString, QString> defaults = toolFigures({});
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.name);
        openFixture();
        c.set(*window);
        const QMap<QString, QString> tool = toolFigures(c.tool);
        if (!c.tool.isEmpty()) { // the option changes the figures: the window recomputed
            // Guards the comparison itself: if an option left the tool's figures as they were, a
            // window that ignored its widget would pass unnoticed.
            EXPECT_NE(tool, defaults);
        }
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Série do posto 58110002"));
        EXPECT_EQ(QString::number(keptYears()), tool.value(QStringLiteral("anos")));
        // Rows that are not kept must equal the tool's excluded years, so the table has to list
        // the years left out as well as those used.
        EXPECT_EQ(QString::number(window->tblMaximos->rowCount() - keptYears()), tool.value(QStringLiteral("anos_excluidos")));
        ASSERT_TRUE(window->chosen());
        EXPECT_EQ(QString::fromUtf8(series::distributionKey(*window->chosen())), tool.value(QStringLiteral("escolhida")));
        // The tool names its figures by the distribution's key followed by the return period, so
        // the key plus "_100" finds the flow that the window should have picked on opening.
        const QString key = QString::fromUtf8(series::distributionKey(*window->chosen()));
        const double x100 = tool.value(key + QStringLiteral("_100")).toDouble();
        ASSERT_TRUE(window->pickedFlow());
        EXPECT_TRUE(close(*window->pickedFlow(), x100)) << *window->pickedFlow() << " " << x100;
        EXPECT_EQ(window->pickedPeriod(), 100);
        // Every cell of the table, as the user reads it: the tool's figure in the locale.
        for (series::Distribution d : series::distributions) {
            const QString k = QString::fromUtf8(series::distributionKey(d));
            for (std::size_t t = 0; t < series::returnPeriods.size(); ++t) {
                const QString figure = tool.value(k + QStringLiteral("_") + QString::number(series::returnPeriods[t]));
                // Columns follow series::returnPeriods, and the column after the last period holds
                // the KS statistic, which is why that one is read at index returnPeriods.size().
                QTableWidgetItem* item = window->tblQuantis->item(row(d), int(t));
                // The cell carries the unrounded number under Qt::UserRole and the rounded one as
                // text. Both are checked, since a correct text could hide a number that differs
                // beyond the digits shown.
                EXPECT_TRUE(close(item->data(Qt::UserRole).toDouble(), figure.toDouble())) << k.toStdString();
                EXPECT_EQ(item->text(), localNumber(figure.toDouble(), 5));
            }
            EXPECT_EQ(window->tblQuantis->item(row(d), int(series::returnPeriods.size()))->text(),
                      localNumber(tool.value(k + QStringLiteral("_ks")).toDouble(), 3));
        }
        // The order of these keys is the order of the rows in tblMinimas; a row moved or inserted
        // there must be moved here too.
        const char* low[] = {"q7_10_lognormal", "q7_10_weibull", "q90", "q95", "qmlt"};
        for (int r = 0; r < 5; ++r)
            EXPECT_TRUE(close(window->tblMinimas->item(r, 0)->data(Qt::UserRole).toDouble(),
                              tool.value(QString::fromLatin1(low[r])).toDouble()))
                << low[r];
        EXPECT_TRUE(window->lblCritico->text().contains(localNumber(tool.value(QStringLiteral("ks_critico")).toDouble(), 3)));
    }
}

TEST_F(SeriesWindowTest, TheChoiceIsShownWithItsReasonAndAnyCellMayBePicked)
{
    openFixture();
    // g = 2,49 for this station: the rule takes the exponential.
    EXPECT_EQ(window->lblEscolha->text(), QStringLiteral("Escolhida: Exponencial de dois parâmetros, porque a assimetria g = 2,49 ≥ 1,5."));
    EXPECT_EQ(window->cboDistribuicao->currentText(), QStringLiteral("Exponencial de dois parâmetros"));

    // setCurrentIndex alone does not emit activated, which Qt keeps for a choice made by the user,
    // so the test emits the signal itself to act as that user.
    window->cboDistribuicao->setCurrentIndex(row(series::Distribution::Gumbel));
    Q_EMIT window->cboDistribuicao->activated(row(series::Distribution::Gumbel));
    EXPECT_EQ(window->chosen(), series::Distribution::Gumbel);
    // Index 5 is the 100-year period: changing the distribution moves the pick to another row but
    // keeps its column.
    EXPECT_EQ(*window->pickedFlow(), window->analysis().fit(series::Distribution::Gumbel)->quantiles[5]);
    EXPECT_TRUE(window->lblEscolha->text().startsWith(QStringLiteral("Escolhida por você: Gumbel.")));

    // A click on a cell picks its flow and its distribution.
    QTableWidget* t = window->tblQuantis;
    const int gev = row(series::Distribution::Gev);
    // The cell's rectangle and the mouse click need a window that is laid out and on screen, so it
    // is shown and waited for first.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // visualItemRect answers in viewport coordinates, so the click goes to the viewport and not to
    // the table. Column 7 is the 1000-year period, as the checks below confirm.
    const QRect r = t->visualItemRect(t->item(gev, 7));
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(window->chosen(), series::Distribution::Gev);
    EXPECT_EQ(window->pickedPeriod(), 1000);
    EXPECT_EQ(*window->pickedFlow(), window->analysis().fit(series::Distribution::Gev)->quantiles[7]);
    EXPECT_TRUE(window->lblVazao->text().contains(localNumber(*window->pickedFlow(), 5) + QStringLiteral(" m³/s")));
    EXPECT_EQ(window->cboDistribuicao->currentText(), QStringLiteral("GEV"));

    // An option changed keeps the cell picked, with the figure recomputed.
    window->spnFalhas->setValue(10);
    EXPECT_EQ(window->chosen(), series::Distribution::Gev);
    EXPECT_EQ(window->pickedPeriod(), 1000);
    // Compared exactly, without close(), so the number the tool prints has to read back as the
    // very same double that the window holds.
    EXPECT_EQ(*window->pickedFlow(), toolFigures({QStringLiteral("--falhas"), QStringLiteral("10")})
                                         .value(QStringLiteral("gev_1000")).toDouble());
}

TEST_F(SeriesWindowTest, AYearLeftOutForItsGapsCanBeTakenBack)
{
    openFixture();
    QTableWidget* t = window->tblMaximos;
    int r = 0;
    // The row is searched by its label so that the test does not depend on where the year stands
    // in the table. If the label is missing, r ends at rowCount and the ASSERT below stops before
    // a null item is used.
    while (r < t->rowCount() && t->item(r, 0)->text() != QStringLiteral("2017/18"))
        ++r;
    ASSERT_LT(r, t->rowCount());
    EXPECT_EQ(t->item(r, 4)->text(), QStringLiteral("fora: falhas demais"));
    EXPECT_EQ(t->item(r, 3)->text(), QStringLiteral("31"));
    // Ticking the box is the whole action under test: the window must react to the change of the
    // item and compute again, with no button pressed.
    t->item(r, 4)->setCheckState(Qt::Checked);

    series::AnalysisOptions options;
    // A year that spans two calendar years is named by the one it starts in, so "2017/18" is 2017
    // here.
    options.takenBack = {2017};
    const series::Analysis expected = series::analyse(window->stationSeries(), options);
    EXPECT_EQ(window->analysis().maxima, expected.maxima);
    // The year taken back is among these 19, because its new text, "usado a pedido", also begins
    // with "usado".
    EXPECT_EQ(keptYears(), 19);
    EXPECT_EQ(window->tblMaximos->item(r, 4)->text(), QStringLiteral("usado a pedido"));
    EXPECT_EQ(*window->pickedFlow(), expected.fit(*expected.chosen)->quantiles[5]);
}

TEST_F(SeriesWindowTest, CopyPutsTheTablesOnTheClipboardAsTheGridDoes)
{
    openFixture();
    // The copy offers the same tables in two forms at once, tab-separated plain text and text/csv,
    // and both are checked below.
    window->cmdCopiar->click();
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    const QString text = mime->text();
    const QStringList lines = text.split(QLatin1Char('\n'));
    // lines is a list, so contains asks for a whole line equal to this one; an extra column or a
    // changed heading fails the test.
    EXPECT_TRUE(lines.contains(QStringLiteral("Ano\tData do máximo\tVazão máxima (m³/s)\tDias sem vazão\tSituação")));
    const series::Fit* exponential = window->analysis().fit(series::Distribution::Exponential);
    // Builds the row in the order of the table: the name, the flows by return period, then the KS
    // statistic with 3 in place of 5 as its digits argument.
    QStringList expected{QStringLiteral("Exponencial de dois parâmetros")};
    for (double x : exponential->quantiles)
        expected << localNumber(x, 5);
    expected << localNumber(exponential->ks, 3);
    EXPECT_TRUE(lines.contains(expected.join(QLatin1Char('\t')))) << text.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Q90\t") + localNumber(*window->analysis().q90, 5)));
    // The CSV of a decimal-comma locale separates with ";".
    const QString csv = QString::fromUtf8(mime->data(QStringLiteral("text/csv")));
    // A semicolon is needed because the comma is already the decimal sign in the numbers. The row
    // ends with "\r\n", while the plain text is split at "\n".
    EXPECT_TRUE(csv.contains(QStringLiteral("Q90;") + localNumber(*window->analysis().q90, 5) + QStringLiteral("\r\n")));
}

TEST_F(SeriesWindowTest, FiguresExplainThemselves)
{
    openFixture();
    const QList<QWidget*> figures{window->picHidrograma, window->picGumbel, window->tblMaximos, window->tblQuantis,
                                  window->spnFalhas,     window->cboInicioAno, window->cboInicioMinimas, window->chkConsistidos};
    for (QWidget* w : figures)
        EXPECT_FALSE(w->toolTip().isEmpty()) << w->accessibleName().toStdString();
    for (int r = 0; r < window->tblMinimas->rowCount(); ++r)
        EXPECT_FALSE(window->tblMinimas->verticalHeaderItem(r)->toolTip().isEmpty());
    // The gaps of the file are gaps of the drawn line.
    const auto& flows = window->picHidrograma->flows();
    // A day without a flow must stay in the list as an empty entry; if such days were dropped, the
    // drawing would join the days on either side of the gap.
    EXPECT_TRUE(std::any_of(flows.begin(), flows.end(), [](const auto& f) { return !f; }));
    EXPECT_EQ(window->picHidrograma->shaded().size(), 6u);

    // Saves a picture only when the variable names a file, so an ordinary run neither shows the
    // window here nor writes anything.
    if (const QByteArray shot = qgetenv("QUELVAR_SERIES_SCREENSHOT"); !shot.isEmpty()) {
        window->resize(1280, 990);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->grab().save(QString::fromLocal8Bit(shot));
    }
}

TEST_F(SeriesWindowTest, ARefusedFileIsToldWithItsLineAndNothingIsStored)
{
    QTemporaryDir dir;
    QFile bad(dir.filePath(QStringLiteral("vazoes_C_1.csv")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The text is in Latin-1, with \xe3 and \xe9 as the accented letters. The heading on the
    // second line lacks the flow columns, and "linha 2" is the place the message has to name.
    bad.write("Isto n\xe3o \xe9 um arquivo da ANA\r\nEstacaoCodigo;Data\r\n1;01/01/2000\r\n");
    bad.close();
    const QString db = dir.filePath(QStringLiteral("quelvar.mdb"));
    testsupport::makeStationFile(db);
    window = std::make_unique<frmSerie>();
    window->setMessages(fake);
    // The database is set before the file is opened, so that storing would be possible; otherwise
    // the last check, that no series of station 1 exists, would prove nothing.
    window->setDatabase(db);
    EXPECT_FALSE(window->open(bad.fileName()));
    ASSERT_EQ(fake.told.size(), 1);
    EXPECT_TRUE(fake.told[0].startsWith(QStringLiteral("O arquivo \"vazoes_C_1.csv\" foi recusado e nada foi importado:\n")))
        << fake.told[0].toStdString();
    EXPECT_TRUE(fake.told[0].contains(QStringLiteral("linha 2"))) << fake.told[0].toStdString();
    std::string error;
    EXPECT_FALSE(series::hasStoredSeries(db.toStdString(), "1", error));
}

TEST_F(SeriesWindowTest, TheSeriesIsKeptAndReplacedOnlyAfterTheQuestion)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("quelvar.mdb"));
    testsupport::makeStationFile(db);
    window = std::make_unique<frmSerie>();
    window->setMessages(fake);
    window->setDatabase(db);
    ASSERT_TRUE(window->open(fixture));
    // The first series of a station replaces nothing, so it must be stored without a question.
    EXPECT_TRUE(fake.asked.isEmpty());
    const series::LoadResult stored = series::loadSeries(db.toStdString(), "58110002");
    ASSERT_TRUE(stored.error.empty()) << stored.error;
    EXPECT_EQ(stored.series.days.size(), window->stationSeries().days.size());

    // Stored again: asked first; "Não" keeps the stored series as it is.
    const std::string db8 = db.toStdString();
    series::StationSeries shorter = window->stationSeries();
    // Cutting the stored series to 31 days marks it: afterwards its length tells whether the
    // stored one was kept (31) or replaced by the file's full series. The true passed below lets
    // it overwrite the one already stored.
    shorter.days.resize(31);
    ASSERT_TRUE(series::storeSeries(db8, shorter, true).error.empty());
    fake.answer = false;
    // Opening succeeds even when the user declines. The answer decides only about the stored
    // series, not about showing the file.
    ASSERT_TRUE(window->open(fixture));
    ASSERT_EQ(fake.asked.size(), 1);
    EXPECT_EQ(fake.asked[0], QStringLiteral("O posto 58110002 já tem uma série guardada no banco de postos.\n"
                                            "Substituí-la pela série de \"vazoes_C_58110002.csv\"?"));
    EXPECT_EQ(series::loadSeries(db8, "58110002").series.days.size(), 31u);
    fake.answer = true;
    ASSERT_TRUE(window->open(fixture));
    EXPECT_EQ(series::loadSeries(db8, "58110002").series.days.size(), window->stationSeries().days.size());
}

/// The main window on a station file, with a set looked up, and the series window it opens.
class UseInSetTest : public SeriesWindowTest {
protected:
    void SetUp() override
    {
        SeriesWindowTest::SetUp();
        // The skip in the base class returns only from the base SetUp, so it has to be asked for
        // here; without this the main window would be built for a test that will not run.
        if (IsSkipped())
            return;
        path = dir.filePath(QStringLiteral("quelvar.mdb"));
        // The only station at the start: set "sul", area 100 and flow 50. The tests below count
        // rows from this one and look for 50 to see that its flow was left alone or restored.
        testsupport::makeStationFile(path, {{QStringLiteral("sul"), QStringLiteral("58099000"), QStringLiteral("Paraíba do Sul"), 100.0, 50.0}});
        main = new app::frmQuelvar;
        main->setMessages(fake);
        main->loadDatabase(path);
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    }
    void TearDown() override
    {
        // After a skip main is still null, and deleting null does nothing. Otherwise the main
        // window goes before the temporary directory that holds its database, which is removed
        // only with the fixture.
        delete main;
        SeriesWindowTest::TearDown();
    }
    void lookup(const QString& name)
    {
        testsupport::nameBox(main)->setText(name);
        main->lookUpSet();
    }
    /// Opens the fixture's window; "Usar no conjunto" completes the station with rio and área.
    frmSerie* openSeries()
    {
        frmSerie* w = main->openSeries(fixture);
        // An ASSERT cannot be used in a function that returns a value, so a failure is recorded
        // here and the callers assert on the pointer again before using it.
        EXPECT_NE(w, nullptr);
        if (w)
            w->setAskStation([](QWidget*, const StationFromSeries& s) {
                // Stands in for the dialog: it keeps the station and the flow that the window
                // proposes and adds only what the series did not supply to the test, the river and
                // the area of 1650.
                StationFromSeries out = s;
                out.rio = QStringLiteral("Paraíba do Sul");
                out.area = 1650;
                return std::optional<StationFromSeries>(out);
            });
        return w;
    }

    QTemporaryDir dir;
    QString path;
    app::frmQuelvar* main = nullptr;
};

// The portal's file dropped on the grid opens its series, as the menu does; it is no
// station CSV to import.
TEST_F(UseInSetTest, ThePortalsFileDroppedOnTheGridOpensItsSeries)
{
    // Drag and drop events of a scrolling view arrive at its viewport, so that is where they are
    // sent.
    QWidget* target = testsupport::grid(main)->view()->viewport();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(fixture)});
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // A drop follows only an accepted drag, so the enter event is checked before the drop is sent.
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
    ASSERT_TRUE(dropped.isAccepted());
    frmSerie* shown = nullptr;
    // Waits with the event loop running, so the window may also open after the drop handler has
    // returned. It is looked for among the top-level widgets because the drop gives back no
    // pointer to it.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* s = qobject_cast<frmSerie*>(w); s && s->isVisible())
                shown = s;
        return shown != nullptr;
    })) << "a series window after the drop";
    EXPECT_EQ(shown->windowTitle(), QStringLiteral("Série do posto 58110002"));
    EXPECT_EQ(readAll(path).size(), 1u) << "nothing imported into the stations' table";
    delete shown;
}

TEST_F(UseInSetTest, TheMenuOpensTheWindowFromTheFileMenu)
{
    QMenu* file = nullptr;
    for (QAction* a : main->menuBar()->actions())
        if (a->text() == QStringLiteral("A&rquivo"))
            file = a->menu();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(main->menuBar()->actions().indexOf(file->menuAction()), 0) << "before Ajuda";
    QStringList items;
    // The ampersand that marks the shortcut letter is taken out, so the check holds wherever that
    // letter lies.
    for (QAction* a : file->actions())
        items << a->text().remove(QLatin1Char('&'));
    EXPECT_TRUE(items.contains(QStringLiteral("Importar série da ANA…"))) << items.join(u'|').toStdString();
    // The series went into the program's database.
    frmSerie* w = openSeries();
    ASSERT_NE(w, nullptr);
    std::string error;
    EXPECT_TRUE(series::hasStoredSeries(path.toStdString(), "58110002", error)) << error;
    EXPECT_EQ(readAll(path).size(), 1u) << "the stations' table untouched";
}

TEST_F(UseInSetTest, AddsTheStationToTheCurrentSet)
{
    lookup(QStringLiteral("sul"));
    frmSerie* w = openSeries();
    ASSERT_NE(w, nullptr);
    // Read before the click, so the row written to the file is compared with the flow the user saw
    // picked.
    const double flow = *w->pickedFlow();
    fake.answer = false; // not the selected station's flow: a new row
    w->cmdUsar->click();
    ASSERT_EQ(fake.asked.size(), 1);
    EXPECT_TRUE(fake.asked[0].startsWith(QStringLiteral("O posto \"58099000\" (rio Paraíba do Sul) está selecionado no conjunto.\n"
                                                        "Trocar a vazão dele (50 m³/s) por ")))
        << fake.asked[0].toStdString();
    EXPECT_TRUE(fake.told.isEmpty()) << fake.told.join(QLatin1Char('\n')).toStdString();
    const auto rows = readAll(path); // read by a connection of the test's own
    // Two rows mean that "no" to the question added a station and did not cancel the action. In
    // these rows column 2 is the station, 3 the river, 4 the area and 5 the flow.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][1].toString(), QStringLiteral("sul"));
    EXPECT_EQ(rows[1][2].toString(), QStringLiteral("58110002"));
    EXPECT_EQ(rows[1][3].toString(), QStringLiteral("Paraíba do Sul"));
    EXPECT_EQ(rows[1][4].toDouble(), 1650);
    EXPECT_EQ(rows[1][5].toDouble(), flow);
    // The grid shows it, as a row read from the file.
    EXPECT_EQ(testsupport::dataSource(main)->recordCount(), 2);
    // The grid's columns are one less than those of the file's rows: the station is 2 there and 1
    // here, and the flow is 5 there and 4 here.
    EXPECT_EQ(testsupport::grid(main)->model()->data(testsupport::grid(main)->model()->index(1, 1)).toString(), QStringLiteral("58110002"));
}

TEST_F(UseInSetTest, UpdatesTheSelectedStationsFlowAfterTheQuestion)
{
    lookup(QStringLiteral("sul"));
    frmSerie* w = openSeries();
    ASSERT_NE(w, nullptr);
    // A pick other than the one made on opening shows that the flow sent to the set is the current
    // choice and not the default.
    w->pick(row(series::Distribution::Gumbel), 4); // Gumbel, 50 years
    const double flow = *w->pickedFlow();
    fake.answer = true;
    w->cmdUsar->click();
    ASSERT_EQ(fake.asked.size(), 1);
    const auto rows = readAll(path);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][2].toString(), QStringLiteral("58099000"));
    EXPECT_EQ(rows[0][4].toDouble(), 100) << "only the flow changes";
    EXPECT_EQ(rows[0][5].toDouble(), flow);
    EXPECT_EQ(testsupport::grid(main)->model()->data(testsupport::grid(main)->model()->index(0, 4)).toString(),
              store::formatValue(flow));
    // Undone as a paste is.
    EXPECT_TRUE(testsupport::grid(main)->undo());
    EXPECT_EQ(readAll(path)[0][5].toDouble(), 50.0);
}

TEST_F(UseInSetTest, AStationChangedElsewhereIsNotOverwritten)
{
    lookup(QStringLiteral("sul"));
    frmSerie* w = openSeries();
    ASSERT_NE(w, nullptr);
    // Another program changes the selected row after the lookup.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &other), SQLITE_OK);
    // Changes the area and not the flow: a difference in any field the lookup had read may show
    // that the row is no longer the one the user saw. The connection is closed before the click,
    // so it holds no lock on the file.
    ASSERT_EQ(sqlite3_exec(other, "UPDATE quelvar SET area = 101", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    fake.answer = true;
    w->cmdUsar->click();
    ASSERT_EQ(fake.told.size(), 1);
    // Even with "yes" as the answer, the flow stays at 50 and the user gets one message instead.
    EXPECT_EQ(readAll(path)[0][5].toDouble(), 50.0);
}

TEST_F(UseInSetTest, WithoutASetOpenTheUserIsTold)
{
    frmSerie* w = openSeries();
    ASSERT_NE(w, nullptr);
    // No set was looked up in this test, so there is nowhere to put the station: the user must be
    // told, and the table keeps its single row.
    w->cmdUsar->click();
    ASSERT_EQ(fake.told.size(), 1);
    EXPECT_TRUE(fake.told[0].startsWith(QStringLiteral("Nenhum conjunto está aberto para receber o posto.")));
    EXPECT_EQ(readAll(path).size(), 1u);
}

TEST_F(UseInSetTest, TheDialogReadsNumbersAsTheGridDoes)
{
    lookup(QStringLiteral("sul"));
    // Opened through the main window directly and not through the helper, which would replace the
    // dialog with its own function; here the real dialog has to appear.
    frmSerie* w = main->openSeries(fixture);
    ASSERT_NE(w, nullptr);
    fake.answer = false;
    bool shown = false;
    // Set before the click because the click does not return while the modal dialog is open. The
    // timer fires inside the dialog's own event loop, fills it in and presses OK, which lets the
    // click finish.
    QTimer::singleShot(0, w, [&shown] {
        auto* dialog = qobject_cast<serieswindow::dlgUsarSerie*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        shown = true;
        EXPECT_EQ(dialog->txtPosto->text(), QStringLiteral("58110002"));
        dialog->txtRio->setText(QStringLiteral("Paraíba do Sul"));
        // Brazilian notation: the point groups thousands and the comma is the decimal sign, so
        // "1.650,5" must be stored as 1650.5 and not as 1.6505.
        dialog->txtArea->setText(QStringLiteral("1.650,5"));
        dialog->txtVazao->setText(QStringLiteral("400,25"));
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    w->cmdUsar->click();
    // If no dialog had appeared, the checks inside the timer would have been passed over in
    // silence; this makes that a failure.
    EXPECT_TRUE(shown);
    const auto rows = readAll(path);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][4].toDouble(), 1650.5);
    EXPECT_EQ(rows[1][5].toDouble(), 400.25);
}

} // namespace
