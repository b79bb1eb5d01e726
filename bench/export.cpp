// SPDX-License-Identifier: GPL-3.0-or-later
// The chart export without its window: gathering, the workbook and chart steps with the
// power fit, and the .xlsx file written in one pass; each phase alone and all together.
// The export's file is the workbook window's working copy, in the program's folder of
// this user's own, as "Abrir na planilha" writes it; "Salvar como" is timed apart.
// The floor is a bare zip of the same XML parts, held in memory, written into memory.

#include "bench/benchdata.h"
#include "chart/export.h"
#include "chart/exporterror.h"
#include "chart/savefile.h"
#include "chart/xlsx.h"
#include "chart/xlsxlibrary.h"
#include "chart/zipwriter.h"
#include "chart/window/chartfiles.h"
#include "chart/window/exportfile.h"
#include "store/datasource.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>
#include <zip.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The export reads a set out of a database of this size.
constexpr int Rows = 100'000;

/// A data source holding the `n`-th set of `stations` stations, as a lookup leaves it.
std::unique_ptr<store::DataSource> loadedSet(int stations, std::size_t n = 0)
{
    auto source = std::make_unique<store::DataSource>();
    source->setDatabaseName(bench::databaseFile(Rows));
    const std::vector<QString> sets = bench::setsOf(Rows, stations);
    source->setRecordSource(sets.at(n % sets.size()));
    source->refresh();
    return source;
}

/// Every set of `stations` stations, each in a data source of its own: a repetition that
/// exports the next one deflates its data sheet and chart anew, as the peer does.
std::vector<std::unique_ptr<store::DataSource>> everySet(int stations)
{
    std::vector<std::unique_ptr<store::DataSource>> sources;
    for (std::size_t n = 0; n < bench::setsOf(Rows, stations).size(); ++n)
        sources.push_back(loadedSet(stations, n));
    return sources;
}

/// The folder of the working copies, as the workbook window finds it.
QString copyFolder()
{
    QString error;
    const QString folder = chartwindow::privateCopyFolder(&error);
    if (folder.isEmpty()) {
        std::fprintf(stderr, "bench: %s\n", qPrintable(error));
        std::exit(3);
    }
    return folder;
}

/// The working copy of `book` as the workbook window of a new export writes it: the
/// window's compressed parts start empty. The file's path in `path`; empty or an error.
QString writeCopy(const chart::Workbook& book, const QString& folder, QString* path)
{
    chart::DeflatedParts kept;
    return chartwindow::saveWorkbookCopy(book, folder, QStringLiteral("bench"), QDateTime::currentDateTime(), path, kept);
}

QString scratchFile()
{
    const QString name = QStringLiteral("quelvar-bench-%1.xlsx").arg(QCoreApplication::applicationPid());
    return QDir(QDir::tempPath()).filePath(name);
}

std::shared_ptr<chart::Workbook> builtWorkbook(int stations, std::size_t n = 0)
{
    auto source = loadedSet(stations, n);
    const store::ReadSnapshot snapshot(*source); // as the chart button reads the set
    const chart::ExportResult result = chart::exportChart(*source);
    if (!result.error.isEmpty()) {
        std::fprintf(stderr, "bench: %s\n", qPrintable(result.error));
        std::exit(3);
    }
    return result.workbook;
}

void gather(benchmark::State& state, int stations)
{
    auto source = loadedSet(stations);
    for (auto _ : state) {
        const store::ReadSnapshot snapshot(*source); // as the chart button reads the set
        chart::StationData data = chart::gatherStations(*source);
        benchmark::DoNotOptimize(data);
    }
    state.counters["stations"] = stations;
}

void build(benchmark::State& state, int stations)
{
    auto source = loadedSet(stations);
    const store::ReadSnapshot snapshot(*source); // as the chart button reads the set
    const chart::StationData data = chart::gatherStations(*source);
    for (auto _ : state) {
        chart::ExportResult result = chart::buildChart(data);
        benchmark::DoNotOptimize(result);
        if (!result.error.isEmpty()) {
            state.SkipWithError(qPrintable(result.error));
            break;
        }
    }
    state.counters["stations"] = stations;
}

/// The working copy of one workbook, written by a new window each time.
void write(benchmark::State& state, int stations)
{
    const auto book = builtWorkbook(stations);
    const QString folder = copyFolder();
    qint64 bytes = 0;
    for (auto _ : state) {
        QString path;
        const QString error = writeCopy(*book, folder, &path);
        if (!error.isEmpty()) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        state.PauseTiming();
        bytes = QFile(path).size();
        QFile::remove(path);
        state.ResumeTiming();
    }
    state.counters["bytes"] = double(bytes);
    state.counters["stations"] = stations;
}

/// The same file through libxlsxwriter and the second pass, as the program wrote it before.
void writeWithLibrary(benchmark::State& state, int stations)
{
    const auto book = builtWorkbook(stations);
    const QString path = scratchFile();
    for (auto _ : state) {
        const QString error = chart::writeXlsxWithLibrary(*book, path);
        if (!error.isEmpty()) {
            state.SkipWithError(qPrintable(error));
            break;
        }
    }
    state.counters["stations"] = stations;
    QFile::remove(path);
}

/// What the click does before the window: gathering and the steps, in memory.
void model(benchmark::State& state, int stations)
{
    auto source = loadedSet(stations);
    for (auto _ : state) {
        const store::ReadSnapshot snapshot(*source); // as the chart button reads the set
        chart::ExportResult result = chart::exportChart(*source);
        benchmark::DoNotOptimize(result);
        if (!result.error.isEmpty()) {
            state.SkipWithError(qPrintable(result.error));
            break;
        }
    }
    state.counters["stations"] = stations;
}

/// One export as a file: gathering, the steps, the working copy written.
QString exportToCopy(store::DataSource& source, const QString& folder, QString* path)
{
    const store::ReadSnapshot snapshot(source); // as the chart button reads the set
    const chart::ExportResult result = chart::exportChart(source);
    return result.error.isEmpty() ? writeCopy(*result.workbook, folder, path) : result.error;
}

/// The export as a file; each repetition another set of the same size.
void whole(benchmark::State& state, int stations)
{
    const auto sources = everySet(stations);
    const QString folder = copyFolder();
    std::size_t next = 0;
    for (auto _ : state) {
        QString path;
        const QString error = exportToCopy(*sources[next++ % sources.size()], folder, &path);
        if (!error.isEmpty()) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        state.PauseTiming();
        QFile::remove(path);
        state.ResumeTiming();
    }
    state.counters["stations"] = stations;
}

/// "Salvar como" of the workbook window, to a .xlsx file with its fsync; each repetition
/// another set's workbook.
void save(benchmark::State& state, int stations)
{
    std::vector<std::shared_ptr<chart::Workbook>> books;
    for (std::size_t n = 0; n < bench::setsOf(Rows, stations).size(); ++n)
        books.push_back(builtWorkbook(stations, n));
    const QString path = scratchFile();
    chart::DeflatedParts kept; // the window's own, as it keeps it from one save to the next
    std::size_t next = 0;
    for (auto _ : state) {
        const QString error = chartwindow::saveWorkbook(*books[next++ % books.size()], path, kept);
        if (!error.isEmpty()) {
            state.SkipWithError(qPrintable(error));
            break;
        }
    }
    state.counters["stations"] = stations;
    QFile::remove(path);
}

/// The same set in every repetition: each export compresses all its parts, as nothing of
/// one export is kept for the next.
void wholeSameSet(benchmark::State& state, int stations)
{
    auto source = loadedSet(stations);
    const QString folder = copyFolder();
    for (auto _ : state) {
        QString path;
        const QString error = exportToCopy(*source, folder, &path);
        if (!error.isEmpty()) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        state.PauseTiming();
        QFile::remove(path);
        state.ResumeTiming();
    }
    state.counters["stations"] = stations;
}

struct ZipPart {
    std::string name;
    std::string data;
};

/// The parts of a file our writer made, in the order they were written.
std::vector<ZipPart> writtenParts(int stations)
{
    const QString path = scratchFile();
    if (const QString error = chart::writeXlsx(*builtWorkbook(stations), path); !error.isEmpty()) {
        std::fprintf(stderr, "bench: %s\n", qPrintable(error));
        std::exit(3);
    }
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    std::vector<ZipPart> parts;
    for (zip_int64_t i = 0; archive && i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, zip_uint64_t(i), 0, &stat);
        ZipPart part{stat.name, std::string(stat.size, '\0')};
        zip_file_t* entry = zip_fopen_index(archive, zip_uint64_t(i), 0);
        zip_fread(entry, part.data.data(), stat.size);
        zip_fclose(entry);
        parts.push_back(std::move(part));
    }
    if (archive)
        zip_discard(archive);
    QFile::remove(path);
    return parts;
}

void put16(std::vector<unsigned char>& out, std::uint16_t v)
{
    out.push_back(static_cast<unsigned char>(v & 0xff));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void put32(std::vector<unsigned char>& out, std::uint32_t v)
{
    put16(out, static_cast<std::uint16_t>(v & 0xffff));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

void set32(std::vector<unsigned char>& out, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = (v >> (8 * i)) & 0xff;
}

/// A zip with every part deflated at zlib's default level (as the writer does), local
/// headers, central directory and end record, into `out`.
void bareZip(const std::vector<ZipPart>& parts, std::vector<unsigned char>& out, z_stream& z)
{
    struct Entry {
        std::uint32_t crc, compressed, size, offset;
    };
    std::vector<Entry> entries;
    entries.reserve(parts.size());
    out.clear();
    constexpr std::uint16_t Time = 0, Date = (1 << 5) | 1; // 1980-01-01 00:00
    for (const ZipPart& part : parts) {
        const auto* data = reinterpret_cast<const Bytef*>(part.data.data());
        Entry e{std::uint32_t(crc32(0, data, uInt(part.data.size()))), 0, std::uint32_t(part.data.size()),
                std::uint32_t(out.size())};
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0);
        put16(out, Z_DEFLATED);
        put16(out, Time);
        put16(out, Date);
        put32(out, e.crc);
        put32(out, 0); // compressed size, below
        put32(out, e.size);
        put16(out, std::uint16_t(part.name.size()));
        put16(out, 0);
        out.insert(out.end(), part.name.begin(), part.name.end());
        const std::size_t start = out.size();
        deflateReset(&z);
        out.resize(start + deflateBound(&z, uLong(part.data.size())));
        z.next_in = const_cast<Bytef*>(data);
        z.avail_in = uInt(part.data.size());
        z.next_out = out.data() + start;
        z.avail_out = uInt(out.size() - start);
        deflate(&z, Z_FINISH);
        e.compressed = std::uint32_t(z.total_out);
        out.resize(start + e.compressed);
        set32(out, e.offset + 18, e.compressed);
        entries.push_back(e);
    }
    const std::uint32_t directory = std::uint32_t(out.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const Entry& e = entries[i];
        put32(out, 0x02014b50);
        put16(out, 20);
        put16(out, 20);
        put16(out, 0);
        put16(out, Z_DEFLATED);
        put16(out, Time);
        put16(out, Date);
        put32(out, e.crc);
        put32(out, e.compressed);
        put32(out, e.size);
        put16(out, std::uint16_t(parts[i].name.size()));
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        put32(out, 0);
        put32(out, e.offset);
        out.insert(out.end(), parts[i].name.begin(), parts[i].name.end());
    }
    const std::uint32_t directorySize = std::uint32_t(out.size()) - directory;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, std::uint16_t(parts.size()));
    put16(out, std::uint16_t(parts.size()));
    put32(out, directorySize);
    put32(out, directory);
    put16(out, 0);
}

void zlibLimit(benchmark::State& state, int stations)
{
    const std::vector<ZipPart> parts = writtenParts(stations);
    std::vector<unsigned char> out;
    out.reserve(1 << 20);
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    for (auto _ : state) {
        bareZip(parts, out, z);
        benchmark::DoNotOptimize(out.data());
    }
    deflateEnd(&z);
    state.counters["bytes"] = double(out.size());
    state.counters["stations"] = stations;
}

/// The same parts through libzip, from memory into a memory source.
void libzipMemory(benchmark::State& state, int stations)
{
    const std::vector<ZipPart> parts = writtenParts(stations);
    std::string bytes;
    for (auto _ : state) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
        zip_source_keep(target);
        zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
        for (const ZipPart& part : parts) {
            zip_source_t* source = zip_source_buffer(archive, part.data.data(), part.data.size(), 0);
            const zip_int64_t index = zip_file_add(archive, part.name.c_str(), source, ZIP_FL_ENC_UTF_8);
            zip_file_set_dostime(archive, zip_uint64_t(index), 0, (1 << 5) | 1, 0);
        }
        zip_close(archive);
        zip_stat_t stat;
        zip_source_open(target);
        zip_source_stat(target, &stat);
        bytes.resize(stat.size);
        zip_source_read(target, bytes.data(), stat.size);
        zip_source_close(target);
        zip_source_free(target);
        zip_error_fini(&error);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["bytes"] = double(bytes.size());
    state.counters["stations"] = stations;
}

/// The whole export of one set into memory: gathering, the steps, the file's bytes.
void wholeInMemory(benchmark::State& state, int stations)
{
    const auto sources = everySet(stations);
    std::size_t next = 0;
    for (auto _ : state) {
        store::DataSource* source = sources[next++ % sources.size()].get();
        const store::ReadSnapshot snapshot(*source); // as the chart button reads the set
        const chart::ExportResult result = chart::exportChart(*source);
        if (!result.error.isEmpty()) {
            state.SkipWithError(qPrintable(result.error));
            break;
        }
        QByteArray bytes = chart::xlsxBytes(*result.workbook);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["stations"] = stations;
}

/// Times one whole export at a time for bench/peer_xlsxwriter.py, which alternates it with
/// the peer's: each line "file STATIONS PATH" or "memory STATIONS" on standard input is
/// answered with the export's time in microseconds, measured here so that neither side
/// counts the pipe.
int serve()
{
    std::map<int, std::vector<std::unique_ptr<store::DataSource>>> sources;
    std::map<int, std::size_t> next;
    char line[4096];
    while (std::fgets(line, sizeof line, stdin)) {
        char mode[16] = {};
        int stations = 0;
        char path[4000] = {};
        if (std::sscanf(line, "%15s %d %3999[^\n]", mode, &stations, path) < 2)
            return 2;
        auto& sets = sources[stations];
        if (sets.empty())
            sets = everySet(stations);
        store::DataSource* source = sets[next[stations]++ % sets.size()].get(); // another set each time
        const bool toFile = std::strcmp(mode, "file") == 0;
        const QString target = QString::fromLocal8Bit(path);
        auto start = std::chrono::steady_clock::now();
        const store::ReadSnapshot snapshot(*source); // as the chart button reads the set
        const chart::ExportResult result = chart::exportChart(*source);
        QString error = result.error;
        const auto before = std::chrono::steady_clock::now();
        qsizetype bytes = 0;
        if (error.isEmpty() && toFile) {
            // The working copy, written as saveWorkbookCopy writes it, at the peer's path.
            QFile::remove(target);
            const auto removed = std::chrono::steady_clock::now();
            chart::DeflatedParts kept;
            QByteArray file;
            try {
                file = chart::xlsxBytes(*result.workbook, kept);
            } catch (const chart::ExportError& e) {
                error = e.message();
            }
            if (error.isEmpty())
                error = chart::saveWhole(target, file, store::Placing::PrivateUnsynced);
            start += removed - before; // the removal of the last repetition's file is not the export's
        } else if (error.isEmpty()) {
            bytes = chart::xlsxBytes(*result.workbook).size();
        }
        const auto stop = std::chrono::steady_clock::now();
        if (!error.isEmpty()) {
            std::fprintf(stderr, "bench: %s\n", qPrintable(error));
            return 3;
        }
        benchmark::DoNotOptimize(bytes);
        std::printf("%.3f\n", std::chrono::duration<double, std::micro>(stop - start).count());
        std::fflush(stdout);
    }
    return 0;
}

/// The first export of a fresh process, to its working copy in `folder`, once the set has
/// been looked up: prints its time in microseconds.
int firstExport(const QString& folder)
{
    auto source = loadedSet(100);
    const auto start = std::chrono::steady_clock::now();
    QString path;
    const QString error = exportToCopy(*source, folder, &path);
    const auto stop = std::chrono::steady_clock::now();
    QFile::remove(path);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "bench: %s\n", qPrintable(error));
        return 3;
    }
    std::printf("%.3f\n", std::chrono::duration<double, std::micro>(stop - start).count());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--first") == 0) {
        QCoreApplication application(argc, argv);
        bench::databaseFolder(Rows);
        return firstExport(copyFolder());
    }
    if (argc > 1 && std::strcmp(argv[1], "--serve") == 0) {
        QCoreApplication application(argc, argv);
        bench::databaseFolder(Rows);
        return serve();
    }
    benchmark::Initialize(&argc, argv);
    QCoreApplication application(argc, argv);
    bench::databaseFolder(Rows);

    // When asked, the files that show the peer and the floor do the same work: the
    // program's workbook, and the floor's zip of its parts (checked by bench/run).
    if (const QString samples = qEnvironmentVariable("QUELVAR_BENCH_SAMPLES"); !samples.isEmpty()) {
        for (int stations : bench::SetSizes) {
            const QString path = QDir(samples).filePath(QStringLiteral("sample-%1.xlsx").arg(stations));
            if (const QString error = chart::writeXlsx(*builtWorkbook(stations), path); !error.isEmpty()) {
                std::fprintf(stderr, "bench: %s\n", qPrintable(error));
                return 3;
            }
            std::vector<unsigned char> zip;
            z_stream z{};
            deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
            bareZip(writtenParts(stations), zip, z);
            deflateEnd(&z);
            QFile floor(QDir(samples).filePath(QStringLiteral("floor-%1.xlsx").arg(stations)));
            const auto size = qint64(zip.size());
            if (!floor.open(QIODevice::WriteOnly) || floor.write(reinterpret_cast<const char*>(zip.data()), size) != size) {
                std::fprintf(stderr, "bench: %s\n", qPrintable(floor.errorString()));
                return 3;
            }
        }
    }

    const struct {
        const char* name;
        void (*run)(benchmark::State&, int);
    } figures[] = {{"export/gather", gather},        {"export/build", build},
                   {"export/model", model},          {"export/write", write},
                   {"export/whole", whole},          {"export/whole-memory", wholeInMemory},
                   {"export/whole-sameset", wholeSameSet}, {"export/save", save},
                   {"export/write-libxlsxwriter", writeWithLibrary}, {"export/zip-zlib", zlibLimit},
                   {"export/zip-libzip", libzipMemory}};
    for (const auto& figure : figures) {
        for (int stations : bench::SetSizes)
            benchmark::RegisterBenchmark((std::string(figure.name) + "/" + std::to_string(stations)).c_str(),
                                         figure.run, stations)
                ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
