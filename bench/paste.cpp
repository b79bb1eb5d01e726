// SPDX-License-Identifier: GPL-3.0-or-later
// Pasting 10⁴ clipboard lines on the grid's new-row line: the whole path the keys take
// (reading and checking every value, one transaction, the grid shown again), and the
// reading and checking alone. The database holds the 10⁵-record file's rows around.

#include "bench/benchdata.h"
#include "ui/clipboard.h"
#include "store/datasource.h"
#include "ui/grid.h"
#include "ui/stationmodel.h"
#include "ui/messages.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>

namespace {

/// Any message the grid would show ends the benchmark with it: a paste was refused.
struct SkipOnMessage : ui::Messages {
    explicit SkipOnMessage(benchmark::State& s) : state(s) {}
    void tell(QWidget*, const QString&, const QString& text, Icon) override { state.SkipWithError(text.toStdString().c_str()); }
    bool askYesNo(QWidget*, const QString&, const QString&, Icon, Default) override { return true; }
    bool askLeaveWithoutRow(QWidget*, const QString&, const QString&) override { return false; }
    benchmark::State& state;
};

constexpr int Lines = 10'000;

/// What Calc puts on the clipboard for 10⁴ rows of posto, rio, area and vazao under pt_BR.
QString clipboardText()
{
    QString text;
    for (int i = 0; i < Lines; ++i)
        text += QStringLiteral("Posto %1\tRio %2\t%3,5\t%4,25\n").arg(i).arg(i % 97).arg(100 + i).arg(1 + i % 50);
    return text;
}

void pasteThroughGrid(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quelvar.mdb"));
    if (!QFile::copy(bench::databaseFile(100'000), path)) {
        state.SkipWithError("the station database could not be copied");
        return;
    }
    const QString text = clipboardText();
    store::DataSource source;
    source.setDatabaseName(path);
    source.setRecordSource(QStringLiteral("colados"));
    source.refresh();
    SkipOnMessage messages(state);
    ui::Grid grid(source);
    grid.setMessages(messages);
    grid.resize(500, 300);
    grid.show();
    QApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3* db = nullptr;
        const bool cleared = sqlite3_open(path.toUtf8().constData(), &db) == SQLITE_OK
            && sqlite3_exec(db, "DELETE FROM quelvar WHERE nome = 'colados'", nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        if (!cleared) {
            state.ResumeTiming();
            state.SkipWithError("the rows pasted before could not be deleted");
            break;
        }
        source.refresh();
        grid.view()->setCurrentIndex(grid.model()->index(grid.model()->newRowLine(), 1));
        state.ResumeTiming();
        if (!grid.paste(text) || source.recordCount() != Lines) {
            state.SkipWithError("the paste did not store every line");
            break;
        }
        QApplication::processEvents();
    }
    state.counters["lines"] = Lines;
}

void readAndCheckOnly(benchmark::State& state)
{
    const QString text = clipboardText();
    const QLocale pt(QLocale::Portuguese, QLocale::Brazil);
    for (auto _ : state) {
        ui::PasteRows rows = ui::readPaste(text, 1, pt);
        if (!rows.error.isEmpty() || rows.rows.size() != Lines) {
            state.SkipWithError("the text was not read as 10⁴ rows");
            break;
        }
        benchmark::DoNotOptimize(rows);
    }
    state.counters["lines"] = Lines;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    bench::databaseFolder(100'000);
    benchmark::RegisterBenchmark("paste/grid/10000", pasteThroughGrid)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("paste/read-and-check/10000", readAndCheckOnly)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
