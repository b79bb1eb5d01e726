// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/seriescommand.h"

#include "store/csvnumber.h"

#include "series/analysis.h"
#include "series/hidroweb.h"
#include "series/seriesdb.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace tools {

// The CSV dialects and the station rows as CSV are the store's, shared with the program.
using namespace store::csv;

namespace {

constexpr const char* usage = "uso: quelvar-db serie ARQUIVO [--inicio-ano MES] [--inicio-minimas MES] "
                              "[--falhas PERCENTUAL] [--somente-consistidos] [--importar BANCO [--substituir]]";

// Code 2 marks a mistake in the arguments, while a refused file, an empty analysis or a failed
// import ends in 1. The closing newline is added here, so callers pass their message without one.
CommandOutput wrongUse(const std::string& message)
{
    return {2, {}, message + "\n"};
}

// The text is parsed as a double so that a fraction can be noticed: 2.5 becomes 2 as an int,
// differs from itself and is rejected, while 12 passes. The range is tested before the cast, so a
// number too large for an int never reaches it.
std::optional<int> month(const char* text)
{
    const std::optional<double> m = parseNumber(text);
    if (!m || *m < 1 || *m > 12 || *m != double(int(*m)))
        return std::nullopt;
    return int(*m);
}

/// The value's shortest text; empty for none and for a value beyond a double's range
/// (flows so large that their sums overflow), which `overflow` then records.
std::string number(const std::optional<double>& v, bool& overflow)
{
    // Infinities and NaN both end here. The flag is only ever raised, never cleared, so one flag
    // can gather the outcome of many calls.
    if (v && !std::isfinite(*v)) {
        overflow = true;
        return {};
    }
    return v ? formatNumber(*v, '.') : std::string();
}

ServerSeriesStore serverSeriesStore = nullptr;

} // namespace

void setServerSeriesStore(ServerSeriesStore store)
{
    serverSeriesStore = store;
}

// Arguments are checked in full before the file is opened, then the series is read, analysed,
// printed as "name: value" lines and, if asked, stored. Results go to `out`; warnings, errors and
// the import's confirmation go to `err`, so `out` can be parsed by itself.
CommandOutput seriesCommand(int argc, const char* const* argv)
{
    std::vector<std::string> positional;
    series::AnalysisOptions options;
    bool checkedOnly = false;
    std::optional<std::string> database;
    bool replace = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--inicio-ano" || arg == "--inicio-minimas") {
            const std::optional<int> m = hasValue ? month(argv[i + 1]) : std::nullopt;
            if (!m)
                return wrongUse(arg + " pede o número de um mês, de 1 (janeiro) a 12 (dezembro).");
            (arg == "--inicio-ano" ? options.yearStart : options.minimaStart) = *m;
            // Steps over the value just used; otherwise it would be taken as a positional argument
            // on the next turn.
            ++i;
        } else if (arg == "--falhas") {
            const std::optional<double> p = hasValue ? parseNumber(argv[i + 1]) : std::nullopt;
            if (!p || *p < 0 || *p > 100)
                return wrongUse("--falhas pede uma porcentagem de 0 a 100 com ponto decimal, como 5 ou 2.5.");
            // The option is a percentage but the analysis gets a fraction: 5 becomes 0.05.
            options.tolerance = *p / 100;
            ++i;
        } else if (arg == "--somente-consistidos") {
            checkedOnly = true;
        } else if (arg == "--importar") {
            if (!hasValue)
                return wrongUse("--importar pede o banco de postos em que a série é gravada.");
            database = argv[++i];
        } else if (arg == "--substituir") {
            replace = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone "-" is too short to count as an option and falls through to the positional
            // arguments.
            return wrongUse("opção desconhecida \"" + arg + "\".\n" + usage);
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 1)
        return wrongUse(usage);
    // Tested after the loop, so the two options may come in either order.
    if (replace && !database)
        return wrongUse("--substituir só vale com --importar BANCO.");

    CommandOutput output;
    // The whole file is read (and stored); only the analysis leaves the raw months out.
    const series::HidrowebResult read = series::readHidrowebFile(positional[0]);
    if (!read.error.empty()) {
        output.exitCode = 1;
        output.err = "\"" + positional[0] + "\" recusado, nada foi lido: " + read.error + "\n";
        return output;
    }
    // A copy, because the filter below erases days from it while the import further down still
    // needs `read.series` whole.
    series::StationSeries analysed = read.series;
    if (checkedOnly)
        std::erase_if(analysed.days, [](const series::DailyFlow& d) { return d.level != 2; });
    // Returning here also skips the import, so nothing is stored when no day is left to analyse.
    if (analysed.days.empty()) {
        output.exitCode = 1;
        output.err = "\"" + positional[0] + "\" não tem nenhum mês consistido (nível 2).\n";
        return output;
    }
    const series::Analysis a = series::analyse(analysed, options);

    const auto line = [&](const std::string& name, const std::string& value) {
        output.out += name + ": " + value + "\n";
    };
    bool overflow = false;
    // The qualified name is needed: inside its own initialiser a plain `number` would mean this
    // lambda, not the function.
    const auto number = [&](const std::optional<double>& v) { return ::tools::number(v, overflow); };
    std::size_t excluded = 0;
    for (const series::HydroYear& y : a.years)
        excluded += y.accepted ? 0 : 1;
    // Without annual maxima the values are left empty, but their lines are still printed, so a
    // reader finds the same names each time.
    const bool some = !a.maxima.empty();
    line("codigo", a.code);
    line("anos", std::to_string(a.maxima.size()));
    line("anos_excluidos", std::to_string(excluded));
    line("media", some ? number(a.moments.mean) : std::string());
    // A standard deviation needs two values; the skew below needs three and a spread above zero.
    line("desvio", a.moments.n >= 2 ? number(a.moments.sd) : std::string());
    line("assimetria", a.moments.n >= 3 && a.moments.sd > 0 ? number(a.moments.skew) : std::string());
    line("escolhida", a.chosen ? series::distributionKey(*a.chosen) : "");
    line("ks_critico", some ? number(a.ksCritical) : std::string());
    for (const series::Fit& f : a.fits) {
        const std::string key = series::distributionKey(f.kind);
        line(key + "_ks", f.fitted ? number(f.ks) : std::string());
        // Quantile t belongs to return period t, so both arrays must keep the same order. A period
        // of 10 gives the name key + "_10".
        for (std::size_t t = 0; t < series::returnPeriods.size(); ++t)
            line(key + "_" + std::to_string(series::returnPeriods[t]), f.fitted ? number(f.quantiles[t]) : std::string());
    }
    line("q7_10_lognormal", number(a.q710LogNormal));
    line("q7_10_weibull", number(a.q710Weibull));
    line("q90", number(a.q90));
    line("q95", number(a.q95));
    line("qmlt", number(a.qmlt));
    // Must follow the last number() call, since any of them may raise the flag.
    if (overflow)
        output.err += "aviso: há vazões tão grandes que resultados saíram do alcance dos números e ficaram vazios.\n";
    for (const std::string& note : a.notes)
        output.err += "aviso: " + note + "\n";
    if (!a.choiceReason.empty())
        output.err += "escolhida: " + a.choiceReason + "\n";

    if (database) {
        const bool onServer = serverSeriesStore && (database->starts_with("postgresql://") || database->starts_with("postgres://"));
        // Passed by reference to the server's store, which replaces it with the name without the
        // password. The messages below print this name, not the argument; for a file it stays as
        // typed.
        std::string shown = *database;
        const series::StoreResult stored = onServer ? serverSeriesStore(*database, read.series, replace, shown)
                                                    : series::storeSeries(*database, read.series, replace);
        database = shown;
        // The analysis already in `out` is kept when storing fails; only the exit code and `err`
        // tell of it. `refused` separates a station that already has a series, which --substituir
        // resolves, from other errors.
        if (!stored.error.empty()) {
            output.exitCode = 1;
            output.err += stored.refused ? "o posto " + read.series.code + " já tem série em \"" + *database
                                               + "\"; nada foi gravado. Use --substituir para substituí-la.\n"
                                         : "a série não foi gravada em \"" + *database + "\": " + stored.error + "\n";
            return output;
        }
        output.err += std::string(stored.replaced ? "série substituída" : "série gravada") + " em \"" + *database
                      + "\": " + std::to_string(stored.days) + " dias do posto " + read.series.code + ".\n";
    }
    return output;
}

} // namespace tools
