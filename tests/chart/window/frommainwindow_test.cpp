// SPDX-License-Identifier: GPL-3.0-or-later
// The workbook window as the main window opens it: one window per export, outliving the
// main window, and shown for a failed export that still built a workbook.
#include "app/frmquelvar.h"
#include "chart/window/chartsheetview.h"
#include "chart/window/frmworkbook.h"
#include "support/fakemessages.h"
#include "support/mainwindow.h"
#include "support/stationfile.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScatterSeries>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using chartwindow::frmWorkbook;

namespace {

// Scans the application's top-level widgets anew on each call and keeps the visible ones that cast
// to `frmWorkbook`, so a hidden or closed window drops out of the count. Qt promises no order for
// that list: with two windows open, a caller can't tell by position which came first.
std::vector<frmWorkbook*> workbookWindows()
{
    std::vector<frmWorkbook*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<frmWorkbook*>(w); window && window->isVisible())
            found.push_back(window);
    return found;
}

class FromTheMainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // `exemplo` holds three stations with positive flows, which a power trendline can fit.
        // `seco` begins with a flow of 0, which has no logarithm, so its fit fails after the
        // points are in place.
        testsupport::makeStationFile(dir.filePath(QStringLiteral("quelvar.mdb")),
                                     {{QStringLiteral("exemplo"), QStringLiteral("P1"), {}, 52.4, 8.58},
                                      {QStringLiteral("exemplo"), QStringLiteral("P2"), {}, 243.0, 20.7},
                                      {QStringLiteral("exemplo"), QStringLiteral("P3"), {}, 2765.0, 77.4},
                                      {QStringLiteral("seco"), QStringLiteral("S1"), {}, 100.0, 0.0},
                                      {QStringLiteral("seco"), QStringLiteral("S2"), {}, 200.0, 3.0}});
        main = new app::frmQuelvar;
        // Set before the database loads, so the fake is already in place when the window first has
        // something to tell.
        main->setMessages(fake);
        main->loadDatabase(dir.filePath(QStringLiteral("quelvar.mdb")));
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    }
    void TearDown() override
    {
        // `main` is null when a test has already closed the window and Qt deleted it; deleting
        // null does nothing. The workbook windows have no parent to delete them, so they are
        // deleted one by one, over a list that is a copy and doesn't change under the loop.
        delete main.data();
        for (frmWorkbook* window : workbookWindows())
            delete window;
    }
    // Drives the export by the window's own controls: the name, Return, then the chart button. A
    // failed assertion here leaves just this helper, not the calling test, which is why the tests
    // go on to count the windows.
    void exportSet(const QString& name)
    {
        testsupport::nameBox(main)->setText(name);
        QTest::keyClick(testsupport::nameBox(main), Qt::Key_Return);
        ASSERT_TRUE(testsupport::chartButton(main)->isEnabled());
        QTest::mouseClick(testsupport::chartButton(main), Qt::LeftButton);
    }

    QTemporaryDir dir;
    QPointer<app::frmQuelvar> main;
    testsupport::FakeMessages fake;
    // Bound to the list inside `fake`, so it must stay declared after it: members are initialised
    // in order of declaration.
    QStringList& messages = fake.told;
};

TEST_F(FromTheMainWindow, EachExportOpensAWindowThatOutlivesTheMainWindow)
{
    exportSet(QStringLiteral("exemplo"));
    ASSERT_EQ(workbookWindows().size(), 1u);
    QPointer<frmWorkbook> first = workbookWindows().front();
    EXPECT_EQ(first->windowTitle(), QStringLiteral("exemplo"));
    // Qt deletes children with their parent, so a window without one survives the deletion of the
    // main window.
    EXPECT_EQ(first->parentWidget(), nullptr);
    ASSERT_TRUE(first->currentChart());
    EXPECT_EQ(first->currentChart()->pointSeries()->count(), 3);
    EXPECT_EQ(messages, QStringList());

    // The same name a second time must add a window with a workbook of its own, not reuse or
    // replace the first.
    exportSet(QStringLiteral("exemplo"));
    ASSERT_EQ(workbookWindows().size(), 2u);
    EXPECT_TRUE(first);
    // The list's order isn't fixed, so this picks whichever entry isn't `first` and compares the
    // two workbooks.
    EXPECT_NE(first->workbook(), (workbookWindows()[0] == first ? workbookWindows()[1] : workbookWindows()[0])->workbook());

    // Under the program's own event loop: closing the main window leaves the program
    // running with the workbook windows, and it ends when the last of them closes.
    ASSERT_TRUE(QApplication::quitOnLastWindowClosed());
    bool ranOn = false;
    std::size_t leftOpen = 0;
    // The outer timer fires once the loop runs. The inner one is queued after the close, which
    // gives the loop a turn to act on a quit before the remaining windows are counted.
    QTimer::singleShot(0, qApp, [&] {
        main->close();
        QTimer::singleShot(0, qApp, [&] {
            ranOn = true; // a quit on the main window's closing would have ended the loop first
            leftOpen = workbookWindows().size();
            for (frmWorkbook* window : workbookWindows())
                window->close();
        });
    });
    QTimer safety; // only so that a program that never ends cannot hang the suite
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, qApp, &QCoreApplication::quit);
    safety.start(60000);
    QApplication::exec();
    // A single-shot timer stops being active when it fires, so an active one shows that the 60
    // seconds did not run out.
    EXPECT_TRUE(safety.isActive()); // the loop ended by itself
    EXPECT_TRUE(ranOn);
    EXPECT_EQ(leftOpen, 2u);
    EXPECT_TRUE(main.isNull());
    EXPECT_TRUE(workbookWindows().empty());
}

TEST_F(FromTheMainWindow, AFailedExportShowsThePartialWorkbookBesideTheMessage)
{
    exportSet(QStringLiteral("seco")); // a zero flow: no power fit
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QStringLiteral("O gráfico não pôde ser concluído.\n\nA exportação parou na etapa 17 do gráfico "
                                          "(linha de tendência de potência): Não é possível ajustar uma linha de tendência "
                                          "de potência: há valores nulos ou negativos nos dados (x = 100, y = 0)."))
        << messages[0].toStdString();
    ASSERT_EQ(workbookWindows().size(), 1u);
    frmWorkbook* window = workbookWindows().front();
    ASSERT_TRUE(window->currentChart());
    // Both points are plotted, the zero flow included; what the failed step leaves out is the
    // trendline, null below.
    EXPECT_EQ(window->currentChart()->pointSeries()->count(), 2);
    EXPECT_EQ(window->currentChart()->trendlineCurve(), nullptr);
}

TEST_F(FromTheMainWindow, TheWorkbookWindowKnowsTheStationsOfItsRows)
{
    exportSet(QStringLiteral("exemplo"));
    ASSERT_EQ(workbookWindows().size(), 1u);
    chartwindow::ChartSheetView* chart = workbookWindows().front()->currentChart();
    ASSERT_TRUE(chart);
    // Point indexes start at 0, so 1 is the second station of the set, P2.
    EXPECT_TRUE(chart->pointToolTip(1).startsWith(QStringLiteral("Posto: P2\n"))) << chart->pointToolTip(1).toStdString();
}

} // namespace
