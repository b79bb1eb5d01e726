// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/estimate.h"

#include "series/seriesdb.h"

#include <string>

namespace tools {

/// `serie ARQUIVO [--inicio-ano MES] [--inicio-minimas MES] [--falhas PERCENTUAL]
/// [--somente-consistidos] [--importar BANCO [--substituir]]`: the analysis of a station's
/// daily series from the portal's file, one "name: value" per line (codigo, anos,
/// anos_excluidos, media, desvio, assimetria, escolhida, ks_critico, then <dist>_ks and
/// <dist>_<T> for each distribution and return period, q7_10_lognormal, q7_10_weibull,
/// q90, q95, qmlt), numbers in their shortest exact form with a dot, a value that
/// cannot be computed left empty and told on the error output.
CommandOutput seriesCommand(int argc, const char* const* argv);

/// Stores a series on the server a URI names, as series::storeSeries() stores it in a file;
/// `shown` is the server's name for the user (without its password).
using ServerSeriesStore = series::StoreResult (*)(const std::string& uri, const series::StationSeries& series, bool replace,
                                                  std::string& shown);

/// Sets where `--importar postgresql://…` stores its series; without one a URI is read as a file's name.
void setServerSeriesStore(ServerSeriesStore store);

} // namespace tools
