// SPDX-License-Identifier: GPL-3.0-or-later
// Makes the station databases of the benchmarks that run outside Google Benchmark and
// prints their folder: "bench_data big ROWS" for one set of ROWS stations beside a small one.

#include "bench/benchdata.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 3 || std::strcmp(argv[1], "big") != 0 || std::atoi(argv[2]) <= 0) {
        std::fputs("uso: bench_data big REGISTROS\n", stderr);
        return 2;
    }
    std::printf("%s\n", qPrintable(bench::bigSetFolder(std::atoi(argv[2]))));
    return 0;
}
