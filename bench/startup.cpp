// SPDX-License-Identifier: GPL-3.0-or-later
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
//        quelvar-startup FOLDER SET --xinput SMALL   (for bench/x11.py: one big set by real keys)
//
// With --clicks, once the set has painted it prints "ready X Y" (the centre of the chart
// button on the screen) and waits for the caller's click or access key; when the workbook
// window has painted the chart it prints "chart NS" (the paint's monotonic time), closes
// that window, and is ready again, until its standard input ends.
// With --xinput, the set is not looked up by the driver: once the main window has painted,
// it puts SET in the name box, prints "ready return" and waits for the caller's Return;
// then, each time printing "ready STEP" before and "done STEP NS key=value..." after,
// "end" (Ctrl+End, its last rows painted), "all" (Ctrl+A, painted), "copy" (Ctrl+C, the
// clipboard set; the longest the event loop did not run meanwhile, "stall_ms", and
// whether a progress bar showed), "take" (done once another program took the clipboard;
// the caller takes it after "ready take"), and "small" (SMALL in the name box, Return,
// painted); or the steps given after SMALL, comma-separated, among them "delete" (Del,
// the grid painted without the rows). Every "done" gives the resident memory ("rss_kb") and its peak during the
// step ("hwm_kb"; the peak is reset before each step); "ready return" gives
// "rss_kb" before the big set.

#include "app/frmquelvar.h"
#include "app/frmsplash.h"
#include "app/setup.h"
#include "app/startup.h"
#include "bench/paintclock.h"
#include "bench/procstatus.h"
#include "chart/window/chartsheetview.h"
#include "store/database.h"
#include "store/datasource.h"
#include "ui/grid.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QProgressDialog>
#include <QTimer>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QLocale>
#include <QMainWindow>
#include <QPushButton>
#include <QTableView>
#include <QTranslator>

#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

/// The main window's controls, found by the names the program gives them.
QLineEdit* nameBox(const app::frmQuelvar* main)
{
    return main->findChild<QLineEdit*>(QStringLiteral("txtNome"));
}
ui::Grid* grid(const app::frmQuelvar* main)
{
    return main->findChild<ui::Grid*>(QStringLiteral("grdQuelvar"));
}
QPushButton* chartButton(const app::frmQuelvar* main)
{
    return main->findChild<QPushButton*>(QStringLiteral("cmdCalcular"));
}
store::DataSource* dataSource(const app::frmQuelvar* main)
{
    return main->findChild<store::DataSource*>(QStringLiteral("Data1"));
}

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

qint64 residentKb()
{
    return bench::statusKb("VmRSS");
}

void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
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

/// The driver of --xinput: each step waits for the caller's real input.
struct XInput {
    XInput(bench::PaintClock& clock, app::frmQuelvar* window, QString smallSet)
        : application(clock), main(window), small(std::move(smallSet))
    {
    }

    bench::PaintClock& application;
    app::frmQuelvar* main;
    QString small;
    std::vector<std::string> steps{"return", "end", "all", "copy", "take", "small"};
    std::size_t step = 0;
    // The event loop's turns during the copy: a timer of its own, every 5 ms.
    QTimer beat;
    qint64 lastBeat = 0, longestStall = 0;
    bool copying = false, progressShown = false;
    qint64 copyStart = 0;

    void done(qint64 at, const std::string& extra = {})
    {
        say("done " + steps[step] + " " + std::to_string(at) + " rss_kb=" + std::to_string(residentKb())
            + " hwm_kb=" + std::to_string(bench::statusKb("VmHWM")) + extra);
        ++step;
        QTimer::singleShot(0, main, [this] { next(); });
    }

    QWidget* viewport() const { return grid(main)->view()->viewport(); }

    void next()
    {
        if (step == steps.size())
            finish(0);
        const std::string& name = steps[step];
        const auto onPaint = [this](qint64 at) { done(at); };
        // Each figure starts at its key, as the program gets it from the X server.
        const auto atKey = [this](int key, std::function<void()> then) {
            application.installEventFilter(new KeyWatch(key, std::move(then), main));
        };
        QTableView* view = grid(main)->view();
        if (name == "return" || name == "small") {
            if (name == "small")
                nameBox(main)->setText(small);
            main->activateWindow();
            nameBox(main)->setFocus();
            atKey(Qt::Key_Return, [this, onPaint] { application.watch(is(viewport()), onPaint); });
        } else if (name == "end" || name == "all" || name == "delete") {
            main->activateWindow();
            view->setFocus();
            const int key = name == "end" ? Qt::Key_End : name == "all" ? Qt::Key_A : Qt::Key_Delete;
            atKey(key, [this, onPaint] { application.watch(is(viewport()), onPaint); });
        } else if (name == "copy") {
            view->setFocus();
            QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, main, [this] {
                const qint64 at = bench::monotonicNs();
                if (!copying)
                    return;
                copying = false;
                beat.stop();
                longestStall = std::max(longestStall, at - lastBeat);
                QObject::disconnect(QGuiApplication::clipboard(), &QClipboard::dataChanged, main, nullptr);
                done(at, " stall_ms=" + std::to_string(double(longestStall) / 1e6)
                             + " progress=" + (progressShown ? "1" : "0"));
            });
            beat.setInterval(5);
            QObject::connect(&beat, &QTimer::timeout, main, [this] {
                const qint64 now = bench::monotonicNs();
                if (copying)
                    longestStall = std::max(longestStall, now - lastBeat);
                lastBeat = now;
                for (QWidget* w : QApplication::topLevelWidgets())
                    progressShown = progressShown || (qobject_cast<QProgressDialog*>(w) && w->isVisible());
            });
            atKey(Qt::Key_C, [this] {
                copying = true;
                lastBeat = bench::monotonicNs();
            });
            beat.start();
        } else if (name == "take") {
            QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, main, [this] {
                QObject::disconnect(QGuiApplication::clipboard(), &QClipboard::dataChanged, main, nullptr);
                const qint64 at = bench::monotonicNs();
                // What was freed is given back once the event that freed it is over.
                QTimer::singleShot(100, main, [this, at] { done(at); });
            });
        }
        bench::resetPeak();
        say("ready " + name + " rss_kb=" + std::to_string(residentKb()));
    }

    /// Calls back at the first press of a key the application receives after it is made.
    class KeyWatch : public QObject {
    public:
        KeyWatch(int key, std::function<void()> pressed, QObject* parent)
            : QObject(parent), m_key(key), m_pressed(std::move(pressed))
        {
        }
        bool eventFilter(QObject* object, QEvent* event) override
        {
            if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == m_key && m_pressed) {
                std::exchange(m_pressed, {})();
                deleteLater();
            }
            return QObject::eventFilter(object, event);
        }

    private:
        int m_key;
        std::function<void()> m_pressed;
    };
};

} // namespace

int main(int argc, char* argv[])
{
    mark("main");
    const bool bare = argc == 2 && std::string(argv[1]) == "--bare";
    const bool thenChart = argc == 4 && std::string(argv[3]) == "--then-chart";
    const bool clicks = argc == 4 && std::string(argv[3]) == "--clicks";
    const bool xinput = (argc == 5 || argc == 6) && std::string(argv[3]) == "--xinput";
    if (!bare && argc != 3 && !thenChart && !clicks && !xinput) {
        std::fputs("uso: quelvar-startup PASTA CONJUNTO [--then-chart | --clicks | --xinput PEQUENO] | --bare\n",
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

    std::unique_ptr<XInput> driver;
    const auto lookUp = [&](qint64 at) {
        mark("main_painted", at);
        if (xinput) {
            driver.reset(new XInput(application, main, QString::fromLocal8Bit(argv[4])));
            if (argc == 6) { // the steps given, comma-separated
                driver->steps.clear();
                for (const QString& step : QString::fromLocal8Bit(argv[5]).split(QLatin1Char(',')))
                    driver->steps.push_back(step.toStdString());
            }
            nameBox(main)->setText(setName);
            driver->next();
            return;
        }
        application.watch(is(grid(main)->view()->viewport()), [&](qint64 lookupAt) {
            mark("lookup_painted", lookupAt);
            if (dataSource(main)->recordCount() == 0)
                finish(1);
            if (clicks) {
                // The caller clicks or types; each chart painted is answered, its window
                // closed, and the next input awaited.
                const auto ready = [main] {
                    const QPoint centre = chartButton(main)->mapToGlobal(chartButton(main)->rect().center());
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
            chartButton(main)->click();
        });
        nameBox(main)->setText(setName);
        mark("return");
        main->lookUpSet();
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
