// SPDX-License-Identifier: GPL-3.0-or-later
// A second program on a station file, for the fault tests.
//
//   faultwriter burst FILE SET COUNT [WRITES]
//       Adds COUNT rows to SET one at a time through store::DataSource, as the grid
//       does, and prints "gravada N" once row N (from 0) is committed. A write refused
//       because the file is busy is retried. Rows carry posto "posto N", rio "rio N",
//       area N + 1 and vazao (N + 1) / 4. With WRITES, the process kills itself
//       (SIGKILL) in the middle of its WRITES-th write into the database file, after
//       half of that page: a commit torn apart at its worst moment.
//   faultwriter hold FILE
//       Opens a write transaction that adds one row to the set "retido", prints
//       "bloqueado", and keeps the lock until a line arrives on stdin; then rolls back
//       and prints "liberado".
#include "store/datasource.h"

#include <QCoreApplication>
#include <QVariantMap>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sqlite3.h>
#include <string>

namespace {

// A file system layer over SQLite's own that passes everything through, counting the
// writes into the main database file.
sqlite3_vfs* g_system = nullptr;
int g_writesLeft = 0;

struct CountedFile {
    const sqlite3_io_methods* pMethods; // must come first: SQLite's sqlite3_file
    sqlite3_file* real;                 // the system's file, stored right after this one
    bool database;
};

sqlite3_file* real(sqlite3_file* f)
{
    return reinterpret_cast<CountedFile*>(f)->real;
}

int countedWrite(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset)
{
    sqlite3_file* file = real(f);
    if (reinterpret_cast<CountedFile*>(f)->database && --g_writesLeft == 0) {
        file->pMethods->xWrite(file, data, amount / 2, offset);
        std::raise(SIGKILL);
    }
    return file->pMethods->xWrite(file, data, amount, offset);
}

const sqlite3_io_methods* countedMethods(const sqlite3_io_methods* system)
{
    static sqlite3_io_methods methods;
    methods.iVersion = system->iVersion;
    methods.xClose = [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); };
    methods.xRead = [](sqlite3_file* f, void* d, int n, sqlite3_int64 o) { return real(f)->pMethods->xRead(real(f), d, n, o); };
    methods.xWrite = countedWrite;
    methods.xTruncate = [](sqlite3_file* f, sqlite3_int64 n) { return real(f)->pMethods->xTruncate(real(f), n); };
    methods.xSync = [](sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); };
    methods.xFileSize = [](sqlite3_file* f, sqlite3_int64* n) { return real(f)->pMethods->xFileSize(real(f), n); };
    methods.xLock = [](sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); };
    methods.xUnlock = [](sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); };
    methods.xCheckReservedLock = [](sqlite3_file* f, int* r) { return real(f)->pMethods->xCheckReservedLock(real(f), r); };
    methods.xFileControl = [](sqlite3_file* f, int op, void* a) { return real(f)->pMethods->xFileControl(real(f), op, a); };
    methods.xSectorSize = [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); };
    methods.xDeviceCharacteristics = [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); };
    methods.xShmMap = [](sqlite3_file* f, int i, int n, int w, void volatile** p) { return real(f)->pMethods->xShmMap(real(f), i, n, w, p); };
    methods.xShmLock = [](sqlite3_file* f, int o, int n, int fl) { return real(f)->pMethods->xShmLock(real(f), o, n, fl); };
    methods.xShmBarrier = [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); };
    methods.xShmUnmap = [](sqlite3_file* f, int d) { return real(f)->pMethods->xShmUnmap(real(f), d); };
    methods.xFetch = [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return real(f)->pMethods->xFetch(real(f), o, n, p); };
    methods.xUnfetch = [](sqlite3_file* f, sqlite3_int64 o, void* p) { return real(f)->pMethods->xUnfetch(real(f), o, p); };
    return &methods;
}

int countedOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
{
    auto* counted = reinterpret_cast<CountedFile*>(f);
    counted->real = reinterpret_cast<sqlite3_file*>(counted + 1);
    counted->database = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    const int rc = g_system->xOpen(g_system, name, counted->real, flags, outFlags);
    counted->pMethods = rc == SQLITE_OK && counted->real->pMethods ? countedMethods(counted->real->pMethods) : nullptr;
    return rc;
}

/// Makes the counting layer the default, so the store's connections go through it.
void dieAtWrite(int writes)
{
    static sqlite3_vfs counted;
    g_system = sqlite3_vfs_find(nullptr);
    g_writesLeft = writes;
    counted = *g_system;
    counted.zName = "faultwriter";
    counted.szOsFile = int(sizeof(CountedFile)) + g_system->szOsFile;
    counted.xOpen = countedOpen;
    sqlite3_vfs_register(&counted, 1);
}

int burst(const QString& path, const QString& set, int count)
{
    store::DataSource source;
    source.setDatabaseName(path);
    source.setRecordSource(set);
    source.refresh();
    for (int n = 0; n < count; ++n) {
        const QVariantMap values{
            {QStringLiteral("nome"), set},
            {QStringLiteral("posto"), QStringLiteral("posto %1").arg(n)},
            {QStringLiteral("rio"), QStringLiteral("rio %1").arg(n)},
            {QStringLiteral("area"), double(n + 1)},
            {QStringLiteral("vazao"), (n + 1) / 4.0},
        };
        for (int attempt = 0;; ++attempt) {
            try {
                source.insertRow(values);
                break;
            } catch (const store::DataError& e) {
                if (attempt == 20) {
                    std::fprintf(stderr, "faultwriter: %s\n", e.what());
                    return 1;
                }
            }
        }
        std::printf("gravada %d\n", n);
        std::fflush(stdout);
    }
    return 0;
}

int hold(const QString& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "faultwriter: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    char* error = nullptr;
    if (sqlite3_exec(db, "BEGIN IMMEDIATE; INSERT INTO quelvar (nome, posto) VALUES ('retido', 'nunca gravado');",
                     nullptr, nullptr, &error)
        != SQLITE_OK) {
        std::fprintf(stderr, "faultwriter: %s\n", error);
        return 1;
    }
    std::printf("bloqueado\n");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    std::printf("liberado\n");
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    try {
        if ((args.size() == 5 || args.size() == 6) && args[1] == QLatin1String("burst")) {
            if (args.size() == 6)
                dieAtWrite(args[5].toInt());
            return burst(args[2], args[3], args[4].toInt());
        }
        if (args.size() == 3 && args[1] == QLatin1String("hold"))
            return hold(args[2]);
    } catch (const store::DataError& e) {
        std::fprintf(stderr, "faultwriter: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "uso: faultwriter burst ARQUIVO CONJUNTO N [ESCRITAS] | hold ARQUIVO\n");
    return 2;
}
