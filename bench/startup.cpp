// quelvar-startup: the program's start-up path, timed. It sets the application up as the
// program does, shows the splash, and once the splash has painted does what the splash's
// timer does 1500 ms later (load and show the main window); once the main window has
// painted it looks a set up as Enter in the name box does, and it exits when the grid
// has painted the set's rows (or, with --then-chart, once it has then clicked the chart
// button and the workbook window has painted the chart: the first chart of a session).
// It prints, as one JSON line, the CLOCK_MONOTONIC time of each step, so that the caller
// can count from the moment it started the process.
//
// Usage: quelvar-startup FOLDER SET [--then-chart]   (FOLDER holds quelvar.mdb)
//        quelvar-startup --bare                      (an empty main window: Qt's own start-up)
//        quelvar-startup FOLDER SET --clicks         (for bench/x11.py: real input on X11)
//        quelvar-startup FOLDER SET --then-set SMALL (one big set, then a small one: RSS)
//
// With --clicks, once the set has painted it prints "ready X Y" (the centre of the chart
// button on the screen) and waits for the caller's click or access key; when the workbook
// window has painted the chart it prints "chart NS" (the paint's monotonic time), closes
// that window, and is ready again, until its standard input ends.
// With --then-set, once the big set has painted, Ctrl+End goes to its last row ("end_key",
// "end_painted"); the marks are followed by the resident memory after the big set painted,
// after Ctrl+End painted and after the small one painted, and before the big one was
// looked up ("rss_big_kb", "rss_end_kb", "rss_small_kb", "rss_base_kb").

#include "app/frmquelvar.h"
#include "app/frmsplash.h"
#include "app/setup.h"
#include "app/startup.h"
#include "bench/paintclock.h"
#include "chart/window/chartsheetview.h"
#include "store/database.h"
#include "store/datasource.h"
#include "ui/grid.h"

#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QLocale>
#include <QMainWindow>
#include <QPushButton>
#include <QTableView>
#include <QTranslator>

#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<std::string, qint64>> marks;

void mark(const char* step, qint64 at = bench::monotonicNs())
{
    marks.emplace_back(step, at);
}

[[noreturn]] void finish(int code)
{
    std::string line = "{";
    for (const auto& [step, ns] : marks)
        line += (line.size() > 1 ? ", \"" : "\"") + step + "\": " + std::to_string(ns);
    std::printf("%s}\n", line.c_str());
    std::fflush(stdout);
    // The figure ends at the paint; the process's tear-down is not part of it.
    std::_Exit(code);
}

/// The resident memory of this process, in kB (VmRSS).
qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLongLong();
    }
    return -1;
}

bool isChartViewport(const QWidget& widget)
{
    const auto* view = qobject_cast<const chartwindow::ChartSheetView*>(widget.parentWidget());
    return view && view->viewport() == &widget;
}

auto is(const QWidget* target)
{
    return [target](const QWidget& widget) { return &widget == target; };
}

} // namespace

int main(int argc, char* argv[])
{
    mark("main");
    const bool bare = argc == 2 && std::string(argv[1]) == "--bare";
    const bool thenChart = argc == 4 && std::string(argv[3]) == "--then-chart";
    const bool clicks = argc == 4 && std::string(argv[3]) == "--clicks";
    const bool thenSet = argc == 5 && std::string(argv[3]) == "--then-set";
    if (!bare && argc != 3 && !thenChart && !clicks && !thenSet) {
        std::fputs("uso: quelvar-startup PASTA CONJUNTO [--then-chart | --clicks | --then-set PEQUENO] | --bare\n",
                   stderr);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // The program's own set-up.
    bench::PaintClock application(argc, argv);
    QTranslator qtTranslator;
    app::setUpApplication(qtTranslator);
    mark("application");

    if (bare) {
        auto* window = new QMainWindow;
        window->resize(492, 353);
        application.watch(is(window), [](qint64 at) {
            mark("painted", at);
            finish(0);
        });
        window->show();
        return QApplication::exec();
    }

    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString setName = QString::fromLocal8Bit(argv[2]);
    app::frmQuelvar* main = nullptr;

    qint64 baseKb = 0;
    const auto lookUp = [&](qint64 at) {
        mark("main_painted", at);
        if (thenSet)
            baseKb = residentKb();
        application.watch(is(main->grdQuelvar->view()->viewport()), [&](qint64 lookupAt) {
            mark("lookup_painted", lookupAt);
            if (main->Data1->recordCount() == 0)
                finish(1);
            if (thenSet) {
                const qint64 big = residentKb();
                QTableView* view = main->grdQuelvar->view();
                application.watch(is(view->viewport()), [&, big, view](qint64 endAt) {
                    mark("end_painted", endAt);
                    const qint64 end = residentKb();
                    application.watch(is(view->viewport()), [&, big, end](qint64 smallAt) {
                        mark("small_painted", smallAt);
                        marks.emplace_back("rss_base_kb", baseKb);
                        marks.emplace_back("rss_big_kb", big);
                        marks.emplace_back("rss_end_kb", end);
                        marks.emplace_back("rss_small_kb", residentKb());
                        finish(0);
                    });
                    main->txtNome->setText(QString::fromLocal8Bit(argv[4]));
                    mark("small_return");
                    main->txtNome_KeyPress(13);
                });
                // Ctrl+End in the grid: the whole set is read, the last rows painted.
                QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
                mark("end_key");
                QApplication::sendEvent(view, &press);
                return;
            }
            if (clicks) {
                // The caller clicks or types; each chart painted is answered, its window
                // closed, and the next input awaited.
                const auto ready = [main] {
                    const QPoint centre = main->cmdCalcular->mapToGlobal(main->cmdCalcular->rect().center());
                    const qreal ratio = main->windowHandle() ? main->windowHandle()->devicePixelRatio() : 1.0;
                    std::printf("ready %d %d\n", int(centre.x() * ratio), int(centre.y() * ratio));
                    std::fflush(stdout);
                };
                static std::function<void()> await;
                await = [&application, main, ready] {
                    application.watch(isChartViewport, [main, ready](qint64 chartAt) {
                        std::printf("chart %lld\n", static_cast<long long>(chartAt));
                        std::fflush(stdout);
                        for (QWidget* window : QApplication::topLevelWidgets()) {
                            if (window != main && window->isVisible())
                                window->close();
                        }
                        main->activateWindow();
                        await();
                        QMetaObject::invokeMethod(main, ready, Qt::QueuedConnection);
                    });
                };
                await();
                auto* input = new QSocketNotifier(0, QSocketNotifier::Read, main);
                QObject::connect(input, &QSocketNotifier::activated, main, [input] {
                    char buffer[256];
                    if (std::fgets(buffer, sizeof buffer, stdin) == nullptr) {
                        input->setEnabled(false);
                        finish(0);
                    }
                });
                ready();
                return;
            }
            if (!thenChart)
                finish(0);
            application.watch(isChartViewport, [](qint64 chartAt) {
                mark("chart_painted", chartAt);
                finish(0);
            });
            mark("clicked");
            main->cmdCalcular->click();
        });
        main->txtNome->setText(setName);
        mark("return");
        main->txtNome_KeyPress(13);
        mark("looked_up");
    };

    auto* splash = new app::frmSplash([&] {
        mark("timer");
        const app::MainWindowStart start = app::openMainWindow(store::databasePath(folder));
        if (!start.window) {
            std::fprintf(stderr, "quelvar-startup: %s\n", start.error.toLocal8Bit().constData());
            finish(1);
        }
        main = start.window;
        mark("loaded");
        application.watch(is(main), lookUp);
        return true;
    });
    // What the splash's timer does at 1500 ms, done as soon as the splash has painted.
    application.watch(is(splash), [splash](qint64 at) {
        mark("splash_painted", at);
        splash->tmrTimer_Timer();
    });
    splash->show();
    return QApplication::exec();
}
