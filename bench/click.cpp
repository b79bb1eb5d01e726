// SPDX-License-Identifier: GPL-3.0-or-later
// From the click on "&Exibir Gráfico" to the first paint of the chart in the workbook
// window that the click opens, on the platform the benchmark runs on (offscreen in
// bench/run), for sets of 10, 50 and 100 stations.
//
// QUELVAR_BENCH_SHOT=FILE.png keeps what the window showed at that first paint.
//
// Also the name box on a file of 10⁶ rows, after a row of the shown set was written: the
// focus going into it, and the first letter typed until the names beginning with it are
// offered.

#include "app/fonts.h"
#include "app/frmquelvar.h"
#include "bench/benchdata.h"
#include "bench/paintclock.h"
#include "chart/window/chartsheetview.h"
#include "chart/window/frmworkbook.h"
#include "store/database.h"
#include "store/datasource.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCompleter>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int Rows = 100'000;

/// The main window's controls, found by the names the program gives them.
QLineEdit* nameBox(const app::frmQuelvar& main)
{
    return main.findChild<QLineEdit*>(QStringLiteral("txtNome"));
}
QPushButton* chartButton(const app::frmQuelvar& main)
{
    return main.findChild<QPushButton*>(QStringLiteral("cmdCalcular"));
}
store::DataSource* dataSource(const app::frmQuelvar& main)
{
    return main.findChild<store::DataSource*>(QStringLiteral("Data1"));
}

bool isChartViewport(const QWidget& widget)
{
    const auto* view = qobject_cast<const chartwindow::ChartSheetView*>(widget.parentWidget());
    return view && view->viewport() == &widget;
}

QList<chartwindow::frmWorkbook*> workbookWindows()
{
    QList<chartwindow::frmWorkbook*> found;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* book = qobject_cast<chartwindow::frmWorkbook*>(w))
            found << book;
    }
    return found;
}

/// Closes the workbook windows once each has heard from the desktop which spreadsheet
/// opens .xlsx files (a process of its own that each window starts), so that nothing of
/// one click is left running into the next.
void closeWorkbookWindows()
{
    QElapsedTimer waited;
    waited.start();
    for (chartwindow::frmWorkbook* window : workbookWindows()) {
        const auto searching = [window] {
            return window->findChild<QAction*>(QStringLiteral("openInSpreadsheetAction"))->toolTip().startsWith(QStringLiteral("Procurando"));
        };
        while (searching() && waited.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        window->close();
    }
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

/// Clicks the chart button and returns the nanoseconds until the chart has painted, or
/// -1 when nothing was painted within 10 s.
qint64 clickUntilPainted(app::frmQuelvar& window)
{
    auto& application = *static_cast<bench::PaintClock*>(qApp);
    qint64 painted = 0;
    QEventLoop loop;
    application.watch(isChartViewport, [&](qint64 at) {
        painted = at;
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    const qint64 clicked = bench::monotonicNs();
    QTest::mouseClick(chartButton(window), Qt::LeftButton);
    loop.exec();
    return painted == 0 ? -1 : painted - clicked;
}

void clickToChart(benchmark::State& state, int stations)
{
    app::frmQuelvar window;
    window.loadDatabase(store::databasePath(bench::databaseFolder(Rows)));
    window.show();
    QApplication::processEvents();
    nameBox(window)->setText(bench::setsOf(Rows, stations).front());
    window.lookUpSet();
    QApplication::processEvents();
    if (dataSource(window)->recordCount() != stations || !chartButton(window)->isEnabled()) {
        state.SkipWithError("the set was not looked up");
        return;
    }
    // The first chart of a process loads what Qt Charts needs once; quelvar-startup
    // times that first click, this the clicks after it.
    clickUntilPainted(window);
    closeWorkbookWindows();

    const QString shot = qEnvironmentVariable("QUELVAR_BENCH_SHOT");
    for (auto _ : state) {
        const qint64 elapsed = clickUntilPainted(window);
        if (elapsed < 0) {
            state.SkipWithError("no chart was painted within 10 s");
            break;
        }
        state.SetIterationTime(double(elapsed) / 1e9);
        if (!shot.isEmpty()) {
            if (const auto windows = workbookWindows(); !windows.isEmpty())
                windows.front()->screen()->grabWindow(windows.front()->winId()).save(shot);
        }
        closeWorkbookWindows();
    }
    state.counters["stations"] = stations;
}

/// What the user waits for in the name box of a window on a file of 10⁶ rows, after each
/// write of a row of the shown set: the focus going into the box (`letter` false), or the
/// focus and then one letter typed until the names it begins are in the list (`letter`).
void nameBoxAfterAWrite(benchmark::State& state, bool letter)
{
    constexpr int BigFile = 1'000'000;
    app::frmQuelvar window;
    window.loadDatabase(store::databasePath(bench::databaseFolder(BigFile)));
    window.show();
    QApplication::processEvents();
    nameBox(window)->setText(bench::setsOf(BigFile, 10).front());
    window.lookUpSet();
    QApplication::processEvents();
    store::DataSource* data = dataSource(window);
    auto* grid = window.findChild<QWidget*>(QStringLiteral("grdQuelvar"));
    if (data->recordCount() != 10 || !grid) {
        state.SkipWithError("the set was not looked up");
        return;
    }
    int n = 0;
    std::size_t offered = 0;
    for (auto _ : state) {
        // A write of the shown set, then the focus in the grid, as after typing a row.
        data->updateRow(0, {{QStringLiteral("rio"), QStringLiteral("rio %1").arg(n++ % 2)}});
        grid->setFocus();
        QApplication::processEvents();
        nameBox(window)->clear();

        const qint64 start = bench::monotonicNs();
        nameBox(window)->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        if (letter) {
            QTest::keyClick(nameBox(window), Qt::Key_P);
            QApplication::processEvents();
        }
        state.SetIterationTime(double(bench::monotonicNs() - start) / 1e9);
        if (letter) {
            offered = std::size_t(nameBox(window)->completer()->completionModel()->rowCount());
            if (offered == 0) {
                state.SkipWithError("no names were offered");
                break;
            }
            nameBox(window)->completer()->popup()->hide();
        }
    }
    state.counters["offered"] = double(offered);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::PaintClock application(argc, argv);
    QApplication::setFont(app::dialogFont()); // as the program sets it
    bench::databaseFolder(Rows);

    for (int stations : bench::SetSizes)
        benchmark::RegisterBenchmark(("click/chart/" + std::to_string(stations)).c_str(), clickToChart, stations)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("namebox/focus/1000000", nameBoxAfterAWrite, false)->UseManualTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("namebox/letter/1000000", nameBoxAfterAWrite, true)->UseManualTime()->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
