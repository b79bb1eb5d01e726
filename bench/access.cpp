// SPDX-License-Identifier: GPL-3.0-or-later
//
// Reading Access files through the reader process: what one start of the process costs
// (it ends before libmdb reads anything), and the catalogue and every table of the real
// files read as the conversion reads them, one process per call.
//
//   bench_access [FIXTURE_FOLDER]   (default: the folder the build was configured with)

#include "store/accesschild.h"
#include "store/accessfile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string folder = QUELVAR_ACCESS_FIXTURES;

void BM_ReaderStart(benchmark::State& state)
{
    for (auto _ : state) {
        const auto run = store::access::runReader({"-"}, {});
        if (run.ending != store::access::ReaderRun::Ending::Exited)
            state.SkipWithError("the reader did not start");
        benchmark::DoNotOptimize(run.exitCode);
    }
}
BENCHMARK(BM_ReaderStart)->Unit(benchmark::kMillisecond);

void allTables(benchmark::State& state, const char* name)
{
    const std::string file = folder + "/" + name;
    std::size_t cells = 0;
    for (auto _ : state) {
        std::vector<std::string> names;
        std::string error;
        if (!store::access::tableNames(file, names, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        cells = 0;
        for (const std::string& table : names) {
            store::access::Table t;
            if (!store::access::readTable(file, table, t, error)) {
                state.SkipWithError(error.c_str());
                return;
            }
            for (const auto& row : t.rows)
                cells += row.size();
        }
        state.counters["processes"] = static_cast<double>(names.size() + 1);
    }
    state.counters["cells"] = static_cast<double>(cells);
}
BENCHMARK_CAPTURE(allTables, jet3_northwind, "jet3-northwind.mdb")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(allTables, jet4_datetest, "jet4-datetest.mdb")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (argc > 1)
        folder = argv[1];
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
