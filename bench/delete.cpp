// SPDX-License-Identifier: GPL-3.0-or-later
// Del of a whole set, as the grid does it after Ctrl+A: the rows deleted and kept for
// Ctrl+Z. Prints the time of the delete and the process's resident memory before it, at
// its peak during it (VmHWM, started again just before) and after it, with the undo
// record kept; then undoes it and prints the time of that too.
//   bench_delete ROWS            the set "grande" of bench_data big ROWS, on a copy
//   bench_delete ROWS --unpacked the rows handed over unpacked first, then packed

#include "bench/benchdata.h"
#include "bench/procstatus.h"
#include "store/database.h"
#include "store/datasource.h"
#include "store/undo.h"
#include "ui/stationmodel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {


double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int rows = argc >= 2 ? std::atoi(argv[1]) : 0;
    const bool unpacked = argc >= 3 && std::strcmp(argv[2], "--unpacked") == 0;
    if (rows <= 0) {
        std::fputs("uso: bench_delete REGISTROS [--unpacked]\n", stderr);
        return 2;
    }
    QTemporaryDir dir;
    const QString path = store::databasePath(dir.path());
    if (!QFile::copy(store::databasePath(bench::bigSetFolder(rows)), path)) {
        std::fputs("bench: não foi possível copiar o banco\n", stderr);
        return 3;
    }
    store::DataSource source;
    ui::StationModel model(source);
    source.setDatabaseName(path);
    source.setRecordSource(QStringLiteral("grande"));
    source.refresh();
    model.fetchAll();
    for (int r = 0; r < 40; ++r) // the rows a grid shows
        model.data(model.index(r, 1));
    QList<int> all;
    all.reserve(source.recordCount());
    for (int r = 0; r < source.recordCount(); ++r)
        all << r;
    if (all.size() != rows) {
        std::fprintf(stderr, "bench: o conjunto tem %lld linhas\n", static_cast<long long>(all.size()));
        return 3;
    }

    const long long before = bench::statusKb("VmRSS");
    bench::resetPeak();
    const auto start = std::chrono::steady_clock::now();
    store::UndoRecord record;
    record.set = source.recordSource();
    record.action = QStringLiteral("a exclusão");
    if (unpacked) {
        QVector<store::Row> removed;
        model.deleteRows(all, &removed);
        for (store::Row& r : removed)
            record.removed << std::exchange(r, store::Row{});
        removed = {};
    } else {
        model.deleteRows(all, &record.removed);
    }
    record.removed.squeeze();
    const double deleteMs = msSince(start);
    const long long peak = bench::statusKb("VmHWM"), after = bench::statusKb("VmRSS");
    record.file = store::markOf(path);
    const qsizetype recordBytes = record.removed.bytes();

    const auto undoStart = std::chrono::steady_clock::now();
    store::applyUndo(source, record);
    const double undoMs = msSince(undoStart);
    std::printf("rows=%d delete_ms=%.1f rss_before_kb=%lld hwm_kb=%lld rss_after_kb=%lld record_kb=%lld undo_ms=%.1f back=%d\n",
                rows, deleteMs, before, peak, after, static_cast<long long>(recordBytes / 1024), undoMs, source.recordCount());
    return source.recordCount() == rows ? 0 : 1;
}
