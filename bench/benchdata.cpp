// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/benchdata.h"

#include "store/database.h"
#include "store/stationcsv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace bench {

namespace {

// Bump when the generated data change, so cached databases are made again.
constexpr const char* DataVersion = "v1";

// Sets of each measured size in a database; the smallest database holds fewer.
int setsPerSize(int rows)
{
    // Two sets of each size take 2 × (10 + 50 + 100) = 320 records and sixteen take 2'560, so
    // `rows` must be at least 320 for the measured sets to be complete.
    return rows >= 100'000 ? 16 : 2;
}

// Shared by makeStations and setsOf, so the names looked up match those stored; stations 50 and k
// 3 give "postos50-03".
QString setName(int stations, int k)
{
    return QStringLiteral("postos%1-%2").arg(stations).arg(k, 2, 10, QLatin1Char('0'));
}

[[noreturn]] void die(const std::string& message)
{
    std::fprintf(stderr, "bench: %s\n", message.c_str());
    std::exit(3);
}

struct Station {
    std::string nome;
    std::uint32_t number;
    double area;
    double vazao;
};

/// A uniform double in [0, 1) from the generator's bits, the same on every library.
double unit(std::mt19937_64& random)
{
    // The shift keeps 53 of the 64 bits, as many as a double holds exactly, so the largest result
    // is 1 - 2^-53 and never 1.
    return double(random() >> 11) * 0x1p-53;
}

// std::to_chars ignores the locale: the decimal mark stays a point, where a comma would split the
// CSV field. It writes no terminating zero, hence the append up to `end`.
void appendNumber(std::string& out, double value, int decimals)
{
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (error != std::errc())
        die("número fora do alcance");
    out.append(buffer, end);
}

const char* const Rivers[] = {"Rio Claro", "Ribeirão Fundo", "Córrego da Onça", "Rio das Velhas",
                              "Rio Pardo", "Ribeirão São João", "Rio Piracicaba", "Arroio Grande"};

/// Station records in random order: the measured sets first (before the shuffle), then
/// sets of 1 to 40 stations until `rows` records are made.
std::vector<Station> makeStations(int rows)
{
    // The seed depends on `rows` alone, so a database made again with the same count gets the same
    // stations.
    std::mt19937_64 random(0x5155454c564152ull + std::uint64_t(rows));
    std::vector<Station> stations;
    stations.reserve(std::size_t(rows));
    std::uint32_t number = 0;
    const auto addSet = [&](const std::string& nome, int count) {
        // The second condition cuts the last set short when the total reaches `rows`.
        for (int i = 0; i < count && int(stations.size()) < rows; ++i) {
            // Drainage areas from 5 to 5000 km², flows on a power law with scatter.
            const double area = 5.0 * std::pow(1000.0, unit(random));
            // An area of 100 gives about 2.0 before the scatter, whose factor lies between
            // exp(-0.15) ≈ 0.86 and exp(0.15) ≈ 1.16.
            const double vazao = 0.04 * std::pow(area, 0.85) * std::exp(0.3 * (unit(random) - 0.5));
            stations.push_back({nome, ++number, area, vazao});
        }
    };
    // The measured sets come before the fillers so that the cut at `rows` falls on a filler, whose
    // size nobody relies on.
    for (int stationsInSet : SetSizes) {
        for (int k = 0; k < setsPerSize(rows); ++k)
            addSet(setName(stationsInSet, k).toStdString(), stationsInSet);
    }
    for (int filler = 1; int(stations.size()) < rows; ++filler)
        addSet("conjunto-" + std::to_string(filler), 1 + int(unit(random) * 40));
    // A Fisher-Yates shuffle: position i swaps with one from 0 to i. It is written out because
    // std::shuffle may order the same seed differently on another library.
    for (std::size_t i = stations.size() - 1; i > 0; --i)
        std::swap(stations[i], stations[std::size_t(unit(random) * double(i + 1))]);
    return stations;
}

/// One set "grande" of `rows` stations, then a set "pequeno" of 10.
std::vector<Station> makeBigSet(int rows)
{
    std::mt19937_64 random(0x4752414e4445ull + std::uint64_t(rows));
    std::vector<Station> stations;
    stations.reserve(std::size_t(rows) + 10);
    std::uint32_t number = 0;
    for (int i = 0; i < rows + 10; ++i) {
        const double area = 5.0 * std::pow(1000.0, unit(random));
        const double vazao = 0.04 * std::pow(area, 0.85) * std::exp(0.3 * (unit(random) - 0.5));
        // No shuffle here: the "grande" records come first in one run, and the ten of "pequeno"
        // follow with numbers rows + 1 to rows + 10.
        stations.push_back({i < rows ? "grande" : "pequeno", ++number, area, vazao});
    }
    return stations;
}

// Covers the records from `from` up to but not including `to`. The header is repeated in each text
// because every chunk is imported by a call of its own.
std::string csvOf(const std::vector<Station>& stations, std::size_t from, std::size_t to)
{
    std::string csv = "nome,posto,rio,area,vazao\n";
    csv.reserve(64 * (to - from + 1));
    for (std::size_t i = from; i < to; ++i) {
        const Station& s = stations[i];
        csv += s.nome;
        csv += ",Posto ";
        csv += std::to_string(s.number);
        csv += ',';
        // Number 17 gives 17 % 8 = 1, "Ribeirão Fundo".
        csv += Rivers[s.number % std::size(Rivers)];
        csv += ',';
        appendNumber(csv, s.area, 1);
        csv += ',';
        appendNumber(csv, s.vazao, 3);
        csv += '\n';
    }
    return csv;
}

void makeDatabase(const QString& file, int rows, bool oneBigSet = false)
{
    QElapsedTimer clock;
    clock.start();
    std::fprintf(stderr, "bench: criando %s (%d registros)...\n", qPrintable(file), rows);
    // The database is filled under a temporary name and renamed last, so a file under the final
    // name is a finished one; an interrupted run leaves only the partial file, removed at the next
    // start.
    const std::string partial = QFile::encodeName(file + QStringLiteral(".parcial")).toStdString();
    QFile::remove(QString::fromStdString(partial));
    if (const std::string error = store::csv::createDatabase(partial); !error.empty())
        die(error);
    const std::vector<Station> stations = oneBigSet ? makeBigSet(rows) : makeStations(rows);
    constexpr std::size_t Chunk = 100'000;
    // Chunks bound the CSV text held at once: 1'000'010 records take eleven imports, the last of
    // 10 records.
    for (std::size_t from = 0; from < stations.size(); from += Chunk) {
        const store::csv::ImportResult result
            = store::csv::importStations(partial, csvOf(stations, from, std::min(stations.size(), from + Chunk)));
        if (!result.error.empty())
            die(result.error);
    }
    if (!QFile::rename(QString::fromStdString(partial), file))
        die("não foi possível renomear " + partial);
    std::fprintf(stderr, "bench: %s pronto em %.1f s\n", qPrintable(file), double(clock.elapsed()) / 1000);
}

} // namespace

QString databaseFolder(int rows)
{
    // The version is part of the path, so bumping DataVersion leads to a new folder and leaves the
    // old one unused.
    const QString folder
        = QStringLiteral(QUELVAR_BENCH_DATA "/%1/registros-%2").arg(QLatin1String(DataVersion)).arg(rows);
    const QString file = store::databasePath(folder);
    if (!QFileInfo::exists(file)) {
        if (!QDir().mkpath(folder))
            die("não foi possível criar a pasta " + folder.toStdString());
        makeDatabase(file, rows);
    }
    return folder;
}

QString bigSetFolder(int rows)
{
    // A folder name of its own keeps this database apart from the databaseFolder one with the same
    // `rows`.
    const QString folder
        = QStringLiteral(QUELVAR_BENCH_DATA "/%1/um-conjunto-%2").arg(QLatin1String(DataVersion)).arg(rows);
    const QString file = store::databasePath(folder);
    if (!QFileInfo::exists(file)) {
        if (!QDir().mkpath(folder))
            die("não foi possível criar a pasta " + folder.toStdString());
        makeDatabase(file, rows, true);
    }
    return folder;
}

// The first call for a given `rows` may build the whole database, so call it before any timing
// starts.
QString databaseFile(int rows)
{
    return store::databasePath(databaseFolder(rows));
}

// Opens no database; `rows` only decides how many names there are. For 1'000 rows and 50 stations
// they are "postos50-00" and "postos50-01".
std::vector<QString> setsOf(int rows, int stations)
{
    std::vector<QString> names;
    for (int k = 0; k < setsPerSize(rows); ++k)
        names.push_back(setName(stations, k));
    return names;
}

} // namespace bench
